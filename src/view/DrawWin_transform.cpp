// The free transform in the document window: starting it on the selection
// or the selected layers, the handles on the canvas (press, drag, release,
// hover cursors, arrow and modifier keys), the operations the transform
// values and the menus call, and ending it with or without applying it.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QMenu>
#include <QPainter>

#include <cmath>

#include "controls/cursors.h"
#include "document/paperTransform.h"
#include "platform/UiServices.h"
#include "platform/qt/winUty.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// Compared with the vkey that transformKeyDown receives, and passed to GetKeyState through
// keyHeld.
constexpr int32_t VK_RETURN_ = 0x0D, VK_SHIFT_ = 0x10, VK_CONTROL_ = 0x11, VK_MENU_ = 0x12;
constexpr int32_t VK_ESCAPE_ = 0x1B, VK_SPACE_ = 0x20;
// How near a handle the pointer must be, in view pixels.
constexpr float kHandleReach = 10.0f;
constexpr uint32_t kFrameColour = 0xAAAAAA;

const char* const kConcaveText = "凹みのある形には変形できません。";

bool keyHeld(int32_t vk) {
    // GetKeyState sets the high bit of its short result while the key is down, so a held key reads
    // as a negative number; the low toggle bit does not matter here.
    return GetKeyState(vk) < 0;
}

float wrapDegrees(float d) {
    // fmod keeps the sign of its argument, so a negative angle stays negative and needs one full
    // turn added: -390 becomes -30, then 330.
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    return d;
}

// The handle across the frame from m.
eMarkerType oppositeMarker(eMarkerType m) {
    switch (m) {
    case mtTopLeft:
        return mtBottomRight;
    case mtTopRight:
        return mtBottomLeft;
    case mtBottomRight:
        return mtTopLeft;
    case mtBottomLeft:
        return mtTopRight;
    case mtTop:
        return mtBottom;
    case mtRight:
        return mtLeft;
    case mtBottom:
        return mtTop;
    case mtLeft:
        return mtRight;
    default:
        // The anchor and mtNone have no partner across the frame. transformCursor passes the
        // result to getCurAngle and falls back to angle 0 when that fails.
        return mtNone;
    }
}

// Joins two rectangles, with one of zero or negative width or height counting as empty. An empty
// one is left out, since its corners would otherwise stretch the result towards a place where
// nothing is.
sRect unitedRect(sRect a, const sRect& b) {
    if (b.x1 <= b.x0 || b.y1 <= b.y0) return a;
    if (a.x1 <= a.x0 || a.y1 <= a.y0) return b;
    extendRectByCorners(a, b);
    return a;
}

struct SPopupItem {
    const char* caption;
    const char* name;
};
// The order matters: an item's index is cast to eTransformMode in PopupTransformMenuClick and
// compared with FTransformMode in PopupTransformMenuPopup. Inserting or moving an entry means
// changing the enum and the loop count in enterTransform as well.
constexpr SPopupItem kPopupItems[6] = {
    {"拡大縮小", "PopupMenuScale"},   {"回転", "PopupMenuRotate"},
    {"斜め", "PopupMenuSkew"},        {"遠近感", "PopupMenuPerspective"},
    {"自由な形", "PopupMenuDistort"}, {"自由変形", "PopupMenuFreeTransform"},
};

} // namespace

// ---- the cursor for the scale handles and the rotation ----

int32_t transformScaleCursor(float degrees) {
    // Four double arrows, each for the two directions 180 degrees apart.
    const float d = wrapDegrees(degrees);
    // Adding 22.5 centres each 45 degree sector on its direction. 200 gives floor(222.5 / 45) = 4,
    // and 4 % 4 = 0, the same arrow as 20 degrees. The modulo also brings 350, which lands in
    // sector 8, back to 0.
    const int32_t sector = int32_t(std::floor((d + 22.5f) / 45.0f)) % 4;
    return CR_TRANSFORMSCALE0 + sector;
}

int32_t transformRotateCursor(float degrees) {
    const float d = wrapDegrees(degrees);
    // A rotation arrow has a direction of its own, so all eight sectors stay distinct: 200 degrees
    // gives 4 here, where the scale cursor gives 0.
    const int32_t sector = int32_t(std::floor((d + 22.5f) / 45.0f)) % 8;
    return CR_TRANSFORMROT0 + sector;
}

// ---- state ----

