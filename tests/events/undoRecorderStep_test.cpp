// The history and the recorder move by the same count: every recorded
// operation adds one undo step and one event, an undo takes one of each away
// and puts the document back as it was, and the redo that follows brings
// the same event bytes back, so that the stream still replays into a new
// document hashing alike after every event.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/Paper_testSupport.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/channel.h"
#include "image/vorsaWrap.h"
#include "support/ReplaySession.h"

namespace {

using SStep = SReplayStep;

class UndoRecorderStep : public ReplaySessionTest {
protected:
    int32_t undoCount() const { return A->undoMngr()->getUndoCnt(); }
    std::vector<uint8_t> streamBytes() const {
        CEventMngr& rec = *A->recorder();
        std::vector<uint8_t> bytes(rec.curLength);
        EXPECT_EQ(rec.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        return bytes;
    }
    bool step(bool redo) {
        int32_t index = A->ActiveLayer();
        sRect rect{};
        uint16_t update = 0;
        return redo ? A->eventLayerRedo(flow(), index, rect, update)
                    : A->eventLayerUndo(flow(), index, rect, update);
    }

    // Each step must record one event and one undo step; it is undone and
    // redone at once, each moving both by one, the document hashing as
    // before and after it and the stream holding the same bytes again.
    void checkSteps(const std::vector<SStep>& steps) {
        CEventMngr& rec = *A->recorder();
        for (const SStep& s : steps) {
            SCOPED_TRACE(s.name);
            const uint32_t events = rec.eventCnt;
            const int32_t undos = undoCount();
            const uint64_t before = doc_hash::documentHash(*A);
            ASSERT_TRUE(s.op());
            ASSERT_EQ(rec.eventCnt, events + 1) << "one event";
            ASSERT_EQ(undoCount(), undos + 1) << "one undo step";
            const uint64_t after = doc_hash::documentHash(*A);
            const std::vector<uint8_t> bytes = streamBytes();

            ASSERT_TRUE(step(false));
            EXPECT_EQ(rec.eventCnt, events);
            EXPECT_EQ(undoCount(), undos);
            EXPECT_EQ(doc_hash::documentHash(*A), before) << "undo puts the document back";
            ASSERT_TRUE(step(true));
            EXPECT_EQ(rec.eventCnt, events + 1);
            EXPECT_EQ(undoCount(), undos + 1);
            EXPECT_EQ(doc_hash::documentHash(*A), after) << "redo makes the change again";
            EXPECT_EQ(streamBytes(), bytes) << "redo brings back the same event";
            hashes.push_back(after);
            names.push_back(s.name);
        }
    }

    // The flow alpha of layer filled with a small ramp in box, as a text
    // drawn there leaves it.
    bool drawAlpha(int32_t layer, const sBox& box) {
        TFlowImage& fl = *flow();
        A->SetFlow(fl, layer, false);
        if (fl.m_layerIdx != layer || !fl.m_alpha) return false;
        fl.clearAlpha();
        for (int32_t y = box.y; y < box.y + box.h; ++y)
            for (int32_t x = box.x; x < box.x + box.w; ++x)
                *fl.m_alpha->seek(x, y) = uint8_t(40 + x * 5 + y * 3);
        return true;
    }
};

TEST_F(UndoRecorderStep, everyOperationMovesHistoryAndRecorderTogether) {
    openRecording("steps", 48, 32, kSetUp, kSetUp);
    const uint32_t opened = A->recorder()->eventCnt;
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 48, 32, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventFillRect(flow(), 1, sFPos{4, 5}, sFPos{30, 20}, false, true));
    ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 40, 30, LM_MUL, 200, true, true));
    ASSERT_TRUE(A->eventFillEllipse(flow(), 2, 1, sFPos{10, 3}, sFPos{36, 26}, true, true));
    // The selection shown and enabled from here on: undo gives back masks,
    // not whether they are shown.
    ASSERT_TRUE(A->eventSelectRect(flow(), 2, sFPos{1, 1}, sFPos{9, 9}, matNew, true));
    hashEventsSince(opened, kSetUp);
    A->disposeUndoAll();
    checkSteps({
        {"fill all", [&] { return A->eventFillAll(flow(), 0, 0x00335577u, true, true); }},
        {"opacity", [&] { return A->EventLayerTrans(1, 140, true); }},
        {"mode", [&] { return A->EventLayerMode(1, LM_SCR, true); }},
        {"visible", [&] { return A->EventLayerVisible(2, false, true); }},
        {"visible again", [&] { return A->EventLayerVisible(2, true, true); }},
        {"lock by index", [&] { return A->eventLayerMaskProtected(1, 1, true); }},
        {"lock of the active layer",
         [&] {
             A->EventLayerActive(flow(), 2);
             return A->eventLayerMaskProtected(-1, 1, true);
         }},
        {"lock of the active layer toggled", [&] { return A->eventLayerMaskProtected(-1, -1, true); }},
        {"name", [&] { return A->eventLayerName(flow(), 1, "線画", true); }},
        {"clip", [&] { return A->eventLayerClipping(2, true); }},
        {"copy", [&] { return A->eventLayerCopy(flow(), 1, true); }},
        {"insert", [&] { return A->EventLayerInsert(flow(), 2, 0, true); }},
        {"move", [&] { return A->eventLayerMove(flow(), 1, 3, -2, true); }},
        {"flip", [&] { return A->eventLayerCmd(flow(), 1, udcnCmdFlipLR, true); }},
        {"select rect",
         [&] {
             return A->eventSelectRect(flow(), 2, sFPos{3, 3}, sFPos{20, 18}, matNew, true);
         }},
        {"select ellipse",
         [&] {
             return A->eventSelectEllipse(flow(), 2, 1, sFPos{5, 5}, sFPos{25, 20}, matAdd, true, true);
         }},
        {"select text",
         [&] {
             return drawAlpha(2, sBox{6, 4, 11, 7}) && A->eventSelectText(flow(), 2, matNew, true);
         }},
        {"select text added",
         [&] {
             return drawAlpha(2, sBox{20, 12, 9, 8}) && A->eventSelectText(flow(), 2, matAdd, true);
         }},
        {"select invert", [&] { return A->eventSelectInvert(flow(), 2, true); }},
        {"select all", [&] { return A->eventSelectAll(flow(), 2, true); }},
        {"mask fill", [&] { return A->eventLayerMaskFill(flow(), 3, 90, true); }},
        {"combine lower", [&] { return A->EventLayerCombLower(flow(), 3, true); }},
        {"clear", [&] { return A->EventLayerClear(flow(), 1, true); }},
        {"delete", [&] { return A->EventLayerDelete(flow(), 1, true); }},
    });
    if (HasFailure()) return;
    replay();
}

