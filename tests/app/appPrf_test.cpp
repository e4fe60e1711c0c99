// The settings object: defaults, clamps, damaged values, the window layout
// and the round trip through the store.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "platform/RegUty.h"
#include "settings/appPrf.h"
#include "support/TempDir.h"

namespace {

// The paths lie under the test's own directory, except windowsPath and tmpPath, so two tests never
// share a profile. Locale and code page both select Japanese. The screen size matters later: 1920
// and 1080 are the upper bounds that the stored main window width and height are cut to.
TSystemFacts testFacts(const TempDir& dir) {
    TSystemFacts f;
    f.localeID = 1041;
    f.codePage = 932;
    f.osVersion = 605;
    f.monitorNum = 2;
    f.screenWidth = 1920;
    f.screenHeight = 1080;
    f.windowsPath = "/";
    f.exePath = dir.file("bin/zul");
    f.tmpPath = "/tmp/";
    f.documents = dir.file("docs");
    return f;
}

// Gives the full key path of a section. The same string serves TRegistry::OpenKey and the direct
// look-up with store.key in the round-trip test.
std::string key(const char* section) {
    return appRegKey(section);
}

// Nothing is written to the store before the load, so every value checked here is either a default
// or derived from testFacts.
TEST(AppProfile, AFreshProfileGetsEveryDefault) {
    TempDir dir;
    TRegistryStore store(dir.file("settings.ini"));
    CAppProfile p;
    ASSERT_TRUE(p.loadAppProfile(testFacts(dir), store));
    // System record.
    EXPECT_EQ(p.langType, ltJapanese);
    // exePath is split at its last separator: bin/zul gives the directory bin, with no trailing
    // slash, as appPath and zul as appName.
    EXPECT_EQ(p.appPath, dir.file("bin"));
    EXPECT_EQ(p.appName, "zul");
    EXPECT_EQ(p.monitorNum, 2);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("docs"))); // made when missing
    // There is no bin/install.dat in this directory, so the presets stay beside the program.
    // InstallMarkerMovesPresetsUnderDocuments covers the other branch.
    EXPECT_FALSE(p.UseInstaller);
    EXPECT_EQ(p.presetPath, dir.file("bin") + "/preset");
    // fileIO
    EXPECT_EQ(p.loadPath, p.documentPath);
    EXPECT_EQ(p.eventPath, p.documentPath);
    EXPECT_EQ(p.gradPath, p.presetPath);
    EXPECT_EQ(p.palFile, "");
    EXPECT_EQ(p.FileIODir, 1u);
    EXPECT_EQ(p.pictLoadExtIdx, 7) << "the image open dialog starts on all images";
    EXPECT_TRUE(p.silentFileIO);
    EXPECT_EQ(p.jpegQType, 1);
    EXPECT_EQ(p.jpegQuality, 90);
    EXPECT_EQ(p.jpegQStd, 75);
    EXPECT_EQ(p.jpegQLow, 50);
    EXPECT_EQ(p.psdSaveVer, 6);
    // config
    EXPECT_EQ(p.appVerID, 0);
    EXPECT_EQ(p.lastCP, 932);
    EXPECT_EQ(p.lastLCID, 1041);
    EXPECT_EQ(p.gridSize, (TSizeI{32, 32}));
    EXPECT_EQ(p.undoMax, 100);
    EXPECT_EQ(p.fillLimit, 60);
    EXPECT_EQ(p.gradRepCnt, 1);
    EXPECT_EQ(p.opaquePaint, 1.0f);
    EXPECT_EQ(p.opaqueFont, 1.0f);
    // The default has its top bit set, so the field has to be compared as unsigned; the range test
    // below also lets a stored -1 through as 0xFFFFFFFF.
    EXPECT_EQ(p.GridColor, 0x80000000u);
    EXPECT_EQ(p.ToolShiftStartTime, 250u);
    EXPECT_EQ(p.RotateStepAngle, 10);
    EXPECT_TRUE(p.DrawToolMode);
    EXPECT_FALSE(p.UseOldShortCut);
    EXPECT_TRUE(p.EnbLblDrag && p.EnbLblDblClk);
    EXPECT_FALSE(p.zoomToolAsButton || p.useAutoPopup);
    EXPECT_TRUE(p.actualPixelsWithHandDoubleClick);
    // color, paper
    EXPECT_EQ(p.colorFG.all, 0u);
    EXPECT_EQ(p.colorBG.all, 0xFFFFFFu);
    for (const TPaperSizePreset& t : p.paperSizeTbl)
        EXPECT_EQ(t, (TPaperSizePreset{0, 72, 640.0f, 480.0f, true}));
    // window
    EXPECT_EQ(p.mainWinPos, (TPointI{-1, -1}));
    EXPECT_EQ(p.mainWinSize, (TSizeI{-1, -1}));
    EXPECT_TRUE(p.mainWinMax);
    EXPECT_FALSE(p.childWinMax);
    EXPECT_EQ(p.FloatFormCount, 0);
    EXPECT_EQ(p.ToolFormParam, (TDockFloatFormParam{0, true, -1, -1, -1, -1}));
    EXPECT_EQ(p.QS5OptionViewParam, (TDockFloatViewParam{-1, -1, -1, true, -1, -1}));
    EXPECT_EQ(p.EventViewParam, (TDockFloatViewParam{-1, -1, -1, true, -1, -1}));
    EXPECT_EQ(p.NavigatorContains, (TSizeShort{-1, -1}));
    // Two 16-bit halves share this integer, which is why the range test expects even INT32_MIN to
    // come through unchanged.
    EXPECT_EQ(p.ColorSampler, 0x20003);
    EXPECT_EQ(p.PenNibListType, 1);
    EXPECT_EQ(p.LoupeMagnification, 2);
    EXPECT_EQ(p.PopToneListSize, (TSizeI{-1, -1}));
    EXPECT_TRUE(p.OptGammaCollapsed);
    EXPECT_EQ(p.ToolBarLeft, 11);
    // font
    EXPECT_EQ(p.fontPoint, 12);
    EXPECT_EQ(p.fontCharset, -1);
    EXPECT_TRUE(p.fontUseFont && p.fontPreview);

    // After a save: userID is there, empty; psdSaveFlags is never made.
    ASSERT_TRUE(p.saveAppProfile(store));
    // Opening with false does not create the key, so the ASSERT fails if the save wrote no such
    // section.
    TRegistry reg(store);
    ASSERT_TRUE(reg.OpenKey(key("config"), false));
    // Starts non-empty so that a ReadString which leaves its output untouched cannot pass for one
    // that found an empty string.
    std::string id = "x";
    EXPECT_TRUE(reg.ReadString("userID", id));
    EXPECT_EQ(id, "");
    ASSERT_TRUE(reg.OpenKey(key("fileIO"), false));
    EXPECT_FALSE(reg.ValueExists("psdSaveFlags"));
    EXPECT_FALSE(reg.ValueExists("EnbLabelDrag"));
}