bool TDrawWindow::isFreeTransform() const {
    // The answer comes from the palette's current tool, not from FTransformer, so a caller that
    // needs a running transform has to test both, as PopupTransformMenuPopup does.
    eDRAGMODE dm;
    if (!toolSubKindToDragMode(dm, drawWinPalette().toolSubKind())) return false;
    return dm == DRAGMODE_TRANSFORM_SELECT || dm == DRAGMODE_TRANSFORM_LAYER ||
           dm == DRAGMODE_TRANSFORM_SELECT_WITH_LAYER;
}

eCommandShiftType TDrawWindow::transformShiftState() const {
    // Alt, Ctrl and Shift are the bits 1, 2 and 4, and the sum is cast straight to the enum: Ctrl
    // with Shift gives 6. The enumerators must keep this numbering.
    int32_t s = 0;
    if (keyHeld(VK_MENU_)) s |= 1;
    if (keyHeld(VK_CONTROL_)) s |= 2;
    if (keyHeld(VK_SHIFT_)) s |= 4;
    return eCommandShiftType(s);
}

// ---- starting ----

namespace {

// The transformer becomes the window's running transform with its tool.
void enterTransform(TDrawWindow& w, std::unique_ptr<TSelectTransform> t, TToolSubKind kind) {
    IDrawWinPalette& pal = drawWinPalette();
    TPaper& P = *w.paper;
    sFPos anchor;
    t->getViewPoint(mtAnchor, anchor);
    t->SnapViewPoints();
    w.FTransformer = std::move(t);
    w.FAntsFrame.reset();
    pal.InitTransformParam(P.paperSize().x, P.paperSize().y, anchor.x, anchor.y);
    // Saved before SetToolSubMode replaces it; transformEnd gives this tool back to the palette.
    w.FLastToolSubKind = pal.toolSubKind();
    pal.SetToolSubMode(kind);
    w.updateEventProcs(true);
    // The menu is built on the first transform and kept for later ones. The window is its parent
    // and the context of the connections, so the captured reference to w cannot outlive the
    // window.
    if (!w.PopupTransformMenu) {
        w.PopupTransformMenu = new QMenu(&w);
        w.PopupTransformMenu->setObjectName(QStringLiteral("PopupTransformMenu"));
        for (int32_t i = 0; i < 6; ++i) {
            QAction* a = w.PopupTransformMenu->addAction(QString::fromUtf8(kPopupItems[i].caption));
            a->setObjectName(QString::fromLatin1(kPopupItems[i].name));
            a->setCheckable(true);
            QObject::connect(a, &QAction::triggered, &w, [&w, i] { w.PopupTransformMenuClick(i); });
        }
        QObject::connect(w.PopupTransformMenu, &QMenu::aboutToShow, &w,
                         [&w] { w.PopupTransformMenuPopup(); });
    }
    pal.transformStateChanged();
}

// Opens the document's preview of t; a transformer without one is
// cancelled (nothing was changed yet).
bool previewOrCancel(TPaper& P, std::unique_ptr<TSelectTransform>& t) {
    // On failure the transformer is moved into doTransformEnd, so t is null when false comes back
    // and the caller must simply return.
    if (beginTransformPreview(P, *t)) return true;
    doTransformEnd(P, std::move(t), false);
    return false;
}

} // namespace

void TDrawWindow::transformSelect() {
    // Refuses while another transform runs, while a release is waiting for the merge, or while a
    // mouse button is down, since a drag begun with another tool would otherwise carry on into the
    // transform.
    if (!paper || FTransformer || m_transformBusy || (FDrawWindowState & (stLBtn | stRBtn | stMBtn))) return;
    // A pending move of the selection is carried out first, so the transform starts from the moved
    // state; if that fails, nothing is started.
    if (!dragMoveObjectExecute()) return;
    auto t = doSelectTransform(*paper, mmAnisotropic, appProfile().TransformAnchorPos);
    if (!t) return;
    // The merge is stopped before the preview begins, so that it does not run while the document
    // is being switched over to the preview.
    StopMergeThread();
    if (!previewOrCancel(*paper, t)) return;
    enterTransform(*this, std::move(t), tskTransformSelection);
    UpdateAnts(nullptr, 0, 0);
    update();
}

