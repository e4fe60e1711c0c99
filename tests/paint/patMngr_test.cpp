// Patterns, screentone patterns, the tone preset list and its working copy,
// and the pattern block header.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/patBlockHeader.h"
#include "paint/patMngr.h"
#include "paintTestSupport.h"
#include "platform/Bytes.h"

namespace {

// Both factors are odd, so no value repeats within a row or column of fewer than 256 pixels, and a
// lookup that is off by one pixel shows up. For example, (3,2) holds 21 + 26 = 47, while larger
// channels wrap modulo 256.
TChannel gradientChannel(int32_t w, int32_t h) {
    TChannel ch(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) *ch.seek(x, y) = uint8_t((x * 7 + y * 13) & 255);
    return TChannel(ch);
}

// The cell size in pixels is dpi / line, so 300 dpi at 40 lines gives 7.5. The name and genName
// keep the defaults of SToneAttr, and tests that need them set them afterwards.
SToneAttr toneAttr(int32_t pattern, float dpi, float line, float percent, float degree, int32_t band) {
    SToneAttr a;
    a.pattern = pattern;
    a.dpi = dpi;
    a.line = line;
    a.percent = percent;
    a.degree = degree;
    a.band = band;
    return a;
}

// 4-connected groups of non-zero bytes.
int32_t countDots(const TChannel& ch) {
    // Neighbours are not looked up across the border, so a dot cut by the tile's edge counts once
    // for each separate piece.
    const int32_t w = ch.m_dwWidth, h = ch.m_dwHeight;
    std::vector<int32_t> seen(size_t(w * h), 0);
    int32_t groups = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // A group is counted at its first pixel in row order. The fill below then marks the
            // rest of it, so that later pixels of the same dot are skipped here.
            if (ch.getColor(x, y) == 0 || seen[size_t(y * w + x)]) continue;
            ++groups;
            std::vector<std::array<int32_t, 2>> stack{{x, y}};
            seen[size_t(y * w + x)] = 1;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                const int32_t d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& s : d) {
                    const int32_t nx = cx + s[0], ny = cy + s[1];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || ch.getColor(nx, ny) == 0) continue;
                    if (seen[size_t(ny * w + nx)]) continue;
                    // Marked when pushed, not when popped, so a pixel that several neighbours
                    // reach goes on the stack only once.
                    seen[size_t(ny * w + nx)] = 1;
                    stack.push_back({nx, ny});
                }
            }
        }
    return groups;
}

} // namespace

TEST(Pattern, OffsetsRunOppositeWaysForTheTwoKinds) {
    CToneMngr m;
    const TChannel ch = gradientChannel(16, 8);
    const TPoint ofs{3, 0};
    auto pat = m.createPattern(ch, 100, &ofs);
    ASSERT_TRUE(pat);
    // An image pattern adds its offset: canvas column 0 reads pattern column 3.
    for (int32_t y = 0; y < 8; ++y) EXPECT_EQ(pat->getValue(0, y), ch.getColor(3, y));
    // Wrapped both ways, also far from the origin.
    EXPECT_EQ(pat->getValue(-4, -1), ch.getColor(15, 7));
    // The sum 2000000003 still fits in 32 bits, and since 2000000000 is a multiple of 16 it lands
    // on column 3.
    EXPECT_EQ(pat->getValue(2000000000, 5), ch.getColor(int32_t((2000000003ll) % 16), 5));
    pat->Fnega = true;
    // Negation is applied to the value read: (3,2) holds 47, so 208 comes back.
    EXPECT_EQ(pat->getValue(0, 2), 255 - ch.getColor(3, 2));

    auto tone = m.createTone(toneAttr(tptRound, 300, 40, 30, 20, 5), true, nullptr);
    ASSERT_TRUE(tone);
    tone->ofs = ofs;
    // A screentone subtracts its offset, so the same {3, 0} reads column -3 of the generator. The
    // comparison works because the manager's generator holds this tone's cell.
    for (int32_t y = 0; y < 8; ++y) EXPECT_EQ(tone->getValue(0, y), m.generator()->getTone(-3, y));
    // Offsets far out of range wrap instead of overflowing.
    tone->ofs = {INT32_MIN, INT32_MAX};
    (void)tone->getValue(INT32_MAX, INT32_MIN);
}

