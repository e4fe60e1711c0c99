// The command line's switches, the start-up globals they fill, the instance
// identities and the anchor transposition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Main.h"
#include "platform/uiText.h"

namespace {

// Compares whole TCommandLine values, so a case also fails when a switch changes a compared field
// it should leave alone. Arguments go through parseSwitches or, one at a time, through
// isSwitchArgument, which decides between switch and file; a caller can supply the answer to
// whether a path exists. The later tests carry parsed values into the globals with applySwitches
// and read the resulting identity back through instanceProbeReply. A GlobalsScope has to exist
// before the first applySwitches, or the changed globals would leak into the tests that follow.
const std::string kUnknown = uiText(txUnknownSwitch);
const std::string kNumber = uiText(txSwitchNeedsNumber);

// Puts a program name in front, because parseSwitches does not count the first element as an
// argument: an empty list must yield neither files nor warnings although "zul" is present. Taking
// args by value keeps the insertion out of the case table, whose arguments are printed later.
TCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zul");
    return parseSwitches(args);
}

struct SwitchCase {
    std::vector<std::string> args;
    TCommandLine want;
};

// Starts from a default TCommandLine, so a case names only the fields that differ from it. The
// plain function pointer accepts only lambdas without captures; kUnknown and kNumber still work in
// them because they live at namespace scope.
TCommandLine with(void (*fill)(TCommandLine&)) {
    TCommandLine c;
    fill(c);
    return c;
}

// Case does not matter, and a number may follow its switch directly or after one colon. Some words
// must match as a whole ("-renderx" is unknown), while "-bmpfoo" still counts as "-bmp". A warning
// ends with the argument exactly as it was typed.
TEST(CommandLine, EverySwitchAndItsEdges) {
    const SwitchCase cases[] = {
        {{}, {}},
        {{"-render"}, with([](TCommandLine& c) { c.renderMode = true; })},
        {{"-Render"}, with([](TCommandLine& c) { c.renderMode = true; })},
        {{"/RENDER"}, with([](TCommandLine& c) { c.renderMode = true; })},
        {{"-renderx"}, with([](TCommandLine& c) { c.warnings = {kUnknown + "-renderx"}; })},
        {{"-viewer"}, with([](TCommandLine& c) { c.renderMode = c.viewerMode = true; })},
        // The last of the two mode switches wins.
        {{"-viewer", "-render"}, with([](TCommandLine& c) { c.renderMode = true; })},
        {{"-render", "-viewer"}, with([](TCommandLine& c) { c.renderMode = c.viewerMode = true; })},
        {{"-bmp"}, with([](TCommandLine& c) { c.renderBmpOut = 1; })},
        {{"-bmpfoo"}, with([](TCommandLine& c) { c.renderBmpOut = 1; })},
        {{"-jpg:85"}, with([](TCommandLine& c) {
             c.renderJpegOut = 1;
             c.renderJpegQuality = 85;
         })},
        {{"-JPG85"}, with([](TCommandLine& c) {
             c.renderJpegOut = 1;
             c.renderJpegQuality = 85;
         })},
        {{"-jpg"}, with([](TCommandLine& c) {
             c.renderJpegOut = 1;
             // With no number at all the quality falls back to 75 silently; a warning appears only
             // when there is text that is not a number.
             c.renderJpegQuality = 75;
         })},
        {{"-jpg:x5"}, with([](TCommandLine& c) {
             c.renderJpegOut = 1;
             c.renderJpegQuality = 75;
             // "x5" is no number, yet JPEG output stays on with the fallback quality; the bad
             // value costs only a warning.
             c.warnings = {kNumber + "-jpg:x5"};
         })},
        {{"-jpg::5"}, with([](TCommandLine& c) {
             c.renderJpegOut = 1;
             c.renderJpegQuality = 75;
             c.warnings = {kNumber + "-jpg::5"}; // one ":" only
         })},
        {{"-png"}, with([](TCommandLine& c) { c.renderPngOut = 1; })},
        {{"-txt"}, with([](TCommandLine& c) { c.renderReportOut = 1; })},
        {{"/TXT"}, with([](TCommandLine& c) { c.renderReportOut = 1; })},
        {{"-o:D:\\out"}, with([](TCommandLine& c) { c.renderOutputFolder = "D:\\out"; })},
        {{"-oD:\\out"}, with([](TCommandLine& c) { c.renderOutputFolder = "D:\\out"; })},
        {{"/o:/tmp/a b"}, with([](TCommandLine& c) { c.renderOutputFolder = "/tmp/a b"; })},
        {{"-t"}, with([](TCommandLine& c) { c.viewerWaitSeconds = 10; })},
        {{"-t:3"}, with([](TCommandLine& c) { c.viewerWaitSeconds = 3; })},
        {{"-T7"}, with([](TCommandLine& c) { c.viewerWaitSeconds = 7; })},
        {{"-tx"}, with([](TCommandLine& c) {
             c.viewerWaitSeconds = 10;
             c.warnings = {kNumber + "-tx"};
         })},
        {{"-t:99999999999"}, with([](TCommandLine& c) {
             // 99999999999 is beyond the 32-bit maximum of 2147483647. It is handled like text
             // that is no number, giving 10 and a warning instead of a wrapped or clamped value.
             c.viewerWaitSeconds = 10;
             c.warnings = {kNumber + "-t:99999999999"};
         })},
        {{"-w:12345"}, with([](TCommandLine& c) { c.renderNotifyWindow = 12345; })},
        {{"-w-1"}, with([](TCommandLine& c) { c.renderNotifyWindow = -1; })},
        {{"-wnd"}, with([](TCommandLine& c) { c.warnings = {kNumber + "-wnd"}; })},
        {{"-"}, with([](TCommandLine& c) { c.warnings = {kUnknown + "-"}; })},
        // Only the switch words pass for switches after a slash.
        {{"-x", "/zz"}, with([](TCommandLine& c) {
             c.warnings = {kUnknown + "-x"};
             c.files = {"/zz"};
         })},
        // Files keep their order; empty arguments are no files.
        {{"a.png", "", "-png", "sub/b b.qsev"}, with([](TCommandLine& c) {
             c.renderPngOut = 1;
             c.files = {"a.png", "sub/b b.qsev"};
         })},
    };
    for (const SwitchCase& k : cases) {
        std::string label;
        // The brackets keep empty arguments and embedded spaces visible in a failure, for example
        // [a.png][][-png][sub/b b.qsev].
        for (const std::string& a : k.args) label += "[" + a + "]";
        EXPECT_EQ(parse(k.args), k.want) << label;
    }
}