void TDrawWindow::transformLayer(eTransformMode mode) {
    if (!paper || m_transformBusy || (FDrawWindowState & (stLBtn | stRBtn | stMBtn))) return;
    if (!dragMoveObjectExecute()) return;
    if (FTransformer) {
        // A second start only changes what the handles do.
        FTransformer->FTransformMode = mode;
        update();
        return;
    }
    if (hasTransformTextLayer(*paper, paper->ActiveLayer()))
        showWarning("テキストレイヤーの変形はできません。");
    auto t = doSelectedLayersTransform(*paper, mode, appProfile().TransformAnchorPos);
    if (!t) {
        showWarning("レイヤー内に何も含まれていないため変形できません。");
        return;
    }
    StopMergeThread();
    if (!previewOrCancel(*paper, t)) return;
    // Read before the move into enterTransform, which leaves t null.
    const bool image = t->FIsTransformImage;
    enterTransform(*this, std::move(t), tskTransformSelectionWithLayer);
    if (image) SetThreadUpdateMode(umTransform);
    // The first merge covers the whole frame; later steps merge the paper's last update rectangle
    // instead.
    sRect r;
    FTransformer->calcTransformRect(r);
    StartMergeThread(&r, false);
    UpdateAnts(nullptr, 0, 0);
    update();
}

// ---- ending ----

bool TDrawWindow::transformEnd(bool apply) {
    // A false answer here means the transform is still running, or that there was none. A held
    // button or a release still waiting for the merge blocks both applying and discarding.
    if (FDrawWindowState & (stLBtn | stRBtn | stMBtn)) return false;
    if (!paper || !FTransformer || m_transformBusy) return false;
    // Convexity matters just for applying: a concave frame can still be discarded, so the user can
    // get out of it with Escape.
    if (apply && !FTransformer->transformPointsIsConvex()) {
        // The transform stays, with its menu and the status text.
        showWarning(kConcaveText);
        return false;
    }
    // Both flags are taken now because the transformer is moved into doTransformEnd below and
    // FTransformer is null from then on.
    const bool selection = FTransformer->FTransformTarget == transTargetSelection;
    const bool changes = apply && FTransformer->FModify;
    StopMergeThread();
    const bool ok = doTransformEnd(*paper, std::move(FTransformer), apply);
    FTransformer.reset();
    FAntsFrame.reset();
    if (paper->freeTransformer()) endTransformPreview(*paper);
    IDrawWinPalette& pal = drawWinPalette();
    pal.SetToolSubMode(FLastToolSubKind);
    // Discarding, applying an untouched frame, or a failed end does not mark the document as
    // modified.
    if (ok && changes) setModified(true);
    // The ants follow a transformed selection.
    UpdatePaperView(nullptr, selection || paper->hasActiveMaskImage());
    update();
    SetThreadUpdateMode(umOutOfView);
    StartMergeThread(&paper->LastUpdateRect(), true);
    pal.transformStateChanged();
    updateEventProcs(false);
    UpdateControls();
    // The menu stays for the next transform; without one the right button
    // no longer opens it.
    drawWinHost().outputStatusHint("");
    return ok;
}

int32_t TDrawWindow::showTransformEndDialog() {
    // Yes applies ("適用する"), No discards ("適用しない").
    switch (uiServices().messageBox("変形を適用しますか？", mbYesNoCancel, miWarning)) {
    case mrYes:
        return 6;
    case mrNo:
        return 7;
    default:
        return 2;
    }
}

// Asks whether the caller may go on. True means no transform is left to settle; Cancel gives
// false, and so does Yes on a concave frame, because transformEnd then refuses and the transform
// stays.
bool TDrawWindow::queryTransformEnd() {
    if (!FTransformer) return true;
    switch (showTransformEndDialog()) {
    case 6:
        return transformEnd(true);
    case 7:
        return transformEnd(false);
    default:
        return false;
    }
}

// ---- the popup menu ----

void TDrawWindow::PopupTransformMenuPopup() {
    if (!PopupTransformMenu) return;
    const bool running = FTransformer && isFreeTransform();
    const QList<QAction*> items = PopupTransformMenu->actions();
    for (int32_t i = 0; i < items.size(); ++i) {
        items[i]->setEnabled(running);
        // The item index is compared with the mode's number, so the check mark follows a mode set
        // by transformLayer as well as one picked here.
        items[i]->setChecked(running && int32_t(FTransformer->FTransformMode) == i);
    }
}

void TDrawWindow::PopupTransformMenuClick(int32_t tag) {
    // tmFreeTransform is the upper bound, so the cast below stays within the range that the six
    // menu items cover.
    if (!FTransformer || tag < 0 || tag > int32_t(tmFreeTransform)) return;
    // The frame itself is left as it is; the mode governs what the handles do from here on.
    FTransformer->FTransformMode = eTransformMode(tag);
}

// ---- operations of the transform values and the menus ----