// Either fact is enough to pick Japanese or Korean: locale 1033 with code page 932 is Japanese,
// and locale 1042 with 65001 is Korean. Where neither matches, as with 1031 and 65001, the
// language is English.
TEST(AppProfile, TheLanguageFollowsCodePageAndLocale) {
    TempDir dir;
    struct Case {
        int32_t lcid, cp;
        eLangType want;
    } cases[] = {{1041, 65001, ltJapanese}, {1033, 932, ltJapanese}, {1042, 65001, ltKorean},
                 {1033, 949, ltKorean},     {1033, 1252, ltEnglish}, {1031, 65001, ltEnglish}};
    // The language comes from the system facts alone, so initSystemInfo is called directly and no
    // store is needed.
    for (const Case& c : cases) {
        TSystemFacts f = testFacts(dir);
        f.localeID = c.lcid;
        f.codePage = c.cp;
        CAppProfile p;
        p.initSystemInfo(f);
        EXPECT_EQ(p.langType, c.want) << c.lcid << " " << c.cp;
    }
}

TEST(AppProfile, InstallMarkerMovesPresetsUnderDocuments) {
    TempDir dir;
    // An ofstream does not create missing directories; without this line the marker would silently
    // not be written.
    std::filesystem::create_directories(dir.file("bin"));
    // The temporary stream is closed at the end of the statement, so the file exists before
    // initSystemInfo looks for it. It is empty: its presence counts, not its content.
    std::ofstream(dir.file("bin/install.dat")) << "";
    CAppProfile p;
    p.initSystemInfo(testFacts(dir));
    EXPECT_TRUE(p.UseInstaller);
    EXPECT_EQ(p.presetPath, dir.file("docs") + "/MARUSKA/Fennomar ZUL/preset");
}

