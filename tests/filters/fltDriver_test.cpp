// The filter driver over a real document: what an apply records and keeps
// for undo, what replay leaves alone, which pixels a routine may write, the
// live preview and its restore, and the area handed to the merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "filters/FilterUtil4.h"
#include "filters/blurFilters.h"
#include "fltTestSupport.h"
#include "image/pixelOps.h"

namespace {

// The test routine: the colour of every weighted pixel inverted, put over
// it at its weight with its alpha kept.
bool invertRoutine(sFlt4Params* p, const void*, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != 0) return false;
    for (int32_t y = p->dstRect.y0; y < p->dstRect.y1; ++y)
        for (int32_t x = p->dstRect.x0; x < p->dstRect.x1; ++x) {
            const uint32_t w = p->fnEffectMask(p->maskData, &p->layerPos, x, y);
            if (w == 0) continue;
            const uint32_t src = *reinterpret_cast<const uint32_t*>(p->flowTC->seek(x, y));
            pixelPutAlpha(p->layerTC->seekPixelNC(x, y), src ^ 0x00FFFFFFu, w);
        }
    return true;
}

// Makes every pixel of the rectangle opaque red.
bool paintRoutine(sFlt4Params* p, const void*, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != 0) return false;
    for (int32_t y = p->dstRect.y0; y < p->dstRect.y1; ++y)
        for (int32_t x = p->dstRect.x0; x < p->dstRect.x1; ++x) p->layerTC->setPixel(x, y, 0xFFFF0000u);
    return true;
}

// Paints the box in its record (layer pixels) opaque red inside the
// operation rectangle; with the record's fail flag it then reports failure.
struct SBoxRecord {
    sRect box;
    bool fail;
};
bool paintBoxRoutine(sFlt4Params* p, const void* record, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != int32_t(sizeof(SBoxRecord))) return false;
    const SBoxRecord& r = *static_cast<const SBoxRecord*>(record);
    for (int32_t y = std::max(r.box.y0, p->dstRect.y0); y < std::min(r.box.y1, p->dstRect.y1); ++y)
        for (int32_t x = std::max(r.box.x0, p->dstRect.x0); x < std::min(r.box.x1, p->dstRect.x1); ++x)
            p->layerTC->setPixel(x, y, 0xFFFF0000u);
    return !r.fail;
}

bool failingRoutine(sFlt4Params* p, const void*, int32_t) {
    return isFlt4ParamsValid(p) && false;
}

// What the invert routine makes of the layer, computed pixel by pixel from
// the image before it and the selection's byte at each paper position.
std::vector<uint32_t> invertedByHand(const std::vector<uint32_t>& before, int32_t w, int32_t h,
                                     const CMaskData* mask) {
    std::vector<uint32_t> out = before;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t m = 255;
            if (mask && mask->hasMask()) m = std::max(mask->getMaskValue(x, y), 0);
            if (m == 0) continue;
            sBGRA px{.all = before[size_t(y) * w + x]};
            const sBGRA inv{.all = px.all ^ 0x00FFFFFFu};
            // Colour moves toward the inverse by m / 255, alpha stays.
            for (int c = 0; c < 3; ++c) {
                uint8_t* d = &px.B + c;
                const int32_t s = (&inv.B)[c];
                *d = uint8_t(*d + (((s - *d) * m) / 255));
            }
            out[size_t(y) * w + x] = px.all;
        }
    return out;
}

class FltDriver : public ::testing::Test {
protected:
    ScopedUiServices ui;
    FltDocument doc;
    CEventMngr& rec() { return *doc.P->recorder(); }
};

