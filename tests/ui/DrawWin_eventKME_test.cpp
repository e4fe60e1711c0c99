// The replay of the older event stream in a document window. Each stream is
// written here byte by byte from the record table; what the window makes of
// it is compared with a second document on which the same operations are
// called directly.
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/undoUty.h"
#include "events/oldEventPacket.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "image/layerModes.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "support/PaperTestAccess.h"
#include "support/RecordingUiServices.h"
#include "view/DrawWin.h"

namespace {

// ---- writing a stream ----

struct Bytes {
    std::vector<uint8_t> b;
    // Keeps only the low eight bits, which callers rely on: penBytes passes color >> 8 unmasked,
    // so 0x2040C0 gives 0x2040 and the byte 0x40 is stored. Returning the object lets a record be
    // chained operand by operand.
    Bytes& u8(int32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    // Writes the low byte first. Negative operands go through as two's complement, so -3 becomes
    // FD FF; the conversion to unsigned before the shift keeps the high byte well defined.
    Bytes& u16(int32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(uint32_t(v) >> 8));
        return *this;
    }
    // Joins records without any separator or padding, so a reader finds the next record only by
    // taking exactly the operands of the one before. The argument has to be another object,
    // because a vector cannot insert a range of itself.
    Bytes& add(const Bytes& o) {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
};

// The pen settings a stroke or line record carries.
struct Pen {
    // The layer index is written as it stands, without a check, so a test can name a layer the
    // document does not have and see the record refused.
    uint8_t layer = 0;
    uint32_t color = 0x2040C0; // 0x00RRGGBB
    uint8_t flags = 3;         // size and opacity follow the pressure
    // These are fixed-point figures with 256 as one: a width of 6 * 256 means 6.0 and a min of 64
    // means 0.25. applyPen divides by 256 to get the same values back.
    uint16_t min = 64, width = 6 * 256, gamma = 256, effect = 256, env = 0, speed = 0;
};

// Writes 17 bytes: layer, red, green, blue and flags, one byte each, then six 16-bit figures. The
// order is part of the stream format, and the damaged-stream test computes a byte offset from this
// length.
void penBytes(Bytes& s, const Pen& p) {
    s.u8(p.layer).u8(p.color >> 16).u8(p.color >> 8).u8(p.color);
    s.u8(p.flags).u16(p.min).u16(p.width).u16(p.gamma).u16(p.effect).u16(p.env).u16(p.speed);
}

// The direct counterpart of penBytes: both must cover the same fields, or the two documents are
// drawn with different pens. Flags are taken bit by bit, so 3 turns on size (1) and opacity (2)
// and leaves edge (4) off.
void applyPen(TStroke& s, const Pen& p) {
    s.SetDrawLayer(p.layer);
    s.SetDrawColor(p.color);
    s.SetPenIfSize(p.flags & 1);
    s.SetPenIfTrans(p.flags & 2);
    s.SetPenIfEdge(p.flags & 4);
    s.SetPenMin(p.min / 256.0f);
    s.SetPenWidth(p.width / 256.0f);
    s.SetPenGamma(p.gamma / 256.0f);
    s.SetPenEffect(p.effect / 256.0f);
    s.SetPenEnv(p.env / 256.0f);
    s.SetPenSpeed(p.speed / 256.0f);
}

// A point as it stands in the stream, in whole document pixels. A pressure of 512 means 0.5;
// directStroke does the division.
struct Pt {
    int16_t x, y, p; // pressure x 1024
};

// Makes a small zigzag with rising pressure, the same on each call, so the stream and the direct
// stroke can each ask for it separately. wave(6, 6, 10) starts (6,10,300), (9,12,360), (12,14,420)
// and returns to y 10 at the fourth point.
std::vector<Pt> wave(int32_t n, int32_t x0, int32_t y0) {
    std::vector<Pt> pts;
    for (int32_t i = 0; i < n; ++i)
        pts.push_back({int16_t(x0 + 3 * i), int16_t(y0 + (i % 3) * 2), int16_t(300 + 60 * i)});
    return pts;
}

// Builds a whole stroke: mode, pen, first point, count, remaining points. At least one point is
// needed, since the first is read without a check.
Bytes strokeRecord(int32_t mode, const Pen& pen, const std::vector<Pt>& pts) {
    Bytes s;
    s.u16(mode);
    penBytes(s, pen);
    // The count covers the points after the first, so six points store 5 and a one-point stroke
    // stores 0 with nothing following.
    s.u16(pts[0].x).u16(pts[0].y).u16(pts[0].p).u16(int32_t(pts.size()) - 1);
    for (size_t i = 1; i < pts.size(); ++i) s.u16(pts[i].x).u16(pts[i].y).u16(pts[i].p);
    return s;
}

// Starts a record with its 16-bit opcode; the caller chains the operands on the returned value.
Bytes op(int32_t code) {
    return Bytes{}.u16(code);
}

// ---- the same operations on a document directly ----

// A stroke as the replay draws it: the first level's begin, adds and end
// with the pen's own paint context.
bool directStroke(TPaper& P, TStroke& s, int32_t mode, const Pen& pen, const std::vector<Pt>& pts) {
    // Pen and mode are set before buildPutContext is given the stroke, so the context is built for
    // this record's pen and not for the one drawn before it.
    applyPen(s, pen);
    s.SetDrawMode(TDrawMode(mode));
    SPutContext ctx;
    P.buildPutContext(ctx, &s);
    ctx.playingEvents = true;
    // The context is in use from here until the function returns. It is declared before the scope
    // object and so outlives it, on the early false returns as well.
    CPutContextScope use(ctx);
    TFlowImage& f = *P.getActiveFlow();
    // Turns stream units into those of the stroke calls: coordinates stay whole pixels as floats,
    // and a pressure of 300 becomes about 0.293.
    auto at = [](const Pt& q, float& x, float& y, float& p) {
        x = float(q.x);
        y = float(q.y);
        p = float(q.p) / 1024.0f;
    };
    float x, y, p;
    at(pts[0], x, y, p);
    if (!P.EventStrokeBegin(f, s, x, y, p, true)) return false;
    // A one-point stroke skips this loop and goes straight from begin to end, which is the case
    // the one-point record tests.
    for (size_t i = 1; i < pts.size(); ++i) {
        at(pts[i], x, y, p);
        if (!P.EventStrokeAdd(f, s, x, y, p, true, nullptr)) return false;
    }
    // The end call needs somewhere to put its box; the value is not used, because documentHash
    // merges the whole picture again.
    sBox box;
    return P.EventStrokeEnd(f, s, box, true);
}

// The picture both documents start from: a canvas, a stroke on the first
// layer, a second (multiply) layer with a stroke of another colour.
const Pen kPen0{};
// Draws on layer 1, so it is usable only after the base has added its second layer. The width is
// 9.0 and the min 128 / 256 = 0.5.
const Pen kPen1{1, 0xC03010, 3, 128, 9 * 256, 256, 256, 0, 0};

// Leaves out the end code, which load appends, so that tests can put more records behind the base.
// Any change here has to be made in directBase too, and in the count of base calls in the network
// test.
Bytes baseStream() {
    Bytes s;
    s.add(op(OEV_EDIT_CREATE).u16(64).u16(48));
    s.add(strokeRecord(0, kPen0, wave(6, 6, 10)));
    s.add(op(OEV_LAYER_ADD).u8(LM_MUL));
    s.add(strokeRecord(0, kPen1, wave(5, 14, 20)));
    return s;
}

bool directBase(TPaper& P, TStroke& s) {
    // The paint level is switched before anything is drawn, as window() does for the replayed
    // document. The chain stops at the first step that fails; the layer add sits in a comma
    // expression that yields true, so its own result does not count.
    return P.switchPaintLevel(PAINT_LEVEL_Qs1) && P.LayerCreate("direct", P.getActiveFlow(), 64, 48) &&
           directStroke(P, s, 0, kPen0, wave(6, 6, 10)) &&
           (P.orgEventLayerAdd(P.getActiveFlow(), LM_MUL), true) &&
           directStroke(P, s, 0, kPen1, wave(5, 14, 20));
}

// Folds whole 64-bit values into one number. Because each value is mixed in before the
// multiplication, the result depends on the order, so two layers with swapped contents give
// different numbers.
struct Hash {
    uint64_t h = 1469598103934665603ull;
    void add(uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    }
};

// The merged picture as it stands.
uint64_t mergedHash(const TPaper& P) {
    Hash H;
    const TMTC& m = *P.VRAM();
    for (int32_t y = 0; y < int32_t(m.m_dwHeight); ++y)
        for (int32_t x = 0; x < int32_t(m.m_dwWidth); ++x) {
            uint32_t px = 0;
            // Copies the four bytes of a pixel into an integer instead of reading through a cast
            // pointer. Going through seek for each pixel keeps bytes between rows, if there are
            // any, out of the number.
            std::memcpy(&px, m.seek(x, y), 4);
            H.add(px);
        }
    return H.h;
}

// The document as one number: size, canvas colour, each layer's attributes,
// pixels and whether it has a step to undo, and the merged picture made
// anew.
uint64_t documentHash(TPaper& P) {
    Hash H;
    // Width goes in the upper 32 bits and height in the lower, so 64 x 48 and 48 x 64 give
    // different values.
    H.add(uint64_t(P.paperSize().x) << 32 | uint32_t(P.paperSize().y));
    H.add(P.canvasColor());
    H.add(uint64_t(P.getLayerCount()));
    H.add(uint64_t(P.ActiveLayer()));
    for (int32_t i = 0; i < P.getLayerCount(); ++i) {
        const CLayerData& l = *P.getLayerData(i);
        // Packs three attributes into separate bit ranges: mode from bit 0, opacity from bit 8,
        // visibility at bit 16.
        H.add(uint64_t(l.Mode()) | uint64_t(l.Opacity()) << 8 | uint64_t(l.Visible()) << 16);
        // Positions can be negative. Converting y to 32 unsigned bits first stops its sign from
        // filling the upper half, where it would wipe out x.
        H.add(uint64_t(uint32_t(l.viewPos.x)) << 32 | uint32_t(l.viewPos.y));
        H.add(l.imageTC ? layerHash(l) : 0);
        // Counting the undo state makes a replay that draws correctly but leaves a different
        // history fail. Records that only drop history are told from the base by this value.
        H.add(P.CanLayerUndo(i));
    }
    // Merging is held off from here to the return, so the picture is neither rewritten while it is
    // made nor while mergedHash reads it.
    TMergeStopGuard hold(P);
    P.makeMergedImage();
    H.add(mergedHash(P));
    return H.h;
}

// One call's answer.
struct Step {
    // more is the return value of EventAnalyze; redraw and opcode are what its two output
    // arguments held afterwards. The generated comparison lets whole replays be compared as
    // vectors.
    bool more;
    bool redraw;
    uint16_t opcode;
    bool operator==(const Step&) const = default;
};

// Records every size announced to the palette, in order, so tests can check both how often and
// with what the window reported it.
struct PaletteSpy : TMinimalDrawWinPalette {
    std::vector<sSize> sizes;
    void SetDisplaySize(const void*, const sSize& s) override { sizes.push_back(s); }
};

class EventKME : public ::testing::Test {
protected:
    void SetUp() override {
        // Profile and counter are shared by the whole program, so they are copied before the
        // fixture changes anything and put back in TearDown.
        savedProfile = appProfile();
        savedCounter = untitledDocumentCounter();
        appProfile().showScrollBar = false;
        appProfile().UseDateFileName = false;
        prevHost = setDrawWinHost(&host);
        prevPalette = setDrawWinPalette(&palette);
        area.resize(800, 600);
        area.show();
    }
    void TearDown() override {
        area.closeAllSubWindows();
        // Removes the windows that closing left in the area. The loop runs over a returned list,
        // so deleting a window does not disturb it. The host and palette are put back only after
        // this, so the windows go while the fixture's own are still installed.
        for (QMdiSubWindow* s : area.subWindowList()) delete s;
        setDrawWinHost(prevHost);
        setDrawWinPalette(prevPalette);
        untitledDocumentCounter() = savedCounter;
        appProfile() = savedProfile;
    }
    // A window ready to replay, as opening an older event file leaves it.
    TDrawWindow* window() {
        auto* w = new TDrawWindow;
        addDrawWindow(area, w)->show();
        w->setEventPlaying(true);
        // An EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value. The level has to match the one directBase selects, or the strokes would not be
        // comparable.
        EXPECT_TRUE(w->paper->switchPaintLevel(PAINT_LEVEL_Qs1));
        return w;
    }
    static bool load(TEventPacket& pkt, const Bytes& records) {
        // Works on a copy, so the caller's records stay without an end code and can be used again.
        Bytes s = records;
        s.u16(OEV_FIN);
        TEventChecker check;
        return pkt.LoadFromMemory(s.b.data(), int32_t(s.b.size()), check);
    }
    // Replays the stream to its end (or a refusal); the answer of each call.
    // A call that leaves drawing to its caller has the changed rectangle
    // merged, as a playback step does.
    static std::vector<Step> play(TDrawWindow& w, TEventPacket& pkt, TStroke& s, int32_t limit = 1000) {
        std::vector<Step> steps;
        for (int32_t i = 0; i < limit; ++i) {
            // Both outputs are preset before each call, so what a call leaves alone is visible: a
            // step that sets no opcode is recorded with 0xABCD.
            bool redraw = true;
            uint16_t code = 0xABCD;
            const bool more = w.EventAnalyze(pkt, s, redraw, code);
            if (redraw) w.StartMergeThread(&w.paper->LastUpdateRect(), false);
            // Recorded before the loop is left, so the last entry is the call that ended the
            // replay, whether by the end code or by a refusal. A replay that never ends stops at
            // the limit with more still true.
            steps.push_back({more, redraw, code});
            if (!more) break;
        }
        return steps;
    }

