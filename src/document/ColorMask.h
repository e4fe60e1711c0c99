// Selection by colour range: picked colours, each adding to or taking from a
// selection value by how close a pixel's colour lies to it, rendered into an
// 8-bit channel that then replaces a mask.
//
// The parameter records are written into the drawing-event stream byte for
// byte, so their layout is fixed and little-endian.
#pragma once

#include <cstdint>
#include <memory>

#include "image/blocks.h"

class CBlockVMTC;
class CLayerData;
class CMaskData;
class TChannel;
class TFlowImage;
class TPaper;
class TTC;

#pragma pack(push, 1)
struct SColorMask {
    int32_t cnt = 0;    // picked colours in use (0..256)
    uint8_t isVRAM = 0; // 1: the merged image is the source; 0: the layer
    uint8_t resv0 = 0;
    uint16_t resv1 = 0;
    int32_t mode = 0; // always 0
    uint32_t resv2 = 0;
    uint32_t resv3 = 0;
};
static_assert(sizeof(SColorMask) == 20);

struct SPicCol {
    uint32_t col = 0;  // B, G, R, A in memory; the alpha takes no part
    uint8_t sign = 0;  // 1 adds, 0 subtracts
    uint8_t range = 0; // 1..255
    uint16_t resv2 = 0;
};
static_assert(sizeof(SPicCol) == 8);
#pragma pack(pop)

inline constexpr int32_t kColorRangeMaxColors = 256;

enum ePicMode : int32_t { modeNomal = 0, modePlus = 1, modeMinus = 2 };

// The record cleared: no colours, the layer as source.
void initColorMask(SColorMask& p);

// Squared distance of the colours' blue, green and red (alpha ignored).
inline int32_t colorRangeDistance(uint32_t a, uint32_t b) {
    const int32_t db = int32_t(a & 0xFF) - int32_t(b & 0xFF);
    const int32_t dg = int32_t((a >> 8) & 0xFF) - int32_t((b >> 8) & 0xFF);
    const int32_t dr = int32_t((a >> 16) & 0xFF) - int32_t((b >> 16) & 0xFF);
    return db * db + dg * dg + dr * dr;
}

// Full weight within squared distance R of a colour, falling linearly to 0
// between R and 1.5 R, nothing beyond.
int32_t colorRangeFalloff(int32_t d, int32_t R);

// Renders picked colours into an 8-bit channel.
class CColorMask {
public:
    CColorMask() = default;

    // dest must be at least as large as src; source (x, y) writes dest
    // (x, y). mask (may be nullptr) limits the work; mofs is added to a
    // source position to find its place in the mask image.
    void setParam(const SColorMask& param, CBlockVMTC* src, TChannel* dest, const CMaskData* mask,
                  const TPoint& mofs);
    // Applies cols[0 .. count-1] in order to every pixel of the source over
    // what dest holds already (the caller clears it for a fresh result).
    // False when the source or destination is missing or too small.
    bool Rendering(const SPicCol* cols, int32_t count);

    int32_t m_mode = 0;
    int32_t m_range = 0;
    CBlockVMTC* m_src = nullptr;
    TChannel* m_dest = nullptr;
    const CMaskData* m_mask = nullptr;
    TPoint m_mofs{0, 0};
    uint32_t m_selectCnt = 0, m_lowCnt = 0, m_highCnt = 0;
};

// The size of the source a colour range reads: the merged image for isVRAM,
// else the layer's image. False when there is none.
bool colorRangeSourceSize(const TPaper& P, const CLayerData& layer, const SColorMask& param, sSize& size);

// Prepares a private copy of the source (the merged image with every alpha
// at 255, or the layer, a text layer's text laid over it) and renders into
// dest, which must be at least the source's size. selectCnt receives the
// pixels that ended above 1. vram must not be written while this runs.
bool renderColorRange(const CLayerData& layer, const TTC* vram, TChannel& dest, const CMaskData* mask,
                      const SColorMask& param, const SPicCol* cols, int32_t& selectCnt);

// Renders and applies to mask index mask (negative: the active mask) under
// the wait cursor. Nothing selected leaves the document alone and is true.
bool applyColorRange(TPaper& P, int32_t layer, int32_t mask, const SColorMask& param, const SPicCol* cols,
                     bool record);

// Replaces the mask by ch (the merged image's size at (0, 0) for isVRAM,
// else the layer's size at its view position); with record, writes the
// event and the undo step. Replay calls it with the recorded channel.
bool replaceMaskByColorRange(TPaper& P, const TChannel& ch, int32_t layer, int32_t mask,
                             const SColorMask& param, const SPicCol* cols, bool record);

// ---- the dialog's reduced preview ----

// The area of the source the dialog previews, and its reduced size.
struct SColorRangeArea {
    int32_t srcw = 0, srch = 0; // the area at full resolution
    sBox copybox{0, 0, 0, 0};   // in source coordinates
    int32_t prew = 0, preh = 0; // reduced to fit side x side
};

// The area for target t (1: the merged image over the paper, 0: the layer
// image) cut to the selection, and its size reduced so that the longer side
// is side and the shorter keeps the proportion (truncated).
SColorRangeArea colorRangeSourceArea(const TPaper& P, const CLayerData& layer, int32_t t, int32_t side);
// The area's pixels (the merged image's with every alpha at 255, or the
// layer's, a text layer's text image for it) reduced to prew x preh with
// the high-quality reduction; nullptr when memory runs out.
std::unique_ptr<CBlockVMTC> colorRangePreviewSource(const TPaper& P, const CLayerData& layer, int32_t t,
                                                    const SColorRangeArea& a);
// The layer's origin on the paper, for views that show the layer image.
TPoint colorRangeLayerPos(const CLayerData& layer);
