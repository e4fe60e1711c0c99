/*
 * Loads and saves the program's settings in a registry store, one key per section. Each walk
 * function lists the values of one section, and readSection or writeSection runs it with a Reader
 * or a Writer, so the same lines fill the profile or store it. The default and range arguments act
 * on reading alone. loadAppProfile takes in the system facts before it reads any section, and
 * saveAppProfile ends by saving the store. The stored names are the format: renaming one in a walk
 * cuts off the values already saved under it.
 */
#include "settings/appPrf.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "paint/gradate.h"
#include "platform/RegUty.h"
#include "settings/fileDialogs_kinds.h"

const char* const APP_REG_ROOT = "Software\\hollowmere\\VELDRANEZUL";

std::string appRegKey(const std::string& section) {
    return std::string(APP_REG_ROOT) + "\\" + section;
}

// Built on the first call and shared by every caller after that, so a change made through one
// reference is seen through all.
CAppProfile& appProfile() {
    static CAppProfile profile;
    return profile;
}

namespace {

// Each section is one ordered list of values, walked by a reader or by a
// writer, so that a value is named once and read and written alike. A field
// that is written from another field (lastCP writes curCP) passes that one.
//
// A number is held to its range as it is read, here and nowhere else, so
// that no later sum or product on a stored value can overflow. A value
// without a range of its own meaning is held to 16 bits (kAny); colours,
// packed values and identifiers keep every bit (kWhole).
struct IRange {
    int32_t lo, hi;
};
struct URange {
    uint32_t lo, hi;
};
struct FRange {
    float lo, hi;
};
constexpr IRange kAny{-32768, 32767};
constexpr IRange kWhole{INT32_MIN, INT32_MAX};
constexpr URange kUAny{0, 32767};
constexpr URange kUWhole{0, UINT32_MAX};
// For settings kept as a number with two choices: a stored 7 is read as 1, a stored -3 as 0.
constexpr IRange kFlag{0, 1};
// Window positions and extents: what a screen of 16-bit coordinates holds.
constexpr IRange kCoord{-32768, 32767};
constexpr FRange kOpacity{0.0f, 1.0f};
// A preset's side in any unit: far beyond the largest document.
constexpr FRange kLength{0.0f, 1.0e6f};

// Fetches a number with its default and then forces it into its range. A value out of range goes
// to the nearer end, not to the default: a stored jpegQuality of 250 becomes 100, not 90.
struct Reader {
    static constexpr bool reading = true;
    TRegistry& reg;
    void i32(const std::string& n, int32_t& f, int32_t def, IRange r) {
        regReadInteger(reg, n, f, def);
        f = std::clamp(f, r.lo, r.hi);
    }
    void u32(const std::string& n, uint32_t& f, uint32_t def, URange r) {
        regReadUInteger(reg, n, f, def);
        f = std::clamp(f, r.lo, r.hi);
    }
    void b(const std::string& n, bool& f, bool def) { regReadBool(reg, n, f, def); }
    // Not a number (or no finite one) is no value: the default.
    void f(const std::string& n, float& f, float def, FRange r) {
        regReadFloat(reg, n, f, def);
        // The finite test has to come first, because std::clamp hands NaN back unchanged; an
        // infinity also gives the default here, not the upper end.
        f = std::isfinite(f) ? std::clamp(f, r.lo, r.hi) : def;
    }
    void s(const std::string& n, std::string& f, const std::string& def) { regReadString(reg, n, f, def); }
    bool exists(const std::string& n) const { return reg.ValueExists(n); }
};

// Has the same methods as Reader, so a walk compiles with either. The default and range arguments
// are accepted and ignored.
struct Writer {
    static constexpr bool reading = false;
    TRegistry& reg;
    void i32(const std::string& n, int32_t& f, int32_t, IRange) { regWriteInteger(reg, n, f); }
    // The value is handed over as a signed integer, so the same 32 bits go out under another sign:
    // 0x80000000 is written as -2147483648.
    void u32(const std::string& n, uint32_t& f, uint32_t, URange) { regWriteInteger(reg, n, int32_t(f)); }
    void b(const std::string& n, bool& f, bool) { regWriteBool(reg, n, f); }
    void f(const std::string& n, float& f, float, FRange) { regWriteFloat(reg, n, f); }
    void s(const std::string& n, std::string& f, const std::string&) { regWriteString(reg, n, f); }
    // A field always has something to write, so a walk skips nothing when storing.
    bool exists(const std::string&) const { return true; }
};

template <class Walk> bool readSection(TRegistryStore& store, const char* section, Walk walk) {
    TRegistry reg(store);
    // When the key cannot be opened the walk does not run, and the fields keep what they held,
    // without even their defaults.
    if (!reg.OpenKey(appRegKey(section), true)) return false;
    Reader r{reg};
    walk(r);
    return true;
}

template <class Walk> bool writeSection(TRegistryStore& store, const char* section, Walk walk) {
    TRegistry reg(store);
    if (!reg.OpenKey(appRegKey(section), true)) return false;
    Writer w{reg};
    walk(w);
    return true;
}

void clampTo(int32_t& v, int32_t lo, int32_t hi) {
    v = std::clamp(v, lo, hi);
}

template <class V> void walkFileIO(CAppProfile& p, V& v) {
    // Written only: a path found in the store does not replace the profile's own.
    if (!V::reading) v.s("appPath", p.appPath, "");
    v.s("loadPath", p.loadPath, p.documentPath);
    v.s("savePath", p.savePath, p.documentPath);
    v.s("eventPath", p.eventPath, p.documentPath);
    v.s("palPath", p.palPath, p.presetPath);
    v.s("palFile", p.palFile, "");
    v.s("tonePath", p.tonePath, p.presetPath);
    v.s("toneFile", p.toneFile, "");
    v.s("gradPath2", p.gradPath, p.presetPath);
    v.s("gradFile2", p.gradFile, "");
    v.s("penPath", p.penPath, p.presetPath);
    v.s("nibFile", p.nibFile, "");
    v.s("brushFile", p.brushFile, "");
    v.u32("FileIODir", p.FileIODir, 1, kUWhole);
    v.i32("pictLoadExtIdx", p.pictLoadExtIdx, allImagesFilterIndex(), kAny);
    v.i32("eventLoadExtIdx", p.eventLoadExtIdx, 1, kAny);
    v.b("silentFileIO", p.silentFileIO, true);
    v.b("useDateFilename", p.UseDateFileName, false);
    v.b("jpegUseProgressive", p.jpegUseProgressive, false);
    v.b("jpegUseSmooth", p.jpegUseSmooth, false);
    v.i32("jpegValSmooth", p.jpegValSmooth, 0, {0, 100});
    v.i32("jpegQType", p.jpegQType, 1, {0, 4});
    v.i32("jpegQuality", p.jpegQuality, 90, {0, 100});
    v.i32("jpegQVHigh", p.jpegQVHigh, 100, {0, 100});
    v.i32("jpegQHigh", p.jpegQHigh, 90, {0, 100});
    v.i32("jpegQStd", p.jpegQStd, 75, {0, 100});
    v.i32("jpegQLow", p.jpegQLow, 50, {0, 100});
    if constexpr (V::reading) {
        // The layered-file version is the program's, whatever was stored.
        p.psdSaveVer = 6;
        v.i32("psdSaveFlags", p.psdSaveFlags, 0, kWhole);
    } else {
        v.i32("psdSaveVer", p.psdSaveVer, 0, kWhole);
    }
}

template <class V> void walkConfig(CAppProfile& p, V& v) {
    if (!V::reading) {
        std::string none;
        v.s("userID", none, "");
    }
    v.i32("appVerID", p.appVerID, 0, kWhole);
    // The writer stores what this system runs with, not what was read.
    v.i32("lastCP", V::reading ? p.lastCP : p.curCP, p.curCP, kWhole);
    // Both arms name int32_t fields, so the conditional yields the field itself and i32 can bind
    // to it. With arms of different types it would be a temporary, and the call would not compile.
    v.i32("lastLCID", V::reading ? p.lastLCID : p.localeID, p.localeID, kWhole);
    // From 1 up, so a stored 0 or negative size never gives a grid without extent.
    v.i32("gridW", p.gridSize.cx, 32, {1, 32767});
    v.i32("gridH", p.gridSize.cy, 32, {1, 32767});
    v.i32("undoMax", p.undoMax, 100, {-1, 32767});
    v.i32("fillLimit", p.fillLimit, 60, {0, 255});
    v.i32("fillTarget", p.fillTarget, 0, kFlag);
    v.i32("wandLimit", p.wandLimit, 60, {0, 255});
    v.i32("wandTarget", p.wandTarget, 0, kFlag);
    v.b("fillAntiAlias", p.fillAntiAlias, true);
    v.b("wandAntiAlias", p.wandAntiAlias, true);
    // The upper end comes from the gradient code: a type numbered above gtGrade is cut back to
    // gtGrade on reading until this range is widened.
    v.i32("gradType", p.gradType, 0, {0, gtGrade});
    v.i32("gradMap", p.gradMap, 0, kFlag);
    v.i32("gradRep", p.gradRep, 0, kFlag);
    v.i32("gradRepCnt", p.gradRepCnt, 1, {1, 32767});
    v.b("ignoreTablet", p.ignoreTablet, false);
    v.i32("eventWait", p.eventWait, 0, {0, 60000});
    v.i32("tabletType", p.tabletType, 0, kFlag);
    v.b("useRBtnColPicker", p.UseRBtnPicker, true);
    v.b("useAutoScroll", p.useAutoScroll, true);
    v.b("rgbPalBarFixed", p.rgbPalBarFixed, true);
    v.b("useZoomAntialias", p.useZoomAntialias, true);
    v.b("useFilePreview", p.useFilePreview, true);
    v.b("showScrollBar", p.showScrollBar, true);
    v.b("titleFullpath", p.titleFullpath, false);
    v.i32("mouseMBtnFunc", p.mouseMBtnFunc, 0, {0, 10});
    v.f("opaquePaint", p.opaquePaint, 1.0f, kOpacity);
    v.f("opaqueAreaFill", p.opaqueAreaFill, 1.0f, kOpacity);
    v.f("opaqueSeedFill", p.opaqueSeedFill, 1.0f, kOpacity);
    v.f("opaqueGradate", p.opaqueGradate, 1.0f, kOpacity);
    v.f("opaqueDraw", p.opaqueDraw, 1.0f, kOpacity);
    v.f("opaqueLine", p.opaqueLine, 1.0f, kOpacity);
    v.f("opaqueFont", p.opaqueFont, 1.0f, kOpacity);
    v.b("DrawToolMode", p.DrawToolMode, true);
    v.b("AutoFreeHand", p.AutoFreeHand, false);
    v.b("ShortcutMode", p.UseOldShortCut, false);
    v.b("UseLastFile", p.UseLastFile, true);
    v.i32("PresetSaveAsQuit", p.PresetSaveAsQuit, 1, kAny);
    // The default has its top bit set, so this must go through u32 with the full range; kUAny
    // would cut it to 32767.
    v.u32("GridColor", p.GridColor, 0x80000000u, kUWhole);
    v.b("DrawToolAutoSave", p.DrawToolAutoSave, true);
    v.i32("DrawToolCursor", p.DrawToolCursor, 0, kAny);
    v.i32("OtherToolCursor", p.OtherToolCursor, 0, kAny);
    v.s("CursorFile", p.CursorFile, "");
    v.b("BrushGhost", p.BrushGhost, true);
    v.b("ShowGhostCenter", p.ShowGhostCenter, false);
    v.b("UseGrabCtrl", p.UseGrabCtrl, true);
    v.b("CellExchange", p.CellExchange, false);
    v.u32("AutoSizeAdjust", p.EnbAutoSize, 0, kUWhole);
    v.b("PlayAntiOff", p.PlayAntiOff, false);
    v.i32("RotateStepAngle", p.RotateStepAngle, 10, {-360, 360});
    v.b("ForceDispParam", p.ForceDispParam, false);
    v.b("WheelZoomReverse", p.WheelZoomReverse, false);
    v.b("UseToolShift", p.UseToolShift, true);
    v.u32("ToolShiftStartTime", p.ToolShiftStartTime, 250, {0, 60000});
    v.u32("AnchorPos", p.TransformAnchorPos, 0, kUAny);
    v.b("RotZoomDblClk", p.RotZoomDblClk, true);
    v.b("RotGrabDblClk", p.RotGrabDblClk, true);
    v.b("ToolFindNext", p.ToolFindNext, true);
    // These two have no stored value: each read switches them on, and the writer leaves no trace
    // of them.
    if constexpr (V::reading) p.EnbLblDrag = p.EnbLblDblClk = true;
    v.b("UseVertSlider", p.UseVertSlider, true);
    v.u32("ToolSubMode", p.ToolSubMode, 0, kUAny);
    v.b("FillCenter", p.fillCenter, false);
    v.b("FillAspect", p.fillAspectRock, false);
    v.b("FillFigureAntiAlias", p.fillFigureAntiAlias, true);
    v.b("SelectCenter", p.selectCenter, false);
    v.b("SelectAspect", p.selectAspectRock, false);
    v.b("SelectAntiAlias", p.selectAntiAlias, true);
    v.b("LayerMoveClickSelect", p.layerMoveClickSelect, false);
    v.b("LayerMoveCtrl", p.layerMoveWithCtrlKey, false);
    v.u32("LayerMoveDistance", p.layerMoveDistance, 0, kUAny);
    v.b("ColorPickupWhileDragging", p.colorPickupWhileDragging, true);
    v.b("actualPixelsWithHandDoubleClick", p.actualPixelsWithHandDoubleClick, true);
}

template <class V> void walkColor(CAppProfile& p, V& v) {
    v.u32("fgCol", p.colorFG.all, 0, kUWhole);
    v.u32("bgCol", p.colorBG.all, 0xFFFFFF, kUWhole);
}

template <class V> void walkPaper(CAppProfile& p, V& v) {
    for (int i = 0; i < kPaperPresetCount; ++i) {
        TPaperSizePreset& t = p.paperSizeTbl[i];
        // The index is appended to each name, so the first preset is stored as unit0, dpi0, w0 and
        // so on.
        std::string d = std::to_string(i);
        v.i32("unit" + d, t.unit, 0, kAny);
        v.i32("dpi" + d, t.dpi, 72, {72, 600});
        v.f("w" + d, t.width, 640.0f, kLength);
        v.f("h" + d, t.height, 480.0f, kLength);
        v.b("transparent" + d, t.transparent, true);
    }
}

template <class V> void walkFont(CAppProfile& p, V& v) {
    v.s("face", p.fontFace, "");
    v.i32("point", p.fontPoint, 12, {1, 32767});
    v.i32("charset", p.fontCharset, -1, {-1, 255});
    v.i32("spacing", p.fontSpacing, 0, kAny);
    v.i32("leading", p.fontLeading, 0, kAny);
    v.b("italic", p.fontItalic, false);
    v.b("bold", p.fontBold, false);
    v.b("vertical", p.fontVertical, false);
    v.b("underline", p.fontUnderline, false);
    v.b("strikeout", p.fontStrikeOut, false);
    v.b("useFont", p.fontUseFont, true);
    v.b("usePreview", p.fontPreview, true);
}

// A stored size of 0 or more lies between 200 and the screen; -1 (or any
// negative size) means the window keeps its own.
void clampWindowExtent(int32_t& v, int32_t screen) {
    if (v < 0) return;
    // The screen limit comes last and so wins. On a screen of 1920 a stored 150 becomes 200 and
    // 2500 becomes 1920; on a screen of 160 a stored 150 becomes 160. A screen size of 0 sets no
    // limit.
    v = std::max(v, 200);
    if (screen > 0) v = std::min(v, screen);
}

// These lists serve the deletion in walkFloatForms and repeat the names that walk stores. A value
// added to the walk belongs here too, or old copies of it stay in the store.
const char* const kFloatFormValues[] = {"PaneCount", "Visible", "X", "Y", "Width", "Height"};
const char* const kFloatPaneValues[] = {"ParentForm", "PaneIndex", "ViewCount", "ActiveView", "Collapse"};

// An unusable stored layout leaves no form and no group behind.
void dropFloatLayout(CAppProfile& p) {
    p.FloatFormCount = 0;
    for (TDockFloatFormParam& f : p.FloatForms) f = TDockFloatFormParam{};
    for (TDockFloatPaneParam& q : p.FloatPanes) q = TDockFloatPaneParam{};
}

// Keeps forms and panes in two flat tables: the panes of a form follow those of the form before.
// With 2 panes in form 0 and 1 in form 1, form 0 owns FloatPane0 and FloatPane1 and form 1 owns
// FloatPane2.
template <class V> void walkFloatForms(CAppProfile& p, V& v) {
    if constexpr (!V::reading) {
        // No value of an earlier, larger layout may survive this one.
        for (int i = 0; i < kFloatFormMax; ++i) {
            std::string d = std::to_string(i);
            for (const char* n : kFloatFormValues) v.reg.DeleteValue("FloatForm" + d + n);
            // One index runs through both lists, which reaches every pane only while the pane
            // table is no longer than the form table.
            for (const char* n : kFloatPaneValues) v.reg.DeleteValue("FloatPane" + d + n);
        }
    }
    // The tables hold 16 forms and 16 panes. A stored layout beyond that was
    // not written by this program: it is dropped whole (no form, so the
    // default layout is built), never cut to a part nor walked past the tables.
    if constexpr (!V::reading) {
        // Clamps the profile's own counts before anything is stored, so that the reader's checks
        // below accept the result. Two forms of 10 panes each are stored as 10 and 6.
        int32_t panes = 0;
        clampTo(p.FloatFormCount, 0, kFloatFormMax);
        for (int i = 0; i < p.FloatFormCount; ++i) {
            clampTo(p.FloatForms[i].PaneCount, 0, kFloatPaneMax - panes);
            panes += p.FloatForms[i].PaneCount;
        }
    }
    // The full range lets the raw count reach the check below; clamped first, a stored 40 would
    // turn into 16 and pass as valid.
    v.i32("FloatFormCount", p.FloatFormCount, 0, {INT32_MIN, INT32_MAX});
    if constexpr (V::reading) {
        if (p.FloatFormCount < 0 || p.FloatFormCount > kFloatFormMax) {
            dropFloatLayout(p);
            return;
        }
    }
    int pane = 0;
    for (int i = 0; i < p.FloatFormCount; ++i) {
        TDockFloatFormParam& f = p.FloatForms[i];
        std::string d = "FloatForm" + std::to_string(i);
        // A form without a stored count gets no panes and takes none from the table; the forms
        // after it are still read.
        if (!v.exists(d + "PaneCount")) {
            f.PaneCount = 0;
            continue;
        }
        v.i32(d + "PaneCount", f.PaneCount, 0, {INT32_MIN, INT32_MAX});
        if constexpr (V::reading) {
            // The limit is what the earlier forms left over, so pane stays inside the table in the
            // loop below. The first bad count also discards the forms already read.
            if (f.PaneCount < 0 || f.PaneCount > kFloatPaneMax - pane) {
                dropFloatLayout(p);
                return;
            }
        }
        v.b(d + "Visible", f.Visible, true);
        v.i32(d + "X", f.X, 0, kCoord);
        v.i32(d + "Y", f.Y, 0, kCoord);
        v.i32(d + "Width", f.Width, 0, kCoord);
        v.i32(d + "Height", f.Height, 0, kCoord);
        for (int j = 0; j < f.PaneCount; ++j, ++pane) {
            TDockFloatPaneParam& q = p.FloatPanes[pane];
            std::string e = "FloatPane" + std::to_string(pane);
            v.i32(e + "ParentForm", q.ParentForm, -1, kAny);
            v.i32(e + "PaneIndex", q.PaneIndex, -1, kAny);
            v.i32(e + "ViewCount", q.ViewCount, 0, kAny);
            v.i32(e + "ActiveView", q.ActiveView, -1, kAny);
            v.b(e + "Collapse", q.Collapse, false);
        }
    }
}

template <class V> void walkView(V& v, const char* prefix, TDockFloatViewParam& view) {
    std::string n = std::string(prefix) + "View";
    v.i32(n + "ParentForm", view.ParentForm, -1, kAny);
    v.i32(n + "ParentPane", view.ParentPane, -1, kAny);
    v.i32(n + "ViewIndex", view.ViewIndex, -1, kAny);
    v.b(n + "Visible", view.Visible, true);
    v.i32(n + "Width", view.Width, -1, kCoord);
    v.i32(n + "Height", view.Height, -1, kCoord);
}

template <class V> void walkWindow(CAppProfile& p, V& v) {
    v.i32("mainWinX", p.mainWinPos.x, -1, kCoord);
    v.i32("mainWinY", p.mainWinPos.y, -1, kCoord);
    v.i32("mainWinW", p.mainWinSize.cx, -1, kCoord);
    v.i32("mainWinH", p.mainWinSize.cy, -1, kCoord);
    if constexpr (V::reading) {
        // Done on reading, as the screen may be smaller than the one in use when the size was
        // stored. The position is not adjusted here.
        clampWindowExtent(p.mainWinSize.cx, p.screenWidth);
        clampWindowExtent(p.mainWinSize.cy, p.screenHeight);
    }
    v.b("mainWinMax", p.mainWinMax, true);
    v.b("childWinMax", p.childWinMax, false);
    v.i32("fontDlgX", p.fontDlgPos.x, -1, kCoord);
    v.i32("fontDlgY", p.fontDlgPos.y, -1, kCoord);
    v.i32("fontDlgW", p.fontDlgSize.cx, -1, kCoord);
    v.i32("fontDlgH", p.fontDlgSize.cy, -1, kCoord);
    // An unusable layout ends only this inner walk; the rest of the window section is still read.
    walkFloatForms(p, v);

    v.b("ToolFormVisible", p.ToolFormParam.Visible, true);
    v.i32("ToolFormX", p.ToolFormParam.X, -1, kCoord);
    v.i32("ToolFormY", p.ToolFormParam.Y, -1, kCoord);
    v.i32("ToolFormWidth", p.ToolFormParam.Width, -1, kCoord);
    v.i32("ToolFormHeight", p.ToolFormParam.Height, -1, kCoord);

    // The reader has always taken the second option view after the loupe;
    // the order matters to nobody but is kept.
    walkView(v, "Option", p.OptionViewParam);
    if constexpr (!V::reading) walkView(v, "QS5Option", p.QS5OptionViewParam);
    walkView(v, "Navigator", p.NavigatorViewParam);
    walkView(v, "Loupe", p.LoupeViewParam);
    if constexpr (V::reading) walkView(v, "QS5Option", p.QS5OptionViewParam);
    walkView(v, "Infomation", p.InfomationViewParam);
    walkView(v, "Color", p.ColorViewParam);
    walkView(v, "Swatch", p.SwatchViewParam);
    walkView(v, "BrushList", p.BrushListViewParam);
    walkView(v, "PenNibList", p.PenNibListViewParam);
    walkView(v, "Layer", p.LayerViewParam);
    walkView(v, "Mask", p.MaskViewParam);
    walkView(v, "Ruler", p.RulerViewParam);
    walkView(v, "Event", p.EventViewParam);

    // Two signed 16-bit sizes share one number, the width in the low half: 200 by 100 is 100 *
    // 65536 + 200 = 6553800. The casts to uint16_t keep a negative width from filling the upper
    // half with ones. When reading, this start value is replaced by the stored one or the default.
    uint32_t nav = uint32_t(uint16_t(p.NavigatorContains.cx)) | uint32_t(uint16_t(p.NavigatorContains.cy))
                                                                    << 16;
    v.u32("NavigatorContains", nav, 0xFFFFFFFFu, kUWhole);
    // The casts to int16_t bring the sign back, so the default 0xFFFFFFFF becomes -1 by -1. This
    // runs when writing too and leaves sizes that fit 16 bits as they were.
    p.NavigatorContains = {int16_t(nav & 0xFFFF), int16_t(nav >> 16)};
    v.b("PreviewCounterRotate", p.PreviewCounterRotate, false);
    v.b("OptionListDblClick", p.OptionListDblClick, false);
    v.i32("ColorSampler", p.ColorSampler, 0x20003, kWhole);
    v.i32("SwathListType", p.SwathListType, -1, kAny);
    v.i32("BrushListType", p.BrushListType, -1, kAny);
    v.i32("EventCapacity", p.EventCapacity, -1, {-1, 50});
    v.i32("LayerListType", p.LayerListType, -1, kAny);
    v.i32("MaskListType", p.MaskListType, -1, kAny);
    v.i32("PenNibListType", p.PenNibListType, 1, kAny);
    v.i32("RulerListType", p.RulerListType, 1, kAny);
    v.i32("LoupeMagnification", p.LoupeMagnification, 2, kAny);
    v.b("LoupeCenter", p.LoupeCenter, true);
    v.i32("LoupeStroking", p.LoupeStroking, 1, kFlag);
    v.i32("PopBrushListWidth", p.PopBrushListSize.cx, -1, kCoord);
    v.i32("PopBrushListHeight", p.PopBrushListSize.cy, -1, kCoord);
    v.i32("PopPenNibListWidth", p.PopPenNibListSize.cx, -1, kCoord);
    v.i32("PopPenNibListHeight", p.PopPenNibListSize.cy, -1, kCoord);
    v.i32("PopGradListWidth", p.PopGradListSize.cx, -1, kCoord);
    v.i32("PopGradListHeight", p.PopGradListSize.cy, -1, kCoord);
    v.i32("PopToneListWidth", p.PopToneListSize.cx, -1, kCoord);
    v.i32("PopToneListHeight", p.PopToneListSize.cy, -1, kCoord);
    v.i32("PopBrushListType", p.PopBrushListType, -1, kAny);
    v.i32("PopPenNibListType", p.PopPenNibListType, -1, kAny);
    v.i32("PopGradListType", p.PopGradListType, -1, kAny);
    v.i32("PopToneListType", p.PopToneListType, -1, kAny);
    v.i32("PopGradPrevType", p.PopGradPrevType, -1, kAny);
    v.i32("PopTonePrevType", p.PopTonePrevType, -1, kAny);
    v.i32("EdtBrushListType", p.EdtBrushListType, -1, kAny);
    v.i32("EdtPenNibListType", p.EdtPenNibListType, -1, kAny);
    v.i32("EdtGradListType", p.EdtGradListType, -1, kAny);
    v.i32("EdtToneListType", p.EdtToneListType, -1, kAny);
    v.b("ShowAllBrushes", p.ShowAllBrushes, false);
    v.i32("GrabberSize", p.GrabberSize, 1, {0, 2});
    v.b("OptBrushCollapsed", p.OptBrushCollapsed, false);
    v.b("OptStrokeMethodCollapsed", p.OptStrokeMethodCollapsed, false);
    v.b("OptStrokeCollapsed", p.OptStrokeCollapsed, false);
    v.b("OptGammaCollapsed", p.OptGammaCollapsed, true);
    v.b("OptDistributeCollapsed", p.OptDistributeCollapsed, true);
    v.b("UseOldOptionView", p.UseOldOptionView, false);
    v.b("ToolBarView", p.ToolBarView, true);
    v.i32("ToolBarLeft", p.ToolBarLeft, 11, kCoord);
}

} // namespace