TEST_F(FltDriver, anApplyRecordsOneEventAndOneFilterUndoStep) {
    doc.P->disposeUndoAll();
    const auto before = pixelsOf(*doc.layer().imageTC);
    const uint32_t events = rec().eventCnt;
    CFlt4Core core(&doc.win, doc.flow(), 0, invertRoutine);
    ASSERT_TRUE(core.CheckParams());
    ASSERT_TRUE(core.EventFilter(81));
    const auto after = pixelsOf(*doc.layer().imageTC);
    EXPECT_EQ(after, invertedByHand(before, 40, 30, nullptr));

    EXPECT_EQ(rec().eventCnt, events + 1);
    ASSERT_EQ(doc.P->undoMngr()->getUndoCnt(), 1);
    EXPECT_EQ(doc.P->undoMngr()->undoList.getAt(0)->cmdName, udcnImageFilter);
    EXPECT_EQ(int(udcnImageFilter), 6);
    EXPECT_EQ(core.FBkupTC, nullptr) << "the undo step owns the backup";
    EXPECT_EQ(doc.win.modifiedCalls, 1);
    ASSERT_EQ(doc.win.merges.size(), 1u);

    int32_t index = 0;
    sRect r{};
    uint16_t update = 0;
    ASSERT_TRUE(doc.P->eventLayerUndo(nullptr, index, r, update));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    ASSERT_TRUE(doc.P->eventLayerRedo(nullptr, index, r, update));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), after);
    EXPECT_TRUE(ui.ui.messages.empty());
}

TEST_F(FltDriver, replayChangesThePixelsAloneAndTouchesNothingElse) {
    FltDocument twin;
    CFlt4Core applied(&twin.win, twin.flow(), 0, invertRoutine);
    ASSERT_TRUE(applied.EventFilter(81));

    doc.P->disposeUndoAll();
    doc.P->setModifiedFlag(false);
    const uint32_t len = rec().curLength, events = rec().eventCnt;
    CFlt4Core core(&doc.win, doc.flow(), 0, invertRoutine, false);
    ASSERT_TRUE(core.EventFilter(81));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), pixelsOf(*twin.layer().imageTC));
    EXPECT_EQ(rec().curLength, len);
    EXPECT_EQ(rec().eventCnt, events);
    EXPECT_EQ(doc.P->undoMngr()->getUndoCnt(), 0);
    EXPECT_FALSE(doc.P->isModified());
    EXPECT_EQ(doc.win.modifiedCalls, 0);
    EXPECT_TRUE(doc.win.merges.empty());
    // The flow image follows the filtered layer.
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(doc.flow()->m_image->seek(3, 4)),
              doc.layer().imageTC->getColor(3, 4));
}

TEST_F(FltDriver, onlySelectedPixelsInsideTheOperationRectangleChange) {
    // A selection of full, partial and zero bytes inside (6, 5) .. (20, 14).
    doc.select({6, 5, 14, 9}, 255);
    CMaskData* mask = doc.P->getActiveMaskData();
    for (int32_t y = 5; y < 14; ++y)
        for (int32_t x = 6; x < 20; ++x)
            mask->maskTC->setPixel(x, y, uint8_t((x * 3 + y) % 4 == 0 ? 0 : x * 13));
    const auto before = pixelsOf(*doc.layer().imageTC);
    CFlt4Core core(&doc.win, doc.flow(), 0, invertRoutine);
    ASSERT_TRUE(core.CheckParams());
    EXPECT_EQ(core.FMaskRect, (sRect{6, 5, 20, 14}));
    // A caller's rectangle cuts the operation rectangle; one that misses it
    // leaves nothing to do.
    sFlt4Params p;
    const sRect cut{0, 0, 8, 8};
    ASSERT_TRUE(makeFlt4Params(p, core, &cut));
    EXPECT_EQ(p.dstRect, (sRect{6, 5, 8, 8}));
    const sRect away{30, 20, 35, 25};
    ASSERT_TRUE(makeFlt4Params(p, core, &away));
    EXPECT_FALSE(isFlt4ParamsValid(&p));
    EXPECT_FALSE(core.Filter(nullptr, 0, &away));
    ASSERT_TRUE(core.EventFilter(81));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), invertedByHand(before, 40, 30, mask));
}

TEST_F(FltDriver, aSelectionOutsideTheLayerDoesNothing) {
    doc.select({2, 2, 4, 4});
    doc.P->getActiveMaskData()->viewPos = {-60, 0}; // its bytes now lie right of the layer
    const auto before = pixelsOf(*doc.layer().imageTC);
    const uint32_t len = rec().curLength;
    CFlt4Core core(&doc.win, doc.flow(), 0, invertRoutine);
    EXPECT_FALSE(core.CheckParams());
    EXPECT_FALSE(core.EventFilter(81));
    EXPECT_FALSE(core.Updates(nullptr, 0));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    EXPECT_EQ(rec().curLength, len);
    EXPECT_TRUE(doc.win.merges.empty());

    CFlt4Core missing(&doc.win, doc.flow(), 7, invertRoutine);
    EXPECT_FALSE(missing.CheckParams());
}