TEST(CommandLine, SwitchArguments) {
    // A marker value: isSwitchArgument must leave the word untouched when it turns an argument
    // down, and "keep" shows whether it did.
    std::string w = "keep";
    EXPECT_FALSE(isSwitchArgument("", w));
    EXPECT_FALSE(isSwitchArgument("file-name", w));
    EXPECT_EQ(w, "keep");
    // A lone dash counts as a switch with an empty word, which is why the full parse reports it as
    // unknown instead of opening it as a file.
    EXPECT_TRUE(isSwitchArgument("-", w));
    EXPECT_EQ(w, "");
    EXPECT_FALSE(isSwitchArgument("/home/u/a.png", w)); // an absolute path is a file
    EXPECT_EQ(w, "");
    EXPECT_TRUE(isSwitchArgument("/render", w));
    EXPECT_EQ(w, "render");
    EXPECT_TRUE(isSwitchArgument("/o:/tmp/out", w)); // the value may hold slashes
    EXPECT_EQ(w, "o:/tmp/out");
    EXPECT_FALSE(isSwitchArgument("/tmp/a:b.png", w));
    // A path at the top of the tree is a file unless it is a switch word as
    // a whole; an existing file is a file whatever its name.
    for (const char* file : {"/photo.png", "/out.png", "/test.kme", "/w.png", "/t10x", "/jpgs", "/pngs"}) {
        // Set again for each path, since an earlier accepted switch left its own text in w.
        w = "keep";
        EXPECT_FALSE(isSwitchArgument(file, w)) << file;
        EXPECT_EQ(w, "keep") << file;
    }
    for (const char* sw : {"/png", "/JPG90", "/t5", "/w123", "/viewer", "/txt"})
        EXPECT_TRUE(isSwitchArgument(sw, w)) << sw;
    EXPECT_FALSE(isSwitchArgument("/tmp", w)) << "an existing folder";
}

