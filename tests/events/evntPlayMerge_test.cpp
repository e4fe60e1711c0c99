// The merged pyramid of a played recording. A played stroke merges every
// level once, when it ends, over all that its points drew; in the middle of
// a stroke the player merges on request (a picture taken of the merged
// image). Either way each level reads as a fresh merge of the document does.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Paper.h"
#include "events/eventCode.h"
#include "events/evntMngr.h"
#include "image/dibSection.h"
#include "paint/pen5.h"
#include "platform/BatchRender.h"
#include "playSession.h"
#include "support/RecordingUiServices.h"

namespace {

uint64_t levelHash(const TPaper& P, int32_t level) {
    const TTC& img = *P.getMergedImageLevel(level);
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) {
            h ^= img.getColor(x, y);
            h *= 1099511628211ull;
        }
    return h;
}

// The first level whose pixels differ from those a whole merge makes, -1
// when none does. Merges P's pyramid again.
int32_t firstStaleLevel(TPaper& P) {
    uint64_t before[MERGED_IMAGE_LEVEL_COUNT];
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) before[l] = levelHash(P, l);
    P.makeMergedImage();
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l)
        if (levelHash(P, l) != before[l]) return l;
    return -1;
}

class PlayMerge : public ::testing::Test {
protected:
    ScopedUiServices ui;
    PlaySession s;

    // Three wide strokes at the newest level over a picture of 160 x 120,
    // loaded into a fresh document.
    // With layerAfter, a layer is added after that many strokes and the
    // rest are drawn on it.
    std::unique_ptr<TPaper> recordedAndLoaded(int32_t layerAfter = -1) {
        SPenParam pp{};
        initPenParam(pp, 14.0f);
        s.render5.changePenParam(pp);
        auto A = s.newPicture(160, 120);
        if (!A) return nullptr;
        for (int32_t k = 0; k < 3; ++k) {
            if (k == layerAfter &&
                !A->eventLayerAdd(A->getActiveFlow(), A->getLayerCount(), 160, 120, LM_MUL, 200, true, true))
                return nullptr;
            s.stroke.SetDrawColor(0x00204080u + uint32_t(k) * 0x00300000u);
            if (!s.drawStroke(*A, {PAINT_LEVEL_Qs5, 40}, PlaySession::strokePoints(k, 40, PAINT_LEVEL_Qs5)))
                return nullptr;
        }
        uint32_t events = 0;
        const std::vector<uint8_t> bytes = PlaySession::streamOf(*A, events);
        auto B = s.newDocument();
        if (!B->startPaintModeQS5() || !PlaySession::load(*B, bytes, events)) return nullptr;
        return B;
    }
};

TEST_F(PlayMerge, playedStrokesLeaveEveryLevelAsAWholeMergeMakesIt) {
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "point by point" : "whole strokes");
        auto B = recordedAndLoaded();
        ASSERT_TRUE(B);
        CEventMngr& rec = *B->recorder();
        rec.setPlayWait(wait);
        ASSERT_EQ(rec.startPlaying(), ersOK);
        // The window merges the new paper as it shows the playback's start.
        B->makeMergedImage();
        int32_t strokesEnded = 0;
        for (int32_t n = 0; n < 10000; ++n) {
            const eEvPlayStat r = rec.playEventSingle();
            if (r != epsContinue) {
                ASSERT_EQ(r, epsEnd);
                break;
            }
            if (rec.playEventHdr.group == EVG_STROKE_LAST && !rec.evEnbStat.has(enbPlayStroke)) {
                ++strokesEnded;
                EXPECT_EQ(firstStaleLevel(*B), -1) << "after stroke " << strokesEnded;
            }
        }
        EXPECT_EQ(strokesEnded, 3);
        EXPECT_EQ(firstStaleLevel(*B), -1);
    }
}

