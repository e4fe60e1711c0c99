// The fall-off curve editor and the drop-down that edits a brush's curve in
// a popup panel.
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "controls/Appearance.h"
#include "controls/BaseForms.h"
#include "controls/Hover.h"
#include "controls/ItemPicker.h"
#include "controls/NumLabel.h"
#include "controls/NumMngr.h"

// ---- TAirMapControl ----

TAirMapControl::TAirMapControl(QWidget* parent) : QWidget(parent), FImage(clWindow32) {
    // paintEvent copies an image of the widget's full size, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The three setters each change one value, keep the other two and go through SetParams, so a real
// change redraws and reports.
void TAirMapControl::setAirMap(TPaintAirMap v) {
    if (v != FAirMap) SetParams(v, FFlat, FAdd);
}
void TAirMapControl::setFlat(float v) {
    if (v != FFlat) SetParams(FAirMap, v, FAdd);
}
void TAirMapControl::setAdd(float v) {
    if (v != FAdd) SetParams(FAirMap, FFlat, v);
}

void TAirMapControl::SetReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    applyReadOnlyStyle(this, v);
    Render();
}

// Equal values end here without a redraw or a call to OnChange, which also stops two linked
// controls from answering each other for ever.
void TAirMapControl::SetParams(TPaintAirMap airMap, float flat, float add) {
    if (airMap == FAirMap && flat == FFlat && add == FAdd) return;
    SetParamsQuiet(airMap, flat, add);
    Change();
}

// For loading values from outside: it redraws but does not call OnChange, as PopupOpen needs.
void TAirMapControl::SetParamsQuiet(TPaintAirMap airMap, float flat, float add) {
    FAirMap = airMap;
    FFlat = flat;
    FAdd = add;
    Render();
}

void TAirMapControl::Change() {
    if (OnChange) OnChange(*this);
}

void TAirMapControl::Render() {
    if (!FImage.Prepared()) return;
    const int32_t W = FImage.Width(), H = FImage.Height();
    FImage.setColor(clWindow32);
    FImage.Clear();
    FImage.DrawRectangle(TRect{0, 0, W, H}, 1, clGrayText32, blendReplace, blendReplace);
    const TRect R{7, 7, W - 7, H - 7};
    drawAirMapCurve(FImage, R, FAirMap, clGrayText32, FFlat, FAdd);
    if (!FReadOnly) {
        // Flat 0 sits in the middle of the curve area and 1 at its right edge. In an image 98 wide
        // the area runs from 7 to 91, giving x = 49 for 0 and x = 91 for 1.
        const int32_t x =
            int32_t(std::trunc(float(R.x1 - R.x0) * (FFlat * 0.5f + 0.5f) + float(R.x0) + 0.5f));
        // Add grows upwards: in an image 96 high, 0 gives y = 89 and 1 gives y = 7.
        const int32_t y = int32_t(std::trunc((1.0f - FAdd) * float(R.y1 - R.y0) + float(R.y0) + 0.5f));
        const TColor32 half = color32(clHighlight32.B, clHighlight32.G, clHighlight32.R, 128);
        FImage.FillRectangle(TRect{x, 2, x + 1, H - 2}, half, lerpChannel, blendKeep);
        FImage.FillRectangle(TRect{2, y, W - 2, y + 1}, half, lerpChannel, blendKeep);
        FImage.FillCircle(TPoint{x - 2, y - 2}, 5, clHighlight32, lerpChannel, blendKeep);
        FImage.FillCircle(TPoint{x - 1, y - 1}, 3, clHighlightText32, lerpChannel, blendKeep);
    }
    if (parentWidget()) repaint();
}

void TAirMapControl::paintEvent(QPaintEvent*) {
    if (!FImage.Prepared()) return;
    QPainter painter(this);
    FImage.Draw(painter, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TAirMapControl::resizeEvent(QResizeEvent*) {
    // The image must have its new size before Render, which takes all its measures from it.
    FImage.SetSize(width(), height());
    Render();
}

// Turns a mouse position into values from 0 to 1 and reports each call, even when nothing changed.
// At a width of 98, x = 90 gives 2 * 86 / 86 - 1 = 1, while x = 47 and all to the left of it give
// 0. A widget too small to divide by gives 0 as well.
void TAirMapControl::takePoint(const QPoint& p) {
    const float w = float(width() - 12), h = float(height() - 12);
    float flat = w > 0 ? 2.0f * float(p.x() - 4) / w - 1.0f : 0.0f;
    float add = h > 0 ? 1.0f - float(p.y() - 4) / h : 0.0f;
    FFlat = flat > 0 ? std::min(flat, 1.0f) : 0.0f;
    FAdd = add > 0 ? std::min(add, 1.0f) : 0.0f;
    Render();
    Change();
}

void TAirMapControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isUsableControl(this)) return;
    const QPoint p = e->position().toPoint();
    // A press on the outer two pixels starts no drag.
    if (p.x() < 2 || p.y() < 2 || p.x() >= width() - 2 || p.y() >= height() - 2) return;
    FDragging = true;
    takePoint(p);
}

