// What limits a figure fill on a document: the active layer's size and, when
// the fill honours the selection, the selected pixels' bounds on the layer.
#pragma once

#include "paint/fillMngr.h"

class CLayerData;
class TPaper;

// The active layer's image size; with useMask, while the document's mask
// switch is on and the active mask has an image, the bounding rectangle of
// its non-zero pixels cut to the paper and moved into layer coordinates
// (maskHasRect false when the selection is empty, so nothing is written).
// Without an active layer the limits let nothing through.
SFillLimits paperFillLimits(const TPaper& paper, bool useMask);
// The same for a given layer (nullptr lets nothing through).
SFillLimits paperFillLimits(const TPaper& paper, const CLayerData* layer, bool useMask);