void TDrawWindow::changeTransformParamStart() {
    // Marks the start of a run of value changes for the merge thread. changeTransformParamEnd must
    // follow to clear the mark and merge once more.
    if (FMergeThread) FMergeThread->SetFreeTransformDrag(true);
}

void TDrawWindow::showTransformStep(bool merge) {
    // The merge area is the paper's last update rectangle, so an operation has to leave the area
    // it touched there before calling this. With merge false the image waits, but the ants still
    // follow.
    if (merge && paper->isTransformImage()) StartMergeThread(&paper->LastUpdateRect(), false);
    if (transformTakesSelection()) UpdateAnts(nullptr, 0, 0);
}

void TDrawWindow::changeTransformParamEnd() {
    if (FMergeThread) FMergeThread->SetFreeTransformDrag(false);
    if (paper && paper->isTransformImage()) StartMergeThread(&paper->LastUpdateRect(), false);
}

namespace {

// After the frame changed outside a drag: the preview follows.
void showFrameChange(TDrawWindow& w) {
    TSelectTransform& t = *w.FTransformer;
    // Snapping comes first, so that the frame is painted from the view points of the new shape.
    t.SnapViewPoints();
    w.showTransformStep(true);
    w.update();
}

} // namespace

void TDrawWindow::setPerspectiveRatio(uint32_t ARatio) {
    if (!paper || !FTransformer || m_transformBusy) return;
    doTransformPerspective(*paper, *FTransformer, ARatio);
    showFrameChange(*this);
}

void TDrawWindow::TransformFlipLR() {
    if (!paper || !FTransformer || m_transformBusy) return;
    doTransformFlipLR(*paper, *FTransformer);
    showFrameChange(*this);
}

void TDrawWindow::TransformFlipTB() {
    if (!paper || !FTransformer || m_transformBusy) return;
    doTransformFlipTB(*paper, *FTransformer);
    showFrameChange(*this);
}

namespace {

// The turn is added to the palette's angle and handed to changeTransAngle, so the shown value and
// the rotation stay together; doTransform is not called from here.
void rotateThroughValues(TDrawWindow& w, float degrees) {
    if (!w.FTransformer) return;
    IDrawWinPalette& pal = drawWinPalette();
    float a = pal.transAngle() + degrees;
    // Keeps the sum at 180 or below: 170 + 90 = 260 becomes -100, and 90 + 270 = 360 becomes 0.
    if (a > 180) a -= 360;
    pal.changeTransAngle(a);
}

} // namespace

void TDrawWindow::TransformRotate90() {
    rotateThroughValues(*this, 90);
}

void TDrawWindow::TransformRotate180() {
    rotateThroughValues(*this, 180);
}

void TDrawWindow::TransformRotate270() {
    rotateThroughValues(*this, 270);
}

bool TDrawWindow::TransformParamChange(eTransformCommand cmd, float a, float b, float angle, bool merge) {
    if (!paper || !FTransformer || m_transformBusy) return false;
    // The result is returned to the caller, but the frame, preview and status text are refreshed
    // whether or not it succeeded.
    const bool ok = doTransform(*paper, *FTransformer, cmd, a, b, angle);
    FTransformer->SnapViewPoints();
    showTransformStep(merge);
    showTransformConvexity();
    update();
    return ok;
}

// ---- the handles ----

void TDrawWindow::showTransformConvexity() {
    // With no transform the shape counts as convex, which clears the status text.
    const bool convex = !FTransformer || FTransformer->transformPointsIsConvex();
    drawWinHost().outputStatusHint(convex ? std::string() : std::string(kConcaveText));
}

void TDrawWindow::reportTransformValues() {
    if (!FTransformer) return;
    IDrawWinPalette& pal = drawWinPalette();
    const TSelectTransform& t = *FTransformer;
    pal.setTransDat(t.FViewPoints[mtAnchor].x, t.FViewPoints[mtAnchor].y);
    pal.setTransScale(t.FScaleW, t.FScaleH);
    // The transformer keeps its angle in radians, the palette shows degrees.
    pal.setTransAngle(float(double(t.FRotateAngle) * 180.0 / M_PI));
}

void TDrawWindow::applyTransformCursor(const sPos& pos) {
    const int32_t id = transformCursor(pos);
    FCursorNumber = id;
    if (isToolCursor(id))
        setCursor(toolCursor(id));
    else
        unsetCursor();
}