TEST_F(FltDriver, previewAndRecoveryGiveBackTheBackupExactly) {
    const auto before = pixelsOf(*doc.layer().imageTC);
    CFlt4Core core(&doc.win, doc.flow(), 0, invertRoutine);
    EXPECT_FALSE(core.Revert()) << "nothing to revert before a preview";
    EXPECT_FALSE(core.FDirty);
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);

    ASSERT_TRUE(core.Updates(nullptr, 0));
    EXPECT_TRUE(core.FDirty);
    const auto shown = pixelsOf(*doc.layer().imageTC);
    EXPECT_EQ(shown, invertedByHand(before, 40, 30, nullptr));
    // A second pass starts again from the unfiltered layer.
    ASSERT_TRUE(core.Updates(nullptr, 0));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), shown);

    sRect r{};
    ASSERT_TRUE(core.Recovery(&r));
    EXPECT_EQ(r, (sRect{0, 0, 40, 30}));
    EXPECT_FALSE(core.FDirty);
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), pixelsOf(*core.FBkupTC));
    EXPECT_FALSE(core.Recovery());
    // A size the routine does not take previews nothing.
    EXPECT_FALSE(core.Updates(nullptr, 4));
    EXPECT_FALSE(core.FDirty);
}

// The layer's pixels with the box painted red, the rest from before.
std::vector<uint32_t> withRedBox(std::vector<uint32_t> v, int32_t w, const sRect& b) {
    for (int32_t y = b.y0; y < b.y1; ++y)
        for (int32_t x = b.x0; x < b.x1; ++x) v[size_t(y) * w + x] = 0xFFFF0000u;
    return v;
}

// Every mipmap level as a full rebuild from the layer would make it.
void expectMipmapsCurrent(CLayerData& layer) {
    std::vector<std::vector<uint32_t>> now;
    for (int32_t l = 1; l < LAYER_MIPMAP_COUNT; ++l) now.push_back(pixelsOf(*layer.getMipmapImage(l)));
    layer.updateMipmapCaches();
    for (int32_t l = 1; l < LAYER_MIPMAP_COUNT; ++l)
        EXPECT_EQ(pixelsOf(*layer.getMipmapImage(l)), now[size_t(l - 1)]) << "level " << l;
}

// A preview puts back only the tiles the last one changed, and the
// mipmaps follow both the put-back tiles and the new ones.
TEST(FltDriverPreview, eachPassRestoresWhatTheLastChangedAndTheMipmapsFollow) {
    ScopedUiServices ui;
    FltDocument doc{200, 150};
    doc.layer().updateMipmapCaches(); // painted without them
    const auto before = pixelsOf(*doc.layer().imageTC);
    CFlt4Core core(&doc.win, doc.flow(), 0, paintBoxRoutine);
    const struct {
        SBoxRecord rec;
        sRect tiles;
    } passes[] = {{{{10, 10, 40, 30}, false}, {0, 0, 64, 32}},
                  {{{150, 100, 170, 120}, false}, {128, 96, 192, 128}},
                  {{{190, 140, 260, 200}, false}, {160, 128, 200, 150}},
                  {{{5, 5, 5, 9}, false}, {0, 0, 0, 0}}};
    for (const auto& pass : passes) {
        ASSERT_TRUE(core.Updates(&pass.rec, int32_t(sizeof pass.rec)));
        sRect shown = pass.rec.box;
        intersectRect(shown, sRect{0, 0, 200, 150});
        EXPECT_EQ(pixelsOf(*doc.layer().imageTC), withRedBox(before, 200, shown));
        EXPECT_EQ(core.FChangedRect, pass.tiles);
        expectMipmapsCurrent(doc.layer());
    }
    ASSERT_TRUE(core.Updates(&passes[1].rec, int32_t(sizeof(SBoxRecord))));
    ASSERT_TRUE(core.Recovery());
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    expectMipmapsCurrent(doc.layer());
}

