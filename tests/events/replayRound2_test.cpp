// Recorded drawings that replayed to another document, and undos that did
// not give the document back: a colour halftone and a motion blur applied as
// the menu applies them, ruler deletes, duplicates and reorders undone, new
// masks undone, the mask switches without a mask, a quarter turn of the
// canvas undone with rulers and a text layer, and a layer-alpha fill undone.
// Each session is recorded on document A and played into a new document B,
// which must hash as A did after every event.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "filters/FilterReplay4.h"
#include "filters/FilterUtil4.h"
#include "filters/blurFilters.h"
#include "filters/fltObj.h"
#include "image/TrueCnvs.h"
#include "image/pixelThreads.h"
#include "image/vtc.h"
#include "rulers/rulerMngr.h"
#include "rulers/rulerRecord.h"
#include "support/ReplaySession.h"
#include "support/TextLayerSupport.h"

namespace {

using SStep = SReplayStep;

class ScopedPixelThreads {
public:
    explicit ScopedPixelThreads(int32_t n) : prev(pixelThreadCount()) { setPixelThreadCount(n); }
    ~ScopedPixelThreads() { setPixelThreadCount(prev); }
    ScopedPixelThreads(const ScopedPixelThreads&) = delete;
    ScopedPixelThreads& operator=(const ScopedPixelThreads&) = delete;

private:
    int32_t prev;
};

// A picture with colour in every channel that changes across it, and a
// transparent hole (an ellipse of alpha 0 with a half-transparent rim)
// around (hx, hy).
std::unique_ptr<TMTC> holedImage(int32_t w, int32_t h, int32_t hx, int32_t hy, int32_t seed) {
    auto tc = std::make_unique<TMTC>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t dx = x - hx, dy = y - hy, d2 = dx * dx * 4 + dy * dy * 9;
            const uint32_t a = d2 < 150 ? 0u : d2 < 260 ? 110u : 255u;
            const uint32_t r = uint32_t(x * 7 + seed * 31) & 0xFF, g = uint32_t(y * 11 + x * seed) & 0xFF,
                           b = uint32_t((x ^ y) * 5 + seed) & 0xFF;
            const uint32_t px = a << 24 | r << 16 | g << 8 | b;
            std::memcpy(tc->seek(x, y), &px, 4);
        }
    return tc;
}

bool undoOn(TPaper& P, bool redo) {
    int32_t index = P.ActiveLayer();
    sRect rect{};
    uint16_t update = 0;
    return redo ? P.eventLayerRedo(P.getActiveFlow(), index, rect, update)
                : P.eventLayerUndo(P.getActiveFlow(), index, rect, update);
}

// ---- filters applied as the menu applies them ----

class MenuFilterReplay : public ReplaySessionTest {
protected:
    // What a filter command does once its dialog is accepted: the routine
    // through the driver, recorded under the menu's code.
    template <class R> bool menu(int32_t layer, fptrFilter4 routine, int32_t code, const R& r) {
        CFltPaperWindow w(A.get());
        CFlt4Core core(&w, flow(), layer, routine, true);
        return core.CheckParams() && core.EventFilter(code, r);
    }
    static sFltObj4 halftone(int32_t cell, int32_t red, int32_t green, int32_t blue) {
        sFltObj4 r;
        initFltObj4(r);
        r.data0.all = cell, r.data1.all = red, r.data2.all = green, r.data3.all = blue;
        return r;
    }
    // The motion blur dialog's record: distance, the saturating sampler and
    // the angle as a signed 16-bit word.
    static sFltObj2 motion(int32_t distance, int32_t angle) {
        sFltObj2 r;
        initFltObj2(r);
        r.data0.b0 = uint8_t(distance);
        r.data0.b1 = 2;
        r.data0.s1 = int16_t(angle);
        return r;
    }
    // Two painted layers over the background, each holding its own holed
    // picture; layer 2 active.
    void openPictures(int32_t w, int32_t h) {
        openRecording("filters", w, h, kSetUp, kSetUp);
        const uint32_t opened = A->recorder()->eventCnt;
        const auto one = holedImage(w, h, w / 2, h / 2, 3);
        const auto two = holedImage(w - 6, h - 4, w / 3, h / 3, 8);
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, w, h, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventLayerPaste(flow(), 1, *one, nullptr, "", true));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 2, w, h, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventLayerPaste(flow(), 2, *two, nullptr, "", true));
        hashEventsSince(opened, kSetUp);
    }
};

