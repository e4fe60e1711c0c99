// The filter worker frame: how ranges are cut into bands, a banded routine
// that gives the same bytes at any thread count, and a failing worker that
// ends its routine with false and the layer unwritten.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "filters/FilterUtil4.h"
#include "filters/FilterUtil5.h"
#include "fltTestSupport.h"
#include "image/TrueCnvs.h"
#include "image/pixelThreads.h"
#include "image/vtcComposite.h"

namespace {

// Each band gets the whole-number quotient of rows and the last one also takes the remainder:
// 10..20 in three bands gives 3, 3 and 4 rows. With more bands than rows the quotient is 0, so
// 0..3 in five leaves four empty bands and puts all three rows in the last. A count of 0 acts as
// 1, and an empty range still yields the requested number of empty bands.
TEST(FltThreadBands, rowsAreCutAsTheWorkersTakeThem) {
    const struct {
        int32_t first, end, count;
        std::vector<SFltBand> want;
    } cases[] = {
        {0, 3, 2, {{0, 1}, {1, 3}}},
        {0, 3, 5, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 3}}},
        {10, 20, 3, {{10, 13}, {13, 16}, {16, 20}}},
        {4, 9, 1, {{4, 9}}},
        {4, 9, 0, {{4, 9}}},
        {5, 5, 2, {{5, 5}, {5, 5}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitFilterBands(c.first, c.end, c.count), c.want)
            << c.first << ".." << c.end << "/" << c.count;
}

TEST(FltThreadManager, runsEveryBodyOnceAndRefusesAnEmptyList) {
    TFilterThreadManager m;
    EXPECT_FALSE(m.execute()) << "nothing started";
    CPixelThreadsScope threads(4);
    // Atomic because the bodies may add to it from several threads at once.
    std::atomic<int32_t> sum{0};
    for (int32_t i = 1; i <= 10; ++i) m.add([&sum, i] { sum += i; });
    // An empty function is not queued, so the count below stays at 10.
    m.add({});
    EXPECT_EQ(m.count(), 10);
    EXPECT_TRUE(m.execute());
    EXPECT_EQ(sum.load(), 55);
    // Running drains the list, so the same manager would refuse a second execute until something
    // is added again.
    EXPECT_EQ(m.count(), 0);
}

// The banded test routine: each row of dstRect averaged over a horizontal
// run of 5 flow pixels into a scratch image, rows cut into bands; the layer
// is written only once every band has finished. data0 = a row whose band
// throws (-1: none).
bool bandedBlur(sFlt4Params* p, const void* record, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != kFltObj2Size) return false;
    const int32_t failRow = static_cast<const sFltObj2*>(record)->data0.all;
    const sRect r = p->dstRect;
    // The scratch image has its origin at the corner of dstRect, hence the subtraction of r.x0 and
    // r.y0 wherever it is addressed.
    TMTC out(r.x1 - r.x0, r.y1 - r.y0);
    const TMTC& src = *p->flowTC;
    const int32_t w = src.m_dwWidth;
    // Bands share src for reading and write disjoint rows of out, so they need no lock. A pixel
    // depends only on src and its own position, which is why the cuts between bands cannot change
    // the result.
    const bool ok = runFilterBands(r.y0, r.y1, [&](int32_t y0, int32_t y1) {
        if (failRow >= y0 && failRow < y1) throw std::runtime_error("band failed");
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x) {
                uint32_t s[4] = {0, 0, 0, 0};
                for (int32_t i = -2; i <= 2; ++i) {
                    // Columns past an edge repeat the edge pixel: at x = 0 the five taps read
                    // columns 0, 0, 0, 1 and 2.
                    const sBGRA c{
                        .all = *reinterpret_cast<const uint32_t*>(src.seek(std::clamp(x + i, 0, w - 1), y))};
                    for (int k = 0; k < 4; ++k) s[k] += (&c.B)[k];
                }
                sBGRA o;
                // The division truncates, and a sum of at most 5 * 255 = 1275 keeps the quotient
                // within a byte.
                for (int k = 0; k < 4; ++k) (&o.B)[k] = uint8_t(s[k] / 5);
                *reinterpret_cast<uint32_t*>(out.seek(x - r.x0, y - r.y0)) = o.all;
            }
    });
    // Leaving before the write loop is what keeps the layer unchanged after a failure, even if
    // other bands had finished their rows.
    if (!ok) return false;
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const uint32_t wgt = p->fnEffectMask(p->maskData, &p->layerPos, x, y);
            if (wgt)
                putPixelMixAlpha(p->layerTC->seekPixelNC(x, y),
                                 *reinterpret_cast<const uint32_t*>(out.seek(x - r.x0, y - r.y0)), wgt);
        }
    return true;
}