// A routine that wrote part of its work and then failed shows nothing: the
// layer is the backup again, and no restore is pending.
TEST(FltDriverPreview, aRoutineThatFailsHalfwayLeavesTheLayerAsItWas) {
    ScopedUiServices ui;
    FltDocument doc{100, 70};
    doc.layer().updateMipmapCaches(); // painted without them
    const auto before = pixelsOf(*doc.layer().imageTC);
    CFlt4Core core(&doc.win, doc.flow(), 0, paintBoxRoutine);
    const SBoxRecord good{{0, 0, 20, 20}, false}, bad{{30, 30, 90, 60}, true};
    ASSERT_TRUE(core.Updates(&good, int32_t(sizeof good)));
    EXPECT_FALSE(core.Updates(&bad, int32_t(sizeof bad)));
    EXPECT_FALSE(core.FDirty);
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    expectMipmapsCurrent(doc.layer());
    EXPECT_FALSE(core.Recovery());
}

// Inverts the colour of every pixel of its rectangle grown by six, in
// place: it reads what it writes and writes beyond what it was asked for.
bool invertWithMarginRoutine(sFlt4Params* p, const void*, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != 0) return false;
    const sRect& d = p->dstRect;
    const sSize s = p->layerTC->imageSize;
    for (int32_t y = std::max(d.y0 - 6, 0); y < std::min(d.y1 + 6, s.y); ++y)
        for (int32_t x = std::max(d.x0 - 6, 0); x < std::min(d.x1 + 6, s.x); ++x)
            p->layerTC->seekPixelNC(x, y)->all ^= 0x00FFFFFFu;
    return true;
}

// A part preview runs beside the layer: the layer, a canvas preview on it
// and the pending restore stay as they were, and each part starts again
// from the unfiltered layer wherever the last one wrote.
TEST(FltDriverPreview, aPartPreviewNeverWritesTheLayer) {
    ScopedUiServices ui;
    FltDocument doc{200, 150};
    const auto before = pixelsOf(*doc.layer().imageTC);
    CFlt4Core core(&doc.win, doc.flow(), 0, invertWithMarginRoutine);
    const auto part = [&](const sRect& r) {
        std::vector<uint32_t> got;
        const bool ok = core.FilterPart(nullptr, 0, r, [&](const CBlockVMTC& img) {
            for (int32_t y = r.y0; y < r.y1; ++y)
                for (int32_t x = r.x0; x < r.x1; ++x) got.push_back(img.getColor(x, y));
        });
        EXPECT_TRUE(ok);
        return got;
    };
    const auto invertedPart = [&](const sRect& r) {
        std::vector<uint32_t> want;
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x) want.push_back(before[size_t(y * 200 + x)] ^ 0x00FFFFFFu);
        return want;
    };
    // The second part lies in the first one's margin, the third past the
    // tiles of both.
    const sRect parts[] = {{10, 10, 60, 40}, {60, 40, 120, 90}, {130, 100, 200, 150}};
    for (const sRect& r : parts) EXPECT_EQ(part(r), invertedPart(r));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    EXPECT_FALSE(core.FDirty);
    EXPECT_FALSE(core.Recovery()) << "nothing shows on the canvas";

    ASSERT_TRUE(core.Updates(nullptr, 0));
    const auto shown = pixelsOf(*doc.layer().imageTC);
    const sRect changed = core.FChangedRect;
    for (const sRect& r : parts) EXPECT_EQ(part(r), invertedPart(r));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), shown);
    EXPECT_EQ(core.FChangedRect, changed);
    ASSERT_TRUE(core.Recovery());
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);

    // A routine that fails hands nothing to read.
    CFlt4Core failing(&doc.win, doc.flow(), 0, failingRoutine);
    bool read = false;
    EXPECT_FALSE(failing.FilterPart(nullptr, 0, parts[0], [&](const CBlockVMTC&) { read = true; }));
    EXPECT_FALSE(read);
    CFlt4Core unbound;
    EXPECT_FALSE(unbound.FilterPart(nullptr, 0, parts[0], [&](const CBlockVMTC&) { read = true; }));
    EXPECT_FALSE(read);
}