TEST(Pattern, ZoomRanges) {
    CPat8 img(300, 100, PAT_FLAGS_IMAGE);
    // The lower end is 1000 div the shorter side: 1000 / 100 = 10.
    EXPECT_EQ(img.getZoomRange(), (sRange{10, 200}));
    CPat8Tone tone;
    tone.toneAttr = toneAttr(tptRound, 600, 60, 10, 0, 0);
    // At 600 dpi and 60 lines the cell is 10 pixels, so zooms of 35 to 1275 percent stand for
    // cells of 3.5 to 127.5 pixels.
    EXPECT_EQ(tone.getZoomRange(), (sRange{35, 1275}));
    // The editor's range of the same tone, which outside zooms are held to.
    EXPECT_EQ(tone.getAllowedZoomRange(), (sRange{35, 200}));
    // setZoom returns the zoom it settled on. It clamps to the allowed range and not to the wider
    // one, which is why 100000 ends at 200 and not at 1275.
    EXPECT_EQ(tone.setZoom(0), 35);
    EXPECT_EQ(tone.setZoom(100000), 200);
    // No resolution: nothing divides by zero, the zoom stays usable.
    tone.toneAttr.dpi = 0.0f;
    EXPECT_EQ(tone.getZoomRange(), (sRange{0, 0}));
    EXPECT_EQ(tone.setZoom(-7), 1);
    // A pattern too small for its own minimum still gets a range that holds.
    CPat8 tiny(4, 4, PAT_FLAGS_IMAGE);
    // 1000 div 4 is 250, above the upper limit of 200. The lower end falls back to 100, so that
    // the range does not turn upside down.
    EXPECT_EQ(tiny.getAllowedZoomRange(), (sRange{100, 200}));
}

TEST(Pattern, BlockHeadersMatchTheRecordTable) {
    CPat8 img(300, 100, PAT_FLAGS_IMAGE);
    img.Fnega = true;
    img.zoom = 150;
    img.ofs = {-2, 7};
    TPatBlockHeader expect{};
    const uint8_t head[] = {8,    0,    0,    0,    0, 0, 2, 0, 0x02, 0x01, 0, 0, 150, 0, 0, 0,
                            0xFE, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0x2C, 0x01, 0, 0, 100, 0, 0, 0};
    // Only the first 32 bytes come from the table. The rest of the expected header stays zero, so
    // the comparison also demands zeros in the tail of an image pattern's header.
    std::copy(std::begin(head), std::end(head), expect.begin());
    EXPECT_EQ(makePatternBlockHeader(img), expect);
    EXPECT_EQ(readBlockHeaderFields(expect.data()).flags, 258u);

    CPat8Tone tone;
    // These numbers have exact float representations, so the header can be compared bit by bit and
    // read back with plain equality.
    tone.toneAttr = toneAttr(tptDiamond, 300.0f, 60.0f, 12.5f, 45.0f, 10);
    tone.toneAttr.genName = true;
    TPatBlockHeader h = makeToneBlockHeader(tone);
    // The name length is not part of makeToneBlockHeader's work: the caller stores it in a second
    // step, and it ends up in byte 4.
    setBlockHeaderNameLength(h, 14);
    EXPECT_EQ(h[2], 1);
    EXPECT_EQ(h[4], 14);
    EXPECT_EQ(getLE32(&h[8]), 1u);
    EXPECT_EQ(getLE32(&h[24]), 64u);
    EXPECT_EQ(getLE32(&h[40]), 8u);
    EXPECT_EQ(getLE32(&h[44]), 0x43960000u); // 300.0f
    EXPECT_EQ(getLE32(&h[48]), 0x42700000u); // 60.0f
    EXPECT_EQ(getLE32(&h[52]), 0x41480000u); // 12.5f
    EXPECT_EQ(getLE32(&h[56]), 0x42340000u); // 45.0f
    EXPECT_EQ(getLE32(&h[60]), 10u);
    for (int i = 64; i < 72; ++i) EXPECT_EQ(h[size_t(i)], 0);
    SToneAttr back;
    back.name = "kept";
    // The header carries no name, so reading it must fill the attributes and leave the name
    // already in the target alone.
    toneAttrFromBlockHeader(h.data(), back);
    EXPECT_EQ(back.pattern, tptDiamond);
    EXPECT_EQ(back.dpi, 300.0f);
    EXPECT_EQ(back.percent, 12.5f);
    EXPECT_EQ(back.band, 10);
    EXPECT_TRUE(back.genName);
    EXPECT_EQ(back.name, "kept");
}

