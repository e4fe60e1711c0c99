// The active ruler on the canvas: drawn by the ruler itself into an overlay
// the size of the view and laid over the composed image at the ruler's
// density; edited by dragging with the ruler-edit tool, each drag changing
// the ruler's temporary record and recorded as one document event at its
// release; and the Ruler menu's create, duplicate and delete.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QPainter>

#include <cmath>

#include "controls/cursors.h"
#include "image/Numeric.h"
#include "image/TrueCnvs.h"
#include "image/pixelOps.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerMngr.h"
#include "rulers/rulerRecord.h"
#include "view/DrawWin.h"

namespace {

// The modifier bits a perspective edit reads.
uint8_t persShiftOf(TShiftState s) {
    // The bits are OR-ed, so a combination survives: Shift with Ctrl gives persShift | persCtrl,
    // and no modifier gives 0.
    uint8_t r = 0;
    if (s & ssShift) r |= persShift;
    if (s & ssAlt) r |= persAlt;
    if (s & ssCtrl) r |= persCtrl;
    if (s & ssDouble) r |= persDouble;
    return r;
}

// Copies the raw memory of a value, so it suits plain values only. An object holding a pointer
// would add the address and not what it points to.
void appendBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

} // namespace

// True promises that both the paper and its active ruler exist. The mouse handlers below rely on
// this and dereference getActiveRulerData() without a test of their own.
bool TDrawWindow::canUseRuler() const {
    if (!paper || paper->getRulerCount() <= 0) return false;
    const TRulerData* r = paper->getActiveRulerData();
    return r && r->visible();
}

// Unlike canUseRuler this does not ask for the ruler count, only for an active ruler that is
// visible.
bool TDrawWindow::isShowRuler() const {
    const TRulerData* r = paper ? paper->getActiveRulerData() : nullptr;
    return r && r->visible();
}

// ---- the overlay ----

namespace {

// Everything the overlay is drawn from besides an edit in progress: the
// view, the tool (handles show with the ruler-edit tool) and the active
// ruler's stored record, so that undo, replay or the ruler pane changing a
// ruler redraw it at the next repaint.
std::vector<uint8_t> overlayKey(const TDrawWindow& w) {
    std::vector<uint8_t> k;
    const TViewGeom& v = w.view;
    // Two mapped paper points pin down the view: the origin catches scrolling, the second one
    // scale and rotation. At half size without rotation they lie 512 view pixels apart, and any
    // change to the mapping moves at least one of them.
    const sFPos o = v.PaperPos2ViewPos(sFPos{0, 0}, 0), x = v.PaperPos2ViewPos(sFPos{1024, 0}, 0);
    appendBytes(k, &o, sizeof o);
    appendBytes(k, &x, sizeof x);
    appendBytes(k, &v.FViewportSize, sizeof v.FViewportSize);
    appendBytes(k, &v.FViewScale, sizeof v.FViewScale);
    appendBytes(k, &v.FViewRad, sizeof v.FViewRad);
    // Replay belongs in the key because makeRulerImage takes an extra step for a perspective ruler
    // while events are played.
    const uint8_t flags[] = {uint8_t(v.FViewFlipHorizontal), uint8_t(w.FIsRulerEditing),
                             uint8_t(drawWinPalette().toolSubKind() == tskRuler), uint8_t(w.m_eventPlaying)};
    appendBytes(k, flags, sizeof flags);
    const TRulerData* r = w.paper ? w.paper->getActiveRulerData() : nullptr;
    // A hidden or absent ruler ends the key here. Showing or hiding a ruler thus changes the key's
    // length and makes the overlay stale.
    if (!r || !w.canUseRuler()) return k;
    const int32_t id = r->uniqueID();
    appendBytes(k, &id, sizeof id);
    const uint8_t attr[] = {uint8_t(r->rulerType()), r->dens(), r->tmpDens(), uint8_t(r->visible())};
    appendBytes(k, attr, sizeof attr);
    std::vector<uint8_t> rec;
    uint16_t version = 0;
    // A ruler that cannot be written as a record adds nothing. Its key then rests on the view, the
    // id, the type and the densities alone.
    if (rulerToRecord(*r, rec, version) == RULER_OK) k.insert(k.end(), rec.begin(), rec.end());
    return k;
}

} // namespace

// Builds the key afresh and compares it with the one makeRulerImage kept. The geometry of a
// running drag is not in the key, so the drag handlers call makeRulerImage themselves instead of
// waiting for this test.
bool TDrawWindow::rulerImageStale() const {
    return overlayKey(*this) != m_rulerImageKey;
}

