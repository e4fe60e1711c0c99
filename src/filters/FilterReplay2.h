// The filters of the second program generation. The program never offers
// them; it replays their events so that older drawings play back as they
// were made. Each command takes the recorded words of its event and is
// never recorded itself.
#pragma once

#include <cstdint>

#include "filters/FilterReplay4.h"
#include "filters/fltObj.h"

bool playGen2SharpenCustom(const SFltReplayArgs& a, const uint32_t* v); // 10: amount
bool playGen2GaussianBlur(const SFltReplayArgs& a, const uint32_t* v);  // 32: sigma
bool playGen2Twist(const SFltReplayArgs& a, const uint32_t* v);         // 33
bool playGen2Emboss(const SFltReplayArgs& a, const uint32_t* v);        // 34
bool playGen2Wave(const SFltReplayArgs& a, const uint32_t* v);          // 35
// 36: a colour count of 0 or above 3 is refused, the layer unchanged.
bool playGen2Tiles(const SFltReplayArgs& a, const uint32_t* v);
bool playGen2CloudsRocks37(const SFltReplayArgs& a, const uint32_t* v);
bool playGen2CloudsRocks38(const SFltReplayArgs& a, const uint32_t* v);
bool playGen2Lighting(const SFltReplayArgs& a, uint32_t ambient, int32_t percent, const SFltLight& light);
// The floor of parameter version 0, its textures set in floor.stex.
bool playGen2Floor(const SFltReplayArgs& a, const SFltFloor& floor);
