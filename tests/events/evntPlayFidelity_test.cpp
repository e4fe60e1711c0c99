// Recorded operations whose replay used to draw or build something else than
// the recording did: figures whose points lie between pixels, a canvas
// resize made with undo (the replay has none), and a several-layer paste of
// layers holding colour under transparent pixels. Each session is recorded
// on one document and played into a new one; after every event both hash
// the same (layer list, attributes, pixels, masks).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/mask2.h"
#include "events/evnt.h"
#include "events/evntMngr.h"
#include "events/statusRec.h"
#include "image/layerModes.h"
#include "paint/gradMngr.h"
#include "support/ReplaySession.h"

namespace {

using SStep = SReplayStep;

// The replay host with the palette's gradients, for the gradient fill.
class GradHost : public ReplayHost {
public:
    CGradMngr* grads = nullptr;
    CGradMngr* gradMngr() override { return grads; }
};

class FidelityReplay : public ReplaySessionTest {
protected:
    void SetUp() override {
        ReplaySessionTest::SetUp();
        grads.makeDefault();
        gradHost.stroke = &stroke;
        gradHost.grads = &grads;
        // The base fixture puts the host it found back when it ends.
        setPaperHost(&gradHost);
    }

    // A picture of 64 x 48: a filled background, a painted layer over it and
    // an empty one; each of those events is hashed as set-up.
    void openPicture() {
        openRecording("fidelity", 64, 48, kSetUp, kSetUp);
        const uint32_t opened = A->recorder()->eventCnt;
        ASSERT_TRUE(A->eventFillAll(flow(), 0, 0x00335577u, false, true));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 64, 48, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillRect(flow(), 1, sFPos{4, 5}, sFPos{40, 30}, false, true));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 64, 48, LM_MUL, 200, true, true));
        hashEventsSince(opened, kSetUp);
    }

    std::unique_ptr<CLayerData> copyOf(int32_t index) {
        const CLayerData& src = *A->getLayerData(index);
        auto l = std::make_unique<CLayerData>(0, false);
        if (!l->createLayer(src) || !l->copy(src)) return nullptr;
        return l;
    }

    GradHost gradHost;
    CGradMngr grads{false, SGradAttr{}};
};

// Figure packets hold whole pixels. A figure drawn between pixels is drawn
// as its packet will hold it, so the replay draws the very same pixels (a
// quarter and three quarters lie on either side of the pixel's middle, a
// half rounds to the even neighbour).
TEST_F(FidelityReplay, figuresBetweenPixelsReplayAlike) {
    openPicture();
    recordSteps({
        {"6/1 rect",
         [&] {
             return A->eventFillRect(flow(), 2, {3.25f, 4.75f}, {30.5f, 21.5f}, true, true);
         }},
        {"6/10 ellipse, smooth",
         [&] {
             return A->eventFillEllipse(flow(), 2, 1, {10.75f, 3.25f}, {50.5f, 40.25f}, true, true);
         }},
        {"6/10 ellipse, hard",
         [&] {
             return A->eventFillEllipse(flow(), 1, 1, {-2.5f, 20.75f}, {33.25f, 47.5f}, false, true);
         }},
        {"6/11 polygon",
         [&] {
             const sFPos pts[4] = {{2.25f, 2.5f}, {40.75f, 6.5f}, {31.5f, 44.25f}, {5.75f, 30.5f}};
             return A->eventFillPolygon(flow(), 1, pts, 4, true, true);
         }},
        {"6/2 gradient",
         [&] {
             return A->eventLayerGradation(flow(), 2, {4.25f, 7.5f}, {57.75f, 30.5f}, false, true);
         }},
        {"10/16 rect",
         [&] {
             return A->eventSelectRect(flow(), 2, {6.5f, 4.25f}, {26.75f, 22.5f}, matNew, true);
         }},
        {"10/27 ellipse",
         [&] {
             return A->eventSelectEllipse(flow(), 2, 1, {5.25f, 5.75f}, {45.5f, 20.25f}, matAdd, true, true);
         }},
        {"10/28 polygon",
         [&] {
             const sFPos pts[3] = {{1.5f, 1.25f}, {60.75f, 12.5f}, {20.25f, 46.5f}};
             return A->eventSelectPolygon(flow(), 2, pts, 3, matSub, true, true);
         }},
        // Painted through the selection the figures made.
        {"6/1 rect through the selection",
         [&] {
             return A->eventFillRect(flow(), 1, {0.5f, 0.5f}, {63.5f, 47.5f}, true, true);
         }},
    });
    if (HasFailure()) return;
    replay();
}