bool TDrawWindow::makeRulerImage() {
    // The key is stored before the early returns, so an overlay that could not be made, or has
    // nothing to show, counts as current until something in the key changes.
    m_rulerImageKey = overlayKey(*this);
    if (!canUseRuler()) {
        // The old ruler's lines are wiped; otherwise they would stay in the overlay after the
        // ruler is hidden or removed.
        if (FRulerImage && FRulerImage->isEnable()) FRulerImage->PixelFill(0);
        return false;
    }
    const sSize vp = view.FViewportSize;
    if (vp.x < 1 || vp.y < 1) return false;
    if (!FRulerImage) FRulerImage = std::make_unique<TMTC>();
    // The buffer is reallocated only when the view's size changed. A failed resize drops it
    // altogether, and mixRulerImage then finds a null pointer and leaves the view alone.
    if ((FRulerImage->m_dwWidth != vp.x || FRulerImage->m_dwHeight != vp.y) &&
        !FRulerImage->Resize(vp.x, vp.y)) {
        FRulerImage.reset();
        return false;
    }
    // White with alpha 0: mixRulerImage skips each pixel the ruler leaves in this state.
    FRulerImage->PixelFill(0x00FFFFFFu);
    TRulerData* r = paper->getActiveRulerData();
    // FViewScale is an integer in units of kViewScaleOne, so a value equal to that constant gives
    // 1.0 and twice the constant gives 2.0.
    const float zoom = float(view.FViewScale) / float(kViewScaleOne);
    const float rad = view.FViewRad;
    const bool flip = view.FViewFlipHorizontal;
    const bool editing = FIsRulerEditing;
    const bool rulerTool = drawWinPalette().toolSubKind() == tskRuler;
    TMTC& img = *FRulerImage;
    // drawPers receives no positions as arguments; they come from the ruler's view copies.
    // setPersViewPos must therefore fill these first, from the temporary record during a drag and
    // from the stored one otherwise.
    if (auto* p = dynamic_cast<TPerspectiveData*>(r)) {
        p->initViewData(editing);
        setPersViewPos(editing);
        p->setPaperToViewAngle(editing);
        // In a replay no mouse press prepares the ruler, so the pair of steps that persLDown takes
        // before an edit is done here.
        if (m_eventPlaying) {
            p->calcRelativeControlPoint();
            setPersRelativePos();
        }
        p->drawPers(img, rad, zoom, flip, rulerTool);
    } else if (auto* l = dynamic_cast<TParallelData*>(r)) {
        l->drawRuler(img, rad, zoom, flip, editing);
    } else if (auto* d = dynamic_cast<TRadiantData*>(r)) {
        // A radial ruler has only its centre to place, so the point is converted on the spot and
        // passed along; there is no view copy to refresh.
        const sFPos c = editing ? d->tmpRulerData().pos : d->rulerData().pos;
        d->drawRuler(img, view.PaperPos2ViewPos(c, 0), rad, zoom, flip, editing);
    } else if (auto* c = dynamic_cast<TCircleRulerData*>(r)) {
        // As with perspective, the view copies must match the record being shown before the ruler
        // draws itself.
        setCircleRulerViewPos(editing);
        c->drawRuler(img, rad, zoom, flip, editing, rulerTool);
    }
    return true;
}

bool TDrawWindow::mixRulerImage() {
    return mixRulerImage(sBox{0, 0, view.FViewportSize.x, view.FViewportSize.y});
}

// Lays the overlay over the composed view inside box. False means there was nothing to lay: no
// usable ruler, no overlay, density 0 or an empty area after clipping.
bool TDrawWindow::mixRulerImage(const sBox& box) {
    if (!canUseRuler() || !FRulerImage || !FRulerImage->isEnable()) return false;
    const TRulerData* r = paper->getActiveRulerData();
    // During an edit the temporary density counts, so that a change of it shows before it is
    // recorded.
    const uint32_t dens = FIsRulerEditing ? r->tmpDens() : r->dens();
    if (dens == 0) return false;
    TMTC& dst = FViewCache.vram();
    const TMTC& src = *FRulerImage;
    // The right and bottom edges are computed from the unclipped box, so cutting off the left does
    // not shift them: x -10 with width 50 gives the columns 0 to 39. The overlay and the view
    // cache may differ in size, hence both limits.
    const int32_t x0 = std::max(box.x, 0), y0 = std::max(box.y, 0);
    const int32_t x1 = std::min({box.x + box.w, src.m_dwWidth, dst.m_dwWidth});
    const int32_t y1 = std::min({box.y + box.h, src.m_dwHeight, dst.m_dwHeight});
    if (x0 >= x1 || y0 >= y1) return false;
    for (int32_t y = y0; y < y1; ++y) {
        const sBGRA* s = src.pixelAt(x0, y);
        sBGRA* d = dst.pixelAt(x0, y);
        for (int32_t n = x1 - x0; n > 0; --n, ++s, ++d) {
            if (s->A == 0) continue;
            // Below one 255th nothing shows; the view keeps its own alpha.
            const uint32_t a = div255(uint32_t(s->A) * dens);
            // The ruler's density scales the pixel's own alpha: 128 at density 128 gives 64, while
            // alpha 1 at density 100 comes to 0 and is left out.
            if (a != 0) pixelPutAlphaInline(d, s->all, a);
        }
    }
    return true;
}

