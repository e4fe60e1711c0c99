// The command line: the arguments a start (or a script calling the program
// for a render) hands over. Input: one byte that says which slash words
// stand for existing paths, then the arguments, each ended by a zero byte as
// in the process's argument block. The parse must end, take every argument
// that is not a switch as a file in order, take no empty one, warn at most
// once an argument, and read its own files list back as files alone. It
// writes nothing, opens nothing and asks the file system nothing here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Main.h"

namespace {

// Whether the parse took arg as a switch under the same answers.
bool isSwitch(const std::string& arg, const TPathExists& exists) {
    std::string word;
    return isSwitchArgument(arg, word, exists);
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    // Bit 0: every slash word exists; bit 1: those of odd length do.
    const uint8_t mode = data[0];
    const TPathExists exists = [mode](const std::string& path) {
        if (path.empty() || path[0] != '/') __builtin_trap(); // only slash words are looked up
        return (mode & 1) != 0 || ((mode & 2) != 0 && path.size() % 2 == 1);
    };
    std::vector<std::string> args{"zul"};
    std::string cur;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(char(data[i]));
        }
    }
    if (!cur.empty()) args.push_back(cur);

    const TCommandLine c = parseSwitches(args, exists);
    // The same arguments read the same way every time.
    if (!(parseSwitches(args, exists) == c)) __builtin_trap();

    // The files are the arguments that are not switches, in order, and no
    // empty one; every switch that could not be read is named in a warning.
    std::vector<std::string> files;
    size_t switches = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i].empty()) continue;
        if (isSwitch(args[i], exists))
            ++switches;
        else
            files.push_back(args[i]);
    }
    if (c.files != files) __builtin_trap();
    if (c.warnings.size() > switches) __builtin_trap();
    for (const std::string& w : c.warnings) {
        bool named = false;
        for (size_t i = 1; i < args.size() && !named; ++i) named = !args[i].empty() && endsWith(w, args[i]);
        if (!named) __builtin_trap();
    }
    // The switches' values stay within what they can mean.
    if (c.viewerMode && !c.renderMode) __builtin_trap();
    for (int32_t flag : {c.renderBmpOut, c.renderJpegOut, c.renderPngOut, c.renderReportOut})
        if (flag != 0 && flag != 1) __builtin_trap();

    // The files alone read back as files alone.
    std::vector<std::string> again{"zul"};
    again.insert(again.end(), c.files.begin(), c.files.end());
    TCommandLine only;
    only.files = c.files;
    if (!(parseSwitches(again, exists) == only)) __builtin_trap();
    return 0;
}