// A render holds the merges of played strokes until an event that is not a
// stroke (or the end): played side by side with a player that merges at
// every stroke's end, the pyramid waits after a stroke, and is the same,
// byte for byte, once any other event has been played, and at the end.
TEST_F(PlayMerge, heldMergesMatchMergesAtEveryStrokeEndByTheNextEvent) {
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "point by point" : "whole strokes");
        auto A = recordedAndLoaded(2);
        auto B = recordedAndLoaded(2);
        ASSERT_TRUE(A && B);
        CEventMngr& ra = *A->recorder();
        CEventMngr& rb = *B->recorder();
        rb.holdPlayMerges = true;
        for (CEventMngr* r : {&ra, &rb}) {
            r->setPlayWait(wait);
            ASSERT_EQ(r->startPlaying(), ersOK);
        }
        A->makeMergedImage();
        B->makeMergedImage();
        const auto sameLevels = [&] {
            for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l)
                if (levelHash(*A, l) != levelHash(*B, l)) return false;
            return true;
        };
        int32_t others = 0, waited = 0;
        for (int32_t n = 0; n < 10000; ++n) {
            const eEvPlayStat a = ra.playEventSingle(), b = rb.playEventSingle();
            ASSERT_EQ(a, b);
            ASSERT_EQ(ra.playEventHdr.group, rb.playEventHdr.group);
            if (a != epsContinue) {
                ASSERT_EQ(a, epsEnd);
                break;
            }
            const uint8_t g = ra.playEventHdr.group;
            const bool stroke = g == EVG_STROKE_BATCH || g == EVG_STROKE_LAST || isStrokeBeginGroup(g);
            if (g == EVG_STROKE_LAST && !ra.evEnbStat.has(enbPlayStroke) && !sameLevels()) ++waited;
            if (!stroke && g != EVG_STATUS && g != EVG_INFO) {
                ++others;
                EXPECT_TRUE(sameLevels()) << "after event group " << int(g);
            }
        }
        EXPECT_GE(others, 2); // the layer added and the end
        EXPECT_GE(waited, 1);
        EXPECT_TRUE(sameLevels());
        EXPECT_EQ(firstStaleLevel(*B), -1);
        for (int32_t i = 0; i < A->getLayerCount(); ++i)
            EXPECT_EQ(PlaySession::hashOf(*A, i), PlaySession::hashOf(*B, i)) << i;
    }
}

// Half way through a stroke played point by point, the merged image has
// been left to the stroke's end; asked for, it is merged, the flow image
// standing in for the layer as in any merge while a stroke runs.
TEST_F(PlayMerge, flushInTheMiddleOfAStrokeMergesWhatItDrewSoFar) {
    auto B = recordedAndLoaded();
    ASSERT_TRUE(B);
    CEventMngr& rec = *B->recorder();
    rec.setPlayWait(true);
    ASSERT_EQ(rec.startPlaying(), ersOK);
    B->makeMergedImage();
    int32_t points = 0;
    for (int32_t n = 0; n < 10000 && points < 20; ++n) {
        ASSERT_EQ(rec.playEventSingle(), epsContinue);
        if (rec.evEnbStat.has(enbPlayStroke)) ++points;
    }
    ASSERT_TRUE(rec.evEnbStat.has(enbPlayStroke));
    rec.flushPlayMerges();
    const TTC& v = *B->getMergedImageLevel(0);
    int32_t wrong = 0;
    for (int32_t y = 0; y < v.m_dwHeight; ++y)
        for (int32_t x = 0; x < v.m_dwWidth; ++x)
            if (v.getColor(x, y) != B->GetMergedColor(sPos{x, y}) && ++wrong < 4)
                ADD_FAILURE() << "(" << x << ", " << y << ")";
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(rec.playStrokeToEnd(), epsContinue);
    EXPECT_EQ(firstStaleLevel(*B), -1);
}