TEST(ToneMngr, WorkingCopyFollowsTheCurrentPatternAtItsZoom) {
    CToneMngr m;
    const TChannel ch = gradientChannel(64, 64);
    ASSERT_EQ(m.appendPattern(ch, 50, nullptr), 0);
    ASSERT_EQ(m.appendPattern(ch, 100, nullptr), 1);
    // Set before pattern 1 becomes current, because the working copy takes the flag over when it
    // is built.
    static_cast<CPat8*>(m.getPattern(1))->Fnega = true;
    EXPECT_EQ(m.setCurPat(0), 0);
    auto* work = static_cast<CPat8*>(m.modifiedPattern());
    ASSERT_NE(work, nullptr);
    // Zoom 50 turns 64 pixels into 32. The scaling is now in the pixels themselves, so the copy's
    // own zoom has to be 100 or it would count twice.
    EXPECT_EQ(work->size, (sSize{32, 32}));
    EXPECT_EQ(work->zoom, 100);
    EXPECT_FALSE(work->Fnega);
    EXPECT_EQ(m.setCurPat(7), 1); // clamped
    // Fetched again after setCurPat, which builds the working copy for the newly chosen pattern.
    work = static_cast<CPat8*>(m.modifiedPattern());
    EXPECT_EQ(work->size, (sSize{64, 64}));
    EXPECT_TRUE(work->Fnega);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(work->memCH.getColor(x, y), ch.getColor(x, y));
    // The stored bytes above are not inverted; the negation happens during the lookup. (5,9) holds
    // 35 + 117 = 152, so full strength gives 103.
    EXPECT_EQ(m.effectScreenTone(5, 9, 255), 255 - ch.getColor(5, 9));
}

TEST(ToneMngr, EffectScreenToneWeighsByTheWorkingCopy) {
    CToneMngr m;
    EXPECT_EQ(m.effectScreenTone(3, 4, 77), 77); // no working copy
    TChannel full(8, 8);
    full.PixelFill(255);
    ASSERT_EQ(m.appendPattern(full, 100, nullptr), 0);
    m.setCurPat(0);
    EXPECT_EQ(m.effectScreenTone(0, 0, 255), 255);
    EXPECT_EQ(m.effectScreenTone(0, 0, 128), 128);
    const TChannel ch = gradientChannel(8, 8);
    ASSERT_EQ(m.appendPattern(ch, 100, nullptr), 1);
    m.setCurPat(1);
    // ofsPos is added to the canvas position before the lookup, so canvas row 3 reads pattern row
    // 4 below.
    m.ofsPos = {2, 1};
    for (uint32_t v : {0u, 1u, 100u, 254u, 255u})
        for (int32_t x = -3; x < 10; ++x) {
            // Adding 16 keeps the left side of % positive: x = -3 gives 15 % 8 = 7, the same
            // column as -1 wrapped.
            const uint32_t t = ch.getColor((x + 2 + 16) % 8, 4);
            // Multiplying by 32897 and shifting by 23 divides by 255, rounding down, for products
            // up to 255 * 255, and it still fits in 32 bits. With v = 100 and x = 0, t is 66 and
            // 6600 / 255 gives 25.
            ASSERT_EQ(m.effectScreenTone(x, 3, v), uint8_t((v * t * 32897u) >> 23));
        }
    // After reset the last working copy still applies.
    const uint8_t before = m.effectScreenTone(1, 1, 200);
    m.reset();
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.effectScreenTone(1, 1, 200), before);
}

