/*
 * Edits the shape of a brush's dab: numbers paired with sliders, a fall-off curve with its
 * buttons, and a bitmap that can replace the round nib. A user's change reaches ValueChange, which
 * copies it to the controls showing the same value and then calls OnChange; FValueUpdate is held
 * meanwhile, so the copies do not come back as changes. SetPaintParam fills the controls under the
 * same lock and ends with UpdateControls, which fits them to the tool. GetPaintParam writes back
 * what its target's tool supports. While FShapeCH holds a bitmap and the tool takes one, the
 * radius row edits a percentage instead of pixels.
 */
#include "dialogs/FramePenNib.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

#include "controls/Appearance.h"
#include "controls/EditCurves.h"
#include "controls/GlyphMngr.h"
#include "controls/GraphicTrackbar.h"
#include "controls/ItemPicker.h"
#include "controls/NumEdit.h"
#include "image/scaleImage.h"
#include "image/vorsaWrap.h"
#include "paint/paintParam.h"
#include "platform/UiServices.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

QLabel* label(QWidget* parent, const char* caption, int32_t x, int32_t y, int32_t w) {
    auto* l = new QLabel(u8(caption), parent);
    l->setGeometry(x, y, w, 16);
    return l;
}

// The radius slider follows the tool palette's radius curve over 0.1 to
// 500 pixels, whatever the row's own maximum.
constexpr float kCurveLo = 0.1f, kCurveSpan = 499.9f;

// The pencils, erasers, water colours and air brushes of every level take
// the large radii; the other tools stay smaller.
bool hasLargeRadius(TPaintMode m) {
    // Each test is a span of enum values, so it relies on the tools of one level standing together
    // in TPaintMode, from pencil to air brush. A tool inserted inside a span gets the large radii
    // with no change here.
    return (m >= pmPencil3 && m <= pmAirBrush3) || (m >= pmPencil4 && m <= pmAirBrush4) ||
           (m >= pmPencil5 && m <= pmAirBrush5);
}

// Draws a curve button's face two pixels in from the edges. The zero flat and add shares give the
// bare curve, so the picture does not follow the brush's own shares.
void airMapButtonDraw(TItemPicker& b, TMemoryGraphic& img, TPaintAirMap curve) {
    const TColor32 c =
        !b.isEnabled() ? clGrayText32 : ((b.Hover() & pickerPart(ippIcon)) ? clHighlight32 : clWindowText32);
    img.Clear();
    drawAirMapCurve(img, TRect{2, 2, img.Width() - 2, img.Height() - 2}, curve, c, 0, 0);
}

} // namespace

