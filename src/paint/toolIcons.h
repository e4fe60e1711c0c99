// The built-in 32 x 32 icons of the brush tools: pencil, water colour, blur,
// eraser, the second blur (the same picture as the first), airbrush, finger
// tip, burn and dodge, and the separate icon of the spread tool.
//
// The pictures are drawn by this program on first use and shared for the
// life of the process; callers never free them. An icon's pixels are opaque
// on a white ground.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"

inline constexpr int32_t TOOL_ICON_SIZE = 32;
inline constexpr int32_t TOOL_ICON_COUNT = 9;

// Icon index 0..8; nullptr for any other index.
const TMTC* toolIconImage(int32_t index);
// Index 0 only; nullptr for any other index.
const TMTC* spreadToolIconImage(int32_t index);
// The icon the paint-mode table names for mode; nullptr for a value that is
// not a paint mode.
const TMTC* defaultToolIcon(uint32_t mode);
