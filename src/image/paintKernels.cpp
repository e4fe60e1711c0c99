/*
 * Blends an upper layer's pixel into a lower layer's pixel by layer mode, and holds the lookups
 * that replay older documents. Standard merging goes to putPixelAlphaOver; the other direct
 * kernels combine the two alphas, then weight each colour by its alpha and divide by the combined
 * one. The remaining modes pass a record built at start-up to mixPixelEx. The older rules stand
 * apart: a parameter made from two mode rows, a list of mode pairs searched up to a category's
 * limit, and a four-entry table of part blits and puts.
 */
#include "image/paintKernels.h"

#include <algorithm>
#include <array>

#include "image/Numeric.h"
#include "image/strokePut.h"

namespace {

using u32 = uint32_t;
using i32 = int32_t;

[[gnu::always_inline]] inline i32 channel(u32 px, int c) {
    return static_cast<i32>((px >> (8 * c)) & 0xFFu);
}

// b, g and r must already be 0..255, since a larger or negative value would spill into the
// neighbouring channels; mergeChannels clamps them first.
[[gnu::always_inline]] inline u32 packColour(i32 b, i32 g, i32 r, u32 alphaFrom) {
    return (alphaFrom & 0xFF000000u) | static_cast<u32>(r) << 16 | static_cast<u32>(g) << 8 |
           static_cast<u32>(b);
}

inline i32 clampByte(i32 v) {
    return std::clamp(v, 0, 255);
}

} // namespace

// ---- merge kernels ----

namespace {

struct MergeAlphas {
    i32 ad, as, an;
};

// The union of the two coverages goes to the destination alpha first; false
// when it is empty and nothing more happens.
inline bool mergeAlpha(sBGRA* dst, u32 col, u32 a, MergeAlphas& m) {
    const u32 as = mul255(col >> 24, a & 0xFFu);
    const u32 ad = dst->A;
    // With ad = as = 128 the product term is 64, so an = 192. The result stays within 255, and it
    // is 0 only when both alphas are 0.
    const u32 an = as + ad - mul255(ad, as);
    dst->A = static_cast<uint8_t>(an);
    m = {static_cast<i32>(ad), static_cast<i32>(as), static_cast<i32>(an)};
    // The kernels divide by an, so they must stop on false.
    return an >= 1;
}

// Each colour channel := fn(d, s) clamped to a byte.
template <class Fn> inline void mergeChannels(sBGRA* dst, u32 col, Fn&& fn) {
    // Read after mergeAlpha has stored the new alpha, so packing the colours with d's top byte
    // keeps that alpha.
    const u32 d = dst->all;
    dst->all = packColour(clampByte(fn(channel(d, 0), channel(col, 0))),
                          clampByte(fn(channel(d, 1), channel(col, 1))),
                          clampByte(fn(channel(d, 2), channel(col, 2))), d);
}

// The modes merged by the generic rule, whose records start from the mode
// row's c0, put the lower pixel with pixelPutAlpha at its alpha, then the
// upper one with the mode's paint kernel.
constexpr bool kGenericMerge[LM_MAX_NUM] = {
    false, false, false, false, false, true, true, true, false, true, false, false,
    true,  true,  true,  true,  true,  true, true, true, true,  true, false,
};

std::array<sTCMixParam, LM_MAX_NUM> buildMergeRecords() {
    std::array<sTCMixParam, LM_MAX_NUM> r{};
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        const SLayerParam& row = *getLayerParam(m);
        // Flags are 0 whatever the row's own flags say. Modes with their own kernel get a record
        // too, but getLayerMergeMixParam withholds it.
        r[m] = {row.c0, 0, pixelPutAlpha, row.fnPut};
    }
    return r;
}

// The table is read at compile time; only the copy is made at start-up.
const std::array<sTCMixParam, LM_MAX_NUM> kMergeRecords = buildMergeRecords();

// A kernel's signature has no room for the mode, so each mode gets its own instance that reads its
// own record.
template <TLayerMode M> void genericMerge(sBGRA* dst, u32 col, u32 a) {
    mixPixelEx(dst, col, a & 0xFFu, kMergeRecords[M]);
}

} // namespace

void mergeStd(sBGRA* dst, uint32_t col, uint32_t a) {
    putPixelAlphaOver(dst, col, mul255(col >> 24, a & 0xFFu));
}