TEST(ToneMngr, ScreentoneWorkingCopyUsesTheZoomedCell) {
    CToneMngr m;
    const SToneAttr a = toneAttr(tptRound, 300, 40, 40, 30, 4);
    ASSERT_EQ(m.appendTone(a, true, nullptr), 0);
    // Written to the field before setCurPat, which is the call that turns the zoom into a working
    // copy.
    m.getPattern(0)->zoom = 200;
    m.setCurPat(0);
    auto* work = static_cast<CPat8Tone*>(m.modifiedPattern());
    ASSERT_NE(work, nullptr);
    // A screentone is zoomed through its resolution and not by resampling: 300 dpi at 200 percent
    // becomes 600, and 600 / 40 gives a 15-pixel cell.
    EXPECT_EQ(work->toneAttr.dpi, 600.0f);
    EXPECT_NEAR(m.generator()->cellSize(), 15.0f, 0.2f);
    // A second maker, built straight from the zoomed cell, gives values independent of the
    // manager. At full strength effectScreenTone returns the tone value itself, so the two can be
    // compared directly.
    CToneMaker direct;
    ASSERT_TRUE(direct.buildTone(a.pattern, a.band, 15.0f, a.degree, a.percent));
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(m.effectScreenTone(x, y, 255), direct.getTone(x, y));
}

TEST(ToneMngr, OutsideZoomsNeverGiveAnEmptyWorkingCopy) {
    CToneMngr m;
    const TChannel ch = gradientChannel(20, 20);
    ASSERT_EQ(m.appendPattern(ch, 0, nullptr), 0);
    EXPECT_EQ(m.getPattern(0)->zoom, 50); // 1000 div 20
    // A zoom set on the field directly, as a careless caller might.
    m.getPattern(0)->zoom = 0;
    // Taken literally, zoom 0 would shrink 20 pixels to none, and the lookup would have no size to
    // wrap positions by. The copy must keep at least one pixel.
    m.setCurPat(0);
    ASSERT_NE(m.modifiedPattern(), nullptr);
    EXPECT_GE(m.modifiedPattern()->size.x, 1);
    (void)m.effectScreenTone(7, 7, 255);
}

TEST(ToneMngr, AToneThatCannotBeBuiltLeavesNoWorkingCopy) {
    CToneMngr m;
    ASSERT_EQ(m.appendTone(toneAttr(tptRound, 300, 40, 50, 0, 0), true, nullptr), 0);
    // Taken with its stored image, as a file would give it: never built.
    TChannel stored(64, 64);
    stored.PixelFill(9);
    // 400 dpi at 2 lines means a 200-pixel cell. The append still succeeds, since the stored image
    // is accepted as it is; the failure only comes when setCurPat has to build the tone.
    ASSERT_EQ(m.appendTone(toneAttr(tptRound, 400, 2, 50, 0, 0), false, &stored), 1);
    // A buildable tone goes first, so that there is a working copy which the failed build must
    // drop instead of leaving stale.
    m.setCurPat(0);
    ASSERT_NE(m.modifiedPattern(), nullptr);
    m.setCurPat(1);
    EXPECT_EQ(m.modifiedPattern(), nullptr);
    // With no working copy the value passes through unweighted. This differs from reset, which
    // leaves the last copy in force.
    EXPECT_EQ(m.effectScreenTone(4, 4, 180), 180);
}

TEST(ToneMngr, DeletingKeepsTheRightPatternCurrent) {
    CToneMngr m;
    for (int i = 0; i < 3; ++i) m.appendPattern(8, 8, 4.0f, 1.0f);
    m.setCurPat(2);
    // The pointer identifies the pattern while its index shifts. It stays usable because this
    // object is not deleted until the last step.
    const CPatObj* second = m.getPattern(1);
    ASSERT_TRUE(m.deletePattern(2));
    // Deleting the current pattern at the end of the list moves the choice to the new last one.
    EXPECT_EQ(m.curIndex(), 1);
    EXPECT_EQ(m.curPattern(), second);
    ASSERT_TRUE(m.deletePattern(0)); // before the current one
    // Removing an earlier entry must lower the index by one, or the next pattern would silently
    // become current.
    EXPECT_EQ(m.curIndex(), 0);
    EXPECT_EQ(m.curPattern(), second);
    EXPECT_FALSE(m.deletePattern(5));
    ASSERT_TRUE(m.deletePattern(0));
    // An emptied list has index -1, and the working copy goes too, unlike after reset.
    EXPECT_EQ(m.curIndex(), -1);
    EXPECT_EQ(m.modifiedPattern(), nullptr);
    EXPECT_EQ(m.curPattern(), nullptr);
}