    TDefaultDrawWinHost host;
    PaletteSpy palette;
    IDrawWinHost* prevHost = nullptr;
    IDrawWinPalette* prevPalette = nullptr;
    ScopedUiServices ui;
    CAppProfile savedProfile;
    int32_t savedCounter = 0;
    // Declared last and therefore destroyed first, while the host, palette and UI services above
    // still exist.
    QMdiArea area;
};

// One record and what it does when called directly.
struct RecordCase {
    const char* name;
    Bytes record;
    // Does on a document what the record should do, and returns false when the document refuses;
    // the test then stops instead of comparing.
    std::function<bool(TPaper&, TStroke&)> direct;
    // The record changes the picture (a stroke of one point draws nothing
    // at this level, yet has to end cleanly).
    bool changes = true;
};

// Packs into 0x00RRGGBB, the layout Pen uses. Parts must lie in 0 to 255, since a larger one would
// spill into its neighbour.
uint32_t rgb(int r, int g, int b) {
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The cases outlive this function, so the stored operations capture flow, tri and linePen by
// value. Each one expects the base picture with two layers, of which layer 1 is active.
std::vector<RecordCase> recordCases() {
    auto flow = [](TPaper& P) { return P.getActiveFlow(); };
    auto layerCmd = [](int32_t code, std::function<bool(TPaper&, int32_t)> fn) {
        return RecordCase{"layer command", op(code).u8(1), [fn](TPaper& P, TStroke&) {
                              // The direct layer calls used here do not stand for the whole
                              // record: the undo step is stocked separately, and before the
                              // change, so that it holds the layer as it was.
                              P.orgUndoStock(1);
                              return fn(P, 1);
                          }};
    };
    const std::vector<sPos> tri{{10, 8}, {40, 12}, {22, 36}};
    Bytes triBytes;
    for (const sPos& p : tri) triBytes.u16(p.x).u16(p.y);
    const Pen linePen{0, 0x108020, 3, 0, 4 * 256, 256, 256, 0, 0};
    std::vector<RecordCase> cases{
        {"erase stroke", strokeRecord(3, Pen{0, 0, 3, 64, 8 * 256, 256, 256, 0, 0}, wave(5, 8, 12)),
         [](TPaper& P, TStroke& s) {
             return directStroke(P, s, 3, Pen{0, 0, 3, 64, 8 * 256, 256, 256, 0, 0}, wave(5, 8, 12));
         }},
        {"one-point stroke", strokeRecord(0, kPen0, {{30, 30, 900}}),
         [](TPaper& P, TStroke& s) {
             return directStroke(P, s, 0, kPen0, {{30, 30, 900}});
         },
         false},
        {"layer add", op(OEV_LAYER_ADD).u8(LM_STD),
         [=](TPaper& P, TStroke&) {
             P.orgEventLayerAdd(flow(P), LM_STD);
             return true;
         }},
        {"layer delete", op(OEV_LAYER_DELETE).u8(0),
         [=](TPaper& P, TStroke&) {
             P.orgEventLayerDelete(flow(P), 0);
             return true;
         }},
        {"merge visible", op(OEV_LAYER_MERGE_VISIBLE),
         [=](TPaper& P, TStroke&) { return P.EventLayerCombine(flow(P)); }},
        {"layer copy", op(OEV_LAYER_COPY).u8(1),
         [=](TPaper& P, TStroke&) {
             P.orgEventLayerCopy(flow(P), 1);
             return true;
         }},
        {"layer insert", op(OEV_LAYER_INSERT).u8(1).u8(0),
         [=](TPaper& P, TStroke&) { return P.EventLayerInsert(flow(P), 1, 0, true); }},
        {"merge lower", op(OEV_LAYER_COMB_LOWER).u8(1),
         [=](TPaper& P, TStroke&) { return P.EventLayerCombLower(flow(P), 1, true); }},
        {"layer undo", op(OEV_LAYER_UNDO).u8(1),
         [=](TPaper& P, TStroke&) {
             sRect r;
             return P.orgEventLayerUndo(flow(P), 1, r);
         }},
        {"layer active", op(OEV_LAYER_ACTIVE).u8(0),
         [=](TPaper& P, TStroke&) {
             // No pixel changes here. The case still differs from the base because documentHash
             // includes the active layer, which is 1 after the base and 0 after this.
             P.EventLayerActive(flow(P), 0);
             return true;
         }},
        {"layer hidden", op(OEV_LAYER_VISIBLE).u8(1).u8(0),
         [](TPaper& P, TStroke&) { return P.EventLayerVisible(1, false, true); }},
        {"layer opacity", op(OEV_LAYER_TRANS).u8(1).u8(128),
         [](TPaper& P, TStroke&) { return P.EventLayerTrans(1, 128, true); }},
        {"layer mode", op(OEV_LAYER_MODE).u8(1).u8(LM_SCR),
         [](TPaper& P, TStroke&) { return P.EventLayerMode(1, LM_SCR, true); }},
        {"visibility flip", op(OEV_LAYER_VISIBLE_FLIP).u8(0),
         [](TPaper& P, TStroke&) {
             P.orgEventLayerVisibleFlip(0);
             return true;
         }},
        layerCmd(OEV_LAYER_UPSIDE_DOWN,
                 [=](TPaper& P, int32_t i) { return P.orgEventLayerUpsideDown(flow(P), i, true); }),
        layerCmd(OEV_LAYER_MIRROR,
                 [=](TPaper& P, int32_t i) { return P.orgEventLayerMirror(flow(P), i, true); }),
        layerCmd(OEV_LAYER_180, [=](TPaper& P, int32_t i) { return P.orgEventLayer180(flow(P), i, true); }),
        layerCmd(OEV_LAYER_NEGAPOSI,
                 [=](TPaper& P, int32_t i) { return P.orgEventLayerNegaposi(flow(P), i, true); }),
        layerCmd(OEV_LAYER_CLEAR, [=](TPaper& P, int32_t i) { return P.EventLayerClear(flow(P), i, true); }),
        {"layer fill", op(OEV_LAYER_FILL).u8(1).u8(0x80).u8(0x90).u8(0xA0),
         [=](TPaper& P, TStroke&) {
             P.orgUndoStock(1);
             return P.orgEventLayerFill(flow(P), 1, rgb(0x80, 0x90, 0xA0));
         }},
        {"layer move", op(OEV_LAYER_MOVE).u8(1).u16(5).u16(-3),
         [=](TPaper& P, TStroke&) {
             P.orgUndoStock(1);
             P.orgEventLayerMove(flow(P), 1, 5, -3);
             return true;
         }},
        {"rectangle cut", op(OEV_LAYER_RECT_CUT).u8(0).u16(4).u16(6).u16(20).u16(10),
         [=](TPaper& P, TStroke&) {
             P.orgUndoStockPart(0, 4, 6, 20, 10);
             return P.EventLayerRectCut(*flow(P), 0, 4, 6, 20, 10);
         }},
        {"rectangle fill", op(OEV_LAYER_RECT_FILL).u8(1).u16(8).u16(3).u16(30).u16(12).u8(10).u8(200).u8(30),
         [=](TPaper& P, TStroke&) {
             P.orgUndoStockPart(1, 8, 3, 30, 12);
             return P.EventLayerRectFill(*flow(P), 1, 8, 3, 30, 12, rgb(10, 200, 30));
         }},
        {"polygon cut", op(OEV_LAYER_POLY_CUT).u8(0).u16(3).add(triBytes),
         [=](TPaper& P, TStroke&) {
             // The undo box is the triangle's bounds with a margin. The points span 10 to 40 and 8
             // to 36, so the box starts at 10 - 2 and 8 - 2 and measures 30 + 6 by 28 + 6.
             P.orgUndoStockPart(0, 8, 6, 36, 34);
             return P.EventLayerPolyCut(*flow(P), 0, *P.selection(), tri.data(), 3);
         }},
        {"polygon fill", op(OEV_LAYER_POLY_FILL).u8(1).u8(250).u8(220).u8(0).u16(3).add(triBytes),
         [=](TPaper& P, TStroke&) {
             P.orgUndoStockPart(1, 8, 6, 36, 34);
             return P.EventLayerPolyFill(*flow(P), 1, *P.selection(), tri.data(), 3, rgb(250, 220, 0));
         }},
        {"line",
         [&] {
             Bytes s = op(OEV_LAYER_LINE);
             penBytes(s, linePen);
             // In a line record the draw mode follows the pen, whereas a stroke record has it in
             // front as its opcode. The two end points come last.
             return s.u16(DM_PEN).u16(5).u16(40).u16(58).u16(4);
         }(),
         [=](TPaper& P, TStroke& s) {
             applyPen(s, linePen);
             s.SetDrawMode(DM_PEN);
             SPutContext ctx;
             P.buildPutContext(ctx, &s);
             ctx.playingEvents = true;
             CPutContextScope use(ctx);
             return P.EventLayerLine(*flow(P), s, 5, 40, 58, 4);
         }},
        {"canvas colour", op(OEV_EDIT_PC).u8(0xF0).u8(0xE0).u8(0xD0),
         [](TPaper& P, TStroke&) {
             P.EventEditPC(rgb(0xF0, 0xE0, 0xD0), true);
             return true;
         }},
        // Anchor 5 counted by rows is the cell counted by columns.
        {"canvas resize", op(OEV_EDIT_RESIZE).u16(80).u16(40).u8(5),
         [=](TPaper& P, TStroke&) { return P.orgEventEditResize(flow(P), 80, 40, 7); }},
        {"resolution", op(OEV_EDIT_RESO).u16(32).u16(24),
         [=](TPaper& P, TStroke&) { return P.orgEventEditResolution(flow(P), 32, 24); }},
        {"turn clockwise", op(OEV_EDIT_ROTATE_CW),
         [=](TPaper& P, TStroke&) { return P.EventEditRotate(flow(P), true, true); }},
        {"turn anticlockwise", op(OEV_EDIT_ROTATE_CCW),
         [=](TPaper& P, TStroke&) { return P.EventEditRotate(flow(P), false, true); }},
        {"history dropped", op(OEV_EDIT_NOP),
         [](TPaper& P, TStroke&) {
             // The pixels stay as they are; the difference from the base is in the undo state of
             // the layers.
             P.EventEditUndoDispose();
             return true;
         }},
        {"layer history dropped", op(OEV_EDIT_UNDO_DISPOSE).u8(1),
         [](TPaper& P, TStroke&) {
             P.EventEditUndoDisposeIndex(1);
             return true;
         }},
        {"picture upside down", op(OEV_VISIBLE_UPSIDE_DOWN),
         [=](TPaper& P, TStroke&) {
             P.EventEditUpsideDown(flow(P), false);
             return true;
         }},
        {"picture mirrored", op(OEV_VISIBLE_MIRROR),
         [=](TPaper& P, TStroke&) {
             P.EventEditMirror(flow(P), false);
             return true;
         }},
        {"picture half turn", op(OEV_VISIBLE_180),
         [=](TPaper& P, TStroke&) {
             P.EventEdit180(flow(P), false);
             return true;
         }},
        {"picture inverted", op(OEV_VISIBLE_NEGAPOSI),
         [=](TPaper& P, TStroke&) {
             P.EventEditNegaPosi(flow(P), false);
             return true;
         }},
    };
    return cases;
}

} // namespace

// Replays base plus one record in a fresh window and compares the resulting document with a fresh
// direct one. A new record kind is covered by adding a case to recordCases.
TEST_F(EventKME, EveryRecordKindReplaysAsTheDirectOperation) {
    // Without the records the base pictures already agree, and differ from
    // an empty canvas (the strokes drew).
    TStroke baseStroke{1};
    TPaper base(nullptr, 97001);
    ASSERT_TRUE(directBase(base, baseStroke));
    const uint64_t baseHash = documentHash(base);

    for (const RecordCase& c : recordCases()) {
        SCOPED_TRACE(c.name);
        TDrawWindow* w = window();
        TEventPacket pkt;
        ASSERT_TRUE(load(pkt, Bytes{}.add(baseStream()).add(c.record)));
        TStroke replay{1};
        const std::vector<Step> steps = play(*w, pkt, replay);
        ASSERT_FALSE(steps.back().more);
        // A refused record also ends the replay, so the final opcode is checked to tell the proper
        // end from an early one.
        EXPECT_EQ(steps.back().opcode, OEV_FIN) << "the stream ended early";

        TStroke s{1};
        TPaper direct(nullptr, 97002);
        ASSERT_TRUE(directBase(direct, s));
        // The base is built again for each case; this shows it comes out the same every time, so a
        // later mismatch is due to the record.
        EXPECT_EQ(documentHash(direct), baseHash);
        ASSERT_TRUE(c.direct(direct, s));
        const uint64_t expected = documentHash(direct);
        if (c.changes) {
            EXPECT_NE(expected, baseHash) << "the record changes nothing to compare";
        }
        // What the replay merged as it went is the whole picture.
        const uint64_t shown = mergedHash(*w->paper);
        // documentHash merges the whole picture anew, so the hash of what the replay itself had
        // merged must be taken before this call. Afterwards the same picture is read again: a
        // difference means an area was changed but not reported for merging.
        EXPECT_EQ(documentHash(*w->paper), expected);
        EXPECT_EQ(shown, mergedHash(*w->paper)) << "a changed area was not merged";
        w->frame()->close();
    }
}

// Checks the answer of every single call. Ten are expected: the three-point stroke takes three,
// the other six operations one each, and the end code one; the filler word takes none of its own.
TEST_F(EventKME, CallsReportTheirOpcodeAndWhatIsLeftToDraw) {
    TDrawWindow* w = window();
    TEventPacket pkt;
    Bytes s;
    s.add(op(OEV_EDIT_CREATE).u16(40).u16(30));
    s.add(strokeRecord(1, kPen0, wave(3, 4, 4))); // two further points
    s.add(op(OEV_LAYER_VISIBLE).u8(0).u8(1));
    s.add(op(OEV_SKIP_FIRST)).add(op(OEV_LAYER_TRANS).u8(0).u8(200));
    s.add(op(OEV_LAYER_RECT_FILL).u8(0).u16(1).u16(1).u16(5).u16(5).u8(1).u8(2).u8(3));
    s.add(op(OEV_LAYER_ACTIVE).u8(0));
    s.add(op(OEV_EDIT_RESO).u16(20).u16(15));
    ASSERT_TRUE(load(pkt, s));
    TStroke replay{1};
    const std::vector<Step> steps = play(*w, pkt, replay);
    // Must be the same value play presets, since it stands for a call that left the opcode alone.
    const uint16_t untouched = 0xABCD;
    const std::vector<Step> expected{
        {true, true, OEV_EDIT_CREATE},      {true, false, 1}, // the stroke begins at its first point
        {true, false, untouched},                             // its points draw themselves
        {true, false, untouched},           {true, true, OEV_LAYER_VISIBLE},
        {true, true, OEV_LAYER_TRANS}, // the filler word is passed over
        {true, false, OEV_LAYER_RECT_FILL}, {true, false, OEV_LAYER_ACTIVE},
        {true, true, OEV_EDIT_RESO},        {false, false, OEV_FIN},
    };
    EXPECT_EQ(steps, expected);
    EXPECT_FALSE(w->FStroking);
    // The stroke object passed to the calls keeps the mode the stroke record gave it, even after
    // the stroke has ended.
    EXPECT_EQ(replay.m_drawMode, DM_WC);
    EXPECT_EQ(w->paper->getLayerData(0)->Opacity(), 200);
    // The navigator learnt both sizes.
    ASSERT_EQ(palette.sizes.size(), 2u);
    EXPECT_EQ(palette.sizes[0].x, 40);
    EXPECT_EQ(palette.sizes[1].x, 20);
    // The new document takes the default name.
    EXPECT_EQ(w->paper->fileName().rfind("名称未設定 ", 0), 0u);
}

// Puts a document into network mode after the base and feeds it records that must leave it
// unchanged while the reading position still moves on.
TEST_F(EventKME, NetworkModeSkipsTheDocumentRecordsButReadsThem) {
    TDrawWindow* w = window();
    TEventPacket pkt;
    Bytes s = baseStream();
    const Bytes skipped[] = {
        op(OEV_LAYER_ADD).u8(LM_STD),
        op(OEV_LAYER_DELETE).u8(0),
        op(OEV_LAYER_MERGE_VISIBLE),
        op(OEV_LAYER_COPY).u8(1),
        op(OEV_LAYER_INSERT).u8(1).u8(0),
        op(OEV_LAYER_COMB_LOWER).u8(1),
        op(OEV_EDIT_CREATE).u16(10).u16(10),
        op(OEV_EDIT_PC).u8(1).u8(2).u8(3),
        op(OEV_EDIT_RESIZE).u16(90).u16(90).u8(4),
        op(OEV_EDIT_RESO).u16(30).u16(30),
        op(OEV_EDIT_ROTATE_CW),
        op(OEV_EDIT_ROTATE_CCW),
        op(OEV_EDIT_NOP),
        op(OEV_VISIBLE_UPSIDE_DOWN),
        op(OEV_VISIBLE_MIRROR),
        op(OEV_VISIBLE_180),
        op(OEV_VISIBLE_NEGAPOSI),
    };
    for (const Bytes& r : skipped) s.add(r);
    // Then one that is done in that mode too, and one that only binds.
    s.add(op(OEV_LAYER_VISIBLE).u8(1).u8(0));
    s.add(op(OEV_LAYER_ACTIVE).u8(0));
    ASSERT_TRUE(load(pkt, s));
    TStroke replay{1};
    bool redraw = false;
    uint16_t code = 0;
    // The base: create, stroke (begin and 5 points), add, stroke (4 points).
    for (int32_t i = 0; i < 1 + 6 + 1 + 5; ++i) ASSERT_TRUE(w->EventAnalyze(pkt, replay, redraw, code)) << i;
    // Confirms that the counted calls consumed exactly the base. The mode is switched only now,
    // because the base itself needs a create and a layer add, which network mode skips.
    ASSERT_EQ(w->paper->ActiveLayer(), 1);
    TPaperTestAccess(*w->paper).m_paperMode = PM_NETWORK;
    const uint64_t before = documentHash(*w->paper);
    const size_t sizesBefore = palette.sizes.size();
    for (const Bytes& r : skipped) {
        ASSERT_TRUE(w->EventAnalyze(pkt, replay, redraw, code));
        // Rebuilds the opcode from the record's first two bytes, low byte first. If a skipped
        // record's operands were not read in full, the next call would start inside them and
        // report a different opcode.
        EXPECT_EQ(code, r.b[0] | r.b[1] << 8);
    }
    EXPECT_EQ(documentHash(*w->paper), before);
    // The size records still tell the navigator the (unchanged) size.
    ASSERT_EQ(palette.sizes.size(), sizesBefore + 6);
    // 64 is the width of the base; the skipped records asked for 10, 90 and 30.
    EXPECT_EQ(palette.sizes.back().x, 64);

    ASSERT_TRUE(w->EventAnalyze(pkt, replay, redraw, code));
    EXPECT_FALSE(w->paper->getLayerData(1)->Visible());
    ASSERT_TRUE(w->EventAnalyze(pkt, replay, redraw, code));
    EXPECT_EQ(code, OEV_LAYER_ACTIVE);
    // Only the flow image moved to layer 0; the active layer stayed.
    EXPECT_EQ(w->paper->ActiveLayer(), 1);
    // This call meets the end code that load appended.
    EXPECT_FALSE(w->EventAnalyze(pkt, replay, redraw, code));
    TPaperTestAccess(*w->paper).m_paperMode = PM_NORMAL;
}

TEST_F(EventKME, RecordsTheDocumentCannotTakeEndTheReplay) {
    // Names layer 7, which no document in this test has; the rest of the pen is ordinary, so only
    // the layer can be the reason for a refusal.
    const Pen noLayer{7, 0, 3, 64, 4 * 256, 256, 256, 0, 0};
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"canvas of no size", op(OEV_EDIT_CREATE).u16(0).u16(40)},
        {"huge canvas", op(OEV_EDIT_CREATE).u16(65535).u16(65535)},
        {"huge resize", op(OEV_EDIT_RESIZE).u16(65535).u16(65535).u8(0)},
        {"anchor off the grid", op(OEV_EDIT_RESIZE).u16(50).u16(50).u8(9)},
        {"huge resolution", op(OEV_EDIT_RESO).u16(40000).u16(3)},
        {"second kind of create", op(OEV_EDIT_CREATE2).u16(20).u16(20)},
        {"stroke on no layer", strokeRecord(0, noLayer, wave(4, 3, 3))},
        {"blend mode out of range", op(OEV_LAYER_ADD).u8(9)},
        {"mode out of range", op(OEV_LAYER_MODE).u8(0).u8(200)},
        {"delete no layer", op(OEV_LAYER_DELETE).u8(9)},
        {"copy no layer", op(OEV_LAYER_COPY).u8(9)},
        {"insert no layer", op(OEV_LAYER_INSERT).u8(0).u8(9)},
        {"merge the lowest", op(OEV_LAYER_COMB_LOWER).u8(0)},
        {"undo no layer", op(OEV_LAYER_UNDO).u8(200)},
        {"activate no layer", op(OEV_LAYER_ACTIVE).u8(9)},
        {"show no layer", op(OEV_LAYER_VISIBLE).u8(9).u8(1)},
        {"opacity of no layer", op(OEV_LAYER_TRANS).u8(9).u8(1)},
        {"flip no layer", op(OEV_LAYER_MIRROR).u8(9)},
        {"fill no layer", op(OEV_LAYER_FILL).u8(9).u8(1).u8(1).u8(1)},
        {"move no layer", op(OEV_LAYER_MOVE).u8(9).u16(1).u16(1)},
        {"rectangle on no layer",
         op(OEV_LAYER_RECT_FILL).u8(30).u16(0).u16(0).u16(4).u16(4).u8(1).u8(1).u8(1)},
        {"polygon of no points", op(OEV_LAYER_POLY_CUT).u8(0).u16(0)},
        {"line on no layer",
         [&] {
             Bytes s = op(OEV_LAYER_LINE);
             penBytes(s, noLayer);
             return s.u16(0).u16(1).u16(1).u16(9).u16(9);
         }()},
        {"history of no layer", op(OEV_EDIT_UNDO_DISPOSE).u8(9)},
    };
    for (const auto& [name, record] : cases) {
        SCOPED_TRACE(name);
        TDrawWindow* w = window();
        TEventPacket pkt;
        // A single-layer picture, then the record, then one that would
        // still change the picture.
        Bytes s = op(OEV_EDIT_CREATE).u16(40).u16(30);
        // The fill behind the record is valid, so a replay that merely ignored the bad record
        // would run on and show up as extra steps.
        s.add(record).add(op(OEV_LAYER_FILL).u8(0).u8(9).u8(9).u8(9));
        ASSERT_TRUE(load(pkt, s));
        TStroke replay{1};
        const std::vector<Step> steps = play(*w, pkt, replay);
        // Exactly two calls: the create succeeds and the record under test ends the replay. Its
        // redraw answer has to be false, so that play starts no merge for it.
        ASSERT_EQ(steps.size(), 2u) << "the replay went on";
        EXPECT_FALSE(steps.back().more);
        EXPECT_FALSE(steps.back().redraw);
        w->frame()->close();
    }
}