void mergeAdd(sBGRA* dst, uint32_t col, uint32_t a) {
    const i32 as = MulTable[(col >> 24) * 256u + (a & 0xFFu)];
    const i32 ad = dst->A;
    i32 an = ad + as - MulTable[ad * 256 + as];
    if (an == 0) return;
    // Full alpha leaves the weighted sum undiluted: two pixels of alpha 128 and colour 100 give
    // 25600 / 255 = 100. If only one pixel has alpha, an equals that alpha and its colour comes
    // through unchanged.
    if (ad >= 1 && as >= 1) an = 255;
    // The sum saturates at white, as adding does everywhere else.
    mergeChannels(dst, col, [&](i32 d, i32 s) { return (d * ad + s * as) / an; });
    // mergeChannels kept the old alpha, so the new one is stored last.
    dst->A = static_cast<uint8_t>(an);
}

void mergeMul(sBGRA* dst, uint32_t col, uint32_t a) {
    MergeAlphas m;
    if (!mergeAlpha(dst, col, a, m)) return;
    const i32 both = static_cast<i32>(mul255(m.ad, m.as));
    mergeChannels(dst, col, [&](i32 d, i32 s) {
        // Where both pixels are opaque this reduces to d * s / 255: 200 and 100 give 300 - 222 =
        // 78. Where only one has alpha, both is 0 and its colour remains.
        return (d * m.ad + s * m.as - (d + s - static_cast<i32>(mul255(d, s))) * both) / m.an;
    });
}

void mergeScreen(sBGRA* dst, uint32_t col, uint32_t a) {
    MergeAlphas m;
    if (!mergeAlpha(dst, col, a, m)) return;
    const i32 both = static_cast<i32>(mul255(m.ad, m.as));
    mergeChannels(dst, col, [&](i32 d, i32 s) {
        // Opaque 200 and 100 give 300 - 78 = 222.
        return (d * m.ad + s * m.as - static_cast<i32>(mul255(d, s)) * both) / m.an;
    });
}

void mergeDifference(sBGRA* dst, uint32_t col, uint32_t a) {
    MergeAlphas m;
    if (!mergeAlpha(dst, col, a, m)) return;
    mergeChannels(dst, col, [&](i32 d, i32 s) {
        // x is the lower colour over black, scaled by 255 like s * 255, so the two compare without
        // an early rounding.
        const i32 x = d * m.ad;
        const i32 diff = s * 255 > x ? s * 255 - x : x - s * 255;
        // Opaque d = 200 and s = 50 give diff = 38250 and a result of 150. The upper alpha weights
        // the difference against the plain lower colour.
        return (diff * m.as + (255 - m.as) * x) / (m.an * 255);
    });
}

void mergeDarken(sBGRA* dst, uint32_t col, uint32_t a) {
    MergeAlphas m;
    if (!mergeAlpha(dst, col, a, m)) return;
    mergeChannels(dst, col, [&](i32 d, i32 s) {
        // White fills the uncovered share because black would win every min: at ad = 0, x is 65025
        // and y is s * 255.
        const i32 x = d * m.ad + (255 - m.ad) * 255;
        const i32 y = std::min(x, s * 255);
        return (y * m.as + (255 - m.as) * x) / (m.an * 255);
    });
}

void mergeLighten(sBGRA* dst, uint32_t col, uint32_t a) {
    MergeAlphas m;
    if (!mergeAlpha(dst, col, a, m)) return;
    mergeChannels(dst, col, [&](i32 d, i32 s) {
        // Over black, an empty lower pixel gives x = 0, so max picks the upper colour and the
        // division returns s.
        const i32 x = d * m.ad;
        const i32 y = std::max(x, s * 255);
        return (y * m.as + (255 - m.as) * x) / (m.an * 255);
    });
}

// The order must follow TLayerMode, and the genericMerge entries must agree with the true entries
// of kGenericMerge.
const fptrPixelPut4core LayerMergeKernels[LM_MAX_NUM] = {
    mergeMul,
    mergeAdd,
    mergeAdd,
    mergeStd,
    mergeScreen,
    genericMerge<LM_OVLY>,
    genericMerge<LM_HARDLIGHT>,
    genericMerge<LM_SOFTLIGHT>,
    mergeDifference,
    genericMerge<LM_EXCLUSION>,
    mergeDarken,
    mergeLighten,
    genericMerge<LM_BURN>,
    genericMerge<LM_DODGE>,
    genericMerge<LM_HUE>,
    genericMerge<LM_SATURATION>,
    genericMerge<LM_COLOR>,
    genericMerge<LM_LUMINOSITY>,
    genericMerge<LM_SUBNEG>,
    genericMerge<LM_LINEARLIGHT>,
    genericMerge<LM_VIVIDLIGHT>,
    genericMerge<LM_PINLIGHT>,
    mergeStd,
};

