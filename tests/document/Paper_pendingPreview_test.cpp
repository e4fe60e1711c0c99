// What the merge shows while a free transform or an area move is open but
// nothing was dragged yet: exactly the document. The merge composes a band
// of rows at a time, so the painted boxes lie above, across and below the
// band edges of every level.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Paper_testSupport.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/paperSelectMove.h"
#include "document/paperTransform.h"
#include "image/placedView.h"
#include "transform/selectTransform.h"

namespace {

constexpr int32_t kW = 320, kH = 600;

struct SPending {
    const char* name;
    sBox paint; // in paper pixels
};

// Band edges lie at rows 256 and 512 of level 0 and row 256 of level 1.
const SPending kBoxes[] = {
    {"above the first edge", {20, 30, 90, 140}},     {"across the first edge", {40, 200, 120, 110}},
    {"inside the second band", {10, 300, 200, 150}}, {"across two edges", {60, 180, 200, 400}},
    {"in the last band", {5, 530, 300, 60}},
};

class PendingPreview : public ::testing::TestWithParam<SPending> {
protected:
    ScopedUiServices ui;
    std::unique_ptr<TPaper> P = makeNewPicture(kW, kH);

    void SetUp() override {
        CLayerMngr& LM = P->layers();
        CLayerData* L = LM.getLayer(LM.ActiveIndex());
        ASSERT_NE(L, nullptr);
        const sBox b = GetParam().paint;
        std::mt19937 rng(7);
        // Opaque, half-covered and clear pixels.
        for (int32_t y = b.y; y < b.y + b.h; ++y)
            for (int32_t x = b.x; x < b.x + b.w; ++x) {
                const uint32_t c = rng();
                const uint32_t a = (c >> 24) < 64 ? 0u : (c >> 24) < 160 ? 0x80u : 0xFFu;
                L->imageTC->setPixel(x + L->viewPos.x, y + L->viewPos.y, (a << 24) | (c & 0xFFFFFFu));
            }
        L->updateMipmapCaches();
    }

    // Every level of the merged picture, row by row.
    std::vector<std::vector<uint8_t>> merged() {
        P->makeMergedImage();
        std::vector<std::vector<uint8_t>> out;
        for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level) {
            const TTC& m = *P->getMergedImageLevel(level);
            std::vector<uint8_t> bytes;
            for (int32_t y = 0; y < m.m_dwHeight; ++y)
                bytes.insert(bytes.end(), m.seek(0, y), m.seek(0, y) + size_t(m.m_dwWidth) * 4);
            out.push_back(std::move(bytes));
        }
        return out;
    }

    static void expectSame(const std::vector<std::vector<uint8_t>>& got,
                           const std::vector<std::vector<uint8_t>>& want, int32_t levels) {
        ASSERT_EQ(got.size(), want.size());
        for (int32_t level = 0; level < levels; ++level) {
            const std::vector<uint8_t>& g = got[size_t(level)];
            const std::vector<uint8_t>& w = want[size_t(level)];
            ASSERT_EQ(g.size(), w.size());
            size_t differ = 0, first = g.size();
            for (size_t i = 0; i < g.size(); i += 4)
                if (std::memcmp(&g[i], &w[i], 4) != 0) {
                    if (differ++ == 0) first = i / 4;
                }
            const int32_t width = (kW + (1 << level) - 1) >> level;
            EXPECT_EQ(differ, 0u) << "level " << level << ": first at (" << first % size_t(width) << ", "
                                  << first / size_t(width) << ")";
        }
    }
};

} // namespace

TEST_P(PendingPreview, AnOpenedTransformShowsTheDocument) {
    const auto before = merged();
    std::unique_ptr<TSelectTransform> t = doLayerTransform(*P, tmFreeTransform, mmAnisotropic);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(beginTransformPreview(*P, *t));
    ASSERT_TRUE(P->isTransformImage());
    // Level 0 draws with the transform's own sampler; the levels above
    // with nearest sampling, which an untouched frame maps pixel to pixel
    // too.
    expectSame(merged(), before, MERGED_IMAGE_LEVEL_COUNT);
    // Nudged by whole pixels, it shows at level 0 what applying it gives.
    doTransformKeyMove(*P, *t, TPoint{3, -2});
    doTransformKeyMove(*P, *t, TPoint{0, 7});
    t->SnapViewPoints();
    ASSERT_TRUE(handOverTransformPreview(*P, *t));
    const auto preview = merged();
    endTransformPreview(*P);
    ASSERT_TRUE(doTransformEnd(*P, std::move(t), true));
    expectSame(merged(), preview, 1);
}