void TAirMapControl::mouseMoveEvent(QMouseEvent* e) {
    // Qt keeps sending moves to the pressed widget when the pointer leaves it; takePoint then
    // holds the values at their limits.
    if (FDragging && isUsableControl(this)) takePoint(e->position().toPoint());
}

void TAirMapControl::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) FDragging = false;
}

// ---- TAirMapDropDown ----

namespace {

// The panel's buttons in slot order.
constexpr TPaintAirMap SHAPES2[] = {pamPinTop, pamRoundTop, pamLinear, pamCircle, pamFlat};
constexpr TPaintAirMap SHAPES4[] = {pamPinTop, pamGamma, pamRoundTop, pamLinear, pamSquare, pamCircle};

void drawShapeButton(TItemPicker& b, TMemoryGraphic& img, TPaintAirMap shape) {
    const TColor32 c =
        !b.isEnabled() ? clGrayText32 : ((b.Hover() & pickerPart(ippIcon)) ? clHighlight32 : clWindowText32);
    img.Clear();
    // Flat and add are 0 here, so a button shows the bare shape whatever the current numbers are.
    drawAirMapCurve(img, TRect{2, 2, img.Width() - 2, img.Height() - 2}, shape, c, 0, 0);
}

} // namespace

TAirMapDropDown::TAirMapDropDown(QWidget* parent)
    : TItemPicker(parent), FNumFlat(std::make_unique<TNumMngr>()), FNumAdd(std::make_unique<TNumMngr>()) {
    // Both models work on a scale of 0 to 100, while the curve drawing and TAirMapControl take
    // fractions; hence the divisions by 100 below.
    FNumFlat->SetValues(0, 0, 100);
    FNumAdd->SetValues(0, 0, 100);
    FMargin = true;
    setPickerType(ipDrop);
    Refresh();
}

TAirMapDropDown::~TAirMapDropDown() {
    // The panel's fields refer to the number models, so they are unbound and the panel deleted
    // while those members still exist.
    freePanel();
    delete FPopupForm;
}

// Another type offers other shapes, so the old curve is dropped: the shape becomes pamNo and both
// numbers 0.
void TAirMapDropDown::setAirMapType(TPaintAirMapType v) {
    if (v == FAirMapType) return;
    FAirMapType = v;
    FAirMap = pamNo;
    FNumFlat->setValue(0);
    FNumAdd->setValue(0);
    setPickerType(v == pamtNo ? ipIcon : ipDrop);
}

void TAirMapDropDown::setAirMap(TPaintAirMap v) {
    if (v == FAirMap) return;
    FAirMap = v;
    DrawIcon();
    DrawImages();
    if (OnChange) OnChange(*this);
}

// Flat and Add return the model's value on the 0 to 100 scale, unlike the fractions of
// TAirMapControl.
float TAirMapDropDown::Flat() const {
    return FNumFlat->Value();
}
float TAirMapDropDown::Add() const {
    return FNumAdd->Value();
}

void TAirMapDropDown::setFlat(float v) {
    if (v == FNumFlat->Value()) return;
    FNumFlat->setValue(v);
    DrawIcon();
    DrawImages();
    if (OnChange) OnChange(*this);
}

void TAirMapDropDown::setAdd(float v) {
    if (v == FNumAdd->Value()) return;
    FNumAdd->setValue(v);
    DrawIcon();
    DrawImages();
    if (OnChange) OnChange(*this);
}

// Gives null for a shape out of range, for one the current panel does not offer, and when no panel
// is built.
TItemButton* TAirMapDropDown::ShapeButton(TPaintAirMap shape) const {
    return shape < PAINT_AIR_MAP_COUNT ? FButtons[shape] : nullptr;
}

