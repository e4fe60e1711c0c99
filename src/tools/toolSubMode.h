// The remembered detail of each tool kind as one bit set in the settings:
// a kind whose remembered detail is its first one sets no bit, so a fresh
// set of tools stores 0.
#pragma once

#include <array>
#include <cstdint>

#include "tools/mode.h"

// The bit set of the remembered details (index: TToolKind).
uint32_t toolSubModeBits(const std::array<TToolDetail, TOOL_KIND_COUNT>& lastTools);
// The detail a kind takes from a bit set: the first of its bits found set,
// in the kind's fixed order; false when none of them is set or the kind
// keeps no detail in the set.
bool toolSubModeDetail(uint32_t bits, TToolKind kind, TToolDetail& detail);
// The kinds whose details the bit set carries, in the order they are read.
inline constexpr TToolKind kToolSubModeKinds[] = {tkPencil,     tkEraser,    tkWaterColor, tkAirBrush,
                                                  tkBlurFinger, tkBurnDodge, tkFillFigure, tkFillGradient,
                                                  tkSelect,     tkLayerMove, tkText};