// The widgets belong to their Qt parents, while the number models and the nib images are members
// of the page. That split is why the destructor has to part the edits from the models.
TFramePenNibEditor::TFramePenNibEditor(QWidget* parent) : QWidget(parent) {
    resize(352, 384);
    GrpShape = new QGroupBox(u8("形状"), this);
    GrpShape->setGeometry(0, 0, 352, 108);
    makeRow(Radius, GrpShape, 16, "半径(&R)", ogNibRadius, 0.1f, 500, 1, "px", true);
    Radius.Num->setValueCenter(50);
    makeRow(MinRad, GrpShape, 38, "最小半径(&M)", ogNibMinRadius, 1, 100, 50, "%", true);
    makeRow(Aspect, GrpShape, 60, "扁平率(&O)", ogNibRadius, 0, 99, 0, "%", true);
    // Flatness has no glyph of its own.
    delete Aspect.Lbl;
    // The row keeps no pointer to the deleted label, so code walking the rows can tell that this
    // one has none.
    Aspect.Lbl = nullptr;
    makeRow(Degree, GrpShape, 84, "角度(&N)", ogDegree, -360, 360, 0, "°", false);
    Degree.Num->SetWraps(true, -180, 180);
    // makeRow was told to make no slider, as the angle uses a round dial. ValueChange and
    // syncSliders use the row's Trk without a null test, so it must be set before either handles
    // this row.
    Degree.Trk = new TGraphicTrackbar(GrpShape);
    Degree.Trk->setGeometry(216, 70, 32, 32);
    Degree.Trk->SetOrientation(gtClockWise);
    Degree.Trk->SetAlignRot(gtRight);
    Degree.Trk->OnChange = [this](TTrackbarBase& t) { ValueChange(&t); };

    EdtScale = new TCustomNumEdit(GrpShape);
    EdtScale->setGeometry(Radius.Edt->geometry());
    EdtScale->setAlignmentEx(taRightJustify);
    EdtScale->setFormatString("%1.0f");
    EdtScale->hide();
    NumScale = std::make_unique<TNumMngr>();
    // These limits serve until a nib is set; SetShapeTC and SetShapeData replace them with limits
    // worked out from the image size.
    NumScale->SetValues(100, 4, 500);
    NumScale->setValueDefault(100);
    EdtScale->setAssociate(NumScale.get());
    NumScale->OnChange = [this](TNumMngr& m) { ValueChange(&m); };
    // Turns a fraction of the row's range into a place on the curve. With a maximum of 200, p =
    // 0.5 is 0.1 + 0.5 * 199.9 = 100.05 px, and the curve gets (100.05 - 0.1) / 499.9, about 0.2.
    // While the slider serves the bitmap scale, p passes through unchanged.
    Radius.Trk->OnInFilter = [this](TTrackbarBase&, float& p) {
        if (!radiusShown()) return;
        const TNumMngr& m = *Radius.Num;
        const float v = m.ValueMin() + p * (m.ValueMax() - m.ValueMin());
        p = radiusCurveIn((v - kCurveLo) / kCurveSpan);
    };
    // The way back from the curve to a fraction of the row's range. The curve reaches 500 px even
    // when the row stops at 200: a curve result of 0.6 is about 300 px, or 1.5 of that range, so
    // the clamp holds it at 1.
    Radius.Trk->OnOutFilter = [this](TTrackbarBase&, float& p) {
        if (!radiusShown()) return;
        const TNumMngr& m = *Radius.Num;
        const float v = kCurveLo + radiusCurveOut(p) * kCurveSpan;
        p = std::clamp((v - m.ValueMin()) / (m.ValueMax() - m.ValueMin()), 0.0f, 1.0f);
    };

    GrpAirMap = new QGroupBox(u8("濃度分布"), this);
    GrpAirMap->setGeometry(0, 112, 352, 120);
    FAirMapControl = new TAirMapControl(GrpAirMap);
    FAirMapControl->setGeometry(12, 20, 92, 92);
    FAirMapControl->setAirMapType(pamt4);
    FAirMapControl->OnChange = [this](TAirMapControl& c) { ValueChange(&c); };
    // Six places of 32 pixels with gaps of 4, the last ending at 336 inside the 352-pixel group.
    // UpdateControls deals the buttons a tool offers into them from the left.
    for (int32_t i = 0; i < 6; ++i) FSlots[size_t(i)] = QRect(124 + 36 * i, 20, 32, 32);
    auto curveButton = [this](TPaintAirMap curve, int32_t slot) {
        auto* b = new TItemButton(GrpAirMap);
        b->SetGroupIndex(1);
        // The curve is captured by value because the drawing function outlives this call.
        b->OnOwnerDraw = [curve](TItemPicker& p, TMemoryGraphic& img) { airMapButtonDraw(p, img, curve); };
        b->OnDown = [this](TItemPicker& p) { ValueChange(&p); };
        placeButton(b, slot);
        return b;
    };
    FBtnLinear = curveButton(pamLinear, 3);
    FBtnGamma = curveButton(pamGamma, 1);
    // Shares slot 1 with the gamma button and so starts hidden. The other six stand in the order
    // UpdateControls gives level-4 and level-5 tools.
    FBtnFlat = curveButton(pamFlat, 1);
    FBtnFlat->hide();
    FBtnCircle = curveButton(pamCircle, 5);
    FBtnSquare = curveButton(pamSquare, 4);
    FBtnRound = curveButton(pamRoundTop, 2);
    FBtnPinTop = curveButton(pamPinTop, 0);
    makeRow(Flat, GrpAirMap, 64, "平坦(&F)", ogFlat, 0, 100, 0, "%", false);
    makeRow(Add, GrpAirMap, 88, "底上げ(&B)", ogAdd, 0, 100, 0, "%", false);
    // The curve field fills the left of this group up to x = 104, so the captions and glyphs move
    // right, into the space a slider would take in other rows.
    for (TBrushEditorRow* r : {&Flat, &Add}) {
        r->Static->move(124, r->Static->y());
        r->Static->resize(80, 16);
        r->Lbl->move(208, r->Lbl->y());
    }

    GrpBitmap = new QGroupBox(u8("ビットマップ"), this);
    GrpBitmap->setGeometry(0, 236, 352, 120);
    BoxShape = new TBrushImageBox(GrpBitmap);
    BoxShape->setGeometry(12, 20, 154, 92);
    BtnShapeLoad = new QPushButton(u8("読み込み(&I)..."), GrpBitmap);
    BtnShapeLoad->setGeometry(184, 28, 152, 20);
    BtnShapeCreate = new QPushButton(u8("画像から作成(&S)"), GrpBitmap);
    BtnShapeCreate->setGeometry(184, 54, 152, 20);
    BtnShapeRemove = new QPushButton(u8("取り込み解除(&E)"), GrpBitmap);
    BtnShapeRemove->setGeometry(184, 80, 152, 20);
    BtnShapeCreate->setEnabled(false);
    BtnShapeRemove->setEnabled(false);
    connect(BtnShapeLoad, &QPushButton::clicked, this, [this] { BtnShapeLoadClick(); });
    connect(BtnShapeCreate, &QPushButton::clicked, this, [this] { BtnShapeCreateClick(); });
    connect(BtnShapeRemove, &QPushButton::clicked, this, [this] { BtnShapeRemoveClick(); });

    FLblAntiAlias = new TQsGlyphLabel(this);
    FLblAntiAlias->setGeometry(4, 362, 16, 16);
    FLblAntiAlias->setGlyphType(ogAntiAlias);
    ChkAntiAlias = new QCheckBox(u8("アンチエイリアス有効(&T)"), this);
    ChkAntiAlias->setGeometry(24, 360, 240, 20);
    // Qt sends clicked for the user's action but not for setChecked, so loading a brush into the
    // box is not reported as a change.
    connect(ChkAntiAlias, &QCheckBox::clicked, this, [this] { ValueChange(ChkAntiAlias); });

    // The box is 154 by 92 and insets its picture by two pixels on each side, which leaves 150 by
    // 88. A change to the box's geometry must be made here too.
    FWorkTC = std::make_unique<TMTC>(154 - 4, 92 - 4);
    // The sliders and the curve start where their models stand.
    FValueUpdate = true;
    syncSliders();
    setCurve(pamLinear);
    FValueUpdate = false;
}

