// Free transforms applied, recorded and replayed: the selection alone, a
// layer alone, a layer with its selection and several layers, each
// recorded by its own recorder and played into a new document, which must
// hash the same after every event, at one pixel thread and at eight. Then
// the packets against bytes written from the record tables, undo and redo,
// cancelling, damaged packets and memory running out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper_docHash.h"
#include "document/Paper_testSupport.h"
#include "document/mask2.h"
#include "document/paperTransform.h"
#include "events/evntMngr.h"
#include "image/pixelThreads.h"
#include "image/vch.h"
#include "support/ReplaySession.h"
#include "support/TextLayerSupport.h"
#include "support/testPaths.h"
#include "transform/selectTransform.h"

namespace {

using SStep = SReplayStep;

// A frame as a transform event states it (not whole pixels).
constexpr sFPos kPts[4] = {{9.5f, 2.25f}, {37, 4}, {35.75f, 27}, {8, 25.5f}};

// The mask's level-0 bytes as one number.
uint64_t maskHash(const CMaskData& m) {
    // A mask without an image gives back this starting value, so two masks without one compare
    // equal. Neither the size nor viewPos goes into the number, only the pixel bytes row by row,
    // so a test that cares where the mask lies has to compare viewPos as well.
    uint64_t h = 1469598103934665603ull;
    if (!m.hasMask()) return h;
    const CBlockVCH& img = *m.maskTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) h = (h ^ img.getColor(x, y)) * 1099511628211ull;
    return h;
}

// The pixel thread count is shared by the whole program. The constructor reads the old count in
// its initialiser, before its body sets the new one, and the destructor puts it back, also when a
// failed ASSERT leaves the test early.
class ScopedPixelThreads {
public:
    explicit ScopedPixelThreads(int32_t n) : prev(pixelThreadCount()) { setPixelThreadCount(n); }
    ~ScopedPixelThreads() { setPixelThreadCount(prev); }

private:
    int32_t prev;
};

// The frame of t turned by deg about its first centre, scaled and moved.
void reshape(TSelectTransform& t, float deg, float scale, sFPos shift) {
    // The new corners are worked out from FFirstPoints, not from FViewPoints, so a second call
    // replaces the first and does not add to it. With deg 0, scale 2 and shift {30, 20}, a corner
    // 10 left of the centre goes to 20 left of it and then 30 to the right, which is 10 right of
    // the old centre.
    const sFPos c = t.FFirstPoints[mtCenter];
    const double a = double(deg) * M_PI / 180.0;
    for (size_t i = 0; i < 4; ++i) {
        const double x = (t.FFirstPoints[i].x - c.x) * scale, y = (t.FFirstPoints[i].y - c.y) * scale;
        t.FViewPoints[i] = {float(c.x + x * std::cos(a) - y * std::sin(a) + shift.x),
                            float(c.y + x * std::sin(a) + y * std::cos(a) + shift.y)};
    }
    // The loop wrote only the corners, entries 0 to 3. The midpoints and the centre are derived
    // from them, so they have to follow every change of a corner.
    updateMidpoints(t.FViewPoints);
    t.FViewPoints[mtCenter] = quadCentre(t.FViewPoints);
    // The points are written directly, not by a drag, so the flag has to be set by hand. A
    // transform left untouched ends as a cancel and records nothing, as
    // anUnchangedTransformEndsAsACancelAndRecordsNothing shows.
    t.FModify = true;
}

