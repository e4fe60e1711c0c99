/*
 * Spreads from a start point to side-by-side neighbours, never diagonally, one row span at a time.
 * start takes a seed, findSpan widens it to the whole run, fillSpan writes that run into the
 * result channel, and scanRow queues seeds in the rows above and below. The result channel is both
 * the output and the record of visited pixels, so the loop ends only because each written value is
 * non-zero. The subclasses change how a pixel is compared or ruled out and leave the loop alone.
 */
#include "paint/seedFill.h"

#include <algorithm>
#include <new>

// ======================================================================
// CSeedFillCore

CSeedFillCore::CSeedFillCore(int32_t capacity) {
    try {
        seeds.resize(size_t(std::max(capacity, 0)));
    } catch (const std::bad_alloc&) {
        // An empty list makes start return false, so a failed allocation needs no flag of its own.
        seeds.clear();
    }
}

bool CSeedFillCore::push(const sPos& p) {
    const int32_t cap = capacity();
    if (seedCount >= cap) {
        overflow = true;
        return false;
    }
    int32_t at = seedHead + seedCount;
    // One subtraction is enough, as head and count are both below the capacity here: with capacity
    // 8, head 6 and count 3 the seed goes to slot 1.
    if (at >= cap) at -= cap;
    seeds[size_t(at)] = p;
    seedMax = std::max(seedMax, ++seedCount);
    return true;
}

bool CSeedFillCore::takeOldest(sPos& p) {
    if (seedCount <= 0) return false;
    p = seeds[size_t(seedHead)];
    if (++seedHead >= capacity()) seedHead = 0;
    --seedCount;
    return true;
}

bool CSeedFillCore::start(const sPos& point, int32_t limit) {
    if (limit > 0) limitVal = limit;
    overflow = false;
    seedHead = seedCount = seedMax = 0;
    if (seeds.empty()) return false;
    if (point.x < clipRect.x0 || point.x >= clipRect.x1 || point.y < clipRect.y0 || point.y >= clipRect.y1)
        return false;
    // Must run before the first span, since it sets the key colour and turns FFillRect inside out
    // for the min and max steps below.
    if (!prepareFill(point)) return false;
    push(point);
    sPos seed;
    while (!overflow && takeOldest(seed)) {
        SSpan span{};
        const int32_t n = findSpan(seed, span);
        // Several spans can queue seeds for the same run; the first one taken fills it and the
        // rest end here.
        if (n <= 0) continue;
        FFillRect.x0 = std::min(FFillRect.x0, span.x);
        FFillRect.y0 = std::min(FFillRect.y0, seed.y);
        FFillRect.x1 = std::max(FFillRect.x1, span.x + span.n - 1);
        FFillRect.y1 = std::max(FFillRect.y1, seed.y);
        fillSpan(span.x, seed.y, n);
        scanRow(seed.y - 1, span);
        scanRow(seed.y + 1, span);
    }
    // A stopped fill skips finishFill, so the channel keeps the plain values of fillSpan.
    if (overflow) return true;
    return finishFill();
}

int32_t CSeedFillCore::findSpan(sPos& seed, SSpan& span) {
    if (!fillable(seed.x, seed.y)) return 0;
    int32_t right = seed.x;
    while (right + 1 < clipRect.x1 && fillable(right + 1, seed.y)) ++right;
    int32_t left = seed.x;
    while (left - 1 >= clipRect.x0 && fillable(left - 1, seed.y)) --left;
    seed.x = left;
    span = {left, right - left + 1};
    return span.n;
}

// Looks only at the columns under the span. A run reaching further to either side still gets one
// seed, because findSpan later widens it in both directions.
bool CSeedFillCore::scanRow(int32_t y, const SSpan& span) {
    if (span.x < clipRect.x0 || span.x >= clipRect.x1 || y < clipRect.y0 || y >= clipRect.y1) return false;
    const int32_t end = std::min(span.x + span.n, clipRect.x1);
    int32_t runStart = -1;
    for (int32_t x = span.x; x < end; ++x) {
        if (fillable(x, y)) {
            if (runStart < 0) runStart = x;
        } else if (runStart >= 0) {
            push(sPos{runStart, y});
            runStart = -1;
        }
    }
    // A run that touches the end of the span has no closing pixel to trigger the push in the loop.
    if (runStart >= 0) push(sPos{runStart, y});
    return true;
}

// ======================================================================
// CSeedFillTC

CSeedFillTC::CSeedFillTC(int32_t capacity, const TMTC& image, TChannel& result, const sRect& clip)
    : CSeedFillCore(capacity), imageTC(image), maskTC(result) {
    // Only pixels that both the image and the result channel hold.
    clipRect = {std::max(clip.x0, 0), std::max(clip.y0, 0),
                std::min({clip.x1, image.m_dwWidth, result.m_dwWidth}),
                std::min({clip.y1, image.m_dwHeight, result.m_dwHeight})};
}