// Members are destroyed before QWidget deletes the child widgets. Without this the edits would
// outlive their models and hold dangling pointers; clearing OnChange keeps the teardown from
// calling the owner.
TFramePenNibEditor::~TFramePenNibEditor() {
    OnChange = nullptr;
    for (TBrushEditorRow* r : {&Radius, &MinRad, &Aspect, &Degree, &Flat, &Add})
        r->Edt->setAssociate(nullptr);
    EdtScale->setAssociate(nullptr);
}

// Builds one row at height y. The given value is both the start and the default, and the model's
// OnChange is set last so that filling in the limits does not run ValueChange on a half-built row.
void TFramePenNibEditor::makeRow(TBrushEditorRow& row, QWidget* parent, int32_t y, const char* caption,
                                 TQsGlyphType glyph, float lo, float hi, float value, const char* unit,
                                 bool slider) {
    row.Static = label(parent, caption, 12, y, 72);
    row.Lbl = new TQsGlyphLabel(parent);
    row.Lbl->setGeometry(84, y, 16, 16);
    row.Lbl->setGlyphType(glyph);
    if (slider) {
        row.Trk = new TGraphicTrackbar(parent);
        row.Trk->setGeometry(104, y + 2, 152, 12);
        row.Trk->OnChange = [this](TTrackbarBase& t) { ValueChange(&t); };
    }
    row.Edt = new TCustomNumEdit(parent);
    row.Edt->setGeometry(264, y - 2, 48, 20);
    row.Edt->setAlignmentEx(taRightJustify);
    // The test picks out the radius row, 0.1 to 500, which needs a decimal; the other rows show
    // whole numbers.
    row.Edt->setFormatString(lo < 1 && hi == 500 ? "%1.1f" : "%1.0f");
    // The buddy lets the caption's & shortcut move the focus to the edit, so the edit has to exist
    // by now.
    row.Static->setBuddy(row.Edt);
    row.Unit = label(parent, unit, 316, y, 24);
    row.Num = std::make_unique<TNumMngr>();
    row.Num->SetValues(value, lo, hi);
    row.Num->setValueDefault(value);
    row.Num->Amount = 1;
    row.Edt->setAssociate(row.Num.get());
    row.Num->OnChange = [this](TNumMngr& m) { ValueChange(&m); };
}