// Out-of-range, wrong-kind and odd values load to what the program expects.
TEST(AppProfile, StoredValuesAreClampedAndDamagedOnesDefaulted) {
    TempDir dir;
    TRegistryStore store(dir.file("settings.ini"));
    TRegistry reg(store);
    // Writes go to the key opened last, so each OpenKey below switches the section for the lines
    // that follow. Passing true creates the key, as the store starts empty.
    ASSERT_TRUE(reg.OpenKey(key("fileIO"), true));
    // A number of the right kind but out of range goes to the nearest end, not to the default: 250
    // becomes 100, although the default quality is 90. A value of the wrong kind gets the default
    // instead.
    reg.WriteInteger("jpegQuality", 250);
    reg.WriteInteger("jpegQType", -1);
    reg.WriteInteger("jpegValSmooth", 101);
    reg.WriteInteger("jpegQLow", -5);
    // The field loads as 6 whatever is stored here, and the round-trip test counts it among the
    // values that the writer fixes.
    reg.WriteInteger("psdSaveVer", 3);
    reg.WriteInteger("psdSaveFlags", 9);
    reg.WriteInteger("loadPath", 4);          // wrong kind
    reg.WriteString("FileIODir", "2");        // wrong kind
    reg.WriteString("appPath", "/elsewhere"); // written only
    ASSERT_TRUE(reg.OpenKey(key("config"), true));
    reg.WriteInteger("mouseMBtnFunc", -3);
    reg.WriteInteger("appVerID", 30);
    reg.WriteInteger("lastCP", 1252);
    reg.WriteString("undoMax", "500");
    reg.WriteInteger("opaquePaint", 1);
    float four = 0.5f;
    // The raw four bytes of a float are not the form in which opacities are stored: the field is
    // expected at its default 1.0, not at 0.5. regWriteFloat writes the form that the reader
    // accepts.
    reg.WriteBinaryData("opaqueLine", &four, 4);
    reg.WriteInteger("fillAntiAlias", 0);
    // A Boolean is true for anything but 0, so 7 reads as true while the 0 above reads as false.
    reg.WriteInteger("wandAntiAlias", 7);
    ASSERT_TRUE(reg.OpenKey(key("paper"), true));
    reg.WriteString("w2", "wide");
    // 100.25 has an exact binary form, so the check below can compare with EXPECT_EQ. The
    // neighbour w2 holds text and falls back to 640 on its own, without taking h2 with it.
    regWriteFloat(reg, "h2", 100.25f);
    ASSERT_TRUE(reg.OpenKey(key("window"), true));
    // The main window is held between 200 and the screen: 50 is raised to 200, and the height 5000
    // is cut to 1080.
    reg.WriteInteger("mainWinW", 50);
    reg.WriteInteger("mainWinH", 5000);
    reg.WriteInteger("fontDlgW", 50); // not clamped
    // Width and height share one integer, the width in the low half: 0x0064 is 100 and 0x00C8 is
    // 200.
    reg.WriteInteger("NavigatorContains", int32_t(0x00C80064));
    ASSERT_TRUE(reg.OpenKey(key("color"), true));
    // Red sits in bits 16 to 23 and blue in the lowest byte, so this value must give R 0x11 and B
    // 0x33. Swapped channels would show at once.
    reg.WriteInteger("fgCol", 0x00112233);

    CAppProfile p;
    p.loadAppProfile(testFacts(dir), store);
    EXPECT_EQ(p.jpegQuality, 100);
    EXPECT_EQ(p.jpegQType, 0);
    EXPECT_EQ(p.jpegValSmooth, 100);
    EXPECT_EQ(p.jpegQLow, 0);
    EXPECT_EQ(p.psdSaveVer, 6);
    // Stored flags are read, even though a save into a fresh store never makes the value.
    EXPECT_EQ(p.psdSaveFlags, 9);
    EXPECT_EQ(p.loadPath, p.documentPath);
    EXPECT_EQ(p.FileIODir, 1u);
    // The stored path is ignored; appPath is derived from exePath at each load.
    EXPECT_EQ(p.appPath, dir.file("bin"));
    EXPECT_EQ(p.mouseMBtnFunc, 0);
    EXPECT_EQ(p.appVerID, 30);
    EXPECT_EQ(p.lastCP, 1252); // what was stored; the writer stores this system's
    EXPECT_EQ(p.undoMax, 100);
    EXPECT_EQ(p.opaquePaint, 1.0f);
    EXPECT_EQ(p.opaqueLine, 1.0f);
    EXPECT_FALSE(p.fillAntiAlias);
    EXPECT_TRUE(p.wandAntiAlias);
    EXPECT_EQ(p.paperSizeTbl[2].width, 640.0f);
    EXPECT_EQ(p.paperSizeTbl[2].height, 100.25f);
    EXPECT_EQ(p.mainWinSize, (TSizeI{200, 1080}));
    EXPECT_EQ(p.fontDlgSize, (TSizeI{50, -1}));
    EXPECT_EQ(p.NavigatorContains, (TSizeShort{100, 200}));
    EXPECT_EQ(p.colorFG.R, 0x11);
    EXPECT_EQ(p.colorFG.B, 0x33);

    struct Clamp {
        const char* section;
        const char* name;
        int32_t stored;
        // A pointer to member lets one loop check different fields, read below as q.*c.field. It
        // fits here because all these fields are plain int32_t members.
        int32_t CAppProfile::*field;
        int32_t want;
    } clamps[] = {
        {"fileIO", "jpegQType", 9, &CAppProfile::jpegQType, 4},
        {"fileIO", "jpegQVHigh", 100, &CAppProfile::jpegQVHigh, 100},
        {"fileIO", "jpegQHigh", 0, &CAppProfile::jpegQHigh, 0},
        {"fileIO", "jpegQStd", 101, &CAppProfile::jpegQStd, 100},
        {"config", "mouseMBtnFunc", 11, &CAppProfile::mouseMBtnFunc, 10},
        {"config", "mouseMBtnFunc", 10, &CAppProfile::mouseMBtnFunc, 10},
    };
    // The store is reused, so each write replaces the value left there by the steps above or by an
    // earlier row. A fresh profile per row keeps results from carrying over.
    for (const Clamp& c : clamps) {
        ASSERT_TRUE(reg.OpenKey(key(c.section), true));
        reg.WriteInteger(c.name, c.stored);
        CAppProfile q;
        q.loadAppProfile(testFacts(dir), store);
        EXPECT_EQ(q.*c.field, c.want) << c.name << " " << c.stored;
    }
    // Negative extents are not raised to the minimum: -1 and -7 come back unchanged. From 0 up the
    // range is 200 to the screen width, so 0 and 199 give 200, and 1921 gives 1920.
    struct Extent {
        int32_t stored, want;
    } extents[] = {{-1, -1}, {-7, -7}, {0, 200}, {199, 200}, {1000, 1000}, {1920, 1920}, {1921, 1920}};
    for (const Extent& e : extents) {
        ASSERT_TRUE(reg.OpenKey(key("window"), true));
        reg.WriteInteger("mainWinW", e.stored);
        CAppProfile q;
        q.loadAppProfile(testFacts(dir), store);
        EXPECT_EQ(q.mainWinSize.cx, e.want) << e.stored;
    }
}