// The overlay is rebuilt before the view is composed and the repaint is requested, so that neither
// works with the previous ruler. Callers set FIsRulerEditing beforehand, since it decides between
// the temporary and the stored record.
void TDrawWindow::rulerRedraw() {
    makeRulerImage();
    BltPaperView(nullptr);
    update();
    // The option frame follows: the temporary record while editing.
    drawWinPalette().updateOptionRuler(FIsRulerEditing);
}

// ---- the Ruler menu ----

namespace {

// The parallel ruler is not in the list: its event takes no rectangle, so createParallelRuler
// calls it directly.
enum class TNewKind { one, two, three, radiant, circle };

} // namespace

static bool createRulerOfKind(TDrawWindow& w, TNewKind kind) {
    if (!w.paper || !w.dragMoveObjectExecute()) return false;
    TPaper& P = *w.paper;
    // The part of the paper under the window is handed to the event, so the new ruler is placed by
    // what the user is looking at and not by the whole sheet.
    const sBox b = w.view.ViewBox2PaperBox(sBox{0, 0, w.width(), w.height()}, 0);
    // sBox holds a corner and a size, sRect two corners: a box at 100, 50 of 400 by 300 becomes
    // 100, 50, 500, 350.
    const sRect r{b.x, b.y, b.x + b.w, b.y + b.h};
    bool ok = false;
    switch (kind) {
    case TNewKind::one:
        ok = P.eventCreateOnePointPers(r, true);
        break;
    case TNewKind::two:
        ok = P.eventCreateTwoPointPers(r, true);
        break;
    case TNewKind::three:
        ok = P.eventCreateThreePointPers(r, true);
        break;
    case TNewKind::radiant:
        ok = P.eventCreateRadiantRuler(r, true);
        break;
    case TNewKind::circle:
        ok = P.eventCreateCircleRuler(r, true);
        break;
    }
    return ok;
}

static void afterRulerCreated(TDrawWindow& w) {
    // A new perspective ruler starts with fresh view copies and no hovered handle. A mark left
    // from the previous ruler would make the next mouse move redraw for nothing.
    if (dynamic_cast<TPerspectiveData*>(w.paper->getActiveRulerData())) {
        w.setPersViewPos(false);
        w.FIsActiveRulerPoint = false;
    }
    // This picks the ruler as the snapping target but leaves the switch bSnap as it is, so strokes
    // snap only if snapping was already on.
    w.setSnapRuler(true);
    // Cleared before rulerRedraw, which would otherwise draw the temporary record instead of the
    // ruler just created.
    w.FIsRulerEditing = false;
    w.rulerRedraw();
    drawWinPalette().UpdatePaperLists(&w);
    drawWinPalette().UpdateRulerView();
    w.setModified(true);
}

// afterRulerCreated dereferences the paper and its new ruler, so it may run only after the
// creation succeeded. On failure the snapping target, the lists and the modified mark stay as they
// were.
bool TDrawWindow::createOnePointPers() {
    if (!createRulerOfKind(*this, TNewKind::one)) return false;
    afterRulerCreated(*this);
    return true;
}

bool TDrawWindow::createTwoPointPers() {
    if (!createRulerOfKind(*this, TNewKind::two)) return false;
    afterRulerCreated(*this);
    return true;
}

bool TDrawWindow::createThreePointPers() {
    if (!createRulerOfKind(*this, TNewKind::three)) return false;
    afterRulerCreated(*this);
    return true;
}

bool TDrawWindow::createRadiantRuler() {
    if (!createRulerOfKind(*this, TNewKind::radiant)) return false;
    afterRulerCreated(*this);
    return true;
}

bool TDrawWindow::createCircleRuler() {
    if (!createRulerOfKind(*this, TNewKind::circle)) return false;
    afterRulerCreated(*this);
    return true;
}