// Common ground for the tests: openPicture makes the same starting picture each time, and drive
// runs one transform from opening to applying. everyTarget lists the steps that recordSteps runs
// and replay then plays again.
class TransformReplay : public ReplaySessionTest {
protected:
    // A picture of 48 x 32 with a filled background and two painted layers,
    // layer 2 active; without a selection.
    void openPicture() {
        // The ASSERT macros leave a function without a value, which is why this one is void.
        openRecording("xf", 48, 32, kSetUp, kSetUp);
        // Taken before the first edit, so that hashEventsSince can take in all the edits below as
        // one group under the set-up name.
        const uint32_t opened = A->recorder()->eventCnt;
        ASSERT_TRUE(A->eventFillAll(flow(), 0, 0x00335577u, false, true));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 48, 32, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillRect(flow(), 1, sFPos{4, 5}, sFPos{30, 20}, false, true));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 40, 30, LM_MUL, 200, true, true));
        ASSERT_TRUE(A->eventFillEllipse(flow(), 2, 1, sFPos{10, 3}, sFPos{36, 26}, true, true));
        hashEventsSince(opened, kSetUp);
        // The tests lean on this: select uses the active layer, and the expected packets name
        // layer 2.
        ASSERT_EQ(A->ActiveLayer(), 2);
    }
    bool select(sFPos p0, sFPos p1) {
        return A->eventSelectRect(flow(), A->ActiveLayer(), p0, p1, matNew, true);
    }

    // Opens with open, reshapes and ends with apply.
    bool drive(const std::function<std::unique_ptr<TSelectTransform>()>& open, float deg, float scale,
               sFPos shift) {
        // The transform comes from a callback because it must be opened when the step runs, on the
        // document as the earlier steps left it. A null result makes the step fail.
        std::unique_ptr<TSelectTransform> t = open();
        if (!t) return false;
        reshape(*t, deg, scale, shift);
        // The transform is handed over here and t is empty afterwards. The last argument true
        // applies it; the cancel tests pass false.
        return doTransformEnd(*A, std::move(t), true);
    }
    // The order of the steps matters. The first two run while there is no selection and so move
    // the layer alone; the select step then leaves one in place for everything after it. The
    // lambdas capture nothing but this, so they may be returned and run later.
    std::vector<SStep> everyTarget() {
        return {
            {"4/80 layer alone",
             [&] {
                 return drive([&] { return doLayerTransform(*A, tmFreeTransform, mmAnisotropic); }, 20, 0.8f,
                              {3, -2});
             }},
            {"layer beyond the paper",
             [&] {
                 return drive([&] { return doLayerTransform(*A, tmFreeTransform, mmAnisotropic); }, -35, 1.7f,
                              {14, 9});
             }},
            {"10/32 select",
             [&] {
                 return select({6, 4}, {26, 22});
             }},
            {"10/33 selection alone",
             [&] {
                 return drive([&] { return doSelectTransform(*A, mmAnisotropic); }, 15, 1.2f, {-3, 2});
             }},
            {"10/33 layer with selection",
             [&] {
                 return drive([&] { return doLayerTransform(*A, tmFreeTransform, mmAnisotropic); }, -10, 0.9f,
                              {2, 1});
             }},
            {"10/33 integration, by the event",
             [&] {
                 // This step skips doTransformEnd and calls the event itself, which is how it can
                 // state its own parameters.
                 auto t = doLayerTransform(*A, tmFreeTransform, mmIntegration);
                 if (!t) return false;
                 reshape(*t, 30, 0.7f, {1, 1});
                 STransformEventParam p;
                 // Whether the selection goes along was settled when the transform was opened, so
                 // the target is taken from there and not written by hand.
                 p.target = t->FTransformTarget;
                 p.mapping = mmIntegration;
                 // The corners are copied out first because the call below takes the transform
                 // away, and its points with it.
                 const sFPos pts[4] = {t->FViewPoints[0], t->FViewPoints[1], t->FViewPoints[2],
                                       t->FViewPoints[3]};
                 return eventFreeTransformEx(*A, std::move(t), pts, 4, p, true);
             }},
        };
    }
};

TEST_F(TransformReplay, everyTargetReplaysAlikeAtOneAndEightThreads) {
    for (int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // Declared before openPicture so that the count holds for both the recording and the
        // replay of this round. It goes back to the old value at the end of each round.
        ScopedPixelThreads use(threads);
        // The second round opens a new session in the same fixture, so the entries gathered in the
        // first round must be gone before its set-up adds new ones.
        hashes.clear();
        names.clear();
        openPicture();
        recordSteps(everyTarget());
        replay();
    }
}

// The user's steps: each frame change redraws the old and the new frame,
// nothing is recorded until the end, and the end replays.
TEST_F(TransformReplay, drivenStepsRecordOnlyTheEndAndItReplays) {
    openPicture();
    const auto contains = [](const sRect& outer, const sRect& r) {
        return outer.x0 <= r.x0 && outer.y0 <= r.y0 && outer.x1 >= r.x1 && outer.y1 >= r.y1;
    };
    // The update rectangle is only expected to cover what lies on the 48 x 32 paper, so a frame
    // reaching past the edge is clipped before the comparison. intersectRect changes its first
    // argument, here the lambda's own copy.
    const auto onPaper = [](sRect r) {
        intersectRect(r, sRect{0, 0, 48, 32});
        return r;
    };
    recordSteps({{"driven layer transform", [&] {
                      auto t = doLayerTransform(*A, tmFreeTransform, mmAnisotropic);
                      if (!t || !beginTransformPreview(*A, *t)) return false;
                      // Compared again after the drag, the flip, the key move and the rotation,
                      // just before the end: none of them may have recorded an event.
                      const uint32_t events = A->recorder()->eventCnt;
                      sRect before, after;
                      t->calcTransformRect(before);
                      // Kept as a copy, because the drag changes FViewPoints and the target of the
                      // drag is counted from where the corner started.
                      const sFPos corner = t->FViewPoints[mtTopLeft];
                      doTransformDragStart(*A, *t, corner, 4, csNone);
                      doTransformDrag(*A, *t, sFPos{corner.x - 6, corner.y + 4});
                      t->calcTransformRect(after);
                      EXPECT_NE(after, before);
                      EXPECT_TRUE(contains(A->LastUpdateRect(), onPaper(before)));
                      EXPECT_TRUE(contains(A->LastUpdateRect(), onPaper(after)));
                      // Another modifier gives another command on a corner.
                      EXPECT_NE(t->GetTransformCommand(csShift), t->FTransformCommand);
                      EXPECT_TRUE(changeTransformCommand(*A, *t, csShift, true));
                      EXPECT_FALSE(changeTransformCommand(*A, *t, csShift, false));
                      doTransformDragEnd(*A, *t);
                      doTransformFlipLR(*A, *t);
                      doTransformKeyMove(*A, *t, TPoint{2, 1});
                      EXPECT_TRUE(doTransform(*A, *t, tcRotate, 0, 0, 0.3f));
                      // An angle that is not a number has to be refused, since turning the frame
                      // by it would make the corners not-a-number too.
                      EXPECT_FALSE(doTransform(*A, *t, tcRotate, 0, 0, NAN));
                      EXPECT_EQ(A->recorder()->eventCnt, events);
                      // Besides succeeding, the end must detach the transform from the document,
                      // or freeTransformer would still report one that is gone.
                      return doTransformEnd(*A, std::move(t), true) && A->freeTransformer() == nullptr;
                  }}});
    replay();
}