void TFramePenNibEditor::placeButton(TItemButton* b, int32_t slot) {
    b->setGeometry(FSlots[size_t(slot)]);
    b->show();
    b->Refresh();
}

TItemButton* TFramePenNibEditor::CurveButton(TPaintAirMap curve) const {
    switch (curve) {
    case pamLinear:
        return FBtnLinear;
    case pamGamma:
        return FBtnGamma;
    case pamFlat:
        return FBtnFlat;
    case pamCircle:
        return FBtnCircle;
    case pamSquare:
        return FBtnSquare;
    case pamRoundTop:
        return FBtnRound;
    case pamPinTop:
        return FBtnPinTop;
    default:
        return nullptr;
    }
}

bool TFramePenNibEditor::radiusShown() const {
    // isVisibleTo asks whether the edit would show if the group did, so the answer also holds
    // while the page itself is hidden. isVisible would report the scale as hidden then and pick
    // the wrong model.
    return !EdtScale->isVisibleTo(GrpShape);
}

// Keeps the two shares and changes just the curve. Callers hold FValueUpdate, because pressing the
// button can report through OnDown. A curve without a button, such as pamNo, leaves the buttons as
// they are.
void TFramePenNibEditor::setCurve(TPaintAirMap curve) {
    FAirMapControl->SetParamsQuiet(curve, FAirMapControl->Flat(), FAirMapControl->Add());
    if (TItemButton* b = CurveButton(curve)) b->SetDown(true);
    FAirMapControl->Render();
    FAirMapControl->update();
}

// Brings the sliders and the curve field to their models, for callers that changed the models
// under the lock. The radius slider follows whichever of the two edits is shown, so the edits must
// be switched first.
void TFramePenNibEditor::syncSliders() {
    Radius.Trk->SetPosition(radiusShown() ? Radius.Num->Position() : NumScale->Position());
    MinRad.Trk->SetPosition(MinRad.Num->Position());
    Aspect.Trk->SetPosition(Aspect.Num->Position());
    Degree.Trk->SetPosition(Degree.Num->Position());
    FAirMapControl->SetParamsQuiet(FAirMapControl->AirMap(), Flat.Num->Position(), Add.Num->Position());
}