bool TDrawWindow::createParallelRuler() {
    if (!paper || !dragMoveObjectExecute() || !paper->eventCreateParallelRuler(true)) return false;
    afterRulerCreated(*this);
    return true;
}

// The ruler count is tested before dragMoveObjectExecute, so a call without any ruler does not
// disturb a pending object. The snapping target is kept, unlike after a creation.
bool TDrawWindow::duplicateRuler(bool undo) {
    if (!paper || paper->getRulerCount() <= 0 || !dragMoveObjectExecute()) return false;
    if (!paper->eventRulerDuplicate(paper->getActiveRulerIndex(), undo)) return false;
    rulerRedraw();
    drawWinPalette().UpdateRulerView();
    setModified(true);
    return true;
}

// A refused removal returns before the snapping is ended, so a snapped stroke keeps its state as
// long as its ruler exists.
bool TDrawWindow::removeRuler(bool undo) {
    if (!paper || paper->getRulerCount() <= 0 || !dragMoveObjectExecute()) return false;
    if (!paper->eventRulerRemove(paper->getActiveRulerIndex(), undo)) return false;
    // A snapped stroke cannot outlive its ruler.
    setRulerSnapEnd();
    rulerRedraw();
    drawWinPalette().UpdateRulerView();
    drawWinPalette().UpdatePaperLists(this);
    setModified(true);
    return true;
}

// ---- the ruler-edit tool ----

void TDrawWindow::rulerLDown(TShiftState Shift, const sPos* pos) {
    // The pending object is dealt with before the ruler is asked for, so a press on a document
    // with a hidden ruler still settles it. A press without a position does nothing at all.
    if (!pos || !dragMoveObjectExecute() || !canUseRuler()) return;
    // The record's type chooses the handler; each handler casts to its class again and gives up on
    // a mismatch, so a press that started no edit leaves FIsRulerEditing unset.
    switch (paper->getActiveRulerData()->rulerType()) {
    case typeRulerPersOne:
    case typeRulerPersTwo:
    case typeRulerPersThree:
        persLDown(Shift, *pos);
        break;
    case typeRulerParallel:
        parallelLDown(*pos);
        break;
    case typeRulerRadiation:
        radiantLDown(*pos);
        break;
    case typeRulerCircle:
        circleLDown(*pos);
        break;
    default:
        break;
    }
}

void TDrawWindow::rulerLHold(TShiftState Shift, const sPos* pos) {
    commonMouseMove(Shift, pos);
    // The common move handling has already run. The rest needs an edit begun by the press, so a
    // drag whose press was refused changes no ruler.
    if (!pos || !canUseRuler() || !FIsRulerEditing) return;
    switch (paper->getActiveRulerData()->rulerType()) {
    case typeRulerPersOne:
    case typeRulerPersTwo:
    case typeRulerPersThree:
        persLHold(Shift, *pos);
        break;
    case typeRulerParallel:
        parallelLHold(Shift, *pos);
        break;
    case typeRulerRadiation:
        radiantLHold(Shift, *pos);
        break;
    case typeRulerCircle:
        circleLHold(Shift, *pos);
        break;
    default:
        break;
    }
}

void TDrawWindow::rulerLUp(TShiftState Shift, const sPos* pos) {
    // If the ruler was hidden or removed during the drag, the edit is dropped unrecorded. The flag
    // still has to go, or the next drawing would use the temporary record.
    if (!canUseRuler() || !FIsRulerEditing) {
        FIsRulerEditing = false;
        return;
    }
    // An operation ended without a position (the window lost the mouse)
    // finishes where the drag last was.
    const sPos at = pos ? *pos : FLastpos;
    switch (paper->getActiveRulerData()->rulerType()) {
    case typeRulerPersOne:
    case typeRulerPersTwo:
    case typeRulerPersThree:
        persLUp(Shift, at);
        break;
    case typeRulerParallel:
        parallelLUp(Shift, at);
        break;
    case typeRulerRadiation:
        radiantLUp(Shift, at);
        break;
    case typeRulerCircle:
        circleLUp(Shift, at);
        break;
    default:
        // The handlers above clear the flag themselves; a type without a handler needs it done
        // here.
        FIsRulerEditing = false;
        break;
    }
}