// Out-of-range values are held to their ranges as they are read, so that no
// later sum on them overflows: the extremes of 32 bits, just past each end,
// and a float that is no number.
TEST(AppProfile, EveryStoredNumberIsHeldToItsRangeAtReading) {
    using P = CAppProfile;
    // Negative main window extents skip the minimum of 200 and meet only the general floor, so
    // INT32_MIN gives -32768. ToolShiftStartTime is unsigned: a stored -1 counts as a huge number
    // and is cut to 60000, not raised to 0. Packed values, colours and identifiers keep all 32
    // bits.
    struct Case {
        const char* section;
        const char* name;
        int32_t stored;
        // A callable instead of a pointer to member, since the fields sit in nested structs,
        // arrays and members of different types. int64_t holds both INT32_MIN and 0xFFFFFFFF
        // without a change of sign.
        std::function<int64_t(const P&)> field;
        int64_t want;
    } cases[] = {
        {"window", "mainWinX", INT32_MIN, [](const P& p) { return p.mainWinPos.x; }, -32768},
        {"window", "mainWinY", INT32_MAX, [](const P& p) { return p.mainWinPos.y; }, 32767},
        {"window", "mainWinX", -1, [](const P& p) { return p.mainWinPos.x; }, -1},
        {"window", "mainWinW", INT32_MAX, [](const P& p) { return p.mainWinSize.cx; }, 1920},
        {"window", "mainWinH", INT32_MIN, [](const P& p) { return p.mainWinSize.cy; }, -32768},
        {"window", "fontDlgX", INT32_MIN, [](const P& p) { return p.fontDlgPos.x; }, -32768},
        {"window", "fontDlgW", INT32_MAX, [](const P& p) { return p.fontDlgSize.cx; }, 32767},
        {"window", "ToolFormX", INT32_MAX, [](const P& p) { return p.ToolFormParam.X; }, 32767},
        {"window", "ToolFormHeight", INT32_MIN, [](const P& p) { return p.ToolFormParam.Height; }, -32768},
        {"window", "LayerViewWidth", INT32_MAX, [](const P& p) { return p.LayerViewParam.Width; }, 32767},
        {"window", "PopToneListWidth", INT32_MIN, [](const P& p) { return p.PopToneListSize.cx; }, -32768},
        {"window", "ToolBarLeft", INT32_MAX, [](const P& p) { return p.ToolBarLeft; }, 32767},
        {"window", "LayerListType", INT32_MIN, [](const P& p) { return p.LayerListType; }, -32768},
        {"window", "EventCapacity", 51, [](const P& p) { return p.EventCapacity; }, 50},
        {"window", "EventCapacity", -2, [](const P& p) { return p.EventCapacity; }, -1},
        {"window", "GrabberSize", 3, [](const P& p) { return p.GrabberSize; }, 2},
        {"window", "LoupeStroking", -1, [](const P& p) { return p.LoupeStroking; }, 0},
        {"window", "ColorSampler", INT32_MIN, [](const P& p) { return p.ColorSampler; }, INT32_MIN}, // packed
        {"config", "tabletType", INT32_MAX, [](const P& p) { return p.tabletType; }, 1},
        {"config", "tabletType", -1, [](const P& p) { return p.tabletType; }, 0},
        {"config", "fillLimit", 256, [](const P& p) { return p.fillLimit; }, 255},
        {"config", "wandLimit", -1, [](const P& p) { return p.wandLimit; }, 0},
        {"config", "fillTarget", 2, [](const P& p) { return p.fillTarget; }, 1},
        {"config", "gradType", 3, [](const P& p) { return p.gradType; }, 2},
        {"config", "gradRepCnt", 0, [](const P& p) { return p.gradRepCnt; }, 1},
        {"config", "gridW", 0, [](const P& p) { return p.gridSize.cx; }, 1},
        {"config", "gridH", INT32_MAX, [](const P& p) { return p.gridSize.cy; }, 32767},
        {"config", "undoMax", INT32_MIN, [](const P& p) { return p.undoMax; }, -1},
        {"config", "eventWait", INT32_MAX, [](const P& p) { return p.eventWait; }, 60000},
        {"config", "RotateStepAngle", INT32_MIN, [](const P& p) { return p.RotateStepAngle; }, -360},
        {"config", "ToolShiftStartTime", -1, [](const P& p) { return p.ToolShiftStartTime; }, 60000},
        {"config", "GridColor", -1, [](const P& p) { return p.GridColor; }, 0xFFFFFFFFu}, // a colour
        {"config", "lastCP", INT32_MIN, [](const P& p) { return p.lastCP; }, INT32_MIN},  // an identifier
        {"paper", "dpi3", INT32_MAX, [](const P& p) { return p.paperSizeTbl[3].dpi; }, 600},
        {"paper", "dpi3", 0, [](const P& p) { return p.paperSizeTbl[3].dpi; }, 72},
        {"font", "point", 0, [](const P& p) { return p.fontPoint; }, 1},
        {"font", "charset", 256, [](const P& p) { return p.fontCharset; }, 255},
        {"font", "leading", INT32_MIN, [](const P& p) { return p.fontLeading; }, -32768},
        {"fileIO", "pictLoadExtIdx", INT32_MAX, [](const P& p) { return p.pictLoadExtIdx; }, 32767},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
        // This store is not loaded, so it holds just the one value of the current case before it
        // is saved.
        TRegistryStore store(dir.file("settings.ini"));
        TRegistry reg(store);
        ASSERT_TRUE(reg.OpenKey(key(c.section), true));
        reg.WriteInteger(c.name, c.stored);
        ASSERT_TRUE(store.save());
        // A second store reads the value back from disk, so the written form of the extremes, such
        // as INT32_MIN, is tested along with the range.
        TRegistryStore fromFile(dir.file("settings.ini"));
        ASSERT_TRUE(fromFile.load());
        CAppProfile p;
        p.loadAppProfile(testFacts(dir), fromFile);
        EXPECT_EQ(c.field(p), c.want);
    }

    // Finite values go to the nearest end: 2.5 becomes 1.0 and 3.0e38 becomes 1.0e6. NaN and the
    // infinities get the default, as w1 shows: minus infinity gives 640, not the lower end 0. NaN
    // needs a check of its own, since it compares false with both ends of a range.
    struct FloatCase {
        const char* section;
        const char* name;
        float stored;
        std::function<float(const P&)> field;
        float want;
    } floats[] = {
        {"config", "opaquePaint", 2.5f, [](const P& p) { return p.opaquePaint; }, 1.0f},
        {"config", "opaqueLine", -0.5f, [](const P& p) { return p.opaqueLine; }, 0.0f},
        {"config", "opaqueFont", std::nanf(""), [](const P& p) { return p.opaqueFont; }, 1.0f},
        {"config", "opaqueDraw", INFINITY, [](const P& p) { return p.opaqueDraw; }, 1.0f},
        {"paper", "w1", -INFINITY, [](const P& p) { return p.paperSizeTbl[1].width; }, 640.0f},
        {"paper", "h1", 3.0e38f, [](const P& p) { return p.paperSizeTbl[1].height; }, 1.0e6f},
        {"paper", "w4", -1.0f, [](const P& p) { return p.paperSizeTbl[4].width; }, 0.0f},
    };
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
        // This store stays in memory: it is neither loaded nor saved, and the profile reads from
        // it directly.
        TRegistryStore store(dir.file("floats.ini"));
        TRegistry reg(store);
        ASSERT_TRUE(reg.OpenKey(key(c.section), true));
        regWriteFloat(reg, c.name, c.stored);
        CAppProfile p;
        p.loadAppProfile(testFacts(dir), store);
        EXPECT_EQ(c.field(p), c.want);
    }
}