TEST(ToneMngr, MakeDefaultGivesTwoDotPatterns) {
    CToneMngr m;
    int32_t changes = 0;
    m.FOnChange = [&](CPatMngrBase&) { ++changes; };
    ASSERT_TRUE(m.makeDefault());
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(m.curIndex(), 0);
    // Building the defaults notifies listeners but must not count as a user's change.
    EXPECT_FALSE(m.Modified());
    EXPECT_GT(changes, 0);
    const auto* a = static_cast<const CPat8*>(m.getPattern(0));
    const auto* b = static_cast<const CPat8*>(m.getPattern(1));
    EXPECT_EQ(a->size, (sSize{64, 64}));
    EXPECT_EQ(b->size, (sSize{64, 64}));
    // That is one dot per 64 pixels of area, against one per 256 in the second pattern.
    EXPECT_EQ(countDots(a->memCH), 64);
    EXPECT_EQ(countDots(b->memCH), 16);
    EXPECT_TRUE(a->enable);
    EXPECT_EQ(a->flags, PAT_FLAGS_IMAGE);
    // The first dot sits around spacing * sqrt(2) / 2.
    EXPECT_GT(a->memCH.getColor(5, 5), 0);
    // The gap near the corner pins the phase: the formula gives about 5.7 for a spacing of 8 and
    // 11.3 for 16, so (1,1) must stay empty while (5,5) and (11,11) are inked.
    EXPECT_EQ(a->memCH.getColor(1, 1), 0);
    EXPECT_GT(b->memCH.getColor(11, 11), 0);
}

TEST(ToneMngr, DuplicatesAndAttributeChanges) {
    CToneMngr m;
    ASSERT_EQ(m.appendTone(toneAttr(tptLine, 300, 30, 50, 45, 0), true, nullptr), 0);
    m.getPattern(0)->setName("line");
    const int32_t id = m.getPattern(0)->Fid;
    ASSERT_EQ(m.duplicateTone(0), 1);
    const CPat8Tone* copy = m.getToneObj(1);
    ASSERT_NE(copy, nullptr);
    // A duplicate keeps the name but gets its own id, and it shares the manager's one generator
    // instead of owning another.
    EXPECT_NE(copy->Fid, id);
    EXPECT_EQ(copy->Fname, "line");
    EXPECT_EQ(copy->toneMaker, m.generator());
    EXPECT_EQ(m.duplicateTone(9), -1);

    SToneAttr b = toneAttr(tptSquare, 300, 50, 20, 10, 2);
    b.name = "square";
    EXPECT_TRUE(m.changeToneAttr(0, b, true));
    // Changing the attributes gives the tone a new id, so an id kept from before no longer matches
    // it.
    EXPECT_NE(m.getPattern(0)->Fid, id);
    EXPECT_EQ(m.getPattern(0)->Fname, "square");
    EXPECT_FALSE(m.changeToneAttr(0, toneAttr(tptSquare, 300, 1, 20, 10, 2), false)); // 300 px cell
    // A refused change leaves the old attributes whole: line is still 50 and not 1.
    EXPECT_EQ(m.getToneObj(0)->toneAttr.line, 50.0f);
    EXPECT_EQ(m.createTone(toneAttr(tptRound, 0, 40, 20, 0, 0), true, nullptr), nullptr);

    const TChannel ch = gradientChannel(8, 8);
    ASSERT_EQ(m.appendPattern(ch, 100, nullptr), 2);
    // Index 2 holds an image pattern. The tone-only calls must turn it down by kind and not just
    // by range, while renaming works for both kinds.
    EXPECT_EQ(m.getToneObj(2), nullptr);
    EXPECT_FALSE(m.changeToneAttr(2, b, false));
    EXPECT_TRUE(m.changeName(2, "img"));
    EXPECT_FALSE(m.changeName(3, "none"));
}