void TDrawWindow::rulerDblClk(TShiftState Shift, const sPos* pos) {
    // Without a usable ruler the tool treats the double click like any other tool. Radial and
    // ellipse rulers have no action for it and end in the default case.
    if (!canUseRuler()) {
        commonDblClk(Shift, pos);
        return;
    }
    if (!pos) return;
    switch (paper->getActiveRulerData()->rulerType()) {
    case typeRulerPersOne:
    case typeRulerPersTwo:
    case typeRulerPersThree:
        persDblClk(Shift, *pos);
        break;
    case typeRulerParallel:
        parallelDblClk(Shift, *pos);
        break;
    default:
        break;
    }
}

void TDrawWindow::rulerMouseMove(TShiftState Shift, const sPos* pos) {
    commonMouseMove(Shift, pos);
    if (!pos || !canUseRuler()) return;
    // Only these kinds have a hover handler for their control points; parallel and radial rulers
    // react to the press alone.
    switch (paper->getActiveRulerData()->rulerType()) {
    case typeRulerPersOne:
    case typeRulerPersTwo:
    case typeRulerPersThree:
        pers_cursorHover(*pos);
        break;
    case typeRulerCircle:
        circle_cursorHover(*pos);
        break;
    default:
        break;
    }
}

void TDrawWindow::rulerShow(QPainter& p) {
    // The guide from the press to the mouse exists between parallelLDown and parallelLUp, which
    // fill and clear fposList. Its ends are paper positions, converted at each repaint so that
    // they follow the view.
    if (fposList.size() < 2 || !canUseRuler() ||
        paper->getActiveRulerData()->rulerType() != typeRulerParallel)
        return;
    const sFPos a = view.PaperPos2ViewPos(fposList[0], 0), b = view.PaperPos2ViewPos(fposList[1], 0);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
}

// ---- perspective ----

void TDrawWindow::persLDown(TShiftState Shift, const sPos& pos) {
    // Prepares everything the hold and the release read later: the paper position of the press,
    // the handle, the command and the modifiers.
    auto* p = dynamic_cast<TPerspectiveData*>(paper->getActiveRulerData());
    if (!p) return;
    // The handle under the press: the hover marks it, and a press that
    // came without one (a pen landing) marks it here.
    setPersViewPos(false);
    // The test compares view pixels with the view copies just refreshed. Its result is not needed
    // here: the ruler itself remembers the handle that was hit, and getEditCommand turns it into
    // an index and a command.
    p->isInsideControlPoints(pos);
    // The dependent points are worked out first, then written back to the record in paper
    // coordinates, and only then is the drag prepared, so that it starts from them.
    p->calcRelativeControlPoint();
    setPersRelativePos();
    p->prepareMovePoint();
    // Each later movement is measured from this point and not from the previous event, so rounding
    // does not add up along the drag.
    tmpFPos = view.ViewPos2PaperPos(pos, 0);
    FLastpos = pos;
    // The modifiers of the press hold for the whole drag; persLHold and persLUp ignore their own,
    // so pressing Shift halfway changes nothing.
    FPersEditShift = Shift;
    p->getEditCommand(FPersEditIdx, FPersEditCmd, persShiftOf(Shift));
    FIsRulerEditing = true;
}

namespace {

// The corrected target of a perspective drag by delta; false when the
// command moves nothing.
bool persTarget(TPerspectiveData& p, int32_t idx, int32_t cmd, uint8_t shift, const sFSize& delta,
                sFPos out[4]) {
    // A floor command fills all four entries of out, any other command only the first. Callers
    // must repeat the isFloorCommand test before they read the others.
    if (TPerspectiveData::isFloorCommand(cmd))
        return p.getCorrectposFLoor(&out[0], &out[1], &out[2], &out[3], delta, cmd, shift);
    return p.getCorrectpos(delta, idx, cmd, shift, out[0]);
}

} // namespace

void TDrawWindow::persLHold(TShiftState, const sPos& pos) {
    auto* p = dynamic_cast<TPerspectiveData*>(paper->getActiveRulerData());
    if (!p || (pos.x == FLastpos.x && pos.y == FLastpos.y)) return;
    const sFPos at = view.ViewPos2PaperPos(pos, 0);
    // With the press at paper 100, 100 and the mouse now at 130, 90 the delta is 30, -10, whatever
    // path led there.
    const sFSize delta{at.x - tmpFPos.x, at.y - tmpFPos.y};
    sFPos t[4];
    if (persTarget(*p, FPersEditIdx, FPersEditCmd, persShiftOf(FPersEditShift), delta, t)) {
        if (TPerspectiveData::isFloorCommand(FPersEditCmd))
            p->movePointFloor(t[0], t[1], t[2], t[3], FPersEditCmd);
        else
            p->movePoint(t[0], FPersEditIdx, FPersEditCmd);
    }
    rulerRedraw();
    FLastpos = pos;
}

