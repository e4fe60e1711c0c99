// The same brush edits made through either option layout paint the same
// pixels: the two layouts differ in their controls, not in the brush they
// hand to the documents.
#include <gtest/gtest.h>

#include <vector>

#include "document/Layer.h"
#include "document/Paper.h"
#include "oldOptionPane.h"
#include "options/FrameOptBrushUtil.h"

namespace {

std::vector<uint32_t> pixels(TDrawWindow* w) {
    const CLayerData& la = *w->paper->getLayerData(0);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < la.imageTC->imageSize.y; ++y)
        for (int32_t x = 0; x < la.imageTC->imageSize.x; ++x) out.push_back(la.imageTC->getColor(x, y));
    return out;
}

TEST_F(OldOptionPane, TheSameEditsInEitherLayoutPaintTheSamePixels) {
    f->ChangeToolMode(tdPencil5);
    const int32_t brush = f->DrpPenMtd()->SelectIndex();
    auto paint = [&](bool old) {
        f->setUseOldOptionView(old);
        // The brush as stored, then the same three edits.
        f->DrpPenMtd()->SelectItem(brush, true);
        TDrawWindow* w = newDocument();
        EXPECT_NE(w, nullptr);
        f->ChangeToolMode(tdPencil5);
        if (old) {
            f->NumNibRadius().setValue(5);
            f->NumToolDens().setValue(60);
            O->NumBrushSpace.setValue(30);
        } else {
            TFrameOptBrush& rows = *f->FrameOptBrush()->FrameOptBrush();
            rows.Num(borMaxRadius).setValue(5);
            rows.Num(borDensity).setValue(60);
            rows.Num(borSpace).setValue(30);
        }
        EXPECT_EQ(alias().FRadius, 5.0f);
        stroke(w, sFPos{20, 30});
        return pixels(w);
    };
    const std::vector<uint32_t> older = paint(true);
    const std::vector<uint32_t> newer = paint(false);
    ASSERT_EQ(older.size(), newer.size());
    int32_t covered = 0;
    for (uint32_t c : older) covered += (c >> 24) != 0;
    EXPECT_GT(covered, 20);
    EXPECT_TRUE(older == newer) << "identical pixels";
}

} // namespace