// Uses operands at both ends of the signed 16-bit range, where adding a position and a size no
// longer fits in 16 bits.
TEST_F(EventKME, ExtremeFiguresStayInsideTheLayer) {
    // Rectangles and moves from the edges of the 16-bit range: the document
    // clips them, and the replay goes on.
    TDrawWindow* w = window();
    TEventPacket pkt;
    Bytes s = op(OEV_EDIT_CREATE).u16(40).u16(30);
    s.add(op(OEV_LAYER_RECT_FILL).u8(0).u16(-32768).u16(-32768).u16(32767).u16(32767).u8(1).u8(2).u8(3));
    // Negative extents: -5 and -7 are stored as FB FF and F9 FF, and the replay must go on past
    // them.
    s.add(op(OEV_LAYER_RECT_CUT).u8(0).u16(30).u16(20).u16(-5).u16(-7));
    s.add(op(OEV_LAYER_RECT_CUT).u8(0).u16(32767).u16(32767).u16(32767).u16(32767));
    s.add(op(OEV_LAYER_POLY_FILL)
              .u8(0)
              .u8(1)
              .u8(1)
              .u8(1)
              .u16(3)
              .u16(-32768)
              .u16(0)
              .u16(32767)
              .u16(0)
              .u16(0)
              .u16(32767));
    s.add(op(OEV_LAYER_MOVE).u8(0).u16(-32768).u16(32767));
    ASSERT_TRUE(load(pkt, s));
    TStroke replay{1};
    const std::vector<Step> steps = play(*w, pkt, replay);
    // Create, fill, two cuts, polygon, move and the end code make seven calls, so none of the
    // extreme records was refused.
    EXPECT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps.back().opcode, OEV_FIN);
    EXPECT_EQ(w->paper->paperSize().x, 40);
}

