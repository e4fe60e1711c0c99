/*
 * Decides from elapsed time and distance whether a stroke's next sample is kept, holding no state
 * of its own.
 */
#include "view/strokeThin.h"

#include <cmath>

bool keepStrokeSample5(uint32_t now, float x, float y, uint32_t lastTime, float lastX, float lastY) {
    // The unsigned difference survives the clock's wrap: from 0xFFFFFFF6 to 15 it gives 25, so the
    // sample is taken.
    if (now - lastTime >= kStrokeThinMs) return true;
    return std::fabs(x - lastX) > kStrokeThinPixels || std::fabs(y - lastY) > kStrokeThinPixels;
}

float minStrokeDistance12(float zoom) {
    if (zoom == 0.25f) return 4.0f;
    if (zoom == 0.5f) return 3.0f;
    return 2.0f;
}

float minStrokeDistance4(float zoom) {
    return zoom <= 2.0f ? 1.0f : 4.0f / zoom;
}

bool keepStrokePointByDistance(int32_t pointsInStroke, float dx, float dy, float minDistance) {
    if (pointsInStroke < 2) return true;
    return std::sqrt(dx * dx + dy * dy) > minDistance;
}