// Finds the control by its address and passes its value on to its partners. A number moves its
// slider and a slider its number; the curve field moves the Flat and Add numbers and its button.
void TFramePenNibEditor::ValueChange(const void* Sender) {
    if (FValueUpdate) return;
    FValueUpdate = true;
    // Stays true for the named senders, including the anti-alias box, which has no partner to
    // update but must still be reported. An unrecognised sender ends with false and no OnChange.
    bool known = true;
    if (Sender == Radius.Num.get()) {
        if (radiusShown()) Radius.Trk->SetPosition(Radius.Num->Position());
    } else if (Sender == NumScale.get()) {
        if (!radiusShown()) Radius.Trk->SetPosition(NumScale->Position());
    } else if (Sender == Radius.Trk) {
        if (radiusShown())
            Radius.Num->setPosition(Radius.Trk->GetPosition());
        else
            NumScale->setPosition(Radius.Trk->GetPosition());
    } else if (Sender == Flat.Num.get()) {
        FAirMapControl->setFlat(Flat.Num->Position());
    } else if (Sender == Add.Num.get()) {
        FAirMapControl->setAdd(Add.Num->Position());
    } else if (Sender == FAirMapControl) {
        if (TItemButton* b = CurveButton(FAirMapControl->AirMap())) b->SetDown(true);
        Flat.Num->setPosition(FAirMapControl->Flat());
        Add.Num->setPosition(FAirMapControl->Add());
    } else if (Sender == ChkAntiAlias) {
    } else {
        known = false;
        for (TBrushEditorRow* r : {&MinRad, &Aspect, &Degree}) {
            if (Sender == r->Num.get()) {
                r->Trk->SetPosition(r->Num->Position());
                known = true;
            } else if (Sender == r->Trk) {
                r->Num->setPosition(r->Trk->GetPosition());
                known = true;
            }
        }
        // Counts through the curves by number, skipping those without a button, and stops at the
        // first match.
        for (int32_t c = 0; c < PAINT_AIR_MAP_COUNT && !known; ++c) {
            TItemButton* b = CurveButton(TPaintAirMap(c));
            // The button reported itself as a TItemPicker, and a base part may have another
            // address than the whole object. The cast makes both sides the same kind of address
            // before they are compared as plain pointers.
            if (b && Sender == static_cast<TItemPicker*>(b)) {
                b->SetDown(true);
                FAirMapControl->setAirMap(TPaintAirMap(c));
                known = true;
            }
        }
    }
    // Released before the report, so that changes the owner makes to the controls in OnChange are
    // handled rather than dropped.
    FValueUpdate = false;
    if (known && OnChange) OnChange();
}

void TFramePenNibEditor::redrawShape() {
    if (FShapeCH && FWorkTC->isEnable()) {
        // The scaled picture overwrites FWorkTC in place and the box is given the same pointer
        // again, which makes it repaint.
        scaleChannelToFitTMTC(*FWorkTC, *FShapeCH, true, clGrayText32.all);
        BoxShape->setPicture(FWorkTC.get());
    } else {
        BoxShape->setPicture(nullptr);
    }
}

bool TFramePenNibEditor::SetShapeTC(const TMTC* Image) {
    if (!Image || !Image->isEnable() || Image->m_dwWidth < 1 || Image->m_dwHeight < 1) {
        // The edits are switched before the radius is loaded, so that if the model reports the new
        // value, ValueChange sees the radius as shown and moves the slider.
        EdtScale->hide();
        Radius.Edt->show();
        FShapeCH.reset();
        Radius.Unit->setText(u8("px"));
        Radius.load(1, 1);
        redrawShape();
        return true;
    }
    auto ch = std::make_unique<TChannel>(Image->m_dwWidth, Image->m_dwHeight);
    // The nib is made from the image's luminance in a new channel. FShapeCH is replaced after this
    // succeeds, so a failure leaves the old nib and the controls untouched.
    if (!ch->isEnable() || !Image->tcToChannelLuminanceAll(*ch)) return false;
    FShapeCH = std::move(ch);
    Radius.Edt->hide();
    EdtScale->show();
    float lo, hi;
    GetShapeImageScaleRange(lo, hi, sSize{FShapeCH->m_dwWidth, FShapeCH->m_dwHeight});
    // A new image starts at 100 percent. SetShapeData keeps the current scale instead, since
    // SetPaintParam sets the brush's own right after it.
    NumScale->SetValues(100, lo * 100, hi * 100);
    Radius.Unit->setText(u8("%"));
    redrawShape();
    return true;
}