TEST_F(EventKME, DamagedStreamsNeverReachTheWindowAndAnEmptyOneEnds) {
    TDrawWindow* w = window();
    TStroke replay{1};
    const Bytes good =
        Bytes{}.add(op(OEV_EDIT_CREATE).u16(20).u16(20)).add(strokeRecord(0, kPen0, wave(4, 2, 2)));
    // Cut operands, a point count beyond the data, an unknown opcode: the
    // stream does not load, and the empty packet ends at once.
    Bytes cut = good;
    // Takes half of the last six-byte point. The end code load appends adds only two bytes, so the
    // point is still one byte short.
    cut.b.resize(cut.b.size() - 3);
    Bytes overCount = good;
    // The create record takes 6 bytes, the stroke's mode 2, its pen 17 and its first point 6,
    // which puts the low byte of the count at offset 31. The count of 3 becomes 200, far more
    // points than follow.
    overCount.b[6 + 2 + 23] = 200; // the stroke's count of further points
    Bytes unknown = Bytes{}.add(op(OEV_EDIT_CREATE).u16(20).u16(20)).add(op(280));
    for (const Bytes* b : {&cut, &overCount, &unknown}) {
        TEventPacket pkt;
        EXPECT_FALSE(load(pkt, *b));
        bool redraw = true;
        uint16_t code = 0;
        EXPECT_FALSE(w->EventAnalyze(pkt, replay, redraw, code));
        // redraw went in as true, so this shows that the call clears it and asks for no merge on
        // an empty packet.
        EXPECT_FALSE(redraw);
    }
    // A stream whose end was taken off for more records ends where its
    // data ends, without waiting for more.
    TEventPacket pkt;
    ASSERT_TRUE(load(pkt, good));
    ASSERT_TRUE(pkt.AddModeProcedure());
    const std::vector<Step> steps = play(*w, pkt, replay);
    // One call for the create, four for the stroke (its beginning and three further points), and
    // one that finds no more data and returns false.
    EXPECT_EQ(steps.size(), 1u + 4u + 1u);
    EXPECT_FALSE(steps.back().more);
}