int32_t TDrawWindow::transformCursor(const sPos& pos) const {
    if (!FTransformer) return 0;
    const TSelectTransform& t = *FTransformer;
    // During a drag the running command decides the cursor; while hovering, the held modifier keys
    // decide it, so the cursor shows beforehand what a press would do.
    const eTransformCommand c =
        (FDrawWindowState & stLBtn) ? t.FTransformCommand : t.GetTransformCommand(transformShiftState());
    switch (c) {
    case tcMove:
    case tcMoveOneSide:
        return CR_TRANSFORMRECT;
    case tcAnchor:
        return CR_TRANSFORMANCHOR;
    case tcScale:
    case tcScaleProportionally:
    case tcScaleAnchor:
    case tcScaleAnchorProportionally: {
        float a = 0;
        const eMarkerType m = t.FMarkerTypeNow;
        if (!t.getCurAngle(m, oppositeMarker(m), a)) a = 0;
        // The handle's angle is measured on the paper, so the rotation of the view is added to get
        // the direction on screen.
        return transformScaleCursor(float(double(a) * 180.0 / M_PI) + view.FViewDegree);
    }
    case tcRotate: {
        const sFPos c0 = view.PaperPos2ViewPos(t.FViewPoints[mtAnchor], 0);
        const double dx = pos.x - c0.x, dy = pos.y - c0.y;
        // Both points are in view coordinates, so no view rotation is added. The sign is turned
        // because y grows downwards: a pointer straight above the anchor has dx = 0 and dy < 0,
        // atan2 gives -90, and the cursor gets 90.
        return transformRotateCursor(float(-std::atan2(dy, dx) * 180.0 / M_PI));
    }
    case tcSkew:
    case tcSkewSymmetry:
    case tcSkewAnchor:
    case tcPerspective:
    case tcDistort:
    case tcDistortSymmetry:
    case tcDistortAnchor:
        return CR_TRANSFORMCTRL;
    default:
        return 0;
    }
}

float TDrawWindow::transformHandleReach() const {
    // Converts the reach to paper units, so a handle is equally easy to hit at every zoom: at
    // twice kViewScaleOne the 10 view pixels are 5 on the paper. The lower bound of 1 prevents a
    // division by zero.
    return kHandleReach * float(kViewScaleOne) / float(std::max(1, view.FViewScale));
}

void TDrawWindow::transformLDown(TShiftState, const sPos* pos) {
    if (!pos || !paper || !FTransformer || m_transformBusy) {
        // With FCanDrag false, the hold and release handlers ignore the rest of this press.
        FCanDrag = false;
        return;
    }
    FCanDrag = true;
    if (FMergeThread) FMergeThread->SetFreeTransformDrag(true);
    FFirstPos = *pos;
    const sFPos fp = view.ViewPos2PaperPos(*pos, 0);
    doTransformDragStart(*paper, *FTransformer, fp, transformHandleReach(), transformShiftState());
    StopMergeThread();
    applyTransformCursor(*pos);
    FDrawWindowState &= ~stFirst;
    // transformLHold skips a position equal to this one, so a press without movement does not
    // count as a drag step.
    FLastpos = *pos;
    commonMouseMove(0, pos);
}

void TDrawWindow::transformLHold(TShiftState Shift, const sPos* pos) {
    if (!pos || !paper || !FTransformer || !FCanDrag || *pos == FLastpos) return;
    commonMouseMove(Shift, pos);
    doTransformDrag(*paper, *FTransformer, view.ViewPos2PaperPos(*pos, 0));
    FTransformer->SnapViewPoints();
    reportTransformValues();
    // Moving the anchor leaves the picture as it is, so repainting the frame is enough and no
    // merge is started.
    if (FTransformer->FTransformCommand == tcAnchor) {
        update();
    } else {
        showTransformStep(true);
        update();
    }
    showTransformConvexity();
    applyTransformCursor(*pos);
    FLastpos = *pos;
}

void TDrawWindow::transformLUp(TShiftState, const sPos* pos) {
    if (!paper || !FTransformer || !FCanDrag) return;
    if (FTransformer->FTransformCommand != tcAnchor) {
        // The merge may still draw the last step; nothing else may touch
        // the transform meanwhile, and the wait has an end.
        m_transformBusy = true;
        waitMergeIdle(m_transformWaitLimit);
        m_transformBusy = false;
        // Tested again after the wait, before either pointer is used.
        if (!paper || !FTransformer) return;
    }
    doTransformDragEnd(*paper, *FTransformer);
    FTransformer->SnapViewPoints();
    if (FMergeThread) FMergeThread->SetFreeTransformDrag(false);
    FDrawWindowState &= ~stLBtn;
    showTransformStep(true);
    update();
    showTransformConvexity();
    reportTransformValues();
    if (pos) applyTransformCursor(*pos);
    FDrawWindowState &= ~stFirst;
}

