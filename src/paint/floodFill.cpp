#include "paint/floodFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "image/pixelThreads.h"

namespace {

// Rows and columns of the edge passes below which a piece is not worth a
// thread of its own.
constexpr int32_t kEdgeRowsPerPiece = 64;
constexpr int32_t kEdgeColumnsPerPiece = 64;

} // namespace

// ======================================================================
// The range queue

CFloodFillRangeQueue::CFloodFillRangeQueue(uint32_t capacity) : FArrayFd(std::max<uint32_t>(capacity, 1)) {}

bool CFloodFillRangeQueue::Enqueue(const SFloodFillRange& r) {
    const uint32_t cap = capacity();
    if (FHead + FSize >= cap) {
        // Move the queued ranges to the front; when that leaves no room the
        // queue doubles.
        if (FHead > 0) {
            std::copy(FArrayFd.begin() + FHead, FArrayFd.begin() + FHead + FSize, FArrayFd.begin());
            FHead = 0;
        }
        if (FSize >= cap) {
            try {
                FArrayFd.resize(size_t(cap) * 2);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
    }
    FArrayFd[FHead + FSize] = r;
    ++FSize;
    return true;
}

bool CFloodFillRangeQueue::Dequeue(SFloodFillRange& r) {
    if (FSize == 0) return false;
    r = FArrayFd[FHead];
    FArrayFd[FHead] = SFloodFillRange{};
    ++FHead;
    --FSize;
    if (FSize == 0) FHead = 0;
    return true;
}

bool CFloodFillRangeQueue::first(SFloodFillRange& r) const {
    if (FSize == 0) return false;
    r = FArrayFd[FHead];
    return true;
}

// ======================================================================
// The filler

CQLFloodFiller::CQLFloodFiller(const TMTC& image, TChannel& result, const sPos& viewPos, const sRect&,
                               uint8_t tolerance) {
    FImageTC = &image;
    FImageWidth = image.m_dwWidth;
    FImageHeight = image.m_dwHeight;
    FMaskCH = &result;
    FLyrViewPos = viewPos;
    FFillRange = {0, 0, FImageWidth - 1, FImageHeight - 1};
    FTolerance = tolerance;
}

CQLFloodFillerWithMask::CQLFloodFillerWithMask(const TMTC& image, TChannel& result, const sPos& viewPos,
                                               const sPos& selectPos, const sRect& rect, uint8_t tolerance,
                                               const CBlockVCH& selection)
    : CQLFloodFiller(image, result, viewPos, rect, tolerance) {
    FMskViewPos = selectPos;
    sRect sel{0, 0, 0, 0};
    if (selection.findRect(sel)) {
        // Inclusive bounds: the selection's, in image coordinates, within
        // the rectangle given and the image.
        FFillRange = {std::max({sel.x0 - selectPos.x, rect.x0, 0}),
                      std::max({sel.y0 - selectPos.y, rect.y0, 0}),
                      std::min({sel.x1 - selectPos.x, rect.x1, FImageWidth}) - 1,
                      std::min({sel.y1 - selectPos.y, rect.y1, FImageHeight}) - 1};
    } else {
        FFillRange = {0, 0, -1, -1};
    }
    // The copy covers the whole selection, not the result channel: that is
    // the document's working channel, whose size follows what the document
    // held earlier (larger layers since undone, or shrunk by a stroke), and
    // a selection cut to it would stop the same fill at different rows in
    // a drawing and in its replay.
    try {
        FMaskJudge = std::make_unique<TChannel>(selection.imageSize.x, selection.imageSize.y);
        if (FMaskJudge->isEnable()) {
            FMaskJudge->PixelFill(0);
            selection.copyTo(*FMaskJudge, 0, 0, true);
        }
    } catch (const std::bad_alloc&) {
        FMaskJudge.reset();
    }
    // Without its copy of the selection the filler may fill nothing but the
    // start pixel: an empty limit rather than none.
    if (!FMaskJudge || !FMaskJudge->isEnable()) FFillRange = {0, 0, -1, -1};
}

bool CQLFloodFiller::passesLimit(int32_t x, int32_t y) const {
    if (!FMaskJudge) return true;
    const int32_t mx = x + FMskViewPos.x, my = y + FMskViewPos.y;
    if (!isInsideSize(mx, my, FMaskJudge->m_dwWidth, FMaskJudge->m_dwHeight)) return false;
    return FMaskJudge->getColor(mx, my) != 0;
}

bool CQLFloodFiller::lineFill(int32_t x, int32_t y, CFloodFillRangeQueue& q) {
    uint8_t* checked = &FPixelsChecked[size_t(y) * size_t(FImageWidth)];
    const sBGRA* row = FImageTC->pixelAt(0, y);
    const SMatch match = FMatch;
    const bool limited = FMaskJudge != nullptr;
    const auto fillable = [&](int32_t i) {
        return !checked[i] && match(row[i]) && (!limited || passesLimit(i, y));
    };
    // The pixel given is filled without being tested.
    checked[x] = 1;
    int32_t left = x;
    while (left - 1 >= FFillRange.x0 && fillable(left - 1)) checked[--left] = 1;
    int32_t right = x;
    while (right + 1 <= FFillRange.x1 && fillable(right + 1)) checked[++right] = 1;
    // The run into the result channel, cut to it.
    const int32_t ry = y + FLyrViewPos.y;
    const int32_t r0 = std::max(left + FLyrViewPos.x, 0);
    const int32_t r1 = std::min(right + FLyrViewPos.x, FMaskCH->m_dwWidth - 1);
    if (ry >= 0 && ry < FMaskCH->m_dwHeight && r0 <= r1)
        std::memset(channelPixelAddr(*FMaskCH, r0, ry), 255, size_t(r1 - r0 + 1));
    if (!q.Enqueue(SFloodFillRange{left, right, y, 0})) return false;
    FMaxQueued = std::max(FMaxQueued, q.size());
    return true;
}

bool CQLFloodFiller::FloodFill(const sPos& start) {
    if (!FImageTC->isEnable() || !FMaskCH->isEnable()) return false;
    if (!isInsideSize(start.x, start.y, FImageWidth, FImageHeight)) return false;
    try {
        FPixelsChecked.assign(size_t(FImageWidth) * size_t(FImageHeight), 0);
        const sBGRA s = *FImageTC->pixelAt(start.x, start.y);
        FStartColor = {};
        FStartColor.B = uint8_t(div255(s.B * s.A));
        FStartColor.G = uint8_t(div255(s.G * s.A));
        FStartColor.R = uint8_t(div255(s.R * s.A));
        FStartColor.A = s.A;
        FIsTransparency = s.A == 0;
        FMatch = {s.all, FStartColor.B, FStartColor.G, FStartColor.R, FStartColor.A, FTolerance};
        FMaxQueued = 0;

        CFloodFillRangeQueue ranges(
            uint32_t(std::min<int64_t>((int64_t(FImageWidth) + FImageHeight) * 5, 1 << 20)));
        if (!lineFill(start.x, start.y, ranges)) return false;
        SFloodFillRange r;
        while (ranges.Dequeue(r)) {
            const int32_t y = r.y;
            const bool hasUp = y > FFillRange.y0, hasDn = y < FFillRange.y1;
            const uint8_t* up = hasUp ? &FPixelsChecked[size_t(y - 1) * size_t(FImageWidth)] : nullptr;
            const uint8_t* dn = hasDn ? &FPixelsChecked[size_t(y + 1) * size_t(FImageWidth)] : nullptr;
            const sBGRA* upRow = hasUp ? FImageTC->pixelAt(0, y - 1) : nullptr;
            const sBGRA* dnRow = hasDn ? FImageTC->pixelAt(0, y + 1) : nullptr;
            const SMatch match = FMatch;
            const bool limited = FMaskJudge != nullptr;
            for (int32_t x = r.startX; x <= r.endX; ++x) {
                if (up && !up[x] && match(upRow[x]) && (!limited || passesLimit(x, y - 1)) &&
                    !lineFill(x, y - 1, ranges))
                    return false;
                if (dn && !dn[x] && match(dnRow[x]) && (!limited || passesLimit(x, y + 1)) &&
                    !lineFill(x, y + 1, ranges))
                    return false;
            }
        }

        if (FIsAntiAlias) {
            sRect b;
            if (FMaskCH->findRect(b)) {
                b = {b.x0 - FLyrViewPos.x, b.y0 - FLyrViewPos.y, b.x1 - FLyrViewPos.x, b.y1 - FLyrViewPos.y};
                // The filled bounds widened by a pixel, inclusive, within
                // the range that may be filled.
                const sRect area{std::max(b.x0 - 1, FFillRange.x0), std::max(b.y0 - 1, FFillRange.y0),
                                 std::min(b.x1, FFillRange.x1), std::min(b.y1, FFillRange.y1)};
                if (area.x0 <= area.x1 && area.y0 <= area.y1) {
                    edgePassX(area);
                    edgePassY(area);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ---- anti-aliased edges ----

// Whether a pixel was filled; a neighbour outside the fill range is read at
// the pixel one step back toward the range.
bool CQLFloodFiller::filledClamped(int32_t x, int32_t y) const {
    x = std::clamp(x, FFillRange.x0, FFillRange.x1);
    y = std::clamp(y, FFillRange.y0, FFillRange.y1);
    return FPixelsChecked[size_t(y) * size_t(FImageWidth) + size_t(x)] != 0;
}

void CQLFloodFiller::writeRamp(const SFloodFillRange& r, bool vertical) {
    const int32_t n = r.endX - r.startX + 1;
    const auto put = [&](int32_t k, float v, bool onlyRaise) {
        const int32_t x = (vertical ? r.y : r.startX + k) + FLyrViewPos.x;
        const int32_t y = (vertical ? r.startX + k : r.y) + FLyrViewPos.y;
        if (!isInsideSize(x, y, FMaskCH->m_dwWidth, FMaskCH->m_dwHeight)) return;
        const uint8_t b = uint8_t(std::clamp(std::floor(v), 0.0f, 255.0f));
        uint8_t* d = channelPixelAddr(*FMaskCH, x, y);
        if (!onlyRaise || b > *d) *d = b;
    };
    const auto has = [&](TFillState s) { return (r.state & fillStateBit(s)) != 0; };
    if (has(stToLeft) || has(stToUp) || has(stToRight) || has(stToDown)) {
        const float s = n < 2 ? 255.0f : 255.0f / float(n);
        const bool rising = has(stToLeft) || has(stToUp);
        float v = rising ? s / 2.0f : 255.0f - s / 2.0f;
        for (int32_t k = 0; k < n; ++k) {
            put(k, v, false);
            v = rising ? v + s : v - s;
        }
    } else if (has(stConvexX) || has(stConvexY) || has(stDentX) || has(stDentY)) {
        const int32_t h = n / 2;
        const float s = h < 2 ? 255.0f : 255.0f / float(h);
        const bool dent = has(stDentX) || has(stDentY);
        // Convex: up to the middle and down again; dent: down and up again,
        // never lowering what is there.
        float v = dent ? 255.0f - s / 2.0f : s / 2.0f;
        for (int32_t k = 0; k <= h && k < n; ++k) {
            put(k, v, dent);
            v = dent ? v - s : v + s;
        }
        v = dent ? s / 2.0f : 255.0f - s / 2.0f;
        for (int32_t k = h; k < n; ++k) {
            put(k, v, dent);
            v = dent ? v + s : v - s;
        }
    } else if (has(stSinglarX) || has(stSinglarY)) {
        const int32_t x = vertical ? r.y : r.startX, y = vertical ? r.startX : r.y;
        const int32_t k = int32_t(filledClamped(x - 1, y)) + int32_t(filledClamped(x + 1, y)) +
                          int32_t(filledClamped(x, y - 1)) + int32_t(filledClamped(x, y + 1));
        put(0, float(std::min(64 * k, 255)), false);
    }
}

// A row's ramps are written into that row alone and read only the filled
// pixels, so the rows go in bands on several threads with the bytes of one.
void CQLFloodFiller::edgePassX(const sRect& a) {
    parallelPieces(a.y1 - a.y0 + 1, kEdgeRowsPerPiece, [&](int32_t first, int32_t end) {
        for (int32_t y = a.y0 + first; y < a.y0 + end; ++y) edgeRowX(a, y);
    });
}

void CQLFloodFiller::edgeRowX(const sRect& a, int32_t y) {
    bool inRun = false;
    int32_t side = 0, start = 0, len = 0;
    bool leftFilled = false;
    for (int32_t x = a.x0; x <= a.x1; ++x) {
        if (!inRun) {
            if (filledClamped(x, y)) continue;
            const bool up = filledClamped(x, y - 1), dn = filledClamped(x, y + 1);
            if (up == dn) continue;
            inRun = true;
            side = up ? -1 : 1;
            start = x;
            len = 1;
            leftFilled = filledClamped(x - 1, y);
        } else {
            ++len;
        }
        TFillState st;
        if (filledClamped(x + 1, y + side)) {
            if (!filledClamped(x + 1, y) && x != a.x1) continue;
            st = len == 1 ? stSinglarX : (leftFilled ? stDentX : stToLeft);
        } else {
            st = len == 1 ? stSinglarX : (leftFilled ? stToRight : stConvexX);
        }
        writeRamp(SFloodFillRange{start, x, y, fillStateBit(st)}, false);
        inRun = false;
    }
}

// Each column's runs are independent of the others, are written into that
// column alone and read only the filled pixels, so the columns are walked
// side by side, row by row, which reads the image in memory order; bands of
// columns go on several threads with the bytes of one.
void CQLFloodFiller::edgePassY(const sRect& a) {
    parallelPieces(a.x1 - a.x0 + 1, kEdgeColumnsPerPiece, [&](int32_t first, int32_t end) {
        edgeColumnsY(sRect{a.x0 + first, a.y0, a.x0 + end - 1, a.y1});
    });
}

// The columns a.x0 .. a.x1 of the pass.
void CQLFloodFiller::edgeColumnsY(const sRect& a) {
    struct SColumnRun {
        bool inRun = false;
        bool above = false, below = false;
        int8_t side = 0;
        int32_t start = 0, len = 0;
    };
    std::vector<SColumnRun> runs(size_t(a.x1 - a.x0 + 1));
    for (int32_t y = a.y0; y <= a.y1; ++y) {
        for (int32_t x = a.x0; x <= a.x1; ++x) {
            SColumnRun& c = runs[size_t(x - a.x0)];
            if (!c.inRun) {
                if (filledClamped(x, y)) continue;
                const bool l = filledClamped(x - 1, y), r = filledClamped(x + 1, y);
                if (l == r) continue;
                c.inRun = true;
                c.side = l ? -1 : 1;
                c.start = y;
                c.len = 1;
                c.above = filledClamped(x, y - 1);
                c.below = filledClamped(x, y + 1);
            } else {
                ++c.len;
            }
            bool atFilledDiagonal;
            if (filledClamped(x + c.side, y + 1)) {
                if (!filledClamped(x, y + 1) && y != a.y1) continue;
                atFilledDiagonal = true;
            } else {
                atFilledDiagonal = false;
            }
            c.inRun = false;
            TFillState st;
            if (c.len == 1) {
                if (c.above || c.below) continue;
                st = stSinglarY;
            } else if (atFilledDiagonal) {
                st = c.above ? stDentY : stToUp;
            } else {
                st = c.above ? stToDown : stConvexY;
            }
            writeRamp(SFloodFillRange{c.start, y, x, fillStateBit(st)}, true);
        }
    }
}
