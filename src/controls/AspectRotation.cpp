/*
 * Keeps a brush nib's parameters and lets the mouse change them, working on two memory images.
 * FWork holds the owner's picture, and DrawImages() copies it into FImage below the outlines and
 * buttons; paintEvent() only shows FImage. GetAreaType() turns a mouse position into a part, and
 * drags of radius, minimum radius, aspect or rotation end in SetParams(), which clamps, stores and
 * then announces and redraws. The in-place edit is tied to one of the two TNumMngr models, whose
 * changes come back through modelChanged(). DrawShape() has to run before DrawImages(), or the old
 * nib stays on show.
 */
#include "controls/AspectRotation.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "controls/Hint.h"
#include "image/Numeric.h"
#include "paint/modedef2.h"

namespace {

// The right and bottom edges are outside, so rectangles that share an edge never both claim a
// point.
bool inRect(const TRect& r, const QPoint& p) {
    return p.x() >= r.x0 && p.x() < r.x1 && p.y() >= r.y0 && p.y() < r.y1;
}

// The handle is rounded to a pixel and hit within a 12 by 12 box that starts 4 pixels before it. A
// handle at x = 40.3 gives Trunc(40.8) - 4 = 36, so 36 to 47 count as hits.
bool onHandle(TPointSingle h, const QPoint& p) {
    const int64_t x = Trunc(h.x + 0.5f) - 4, y = Trunc(h.y + 0.5f) - 4;
    return p.x() >= x && p.x() < x + 12 && p.y() >= y && p.y() < y + 12;
}

} // namespace

TAspectRotation::TAspectRotation(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    FImage.setColor(clBtnFace32);
    FWork.setColor(clWhite32);
    // The models get their values before OnChange is hooked up, so this setup can't reach
    // modelChanged() while the control is half built.
    FAspect.SetValues(0, 0, 99);
    FRotation.SetValues(0, -999, 999);
    FRotation.SetWraps(true, -180, 180);
    FAspect.OnChange = [this](TNumMngr&) { modelChanged(); };
    FRotation.OnChange = [this](TNumMngr&) { modelChanged(); };
    const QFontMetrics fm(font());
    // Only the width and height count here; layout() reads them back and moves the rectangles into
    // place. The width is that of the longest number the label has to hold.
    FAspectRect = {0, 0, fm.horizontalAdvance("999"), fm.height()};
    FRotationRect = {0, 0, fm.horizontalAdvance("-999"), fm.height()};
    FAspectUnitWidth = fm.horizontalAdvance(FAspectUnit);
    FRotationUnitWidth = fm.horizontalAdvance(FRotationUnit);
    FEdit = new TCaptureNumEdit(nullptr);
    FEdit->hide();
    resize(86, 88);
    // Qt holds back the resize event of a hidden widget until it is shown, so the images and
    // rectangles are set up by a direct call.
    layout();
}

TAspectRotation::~TAspectRotation() {
    // The callback and the model link are cut first, so tearing down the edit can't call editEnd()
    // or touch a model of a control that is going away.
    if (FEdit) {
        FEdit->OnExit = nullptr;
        FEdit->setAssociate(nullptr);
        delete FEdit;
    }
}

// The 17 leaves out the label strip at the bottom. At 86 by 88 this gives (84 / 2 + 0.5, 71 / 2 +
// 0.5) = (42.5, 36).
TPointSingle TAspectRotation::centre() const {
    return {float(width() - 2) / 2 + 0.5f, float(height() - 17) / 2 + 0.5f};
}

// The shorter side decides, less 4 pixels of margin: at 86 by 88 it is min(42.5, 36) - 4 = 32.
float TAspectRotation::previewRadius() const {
    const TPointSingle c = centre();
    return std::min(c.x, c.y) - 4;
}

// The outlines show aspect and rotation only: their size follows the control, not FRadius or
// FMinRadius, and the inner one is always half the outer. With r = 32 and an aspect of 25 the half
// axes are 32 and 24 outside, 16 and 12 inside. Point 0 of both and point 8 of the outer one are
// also the drag handles, so hit testing depends on this having run.
void TAspectRotation::calcPoints() {
    const float r = previewRadius();
    ellipsePoints(FPoints, 33, centre(), r, (100 - Aspect()) * r / 100, Rotation());
    ellipsePoints(FMinPoints, 25, centre(), r / 2, (100 - Aspect()) * r / 200, Rotation());
}

void TAspectRotation::Change() {
    if (OnChange) OnChange(*this);
}

