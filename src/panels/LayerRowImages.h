// The small pictures of the layer and ruler lists: a layer set closed and
// open and a text layer at the size of each list type, and the kinds of
// ruler. The program draws them itself once and keeps them until exit.
#pragma once

#include <cstdint>

#include "controls/MemoryGraphic.h"
#include "tools/listDockTypes.h"

// 17, 25, 41 and 11 pixels square for lvListS, lvListM, lvListL and lvText
// (lvListM for any other type).
const TMemoryGraphic& layerSetImage(TListViewType type, bool expanded);
const TMemoryGraphic& textLayerImage(TListViewType type);
// Ruler kinds 0 to 5: one-, two- and three-point perspective, parallel,
// radial, circle; 25 x 25. An empty image for any other kind.
const TMemoryGraphic& rulerKindImage(int32_t kind);