// Every value a store can hold, given a value of its kind at random, is read
// into its field and written back from the same field: a stored value
// mapped to the wrong field, or read and written under different names,
// shows as a difference.
TEST(AppProfile, SaveThenLoadReproducesEveryValue) {
    TempDir dir;
    TSystemFacts facts = testFacts(dir);
    // A layout with panes, so that their values take part.
    TRegistryStore shape(dir.file("shape.ini"));
    {
        // Saving a default profile makes the writer produce each name it knows with its proper
        // kind. The random store is built from this shape, so the test needs no list of names that
        // would have to be kept up to date.
        CAppProfile p;
        p.loadAppProfile(facts, shape);
        // Three forms with 2, 1 and 3 panes give 6 panes in all, well inside the tables of 16, so
        // the loader accepts the layout.
        p.FloatFormCount = 3;
        p.FloatForms[0].PaneCount = 2;
        p.FloatForms[1].PaneCount = 1;
        p.FloatForms[2].PaneCount = 3;
        ASSERT_TRUE(p.saveAppProfile(shape));
    }
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    TRegistryStore random(dir.file("random.ini"));
    // Copies the shape through its text form; the loop below then overwrites the values in place.
    random.parse(shape.serialise());
    int values = 0;
    for (const char* section : {"fileIO", "config", "color", "paper", "window", "font"}) {
        TRegistry reg(random);
        ASSERT_TRUE(reg.OpenKey(key(section), false)) << section;
        for (const std::string& name : reg.GetValueNames()) {
            ++values;
            // The counts keep their values. They decide which form and pane values exist, and a
            // random one could change that set or exceed the tables, which drops the whole layout.
            if (name == "FloatFormCount" || name.find("PaneCount") != std::string::npos) continue;
            switch (reg.GetDataType(name)) {
            case rdInteger: {
                // Each value lies in the range it is held to when read: window
                // extents, resolutions, the values of two or three states
                // have narrow ones; 0 .. 4 lies in every other.
                static const std::set<std::string> flags = {"fillTarget", "wandTarget", "gradMap",
                                                            "gradRep",    "tabletType", "LoupeStroking"};
                const bool extent = name == "mainWinW" || name == "mainWinH";
                // Small numbers from 0 to 4. They are drawn even when a branch below replaces
                // them, so that each integer uses up at least one random number.
                int32_t v = int32_t(rng() % 5);
                // A value outside its range would be changed at loading and reported as a
                // difference. The extents run from 200 to 999, below both screen sides, and the
                // resolutions from 72 to 571, below the limit of 600.
                if (extent)
                    v = 200 + int32_t(rng() % 800);
                else if (name.rfind("dpi", 0) == 0)
                    v = 72 + int32_t(rng() % 500);
                else if (flags.count(name))
                    v = int32_t(rng() % 2);
                else if (name == "GrabberSize" || name == "gradType")
                    v = int32_t(rng() % 3);
                else if (name == "gridW" || name == "gridH" || name == "gradRepCnt" || name == "point")
                    v = 1 + int32_t(rng() % 4);
                reg.WriteInteger(name, v);
                break;
            }
            case rdBinary:
                // Opacities lie in 0 .. 1.
                regWriteFloat(reg, name, float(rng() % (name.rfind("opaque", 0) == 0 ? 9 : 64)) / 8.0f);
                break;
            default:
                // The random number makes strings differ from one another, so two string fields
                // that were mixed up show as a difference.
                reg.WriteString(name, "s" + std::to_string(rng()));
                break;
            }
        }
    }
    // Guards against a pass with nothing tested, for instance if the shape lost most of its
    // values.
    EXPECT_GT(values, 300);

    // Loads a profile from one store and saves it into an empty one, so whatever the result
    // contains has passed through the fields of CAppProfile.
    auto roundTrip = [&](TRegistryStore& from, const std::string& file) {
        TRegistryStore to(file);
        CAppProfile p;
        p.loadAppProfile(facts, from);
        EXPECT_TRUE(p.saveAppProfile(to));
        return to;
    };
    TRegistryStore once = roundTrip(random, dir.file("once.ini"));
    TRegistryStore twice = roundTrip(once, dir.file("twice.ini"));
    // The second pass must change nothing. This alone would miss a value lost in the first pass,
    // since its default would then be stable; the comparison with the random store below finds
    // that.
    EXPECT_EQ(once.serialise(), twice.serialise());

    // What may differ from the random store: the values the writer takes
    // from the system or fixes, and Booleans written back as 1.
    const std::set<std::string> fromSystem = {"appPath", "psdSaveVer", "lastCP", "lastLCID", "userID"};
    for (const char* section : {"fileIO", "config", "color", "paper", "window", "font"}) {
        const TRegistryStore::TValues* a = random.key(key(section));
        const TRegistryStore::TValues* b = once.key(key(section));
        ASSERT_TRUE(a && b);
        // Equal sizes, together with finding each name of the random store in the other, prove
        // that both hold the same set of names.
        EXPECT_EQ(a->size(), b->size()) << section;
        for (const auto& [name, va] : *a) {
            auto it = b->find(name);
            ASSERT_NE(it, b->end()) << section << "/" << name;
            const TRegValue& vb = it->second;
            if (fromSystem.count(name)) continue;
            ASSERT_EQ(va.type, vb.type) << name;
            // Allows a Boolean stored as, say, 3 to come back as 1. A change from 0 to 1, or from
            // 3 to 0, still fails.
            if (va.type == rdInteger && va.dword != vb.dword) {
                EXPECT_TRUE(va.dword != 0 && vb.dword == 1)
                    << section << "/" << name << " " << va.dword << " -> " << vb.dword;
                continue;
            }
            EXPECT_EQ(va.text, vb.text) << name;
            EXPECT_EQ(va.bytes, vb.bytes) << name;
        }
    }
}

