// A recording with bucket fills before and after what replaces or reads the
// filled layer's image (a move, a free transform, a merge, a crop, strokes)
// and a pasted vertical text, rendered by the program as a second process:
// the PNG it writes is the recorded document's picture, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../events/playSession.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/clipFormats.h"
#include "document/paperTransform.h"
#include "events/evntFile.h"
#include "events/statusRec.h"
#include "renderCheck.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "support/TextLayerSupport.h"
#include "transform/selectTransform.h"

namespace {

// Builds up a two-layer 128 x 88 picture step by step, saves the recording and compares the
// program's rendering with the merged picture taken from memory. The helpers set the session's
// draw colour where they need one, run one operation on the paper and return false on failure, so
// the test can assert each step. Order matters throughout: a fill spreads over whatever the
// earlier steps left, and layer numbers change with the merge and the paste.
bool fill(PlaySession& s, TPaper& P, int32_t layer, sPos at, int32_t source, uint32_t colour) {
    s.stroke.SetDrawColor(colour);
    return P.eventFloodFill(P.getActiveFlow(), layer, at, false, false, true, source, 12);
}

// The 30 given with the paint level matches the 30 points asked of strokePoints, just as ring
// gives 41 for its 41 points.
bool stroke(PlaySession& s, TPaper& P, int32_t k, uint32_t colour) {
    s.stroke.SetDrawColor(colour);
    return s.drawStroke(P, {PAINT_LEVEL_Qs5, 30}, PlaySession::strokePoints(k, 30, PAINT_LEVEL_Qs5));
}

// Draws a closed ellipse around (60,40) with radii 24 and 18. Points 0 and 40 both fall on
// (84,40), which closes the outline around the spot where the first bucket fill starts. The third
// value drops from 0.8 to 0 on the last point.
bool ring(PlaySession& s, TPaper& P) {
    s.stroke.SetDrawColor(0x00203040u);
    std::vector<SEvStrokePoint> pts;
    for (int32_t i = 0; i <= 40; ++i) {
        const float a = 6.2831853f * float(i) / 40.0f;
        pts.push_back({60.0f + 24.0f * std::cos(a), 40.0f + 18.0f * std::sin(a), i == 40 ? 0.0f : 0.8f});
    }
    return s.drawStroke(P, {PAINT_LEVEL_Qs5, 41}, pts);
}

bool transform(TPaper& P) {
    std::unique_ptr<TSelectTransform> t = doSelectedLayersTransform(P, tmFreeTransform);
    if (!t || !beginTransformPreview(P, *t)) return false;
    const sFPos c = t->FFirstPoints[mtCenter];
    for (size_t i = 0; i < 4; ++i) {
        const float x = t->FFirstPoints[i].x - c.x, y = t->FFirstPoints[i].y - c.y;
        // Turns each corner about the centre by roughly 9.5 degrees, scales it by about 0.91 and
        // shifts it by (4,-3). A corner at (-50,-30) from the centre ends at (-36.5,-37.5) from
        // it.
        t->FViewPoints[i] = {c.x + x * 0.9f - y * 0.15f + 4.0f, c.y + x * 0.15f + y * 0.9f - 3.0f};
    }
    // The midpoints and the centre are derived from the four corners, so this must follow the
    // loop, or the handles would describe two different shapes.
    updateMidpoints(t->FViewPoints);
    t->FViewPoints[mtCenter] = quadCentre(t->FViewPoints);
    t->FModify = true;
    // Ownership of the transform passes on here; t is empty afterwards.
    return doTransformEnd(P, std::move(t), true);
}

// A vertical, centred text typed above the active layer, then copied and
// pasted as a new layer through the clipboard's blocks.
bool pastedVerticalText(TPaper& P) {
    auto list = typedText(u"Ag\r\nテキ", 12, 0xFF2050B0u, true);
    if (!list) return false;
    list->FAlign = taCenter;
    const sSize p = P.paperSize();
    // The index is worked out once, before the add, and is used for the new layer from then on.
    const int32_t idx = P.ActiveLayer() + 1;
    const SEvLayerCreate r = makeTextLayerCreateRec(idx, p.x, p.y);
    if (!P.eventLayerAdd(P.getActiveFlow(), idx, int32_t(r.width), int32_t(r.height), TLayerMode(r.mode),
                         r.opacity, true, false))
        return false;
    // The layer can be looked up only after the add has succeeded; it becomes a text layer before
    // any text is drawn on it.
    P.getLayerData(idx)->setLayerType(ltText);
    sBox box{0, 0, 0, 0};
    if (!P.eventDrawText(idx, list.get(), TPoint{12, 6}, box, true, true, false)) return false;
    const CLayerData& l = *P.getLayerData(idx);
    // Both blocks are complete byte copies made before the paste, so the paste no longer depends
    // on the layer they came from.
    const std::vector<uint8_t> attr = clipLayerAttrBlock(l), text = clipTextLayerBlockOf(l);
    SQlyHeader hdr{};
    std::string name;
    SBlkTextData header;
    auto pasted = std::make_unique<TFontList>();
    // Parsing the blocks back fills hdr, name, header and the new font list; the second parse runs
    // only if the first one succeeds.
    if (!clipParseLayerAttr(attr.data(), attr.size(), hdr, name) ||
        !clipParseTextLayer(text.data(), text.size(), header, *pasted))
        return false;
    P.deselectAllLayers();
    return P.eventPasteNewTextLayer(hdr, name, header, std::move(pasted), true);
}

} // namespace