bool TFramePenNibEditor::SetShapeData(const uint8_t* Data, size_t Length, const sSize& Size) {
    // Sizes below one leave here, so the next test casts positive numbers to unsigned. Its 64-bit
    // product cannot wrap: 70000 by 70000 is 4.9 billion, more than 32 bits hold.
    if (!Data || Size.x < 1 || Size.y < 1) return SetShapeTC(nullptr);
    // A size the bytes do not cover is refused, never read past.
    if (uint64_t(Size.x) * uint64_t(Size.y) > Length) return false;
    auto ch = std::make_unique<TChannel>(Size.x, Size.y);
    if (!ch->isEnable()) return false;
    for (int32_t y = 0; y < Size.y; ++y) {
        // The stored rows are packed Size.x bytes apart, while seek finds each row of the channel
        // by the channel's own layout. A stored 200 becomes 55 and a stored 0 becomes 255.
        const uint8_t* s = Data + size_t(y) * size_t(Size.x);
        uint8_t* d = ch->seek(0, y);
        for (int32_t x = 0; x < Size.x; ++x) d[x] = uint8_t(255 - s[x]);
    }
    FShapeCH = std::move(ch);
    Radius.Edt->hide();
    EdtScale->show();
    float lo, hi;
    GetShapeImageScaleRange(lo, hi, Size);
    // The limits are rounded inwards to whole percents, which is what the edit shows: 0.035 to
    // 4.567 becomes 4 to 456, inside the true range.
    NumScale->SetValues(NumScale->Value(), std::ceil(lo * 100), std::floor(hi * 100));
    Radius.Unit->setText(u8("%"));
    redrawShape();
    return true;
}

bool TFramePenNibEditor::SetPaintParam(const TPaintParam* Param) {
    if (!Param) return false;
    FValueUpdate = true;
    const TPaintParamTypes P = Param->FSupportParams;
    // The nib comes before the numbers. Removing it loads a radius of 1, and setting it changes
    // the limits of the scale, so the brush's own values have to be loaded afterwards.
    if (Param->FUseShapeImage)
        SetShapeData(Param->FShapeImage.data(), Param->FShapeImage.size(), Param->FShapeImageSize);
    else
        SetShapeTC(nullptr);
    Radius.load(Param->FRadius, Param->Radius());
    if (hasPaintParam(P, ppShapeImage)) {
        NumScale->SetValues(Param->FShapeImageScale * 100, std::ceil(Param->ScaleMin() * 100),
                            std::floor(Param->ScaleMax() * 100));
        // Read back from the model, which may have altered the value. If a stored 0.02 is shown as
        // 4, GetPaintParam returns 0.02 for as long as the model still says 4.
        FLoadedScaleShown = NumScale->Value();
        FLoadedScale = Param->FShapeImageScale;
    }
    MinRad.load(Param->FMinRadius, Param->FMinRadius * 100);
    // The row shows flatness, the reverse of the stored ratio: 0.3 is shown as 70, and (100 - 70)
    // / 100 gives 0.3 back. A round nib, 1, is shown as 0.
    if (hasPaintParam(P, ppAspect)) Aspect.load(Param->FAspect, 100 - Param->FAspect * 100);
    if (hasPaintParam(P, ppRotation)) Degree.load(Param->FRotation, Param->FRotation);
    if (hasPaintParam(P, ppFlat)) Flat.load(Param->FFlat, Param->FFlat * 100);
    if (hasPaintParam(P, ppAdd)) Add.load(Param->FAdd, Param->FAdd * 100);
    if (hasPaintParam(P, ppAirMap)) setCurve(Param->FAirMap);
    // The box says the opposite of the stored flag: a digitized brush is one without
    // anti-aliasing.
    if (hasPaintParam(P, ppDigitize)) ChkAntiAlias->setChecked(!Param->FDigitize);
    if (Param->FUseShapeImage && !hasPaintParam(P, ppShapeImage)) redrawShape();
    syncSliders();
    FValueUpdate = false;
    UpdateControls(Param);
    return true;
}