// Reached from either model, whether an edit or SetParams() set the value.
void TAspectRotation::modelChanged() {
    calcPoints();
    if (FInSetParams) return; // SetParams announces the whole change once
    Change();
    DrawShape();
    DrawImages();
}

void TAspectRotation::SetParams(float ARadius, float AMinRadius, float AAspect, float ARotation, float AFlat,
                                float AAdd, bool AAntiAlias) {
    // Clamping comes before the comparisons, so a request that clamps to the present values counts
    // as no change.
    const TShapeParams p =
        clampShapeParams({ARadius, AMinRadius, AAspect, ARotation, AFlat, AAdd}, FMaxRadius);
    bool changed = false;
    // Setting a model calls modelChanged() at once. Without this flag the owner would be told of a
    // new aspect while the old rotation still stood.
    FInSetParams = true;
    if (p.radius != FRadius) FRadius = p.radius, changed = true;
    if (p.minRadius != FMinRadius) FMinRadius = p.minRadius, changed = true;
    if (p.aspect != Aspect()) FAspect.setValue(p.aspect), changed = true;
    if (p.rotation != Rotation()) FRotation.setValue(p.rotation), changed = true;
    if (p.flat != FFlat) FFlat = p.flat, changed = true;
    if (p.add != FAdd) FAdd = p.add, changed = true;
    if (AAntiAlias != FAntiAlias) FAntiAlias = AAntiAlias, changed = true;
    FInSetParams = false;
    calcPoints();
    // An image nib may have changed under the same numbers, so its owner
    // always hears of it.
    if (changed || FUseShapeImage) {
        Change();
        DrawShape();
        DrawImages();
    }
}

void TAspectRotation::SetAspectRotation(float AAspect, float ARotation) {
    SetParams(FRadius, FMinRadius, AAspect, ARotation, FFlat, FAdd, FAntiAlias);
}

void TAspectRotation::setShapeScale(float v) {
    // The limits are factors while FShapeScale is a percentage, hence the 100. Without an image
    // size the range is 1 to 500, so 700 becomes 500; with one, GetShapeImageScaleRange() sets the
    // limits.
    float lo = 0.01f, hi = 5.0f;
    if (FShapeSize.x > 0 && FShapeSize.y > 0) GetShapeImageScaleRange(lo, hi, FShapeSize);
    v = std::clamp(v, lo * 100, hi * 100);
    if (v == FShapeScale) return;
    FShapeScale = v;
    Change();
    DrawShape();
    DrawImages();
}

// Turning the image off puts the size back to zero and the scale to 100. The flag is set before
// updateLooks(), which derives the disabled state of the display switch from it. The owner is told
// even if nothing differs.
void TAspectRotation::SetShapeImage(bool AUseShapeImage, const sSize& AShapeSize, float AShapeScale) {
    FUseShapeImage = AUseShapeImage;
    FShapeSize = AUseShapeImage ? AShapeSize : sSize{0, 0};
    FShapeScale = AUseShapeImage ? AShapeScale : 100;
    updateLooks(GetAreaType(mapFromGlobal(QCursor::pos())));
    Change();
}

// This alters the display only, so the nib is redrawn but OnChange stays silent.
void TAspectRotation::setGradient(bool v) {
    if (v == FGradient) return;
    FGradient = v;
    DrawShape();
    DrawImages();
}

void TAspectRotation::setSupportAspect(bool v) {
    if (v == FSupportAspect) return;
    FSupportAspect = v;
    DrawImages();
}

void TAspectRotation::setSupportDrop(bool v) {
    if (v == FSupportDrop) return;
    FSupportDrop = v;
    DrawImages();
}

void TAspectRotation::layout() {
    // The floor of 24 keeps FWork at 20 by 5 or larger however small the widget gets.
    const int32_t W = std::max(width(), 24), H = std::max(height(), 24);
    FImage.SetSize(W, H);
    FWork.SetSize(W - 4, H - 19);
    DrawShape();
    calcPoints();
    // FWork is drawn at (2, 2), and this rectangle covers just that area. At 86 by 88 it is {2, 2,
    // 84, 71}, with both round buttons inside its lower corners.
    FPreviewRect = {2, 2, 2 + W - 4, 2 + H - 19};
    FDropArrowRect = {W - 13, H - 28, W - 2, H - 17};
    FGradientRect = {2, H - 28, 13, H - 17};
    // The sizes are taken from the old rectangles before these are overwritten, so repeated
    // layouts keep them.
    const int32_t aw = FAspectRect.x1 - FAspectRect.x0, ah = FAspectRect.y1 - FAspectRect.y0;
    FAspectRect = {6, H - 15, 6 + aw, H - 15 + ah};
    const int32_t rw = FRotationRect.x1 - FRotationRect.x0, rh = FRotationRect.y1 - FRotationRect.y0;
    // The rotation label starts 8 pixels after the aspect's unit, so the aspect rectangle must be
    // placed first.
    const int32_t rx = FAspectRect.x1 + FAspectUnitWidth + 8;
    FRotationRect = {rx, H - 15, rx + rw, H - 15 + rh};
    DrawImages();
}