void TDrawWindow::persLUp(TShiftState, const sPos& pos) {
    auto* p = dynamic_cast<TPerspectiveData*>(paper->getActiveRulerData());
    // The target is computed anew from the release position, so the result does not depend on a
    // hold event having arrived for the last movement.
    const sFPos at = view.ViewPos2PaperPos(pos, 0);
    const sFSize delta{at.x - tmpFPos.x, at.y - tmpFPos.y};
    if (!p || (delta.x == 0 && delta.y == 0)) {
        // A press without a move changes nothing: the committed record was
        // never touched.
        FIsRulerEditing = false;
        // The holds may have shown a moved ruler before the mouse came back to its start; with the
        // flag cleared, this redraw brings the stored one back.
        if (p) rulerRedraw();
        return;
    }
    const int32_t idx = paper->getActiveRulerIndex();
    sFPos t[4];
    bool recorded = false;
    // The same correction as in persLHold with the same index, command and modifiers, so what is
    // recorded matches what was shown.
    if (persTarget(*p, FPersEditIdx, FPersEditCmd, persShiftOf(FPersEditShift), delta, t)) {
        recorded = TPerspectiveData::isFloorCommand(FPersEditCmd)
                       ? paper->eventPersMoveFloor(idx, FPersEditCmd, t[0], t[1], t[2], t[3], true)
                       : paper->eventPersMove(idx, FPersEditIdx, FPersEditCmd, t[0], true);
    }
    if (recorded) p->completeMovePoint();
    FIsRulerEditing = false;
    rulerRedraw();
    if (recorded) setModified(true);
}

void TDrawWindow::persDblClk(TShiftState Shift, const sPos& pos) {
    auto* p = dynamic_cast<TPerspectiveData*>(paper->getActiveRulerData());
    if (!p) return;
    // The same preparation as in persLDown finds the handle under the double click, because the
    // command depends on it.
    setPersViewPos(false);
    p->isInsideControlPoints(pos);
    p->calcRelativeControlPoint();
    setPersRelativePos();
    p->prepareMovePoint();
    int32_t idx = -1, cmd = 0;
    // persDouble is added by hand, so the command is the double-click one even if the modifiers do
    // not carry that bit.
    p->getEditCommand(idx, cmd, uint8_t(persShiftOf(Shift) | persDouble));
    // Cleared before the command is tested, so a double click that levels nothing leaves no edit
    // open either.
    FIsRulerEditing = false;
    if (cmd != persCmdLevelEye) return;
    // Levelling the eye line is an edit like a drag: recorded and undoable,
    // so that a replay keeps the same ruler.
    if (paper->eventPersMove(paper->getActiveRulerIndex(), idx, persCmdLevelEye, sFPos{0, 0}, true)) {
        p->completeMovePoint();
        setModified(true);
    }
    rulerRedraw();
}

void TDrawWindow::pers_cursorHover(const sPos& pos) {
    auto* p = dynamic_cast<TPerspectiveData*>(paper->getActiveRulerData());
    // During a drag the grabbed handle must stay the marked one, so hovering may not test again.
    if (!p || FIsRulerEditing) return;
    setPersViewPos(false);
    const bool inside = p->isInsideControlPoints(pos);
    // Redraws while a handle is under the mouse and once more after leaving it, which removes the
    // mark. Moves away from the handles cost no redraw.
    if (inside || FIsActiveRulerPoint) rulerRedraw();
    FIsActiveRulerPoint = inside;
}

// ---- parallel ----

void TDrawWindow::parallelCorrectPos(const sFPos& pos0, sFPos& pos1) const {
    if (!isConstrainKey()) return;
    const double dx = double(pos1.x) - pos0.x, dy = double(pos1.y) - pos0.y;
    // Without a length there is no direction to round, so the point stays as it is.
    if (dx == 0 && dy == 0) return;
    constexpr double step = 0.2617994; // 15 degrees
    double a = std::atan2(dy, dx);
    // Rounding below truncates towards zero and is right only for positive angles. -20 degrees
    // becomes 340 and rounds to 345; left negative it would end at 0 instead of -15.
    if (a < 0) a += 2 * 3.14159265358979323846;
    // Half a step is added before truncating, which gives the nearest multiple. An offset of 100,
    // 40 lies at 21.8 degrees; plus 7.5 this holds one whole step, so the result is 15 degrees.
    a = std::trunc((a + step / 2) / step) * step;
    // The length is kept and only the direction changes: the offset 100, 40 is 107.7 long and ends
    // up at about 104.0, 27.9.
    const double len = std::sqrt(dx * dx + dy * dy);
    pos1 = sFPos{float(pos0.x + len * std::cos(a)), float(pos0.y + len * std::sin(a))};
}

