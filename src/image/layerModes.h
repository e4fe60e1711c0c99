// The 23 layer blend modes: the mode table that binds each mode to its name,
// neutral colours, flags and kernels. Each kernel is an op (SPixelOp): the
// per-pixel function beside its whole-row function, so that a blit or a
// composite handed an op runs whole rows without asking which kernel it is.
// Every mode has a paint kernel (fnPut, fnPutA) and two compositing kernels,
// fnBlt (onto an opaque destination) and fnMix (onto a destination with its
// own alpha).
//
// The kernels are part of how recorded drawings replay, so every rounding is
// fixed; the row functions give exactly the bytes of the per-pixel kernels.
#pragma once

#include <cstdint>
#include <string>

#include "image/mixTypes.h"
#include "image/pixelOps.h"

// The value is stored in documents and drawing events and is also the row of
// the mode table; it never changes.
enum TLayerMode : uint8_t {
    LM_MUL = 0,
    LM_ADD = 1,
    LM_SUB = 2,
    LM_STD = 3,
    LM_SCR = 4,
    LM_OVLY = 5,
    LM_HARDLIGHT = 6,
    LM_SOFTLIGHT = 7,
    LM_DIF = 8,
    LM_EXCLUSION = 9,
    LM_DARK = 10,
    LM_LIGHT = 11,
    LM_BURN = 12,
    LM_DODGE = 13,
    LM_HUE = 14,
    LM_SATURATION = 15,
    LM_COLOR = 16,
    LM_LUMINOSITY = 17,
    LM_SUBNEG = 18,
    LM_LINEARLIGHT = 19,
    LM_VIVIDLIGHT = 20,
    LM_PINLIGHT = 21,
    LM_PASSTHROUGH = 22,
    LM_MAX_NUM = 23, // the number of modes, not a mode
};

// One row of the mode table. Each op holds its per-pixel kernel, called as
// (dst, col, a) with col the source pixel and a an opacity 0..255 of which
// only the low byte counts, and beside it the kernel's whole-row function.
struct SLayerParam {
    TLayerMode mode;
    const char* name; // display name, UTF-8
    // Colour of an empty pixel of a layer in this mode (alpha 0); a new layer
    // is filled with it.
    sBGRA bg;
    // Paint kernel that scales the opacity by the colour's own alpha; its row
    // serves puts at one opacity for every pixel (TPutAlpha::Fixed).
    SPixelOp fnPutA;
    // The same without the colour's alpha; the older mixing rules call it a
    // pixel at a time.
    fptrPixelPut4core fnPut;
    // Start colour of the older two-row mixing rule.
    sBGRA c0;
    // Compositing kernels. Both ignore the alpha byte of col and take a as the
    // source's effective alpha (source alpha times layer opacity, so their
    // rows serve TPutAlpha::Scaled); fnBlt keeps the destination alpha. The
    // pass-through mix alone reads the alpha of col and takes a as the layer
    // opacity (its row serves TPutAlpha::Fixed).
    SPixelOp fnBlt;
    SPixelOp fnMix;
    bsMixTypeFlag flags;
};

// The row of (mode & 127) when that is a mode, else nullptr.
const SLayerParam* getLayerParam(uint32_t mode);
// The display name of (mode & 127); empty when that is not a mode.
void getLayerModeName(uint32_t mode, std::string& name);
// bg of (mode & 127); transparent black when that is not a mode.
sBGRA getLayerModeBgColor(uint32_t mode);
// An ASCII identifier of (mode & 127) for diagnostics, test and benchmark
// names ("Mul", "Std", "PassThrough" ...); empty when that is not a mode.
const char* getLayerModeIdent(uint32_t mode);

// ---- layer-composition version ----
//
// Documents and event streams carry the version of the layer composition
// rules they were made with; blends of older versions replay with the paint
// kernel instead of the compositing kernel.

inline constexpr uint32_t kLayerBindVersionCurrent = 0x60000;
inline constexpr uint32_t kLayerBindVersionLegacy = 0x30003;

inline constexpr bool usesCurrentBlendKernels(uint32_t version) {
    return version > kLayerBindVersionLegacy;
}
// The kernel that blends a layer of this row onto an opaque target: fnBlt,
// or fnPutA for versions up to kLayerBindVersionLegacy.
inline const SPixelOp& getLayerBltKernel(const SLayerParam& row, uint32_t version) {
    return usesCurrentBlendKernels(version) ? row.fnBlt : row.fnPutA;
}

// ---- per-pixel kernels that callers name ----

// fnMix of LM_STD: source-over with straight alpha.
void blendPixelNormal(sBGRA* dst, uint32_t col, uint32_t a);
// fnMix of LM_PASSTHROUGH.
void mixPassThrough(sBGRA* dst, uint32_t col, uint32_t a);

// ---- the plain puts as ops ----
//
// The normal mode's rows stand for them: pixelPutAlpha (and its vector
// twin, fnBlt of LM_STD) at TPutAlpha::Scaled is the normal blend row, and
// at TPutAlpha::Fixed an inlined loop; pixelPutColorAlphaSIMD (and
// putPixelColorAlpha, fnPutA of LM_STD) at TPutAlpha::Fixed is the normal
// blend row.
void normalBlendRow(const SPixelOp& op, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity,
                    TPutAlpha rule);
void normalPaintRow(const SPixelOp& op, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity,
                    TPutAlpha rule);
inline constexpr SPixelOp opPixelPutAlpha{pixelPutAlpha, normalBlendRow};
inline constexpr SPixelOp opPixelPutColorAlpha{pixelPutColorAlphaSIMD, normalPaintRow};

// ---- rows ----
//
// The same results as calling the row's kernel once per pixel, with
// a = div255(source alpha * opacity) (for LM_PASSTHROUGH's mix, a = opacity),
// but the mode is chosen once per row and the loop is open to vectorisation.
// As with getLayerParam the mode is taken as (mode & 127), and one outside
// the table leaves dst as it is. Only the low byte of opacity counts. dst and
// src must not overlap.

// fnBlt of mode over count pixels.
void layerBlendRow(TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);
// fnMix of mode over count pixels.
void layerMixRow(TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);

// The instruction-set levels the row functions are built for. The two above
// use the best level the processor has; these let tests and benchmarks hold
// each level to the per-pixel kernels. A level the processor lacks falls back
// to the next one below it that it has. Avx512 (foundation, byte and word
// instructions) and Avx512Vbmi (with the byte permutes as well) differ only
// in the rows that have forms of their own there; the others run their AVX2
// form.
enum class TLayerRowIsa : uint8_t { Baseline, Avx2, Avx512, Avx512Vbmi };
bool isLayerRowIsaAvailable(TLayerRowIsa isa);
void layerBlendRowIsa(TLayerRowIsa isa, TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count,
                      uint32_t opacity);
void layerMixRowIsa(TLayerRowIsa isa, TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count,
                    uint32_t opacity);

// ---- hue, chroma and luma of the non-separable modes ----
//
// The forms the hue, saturation, color and luminosity kernels compute with,
// a row at a time, so that tests can hold them to their definitions over
// every input.
struct sHCY;
// Hue (0..359, 0 for grey), chroma and luma of count pixels.
void layerHcyOfRow(const uint32_t* px, sHCY* hcy, int32_t count);
// hcyToRGB of count triples whose hue is 0..359, as pixels (blue in the low
// byte) with alpha 0.
void layerHcyToColorRow(const sHCY* hcy, uint32_t* px, int32_t count);
