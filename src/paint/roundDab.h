// Small painting routines shared by the older round-dab brushes, the fills,
// text layers and the brush previews: a round air-brush dab whose opacity
// follows the installed put context's air map, anti-aliased filled circles
// written one span at a time into 8-bit channels, a round blur, and a colour
// painted through an 8-bit coverage channel.
//
// They write pixels only through the put slots of the installed put context
// (strokePut.h) or the 32-bit dab put of the drawing primitives, so the
// blend rule, protection, mask and screentone of the current stroke apply.
// Nothing here keeps state; every routine clips to its images.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/vtc.h"
#include "paint/penTC.h"

// ---- air dabs ----
//
// The dab box runs from (floor(x - r), floor(y - r)) to (ceil(x + r),
// ceil(y + r)), right and bottom exclusive, cut to the image. Each pixel of
// the box gets alpha (e * o) >> 32, with o = round(opacity * 65536) (opacity
// clamped to 1) and e the air-map entry trunc(2047 * d / r) for the distance
// d of the pixel centre from (x, y), or 0 outside the circle; every pixel of
// the box is handed to the put, also with alpha 0. Nothing happens unless
// opacity > 0. (With the plain slot and the inner put pixelPutAlpha or
// putPixelAlphaOver, which leave a pixel alone at alpha 0, the dab is drawn a
// span at a time over the pixels inside the circle, to the same bytes.)

// Through the default 32-bit put (setPixelEx4Thunk).
void drawAirDabDirect(TMTC& image, uint32_t colour, float x, float y, float radius, float opacity);
// Through the installed context's 32-bit put (SetPixelEx4).
void drawAirDab(TMTC& image, uint32_t colour, float x, float y, float radius, float opacity);
// drawAirDab with each pixel's colour taken from the rub-pen copy where its
// alpha byte is not 0, else colour. The copy is read from the place
// source.getOffset(radius) names (plus how far the box was cut at the left
// and top); nothing is painted when getOffset refuses the radius.
void drawAirDabFromImage(TMTC& image, uint32_t colour, const CPenTC& source, float x, float y, float radius,
                         float opacity);

// ---- anti-aliased circles on channels ----
//
// Rows i from floor(y - r) to ceil(y + r) - 1 with h2 = r^2 - (i - y)^2 > 0
// get a span of half length sqrt(h2) around x; the first row's coverage is
// scaled by (i + 1 - (y - r)), the last row's by ((y + r) - i). A radius
// below 0.5 is one span on row floor(y) of half length r at half the
// coverage. Nothing unless coverage > 0. A span's end pixels take their
// covered fraction of trunc(coverage * 255), the inner pixels all of it (a
// value above 255 is held at 255); a span cut at column 0 starts at the full
// inner value. The columns routines exchange the axes. flag is not read.
//
// The put receives (pixel, x, y, value, alpha). Callers run the row pass and
// the column pass one after the other; what the second does where the first
// already wrote is the put's rule.

// Through the default 8-bit put (setPixelEx1Thunk).
void drawAACircleRows(TChannel& ch, uint8_t value, uint8_t flag, float x, float y, float radius,
                      float coverage);
void drawAACircleColumns(TChannel& ch, uint8_t value, uint8_t flag, float x, float y, float radius,
                         float coverage);
// Through the installed context's 8-bit put (SetPixelEx1).
void putAACircleRows(TChannel& ch, uint8_t value, uint8_t flag, float x, float y, float radius,
                     float coverage);
void putAACircleColumns(TChannel& ch, uint8_t value, uint8_t flag, float x, float y, float radius,
                        float coverage);

// ---- round blur ----
//
// Each pixel of the dab box whose centre lies inside the circle (distances in
// 16.16) takes the mean colour of the (2k + 1)-square of source pixels around
// it (k held in 1 .. 500; positions clamped into the source), put through
// the 32-bit dab put at MulTable[w][trunc(opacity * 255)] with w = 255 -
// d * 255 div r. False when the dab box misses the target or the centre lies
// beyond 1e9 pixels (a radius beyond that is held there).

// The colours weighted by their alphas; the colour's alpha is the mean alpha;
// nothing is put where every sample is transparent.
bool blurCircleAlpha(TMTC& target, const CBlockVMTC& source, int32_t k, float x, float y, float radius,
                     float opacity);
// The plain mean of the colours; the colour's fourth byte is that of the last
// sample read, the source pixel at (px + k, py + k).
bool blurCircle(TMTC& target, const CBlockVMTC& source, int32_t k, float x, float y, float radius,
                float opacity);

// ---- what the round blurs share ----
//
// The blur dabs here and the sliding-sum kernels (blurDab.h) walk the same
// pixels, weigh them alike and build their colours alike, so that the fast
// kernels give the bytes of the plain ones.