// Fills only FWork; nothing shows until DrawImages() copies it. Without an OnDrawPreview handler
// the preview stays white.
void TAspectRotation::DrawShape() {
    if (!FWork.Prepared()) return;
    FWork.setColor(clWhite32);
    FWork.Clear();
    if (OnDrawPreview) OnDrawPreview(*this);
}

// Rebuilds FImage from the bottom up: frame, background, label strip, numbers, nib, outlines,
// buttons. The nib is copied without blending, so whatever lies over it has to come later.
void TAspectRotation::DrawImages() {
    if (!FImage.Prepared()) return;
    const int32_t W = FImage.Width(), H = FImage.Height();
    FImage.DrawRectangle({0, 0, W, H}, 1, clGrayText32, blendReplace, blendReplace);
    FImage.FillRectangle({1, 1, W - 1, H - 1}, clWindow32, blendReplace, blendReplace);
    FImage.FillRectangle({2, H - 16, W - 2, H - 2}, clBtnFace32, blendReplace, blendReplace);
    const TColor32 text = FSupportAspect ? clWindowText32 : clGrayText32;
    // The text areas are widened by the unit, while the stored rectangles cover the number alone,
    // because beginEdit() lays the edit over just that.
    TRect ar{FAspectRect.x0, FAspectRect.y0, FAspectRect.x1 + FAspectUnitWidth, FAspectRect.y1};
    TRect rr{FRotationRect.x0, FRotationRect.y0, FRotationRect.x1 + FRotationUnitWidth, FRotationRect.y1};
    FImage.DrawText(QString::asprintf("%1.0f", double(Aspect())) + FAspectUnit, ar, font(), text,
                    DT_SINGLELINE | DT_RIGHT);
    FImage.DrawText(QString::asprintf("%1.0f", double(Rotation())) + FRotationUnit, rr, font(), text,
                    DT_SINGLELINE | DT_RIGHT);
    if (FWork.Prepared())
        FImage.BlendImage(2, 2, FWork.Width(), FWork.Height(), FWork, 0, 0, blendReplace, blendReplace);
    // A drag keeps the outlines visible even when the pointer has left the control.
    if (FHover || FDragPart != arNone) {
        TColor32 edge = clHighlight32;
        edge.A = 128;
        FImage.DrawPolyLine(FPoints, 33, edge, lerpChannel, blendKeep);
        FImage.DrawLine(FMinPoints[0], FPoints[0], edge, lerpChannel, blendKeep);
        auto handle = [&](TPointSingle p) {
            FImage.FillCircle(p, 2.25f, clHighlight32, lerpChannel, blendKeep);
            FImage.FillCircle(p, 1.25f, clHighlightText32, lerpChannel, blendKeep);
        };
        handle(FPoints[0]);
        handle(FMinPoints[0]);
        if (FSupportAspect) handle(FPoints[8]);
    }
    // The two round buttons: the drop arrow and the display switch.
    auto roundButton = [&](const TRect& r, TGlyphState st, bool arrow) {
        const TColor32 face = st == gsActive ? clHighlight32 : st == gsDisabled ? clBtnFace32 : clBtnShadow32;
        const TColor32 mark = st == gsDisabled ? clGrayText32 : clWhite32;
        FImage.FillCircle({float(r.x0) + 5.5f, float(r.y0) + 5.5f}, 5.5f, face, lerpChannel, blendKeep);
        // The switch's mark is a diamond with rows of 1, 3, 5, 3 and 1 pixels. Its middle column
        // takes the face colour, which splits it into a left and a right arrowhead; the middle
        // row, for instance, is mark, mark, face, mark, mark.
        if (arrow)
            FImage.FillIsoscelesTriangle({r.x0 + 3, r.y0 + 4, r.x0 + 8, r.y0 + 7}, mark, adTopBottom,
                                         lerpChannel, blendKeep);
        else
            for (int32_t y = -2; y <= 2; ++y)
                for (int32_t x = -2 + std::abs(y); x <= 2 - std::abs(y); ++x)
                    if (FImage.GetContains(r.x0 + 5 + x, r.y0 + 5 + y))
                        *FImage.Seek(r.x0 + 5 + x, r.y0 + 5 + y) = x == 0 ? face : mark;
    };
    if (FSupportDrop) roundButton(FDropArrowRect, FDropArrowState, true);
    roundButton(FGradientRect, FGradientState, false);
    update();
}