// The blur's part preview copies the unfiltered layer only over the tiles
// it reaches, the part and the blur's radius round it, and still gives the
// bytes of the blur of the whole layer there: at the middle, across a tile
// edge after a pan, and at the layer's corner.
TEST(FltDriverPreview, aBlurPartCopiesOnlyTheTilesItReaches) {
    ScopedUiServices ui;
    constexpr int32_t W = 900, H = 700;
    FltDocument doc{W, H};
    const auto before = pixelsOf(*doc.layer().imageTC);
    const float sigma = 4;
    sFltObj2 rec{};
    std::memcpy(&rec.data0, &sigma, 4);
    const int32_t r = fltGaussianBlurReach(&rec, kFltObj2Size, W, H);
    ASSERT_EQ(r, 12);
    FltDocument whole{W, H};
    {
        CFlt4Core all(&whole.win, whole.flow(), 0, fltGaussianBlur4, false);
        ASSERT_TRUE(all.Filter(&rec, kFltObj2Size));
    }
    const auto blurred = pixelsOf(*whole.layer().imageTC);

    CFlt4Core core(&doc.win, doc.flow(), 0, fltGaussianBlur4, false);
    const sRect parts[] = {{400, 300, 500, 380}, {430, 340, 530, 420}, {0, 0, 90, 60}};
    for (const sRect& part : parts) {
        SCOPED_TRACE(part.x0);
        std::vector<uint32_t> got, want;
        ASSERT_TRUE(core.FilterPart(&rec, kFltObj2Size, part, [&](const CBlockVMTC& img) {
            for (int32_t y = part.y0; y < part.y1; ++y)
                for (int32_t x = part.x0; x < part.x1; ++x) got.push_back(img.getColor(x, y));
        }));
        for (int32_t y = part.y0; y < part.y1; ++y)
            for (int32_t x = part.x0; x < part.x1; ++x) want.push_back(blurred[size_t(y * W + x)]);
        EXPECT_EQ(got, want);
        // Every tile the copy holds lies within the reach of a part so far.
        const CBlockVMTC& copy = *core.FPartTC;
        const int32_t unit = copy.BLOCK_UNIT;
        for (int32_t row = 0; row * unit < H; ++row)
            for (int32_t col = 0; col * unit < W; ++col) {
                const SBlockPack* pk = copy.blockAt(col, row);
                if (!pk || !pk->commit) continue;
                const bool reached = std::any_of(std::begin(parts), &part + 1, [&](const sRect& q) {
                    return col * unit < q.x1 + r && (col + 1) * unit > q.x0 - r && row * unit < q.y1 + r &&
                           (row + 1) * unit > q.y0 - r;
                });
                EXPECT_TRUE(reached) << "tile " << col << "," << row;
            }
    }
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
}

TEST_F(FltDriver, anApplyAfterAPreviewFiltersTheLayerAsItWasUnderAPartialSelection) {
    doc.select({6, 5, 14, 9}, 255);
    CMaskData* mask = doc.P->getActiveMaskData();
    for (int32_t y = 5; y < 14; ++y)
        for (int32_t x = 6; x < 20; ++x) mask->maskTC->setPixel(x, y, uint8_t(40 + x * 9));
    const auto before = pixelsOf(*doc.layer().imageTC);
    const auto want = invertedByHand(before, 40, 30, mask);
    CFlt4Core core(&doc.win, doc.flow(), 0, invertRoutine);
    // Two previews, then the apply: the preview's partial mix must not be
    // mixed again.
    ASSERT_TRUE(core.Updates(nullptr, 0));
    ASSERT_TRUE(core.Updates(nullptr, 0));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want);
    ASSERT_TRUE(core.EventFilter(81));
    EXPECT_FALSE(core.FDirty);
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want);
}

TEST_F(FltDriver, aFailingRoutineRecordsNothingAndShowsNothing) {
    doc.P->disposeUndoAll();
    const auto before = pixelsOf(*doc.layer().imageTC);
    const uint32_t len = rec().curLength;
    CFlt4Core core(&doc.win, doc.flow(), 0, failingRoutine);
    ASSERT_TRUE(core.CheckParams());
    EXPECT_FALSE(core.EventFilter(81));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    EXPECT_EQ(rec().curLength, len);
    EXPECT_EQ(doc.P->undoMngr()->getUndoCnt(), 0);
    EXPECT_EQ(doc.win.modifiedCalls, 0);
    EXPECT_TRUE(ui.ui.messages.empty());
    EXPECT_TRUE(ui.ui.warnings.empty());
    EXPECT_NE(core.FBkupTC, nullptr) << "the backup stays the driver's";
}