// The widest pen (500 pixels) at full effect samples 500 pixels either side.
// Only a damaged recording asks for more, and its (2k + 1)^2 samples a pixel
// would take for ever.
inline constexpr int32_t kMaxBlurRadius = 500;

struct SBlurDabArea {
    sRect box;             // the dab box cut to the target
    int64_t x16, y16, r16; // centre and radius in 16.16
    int32_t k;             // box radius held in 1 .. kMaxBlurRadius
    uint32_t opacity;      // trunc(opacity * 255), opacity held in 0 .. 1
    uint64_t count;        // (2k + 1)^2
};
// The area of a dab of radius r around (x, y); false when it misses target
// or the centre lies beyond 1e9 pixels (a radius beyond that is held there).
bool blurDabArea(const CDibCore& target, int32_t k, float x, float y, float r, float opacity,
                 SBlurDabArea& a);
// The 16.16 distance of pixel (px, py)'s centre from the dab centre; the
// pixel is in the dab when it is below r16.
int64_t blurDabDistance(const SBlurDabArea& a, int32_t px, int32_t py);
// The put's alpha at distance d: the fall-off 255 - d * 255 div r times the
// opacity (MulTable).
uint32_t blurDabAlpha(const SBlurDabArea& a, int64_t d);

// Channel sums of the samples of one pixel; weighted, each colour byte is
// first scaled by the sample's alpha (MulTable) and the alphas are summed.
struct SBlurSums {
    uint64_t b = 0, g = 0, r = 0, a = 0;
    template <bool Weighted> void add(sBGRA c, const uint8_t* mul) {
        if constexpr (Weighted) {
            b += mul[c.B * 256 + c.A];
            g += mul[c.G * 256 + c.A];
            r += mul[c.R * 256 + c.A];
            a += c.A;
        } else {
            b += c.B;
            g += c.G;
            r += c.R;
        }
    }
    void operator+=(const SBlurSums& o) { b += o.b, g += o.g, r += o.r, a += o.a; }
    void operator-=(const SBlurSums& o) { b -= o.b, g -= o.g, r -= o.r, a -= o.a; }
};
// The dab colour of the sums. Weighted: each channel sum * 255 div the alpha
// sum (held at 255) with alpha the mean alpha; false, nothing to put, when
// every sample is transparent. Plain: the mean of each channel with the
// alpha byte of corner, the source pixel at (px + k, py + k).
template <bool Weighted>
bool blurDabColour(const SBlurSums& s, const SBlurDabArea& a, uint32_t corner, uint32_t& colour) {
    sBGRA col;
    if constexpr (Weighted) {
        if (s.a == 0) return false;
        auto ch = [&s](uint64_t v) { return uint8_t(v * 255 / s.a < 255 ? v * 255 / s.a : 255); };
        col.B = ch(s.b);
        col.G = ch(s.g);
        col.R = ch(s.r);
        col.A = uint8_t(s.a / a.count);
    } else {
        col.B = uint8_t(s.b / a.count);
        col.G = uint8_t(s.g / a.count);
        col.R = uint8_t(s.r / a.count);
        col.A = uint8_t(corner >> 24);
    }
    colour = col.all;
    return true;
}

// ---- colour through coverage ----

// Paints colour through box of the coverage channel, placed at pos in dst,
// both clipped (clipBltRect); false when nothing overlaps. Each pixel is put
// at alpha c * opacity / 255 (opacity held at 255) through the default 32-bit
// put with plainPut, else the current one, with the coverage channel's
// coordinates. Without maxAlpha every pixel of the box is put, also where the
// coverage c is 0; with it those pixels are skipped and each other
// destination alpha is first raised to at least c.
bool bltColorThroughAlpha(TMTC& dst, const TChannel& coverage, const sPos& pos, const sBox& box,
                          uint32_t colour, uint32_t opacity, bool maxAlpha, bool plainPut);

// ---- part blits with the destination first ----
//
// b's part blit into a: bltPartEx2 with the put that scales the opacity by
// the colour's own alpha (putPixelColorAlpha), BltMulPart, BltAddPart,
// BltSubPart.
bool fwdBltPartEx2(TMTC& a, const TMTC& b, const sPos& pos, const sBox& box, uint32_t opacity);
bool fwdBltMulPart(TMTC& a, const TMTC& b, const sPos& pos, uint32_t opacity, const sBox& box);
bool fwdBltAddPart(TMTC& a, const TMTC& b, const sPos& pos, uint32_t opacity, const sBox& box);
bool fwdBltSubPart(TMTC& a, const TMTC& b, const sPos& pos, uint32_t opacity, const sBox& box);