TEST(ToneMngr, TonePreviewAndImageDrawing) {
    CToneMngr m;
    auto tone = m.createTone(toneAttr(tptRound, 400, 50, 30, 0, 3), true, nullptr);
    ASSERT_TRUE(tone);
    TMTC img(70, 70);
    img.fillAll(0x11223344u);
    // The rectangle is x, y, width and height, so it ends at column and row 35 and its negative
    // corner is clipped.
    tone->drawImage(img, {-5, -5, 40, 40});
    for (int32_t y = 0; y < 70; y += 3)
        for (int32_t x = 0; x < 70; x += 3) {
            const sBGRA p = *img.pixelAt(x, y);
            EXPECT_EQ(p.A, 0x11);
            if (x < 35 && y < 35)
                EXPECT_EQ(p.B, 255 - m.generator()->getTone(x, y));
            else
                EXPECT_EQ(p.B, 0x44);
        }
    tone->drawPreview(img, {0, 0, 70, 70});
    for (int32_t y = 0; y < 70; y += 5)
        for (int32_t x = 0; x < 70; x += 5) {
            // The preview comes from the tone's stored 64 by 64 image, repeated over the 70
            // pixels, and not from the generator.
            const uint8_t v = tone->memCH.getColor(x % 64, y % 64);
            EXPECT_EQ(img.pixelAt(x, y)->R, uint8_t(~v));
        }

    const TChannel ch = gradientChannel(10, 6);
    auto pat = m.createPattern(ch, 100, nullptr);
    img.fillAll(0xFF000000u);
    pat->drawImageRepeat(img, {2, 3, 25, 13});
    for (int32_t y = 0; y < 70; ++y)
        for (int32_t x = 0; x < 70; ++x) {
            const bool in = x >= 2 && x < 27 && y >= 3 && y < 16;
            // Here the tiling starts at the rectangle's corner, so (12,3) shows pattern pixel
            // (0,0) again. The remainders are only taken inside the rectangle, where they cannot
            // be negative.
            ASSERT_EQ(img.pixelAt(x, y)->G, in ? 255 - ch.getColor((x - 2) % 10, (y - 3) % 6) : 0)
                << x << "," << y;
        }
}

TEST(ToneMngr, ScreentonePutsPaintThroughTheInstalledManager) {
    CToneMngr m;
    ASSERT_EQ(m.appendTone(toneAttr(tptRound, 300, 40, 50, 15, 6), true, nullptr), 0);
    m.setCurPat(0);
    TStroke stroke(0);
    // Must be set before setupStrokePutFunctions, which chooses the put functions from the
    // stroke's settings.
    stroke.m_bUseTone = true;
    painttest::ScopedRecorder rec;
    rec.ctx.tone = &m;
    setupStrokePutFunctions(rec.ctx, &stroke);
    // Replaced after the setup, so that the recorder is what stays in the slot. The outer put
    // chosen above still runs and hands its weighted alpha to it.
    rec.ctx.slots.innerPut32 = painttest::recordInner32;
    TMTC img(4, 4);
    for (int32_t x = 0; x < 4; ++x) strokePutSlots().SetPixelEx4(img.pixelAt(x, 1), x, 1, 0x123456u, 200);
    std::vector<painttest::Call> want;
    for (int32_t x = 0; x < 4; ++x) {
        const uint32_t v = m.effectScreenTone(x, 1, 200);
        // A pixel whose weight comes out as 0 must not reach the inner put at all.
        if (v > 0) want.push_back({-1, -1, 0x123456u, v});
    }
    EXPECT_EQ(rec.rec.calls, want) << painttest::show(rec.rec.calls);
}

TEST(ToneMngr, ModifiedAndLastPathNotify) {
    CToneMngr m;
    int32_t changes = 0;
    m.FOnChange = [&](CPatMngrBase&) { ++changes; };
    m.setModified(false);
    // Setting the flag notifies even when the new value is false.
    EXPECT_EQ(changes, 1);
    m.setLastPath("/a");
    m.setLastPath("/a");
    // The second call with the same path changes nothing and stays silent, so the two calls add
    // one notification.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(m.LastPath(), "/a");
}