// The parse looks up only the slash words that could be switches, through
// the caller's answer when it gives one: a path that exists is a file
// whatever its name.
TEST(CommandLine, TheExistenceOfSlashWordsIsAskedOfTheCaller) {
    std::vector<std::string> asked;
    bool answer = false;
    // Captures by reference, so changing answer later changes what this same callback returns. The
    // list of asked paths also keeps growing, so it has to be compared before the second parse.
    const TPathExists exists = [&](const std::string& p) {
        asked.push_back(p);
        return answer;
    };
    const std::vector<std::string> args{"zul", "/render", "/home/u/a.fze", "-png", "b.kme", "/o:/out"};
    TCommandLine want;
    want.renderMode = true;
    want.renderPngOut = 1;
    want.renderOutputFolder = "/out";
    want.files = {"/home/u/a.fze", "b.kme"};
    EXPECT_EQ(parseSwitches(args, exists), want);
    // The exact list shows that each candidate is asked once, in order, with its slash and value.
    // "/home/u/a.fze" is no possible switch and "-png" starts with a dash, so neither is looked
    // up.
    EXPECT_EQ(asked, (std::vector<std::string>{"/render", "/o:/out"}));

    // Now every path exists: "/render" and "/o:/out" turn into files at their places in the order,
    // while "-png" still works because existence has no say over a dash.
    answer = true;
    want = TCommandLine{};
    want.renderPngOut = 1;
    want.files = {"/render", "/home/u/a.fze", "b.kme", "/o:/out"};
    EXPECT_EQ(parseSwitches(args, exists), want);
}

// Saves and restores the globals the test changes.
struct GlobalsScope {
    TCommandLine saved;
    // Copies the globals one by one; files and warnings stay empty. A further global written by
    // applySwitches needs a line here as well, or the destructor would set it to the default
    // instead of its old value.
    GlobalsScope() {
        saved.renderMode = renderMode;
        saved.viewerMode = viewerMode;
        saved.renderBmpOut = renderBmpOut;
        saved.renderJpegOut = renderJpegOut;
        saved.renderJpegQuality = renderJpegQuality;
        saved.renderPngOut = renderPngOut;
        saved.renderReportOut = renderReportOut;
        saved.renderOutputFolder = renderOutputFolder;
        saved.viewerWaitSeconds = viewerWaitSeconds;
        saved.renderNotifyWindow = renderNotifyWindow;
    }
    // Runs on every way out of the test body, including an early return from a fatal assertion.
    ~GlobalsScope() { applySwitches(saved); }
};

TEST(CommandLine, IdentitiesAreDistinctAndFollowTheMode) {
    GlobalsScope restore;
    EXPECT_NE(kInstanceInteractive, kInstanceRender);
    EXPECT_NE(kInstanceRender, kInstanceViewer);
    EXPECT_NE(kInstanceInteractive, kInstanceViewer);
    // Parsing no switches puts the globals into interactive mode first, so the result does not
    // depend on what they held before.
    applySwitches(parse({}));
    EXPECT_EQ(instanceProbeReply(0, 0), kInstanceInteractive);
    // An identity is given only when the first argument is 0; 1 here and 5 below get 0.
    EXPECT_EQ(instanceProbeReply(1, 0), 0u);
    applySwitches(parse({"-render", "-jpg:70", "-o:/x"}));
    EXPECT_TRUE(renderMode);
    EXPECT_EQ(renderJpegQuality, 70);
    EXPECT_EQ(renderOutputFolder, "/x");
    EXPECT_EQ(instanceProbeReply(0, 0), kInstanceRender);
    applySwitches(parse({"-viewer"}));
    // "-viewer" turns on renderMode too, so the viewer identity has to take precedence over the
    // render one.
    EXPECT_EQ(instanceProbeReply(0, 0), kInstanceViewer);
    EXPECT_EQ(instanceProbeReply(5, 0), 0u);
}

// An index is row * 3 + column. Index 5 is row 1, column 2, and becomes 2 * 3 + 1 = 7; applying
// the function again gives 5 back.
TEST(CommandLine, AnchorTransposition) {
    const int want[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(transposeAnchorIndex(i), want[i]);
        EXPECT_EQ(transposeAnchorIndex(transposeAnchorIndex(i)), i);
        // Row by row -> column by column: the cell (row, column) keeps its place.
        EXPECT_EQ(transposeAnchorIndex(i), (i % 3) * 3 + i / 3);
    }
    // The values just outside 0 to 8 on either side give -1.
    EXPECT_EQ(transposeAnchorIndex(-1), -1);
    EXPECT_EQ(transposeAnchorIndex(9), -1);
}

} // namespace