// A frame scaled, turned, or both, and left at rest: every level of the
// merged picture is what applying the transform gives, so Enter changes
// nothing on the screen at any zoom. Once with the layer alone, once with
// a selection that the transform takes along.
TEST_P(PendingPreview, AScaledOrTurnedTransformAtRestShowsItsApply) {
    struct SFrame {
        const char* name;
        float w, h, angle;
        bool selection;
    };
    const SFrame frames[] = {
        {"scaled", 81.0f, 67.0f, 0.0f, false},
        {"turned", 100.0f, 100.0f, 17.0f, false},
        {"scaled and turned", 113.0f, 58.0f, -31.0f, false},
        {"selection scaled and turned", 77.0f, 91.0f, 9.0f, true},
    };
    const sBox b = GetParam().paint;
    for (const SFrame& f : frames) {
        SCOPED_TRACE(f.name);
        if (f.selection)
            ASSERT_TRUE(P->eventSelectRect(nullptr, P->ActiveLayer(), sFPos{float(b.x + 3), float(b.y + 5)},
                                           sFPos{float(b.x + b.w), float(b.y + b.h / 2 + 1)}, matNew, true));
        std::unique_ptr<TSelectTransform> t = doLayerTransform(*P, tmFreeTransform, mmAnisotropic);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(beginTransformPreview(*P, *t));
        if (f.w != 100.0f || f.h != 100.0f) ASSERT_TRUE(doTransform(*P, *t, tcScale, f.w, f.h, 0.0f));
        if (f.angle != 0.0f) ASSERT_TRUE(doTransform(*P, *t, tcRotate, 0.0f, 0.0f, f.angle));
        doTransformKeyMove(*P, *t, TPoint{5, -3});
        const auto preview = merged();
        endTransformPreview(*P);
        ASSERT_TRUE(doTransformEnd(*P, std::move(t), true));
        expectSame(merged(), preview, MERGED_IMAGE_LEVEL_COUNT);
    }
}

TEST_P(PendingPreview, AnOpenedAreaMoveShowsTheDocument) {
    const sBox b = GetParam().paint;
    // The selection covers part of the painted box and the paper beside it.
    ASSERT_TRUE(P->eventSelectRect(nullptr, P->ActiveLayer(),
                                   sFPos{float(b.x + b.w / 3), float(b.y + b.h / 4)},
                                   sFPos{float(kW - 3), float(b.y + b.h)}, matNew, true));
    // The layers the move takes: the active one, as the window selects it.
    P->selectLayer(P->ActiveLayer());
    const auto before = merged();
    ASSERT_TRUE(startMoveLayerSelectArea(*P, false));
    ASSERT_TRUE(P->isMoveLayerSelectArea());
    expectSame(merged(), before, MERGED_IMAGE_LEVEL_COUNT);
    // Dragged, it shows at level 0 what applying it gives.
    ASSERT_TRUE(mouseHoldMoveLayerSelectArea(*P, 9, 61));
    ASSERT_TRUE(mouseUpMoveLayerSelectArea(*P, 9, 61));
    const auto preview = merged();
    // Applied as a replay applies it (this document has no recorder): the
    // selection back where the drag began, then the move.
    cancelMoveLayerSelectArea(*P);
    ASSERT_TRUE(P->eventMoveActiveMask(-9, -61, false));
    ASSERT_TRUE(MoveLayersSelectedArea(*P, P->masks()->curIndex, 9, 61, false, false));
    expectSame(merged(), preview, 1);
}

INSTANTIATE_TEST_SUITE_P(Boxes, PendingPreview, ::testing::ValuesIn(kBoxes),
                         [](const ::testing::TestParamInfo<SPending>& i) {
                             std::string s = i.param.name;
                             for (char& c : s)
                                 if (c == ' ') c = '_';
                             return s;
                         });

// The view shows the box of its image at the box's own coordinates, and
// refuses a box that does not lie inside the image where it is put.
TEST(PlacedView, ShowsABoxOfAnImageAtItsOwnCoordinates) {
    TMTC band(40, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 40; ++x) band.pixelAt(x, y)->all = uint32_t(y * 1000 + x);
    TPlacedView v(band, sPos{5, 3}, sBox{300, 520, 30, 10});
    ASSERT_TRUE(v.isEnable());
    EXPECT_EQ(v.m_dwWidth, 330);
    EXPECT_EQ(v.m_dwHeight, 530);
    for (int32_t y = 520; y < 530; ++y)
        for (int32_t x = 300; x < 330; ++x)
            ASSERT_EQ(v.getColor(x, y), uint32_t((y - 520 + 3) * 1000 + (x - 300 + 5))) << x << "," << y;
    v.pixelAt(300, 520)->all = 7;
    EXPECT_EQ(band.getColor(5, 3), 7u);
    EXPECT_FALSE(TPlacedView(band, sPos{11, 0}, sBox{0, 0, 30, 16}).isEnable()) << "past the right edge";
    EXPECT_FALSE(TPlacedView(band, sPos{0, 1}, sBox{0, 0, 40, 16}).isEnable()) << "past the bottom";
    EXPECT_FALSE(TPlacedView(band, sPos{0, 0}, sBox{0, 0, 0, 4}).isEnable()) << "no pixels";
    EXPECT_FALSE(TPlacedView(TMTC(), sPos{0, 0}, sBox{0, 0, 1, 1}).isEnable()) << "no image";
}
