// The document's side of a free transform: the preview the merge draws
// while the frame is dragged, opening a transform on the selection or the
// layers, and ending it by applying it (replacement layers and mask, a
// packet and an undo entry) or by cancelling it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "transform/selectTransform.h"

class TPaper;

// Installs a preview of live as the document's free transform. False, with
// nothing installed, when the preview cannot be made.
bool beginTransformPreview(TPaper& paper, const TSelectTransform& live);
// Hands the frame of live to the installed preview with the merge held.
// False when no preview of ours is installed.
bool handOverTransformPreview(TPaper& paper, const TSelectTransform& live);
// Marks the handles as dragged (nearest sampling everywhere) or let go.
bool setTransformPreviewDragging(TPaper& paper, bool dragging);
// Removes the preview with the merge held.
void endTransformPreview(TPaper& paper);
// A transform is open over the selection (alone or with layers).
bool isTransformSelection(const TPaper& paper);
// Some layer that moves with the active one is a text layer, which a
// transform of pixels cannot take along. False for an index that is not
// there.
bool hasTransformTextLayer(const TPaper& paper, int32_t index);

// ---- opening ----
//
// Each answers the transformer set up over what it transforms, or nullptr
// (with the document as it was) when there is nothing to transform.
// anchorPos is the settings choice of where the anchor starts.

// The selection alone.
std::unique_ptr<TSelectTransform> doSelectTransform(TPaper& paper, eMappingMethod mapping,
                                                    uint32_t anchorPos = 0);
// The active layer with the layers that move with it, and the selection
// when it has content; the selection alone when the layers hold nothing.
std::unique_ptr<TSelectTransform> doLayerTransform(TPaper& paper, eTransformMode mode, eMappingMethod mapping,
                                                   uint32_t anchorPos = 0);
// The layers the user selected (those moving with the active one).
std::unique_ptr<TSelectTransform> doSelectedLayersTransform(TPaper& paper, eTransformMode mode,
                                                            uint32_t anchorPos = 0);
// The listed layers, over the union of their rectangles.
std::unique_ptr<TSelectTransform> doSelectedLayersTransform(TPaper& paper, const std::vector<int32_t>& list,
                                                            eTransformMode mode, eMappingMethod mapping,
                                                            uint32_t anchorPos = 0);

// ---- driving ----
//
// The user's steps on an open transform. None records anything; each that
// changes the frame leaves both the old and the new frame in the
// document's area to redraw and hands the frame to the preview.

void doTransformDragStart(TPaper& paper, TSelectTransform& t, const sFPos& p, float hitDistance,
                          eCommandShiftType shift);
void doTransformDrag(TPaper& paper, TSelectTransform& t, const sFPos& p);
void doTransformDragEnd(TPaper& paper, TSelectTransform& t);
// A key nudge of the whole frame by whole pixels.
void doTransformKeyMove(TPaper& paper, TSelectTransform& t, const TPoint& ofs);
void doTransformPerspective(TPaper& paper, TSelectTransform& t, uint32_t ratio);
void doTransformFlipLR(TPaper& paper, TSelectTransform& t);
void doTransformFlipTB(TPaper& paper, TSelectTransform& t);
// A typed edit (anchor, scale, rotation); false when the transformer
// refused it.
bool doTransform(TPaper& paper, TSelectTransform& t, eTransformCommand cmd, float x, float y, float angle);
// The modifier keys changed: the command they give now, the present step
// redone with it when it differs. restartDrag starts the drag again at its
// last position first. True when the command changed.
bool changeTransformCommand(TPaper& paper, TSelectTransform& t, eCommandShiftType shift, bool restartDrag);

// ---- ending ----

// Layer index as applying t now makes it (the same render, rectangle and
// levels), for the preview to show at rest; nullptr when the layer is not
// one the apply makes, when it would not fit the memory budget or when the
// merge's stop cut the render short. t's kind and generation are kept.
std::unique_ptr<CLayerData> buildAppliedLayer(const TPaper& paper, TSelectTransform& t, int32_t index);

// What a transform event states besides its points.
struct STransformEventParam {
    eTransformMethod method = tmHomography;
    bool simple = true;
    eTransformTarget target = transTargetLayer;
    eMappingMethod mapping = mmAnisotropic;
    uint32_t ratio = 100;
    uint32_t version = 2;
};

// Ends the transform the user drove. Without apply, or when the frame was
// never changed, the selection goes back to its place and nothing is
// recorded; otherwise the transform is applied and recorded. The document's
// preview is removed either way. False when there was no transformer or the
// apply failed.
bool doTransformEnd(TPaper& paper, std::unique_ptr<TSelectTransform> live, bool apply);

// Applies a transform to the selection, to the active layer with the layers
// moving with it, or to both. Recording: live is the transformer the user
// drove and the event is written with an undo entry. Replaying (live
// nullptr, record false): the transformer is opened from the document and
// the packet's values. False, with the document unchanged, for values no
// event can hold (more than ten points, a point that is not finite, an
// unknown target or kind) or when memory runs out.
bool eventFreeTransformEx(TPaper& paper, std::unique_ptr<TSelectTransform> live, const sFPos* points,
                          int32_t count, const STransformEventParam& param, bool record);
// The same over the listed layers. A selection target is refused.
bool eventSelectedLayersTransform(TPaper& paper, std::unique_ptr<TSelectTransform> live,
                                  const std::vector<int32_t>& list, const sFPos* points, int32_t count,
                                  const STransformEventParam& param, bool record);

// The older recorded transform, replayed: the four corners (top-left,
// top-right, bottom-right, bottom-left) and the simple-move flag, applied
// to the selection (code 32), the active layer (56) or both (57). Neither
// recorded nor undone. False, with the document unchanged, for another
// code, a corner that is not finite, or nothing to transform.
bool eventFreeTransform(TPaper& paper, const sFPos& tl, const sFPos& tr, const sFPos& br, const sFPos& bl,
                        bool simple, int32_t code);

// Tests make the building of the replacements fail at the n-th new layer
// (0 the first), as if memory had run out; -1 (the default) never.
void setTransformFailAtLayer(int32_t n);