TEST_F(TransformReplay, severalLayersReplayAloneAndWithTheSelection) {
    openPicture();
    A->selectLayer(1);
    A->selectLayer(2);
    ASSERT_TRUE(A->SelectedMultipleLayers());
    // Each call opens the transform anew on the layers selected in the document, so the second one
    // starts from layers the first has already changed.
    const auto several = [&](float deg) {
        return drive([&] { return doSelectedLayersTransform(*A, tmFreeTransform); }, deg, 1.1f, {2, -1});
    };
    recordSteps({
        {"4/131 layers", [&] { return several(25); }},
        {"select",
         [&] {
             return select({8, 6}, {30, 20});
         }},
        {"4/131 layers with selection", [&] { return several(-40); }},
    });
    replay();
}

TEST_F(TransformReplay, aLayerTransformCoversThePaperAndTheTransformedFrame) {
    openPicture();
    auto t = doLayerTransform(*A, tmFreeTransform, mmAnisotropic);
    ASSERT_TRUE(t);
    // Doubling the frame and moving it by 30 and 20 pushes it past the right and bottom edges of
    // the paper. The two ASSERT_GT lines make sure of that, as the test would prove nothing
    // otherwise.
    reshape(*t, 0, 2.0f, {30, 20});
    // The transformed frame has to be read now, because doTransformEnd takes the transform.
    sRect T;
    t->calcTransformRect(T);
    ASSERT_GT(T.x1, 48);
    ASSERT_GT(T.y1, 32);
    ASSERT_TRUE(doTransformEnd(*A, std::move(t), true));
    const CLayerData& l = *A->getLayerData(2);
    // An image position is the paper position plus viewPos, so the image starts on the paper at
    // -viewPos. With viewPos.x 5 and an image 60 wide it reaches from -5 to 55.
    const sRect img{-l.viewPos.x, -l.viewPos.y, -l.viewPos.x + l.imageTC->imageSize.x,
                    -l.viewPos.y + l.imageTC->imageSize.y};
    EXPECT_LE(img.x0, 0);
    EXPECT_LE(img.y0, 0);
    EXPECT_GE(img.x1, T.x1);
    EXPECT_GE(img.y1, T.y1);
    // The image may grow past the paper, but the size of the view must stay that of the paper.
    EXPECT_EQ(l.viewSize.x, 48);
    EXPECT_EQ(l.viewSize.y, 32);
}