std::vector<uint32_t> blurredAt(int32_t threads, const sBox& selection) {
    // The thread count holds for the lifetime of this scope, so it has to be in place before
    // EventFilter runs the bands.
    CPixelThreadsScope scope(threads);
    FltDocument doc(97, 61);
    doc.select(selection, 255);
    CFlt4Core core(&doc.win, doc.flow(), 0, bandedBlur);
    sFltObj2 r{};
    r.data0.all = -1;
    EXPECT_TRUE(core.EventFilter(2, r));
    return pixelsOf(*doc.layer().imageTC);
}

TEST(FltThreads, aBandedRoutineGivesTheSameBytesAtAnyThreadCount) {
    ScopedUiServices ui;
    const sBox sel{3, 2, 90, 57};
    const auto one = blurredAt(1, sel);
    EXPECT_EQ(blurredAt(2, sel), one);
    EXPECT_EQ(blurredAt(8, sel), one);

    // The same rows computed in one plain loop.
    FltDocument doc(97, 61);
    // This document is built like the one in blurredAt but never filtered, so its flow and layer
    // still hold the input pixels.
    const TMTC& flow = *doc.flow()->m_image;
    for (int32_t y = 0; y < 61; ++y)
        for (int32_t x = 0; x < 97; ++x) {
            uint32_t want = doc.layer().imageTC->getColor(x, y);
            // The selection's far edges are exclusive: 3 + 90 = 93 and 2 + 57 = 59. Pixels outside
            // must keep their original colour.
            if (x >= 3 && x < 93 && y >= 2 && y < 59) {
                uint32_t s[4] = {0, 0, 0, 0};
                for (int32_t i = -2; i <= 2; ++i) {
                    const uint32_t c =
                        *reinterpret_cast<const uint32_t*>(flow.seek(std::clamp(x + i, 0, 96), y));
                    for (int k = 0; k < 4; ++k) s[k] += (c >> (8 * k)) & 0xFF;
                }
                const uint32_t avg = (s[0] / 5) | (s[1] / 5) << 8 | (s[2] / 5) << 16 | (s[3] / 5) << 24;
                sBGRA d{.all = want};
                // The weight 255 matches the value the selection was filled with.
                putPixelMixAlpha(&d, avg, 255);
                want = d.all;
            }
            ASSERT_EQ(one[size_t(y) * 97 + x], want) << x << "," << y;
        }
}

TEST(FltThreads, aFailingWorkerEndsTheRoutineWithFalseAndTheLayerUnwritten) {
    ScopedUiServices ui;
    for (int32_t threads : {1, 3}) {
        SCOPED_TRACE(threads);
        CPixelThreadsScope scope(threads);
        FltDocument doc(50, 40);
        // Clears the undo list so that the count of 0 checked below can only be broken by the
        // failed filter.
        doc.P->disposeUndoAll();
        const auto before = pixelsOf(*doc.layer().imageTC);
        const uint32_t len = doc.P->recorder()->curLength;
        CFlt4Core core(&doc.win, doc.flow(), 0, bandedBlur);
        sFltObj2 r{};
        // Row 30 lies inside the 40-row picture, so the band that holds it throws, whether there
        // is one band or three.
        r.data0.all = 30;
        EXPECT_FALSE(core.EventFilter(2, r));
        EXPECT_FALSE(core.Updates(&r, kFltObj2Size));
        EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
        EXPECT_EQ(doc.P->recorder()->curLength, len);
        EXPECT_EQ(doc.P->undoMngr()->getUndoCnt(), 0);
        EXPECT_TRUE(ui.ui.messages.empty()) << "the routine shows nothing";
    }
    // The command tells the user, through the UI services.
    reportFilterFailure();
    ASSERT_EQ(ui.ui.messages.size(), 1u);
    EXPECT_EQ(ui.ui.messages[0], kFilterFailedText);
}

} // namespace
