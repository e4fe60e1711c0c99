// A view of a document for the view tests: scale in 1/36000, angle in
// degrees, mirrored or not, centred on the document.
#pragma once

#include "tools/viewGeom.h"

inline TViewGeom makeTestView(int32_t scale, float degree, bool flip, const sSize& paper,
                              const sSize& viewport = {160, 120}) {
    TViewGeom g;
    g.FViewScale = scale;
    g.FPaperSize = paper;
    g.FViewportSize = viewport;
    g.SetViewDegree(degree);
    g.FViewFlipHorizontal = flip;
    g.MoveToCenter();
    return g;
}
