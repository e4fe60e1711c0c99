// The seed fill: the second area finder of the bucket fill and magic wand, a
// scanline fill driven by a fixed-capacity list of seed points, with a
// colour-distance limit instead of a per-channel tolerance.
//
// Seeds are used first in, first out. When the list runs full the fill stops
// with overflow set and the result channel holds a partial area; the caller
// then tells the user the area is too complex and does not use it.
//
// CSeedFillCore runs the fill and asks its subclasses whether a pixel is
// filled, how far its colour is from the key colour and how to write a span;
// CSeedFillTC works on a 32-bit image and a result channel of the same
// coordinates, CSeedFillTCWithAlpha also handles transparency, and
// CSeedFillTCWithMask also stops at the edge of a selection.
//
// One filler serves one fill: create, set useAntiAlias, start once, read
// overflow and the result channel. The caller clears the result channel.
#pragma once

#include <cstdint>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/vch.h"

// The capacity the document gives its seed list.
inline constexpr int32_t SEED_FILL_DOCUMENT_CAPACITY = 8192;

class CSeedFillCore {
public:
    // A seed list of capacity seeds; limitVal 10, no anti-aliasing.
    explicit CSeedFillCore(int32_t capacity);
    virtual ~CSeedFillCore() = default;
    CSeedFillCore(const CSeedFillCore&) = delete;
    CSeedFillCore& operator=(const CSeedFillCore&) = delete;

    // Runs the fill from point; a positive limit replaces limitVal. False
    // when the seed list has no memory, the point lies outside clipRect or
    // the key cannot be taken (the result channel untouched), or when the
    // fill left the result channel empty. True with overflow set when the
    // list ran full and the fill stopped early.
    bool start(const sPos& point, int32_t limit);

    // Pixels that may be filled: left and top inclusive, right and bottom
    // exclusive.
    sRect clipRect{0, 0, 0, 0};
    // Largest colour distance filled.
    int32_t limitVal = 10;
    bool useAntiAlias = false;
    // Bounding box of the filled spans, all inclusive.
    sRect FFillRect{0, 0, 0, 0};
    // A seed did not fit since the last start.
    bool overflow = false;

    int32_t capacity() const { return int32_t(seeds.size()); }
    int32_t count() const { return seedCount; }
    // The most seeds the list held at once in the last fill.
    int32_t maxCount() const { return seedMax; }

protected:
    struct SSpan {
        int32_t x, n; // first pixel and length
    };

    virtual bool isFilled(int32_t x, int32_t y) const = 0;
    virtual void fillSpan(int32_t x, int32_t y, int32_t n) = 0;
    virtual int32_t colorDistance(int32_t x, int32_t y) const = 0;
    virtual bool finishFill() = 0;
    virtual bool isInLimit(int32_t x, int32_t y) const { return colorDistance(x, y) <= limitVal; }
    // Pushes one seed for each run of fillable pixels of row y under span.
    virtual bool scanRow(int32_t y, const SSpan& span);
    // Grows a span around seed (x, y) and moves the seed to its start; the
    // span's length, 0 when the seed is filled or out of limit.
    virtual int32_t findSpan(sPos& seed, SSpan& span);
    virtual bool prepareFill(const sPos& point) = 0;

    bool fillable(int32_t x, int32_t y) const { return !isFilled(x, y) && isInLimit(x, y); }
    bool push(const sPos& p);
    bool takeOldest(sPos& p);

private:
    // A ring: taking the oldest seed costs the same however many wait.
    std::vector<sPos> seeds;
    int32_t seedHead = 0;
    int32_t seedCount = 0;
    int32_t seedMax = 0;
};

class CSeedFillTC : public CSeedFillCore {
public:
    CSeedFillTC(int32_t capacity, const TMTC& image, TChannel& result, const sRect& clip);

protected:
    bool isFilled(int32_t x, int32_t y) const override;
    void fillSpan(int32_t x, int32_t y, int32_t n) override;
    int32_t colorDistance(int32_t x, int32_t y) const override;
    bool finishFill() override;
    bool prepareFill(const sPos& point) override;

    static int32_t rgbDistance(const sBGRA& a, const sBGRA& b);

    const TMTC& imageTC;
    TChannel& maskTC;
    sBGRA keyColor{};
};

class CSeedFillTCWithAlpha : public CSeedFillTC {
public:
    CSeedFillTCWithAlpha(int32_t capacity, const TMTC& image, TChannel& result, const sRect& clip);

protected:
    int32_t colorDistance(int32_t x, int32_t y) const override;
    bool prepareFill(const sPos& point) override;

    sBGRA bgColor{};
    bool bAlpha = false;
};

class CSeedFillTCWithMask : public CSeedFillTCWithAlpha {
public:
    // Image point p is selection point p + selectPos; not owned.
    CSeedFillTCWithMask(int32_t capacity, const TMTC& image, TChannel& result, const sRect& clip,
                        const sPos& selectPos, const CBlockVCH& selection);

protected:
    bool isFilled(int32_t x, int32_t y) const override;

    sPos selectOfs;
    const CBlockVCH& selectTC;
};