// The menu runs fltColorHalftone4; the replay must run it too. Through the
// window the older routine's dots differed by some 1500 pixels.
TEST_F(MenuFilterReplay, aColourHalftoneReplaysToThePixelsTheMenuDrew) {
    struct SCase {
        const char* name;
        int32_t w, h, cell, red, green, blue;
        bool selected;
    };
    const SCase cases[] = {
        {"8/18/72/0", 70, 52, 8, 18, 72, 0, false},
        {"4/15/45/75", 48, 40, 4, 15, 45, 75, false},
        {"12, angles past a turn", 61, 45, 12, -30, 100, 200, false},
        {"6 in a selection", 56, 44, 6, 45, -45, 90, true},
    };
    for (const int32_t threads : {1, 8}) {
        ScopedPixelThreads use(threads);
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            openPictures(c.w, c.h);
            std::vector<SStep> steps;
            if (c.selected)
                steps.push_back({"select", [&] {
                                     return A->eventSelectRect(flow(), 2, sFPos{5, 4},
                                                               sFPos{float(c.w - 9), float(c.h - 6)}, matNew,
                                                               true);
                                 }});
            // The menu filters the active layer, whose pixels the flow holds.
            for (const int32_t layer : {2, 1})
                steps.push_back({"halftone on layer " + std::to_string(layer), [&, layer] {
                                     A->EventLayerActive(flow(), layer);
                                     return menu(layer, fltColorHalftone4, 48,
                                                 halftone(c.cell, c.red, c.green, c.blue));
                                 }});
            recordSteps(steps);
            replay();
        }
    }
}

// The angle is a 16-bit word: -141 degrees replayed as 115 when only its
// low byte was taken, sign-extended.
TEST_F(MenuFilterReplay, aMotionBlurReplaysInItsDirectionAtEveryAngle) {
    openPictures(50, 40);
    std::vector<SStep> steps;
    for (const int32_t angle : {-141, 141, -180, 180, 200, -128, 128, 127, -45, 0})
        steps.push_back({"motion blur at " + std::to_string(angle),
                         [&, angle] { return menu(2, fltMotionBlur4, 4, motion(5, angle)); }});
    recordSteps(steps);
    replay();
}

// ---- rulers ----

class RulerUndoReplay : public ReplaySessionTest {
protected:
    // The active ruler is a ruler's own state the replay goes on from: the
    // player refuses an activation that changes nothing.
    void replayWithActiveRuler() {
        replay();
        ASSERT_TRUE(B);
        EXPECT_EQ(B->getActiveRulerIndex(), A->getActiveRulerIndex());
        EXPECT_EQ(B->getRulerCount(), A->getRulerCount());
    }
};

