// The document's side of moving a layer's selected pixels: the mover the
// merge draws while the area is dragged, and the older recorded move.
#pragma once

#include <cstdint>
#include <vector>

class TFlowImage;
class TPaper;

// Starts a move of the selected area of the layers moving with the active
// one. False, with no mover, without a selection or when memory runs out.
bool startMoveLayerSelectArea(TPaper& paper, bool copySrc);
// The drag's offset from its start, for the preview. False without a mover.
bool mouseHoldMoveLayerSelectArea(TPaper& paper, int32_t dx, int32_t dy);
// A drag released: the selection moves by the offset (not recorded; the
// layers change only when the move is applied). False without a mover.
bool mouseUpMoveLayerSelectArea(TPaper& paper, int32_t dx, int32_t dy);
// The summed offset of the drags so far; false without a mover.
bool moveLayerSelectAreaOffset(const TPaper& paper, int32_t& dx, int32_t& dy);
// Drops the mover: the preview ends, the layers unchanged.
void cancelMoveLayerSelectArea(TPaper& paper);
// Applies the dragged move: the selection goes back to where the drags
// started, then the selected pixels of the layers moving with the active
// one and the selection move by the summed offset as one recorded step.
// The mover is dropped either way. False without a mover, when nothing
// moved (the selection back in place, nothing recorded) or when the move
// failed.
bool endMoveLayerSelectArea(TPaper& paper);

// The selected pixels of every layer moving with the active one, and the
// selection at maskIndex, moved by (dx, dy) (or copied there).
bool MoveLayersSelectedArea(TPaper& paper, int32_t maskIndex, int32_t dx, int32_t dy, bool copySrc,
                            bool record);
// The same over the listed layers (text layers and set markers are passed
// over). Recording, the mover the user dragged gives the selected area; in
// replay one is made for the active selection. Each listed raster layer is
// replaced by one covering the paper, the layers' moving areas and the
// moved area; every replacement is made before any layer changes, so a
// failure (a layer or mask that is not there, no selection, memory running
// out) leaves the document as it was and records nothing.
bool EventMultipleLayersMoveSelectedArea(TPaper& paper, TFlowImage* flow, const std::vector<int32_t>& list,
                                         int32_t maskIndex, int32_t dx, int32_t dy, bool copySrc,
                                         bool record);
// Tests make the building of the replacements fail at the n-th new layer
// (0 the first), as if memory had run out; -1 (the default) never.
void setSelectMoveFailAtLayer(int32_t n);

// The older recorded move of the selected pixels of the layers moving with
// layer by (dx, dy), with the selection at maskIndex moving along: each
// moved layer is replaced by one covering the paper, its old image and the
// moved area. Only replayed (this program records moves of selected areas
// with several layers), so record must be false. False, with the document
// unchanged, without a selection, for a layer or mask that is not there,
// or when memory runs out.
bool eventLayerMoveSelectArea(TPaper& paper, TFlowImage* flow, int32_t layer, int32_t maskIndex, int32_t dx,
                              int32_t dy, bool copySrc, bool record);