// A frame moved by whole pixels (or not at all) copies the layer's pixels
// exactly, whatever the perspective ratio and the sampler: only a frame
// that really changes shape resamples.
TEST_F(TransformReplay, aWholePixelMoveCopiesThePixelsAtEveryRatioAndSampler) {
    struct Shift {
        int32_t dx, dy;
    };
    for (eMappingMethod mapping : {mmAnisotropic, mmIntegration})
        for (uint32_t ratio : {0u, 1u, 37u, 50u, 99u, 100u})
            for (Shift d : {Shift{0, 0}, Shift{1, 0}, Shift{-3, 2}, Shift{5, 7}})
                for (bool simple : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << "mapping " << int(mapping) << ", ratio " << ratio << ", by " << d.dx
                                 << "," << d.dy << ", simple " << simple);
                    // The picture is made anew for each of the 96 combinations (2 mappings, 6
                    // ratios, 4 shifts, 2 samplers), so no round works on pixels an earlier one
                    // has moved.
                    openPicture();
                    const CLayerData& before = *A->getLayerData(2);
                    // Reads the layer at a paper position. Positions outside the image give 0, so
                    // images of different size and viewPos can be compared, as the transform may
                    // change both.
                    auto pixel = [](const CLayerData& l, int32_t x, int32_t y) {
                        const int32_t lx = x + l.viewPos.x, ly = y + l.viewPos.y;
                        const sSize s = l.imageTC->imageSize;
                        const uint32_t c =
                            lx >= 0 && ly >= 0 && lx < s.x && ly < s.y ? l.imageTC->getColor(lx, ly) : 0u;
                        // Clear pixels are all alike, whatever colour they hold.
                        return c >> 24 == 0 ? 0u : c;
                    };
                    // The old pixels are copied before the transform, over the paper and 10 pixels
                    // around it: 68 columns by 52 rows, stored row by row.
                    std::vector<uint32_t> was;
                    for (int32_t y = -10; y < 42; ++y)
                        for (int32_t x = -10; x < 58; ++x) was.push_back(pixel(before, x, y));
                    auto t = doLayerTransform(*A, tmFreeTransform, mapping);
                    ASSERT_TRUE(t);
                    sFPos pts[4];
                    // The wanted frame goes to the event as separate points and the transform's
                    // own frame stays as it was. Through doTransformEnd the shift {0, 0} would
                    // count as unchanged and end as a cancel, and nothing would be copied.
                    for (size_t i = 0; i < 4; ++i)
                        pts[i] = {t->FFirstPoints[i].x + float(d.dx), t->FFirstPoints[i].y + float(d.dy)};
                    STransformEventParam p;
                    p.target = t->FTransformTarget;
                    p.mapping = mapping;
                    p.ratio = ratio;
                    p.simple = simple;
                    ASSERT_TRUE(eventFreeTransformEx(*A, std::move(t), pts, 4, p, true));
                    const CLayerData& after = *A->getLayerData(2);
                    size_t i = 0;
                    for (int32_t y = -10; y < 42; ++y)
                        for (int32_t x = -10; x < 58; ++x, ++i) {
                            // Looks back to where the pixel came from. With the shift {-3, 2}, the
                            // pixel at (10, 10) must equal the old one at (13, 8), which is entry
                            // (8 + 10) * 68 + 13 + 10 = 1247. A source outside the stored window
                            // must be clear, since the layer's paint lies well inside it.
                            const int32_t sx = x - d.dx, sy = y - d.dy;
                            const uint32_t want = sx >= -10 && sx < 58 && sy >= -10 && sy < 42
                                                      ? was[size_t((sy + 10) * 68 + sx + 10)]
                                                      : 0u;
                            ASSERT_EQ(pixel(after, x, y), want) << x << "," << y;
                        }
                }
}

// ---- the packets, against the record tables ----

