// Which layer-mode row function gives exactly the bytes of a per-pixel put,
// so that the blits and composites that take their put as a pointer can run
// the common layer kernels a row at a time instead of one call a pixel.
//
// A put is only ever swapped for a row function that the tests hold to the
// per-pixel kernel bit for bit; anything else keeps its per-pixel loop.
#pragma once

#include <cstdint>

#include "image/layerModes.h"
#include "image/pixelOps.h"

namespace layerrows {

enum class RowKind : uint8_t { PerPixel, Blend, Mix };
struct SRowForm {
    RowKind kind = RowKind::PerPixel;
    TLayerMode mode = LM_STD;
};

namespace detail {

struct SRowFormEntry {
    fptrPixelPut4core put;
    SRowForm form;
};

// Modes whose paint function is their compositing function, so that the
// paint kernel fnPutA(d, s, opacity) gives the bytes of the blend row at
// that opacity. The others (screen, hard and soft light, exclusion and the
// four non-separable modes) round differently and keep their kernel.
inline constexpr TLayerMode kPaintEqualsBlend[] = {
    LM_MUL,  LM_ADD,   LM_SUB,    LM_STD,         LM_OVLY,       LM_DIF,      LM_DARK,        LM_LIGHT,
    LM_BURN, LM_DODGE, LM_SUBNEG, LM_LINEARLIGHT, LM_VIVIDLIGHT, LM_PINLIGHT, LM_PASSTHROUGH,
};

inline constexpr int32_t kMaxEntries = 2 * LM_MAX_NUM + 4;

struct SRowFormTable {
    SRowFormEntry entries[kMaxEntries]{};
    int32_t count = 0;

    void add(fptrPixelPut4core put, RowKind kind, TLayerMode mode) {
        if (!put || count >= kMaxEntries) return;
        for (int32_t i = 0; i < count; ++i)
            if (entries[i].put == put) return; // the first mode of a shared kernel stands for it
        entries[count++] = {put, SRowForm{kind, mode}};
    }
    SRowForm find(fptrPixelPut4core put) const {
        for (int32_t i = 0; i < count; ++i)
            if (entries[i].put == put) return entries[i].form;
        return SRowForm{};
    }
};

inline void addPaintForms(SRowFormTable& t) {
    for (const TLayerMode m : kPaintEqualsBlend)
        if (const SLayerParam* row = getLayerParam(m)) t.add(row->fnPutA, RowKind::Blend, m);
    // The same put as the normal mode's paint kernel, in vector form.
    t.add(pixelPutColorAlphaSIMD, RowKind::Blend, LM_STD);
}

inline const SRowFormTable& paintForms() {
    static const SRowFormTable table = [] {
        SRowFormTable t;
        addPaintForms(t);
        return t;
    }();
    return table;
}

inline const SRowFormTable& blendForms() {
    static const SRowFormTable table = [] {
        SRowFormTable t;
        for (int32_t m = 0; m < LM_MAX_NUM; ++m) {
            const SLayerParam* row = getLayerParam(uint32_t(m));
            if (!row) continue;
            t.add(row->fnBlt, RowKind::Blend, TLayerMode(m));
            // The pass-through mix takes the opacity unscaled, unlike its row.
            if (m != LM_PASSTHROUGH) t.add(row->fnMix, RowKind::Mix, TLayerMode(m));
        }
        t.add(pixelPutAlpha, RowKind::Blend, LM_STD);
        return t;
    }();
    return table;
}

inline const SRowFormTable& fixedForms() {
    static const SRowFormTable table = [] {
        SRowFormTable t;
        addPaintForms(t);
        // The pass-through mix reads the colour's alpha itself and takes the
        // layer opacity as it is, which is what its row does with opacity.
        if (const SLayerParam* row = getLayerParam(LM_PASSTHROUGH))
            t.add(row->fnMix, RowKind::Mix, LM_PASSTHROUGH);
        return t;
    }();
    return table;
}

} // namespace detail

// put is a paint kernel called as put(d, s, opacity), which scales the
// opacity by the colour's alpha itself: the blend row of the mode whose
// compositing function is the same function, if any.
inline SRowForm rowFormOfPaintKernel(fptrPixelPut4core put) {
    return detail::paintForms().find(put);
}

// put is a compositing kernel called as put(d, s, mul255(s alpha, opacity)):
// the blend or mix row of its mode, if any.
inline SRowForm rowFormOfBlendKernel(fptrPixelPut4core put) {
    return detail::blendForms().find(put);
}

// put is called as put(d, s, opacity) with the same opacity for every
// pixel: the paint kernels above and the pass-through mix.
inline SRowForm rowFormOfFixedKernel(fptrPixelPut4core put) {
    return detail::fixedForms().find(put);
}

// The row function of form over n pixels at opacity; false, leaving d as
// it is, when form has none. d and s must not overlap.
inline bool runRowForm(const SRowForm& form, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity) {
    switch (form.kind) {
    case RowKind::Blend:
        layerBlendRow(form.mode, d, s, n, opacity);
        return true;
    case RowKind::Mix:
        layerMixRow(form.mode, d, s, n, opacity);
        return true;
    case RowKind::PerPixel:
        break;
    }
    return false;
}

} // namespace layerrows