fptrPixelPut4core getLayerMergeKernel(uint32_t mode) {
    // Bit 7 is dropped, so 133 finds the same kernel as 5.
    const uint32_t m = mode & 127u;
    return m < LM_MAX_NUM ? LayerMergeKernels[m] : nullptr;
}

const sTCMixParam* getLayerMergeMixParam(uint32_t mode) {
    const uint32_t m = mode & 127u;
    return m < LM_MAX_NUM && kGenericMerge[m] ? &kMergeRecords[m] : nullptr;
}

// ---- older mixing rules ----

sTCMixParam makeOldLayerMixParam(const SLayerParam& lower, const SLayerParam& upper, bool nopSrcTP) {
    sTCMixParam p;
    // Alpha is the top byte, so it decides the comparison before red, green and blue: 0xFF000000
    // beats 0x00FFFFFF.
    p.c0 = lower.c0.all >= upper.c0.all ? lower.c0 : upper.c0;
    p.flags = static_cast<bsMixTypeFlag>(upper.flags | (nopSrcTP ? mtfNopSrcTP : 0));
    p.fnPut1 = lower.fnPut;
    p.fnPut2 = upper.fnPut;
    return p;
}

// The order matters: each category searches a prefix of this list, so a pair moved forward becomes
// visible to lower categories.
const SModePairMerge ModePairMergeTable[6] = {
    {LM_MUL, LM_MUL, mergeMul}, {LM_SUB, LM_SUB, mergeAdd}, {LM_STD, LM_MUL, mergeMul},
    {LM_MUL, LM_STD, mergeStd}, {LM_STD, LM_STD, mergeStd}, {LM_ADD, LM_ADD, mergeAdd},
};

const int32_t ModePairSearchLimits[4] = {2, 2, 4, 6};

fptrPixelPut4core findModePairKernel(uint32_t lower, uint32_t upper, uint32_t category) {
    const int32_t limit = ModePairSearchLimits[std::min<uint32_t>(category, 3u)];
    for (int32_t i = 0; i < limit; ++i) {
        const SModePairMerge& e = ModePairMergeTable[i];
        // Bit 7 takes part in this match, unlike in the lookups that mask with 127. LM_MUL over
        // LM_STD, the third pair, is found from category 2 on; categories 0 and 1 stop after two.
        if (e.lower == (lower & 0xFFu) && e.upper == (upper & 0xFFu)) return e.kernel;
    }
    return nullptr;
}

namespace {

bool oldBltMulPart(const TMTC& src, const sBox& box, TMTC& dst, const sPos& pos, uint32_t opacity) {
    return src.BltMulPart(dst, pos, opacity, box);
}

bool oldBltAddPart(const TMTC& src, const sBox& box, TMTC& dst, const sPos& pos, uint32_t opacity) {
    return src.BltAddPart(dst, pos, opacity, box);
}

bool oldBltSubPart(const TMTC& src, const sBox& box, TMTC& dst, const sPos& pos, uint32_t opacity) {
    return src.BltSubPart(dst, pos, opacity, box);
}

bool oldBltNormalPart(const TMTC& src, const sBox& box, TMTC& dst, const sPos& pos, uint32_t opacity) {
    // There is no dedicated normal blit here, so the general one runs with the standard mode's
    // fnPutA.
    return src.bltPartEx2(dst, pos, box, opacity, getLayerParam(LM_STD)->fnPutA);
}

} // namespace

// The first three entries are bare puts, which convert to ops that loop pixel by pixel; the last
// names its own row function.
const SOldLayerBlendParam OldLayerBlendTable[4] = {
    {oldBltMulPart, putMulTable},
    {oldBltAddPart, putAddTable},
    {oldBltSubPart, putSubTable},
    {oldBltNormalPart, SPixelOp{putPixelColorAlpha, normalPaintRow}},
};

const SOldLayerBlendParam& getOldLayerBlendParam(uint32_t mode) {
    const uint32_t m = mode & 127u;
    // Entry 3 catches every mode above LM_SUB, so the result always refers to a table entry, even
    // for an unknown mode.
    return OldLayerBlendTable[m <= LM_SUB ? m : 3u];
}