// Without recording nothing is stored, and a figure keeps its points as
// given: the drawing of a document that records nothing stays as it was.
TEST_F(FidelityReplay, figuresOfAnUnrecordedCallKeepTheirPoints) {
    openPicture();
    const sFPos a{3.25f, 4.75f}, b{30.75f, 21.25f};
    auto drawn = [&](sFPos p0, sFPos p1, bool record) {
        EXPECT_TRUE(A->EventLayerClear(flow(), 2, false));
        EXPECT_TRUE(A->eventFillEllipse(flow(), 2, 1, p0, p1, true, record));
        return doc_hash::documentHash(*A);
    };
    const uint64_t asGiven = drawn(a, b, false);
    const uint64_t rounded = drawn(sFPos{3, 5}, sFPos{31, 21}, false);
    EXPECT_NE(asGiven, rounded);
    EXPECT_EQ(drawn(a, b, true), rounded);
}

// A resize made with undo builds new layers; the replay, which has no undo,
// resizes in place. Both follow the recorded copy mode: mode 0 keeps only a
// raster layer's title, visibility, opacity and blend mode (locks and
// clipping go), mode 1 keeps every attribute, and set rows get the same
// size and place either way.
TEST_F(FidelityReplay, canvasResizeReplaysToTheLayersItMade) {
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        openPicture();
        recordSteps({
            {"4/20 lock", [&] { return A->eventLayerMaskProtected(1, 1, true); }},
            {"4/52 clip", [&] { return A->eventLayerClipping(2, true); }},
            {"7/0 set", [&] { return A->eventLayersetCreate(3, LM_STD, "組", true); }},
            {"4/18 hide the set", [&] { return A->EventLayerVisible(3, false, true); }},
            // A shown set too: rebuilding one of its rows must not hide the
            // other.
            {"7/0 shown set", [&] { return A->eventLayersetCreate(5, LM_SCR, "見える", true); }},
            {"2/37 grow", [&] { return A->eventEditResize2(flow(), 90, 70, 4, mode, true); }},
            {"2/37 shrink", [&] { return A->eventEditResize2(flow(), 40, 30, 8, mode, true); }},
            {"6/1 rect",
             [&] {
                 return A->eventFillRect(flow(), 2, {0, 0}, {90, 70}, true, true);
             }},
        });
        ASSERT_FALSE(HasFailure());
        const CLayerData& l1 = *A->getLayerData(1);
        EXPECT_EQ(l1.FLockTransparent, mode == 1);
        replay();
        if (HasFailure()) return;
        A.reset();
        B.reset();
    }
}

// A clipped layer left at the bottom (the layer it clipped to deleted)
// comes through a resize as the copy mode says, with undo or without.
TEST_F(FidelityReplay, clippedBottomLayerResizesAlikeWithAndWithoutUndo) {
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        openPicture();
        recordSteps({
            {"4/52 clip", [&] { return A->eventLayerClipping(1, true); }},
            {"4/2 delete the bottom", [&] { return A->EventLayerDelete(flow(), 0, true); }},
            {"2/37 resize", [&] { return A->eventEditResize2(flow(), 70, 52, 0, mode, true); }},
        });
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(A->getLayerData(0)->FClipped, mode == 1);
        replay();
        if (HasFailure()) return;
        A.reset();
        B.reset();
    }
}