// Param must already carry its tool, since its supported parameters choose what is written;
// unsupported ones keep the values they came with, apart from the radius and minimum radius, which
// are set without a test.
bool TFramePenNibEditor::GetPaintParam(TPaintParam* Param) {
    if (!Param) return false;
    const TPaintParamTypes P = Param->FSupportParams;
    if (!hasPaintParam(P, ppShapeImage) || !FShapeCH) {
        Param->setRadius(Radius.raw(Radius.Num->Value()));
        if (hasPaintParam(P, ppShapeImage)) {
            Param->setShapeImageScale(1);
            // The cast gives the null a type, which selects the overload taking a channel.
            Param->SetShapeImage(static_cast<const TChannel*>(nullptr));
        }
    } else {
        // A bitmap nib has its size in the scale, so the radius is written as a neutral 1 whatever
        // the hidden radius edit holds.
        Param->setRadius(1);
        Param->setShapeImageScale(NumScale->Value() == FLoadedScaleShown ? FLoadedScale
                                                                         : NumScale->Value() / 100);
        Param->SetShapeImage(FShapeCH.get());
    }
    Param->setMinRadius(MinRad.raw(MinRad.Num->Value() / 100));
    if (hasPaintParam(P, ppAspect)) Param->setAspect(Aspect.raw((100 - Aspect.Num->Value()) / 100));
    if (hasPaintParam(P, ppRotation)) Param->setRotation(Degree.raw(Degree.Num->Value()));
    if (hasPaintParam(P, ppAirMap)) Param->setAirMap(FAirMapControl->AirMap());
    if (hasPaintParam(P, ppFlat)) Param->setFlat(Flat.raw(Flat.Num->Value() / 100));
    if (hasPaintParam(P, ppAdd)) Param->setAdd(Add.raw(Add.Num->Value() / 100));
    // The edge has no control of its own. UpdateControls offers such tools the circle and flat
    // buttons, and a curve other than flat counts as smooth.
    if (hasPaintParam(P, ppSmoothEdge)) Param->setSmoothEdge(FAirMapControl->AirMap() != pamFlat);
    if (hasPaintParam(P, ppDigitize)) Param->setDigitize(!ChkAntiAlias->isChecked());
    return true;
}

void TFramePenNibEditor::updateShapeButtons(TPaintParamTypes P) {
    const bool image = hasPaintParam(P, ppShapeImage);
    BtnShapeLoad->setEnabled(image);
    // Calling an empty std::function throws, so the source is tested first. The answer holds for
    // this moment; when the active document changes, the button follows at the next
    // UpdateControls.
    BtnShapeCreate->setEnabled(image && ActiveImage && ActiveImage() != nullptr);
    BtnShapeRemove->setEnabled(image && FShapeCH != nullptr);
}

