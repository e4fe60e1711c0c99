// The player's side of the free-transform packets.
#pragma once

#include <cstdint>

class CEventMngr;
class TPaper;

// 10/33 and 4/80: the head, then its points as two floats each.
bool playFreeTransformEx(CEventMngr& m, TPaper& paper, uint8_t code);
// 4/131: the head, the u16 layer list, then the points.
bool playSelectedLayersTransform(CEventMngr& m, TPaper& paper);
// 10/32, 4/56 and 4/57: the older transform, four whole-pixel corners and
// the simple-move flag.
bool playFreeTransformOld(CEventMngr& m, TPaper& paper, uint8_t code);