// Delete ruler 2, undo, make ruler 5 active and hidden: the recording had
// ruler 2 active after the undo, the replay still ruler 5, and the player
// stopped at an activation that changed nothing in its document.
TEST_F(RulerUndoReplay, undoOfADeleteDuplicateOrReorderGivesBackTheActiveRuler) {
    struct SCase {
        const char* name;
        std::function<bool(TPaper&)> op;
    };
    const SCase cases[] = {
        {"delete ruler 2", [](TPaper& P) { return P.eventRulerRemove(2, true); }},
        {"delete the active ruler", [](TPaper& P) { return P.eventRulerRemove(5, true); }},
        {"duplicate ruler 2", [](TPaper& P) { return P.eventRulerDuplicate(2, true); }},
        {"move ruler 1 to 4", [](TPaper& P) { return P.eventRulerMove(1, 4, true); }},
        {"move ruler 4 to 0", [](TPaper& P) { return P.eventRulerMove(4, 0, true); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording("rulers", 40, 30);
        ASSERT_EQ(A->getRulerCount(), 6);
        recordSteps({
            {"ruler 0 active and shown", [&] { return A->eventRulerActivate(0, true, true); }},
            {"ruler 5 active and hidden", [&] { return A->eventRulerActivate(5, false, true); }},
        });
        const int32_t before = A->getActiveRulerIndex();
        ASSERT_EQ(before, 5);
        const uint64_t hashBefore = doc_hash::documentHash(*A);
        ASSERT_TRUE(c.op(*A));
        const int32_t after = A->getActiveRulerIndex();
        const uint64_t hashAfter = doc_hash::documentHash(*A);

        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_EQ(A->getActiveRulerIndex(), before);
        EXPECT_EQ(doc_hash::documentHash(*A), hashBefore);
        ASSERT_TRUE(undoOn(*A, true));
        EXPECT_EQ(A->getActiveRulerIndex(), after) << "redo makes the change again";
        EXPECT_EQ(doc_hash::documentHash(*A), hashAfter);
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_EQ(A->getActiveRulerIndex(), before);

        // As the replay has it: ruler 5 active and hidden already.
        const uint32_t events = A->recorder()->eventCnt;
        EXPECT_FALSE(A->eventRulerActivate(5, false, true));
        EXPECT_EQ(A->recorder()->eventCnt, events) << "no change, no event";
        hashEventsSince(events, "ruler 5 again");
        recordSteps({{"ruler 3 active", [&] { return A->eventRulerActivate(3, true, true); }}});
        replayWithActiveRuler();
    }
}

// ---- masks ----

class MaskReplay : public ReplaySessionTest {
protected:
    CMaskMngr& masks() { return *A->masks(); }
    const std::string& activeTitle() { return masks().getActiveMask()->title; }
};

// New mask, undo, new mask: the second mask must take the number the first
// gave back, as the replay (which made only the second) names it.
TEST_F(MaskReplay, anUndoneNewMaskGivesItsCaptionNumberBack) {
    openRecording("masks", 40, 30);
    const int32_t count = A->getMaskCount();
    recordSteps({{"new mask", [&] { return A->eventSelectInsert(flow(), 0, -1, true); }}});
    const std::string first = activeTitle();
    EXPECT_EQ(first.rfind(kMaskCaptionText, 0), 0u) << first;
    ASSERT_TRUE(undoOn(*A, false));
    ASSERT_EQ(A->getMaskCount(), count);
    // Redo brings the same caption back, and undo gives it up again.
    ASSERT_TRUE(undoOn(*A, true));
    EXPECT_EQ(activeTitle(), first);
    ASSERT_TRUE(undoOn(*A, false));
    names.pop_back(), hashes.pop_back();

    recordSteps({{"new mask again", [&] { return A->eventSelectInsert(flow(), 0, -1, true); }}});
    EXPECT_EQ(activeTitle(), first);
    recordSteps({{"duplicate", [&] { return A->eventSelectDuplicate(flow(), 0, -1, true); }}});
    // A duplicate keeps its source's caption and takes no number: undoing it
    // gives none back.
    ASSERT_TRUE(undoOn(*A, false));
    names.pop_back(), hashes.pop_back();
    recordSteps({{"third new mask", [&] { return A->eventSelectInsert(flow(), 0, -1, true); }}});
    EXPECT_NE(activeTitle(), first);
    replay();
}

// The switches answer whether they were set, not what they were set to, and
// without an active mask there is nothing to set and nothing to record.
TEST_F(MaskReplay, theMaskSwitchesAnswerSuccessAndRecordOnlyWithAMask) {
    openRecording("switches", 40, 30);
    recordSteps({
        {"hidden", [&] { return A->eventMaskVisible(false, true); }},
        {"disabled", [&] { return A->eventMaskEnable(false, true); }},
        {"disabled again", [&] { return A->eventMaskEnable(false, true); }},
        {"shown", [&] { return A->eventMaskVisible(true, true); }},
    });
    EXPECT_FALSE(A->isMaskEnabled());
    EXPECT_TRUE(A->isMaskVisible());

    CMaskMngr::MaskPtr only = masks().removeAt(0);
    masks().chkCurIndex();
    ASSERT_FALSE(A->hasActiveMask());
    const uint32_t events = A->recorder()->eventCnt, length = A->recorder()->curLength;
    const int32_t undos = A->undoMngr()->getUndoCnt();
    const uint64_t hash = doc_hash::documentHash(*A);
    EXPECT_FALSE(A->eventMaskVisible(false, true));
    EXPECT_FALSE(A->eventMaskEnable(true, true));
    EXPECT_EQ(A->recorder()->eventCnt, events);
    EXPECT_EQ(A->recorder()->curLength, length);
    EXPECT_EQ(A->undoMngr()->getUndoCnt(), undos);
    EXPECT_EQ(doc_hash::documentHash(*A), hash);
    masks().insertAt(0, std::move(only));
    masks().setCurIndex(0);

    recordSteps({{"enabled", [&] { return A->eventMaskEnable(true, true); }}});
    ASSERT_TRUE(undoOn(*A, false));
    EXPECT_FALSE(A->isMaskEnabled());
    names.pop_back(), hashes.pop_back();
    replay();
}

// ---- the quarter turn ----

// Every ruler's stored record, bytes as a file holds them.
std::vector<std::vector<uint8_t>> rulerRecords(const TPaper& P) {
    std::vector<std::vector<uint8_t>> out;
    for (int32_t i = 0; i < P.getRulerCount(); ++i) {
        std::vector<uint8_t> rec;
        uint16_t version = 0;
        EXPECT_EQ(rulerToRecord(*P.getRulerData(i), rec, version), 0) << i;
        rec.push_back(uint8_t(version));
        out.push_back(std::move(rec));
    }
    return out;
}

class TurnReplay : public ReplaySessionTest {
protected:
    // The default rulers, a painted layer and a pasted text layer (layer 2,
    // drawn by the font engine) over a w x h picture.
    void openPicture(int32_t w, int32_t h) {
        openRecording("turn", w, h, kSetUp, kSetUp);
        const uint32_t opened = A->recorder()->eventCnt;
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, w, h, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillEllipse(flow(), 1, 1, sFPos{4, 3}, sFPos{30, 20}, true, true));
        SQlyHeader hdr;
        SBlkTextData text;
        makeTextPasteHeaders(hdr, text);
        auto list = makeTextList(u"文いA");
        text.count = uint32_t(list->Count());
        ASSERT_TRUE(A->eventPasteNewTextLayer(hdr, "", text, std::move(list), true));
        ASSERT_TRUE(A->eventLayerMaskFill(flow(), 2, 150, true));
        hashEventsSince(opened, kSetUp);
        const CLayerData& t = *A->getLayerData(2);
        ASSERT_TRUE(t.isTextLayer());
        ASSERT_EQ(t.imageTC->getColor(w - 1, h - 1) >> 24, 150u) << "the text layer holds pixels";
    }
};

// Undo turned the other way: the rulers' angles came back a float step off
// and the text layer came back with no pixels, while the replay, which never
// turned, kept both.
TEST_F(TurnReplay, anUndoneQuarterTurnGivesBackTheRulersAndTheTextPixels) {
    for (const bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "anticlockwise");
        openPicture(52, 36);
        const auto records = rulerRecords(*A);
        const uint64_t text = layerHash(*A->getLayerData(2));
        const uint64_t hash = doc_hash::documentHash(*A);
        const int32_t activeRuler = A->getActiveRulerIndex();

        ASSERT_TRUE(A->EventEditRotate(flow(), clockwise, true));
        const auto turnedRecords = rulerRecords(*A);
        const uint64_t turned = doc_hash::documentHash(*A);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(undoOn(*A, false));
            EXPECT_EQ(rulerRecords(*A), records);
            EXPECT_EQ(layerHash(*A->getLayerData(2)), text);
            EXPECT_EQ(doc_hash::documentHash(*A), hash);
            EXPECT_EQ(A->getActiveRulerIndex(), activeRuler);
            ASSERT_TRUE(undoOn(*A, true));
            EXPECT_EQ(rulerRecords(*A), turnedRecords) << "redo turns as the command did";
            EXPECT_EQ(doc_hash::documentHash(*A), turned);
        }
        ASSERT_TRUE(undoOn(*A, false));
        recordSteps({
            {"perspective ruler active", [&] { return A->eventRulerActivate(0, true, true); }},
            {"turned the other way", [&] { return A->EventEditRotate(flow(), !clockwise, true); }},
        });
        replay();
        EXPECT_EQ(rulerRecords(*B), rulerRecords(*A));
    }
}