TEST_F(FltDriver, theMergeCoversOldAndNewContentOnThePaperWithinTheSelection) {
    // An empty layer lying 8 right and 4 down of its image origin.
    CLayerData& l = doc.layer();
    l.imageTC->ClearAll();
    l.viewPos = {8, 4};
    doc.P->RefreshFlow(*doc.flow(), 0, false);
    doc.select({10, 10, 5, 5});
    CFlt4Core core(&doc.win, doc.flow(), 0, paintRoutine);
    ASSERT_TRUE(core.CheckParams());
    EXPECT_EQ(core.FMaskRect, (sRect{18, 14, 23, 19})) << "layer image coordinates";
    ASSERT_TRUE(core.EventFilter(81));
    ASSERT_EQ(doc.win.merges.size(), 1u);
    EXPECT_EQ(doc.win.merges[0], (sRect{10, 10, 15, 15})) << "paper coordinates";

    // Content before and after: the union, still cut to the selection.
    doc.win.merges.clear();
    l.imageTC->setPixel(9, 5, 0xFF000000u); // paper (1, 1)
    CFlt4Core again(&doc.win, doc.flow(), 0, paintRoutine);
    ASSERT_TRUE(again.EventFilter(81));
    ASSERT_EQ(doc.win.merges.size(), 1u);
    EXPECT_EQ(doc.win.merges[0], (sRect{10, 10, 15, 15}));
}

TEST_F(FltDriver, anEmptyLayerThatStaysEmptyAsksForNoMerge) {
    doc.layer().imageTC->ClearAll();
    doc.P->RefreshFlow(*doc.flow(), 0, false);
    CFlt4Core core(&doc.win, doc.flow(), 0, invertRoutine);
    ASSERT_TRUE(core.EventFilter(81));
    EXPECT_TRUE(doc.win.merges.empty());
    EXPECT_EQ(doc.win.modifiedCalls, 1);
}

TEST(FltDriverNumbers, roundHalfAwayRoundsTiesAwayFromZero) {
    const struct {
        double in;
        int64_t out;
    } cases[] = {{0.5, 1}, {1.5, 2}, {2.5, 3}, {-0.5, -1}, {-2.5, -3}, {2.49, 2}, {-2.49, -2}, {0.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(roundHalfAway(c.in), c.out) << c.in;
}

} // namespace

namespace {

// A host whose documents keep no history.
class NoHistory : public PlayHost {
public:
    NoHistory() : m_prev(setPaperHost(this)) {}
    ~NoHistory() override { setPaperHost(m_prev); }
    int32_t undoMax() override { return 0; }

private:
    IPaperHost* m_prev;
};

TEST_F(FltDriver, withoutAHistoryTheFilterIsAppliedAndRecordedAndTheBackupFreed) {
    NoHistory host;
    ASSERT_TRUE(doc.P->dispatchUndoCount());
    ASSERT_FALSE(doc.P->isUndoEnable());
    const auto before = pixelsOf(*doc.layer().imageTC);
    const uint32_t events = rec().eventCnt;
    CFlt4Core core(&doc.win, doc.flow(), 0, invertRoutine);
    ASSERT_TRUE(core.EventFilter(81));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), invertedByHand(before, 40, 30, nullptr));
    EXPECT_EQ(rec().eventCnt, events + 1);
    EXPECT_FALSE(core.PushUndo());
    core.Destroy();
    EXPECT_EQ(core.FBkupTC, nullptr);
    EXPECT_FALSE(core.CheckParams());
}

TEST_F(FltDriver, aDirectRunIsRefreshedIntoTheFlowAndTheView) {
    CFlt4Core core(&doc.win, doc.flow(), 0, paintRoutine, false);
    const sRect part{2, 2, 6, 5};
    ASSERT_TRUE(core.Filter(nullptr, 0, &part));
    EXPECT_EQ(doc.layer().imageTC->getColor(3, 3), 0xFFFF0000u);
    EXPECT_NE(*reinterpret_cast<const uint32_t*>(doc.flow()->m_image->seek(3, 3)), 0xFFFF0000u);
    refreshLayerAfterFilter(doc.flow(), &doc.win, 0);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(doc.flow()->m_image->seek(3, 3)), 0xFFFF0000u);
    EXPECT_EQ(doc.win.viewUpdates, 1);
    EXPECT_EQ(doc.win.repaints, 1);
    EXPECT_EQ(doc.layer().imageTC->getColor(6, 3), pixelsOf(*core.FBkupTC)[3 * 40 + 6]) << "outside the cut";
}

} // namespace