void TDrawWindow::parallelLDown(const sPos& pos) {
    auto* l = dynamic_cast<TParallelData*>(paper->getActiveRulerData());
    if (!l) return;
    l->prepareRot();
    const sFPos P = view.ViewPos2PaperPos(pos, 0);
    // All entries start at the press, so the guide drawn by rulerShow has no length until the
    // first hold moves entry 1.
    fposList.assign(10, P);
    fposNum = 2;
    FIsClosedLine = false;
    FDrawWindowState = TDrawWindowState((FDrawWindowState | stShowGlyph) & ~stFirst);
    tmpFPos2 = FFirstFPos = FLastFPos = P;
    FLastpos = pos;
    FIsRulerEditing = true;
}

void TDrawWindow::parallelLHold(TShiftState, const sPos& pos) {
    auto* l = dynamic_cast<TParallelData*>(paper->getActiveRulerData());
    sFPos P = view.ViewPos2PaperPos(pos, 0);
    if (!l || (P.x == FLastFPos.x && P.y == FLastFPos.y)) return;
    // Corrected before both uses, so the guide and the ruler turn to the same constrained angle.
    parallelCorrectPos(FFirstFPos, P);
    if (fposList.size() >= 2) fposList[1] = P;
    l->rotRuler(FFirstFPos, P, view.FViewRad, view.FViewFlipHorizontal, isConstrainKey());
    // Only the overlay is rebuilt and a repaint requested; the picture below has not changed
    // during the drag.
    makeRulerImage();
    drawWinPalette().updateOptionRuler(true);
    update();
    FLastFPos = P;
    FLastpos = pos;
}

void TDrawWindow::parallelLUp(TShiftState, const sPos& pos) {
    auto* l = dynamic_cast<TParallelData*>(paper->getActiveRulerData());
    // The guide's state and points go before any return, so no line stays on the canvas even if
    // the ruler is gone.
    FDrawWindowState = TDrawWindowState(FDrawWindowState & ~(stShowGlyph | stDirty));
    fposList.clear();
    fposNum = 0;
    sFPos P = view.ViewPos2PaperPos(pos, 0);
    // A click without movement gives no direction, so the angle is kept and nothing is recorded.
    if (!l || (P.x == FFirstFPos.x && P.y == FFirstFPos.y)) {
        FIsRulerEditing = false;
        rulerRedraw();
        return;
    }
    parallelCorrectPos(FFirstFPos, P);
    // The event below takes its angle from the temporary record. Turning once more to the release
    // position keeps it from recording the angle of the last hold.
    l->rotRuler(FFirstFPos, P, view.FViewRad, view.FViewFlipHorizontal, isConstrainKey());
    const bool recorded =
        paper->eventParallelRulerEdit(paper->getActiveRulerIndex(), l->tmpRulerData().angle, true);
    FIsRulerEditing = false;
    rulerRedraw();
    if (recorded) setModified(true);
}

void TDrawWindow::parallelDblClk(TShiftState, const sPos&) {
    auto* l = dynamic_cast<TParallelData*>(paper->getActiveRulerData());
    if (!l) return;
    // The event carries the angle 0 itself, so the recorded result does not depend on where the
    // double click landed.
    l->setAngle(0, true);
    // A recorded change marks the document like every other ruler edit.
    if (paper->eventParallelRulerEdit(paper->getActiveRulerIndex(), 0, true)) setModified(true);
    FIsRulerEditing = false;
    rulerRedraw();
}

// ---- radial ----

void TDrawWindow::radiantLDown(const sPos& pos) {
    auto* d = dynamic_cast<TRadiantData*>(paper->getActiveRulerData());
    if (!d) return;
    d->prepareMove();
    tmpFPos = tmpFPos2 = view.ViewPos2PaperPos(pos, 0);
    FFirstPos = FLastpos = pos;
    FIsRulerEditing = true;
    // The centre jumps to the press at once: the position is absolute, not a distance from where
    // the drag began.
    d->move(tmpFPos);
    makeRulerImage();
    drawWinPalette().updateOptionRuler(true);
    update();
}