// The layer-alpha inversion changes a text layer's raster pixels; undo
// inverted nothing back, while the replay never inverted.
TEST_F(TurnReplay, anUndoneLayerAlphaInvertOfATextLayerGivesBackItsPixels) {
    openPicture(52, 36);
    const CLayerData& t = *A->getLayerData(2);
    const uint64_t before = layerHash(t), hash = doc_hash::documentHash(*A);
    ASSERT_TRUE(A->eventLayerMaskNega(flow(), 2, true));
    const uint64_t inverted = layerHash(t);
    ASSERT_NE(inverted, before);
    EXPECT_EQ(t.imageTC->getColor(51, 35) >> 24, 255u - 150u);
    ASSERT_TRUE(undoOn(*A, false));
    EXPECT_EQ(layerHash(t), before);
    EXPECT_EQ(doc_hash::documentHash(*A), hash);
    ASSERT_TRUE(undoOn(*A, true));
    EXPECT_EQ(layerHash(t), inverted);
    ASSERT_TRUE(undoOn(*A, false));
    recordSteps({{"opacity", [&] { return A->EventLayerTrans(2, 120, true); }}});
    replay();
}

// ---- the layer-alpha fill ----

// Every tile of img: whether it holds memory, its background, and all its
// pixels (beyond the image too) when it does.
struct STileState {
    bool commit;
    uint32_t bg;
    std::vector<uint32_t> pixels;
    bool operator==(const STileState&) const = default;
};