// A render reads the full-size picture alone while it plays. Its held
// merges make that level only, they wait on past a new layer and past the
// end (its outputs merge the picture afresh), and the working copy of the
// layer leaves its smaller levels out until a merge reads a running stroke
// from them. Played beside a window's playback, the full-size level is the
// same after every other event that is not a stroke, and at the end once
// merged; a merge of every level in the middle of a stroke, and the pyramid
// merged at the end, are the same byte for byte.
TEST_F(PlayMerge, aRenderMergesTheSmallerLevelsOnlyForWhoReadsThem) {
    const CBatchRenderingScope restore(false);
    // A plays as a window does, B as a render.
    const auto asWindow = [](auto&& f) {
        setBatchRendering(false);
        f();
        setBatchRendering(true);
    };
    auto A = recordedAndLoaded(2);
    auto B = recordedAndLoaded(2);
    ASSERT_TRUE(A && B);
    CEventMngr& ra = *A->recorder();
    CEventMngr& rb = *B->recorder();
    ra.holdPlayMerges = rb.holdPlayMerges = true;
    for (CEventMngr* r : {&ra, &rb}) r->setPlayWait(true);
    eEvStartStat sa = ersErrOther;
    asWindow([&] { sa = ra.startPlaying(); });
    ASSERT_EQ(sa, ersOK);
    ASSERT_EQ(rb.startPlaying(), ersOK);
    EXPECT_FALSE(A->getActiveFlow()->upperLevelsLeftOut());
    EXPECT_TRUE(B->getActiveFlow()->upperLevelsLeftOut());
    const auto sameFrom = [&](int32_t first) {
        for (int32_t l = first; l < MERGED_IMAGE_LEVEL_COUNT; ++l)
            if (levelHash(*A, l) != levelHash(*B, l)) return false;
        return true;
    };
    asWindow([&] { A->makeMergedImage(); });
    B->makeMergedImage();
    int32_t points = 0, others = 0;
    bool mergedMidStroke = false;
    for (int32_t n = 0; n < 10000; ++n) {
        eEvPlayStat a = epsError;
        asWindow([&] { a = ra.playEventSingle(); });
        const eEvPlayStat b = rb.playEventSingle();
        ASSERT_EQ(a, b);
        if (a != epsContinue) {
            ASSERT_EQ(a, epsEnd);
            // The render leaves the strokes drawn since the new layer to the
            // whole merge its outputs make: merged at the end as well, they
            // would be merged twice.
            EXPECT_NE(levelHash(*A, 0), levelHash(*B, 0)) << "at the end";
            B->makeMergedImage(0);
            EXPECT_EQ(levelHash(*A, 0), levelHash(*B, 0)) << "at the end, merged";
            break;
        }
        const uint8_t g = ra.playEventHdr.group;
        const bool stroke = g == EVG_STROKE_BATCH || g == EVG_STROKE_LAST || isStrokeBeginGroup(g);
        // A new layer reads nothing of the picture: a render lets the
        // merges wait on past it.
        const bool newLayer = g == EVG_LAYER && (ra.playEventHdr.code == 0 || ra.playEventHdr.code == 11 ||
                                                 ra.playEventHdr.code == 14);
        if (!stroke && g != EVG_STATUS && g != EVG_INFO) {
            ++others;
            if (!newLayer) {
                EXPECT_EQ(levelHash(*A, 0), levelHash(*B, 0)) << "after event group " << int(g);
            }
        }
        if (rb.evEnbStat.has(enbPlayStroke) && ++points == 20 && !mergedMidStroke) {
            // Whoever reads the smaller levels mid-stroke (an older
            // recording's render shows every step) gets them made.
            mergedMidStroke = true;
            asWindow([&] { A->makeMergedImage(); });
            B->makeMergedImage();
            EXPECT_FALSE(B->getActiveFlow()->upperLevelsLeftOut());
            EXPECT_TRUE(sameFrom(0));
        }
    }
    EXPECT_TRUE(mergedMidStroke);
    EXPECT_GE(others, 1); // the layer added
    asWindow([&] { A->makeMergedImage(); });
    B->makeMergedImage();
    EXPECT_TRUE(sameFrom(0));
    for (int32_t i = 0; i < A->getLayerCount(); ++i)
        EXPECT_EQ(PlaySession::hashOf(*A, i), PlaySession::hashOf(*B, i)) << i;
}