TEST(AppProfile, AWindowLayoutLeavesNothingOfALargerOne) {
    TempDir dir;
    TRegistryStore store(dir.file("settings.ini"));
    // No file exists yet, and loading must still succeed. The profile p is then loaded before the
    // larger layout reaches the disk, so it knows nothing of the five forms.
    ASSERT_TRUE(store.load());
    CAppProfile p;
    p.loadAppProfile(testFacts(dir), store);
    {
        // Another process saves a larger layout after this one loaded.
        TRegistryStore other(dir.file("settings.ini"));
        ASSERT_TRUE(other.load());
        CAppProfile o;
        o.loadAppProfile(testFacts(dir), other);
        // Five forms with one pane each fill the numbers 0 to 4 of both forms and panes in the
        // shared file.
        o.FloatFormCount = 5;
        for (int i = 0; i < 5; ++i) o.FloatForms[i].PaneCount = 1;
        ASSERT_TRUE(o.saveAppProfile(other));
    }
    int calls = 0;
    // saveAppProfile calls this hook to gather the layout, so what is stored is what the hook
    // sets, not what the load brought in. The counter checks that a save calls it exactly once.
    p.collectWindowLayout = [&calls](CAppProfile& q) {
        ++calls;
        q.FloatFormCount = 3;
        q.FloatForms[0] = {2, true, 10, 20, 300, 400};
        q.FloatForms[1] = {1, false, 1, 2, 3, 4};
        q.FloatForms[2] = {0, true, 0, 0, 0, 0};
        // Panes are listed in the order of their forms and must agree with the pane counts above:
        // form 0 owns panes 0 and 1, form 1 owns pane 2, and form 2 has none.
        q.FloatPanes[0] = {0, 0, 2, 1, false};
        q.FloatPanes[1] = {0, 1, 1, 0, true};
        q.FloatPanes[2] = {1, 0, 3, 2, false};
    };
    ASSERT_TRUE(p.saveAppProfile(store));
    EXPECT_EQ(calls, 1);
    TRegistry reg(store);
    ASSERT_TRUE(reg.OpenKey(key("window"), false));
    // The new layout uses the numbers 0 to 2, so anything numbered 3 or 4 could only stem from the
    // larger one.
    for (const char* gone : {"FloatForm3PaneCount", "FloatForm4X", "FloatForm4Height", "FloatPane3ParentForm",
                             "FloatPane4Collapse"})
        EXPECT_FALSE(reg.ValueExists(gone)) << gone;
    // Pane numbers run on across forms: form 1's pane is the third.
    int32_t v = 0;
    EXPECT_TRUE(reg.ReadInteger("FloatPane2ViewCount", v));
    EXPECT_EQ(v, 3);
    EXPECT_TRUE(reg.ReadInteger("FloatPane2ParentForm", v));
    EXPECT_EQ(v, 1);

    CAppProfile q;
    // Reads the layout back into a new profile, one without the hook, so the values compared below
    // can only come from the store.
    q.loadAppProfile(testFacts(dir), store);
    EXPECT_EQ(q.FloatFormCount, 3);
    EXPECT_EQ(q.FloatForms[0], (TDockFloatFormParam{2, true, 10, 20, 300, 400}));
    EXPECT_EQ(q.FloatForms[1], (TDockFloatFormParam{1, false, 1, 2, 3, 4}));
    EXPECT_EQ(q.FloatPanes[1], (TDockFloatPaneParam{0, 1, 1, 0, true}));
    EXPECT_EQ(q.FloatPanes[2], (TDockFloatPaneParam{1, 0, 3, 2, false}));
}

