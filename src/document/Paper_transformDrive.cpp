// TPaper: the user's steps on an open free transform. The frame changes in
// the transformer; the document keeps the area to redraw and hands the
// frame to the merge's preview.
#include "document/Paper.h"
#include "document/paperTransform.h"

namespace {

// A rectangle with no width or height, or with swapped edges, counts as empty: x0 = 5 and x1 = 5
// already does.
bool isEmpty(const sRect& r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

// An empty side is left out rather than merged, since its corners would stretch the area: an empty
// one at 0,0 joined with 100..200 would give 0..200.
sRect united(sRect a, const sRect& b) {
    if (isEmpty(b)) return a;
    if (isEmpty(a)) return b;
    extendRectByCorners(a, b);
    return a;
}

// Runs step between the frame before and after it: both are redrawn.
template <class F> void frameStep(TPaper& P, TSelectTransform& t, F&& step) {
    sRect before;
    t.calcTransformRect(before);
    step();
    sRect after;
    t.calcTransformRect(after);
    P.setLastUpdateRect(united(before, after));
    handOverTransformPreview(P, t);
}

} // namespace

void doTransformDragStart(TPaper& P, TSelectTransform& t, const sFPos& p, float hitDistance,
                          eCommandShiftType shift) {
    t.setMarkerTypeInPos(p, hitDistance);
    t.SetTransformCommand(shift);
    t.dragStart(p);
    // Stays on until doTransformDragEnd turns it off; starting a drag sets no redraw area.
    setTransformPreviewDragging(P, true);
}

void doTransformDrag(TPaper& P, TSelectTransform& t, const sFPos& p) {
    frameStep(P, t, [&] { t.transform(p); });
}

void doTransformDragEnd(TPaper& P, TSelectTransform& t) {
    frameStep(P, t, [&] { t.dragEnd(); });
    // Cleared only after the final frame has been handed over.
    setTransformPreviewDragging(P, false);
}

// Bypasses frameStep, so the document's last update area stays as it was. The command is tcAnchor
// only while the parameters are calculated and ends as tcDoNothing, whatever it was before.
void doTransformKeyMove(TPaper& P, TSelectTransform& t, const TPoint& ofs) {
    t.setTransformOfs(ofs);
    t.dragEnd();
    t.FTransformCommand = tcAnchor;
    t.calcTransformParam();
    t.FTransformCommand = tcDoNothing;
    handOverTransformPreview(P, t);
}

void doTransformPerspective(TPaper& P, TSelectTransform& t, uint32_t ratio) {
    if (t.PerspectiveRatio() == ratio) return;
    frameStep(P, t, [&] { t.setPerspectiveRatio(ratio); });
}

void doTransformFlipLR(TPaper& P, TSelectTransform& t) {
    frameStep(P, t, [&] { t.flipHorizontal(); });
}

void doTransformFlipTB(TPaper& P, TSelectTransform& t) {
    frameStep(P, t, [&] { t.flipVertical(); });
}

bool doTransform(TPaper& P, TSelectTransform& t, eTransformCommand cmd, float x, float y, float angle) {
    bool ok = false;
    // The redraw area and preview are updated even when the change returns false.
    frameStep(P, t, [&] { ok = t.changeTransformParam(cmd, x, y, angle); });
    return ok;
}

bool changeTransformCommand(TPaper& P, TSelectTransform& t, eCommandShiftType shift, bool restartDrag) {
    if (restartDrag) {
        // Copied before dragEnd, so the new drag starts from this point whatever dragEnd does to
        // the field.
        const sFPos at = t.FLastDragPos;
        t.dragEnd();
        t.dragStart(at);
    }
    const eTransformCommand now = t.GetTransformCommand(shift);
    // False means the command is unchanged; a requested drag restart has still taken place.
    if (now == t.FTransformCommand) return false;
    t.SetTransformCommand(shift);
    t.transform();
    sRect r;
    t.calcTransformRect(r);
    // Adds the new frame to the previous update area instead of replacing it.
    P.setLastUpdateRect(united(P.LastUpdateRect(), r));
    handOverTransformPreview(P, t);
    return true;
}