std::vector<uint8_t> le16(uint16_t v) {
    // Low byte first whatever the machine: 131 gives 131, 0 and 258 gives 2, 1.
    return {uint8_t(v), uint8_t(v >> 8)};
}
// The bits of the float are copied into an integer and then sent low byte first. 9.5 is
// 0x41180000, so its bytes are 00 00 18 41.
std::vector<uint8_t> lef(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
void add(std::vector<uint8_t>& out, const std::vector<uint8_t>& b) {
    out.insert(out.end(), b.begin(), b.end());
}

// Compares recorded bytes with bytes put together by hand. The expected ones are written as plain
// numbers and not taken from the enums, so a changed enum value or field order shows up as a
// failure.
class TransformPacket : public TransformReplay {
protected:
    std::vector<uint8_t> stream() {
        CEventMngr& m = *A->recorder();
        std::vector<uint8_t> b(m.curLength);
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(m.readData(0, b.data(), uint32_t(b.size())), b.size());
        return b;
    }
    // The stream ends with exactly these bytes.
    void expectTail(const std::vector<uint8_t>& want) {
        // The set-up events come first in the stream, so only its end is compared. This must be
        // called right after the event in question, before another one is recorded.
        const std::vector<uint8_t> s = stream();
        // Without this the iterator below would point before the start of a stream that is too
        // short.
        ASSERT_GE(s.size(), want.size());
        EXPECT_EQ(std::vector<uint8_t>(s.end() - ptrdiff_t(want.size()), s.end()), want);
    }
    std::vector<uint8_t> points() const {
        std::vector<uint8_t> b;
        for (const sFPos& p : kPts) {
            add(b, lef(p.x));
            add(b, lef(p.y));
        }
        return b;
    }
};

TEST_F(TransformPacket, theThreePacketsHoldTheirFieldsInTableOrder) {
    openPicture();
    // One parameter block serves all three packets. Only target, mapping and simple change on the
    // way; ratio 60 and version 2 stay and must turn up in each packet.
    STransformEventParam p;
    p.simple = false;
    p.mapping = mmIntegration;
    p.ratio = 60;
    p.version = 2;

    // 4/80: {u16 layer, u8 method, u8 simple, u8 target, u8 mapping, u8
    // ratio, u8 version, u16 count, 4 bytes 0}, then the points.
    {
        auto t = doLayerTransform(*A, tmFreeTransform, mmIntegration);
        ASSERT_TRUE(t);
        p.target = transTargetLayer;
        ASSERT_TRUE(eventFreeTransformEx(*A, std::move(t), kPts, 4, p, true));
        std::vector<uint8_t> want{4, 80};
        add(want, le16(2));
        // In order: method 2, simple 0 for false, target 0 for the layer, mapping 1 for
        // mmIntegration, ratio 60, version 2.
        add(want, {2, 0, 0, 1, 60, 2});
        add(want, le16(4));
        add(want, {0, 0, 0, 0});
        add(want, points());
        expectTail(want);
    }
    // 10/33, the selection.
    ASSERT_TRUE(select({6, 4}, {26, 22}));
    {
        auto t = doSelectTransform(*A, mmAnisotropic);
        ASSERT_TRUE(t);
        p.target = transTargetSelection;
        p.mapping = mmAnisotropic;
        p.simple = true;
        ASSERT_TRUE(eventFreeTransformEx(*A, std::move(t), kPts, 4, p, true));
        std::vector<uint8_t> want{10, 33};
        add(want, le16(2));
        // Now simple is 1, the target is 1 for the selection and the mapping is 2 for
        // mmAnisotropic. The method is 2 again, although doSelectTransform is given none.
        add(want, {2, 1, 1, 2, 60, 2});
        add(want, le16(4));
        add(want, {0, 0, 0, 0});
        add(want, points());
        expectTail(want);
    }
    // 4/131: {u16 active, u8 method, u8 simple, u8 target, u8 mapping, u8
    // ratio, u8 version, u16 count, u16 list length, 2 bytes 0}, the list
    // (u16 each), the points.
    {
        const std::vector<int32_t> list{1, 2};
        auto t = doSelectedLayersTransform(*A, list, tmFreeTransform, mmAnisotropic);
        ASSERT_TRUE(t);
        // The selection made for the packet before is still there, so chosen layers are
        // transformed together with it. Without that selection this target could not be expected.
        ASSERT_EQ(t->FTransformTarget, transTargetBoth);
        p.target = transTargetBoth;
        p.mapping = mmAnisotropic;
        ASSERT_TRUE(eventSelectedLayersTransform(*A, std::move(t), list, kPts, 4, p, true));
        std::vector<uint8_t> want{4, 131};
        add(want, le16(2));
        add(want, {2, 1, 2, 2, 60, 2});
        add(want, le16(4));
        // The list length takes the first two of the four bytes that are zero in the other
        // packets, so the fixed part is 14 bytes in all three.
        add(want, le16(2));
        add(want, {0, 0});
        add(want, le16(1));
        add(want, le16(2));
        add(want, points());
        expectTail(want);
    }
}

// A hand-written 4/80 plays into a document as the recorded one did.
TEST_F(TransformPacket, aHandWrittenLayerPacketTransformsAsTheRecordedOne) {
    openPicture();
    auto t = doLayerTransform(*A, tmFreeTransform, mmAnisotropic);
    ASSERT_TRUE(t);
    // Left at its defaults. The bytes written below spell out simple 1, target 0, mapping 2, ratio
    // 100 and version 2, so if the defaults change, those bytes have to change with them.
    STransformEventParam p;
    ASSERT_TRUE(eventFreeTransformEx(*A, std::move(t), kPts, 4, p, true));
    const uint64_t recorded = doc_hash::documentHash(*A);

    hashes.clear();
    names.clear();
    // The same starting picture again: the two hashes can only agree if the packet meets exactly
    // what the recorded transform met.
    openPicture();
    std::vector<uint8_t> body;
    add(body, le16(2));
    add(body, {2, 1, 0, 2, 100, 2});
    add(body, le16(4));
    add(body, {0, 0, 0, 0});
    add(body, points());
    // The body goes in without the bytes for group and code. playLayer is told the code, and the
    // choice of that function stands for group 4.
    loadStream(*A, body);
    ASSERT_TRUE(A->recorder()->playLayer(80));
    EXPECT_EQ(doc_hash::documentHash(*A), recorded);
}

// ---- undo and redo ----

TEST_F(TransformReplay, undoGivesBackTheLayersAndTheMaskByteForByteAndRedoTheTransformedOnes) {
    openPicture();
    ASSERT_TRUE(select({6, 4}, {26, 22}));
    // Off the paper origin, so that the mask's position is put back too.
    ASSERT_TRUE(A->eventMoveActiveMask(3, 2, true));
    ASSERT_NE(A->masks()->getActiveMask()->viewPos, (TPoint{0, 0}));
    struct SCase {
        const char* name;
        std::function<std::unique_ptr<TSelectTransform>()> open;
    };
    const SCase cases[] = {
        {"mask (34)", [&] { return doSelectTransform(*A, mmAnisotropic); }},
        {"layer and mask (33)", [&] { return doLayerTransform(*A, tmFreeTransform, mmAnisotropic); }},
    };
    // Both cases run on the same document, and the second starts from what the first redid. That
    // is why the hashes to compare with are taken inside the loop.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = doc_hash::documentHash(*A);
        const uint64_t maskBefore = maskHash(*A->masks()->getActiveMask());
        ASSERT_TRUE(drive(c.open, 12, 1.1f, {2, 3}));
        const uint64_t after = doc_hash::documentHash(*A);
        // If the transform had changed nothing, an undo that did nothing would pass too.
        ASSERT_NE(after, before);
        int32_t index;
        sRect rect;
        uint16_t update;
        ASSERT_TRUE(A->eventLayerUndo(flow(), index, rect, update));
        EXPECT_EQ(doc_hash::documentHash(*A), before);
        EXPECT_EQ(maskHash(*A->masks()->getActiveMask()), maskBefore);
        ASSERT_TRUE(A->eventLayerRedo(flow(), index, rect, update));
        EXPECT_EQ(doc_hash::documentHash(*A), after);
    }
}