// A render colours a stroke's steps only when a merge or the stroke's end
// reads them. Strokes at both managed levels that run off a layer smaller
// than the picture, played point by point beside a window's playback: the
// full-size level merged every few points in the middle of a stroke, and
// every layer and the picture at the end, are the same byte for byte.
TEST_F(PlayMerge, aRenderColoursItsStepsOnceWithTheBytesOfEveryStep) {
    const CBatchRenderingScope restore(false);
    SPenParam pp{};
    initPenParam(pp, 14.0f);
    s.render4.changePenParam(pp);
    s.render5.changePenParam(pp);
    auto R = s.newPicture(160, 120);
    ASSERT_TRUE(R);
    ASSERT_TRUE(R->eventLayerAdd(R->getActiveFlow(), R->getLayerCount(), 100, 70, LM_STD, 255, true, true));
    for (int32_t k = 0; k < 4; ++k) {
        const ePaintLevel level = k == 2 ? PAINT_LEVEL_Qs4 : PAINT_LEVEL_Qs5;
        s.stroke.SetDrawColor(0x00204080u + uint32_t(k) * 0x00300000u);
        ASSERT_TRUE(s.drawStroke(*R, {level, 60}, PlaySession::strokePoints(k, 60, level)));
    }
    uint32_t events = 0;
    const std::vector<uint8_t> bytes = PlaySession::streamOf(*R, events);
    const auto asWindow = [](auto&& f) {
        setBatchRendering(false);
        f();
        setBatchRendering(true);
    };
    std::unique_ptr<TPaper> A, B;
    asWindow([&] {
        A = s.newDocument();
        ASSERT_TRUE(A->startPaintModeQS5() && PlaySession::load(*A, bytes, events));
    });
    setBatchRendering(true);
    B = s.newDocument();
    ASSERT_TRUE(B->startPaintModeQS5() && PlaySession::load(*B, bytes, events));
    CEventMngr& ra = *A->recorder();
    CEventMngr& rb = *B->recorder();
    ra.holdPlayMerges = rb.holdPlayMerges = true;
    for (CEventMngr* r : {&ra, &rb}) r->setPlayWait(true);
    eEvStartStat sa = ersErrOther;
    asWindow([&] { sa = ra.startPlaying(); });
    ASSERT_EQ(sa, ersOK);
    ASSERT_EQ(rb.startPlaying(), ersOK);
    int32_t points = 0, merges = 0;
    for (int32_t n = 0; n < 10000; ++n) {
        eEvPlayStat a = epsError;
        asWindow([&] { a = ra.playEventSingle(); });
        const eEvPlayStat b = rb.playEventSingle();
        ASSERT_EQ(a, b);
        if (a != epsContinue) {
            ASSERT_EQ(a, epsEnd);
            break;
        }
        if (rb.evEnbStat.has(enbPlayStroke) && ++points % 7 == 0) {
            ++merges;
            asWindow([&] { A->UpdateMergedImage(0, nullptr); });
            B->UpdateMergedImage(0, nullptr);
            ASSERT_EQ(levelHash(*A, 0), levelHash(*B, 0)) << "point " << points;
        }
    }
    EXPECT_GE(merges, 20);
    ASSERT_EQ(A->getLayerCount(), B->getLayerCount());
    for (int32_t i = 0; i < A->getLayerCount(); ++i)
        EXPECT_EQ(PlaySession::hashOf(*A, i), PlaySession::hashOf(*B, i)) << i;
    asWindow([&] { A->makeMergedImage(0); });
    B->makeMergedImage(0);
    EXPECT_EQ(levelHash(*A, 0), levelHash(*B, 0));
}

} // namespace