bool CSeedFillTC::isFilled(int32_t x, int32_t y) const {
    return maskTC.getColor(x, y) != 0;
}

// Writes how close each pixel is to the key: at limit 10, distance 0 gives 255, distance 4 gives
// 153 and distance 10 gives 1. The 64-bit arithmetic keeps the product with 255 from overflowing
// at large limits, and the limit must be positive as it is the divisor.
void CSeedFillTC::fillSpan(int32_t x, int32_t y, int32_t n) {
    uint8_t* d = channelPixelAddr(maskTC, x, y);
    const int64_t lim = limitVal;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t v = (lim - colorDistance(x + i, y)) * 255 / lim;
        // Every filled pixel stays non-zero, also at the limit itself.
        d[i] = v <= 1 ? 1 : uint8_t(std::min<int64_t>(v, 255));
    }
}

int32_t CSeedFillTC::rgbDistance(const sBGRA& a, const sBGRA& b) {
    const int32_t db = int32_t(a.B) - b.B, dg = int32_t(a.G) - b.G, dr = int32_t(a.R) - b.R;
    return db * db + dg * dg + dr * dr;
}

int32_t CSeedFillTC::colorDistance(int32_t x, int32_t y) const {
    return rgbDistance(*imageTC.pixelAt(x, y), keyColor);
}

bool CSeedFillTC::finishFill() {
    if (useAntiAlias)
        maskTC.makeInflateAA(255);
    else
        maskTC.makeInflateNA(255);
    sRect r;
    return maskTC.findRect(r);
}

bool CSeedFillTC::prepareFill(const sPos& point) {
    if (!imageTC.isEnable() || !maskTC.isEnable()) return false;
    keyColor = *imageTC.pixelAt(point.x, point.y);
    // Starts inverted, so the first span sets all four edges.
    FFillRect = {imageTC.m_dwWidth, imageTC.m_dwHeight, 0, 0};
    return true;
}

// ======================================================================
// CSeedFillTCWithAlpha

namespace {

// c laid over bg at opacity a, channel by channel (bg + (c - bg) * a / 255).
sBGRA overBackground(const sBGRA& c, const sBGRA& bg, uint32_t a) {
    sBGRA o = bg;
    o.B = uint8_t(div255(bg.B * (255 - a) + c.B * a));
    o.G = uint8_t(div255(bg.G * (255 - a) + c.G * a));
    o.R = uint8_t(div255(bg.R * (255 - a) + c.R * a));
    return o;
}

} // namespace

CSeedFillTCWithAlpha::CSeedFillTCWithAlpha(int32_t capacity, const TMTC& image, TChannel& result,
                                           const sRect& clip)
    : CSeedFillTC(capacity, image, result, clip) {
    bgColor.all = 0x00FFFFFFu;
}

int32_t CSeedFillTCWithAlpha::colorDistance(int32_t x, int32_t y) const {
    const sBGRA& p = *imageTC.pixelAt(x, y);
    const int32_t a = p.A;
    // With a transparent key only alpha counts: at limit 10, alpha 2 (distance 8) is filled and
    // alpha 3 (distance 18) is not.
    if (bAlpha) return 2 * a * a;
    // More than any colour distance: a transparent pixel never matches an
    // opaque key.
    if (a == 0) return 196608;
    if (a < 255) return rgbDistance(overBackground(p, bgColor, uint32_t(a)), keyColor);
    return rgbDistance(p, keyColor);
}

bool CSeedFillTCWithAlpha::prepareFill(const sPos& point) {
    if (!CSeedFillTC::prepareFill(point)) return false;
    bAlpha = keyColor.A == 0;
    if (!bAlpha) {
        // The weights add up to 65536, so grey stays within 0 to 255.
        const uint32_t grey = (19595u * keyColor.R + 38469u * keyColor.G + 7472u * keyColor.B) >> 16;
        // A light key is judged over black, a dark one over white.
        if (grey > 128) bgColor.all = 0;
        // The background has to be settled first, because colorDistance lays the other translucent
        // pixels over the same one.
        keyColor = overBackground(keyColor, bgColor, keyColor.A);
    }
    return true;
}

// ======================================================================
// CSeedFillTCWithMask

CSeedFillTCWithMask::CSeedFillTCWithMask(int32_t capacity, const TMTC& image, TChannel& result,
                                         const sRect& clip, const sPos& selectPos, const CBlockVCH& selection)
    : CSeedFillTCWithAlpha(capacity, image, result, clip), selectOfs(selectPos), selectTC(selection) {}

// Unselected pixels count as already filled, so they join no span and get no seed, and the channel
// is not written there. Any non-zero selection value counts as selected.
bool CSeedFillTCWithMask::isFilled(int32_t x, int32_t y) const {
    return CSeedFillTC::isFilled(x, y) || selectTC.pixelGet2(x + selectOfs.x, y + selectOfs.y) == 0;
}