// The select-text packet as the record table lays it out: group 13 code
// 17, the layer and its image size, kind 3, the combine mode, the used box
// of the alpha with its bytes packed, padded to an even length.
std::vector<uint8_t> selectTextPacket(uint16_t layer, int32_t w, int32_t h, uint8_t mode, const sBox& box,
                                      const std::vector<uint8_t>& raw) {
    uint8_t* buf = nullptr;
    uint32_t cap = 0;
    const uint32_t n = vdllCompress(raw.data(), uint32_t(raw.size()), buf, cap);
    std::vector<uint8_t> packed(buf, buf + n);
    std::free(buf);
    std::vector<uint8_t> out = {EVG_ALPHA, 17};
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16(layer);
    u16(0);
    u32(uint32_t(w));
    u32(uint32_t(h));
    u32(0);
    u32(0);
    out.insert(out.end(), {3, mode, 0, 0});
    u16(0);
    for (int32_t v : {box.x, box.y, box.w, box.h}) u32(uint32_t(v));
    u32(evRoundEven(n));
    u32(uint32_t(raw.size()));
    u32(n);
    EXPECT_EQ(out.size(), 2 + 54u);
    out.insert(out.end(), packed.begin(), packed.end());
    if (n % 2) out.push_back(0);
    return out;
}

TEST_F(UndoRecorderStep, selectTextRecordsItsAlphaAndMode) {
    openRecording("text", 40, 30, kSetUp, kSetUp);
    const uint32_t opened = A->recorder()->eventCnt;
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventSelectRect(flow(), 1, sFPos{2, 2}, sFPos{14, 12}, matNew, true));
    hashEventsSince(opened, kSetUp);
    struct {
        eMaskAddType mode;
        sBox box;
    } rows[] = {{matSub, {8, 6, 10, 9}}, {matAnd, {3, 3, 20, 20}}, {matAdd, {30, 25, 10, 5}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.mode));
        std::vector<uint8_t> raw;
        for (int32_t y = r.box.y; y < r.box.y + r.box.h; ++y)
            for (int32_t x = r.box.x; x < r.box.x + r.box.w; ++x) raw.push_back(uint8_t(40 + x * 5 + y * 3));
        recordSteps({{"select text",
                      [&] { return drawAlpha(1, r.box) && A->eventSelectText(flow(), 1, r.mode, true); }}});
        sRect used{};
        EXPECT_FALSE(flow()->m_alpha->findRect(used)) << "the alpha is cleared";
        const std::vector<uint8_t> want = selectTextPacket(1, 40, 30, uint8_t(r.mode), r.box, raw);
        const std::vector<uint8_t> bytes = streamBytes();
        ASSERT_GE(bytes.size(), want.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - std::ptrdiff_t(want.size()), bytes.end()), want);
    }
    if (HasFailure()) return;
    // The replay makes the same selections with the recorded modes, whatever
    // keys are held meanwhile.
    replay();
}

TEST_F(UndoRecorderStep, refusedSelectTextLeavesNoStepAndNoEvent) {
    openRecording("refused", 40, 30, kSetUp, kSetUp);
    ASSERT_TRUE(A->eventSelectRect(flow(), 0, sFPos{2, 2}, sFPos{14, 12}, matNew, true));
    const uint32_t events = A->recorder()->eventCnt;
    const int32_t undos = undoCount();
    const uint64_t before = doc_hash::documentHash(*A);
    struct {
        const char* name;
        std::function<bool()> op;
    } cases[] = {
        {"nothing drawn",
         [&] {
             return drawAlpha(0, sBox{0, 0, 0, 0}) && A->eventSelectText(flow(), 0, matNew, true);
         }},
        {"no such layer",
         [&] {
             return drawAlpha(0, sBox{1, 1, 4, 4}) && A->eventSelectText(flow(), 7, matNew, true);
         }},
        {"no such mode",
         [&] {
             return drawAlpha(0, sBox{1, 1, 4, 4}) && A->eventSelectText(flow(), 0, eMaskAddType(9), true);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.op());
        EXPECT_EQ(A->recorder()->eventCnt, events);
        EXPECT_EQ(undoCount(), undos);
        EXPECT_EQ(doc_hash::documentHash(*A), before);
        sRect used{};
        EXPECT_FALSE(flow()->m_alpha->findRect(used)) << "the alpha is cleared on the way out";
    }
}

} // namespace