void TFramePenNibEditor::UpdateControls(const TPaintParam* Param) {
    if (!Param) return;
    const TPaintParamTypes P = Param->FSupportParams;
    // The lock is restored rather than cleared, so the method can run on its own or inside a
    // caller that already holds it.
    const bool wasUpdating = FValueUpdate;
    FValueUpdate = true;
    Radius.setEnabled(hasPaintParam(P, ppRadius));
    EdtScale->setEnabled(hasPaintParam(P, ppRadius));
    MinRad.setEnabled(hasPaintParam(P, ppMinRadius));
    Aspect.setEnabled(hasPaintParam(P, ppAspect));
    Degree.setEnabled(hasPaintParam(P, ppRotation));
    Flat.setEnabled(hasPaintParam(P, ppFlat));
    Add.setEnabled(hasPaintParam(P, ppAdd));

    TItemButton* all[] = {FBtnLinear, FBtnGamma, FBtnFlat, FBtnCircle, FBtnSquare, FBtnRound, FBtnPinTop};
    auto showOnly = [&](std::initializer_list<TItemButton*> shown) {
        for (TItemButton* b : all) b->hide();
        int32_t slot = 0;
        for (TItemButton* b : shown) placeButton(b, slot++);
    };
    TPaintAirMap curve = FAirMapControl->AirMap();
    const TPaintLevel level = Param->FPaintLevel;
    if (hasPaintParam(P, ppSmoothEdge)) {
        showOnly({FBtnCircle, FBtnFlat});
        FAirMapControl->setAirMapType(pamtNo);
        if (curve != pamCircle) curve = pamFlat;
        setCurve(curve);
    } else if (hasPaintParam(P, ppAirMap) && level == pl2) {
        // These tools have no gamma button, so below a gamma curve becomes pamPinTop; a full flat
        // or add share is shown as the flat curve.
        showOnly({FBtnPinTop, FBtnRound, FBtnLinear, FBtnCircle, FBtnFlat});
        FAirMapControl->setAirMapType(pamt2);
        // The shares of the brush shown decide, not what the rows kept from
        // an earlier brush: level-2 tools have no share rows of their own.
        if (curve == pamNo)
            curve = pamRoundTop;
        else if (Param->FAdd == 1.0f || Param->FFlat == 1.0f)
            curve = pamFlat;
        else if (curve == pamGamma)
            curve = pamPinTop;
        setCurve(curve);
    } else if (hasPaintParam(P, ppAirMap) && (level == pl4 || level == pl5)) {
        showOnly({FBtnPinTop, FBtnGamma, FBtnRound, FBtnLinear, FBtnSquare, FBtnCircle});
        FAirMapControl->setAirMapType(pamt4);
        if (curve == pamNo) {
            curve = pamRoundTop;
        } else if (curve == pamFlat) {
            curve = pamRoundTop;
            // These tools have no flat button. A flat curve is shown as a round top with a flat
            // share of 100 percent. The lock keeps ValueChange from passing that share on, so it
            // is handed to the curve field directly, before setCurve reads it from there.
            Flat.Num->setValue(100);
            FAirMapControl->SetParamsQuiet(curve, Flat.Num->Position(), FAirMapControl->Add());
        }
        setCurve(curve);
    } else if (!hasPaintParam(P, ppAirMap)) {
        for (TItemButton* b : all) b->hide();
        FAirMapControl->setAirMapType(pamtNo);
        setCurve(pamFlat);
    }
    FAirMapControl->update();

    // The radius range follows the tool; the slider keeps its place.
    const bool large = hasLargeRadius(Param->FMode);
    TNumMngr& r = *Radius.Num;
    // The value is taken before the limits move and put back together with the final range. The
    // centre stays at a tenth of the maximum, 50 of 500 or 20 of 200.
    const float v = r.Value();
    r.setLoading(true);
    r.setValueMax(large ? 500 : 200);
    r.setValueCenter(large ? 50 : 20);
    r.setWrapMax(r.ValueMax());
    r.setLoading(false);
    r.SetValues(v, 0.1f, large ? 500 : 200);
    if (radiusShown()) Radius.Trk->SetPosition(r.Position());

    updateShapeButtons(P);
    // The same condition as in GetPaintParam, so the edit on show is the one whose value is
    // written. A nib held while the tool takes none stays in FShapeCH, but the row edits the
    // radius.
    const bool scale = hasPaintParam(P, ppShapeImage) && FShapeCH;
    EdtScale->setVisible(scale);
    Radius.Edt->setVisible(!scale);
    Radius.Unit->setText(u8(scale ? "%" : "px"));
    FLblAntiAlias->setEnabled(hasPaintParam(P, ppDigitize));
    ChkAntiAlias->setEnabled(hasPaintParam(P, ppDigitize));
    // A tool without the setting shows a ticked, disabled box.
    if (!hasPaintParam(P, ppDigitize)) ChkAntiAlias->setChecked(true);
    FValueUpdate = wasUpdating;
}

void TFramePenNibEditor::BtnShapeLoadClick() {
    std::string path;
    if (!askBrushImagePath(path, this)) return;
    std::unique_ptr<TMTC> image = loadImageByExt(path);
    // SetShapeTC takes a null or disabled image as an order to remove the nib and returns true, so
    // an unreadable file must be caught before it gets there.
    if (!image || !image->isEnable() || !SetShapeTC(image.get())) {
        showWarning(imageOpenFailedText(path));
        return;
    }
    BtnShapeRemove->setEnabled(true);
    if (OnChange) OnChange();
}

void TFramePenNibEditor::BtnShapeCreateClick() {
    const TMTC* image = ActiveImage ? ActiveImage() : nullptr;
    // A null image would likewise remove the nib, so it stops here. The luminance is copied into
    // FShapeCH, and later edits to the document do not change the nib.
    if (!image || !SetShapeTC(image)) return;
    BtnShapeRemove->setEnabled(true);
    if (OnChange) OnChange();
}

void TFramePenNibEditor::BtnShapeRemoveClick() {
    // This also sets the radius to 1 px; the radius from before the bitmap was loaded does not
    // come back.
    SetShapeTC(nullptr);
    if (OnChange) OnChange();
}