// The order settles overlaps: handles win over buttons, and buttons over the preview they lie in.
// A disabled switch or an unsupported drop arrow therefore reads as arPreview. The first handle
// stands for the scale when an image nib is in use, otherwise for the radius.
TAspectRotationPart TAspectRotation::GetAreaType(const QPoint& pos) const {
    if (onHandle(FPoints[0], pos)) return FUseShapeImage ? arShapeScale : arRadius;
    if (onHandle(FMinPoints[0], pos)) return arMinRadius;
    if (FSupportAspect && onHandle(FPoints[8], pos)) return arAspectRotation;
    if (FSupportDrop && inRect(FDropArrowRect, pos)) return arDrop;
    if (FGradientState != gsDisabled && inRect(FGradientRect, pos)) return arGradient;
    if (FSupportAspect && inRect(FAspectRect, pos)) return arAspectLabel;
    if (FSupportAspect && inRect(FRotationRect, pos)) return arRotationLabel;
    if (inRect(FPreviewRect, pos)) return arPreview;
    return arNone;
}

QString TAspectRotation::PartHint(TAspectRotationPart part) {
    switch (part) {
    case arPreview:
        return QString::fromUtf8("|ダブルクリック: 扁平率と回転角をリセット");
    case arRadius:
        return QString::fromUtf8(
            "最大半径|左方向にドラッグ: 最大半径を減少, 右方向にドラッグ: 最大半径を増加");
    case arShapeScale:
        return QString::fromUtf8(
            "拡大縮小率|左方向にドラッグ: 拡大縮小率を減少, 右方向にドラッグ: 拡大縮小率を増加");
    case arMinRadius:
        return QString::fromUtf8("最小半径|左方向にドラッグ: 最小半径を減少, 右方向にドラッグ: "
                                 "最小半径を増加, Shift + ドラッグ: アジャスト");
    case arAspectRotation:
        return QString::fromUtf8(
            "扁平率と回転角|ドラッグ: 扁平率と回転角を変更, Ctrl + ドラッグ: "
            "扁平率のみ変更, Alt + ドラッグ: 回転角のみ変更, Shift + ドラッグ: アジャスト");
    case arGradient:
        return QString::fromUtf8("表示切替|クリック: 最大・最小半径表示とマッピング表示を切り替え");
    case arDrop:
        return QString::fromUtf8("ペン先リスト|クリック: ペン先リストを表示");
    case arAspectLabel:
        return QString::fromUtf8("扁平率|扁平率を変更");
    case arRotationLabel:
        return QString::fromUtf8("回転角|回転角を変更");
    default:
        return QString();
    }
}

void TAspectRotation::updateLooks(TAspectRotationPart part) {
    if (part == arRadius || part == arMinRadius || part == arAspectRotation)
        setCursor(Qt::PointingHandCursor);
    else if (part == arAspectLabel || part == arRotationLabel)
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
    setControlHint(this, PartHint(part));
    // The button states follow the real pointer, not the part passed in, and the image is redrawn
    // only if one of them changed. Callers that need a redraw for another reason must do it
    // themselves.
    const QPoint p = mapFromGlobal(QCursor::pos());
    const TGlyphState drop = inRect(FDropArrowRect, p) ? gsActive : gsNone;
    const TGlyphState grad = FUseShapeImage ? gsDisabled : inRect(FGradientRect, p) ? gsActive : gsNone;
    if (drop != FDropArrowState || grad != FGradientState) {
        FDropArrowState = drop;
        FGradientState = grad;
        DrawImages();
    }
}

void TAspectRotation::beginEdit(TNumMngr& model, const TRect& r) {
    // Kept so that editEnd() can put it back if the edit is abandoned.
    FOldValue = model.Value();
    FEditModel = &model;
    FEditing = true;
    // The edit becomes a sibling of this control where there is a parent, so its place is offset
    // by pos(): a label at (6, 73) in a control at (10, 200) puts it at (16, 273). Changing the
    // parent hides a Qt widget, which is why show() comes later.
    FEdit->setParent(parentWidget() ? parentWidget() : this);
    FEdit->setFrame(false);
    FEdit->setFormatString("%1.0f");
    FEdit->setFont(font());
    const QPoint at = parentWidget() ? pos() : QPoint(0, 0);
    FEdit->setGeometry(r.x0 + at.x(), r.y0 + at.y(), r.x1 - r.x0, r.y1 - r.y0);
    FEdit->setAssociate(&model);
    FEdit->setText(QString::asprintf("%1.0f", double(FOldValue)));
    FEdit->OnExit = [this](TCustomEditEx&) { editEnd(); };
    FEdit->show();
    FEdit->setFocus();
    FEdit->EnterCapture();
}