// A stored layout beyond the tables is no layout at all: the default one is
// built, and nothing is read past the 16 forms and 16 groups.
TEST(AppProfile, AnOversizedLayoutIsDropped) {
    struct Case {
        const char* what;
        int32_t forms;
        int32_t panesEach;
        int32_t expectForms;
    };
    // Both limits are tested from either side. 16 forms are kept and 17 dropped; 4 forms of 4 make
    // exactly 16 panes and are kept, while 3 forms of 6 make 18 and are dropped although the form
    // count is fine. A negative count drops the layout as well.
    const Case cases[] = {
        {"17 forms", 17, 0, 0},
        {"a huge form count", 40, 1, 0},
        {"a negative form count", -2, 1, 0},
        {"groups adding up to 17", 3, 6, 0},
        {"a negative group count", 2, -1, 0},
        {"exactly 16 groups", 4, 4, 4},
        {"16 forms of one group", 16, 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TRegistryStore store(dir.file("settings.ini"));
        TRegistry reg(store);
        ASSERT_TRUE(reg.OpenKey(key("window"), true));
        reg.WriteInteger("FloatFormCount", c.forms);
        // Writes values for 40 forms, more than the table holds, so that a loader running past the
        // limit would find real data there and not just missing values.
        for (int i = 0; i < 40; ++i)
            reg.WriteInteger("FloatForm" + std::to_string(i) + "PaneCount", c.panesEach);
        // A ViewCount other than 0 marks each pane, so that any pane taken from a dropped layout
        // shows up in the check below.
        for (int i = 0; i < 40; ++i) reg.WriteInteger("FloatPane" + std::to_string(i) + "ViewCount", 2);
        CAppProfile p;
        p.loadAppProfile(testFacts(dir), store);
        EXPECT_EQ(p.FloatFormCount, c.expectForms);
        int panes = 0;
        for (int i = 0; i < p.FloatFormCount; ++i) panes += p.FloatForms[i].PaneCount;
        EXPECT_LE(panes, kFloatPaneMax);
        if (c.expectForms == 0) {
            // Dropping covers the panes too: a form count of 0 with panes left over from the store
            // would be half a layout.
            for (const TDockFloatPaneParam& q : p.FloatPanes) EXPECT_EQ(q.ViewCount, 0);
        } else {
            // An accepted layout must arrive whole: 4 forms of 4 and 16 forms of 1 both have to
            // add up to 16 panes.
            EXPECT_EQ(panes, c.expectForms * c.panesEach);
        }
    }
}

TEST(AppProfile, SaveReportsAFileThatCannotBeWritten) {
    TempDir dir;
    // A regular file stands where the store's path needs a directory, so the write fails whatever
    // rights the user running the test has.
    std::ofstream(dir.file("plain")) << "x";
    TRegistryStore store(dir.file("plain/settings.ini"));
    CAppProfile p;
    p.loadAppProfile(testFacts(dir), store);
    // The save returns only success or failure; the cause has to be asked from the store, which
    // keeps it in lastError.
    EXPECT_FALSE(p.saveAppProfile(store));
    EXPECT_EQ(store.lastError(), rsWriteFailed);
}

} // namespace
