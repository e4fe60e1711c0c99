// The bucket fill's and magic wand's area finder: a queue-based scanline
// fill. Each filled horizontal run becomes a range in a queue; ranges are
// taken from the queue and the rows above and below them are searched for
// new seeds. The area is written as 255 into an 8-bit result channel, and
// its staircase edges can then be given anti-aliased partial values.
//
// A pixel matches when its premultiplied colour and its alpha each lie
// within the tolerance of the start pixel's. The form with a selection stops
// at the selection's edge.
//
// One filler serves one fill: create, set FIsAntiAlias, FloodFill once, read
// the result channel. The caller clears the result channel first. The search
// runs on the calling thread; the anti-aliased edges are found on several.
// The result depends only on the inputs, whatever the thread count.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/vch.h"

enum TFillState : uint16_t {
    stToLeft = 0,
    stToRight = 1,
    stToUp = 2,
    stToDown = 3,
    stConvexX = 4,
    stConvexY = 5,
    stDentX = 6,
    stDentY = 7,
    stSinglarX = 8,
    stSinglarY = 9,
};
// A set of TFillState, one bit each.
using TFillStates = uint16_t;
inline constexpr TFillStates fillStateBit(TFillState s) {
    return TFillStates(1u << s);
}

// A horizontal run (startX .. endX inclusive on row y); the vertical edge
// pass stores rows in startX .. endX and the column in y.
struct SFloodFillRange {
    int32_t startX;
    int32_t endX;
    int32_t y;
    TFillStates state;
};

// A first-in-first-out queue of ranges. It starts with the capacity given
// and grows when a range does not fit, so a fill never loses a range.
class CFloodFillRangeQueue {
public:
    explicit CFloodFillRangeQueue(uint32_t capacity = 1000);

    // Adds the range at the back; false only when memory runs out.
    bool Enqueue(const SFloodFillRange& r);
    // Takes the front range; false (r untouched) when empty.
    bool Dequeue(SFloodFillRange& r);
    // The front range without taking it; false when empty.
    bool first(SFloodFillRange& r) const;
    uint32_t size() const { return FSize; }
    uint32_t capacity() const { return uint32_t(FArrayFd.size()); }
    bool empty() const { return FSize == 0; }

private:
    std::vector<SFloodFillRange> FArrayFd;
    uint32_t FSize = 0;
    uint32_t FHead = 0;
};

class CAbstractFloodFiller {
public:
    virtual ~CAbstractFloodFiller() = default;
    CAbstractFloodFiller(const CAbstractFloodFiller&) = delete;
    CAbstractFloodFiller& operator=(const CAbstractFloodFiller&) = delete;

    // Fills the area around start (image coordinates). False when the start
    // point lies outside the image, an image holds no pixels, or memory
    // runs out; the result channel may then hold part of the area.
    virtual bool FloodFill(const sPos& start) = 0;
    // The algorithm version recorded with the fill: 0.
    uint16_t getVersion() const { return version; }

    bool FIsAntiAlias = false;

protected:
    CAbstractFloodFiller() = default;

    uint16_t version = 0;
    const TMTC* FImageTC = nullptr;
    int32_t FImageWidth = 0, FImageHeight = 0;
    TChannel* FMaskCH = nullptr;
    std::unique_ptr<TChannel> FMaskJudge;
    sPos FLyrViewPos{0, 0};
    sPos FMskViewPos{0, 0};
    // Pixels that may be filled, right and bottom inclusive.
    sRect FFillRange{0, 0, -1, -1};
    uint8_t FTolerance = 0;
    sBGRA FStartColor{};
    bool FIsTransparency = false;
    std::vector<uint8_t> FPixelsChecked;
};

class CQLFloodFiller : public CAbstractFloodFiller {
public:
    // image: searched; result: the channel the area is written into, image
    // point p landing at p + viewPos. The rectangle is not read: the whole
    // image may be filled.
    CQLFloodFiller(const TMTC& image, TChannel& result, const sPos& viewPos, const sRect& rect,
                   uint8_t tolerance);
    bool FloodFill(const sPos& start) override;

    // Statistics of the last fill, for tests and benchmarks: the most ranges
    // the queue held at once.
    uint32_t maxQueued() const { return FMaxQueued; }

protected:
    // The match of a pixel against the start pixel, kept in one record so
    // the fill loops can hold it in locals.
    struct SMatch {
        uint32_t raw; // the start pixel as stored: equal pixels always match
        int32_t b, g, r, a, tol;
        bool operator()(const sBGRA& p) const {
            if (p.all == raw) return true;
            const auto near = [&](int32_t u, int32_t v) { return u - v <= tol && v - u <= tol; };
            const uint32_t pa = p.A;
            return near(int32_t(pa), a) && near(int32_t(div255(p.R * pa)), r) &&
                   near(int32_t(div255(p.G * pa)), g) && near(int32_t(div255(p.B * pa)), b);
        }
    };
    SMatch FMatch{};
    bool passesLimit(int32_t x, int32_t y) const;
    bool lineFill(int32_t x, int32_t y, CFloodFillRangeQueue& q);
    bool filledClamped(int32_t x, int32_t y) const;
    void writeRamp(const SFloodFillRange& r, bool vertical);
    void edgePassX(const sRect& area);
    void edgePassY(const sRect& area);
    void edgeRowX(const sRect& area, int32_t y);
    void edgeColumnsY(const sRect& columns);

    uint32_t FMaxQueued = 0;
};

class CQLFloodFillerWithMask : public CQLFloodFiller {
public:
    // As CQLFloodFiller, and the fill stops where the selection (placed so
    // that image point p is selection point p + selectPos) is 0. Only the
    // part of the given rectangle (right and bottom exclusive) inside the
    // selection's bounds and the image may be filled.
    CQLFloodFillerWithMask(const TMTC& image, TChannel& result, const sPos& viewPos, const sPos& selectPos,
                           const sRect& rect, uint8_t tolerance, const CBlockVCH& selection);
};