// The pixels of the mipmap levels above level 0, which the view shows when
// zoomed out and the layer's rectangle is looked up in.
uint64_t mipmapHash(const CLayerData& l) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t n = 1; n < LAYER_MIPMAP_COUNT; ++n) {
        const CBlockVMTC* img = l.getMipmapImage(n);
        if (!img) continue;
        for (int32_t y = 0; y < img->imageSize.y; ++y)
            for (int32_t x = 0; x < img->imageSize.x; ++x) h = (h ^ img->getColor(x, y)) * 1099511628211ull;
    }
    return h;
}

std::vector<STileState> tileStates(const CBlockVMTC& img) {
    std::vector<STileState> out;
    for (int32_t r = 0; r < img.repSize.y; ++r)
        for (int32_t c = 0; c < img.repSize.x; ++c) {
            const SBlockPack* p = img.blockAt(c, r);
            if (!p) {
                out.push_back({false, 0, {}});
                continue;
            }
            STileState s{p->commit, p->bgCol.all, {}};
            if (p->commit) {
                const auto* px = reinterpret_cast<const uint32_t*>(p->vAddr);
                s.pixels.assign(px, px + size_t(p->unit()) * size_t(p->unit()));
            }
            out.push_back(std::move(s));
        }
    return out;
}

class AlphaFillUndo : public ReplaySessionTest {};

// An empty layer 60 wide has edge tiles reaching 4 pixels past it. The fill
// set those tiles' background, undo wrote the old alpha back pixel by pixel:
// the tiles took memory holding the undone alpha beyond the image, which the
// mipmap levels and a free transform reading past the edge then took in (a
// 4-pixel column the replay, which never filled, does not have).
TEST_F(AlphaFillUndo, undoGivesBackTheLayersTilesBeyondItsEdgeToo) {
    struct SCase {
        const char* name;
        int32_t w, h, layer;
        bool painted;
        uint8_t alpha;
    };
    const SCase cases[] = {
        {"empty layer 60 x 44", 60, 44, 1, false, 200},
        {"empty layer 95 x 78", 95, 78, 1, false, 255},
        {"painted layer 60 x 44", 60, 44, 1, true, 200},
        {"the background, alpha 0", 60, 44, 0, false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording("alpha", c.w, c.h, kSetUp, kSetUp);
        const uint32_t opened = A->recorder()->eventCnt;
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, c.w, c.h, LM_STD, 255, true, true));
        if (c.painted) {
            ASSERT_TRUE(A->eventFillEllipse(flow(), 1, 1, sFPos{30, 3}, sFPos{float(c.w), 30}, true, true));
        }
        A->EventLayerActive(flow(), c.layer);
        hashEventsSince(opened, kSetUp);
        const CLayerData& l = *A->getLayerData(c.layer);
        const auto before = tileStates(*l.imageTC);
        const uint64_t hash = doc_hash::documentHash(*A), mipmaps = mipmapHash(l);
        ASSERT_TRUE(A->eventLayerMaskFill(flow(), c.layer, c.alpha, true));
        const auto filled = tileStates(*l.imageTC);
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_TRUE(tileStates(*l.imageTC) == before);
        EXPECT_EQ(doc_hash::documentHash(*A), hash);
        EXPECT_EQ(mipmapHash(l), mipmaps);
        ASSERT_TRUE(undoOn(*A, true));
        EXPECT_TRUE(tileStates(*l.imageTC) == filled) << "redo fills as the command did";
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_TRUE(tileStates(*l.imageTC) == before);
        recordSteps({
            {"select all", [&] { return A->eventSelectAll(flow(), c.layer, true); }},
            {"rectangle to the edge",
             [&] {
                 return A->eventFillRect(flow(), c.layer, sFPos{20, 6}, sFPos{float(c.w), float(c.h)}, false,
                                         true);
             }},
        });
        replay();
        EXPECT_EQ(mipmapHash(*B->getLayerData(c.layer)), mipmapHash(l));
    }
}

} // namespace