void TAspectRotation::editEnd() {
    if (!FEditing) return;
    // Cleared first, because hiding the edit or moving the focus can end it again, and that second
    // call must return at once.
    FEditing = false;
    // The old value is restored while FEditModel is still set, and goes through modelChanged(), so
    // the owner hears of it too.
    if (FEdit->EditResult() != 1 && FEditModel) FEditModel->setValue(FOldValue);
    FEdit->OnExit = nullptr;
    FEdit->OnChange = nullptr;
    FEdit->setAssociate(nullptr);
    FEdit->hide();
    FEditModel = nullptr;
    if (parentWidget()) parentWidget()->setFocus();
}

void TAspectRotation::paintEvent(QPaintEvent*) {
    if (!FImage.Prepared()) return;
    QPainter p(this);
    FImage.Draw(p, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TAspectRotation::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layout();
}

void TAspectRotation::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || FReadOnly || !isEnabled()) return;
    FLastPos = e->position().toPoint();
    // Set for buttons and labels as well as handles; it lasts until the release, and
    // mouseMoveEvent() does nothing for parts that can't be dragged.
    FDragPart = GetAreaType(FLastPos);
    switch (FDragPart) {
    case arDrop:
        if (OnShowPopupForm) {
            // The list is asked for at the top of the label strip, at the control's left edge, in
            // screen pixels.
            const QPoint s = mapToGlobal(QPoint(0, height() - 16));
            OnShowPopupForm(*this, s.x(), s.y());
        }
        break;
    case arGradient:
        setGradient(!FGradient);
        break;
    case arAspectLabel:
        beginEdit(FAspect, FAspectRect);
        break;
    case arRotationLabel:
        beginEdit(FRotation, FRotationRect);
        break;
    default:
        break;
    }
}

void TAspectRotation::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (FDragPart == arNone || FReadOnly) {
        if (!FHover) {
            FHover = true;
            DrawImages();
        }
        updateLooks(GetAreaType(p));
        return;
    }
    const int32_t dx = p.x() - FLastPos.x();
    // The radius and scale drags are relative: each move adds its own dx, weighted by the value
    // reached so far, so the last position has to advance every time.
    FLastPos = p;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (FDragPart) {
    case arRadius:
        setRadius(FRadius + float(dx) * radiusDragFactor(FRadius));
        break;
    case arShapeScale:
        setShapeScale(FShapeScale + float(dx) * shapeScaleDragFactor(FShapeScale));
        break;
    case arMinRadius:
        setMinRadius(minRadiusDrag(FMinRadius, dx, shift));
        break;
    case arAspectRotation: {
        const TPointSingle c = centre();
        float a, r;
        // The aspect and rotation come from the pointer's place relative to the centre, not from
        // dx. Ctrl then keeps the rotation, Alt keeps the aspect, and Ctrl wins if both are held.
        aspectRotationFromPoint({float(p.x()) - c.x, float(p.y()) - c.y}, previewRadius(), shift, a, r);
        if (e->modifiers() & Qt::ControlModifier)
            setAspect(a);
        else if (e->modifiers() & Qt::AltModifier)
            setRotation(r);
        else
            SetAspectRotation(a, r);
        break;
    }
    default:
        break;
    }
}

void TAspectRotation::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || FReadOnly) return;
    updateLooks(GetAreaType(e->position().toPoint()));
    // Cleared before the redraw, so the outlines vanish if the pointer is no longer over the
    // control.
    FDragPart = arNone;
    DrawImages();
}

void TAspectRotation::mouseDoubleClickEvent(QMouseEvent* e) {
    if (FReadOnly || !isEnabled()) return;
    const QPoint p = e->position().toPoint();
    // FLastPos is still the first press of the pair. Two quick clicks that began on the display
    // switch must not reset the shape.
    if (!inRect(FPreviewRect, p) || GetAreaType(FLastPos) == arGradient) return;
    // These are two separate changes: from aspect 30 and rotation 45 the owner is told twice,
    // first with the rotation alone at 0.
    setRotation(0);
    setAspect(0);
}

void TAspectRotation::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    FHover = true;
    DrawImages();
}

void TAspectRotation::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    // Reset before updateLooks(), which may redraw by itself; the call after it covers the case
    // where no button state changed.
    FHover = false;
    updateLooks(arNone);
    DrawImages();
}