// A several-layer paste stages each layer's image in the recording; the
// colour under transparent pixels goes with it, so that a later alpha fill
// shows the same colour in the replay.
TEST_F(FidelityReplay, pastedLayersKeepTheColourUnderClearPixels) {
    openPicture();
    std::vector<std::unique_ptr<CLayerData>> paste;
    recordSteps({
        {"4/14 clear colour",
         [&] { return A->eventLayerAddEx(flow(), 3, 50, 40, LM_STD, 255, 0x00A0B0C0u, "透明", true, true); }},
        {"4/119 paste",
         [&] {
             paste.clear();
             paste.push_back(copyOf(3));
             paste.push_back(copyOf(1));
             return paste[0] && paste[1] && A->EventPasteLayers(paste, 2, true);
         }},
        {"4/24 show the colour", [&] { return A->eventLayerMaskFill(flow(), 4, 255, true); }},
        {"4/24 and below it", [&] { return A->eventLayerMaskFill(flow(), 5, 255, true); }},
    });
    if (HasFailure()) return;
    // The colour under the clear pixels shows now.
    EXPECT_EQ(A->getLayerData(5)->imageTC->getColor(10, 10), 0xFFA0B0C0u);
    replay();
}

// The staged image of a layer is the box of every pixel a new layer of its
// blend mode would not hold: visible pixels, and colour under clear ones.
TEST_F(FidelityReplay, stagedLayerImageCoversEveryPixelANewLayerLacks) {
    struct SCase {
        const char* name;
        TLayerMode mode;
        // Pixels written (x, y, value) into a new 70 x 40 layer.
        std::vector<std::array<uint32_t, 3>> pixels;
        sRect box; // empty: no image staged
    };
    const uint32_t stdBg = getLayerModeBgColor(LM_STD).all & 0x00FFFFFFu;
    const uint32_t greyBg = getLayerModeBgColor(LM_OVLY).all & 0x00FFFFFFu;
    const std::vector<SCase> cases = {
        {"nothing", LM_STD, {}, {0, 0, 0, 0}},
        {"the new layer's own colour", LM_STD, {{5, 6, stdBg}, {60, 30, stdBg}}, {0, 0, 0, 0}},
        {"visible pixels", LM_STD, {{4, 6, 0xFF102030u}, {6, 7, 0x80405060u}}, {4, 6, 7, 8}},
        {"colour under clear pixels", LM_STD, {{3, 2, 0x00102030u}, {66, 35, 0x00000000u}}, {3, 2, 67, 36}},
        {"another mode's colour", LM_OVLY, {{9, 9, stdBg}, {12, 33, greyBg}}, {9, 9, 10, 10}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLayerData layer(0, false);
        ASSERT_TRUE(layer.createLayer(70, 40, c.mode, ltRaster));
        for (const auto& p : c.pixels) layer.imageTC->setPixel(int32_t(p[0]), int32_t(p[1]), p[2]);
        std::vector<uint8_t> rec;
        ASSERT_TRUE(makePasteLayerRec(layer, rec));
        SEvPasteLayerHead head;
        std::memcpy(&head, rec.data(), sizeof head);
        const int32_t w = c.box.x1 - c.box.x0, h = c.box.y1 - c.box.y0;
        const int32_t hw = head.width, hh = head.height, ox = head.origin.x, oy = head.origin.y;
        const uint32_t bytes = head.imageBytes, nameLen = head.nameLen;
        EXPECT_EQ(hw, w);
        EXPECT_EQ(hh, h);
        EXPECT_EQ(bytes, uint32_t(w * h * 4));
        if (w == 0 || hw != w || hh != h) continue;
        EXPECT_EQ(ox, c.box.x0);
        EXPECT_EQ(oy, c.box.y0);
        // Every staged pixel is the layer's, byte for byte.
        const size_t at = sizeof head + sizeof(SEvLayerAttrEx) + nameLen;
        ASSERT_GE(rec.size(), at + bytes);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t v;
                std::memcpy(&v, rec.data() + at + size_t(y * w + x) * 4, 4);
                EXPECT_EQ(v, layer.imageTC->getColor(ox + x, oy + y)) << x << "," << y;
            }
    }
}

} // namespace