TEST_F(TransformReplay, anOpenTransformTellsWhetherItTakesTheSelectionAlong) {
    openPicture();
    EXPECT_FALSE(isTransformSelection(*A)) << "nothing open";
    struct SCase {
        const char* name;
        bool withSelection;
        std::function<std::unique_ptr<TSelectTransform>()> open;
        bool takesSelection;
    };
    const SCase cases[] = {
        {"layer alone", false, [&] { return doLayerTransform(*A, tmFreeTransform, mmAnisotropic); }, false},
        {"selection alone", true, [&] { return doSelectTransform(*A, mmAnisotropic); }, true},
        {"layer with selection", true, [&] { return doLayerTransform(*A, tmFreeTransform, mmAnisotropic); },
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made once, for the second case; the third finds it still there. The case without a
        // selection therefore has to come first in the table.
        if (c.withSelection && !A->hasActiveMaskImage()) {
            ASSERT_TRUE(select({6, 4}, {26, 22}));
        }
        std::unique_ptr<TSelectTransform> t = c.open();
        ASSERT_TRUE(t);
        ASSERT_TRUE(beginTransformPreview(*A, *t));
        EXPECT_EQ(isTransformSelection(*A), c.takesSelection);
        EXPECT_EQ(A->isTransformImage(), c.name != std::string("selection alone"));
        // The preview is ended while t still owns the transform, so the document does not keep
        // hold of one that has been destroyed.
        endTransformPreview(*A);
        EXPECT_FALSE(isTransformSelection(*A));
    }
}

TEST_F(TransformReplay, aTextLayerMovingWithTheActiveOneIsFound) {
    openPicture();
    EXPECT_FALSE(hasTransformTextLayer(*A, 2));
    SQlyHeader hdr;
    SBlkTextData text;
    makeTextPasteHeaders(hdr, text);
    ASSERT_TRUE(A->eventPasteNewTextLayer(hdr, "words", text, makeTextList(u"ab"), true));
    const int32_t textLayer = A->ActiveLayer();
    ASSERT_EQ(A->getLayerData(textLayer)->FLayerType, ltText);
    EXPECT_TRUE(hasTransformTextLayer(*A, textLayer));
    EXPECT_FALSE(hasTransformTextLayer(*A, 99)) << "a layer that is not there";
    A->selectLayer(2);
    A->EventLayerActive(flow(), 2);
    // The text layer still exists, but it is no longer chosen along with layer 2. Only layers that
    // move with the active one count, so the answer for layer 2 must be false again.
    A->deselectLayer(textLayer);
    EXPECT_FALSE(A->CanDragMove(textLayer));
    EXPECT_FALSE(hasTransformTextLayer(*A, 2));
}

// ---- ending without applying ----

TEST_F(TransformReplay, anUnchangedTransformEndsAsACancelAndRecordsNothing) {
    openPicture();
    ASSERT_TRUE(select({6, 4}, {26, 22}));
    const uint64_t before = doc_hash::documentHash(*A);
    const uint32_t events = A->recorder()->eventCnt;
    auto t = doLayerTransform(*A, tmFreeTransform, mmAnisotropic);
    ASSERT_TRUE(t);
    // Apply is asked for and the result is true, although nothing is applied. A caller learns from
    // the result only that the transform ended, not that an event was recorded.
    EXPECT_TRUE(doTransformEnd(*A, std::move(t), true));
    EXPECT_EQ(A->recorder()->eventCnt, events);
    EXPECT_EQ(doc_hash::documentHash(*A), before);
}

TEST_F(TransformReplay, cancelAfterDragsFlipsAndNumericEditsRestoresTheMaskExactly) {
    openPicture();
    // The selection away from the paper origin, so that its position counts.
    ASSERT_TRUE(select({6, 4}, {26, 22}));
    ASSERT_TRUE(A->eventMoveActiveMask(3, 2, true));
    const CMaskData& m0 = *A->masks()->getActiveMask();
    // Position and pixels are kept as values. Opening or cancelling a transform may replace the
    // mask's data, so the loop also fetches the mask again before it compares.
    const TPoint pos = m0.viewPos;
    const uint64_t pixels = maskHash(m0);
    const uint64_t before = doc_hash::documentHash(*A);
    const uint32_t events = A->recorder()->eventCnt;
    // The second round starts from the mask the first one restored, so even a small error left by
    // the first cancel would show.
    for (bool layerToo : {false, true}) {
        SCOPED_TRACE(layerToo);
        auto t = layerToo ? doLayerTransform(*A, tmFreeTransform, mmAnisotropic)
                          : doSelectTransform(*A, mmAnisotropic);
        ASSERT_TRUE(t);
        // The transform is driven directly here, without a preview. The order matters: the marker
        // under the point is found first, the command follows from it, and only then does the drag
        // start.
        t->setMarkerTypeInPos(t->FViewPoints[mtTopLeft], 4);
        t->SetTransformCommand(csNone);
        t->dragStart(t->FViewPoints[mtTopLeft]);
        t->transform(sFPos{t->FViewPoints[mtTopLeft].x - 5, t->FViewPoints[mtTopLeft].y + 3});
        t->dragEnd();
        t->flipHorizontal();
        t->flipVertical();
        EXPECT_TRUE(t->changeTransformParam(tcRotate, 0, 0, 0.4f));
        // Makes sure that the cancel below has real changes to take back.
        EXPECT_TRUE(t->FModify);
        EXPECT_TRUE(doTransformEnd(*A, std::move(t), false));
        const CMaskData& m = *A->masks()->getActiveMask();
        EXPECT_EQ(m.viewPos, pos);
        EXPECT_EQ(maskHash(m), pixels);
        EXPECT_EQ(doc_hash::documentHash(*A), before);
        EXPECT_EQ(A->recorder()->eventCnt, events);
    }
}

TEST_F(TransformReplay, cancellingAPureLayerTransformChangesNothing) {
    openPicture();
    const uint64_t before = doc_hash::documentHash(*A);
    auto t = doLayerTransform(*A, tmFreeTransform, mmAnisotropic);
    ASSERT_TRUE(t);
    // The picture has no selection, so the transform must not have taken one along.
    EXPECT_EQ(t->FTransformTarget, transTargetLayer);
    reshape(*t, 40, 0.5f, {4, 4});
    EXPECT_TRUE(doTransformEnd(*A, std::move(t), false));
    EXPECT_EQ(doc_hash::documentHash(*A), before);
}

TEST_F(TransformReplay, aSelectionTargetIsRefusedForChosenLayers) {
    openPicture();
    ASSERT_TRUE(select({6, 4}, {26, 22}));
    const uint64_t before = doc_hash::documentHash(*A);
    const uint32_t events = A->recorder()->eventCnt;
    STransformEventParam p;
    p.target = transTargetSelection;
    auto t = doSelectTransform(*A, mmAnisotropic);
    ASSERT_TRUE(t);
    reshape(*t, 10, 1, {1, 1});
    // The points and the layer list are sound, so the target is the only reason to refuse. The
    // first call also takes over an open transform, and the mask must be as it was after the
    // refusal.
    EXPECT_FALSE(eventSelectedLayersTransform(*A, std::move(t), {1, 2}, kPts, 4, p, true));
    EXPECT_FALSE(eventSelectedLayersTransform(*A, nullptr, {1, 2}, kPts, 4, p, false));
    EXPECT_EQ(doc_hash::documentHash(*A), before);
    EXPECT_EQ(A->recorder()->eventCnt, events);
}

// ---- failures ----

TEST_F(TransformReplay, runningOutOfMemoryPutsEverythingBackAndRecordsNothing) {
    openPicture();
    ASSERT_TRUE(select({6, 4}, {26, 22}));
    A->selectLayer(1);
    A->selectLayer(2);
    const uint64_t before = doc_hash::documentHash(*A);
    const uint32_t events = A->recorder()->eventCnt;
    struct Restore {
        // The fail point lives outside the test, so it is switched off by a destructor. Left on,
        // it would make transforms in later tests fail.
        ~Restore() { setTransformFailAtLayer(-1); }
    } restore;
    for (int32_t failAt : {0, 1}) {
        SCOPED_TRACE(failAt);
        setTransformFailAtLayer(failAt);
        EXPECT_FALSE(drive([&] { return doSelectedLayersTransform(*A, tmFreeTransform); }, 20, 1, {2, 2}));
        EXPECT_EQ(doc_hash::documentHash(*A), before);
        EXPECT_EQ(A->recorder()->eventCnt, events);
    }
}

// Adds nothing of its own; it only lists the damaged packets under a separate suite name.
class DamagedTransformPacket : public TransformPacket {};

TEST_F(DamagedTransformPacket, isRefusedWithTheDocumentUnchanged) {
    const float inf = INFINITY, nan = NAN;
    struct SCase {
        const char* name;
        uint8_t group, code;
        uint8_t target;
        uint16_t count;
        sFPos first;
    };
    // Each row breaks one thing in a packet that is otherwise sound. The target byte is 0 for a
    // layer, 1 for the selection and 2 for both, so 7 is unknown, and 1 is known but not accepted
    // in 4/80.
    const SCase cases[] = {
        {"4/80 eleven points", 4, 80, 0, 11, {1, 1}},
        {"4/80 infinite corner", 4, 80, 0, 4, {inf, 1}},
        {"10/33 not-a-number corner", 10, 33, 2, 4, {1, nan}},
        {"4/80 with a selection target", 4, 80, 1, 4, {1, 1}},
        {"10/33 unknown target", 10, 33, 7, 4, {1, 1}},
        {"4/131 eleven points", 4, 131, 0, 11, {1, 1}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        hashes.clear();
        names.clear();
        openPicture();
        ASSERT_TRUE(select({6, 4}, {26, 22}));
        const uint64_t before = doc_hash::documentHash(*A);
        std::vector<uint8_t> body;
        add(body, le16(2));
        add(body, {2, 1, c.target, 2, 100, 2});
        add(body, le16(c.count));
        // 4/131 carries a layer list: its length 1, two zero bytes, then layer 2. The other
        // packets have four zero bytes here.
        if (c.code == 131) {
            add(body, le16(1));
            add(body, {0, 0});
            add(body, le16(2));
        } else {
            add(body, {0, 0, 0, 0});
        }
        // All the points announced are really written, eleven of them too, so the packet is
        // refused for its count and not for being cut short. The first point comes from the case,
        // the rest go round kPts.
        for (uint16_t i = 0; i < c.count; ++i) {
            const sFPos pt = i == 0 ? c.first : kPts[i % 4];
            add(body, lef(pt.x));
            add(body, lef(pt.y));
        }
        loadStream(*A, body);
        CEventMngr& m = *A->recorder();
        EXPECT_FALSE(c.group == 4 ? m.playLayer(c.code) : m.playSelect(c.code));
        EXPECT_EQ(doc_hash::documentHash(*A), before);
    }
}

} // namespace

namespace {

// A file that cannot be opened gives an empty vector; the test asserts that the bytes are not
// empty, so a missing seed fails and does not pass as a packet that stops.
std::vector<uint8_t> readSeed(const std::string& name) {
    std::vector<uint8_t> b;
    FILE* f = std::fopen((std::string(zulFixturesDir()) + "/playpackets/" + name).c_str(), "rb");
    if (!f) return b;
    // An int and not a char, so that the byte 0xFF can be told from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
}

// The transform seeds of the packet fuzz target: the sound one plays every
// packet, changing the picture; the damaged ones stop at their packet with
// the picture as it was.
TEST_F(TransformPacket, theFuzzSeedsPlayOrStopAsMeant) {
    // events is how many packets must have played. The damaged seeds expect 0, so they have to
    // stop at their first packet.
    const struct {
        const char* name;
        bool selection; // played on the picture with a selection
        bool plays;
        uint32_t events;
    } seeds[] = {
        {"transform_layer_packets.bin", false, true, 2},
        {"transform_packets.bin", true, true, 3},
        {"damaged_transform_points.bin", false, false, 0},
        {"damaged_transform_nan.bin", true, false, 0},
    };
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.name);
        hashes.clear();
        names.clear();
        // The seeds are fixed bytes made for this picture, so a change to the layers in
        // openPicture can make them play differently.
        openPicture();
        if (s.selection) {
            ASSERT_TRUE(select({6, 4}, {26, 22}));
        }
        const std::vector<uint8_t> bytes = readSeed(s.name);
        ASSERT_FALSE(bytes.empty());
        // Taken after the selection is made, so that the comparison at the end sees only what the
        // seed did.
        const uint64_t before = doc_hash::documentHash(*A);
        loadStream(*A, bytes);
        const SPlayDriverResult res = playAll(*A->recorder());
        EXPECT_EQ(res.ok, s.plays);
        EXPECT_EQ(res.events, s.events);
        if (s.plays)
            EXPECT_NE(doc_hash::documentHash(*A), before);
        else
            EXPECT_EQ(doc_hash::documentHash(*A), before);
    }
}

} // namespace
