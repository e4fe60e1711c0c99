#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/Main.h"
#include "events/renderOut.h"
#include "platform/uiText.h"

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameWord(const std::string& word, const char* lower) {
    size_t i = 0;
    for (; i < word.size() && lower[i]; ++i)
        if (lowerAscii(word[i]) != lower[i]) return false;
    return i == word.size() && !lower[i];
}

bool hasPrefix(const std::string& word, const char* lower) {
    size_t i = 0;
    for (; lower[i]; ++i)
        if (i >= word.size() || lowerAscii(word[i]) != lower[i]) return false;
    return true;
}

// The rest of a switch after its name and one optional ":".
std::string restAfter(const std::string& word, size_t nameLength) {
    std::string rest = word.substr(nameLength);
    if (!rest.empty() && rest[0] == ':') rest.erase(0, 1);
    return rest;
}

// A whole decimal 32-bit integer, optionally signed.
bool decimal(const std::string& s, int32_t& out) {
    if (s.empty()) return false;
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    errno = 0;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (errno || v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

} // namespace

namespace {

// Whether the word after a slash is one of the program's switches as a
// whole: "/photo.png" or "/out.png" must not pass for "-png" or "-o".
bool isSlashSwitchWord(const std::string& w) {
    auto digitsOnly = [](const std::string& rest) {
        for (char c : rest)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (sameWord(w, "render") || sameWord(w, "viewer") || sameWord(w, "bmp") || sameWord(w, "png") ||
        sameWord(w, "txt"))
        return true;
    if (hasPrefix(w, "jpg")) return digitsOnly(restAfter(w, 3));
    if (hasPrefix(w, "o:")) return true;
    if (hasPrefix(w, "t") || hasPrefix(w, "w")) return w.size() > 1 && digitsOnly(restAfter(w, 1));
    return false;
}

} // namespace

bool isSwitchArgument(const std::string& arg, std::string& word, const TPathExists& exists) {
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) return false;
    if (arg[0] == '/') {
        // Here an absolute path begins with "/" too: an existing file, or
        // anything but a switch word ("/render", "/o:/tmp/out"), is a file.
        // The word is checked first: most paths are no switch, and need not
        // be looked up.
        if (!isSlashSwitchWord(arg.substr(1))) return false;
        std::error_code ec;
        if (exists ? exists(arg) : std::filesystem::exists(arg, ec)) return false;
    }
    word = arg.substr(1);
    return true;
}

TCommandLine parseSwitches(const std::vector<std::string>& args, const TPathExists& exists) {
    TCommandLine c;
    // A number that cannot be read keeps the value that stands for "nothing
    // given" and says so.
    auto number = [&c](const std::string& arg, const std::string& rest, int32_t& out, int32_t fallback) {
        if (decimal(rest, out)) return;
        out = fallback;
        if (!rest.empty()) c.warnings.push_back(uiText(txSwitchNeedsNumber) + arg);
    };
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string w;
        if (!isSwitchArgument(arg, w, exists)) {
            if (!arg.empty()) c.files.push_back(arg);
            continue;
        }
        if (sameWord(w, "render")) {
            c.renderMode = true;
            c.viewerMode = false;
        } else if (sameWord(w, "viewer")) {
            c.renderMode = true;
            c.viewerMode = true;
        } else if (hasPrefix(w, "bmp")) {
            c.renderBmpOut = 1;
        } else if (hasPrefix(w, "jpg")) {
            c.renderJpegOut = 1;
            number(arg, restAfter(w, 3), c.renderJpegQuality, kDefaultJpegQuality);
        } else if (hasPrefix(w, "png")) {
            c.renderPngOut = 1;
        } else if (hasPrefix(w, "txt")) {
            c.renderReportOut = 1;
        } else if (hasPrefix(w, "o")) {
            c.renderOutputFolder = restAfter(w, 1);
        } else if (hasPrefix(w, "t")) {
            number(arg, restAfter(w, 1), c.viewerWaitSeconds, 10);
        } else if (hasPrefix(w, "w")) {
            number(arg, restAfter(w, 1), c.renderNotifyWindow, 0);
        } else {
            c.warnings.push_back(uiText(txUnknownSwitch) + arg);
        }
    }
    return c;
}

void applySwitches(const TCommandLine& c) {
    renderMode = c.renderMode;
    viewerMode = c.viewerMode;
    renderBmpOut = c.renderBmpOut;
    renderJpegOut = c.renderJpegOut;
    renderJpegQuality = c.renderJpegQuality;
    renderPngOut = c.renderPngOut;
    renderReportOut = c.renderReportOut;
    renderOutputFolder = c.renderOutputFolder;
    viewerWaitSeconds = c.viewerWaitSeconds;
    renderNotifyWindow = c.renderNotifyWindow;
}

uint32_t instanceProbeReply(uint32_t wParam, uint32_t) {
    if (wParam != 0) return 0;
    if (viewerMode) return kInstanceViewer;
    return renderMode ? kInstanceRender : kInstanceInteractive;
}

int32_t transposeAnchorIndex(int32_t index) {
    static const int8_t table[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    return index >= 0 && index <= 8 ? table[index] : -1;
}
