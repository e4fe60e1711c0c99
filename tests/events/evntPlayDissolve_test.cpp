// Replay of a session with dissolved layers: layers set to dissolve through
// the properties packet, drawn on, merged down in both forms, inside a set,
// and merged with every visible layer. The merges dissolve with the target
// layer's generator, so the replay must give every layer the seed it had
// while recording; the clock moves on every reading, as it would between the
// recording and a replay days later.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/layerEvents.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "platform/Clock.h"
#include "platform/blockFile.h"
#include "support/LayerHash.h"
#include "support/PlayDriver.h"
#include "support/ReplaySession.h"
#include "support/TempDir.h"

namespace {

class TTickingClock : public IClock {
public:
    uint32_t now() override { return m_now += 7919; }
    void sleep(uint32_t ms) override { m_now += ms; }

private:
    uint32_t m_now = 12345;
};

class DissolveReplay : public ReplaySessionTest {
protected:
    void SetUp() override {
        ReplaySessionTest::SetUp();
        prevClock = setClock(&clock);
    }
    void TearDown() override {
        setClock(prevClock);
        ReplaySessionTest::TearDown();
    }

    // Layer i set to dissolve at density through the properties dialog,
    // everything else as it stands.
    bool dissolve(int32_t i, uint8_t density) {
        const CLayerData* l = A->getLayerData(i);
        if (!l) return false;
        TLayerOptionValue v;
        v.X = int16_t(l->viewPos.x);
        v.Y = int16_t(l->viewPos.y);
        v.LayerMode = l->Mode();
        v.Opaque = l->Opacity();
        v.SheetColor = l->FSheetColor;
        v.Dither = true;
        v.DitherDensity = density;
        return A->eventLayerProperty(
            i, v, LOV_MODE | LOV_OPACITY | LOV_DITHER | LOV_SHEET_COLOR | LOV_POSITION, true);
    }

    void recordSession() {
        openRecording("dissolve", 48, 32);
        const uint32_t ver = A->LayerBindVersion();
        recordSteps({
            {"6/0 fill background", [&] { return A->eventFillAll(flow(), 0, 0x00336699u, true, true); }},
            {"4/0 add", [&] { return A->eventLayerAdd(flow(), 1, 48, 32, LM_STD, 255, true, true); }},
            {"6/1 fill rect",
             [&] {
                 return A->eventFillRect(flow(), 1, sFPos{4, 5}, sFPos{40, 26}, true, true);
             }},
            {"4/160 dissolve", [&] { return dissolve(1, 128); }},
            {"4/0 add 2", [&] { return A->eventLayerAdd(flow(), 2, 48, 32, LM_STD, 255, true, true); }},
            {"6/10 ellipse",
             [&] {
                 return A->eventFillEllipse(flow(), 2, 1, sFPos{2, 2}, sFPos{44, 30}, true, true);
             }},
            {"4/160 dissolve 2", [&] { return dissolve(2, 90); }},
            {"4/85 merge down", [&] { return A->eventLayerBindBelowEx(flow(), 2, ver, true); }},
            {"4/0 add 3", [&] { return A->eventLayerAdd(flow(), 2, 48, 32, LM_MUL, 230, true, true); }},
            {"6/11 polygon",
             [&] {
                 const sFPos pts[4] = {{1, 1}, {46, 3}, {40, 30}, {3, 28}};
                 return A->eventFillPolygon(flow(), 2, pts, 4, true, true);
             }},
            {"4/160 dissolve 3", [&] { return dissolve(2, 160); }},
            {"4/10 merge down, older", [&] { return A->eventLayerBindBelow(flow(), 2, 0x60001, true); }},
            {"7/0 set", [&] { return A->eventLayersetCreate(2, LM_STD, "組", true); }},
            {"4/0 add in set", [&] { return A->eventLayerAdd(flow(), 3, 48, 32, LM_STD, 255, true, true); }},
            {"6/1 fill in set",
             [&] {
                 return A->eventFillRect(flow(), 3, sFPos{0, 0}, sFPos{30, 32}, true, true);
             }},
            {"4/160 dissolve set", [&] { return dissolve(topSetEnd(), 100); }},
            {"2/13 merge visible", [&] { return A->eventAllVisibleLayerMerge(flow(), true, ver, true); }},
        });
    }

    TTickingClock clock;
    IClock* prevClock = nullptr;
};

TEST_F(DissolveReplay, SessionWithDissolvedLayersReplaysToTheSameLayers) {
    recordSession();
    if (HasFailure()) return;
    // The merges really dissolved: where the first dissolved layer covers
    // the background and nothing else lies, some pixels show the background.
    ASSERT_EQ(A->getLayerCount(), 1);
    const CBlockVMTC& merged = *A->getLayerData(0)->imageTC;
    const uint32_t background = merged.getColor(47, 0);
    int32_t holes = 0, total = 0;
    for (int32_t y = 6; y < 26; ++y)
        for (int32_t x = 31; x < 40; ++x, ++total) holes += merged.getColor(x, y) == background ? 1 : 0;
    EXPECT_GT(holes, 0);
    EXPECT_LT(holes, total);
    replay();
}

TEST_F(DissolveReplay, SavedEventFileReplaysToTheSameLayers) {
    recordSession();
    if (HasFailure()) return;
    TempDir dir;
    const std::string path = dir.file("dissolve.fze");
    ASSERT_TRUE(SaveEventFile(path, *A, false, -1, -1, true));

    B = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    ASSERT_EQ(LoadEventFileForPlay(path, *B), BLK_OK);
    CEventMngr& m = *B->recorder();
    m.curStatus = esPlaying;
    m.playTopPos = 0;
    m.playStroke = &stroke;
    ASSERT_TRUE(B->startPaintModeQS5());
    size_t i = 0;
    const SPlayDriverResult res = playAll(m, [&](const SEventHdr&) {
        // The file's end packet is one event more than the recording.
        if (i < hashes.size() && names[i] != kSetUp) {
            EXPECT_EQ(doc_hash::documentHash(*B), hashes[i]) << names[i];
        }
        ++i;
    });
    EXPECT_TRUE(res.ok) << int(res.failed.group) << "/" << int(res.failed.code);
    EXPECT_EQ(i, hashes.size() + 1);
    ASSERT_EQ(B->getLayerCount(), A->getLayerCount());
    for (int32_t k = 0; k < A->getLayerCount(); ++k) {
        const CLayerData &a = *A->getLayerData(k), &b = *B->getLayerData(k);
        EXPECT_EQ(layerHash(b), layerHash(a)) << k;
        EXPECT_EQ(b.dizRand.seed, a.dizRand.seed) << k;
    }
}

} // namespace