void TAirMapDropDown::DrawIcon() {
    TItemPicker::DrawIcon();
    // The curve takes the place of what the base class put into FWork. The size test below skips
    // an image of 4 pixels or less, where the inset of 2 leaves no area.
    FWork.Clear();
    const TRect R{2, 2, FWork.Width() - 2, FWork.Height() - 2};
    if (R.x1 > R.x0 && R.y1 > R.y0)
        drawAirMapCurve(FWork, R, FAirMap, FIconGlyph, FNumFlat->Value() / 100.0f, FNumAdd->Value() / 100.0f);
}

void TAirMapDropDown::mousePressEvent(QMouseEvent* e) {
    const bool usable = e->button() == Qt::LeftButton && isUsableControl(this);
    // A handler run by the base class may delete this control, so its life is checked before any
    // member is read.
    QPointer<TAirMapDropDown> alive(this);
    TItemPicker::mousePressEvent(e);
    if (!alive || !usable || FAirMapType != pamtNo) return;
    // Without a panel a click toggles two shapes: pamFlat becomes pamCircle, and anything else
    // becomes pamFlat.
    setAirMap(FAirMap == pamFlat ? pamCircle : pamFlat);
}

void TAirMapDropDown::buildPanel() {
    auto* form = new TPopupBaseForm(this);
    // Stored at once because ParameterChange, called at the end of this method, does nothing
    // without it.
    FPopupForm = form;
    const bool four = FAirMapType == pamt4;
    form->setFixedSize(four ? QSize(182, 130) : QSize(152, 32));
    const TPaintAirMap* shapes = four ? SHAPES4 : SHAPES2;
    const int32_t count = four ? int32_t(std::size(SHAPES4)) : int32_t(std::size(SHAPES2));
    for (int32_t i = 0; i < count; ++i) {
        const TPaintAirMap shape = shapes[i];
        auto* b = new TItemButton(form);
        b->SetGroupIndex(1);
        // The sixth button starts at 2 + 30 * 5 = 152 and ends at 180, inside the panel's 182;
        // five buttons end at 150 of 152. A longer shape table needs a wider panel.
        b->setGeometry(2 + 30 * i, 2, 28, 28);
        b->OnDown = [this, shape](TItemPicker&) { ParameterChange(csShape, shape); };
        b->OnOwnerDraw = [shape](TItemPicker& p, TMemoryGraphic& img) { drawShapeButton(p, img, shape); };
        b->Refresh();
        FButtons[shape] = b;
    }
    if (!four) return;
    FAirMapControl = new TAirMapControl(form);
    FAirMapControl->setGeometry(2, 32, 98, 96);
    FAirMapControl->OnChange = [this](TAirMapControl&) { ParameterChange(csControl, pamNo); };
    FLblFlat = new TQsGlyphLabel(form);
    FLblFlat->setGlyphType(ogFlat);
    FLblFlat->setGeometry(131, 36, 16, 16);
    FEdtFlat = new TCustomNumLabelEdit(form);
    FEdtFlat->setGeometry(151, 36, 28, 16);
    FEdtFlat->setAssociate(FNumFlat.get());
    FLblAdd = new TQsGlyphLabel(form);
    FLblAdd->setGlyphType(ogAdd);
    FLblAdd->setGeometry(131, 54, 16, 16);
    FEdtAdd = new TCustomNumLabelEdit(form);
    FEdtAdd->setGeometry(151, 54, 28, 16);
    FEdtAdd->setAssociate(FNumAdd.get());
    FNumFlat->OnChange = [this](TNumMngr&) { ParameterChange(csNumFlat, pamNo); };
    FNumAdd->OnChange = [this](TNumMngr&) { ParameterChange(csNumAdd, pamNo); };
    // Brings the models' present values into the new curve editor. Each call also ends in
    // OnChange, so the owner hears from a pamt4 panel while it is being built.
    ParameterChange(csNumFlat, pamNo);
    ParameterChange(csNumAdd, pamNo);
}

// Cuts the ties between panel and drop-down but leaves deleting the form to the caller. The
// callbacks go first so that unbinding the fields cannot reach ParameterChange. It also works when
// no panel exists.
void TAirMapDropDown::freePanel() {
    FNumFlat->OnChange = nullptr;
    FNumAdd->OnChange = nullptr;
    // The bound fields leave the models before the panel goes.
    if (FEdtFlat) FEdtFlat->setAssociate(nullptr);
    if (FEdtAdd) FEdtAdd->setAssociate(nullptr);
    for (TItemButton*& b : FButtons)
        if (b) {
            b->OnDown = nullptr;
            b = nullptr;
        }
    if (FAirMapControl) FAirMapControl->OnChange = nullptr;
    FAirMapControl = nullptr;
    FLblFlat = FLblAdd = nullptr;
    FEdtFlat = FEdtAdd = nullptr;
}