TEST(BatchRenderFill, BucketFillsAroundMovesTransformsMergesCropsAndStrokesRenderToTheRecordedPicture) {
    TempDir home;
    const std::string fze = home.file("fills.fze");
    BgrPicture expected;
    {
        // The inner block ends the session and its paper before the program is started; only the
        // saved file and the expected picture outlive it.
        ScopedUiServices ui;
        PlaySession s;
        auto A = s.newPicture(128, 88);
        ASSERT_TRUE(A);
        TPaper& P = *A;
        ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), 0, 0x00E0D0C0u, true, true));
        ASSERT_TRUE(P.eventLayerAdd(P.getActiveFlow(), 1, 128, 88, LM_STD, 255, true, true));
        ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), 1, 0x00F8F8F8u, true, true));
        P.EventLayerActive(P.getActiveFlow(), 1);
        ASSERT_TRUE(ring(s, P));
        ASSERT_TRUE(fill(s, P, 1, {60, 40}, 0, 0x0040C080u));
        ASSERT_TRUE(P.eventLayerMove(P.getActiveFlow(), 1, 6, -4, true));
        ASSERT_TRUE(stroke(s, P, 1, 0x00A02030u));
        // The seed's x of 4 is less than the shift of 6, so this fill starts in the strip the
        // moved picture has left.
        ASSERT_TRUE(fill(s, P, 1, {4, 4}, 1, 0x00E0A020u));
        ASSERT_TRUE(transform(P));
        ASSERT_TRUE(stroke(s, P, 3, 0x00302090u));
        ASSERT_TRUE(fill(s, P, 0, {120, 80}, 1, 0x00608040u));
        // Layer 1 is merged into layer 0, so the later fills all name layer 0.
        ASSERT_TRUE(P.EventLayerCombLower(P.getActiveFlow(), 1, true));
        P.EventLayerActive(P.getActiveFlow(), 0);
        ASSERT_TRUE(fill(s, P, 0, {62, 42}, 0, 0x00C040C0u));
        ASSERT_TRUE(P.eventEditCrop2(P.getActiveFlow(), 0, sBox{4, 2, 116, 80}, true, 3));
        ASSERT_TRUE(fill(s, P, 0, {50, 36}, 1, 0x00208020u));
        ASSERT_TRUE(stroke(s, P, 5, 0x00102030u));
        ASSERT_TRUE(pastedVerticalText(P));
        ASSERT_TRUE(SaveEventFile(fze, P, false, -1, -1, true));
        // Taken right after saving, with no edit in between, so that file and picture describe the
        // same state.
        ASSERT_TRUE(mergedPicture(P, expected));
    }
    // Guards against an empty success: two nearly blank pictures would match even if most steps
    // had drawn nothing.
    EXPECT_GE(colourCount(expected), 8u);
    expectRenderedPicture(home, fze, expected);
}