// Defines the read and write members of one section. The walker is a template, and a function
// argument could carry just one instance of it; as a macro argument its name serves both the
// Reader and the Writer.
#define ZUL_SECTION(Name, section, walker)                                                                   \
    bool CAppProfile::read##Name(TRegistryStore& store) {                                                    \
        return readSection(store, section, [this](Reader& r) { walker(*this, r); });                         \
    }                                                                                                        \
    bool CAppProfile::write##Name(TRegistryStore& store) {                                                   \
        return writeSection(store, section, [this](Writer& w) { walker(*this, w); });                        \
    }

ZUL_SECTION(FileIO, "fileIO", walkFileIO)
ZUL_SECTION(Config, "config", walkConfig)
ZUL_SECTION(Color, "color", walkColor)
ZUL_SECTION(Paper, "paper", walkPaper)
ZUL_SECTION(Font, "font", walkFont)
#undef ZUL_SECTION

bool CAppProfile::readWindow(TRegistryStore& store) {
    // Not made by the macro, because the matching writer has a step to do before its walk.
    return readSection(store, "window", [this](Reader& r) { walkWindow(*this, r); });
}

bool CAppProfile::writeWindow(TRegistryStore& store) {
    // Runs first, so that the walk stores what the hook has put into the profile. Without a hook
    // the layout already in the profile is written.
    if (collectWindowLayout) collectWindowLayout(*this);
    return writeSection(store, "window", [this](Writer& w) { walkWindow(*this, w); });
}