bool TAirMapDropDown::DropDown(int32_t) {
    // One panel at a time: FPopupForm stays set until PopupClose clears it.
    if (FPopupForm) return false;
    buildPanel();
    TPopupBaseForm* form = FPopupForm;
    form->OnPopupOpen = [this](TPopupBaseForm&) { PopupOpen(); };
    form->OnPopupClose = [this](TPopupBaseForm&) { PopupClose(); };
    const QPoint p = mapToGlobal(QPoint(0, height()));
    const QPoint tl = mapToGlobal(QPoint(0, 0));
    form->ShowPopUp(p.x(), p.y(), TRect{tl.x(), tl.y(), tl.x() + width(), tl.y() + height()});
    return true;
}

void TAirMapDropDown::PopupOpen() {
    // Kept so that PopupClose can put them back if the panel is not closed with mrOK.
    FOldAirMap = FAirMap;
    FOldFlat = FNumFlat->Value();
    FOldAdd = FNumAdd->Value();
    if (TItemButton* b = ShapeButton(FAirMap)) b->SetDown(true);
    if (FAirMapControl) {
        const float spanF = FNumFlat->ValueMax() - FNumFlat->ValueMin();
        const float spanA = FNumAdd->ValueMax() - FNumAdd->ValueMin();
        // A value of 25 on a span of 100 becomes 0.25; an empty span gives 0 instead of a division
        // by zero.
        FAirMapControl->SetParamsQuiet(FAirMap, spanF > 0 ? FNumFlat->Value() / spanF : 0,
                                       spanA > 0 ? FNumAdd->Value() / spanA : 0);
    }
}

// All edits in the panel meet here, and the source tells which side changed and which must follow.
// The shape argument counts only for csShape.
void TAirMapDropDown::ParameterChange(TChangeSource source, TPaintAirMap shape) {
    if (FParameterUpdate || !FPopupForm) return;
    // Updating the other side fires its own change event, which comes back here and is turned away
    // by this flag. One edit thus gives one redraw and one report.
    FParameterUpdate = true;
    switch (source) {
    case csShape:
        FAirMap = shape;
        if (FAirMapControl) FAirMapControl->setAirMap(shape);
        break;
    case csNumFlat:
        if (FAirMapControl) FAirMapControl->setFlat(FNumFlat->Value() / 100.0f);
        break;
    case csNumAdd:
        if (FAirMapControl) FAirMapControl->setAdd(FNumAdd->Value() / 100.0f);
        break;
    case csControl:
        if (FAirMapControl) {
            // The reverse of the division by 100: a flat of 0.25 on the range 0 to 100 sets 25.
            FNumFlat->setValue(FNumFlat->ValueMin() +
                               (FNumFlat->ValueMax() - FNumFlat->ValueMin()) * FAirMapControl->Flat());
            FNumAdd->setValue(FNumAdd->ValueMin() +
                              (FNumAdd->ValueMax() - FNumAdd->ValueMin()) * FAirMapControl->Add());
        }
        break;
    }
    // Cleared before OnChange, so that a listener may change the numbers in turn and have the
    // panel follow.
    FParameterUpdate = false;
    redrawAll();
    if (OnChange) OnChange(*this);
}

void TAirMapDropDown::redrawAll() {
    for (TItemButton* b : FButtons)
        if (b) {
            b->DrawIcon();
            b->DrawImages();
        }
    DrawIcon();
    DrawImages();
}

void TAirMapDropDown::PopupClose() {
    TPopupBaseForm* form = FPopupForm;
    // A missing form counts as cancelled.
    const bool ok = form && form->PopupResult() == mrOK;
    if (!ok) {
        FParameterUpdate = true; // the panel's content must not answer the restore
        FAirMap = FOldAirMap;
        FParameterUpdate = false;
    }
    // Runs before the numbers are restored, so that writing to the models no longer reaches the
    // panel's callbacks or fields.
    freePanel();
    if (!ok) {
        setFlat(FOldFlat);
        setAdd(FOldAdd);
    }
    // The panel is still inside its own closing; it goes once that returns.
    if (form) form->deleteLater();
    // Cleared before PopupClosed, so by then DropDown can build a new panel even though the old
    // form still waits for its deletion.
    FPopupForm = nullptr;
    PopupClosed();
}