void TDrawWindow::transformMouseMove(TShiftState Shift, const sPos* pos) {
    commonMouseMove(Shift, pos);
    // While space is held, the marker under the pointer and the cursor are left alone.
    if (!pos || !paper || !FTransformer || keyHeld(VK_SPACE_)) return;
    FTransformer->setMarkerTypeInPos(view.ViewPos2PaperPos(*pos, 0), transformHandleReach());
    applyTransformCursor(*pos);
}

// True means the key was used up. Enter and Escape count as used even when transformEnd refuses,
// and so does an arrow key during the wait for the merge, which then moves nothing.
bool TDrawWindow::transformKeyDown(uint32_t vkey) {
    if (!paper || !FTransformer) return false;
    if (vkey == uint32_t(VK_SHIFT_) || vkey == uint32_t(VK_CONTROL_) || vkey == uint32_t(VK_MENU_)) {
        transformModifierChanged();
        return true;
    }
    if (vkey == uint32_t(VK_RETURN_) || vkey == uint32_t(VK_ESCAPE_)) {
        transformEnd(vkey == uint32_t(VK_RETURN_));
        return true;
    }
    sPos step;
    if (!arrowKeyDelta(int32_t(vkey), &step)) return false;
    if (m_transformBusy) return true;
    // Switched off for the length of the step and set again at the end according to the left
    // button. An early return added in between would leave it off.
    drawWinHost().UpdateEnable(false);
    sRect before, after;
    FTransformer->calcTransformRect(before);
    doTransformKeyMove(*paper, *FTransformer, TPoint{step.x, step.y});
    FTransformer->calcTransformRect(after);
    // The merge must redraw where the frame was as well as where it is now; with the new place
    // alone, the old picture would remain along the edge it left.
    paper->setLastUpdateRect(unitedRect(before, after));
    FTransformer->SnapViewPoints();
    reportTransformValues();
    showTransformStep(true);
    update();
    showTransformConvexity();
    drawWinHost().UpdateEnable(!(FDrawWindowState & stLBtn));
    return true;
}

void TDrawWindow::transformModifierChanged() {
    if (!paper || !FTransformer || m_transformBusy) return;
    // Pressing or releasing a modifier in mid-drag can change the command, for instance from free
    // to proportional scaling, and the frame is recomputed without waiting for the pointer to
    // move. Outside a drag just the cursor changes.
    if ((FDrawWindowState & stLBtn) && FCanDrag) {
        if (changeTransformCommand(*paper, *FTransformer, transformShiftState(), false)) {
            FTransformer->SnapViewPoints();
            reportTransformValues();
            showTransformStep(true);
            update();
            showTransformConvexity();
        }
    }
    applyTransformCursor(cursorClientPos());
}

void TDrawWindow::drawTransformFrame(QPainter& p) {
    if (!FTransformer) return;
    const TSelectTransform& t = *FTransformer;
    QPointF v[10];
    for (int32_t i = 0; i < 10; ++i) {
        // Points are converted to view coordinates one by one and the pen and handles are sized
        // there, so the frame follows zoom and rotation while its handles keep their size.
        const sFPos q = view.PaperPos2ViewPos(t.FViewPoints[size_t(i)], 0);
        v[i] = QPointF(q.x, q.y);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(QRgb(kFrameColour)), 1));
    p.setBrush(Qt::NoBrush);
    // The first corner is repeated at the end, because drawPolyline does not close the shape.
    const QPointF outline[5] = {v[mtBottomLeft], v[mtTopLeft], v[mtTopRight], v[mtBottomRight],
                                v[mtBottomLeft]};
    p.drawPolyline(outline, 5);
    const auto square = [&p](const QPointF& c) { p.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8)); };
    // Relies on the handle markers having consecutive values from mtTopLeft to mtLeft; the anchor
    // is drawn separately below as a circle with a cross.
    for (int32_t i = mtTopLeft; i <= mtLeft; ++i) square(v[i]);
    const QPointF a = v[mtAnchor];
    p.drawEllipse(a, 4.0, 4.0);
    p.drawLine(QPointF(a.x() - 4, a.y()), QPointF(a.x() + 4, a.y()));
    p.drawLine(QPointF(a.x(), a.y() - 4), QPointF(a.x(), a.y() + 4));
    p.restore();
}