bool CAppProfile::loadAppProfile(const TSystemFacts& facts, TRegistryStore& store) {
    // Comes before the reads, which use documentPath, presetPath, curCP and localeID as defaults
    // and the screen size as a limit.
    initSystemInfo(facts);
    // A section that fails to open does not stop the others, and the result stays true.
    readFileIO(store);
    readConfig(store);
    readColor(store);
    readPaper(store);
    readWindow(store);
    readFont(store);
    return true;
}

bool CAppProfile::saveAppProfile(TRegistryStore& store) {
    // With saveWindowLayout off, the window section in the store stays as it was.
    if (saveWindowLayout) writeWindow(store);
    writeFileIO(store);
    writeConfig(store);
    writeColor(store);
    writePaper(store);
    writeFont(store);
    // The results of the single writes are not passed on; the answer is that of the final save.
    return store.save();
}

// Sorts a wait into six bands, 0 to 5, where the first five end at 0, 1, 4, 8 and 16: 4 gives 2, 5
// gives 3, and 17 or more gives 5. A negative wait counts as 0.
int32_t eventWaitBand(int32_t wait) {
    if (wait < 1) return 0;
    if (wait == 1) return 1;
    if (wait <= 4) return 2;
    if (wait <= 8) return 3;
    if (wait <= 16) return 4;
    return 5;
}