void TDrawWindow::radiantLHold(TShiftState, const sPos& pos) {
    auto* d = dynamic_cast<TRadiantData*>(paper->getActiveRulerData());
    if (!d || (pos.x == FLastpos.x && pos.y == FLastpos.y)) return;
    tmpFPos = view.ViewPos2PaperPos(pos, 0);
    d->move(tmpFPos);
    makeRulerImage();
    drawWinPalette().updateOptionRuler(true);
    update();
    FLastpos = pos;
}

void TDrawWindow::radiantLUp(TShiftState, const sPos& pos) {
    auto* d = dynamic_cast<TRadiantData*>(paper->getActiveRulerData());
    if (!d) {
        FIsRulerEditing = false;
        return;
    }
    // The recorded centre comes from the release position; the moves before it only changed the
    // preview.
    tmpFPos = view.ViewPos2PaperPos(pos, 0);
    // A click moves the centre too: recorded whether or not the mouse moved.
    const bool recorded = paper->eventRadiantRulerMove(paper->getActiveRulerIndex(), tmpFPos, true);
    FIsRulerEditing = false;
    rulerRedraw();
    if (recorded) setModified(true);
}

// ---- ellipse ----

void TDrawWindow::circleLDown(const sPos& pos) {
    auto* c = dynamic_cast<TCircleRulerData*>(paper->getActiveRulerData());
    if (!c) return;
    setCircleRulerViewPos(false);
    // The test marks the handle in reach and so must follow the refresh of the view copies and
    // come before prepareEdit. The zoom is passed as a factor, 1.0 at actual size.
    c->isInsideControlPoints(pos, float(view.FViewScale) / float(kViewScaleOne));
    c->prepareEdit();
    // tmpFPos stays at the press for the whole drag while tmpFPos2 follows the mouse; their
    // difference is the movement.
    tmpFPos = tmpFPos2 = view.ViewPos2PaperPos(pos, 0);
    FFirstPos = FLastpos = pos;
    FIsRulerEditing = true;
}

void TDrawWindow::circleLHold(TShiftState Shift, const sPos& pos) {
    auto* c = dynamic_cast<TCircleRulerData*>(paper->getActiveRulerData());
    if (!c || (pos.x == FLastpos.x && pos.y == FLastpos.y)) return;
    tmpFPos2 = view.ViewPos2PaperPos(pos, 0);
    sFSize d{tmpFPos2.x - tmpFPos.x, tmpFPos2.y - tmpFPos.y};
    // The correction changes d in place. Shift is read at each move, so unlike in a perspective
    // drag it can be pressed or released on the way.
    c->correctMoveVal(d, Shift & ssShift);
    if (d.x == 0 && d.y == 0) return;
    c->move(d);
    FLastpos = pos;
    makeRulerImage();
    drawWinPalette().updateOptionRuler(true);
    update();
}

void TDrawWindow::circleLUp(TShiftState Shift, const sPos& pos) {
    auto* c = dynamic_cast<TCircleRulerData*>(paper->getActiveRulerData());
    if (!c) {
        FIsRulerEditing = false;
        return;
    }
    tmpFPos2 = view.ViewPos2PaperPos(pos, 0);
    sFSize d{tmpFPos2.x - tmpFPos.x, tmpFPos2.y - tmpFPos.y};
    c->correctMoveVal(d, Shift & ssShift);
    bool recorded = false;
    // The event stores the handle's command and the total movement, not final positions. If the
    // correction leaves no movement, nothing is recorded and the redraw shows the stored ellipse.
    if (d.x != 0 || d.y != 0)
        recorded = paper->eventCircleRulerEditMove(paper->getActiveRulerIndex(), c->editCommand(), d, true);
    FIsRulerEditing = false;
    rulerRedraw();
    // The drag is a recorded change of the document like the others.
    if (recorded) setModified(true);
}

void TDrawWindow::circle_cursorHover(const sPos& pos) {
    auto* c = dynamic_cast<TCircleRulerData*>(paper->getActiveRulerData());
    if (!c || FIsRulerEditing) return;
    setCircleRulerViewPos(false);
    const bool inside = c->isInsideControlPoints(pos, float(view.FViewScale) / float(kViewScaleOne));
    // As with perspective, one extra redraw after leaving a handle removes its mark.
    if (inside || FIsActiveRulerPoint) rulerRedraw();
    FIsActiveRulerPoint = inside;
    // Over the centre the drag moves the whole ruler: the move cursor says
    // so. Elsewhere the ruler tool's own cursor, which has no picture.
    const int32_t cursor = c->tmpRulerData().ctrlCenter.isActive ? CR_MOVE : 54;
    FCursorNumber = cursor;
    if (isToolCursor(cursor))
        setCursor(toolCursor(cursor));
    else
        unsetCursor();
}
