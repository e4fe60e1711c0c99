// Which input samples of a running stroke go to the brush engine. A tablet
// reports far more samples than a stroke needs; each paint level has its own
// rule for dropping the ones that would add nothing but work.
#pragma once

#include <cstdint>

// The newest level drops a sample that comes less than this many
// milliseconds after the last one taken ...
inline constexpr uint32_t kStrokeThinMs = 25;
// ... and lies at most this far from it on both axes (input pixels).
inline constexpr float kStrokeThinPixels = 1.0f;
// A stroke ends once it holds more points than this.
inline constexpr int32_t kStrokeMaxPoints = 60000;

// The newest level: whether a sample at time now and input position (x, y)
// is taken after the last one taken (at lastTime, lastX, lastY). Times are
// the wrapping millisecond clock.
bool keepStrokeSample5(uint32_t now, float x, float y, uint32_t lastTime, float lastX, float lastY);
// The two oldest levels: how far (document pixels) a point must be from the
// stroke's newest one at the zoom factor (1 = 100 %).
float minStrokeDistance12(float zoom);
// Level 4: the same from the stroke manager's last corrected point.
float minStrokeDistance4(float zoom);
// The distance rule of levels 1, 2 and 4: the first two points after the
// begin are always taken, later ones only farther than minDistance.
bool keepStrokePointByDistance(int32_t pointsInStroke, float dx, float dy, float minDistance);
