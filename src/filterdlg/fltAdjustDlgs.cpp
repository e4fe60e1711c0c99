/*
 * Builds five image adjustment dialogs and the histogram and level slider they use. A control
 * reports itself by passing its address to ValueChange; ParamChange recognises that address and
 * brings the partner control into line, and UpdateParam packs the numbers into FCurParam.
 * IsChanged compares that record with FPreParam, and done copies settings to adjustDlgMemory on
 * OK. Numbers and sliders exchange positions as fractions of their range, not values. Handlers
 * hold raw pointers to form members, so the destructors detach them first.
 */
#include "filterdlg/fltAdjustDlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/Appearance.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "filters/FilterUtil4.h"
#include "image/vtc.h"

namespace {

QString u8s(const char* s) {
    return QString::fromUtf8(s);
}

int32_t rounded(float v) {
    return int32_t(roundHalfAway(double(v)));
}

} // namespace

// Sets the number's range before the edit is associated with it. The label, edit and unit share
// one row and the optional slider lies 26 pixels lower. The widgets are children of the form,
// which deletes them; the pair only points to them. Without s.track no slider is made here, which
// is why the other helpers test Track.
void fltMakePair(QWidget* form, SFltNumPair& p, const SPairLayout& s, int32_t x, int32_t y) {
    p.Num.SetValues(s.value, s.min, s.max);
    p.Num.setValueDefault(s.value);
    p.Num.Amount = s.step;
    auto* label = new QLabel(u8s(s.label), form);
    label->setGeometry(x, y + 2, 96, 20);
    p.Edit = new TCustomNumEdit(form);
    p.Edit->setGeometry(x + 100, y, 56, 22);
    p.Edit->setAlignmentEx(taRightJustify);
    p.Edit->setFormatString(s.format);
    if (s.maxLength) p.Edit->setMaxLength(s.maxLength);
    p.Edit->setAssociate(&p.Num);
    label->setBuddy(p.Edit);
    if (s.unit) (new QLabel(u8s(s.unit), form))->setGeometry(x + 160, y + 2, 24, 20);
    if (s.track) {
        p.Track = new TGraphicTrackbar(form);
        p.Track->setGeometry(x, y + 26, 208, 16);
        p.Track->setCenterLine(s.centreLine);
    }
}

// Call this after fltMakePair, since only a slider that already exists gets a handler. The lambdas
// keep the addresses of the form and of p.Num, so the pair must not be moved or copied elsewhere
// while wired.
void fltWirePair(TFormFilter* form, SFltNumPair& p) {
    TNumMngr* m = &p.Num;
    m->OnChange = [form, m](TNumMngr&) { form->ValueChange(m); };
    if (TGraphicTrackbar* t = p.Track) t->OnChange = [form, t](TTrackbarBase&) { form->ValueChange(t); };
}

// Needed in the form's destructor: the form's own members, p.Num among them, are destroyed before
// the QWidget base deletes the child edits and sliders. Without this the edit would still point to
// a number that is gone.
void fltUnwirePair(SFltNumPair& p) {
    p.Num.OnChange = nullptr;
    if (p.Edit) p.Edit->setAssociate(nullptr);
    if (p.Track) p.Track->OnChange = nullptr;
}

QCheckBox* fltMakeCheck(TFormFilter* form, const char* caption, int32_t x, int32_t y) {
    auto* c = new QCheckBox(u8s(caption), form);
    c->setGeometry(x, y, 200, 20);
    // The clicked signal comes from the user and not from setChecked, so ParamChange and
    // UpdateControls can set the box without calling ValueChange again. An initial setup or a
    // reset therefore stays silent.
    QObject::connect(c, &QCheckBox::clicked, form, [form, c] { form->ValueChange(c); });
    return c;
}

QPushButton* fltMakeButton(TFormFilter* form, const char* caption, int32_t x, int32_t y) {
    auto* b = new QPushButton(u8s(caption), form);
    b->setGeometry(x, y, 88, 22);
    QObject::connect(b, &QPushButton::clicked, form, [form, b] { form->ValueChange(b); });
    return b;
}

namespace {
// Vertical step from one pair to the next: the slider ends at 26 + 16 = 42, which leaves a gap of
// 8.
constexpr int32_t kPairH = 50;
} // namespace

QLineEdit* fltLineEdit(TCustomNumEdit* e) {
    return e;
}

// Brings the other half of the pair into line with the half that changed. The result 2 means the
// sender belonged to this pair; 0 lets the caller try its next control. The ParamChange methods
// return 1 instead for check boxes and buttons.
int32_t SFltNumPair::follow(const void* sender) {
    if (sender == &Num) {
        trackFollows();
        return 2;
    }
    if (Track && sender == static_cast<const void*>(Track)) {
        Num.setPosition(Track->GetPosition());
        return 2;
    }
    return 0;
}

// Works from the number to the slider only, so call it after the number has its final value and
// range.
void SFltNumPair::trackFollows() {
    if (Track) Track->SetPosition(Num.Position());
}

// ---------------------------------------------------------------------------
// The histogram view.

CHistogram::CHistogram(QWidget* parent) : QWidget(parent) {
    resize(kHistogramW, kHistogramH);
    ViewTC.PixelFill(0xFFFFFFFFu);
    drawHistogramFrame(ViewTC, clBtnShadow32.all, clBtnHighlight32.all);
    clearHistogram(Counts);
}

// The view is redrawn even when the computation reports failure, so the picture matches whatever
// Counts then holds; the caller learns of the failure from the result.
bool CHistogram::SetParams(const TMTC* src, const TPoint& layerPos, const CMaskData* mask,
                           const sRect& rect) {
    const bool ok = computeHistogram(src, layerPos, mask, rect, histogramEffectOf(mask), Counts);
    refresh();
    return ok;
}

void CHistogram::setHistogramType(eHistogramType t) {
    if (t == FType) return;
    FType = t;
    refresh();
}

void CHistogram::refresh() {
    drawHistogram(ViewTC, Counts, FType);
    update();
}

void CHistogram::paintEvent(QPaintEvent*) {
    // Rows are copied one at a time through scanLine, so the copy does not depend on how QImage
    // lays its lines out in memory. Each pixel is taken over unchanged as four bytes.
    QImage img(kHistogramW, kHistogramH, QImage::Format_ARGB32);
    for (int32_t y = 0; y < kHistogramH; ++y)
        std::memcpy(img.scanLine(y), ViewTC.pixelAt(0, y), size_t(kHistogramW) * 4);
    QPainter p(this);
    p.drawImage(0, 0, img);
}

// ---------------------------------------------------------------------------
// The level slider.

TLevelsTrackbar::TLevelsTrackbar(QWidget* parent, TLevelsTrackbarType type) : QWidget(parent), FType(type) {
    resize(264, 12);
    layout();
}

void TLevelsTrackbar::setTrackbarType(TLevelsTrackbarType t) {
    if (t == FType) return;
    FType = t;
    layout();
}

void TLevelsTrackbar::setChannel(TLevelsChannel c) {
    if (c == FChannel) return;
    FChannel = c;
    redraw();
}

// The single gate for a handle's move. An unchanged position ends here without an event, which
// stops a handler that writes the same position back from looping. FChangePart is set before
// OnChange because the handler reads it to learn which number to update. ltpNone is turned away
// first, as it must not index FPositions.
void TLevelsTrackbar::SetPartPosition(TLevelsTrackbarPart part, float v) {
    if (part == ltpNone) return;
    // Coincident end handles put the mid handle at 0 / 0.
    if (!(v > 0)) v = 0;
    // Together the two tests clamp infinities too: with equal ends, a mouse right of them divides
    // a positive number by zero and ends at 1, one left of them ends at 0.
    if (v >= 1) v = 1;
    if (v == FPositions[part]) return;
    FPositions[part] = v;
    redraw();
    FChangePart = part;
    if (OnChange) OnChange(*this);
}

void TLevelsTrackbar::layout() {
    // The bar keeps 3 pixels free on both sides: a width of 264 gives x from 3 to 261, 258 wide.
    // The input bar is 3 high, the output bar 8 to make room for a gradient. HitTest and
    // positionFromMouse measure along this rectangle.
    FInnerRect = TRect{3, 0, 3 + (width() - 6), FType == ltInput ? 3 : 8};
    FImage.SetSize(std::max(4, width()), std::max(4, height()));
    redraw();
}

void TLevelsTrackbar::redraw() {
    FImage.setColor(clBtnFace32);
    FImage.Clear();
    TRect r = FInnerRect;
    FImage.DrawRectangle(r, 1, clBtnHighlight32, clBtnShadow32, blendReplace, blendReplace);
    // For input this leaves one row, y = 1, a plain line. For output it leaves six, of which a
    // second frame takes the outer two, so the gradient fills the four rows from y = 2 to 5.
    r = TRect{r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1};
    if (FType == ltInput) {
        FImage.FillRectangle(r, clWindowFrame32, blendReplace, blendReplace);
    } else {
        FImage.DrawRectangle(r, 1, clWindowFrame32, blendReplace, blendReplace);
        r = TRect{r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1};
        // Indexed by FChannel as ARGB: white for the combined channel, then red, green and blue.
        // The gradient runs from black to that colour.
        static constexpr uint32_t ends[4] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
        FImage.FillRectangle(r, clBlack32, color32(ends[FChannel]), adLeftRight, blendReplace, blendReplace);
    }
    if (const TAppearanceManager* am = appearanceManager()) {
        const int32_t top = FType == ltInput ? 3 : 2;
        const auto handle = [&](int32_t glyph, float pos) {
            const TMemoryGraphic& g = am->GetPosImage(glyph);
            // The glyph's left edge travels the control's width less its own, so a handle at 0 or
            // 1 still lies wholly inside.
            const int32_t left = int32_t(roundHalfAway(double(width() - g.Width()) * pos));
            FImage.BlendImage(left, top, g.Width(), g.Height(), g, 0, 0, lerpChannel, blendKeep);
        };
        handle(4, FPositions[ltpMin]);
        // The mid position is a fraction of the span between the ends, not of the bar: ends 0.2
        // and 0.8 with mid 0.25 put the handle at 0.35. It therefore travels along when an end
        // moves.
        if (FType == ltInput)
            handle(5, FPositions[ltpMin] + (FPositions[ltpMax] - FPositions[ltpMin]) * FPositions[ltpMid]);
        handle(6, FPositions[ltpMax]);
    }
    // Blending the face colour over the finished picture dims bar and handles together, so it must
    // come after them.
    if (!isEnabled()) {
        const TColor32 face = color32(clBtnFace32.B, clBtnFace32.G, clBtnFace32.R, 170);
        FImage.FillRectangle(TRect{0, 0, FImage.Width(), FImage.Height()}, face, lerpChannel, blendKeep);
    }
    update();
}

// Picks the handle nearest to x, at whatever distance, so the result is never ltpNone. A tie
// between the ends goes to the maximum, and the mid handle wins its ties. With a bar 258 wide,
// ends 0 and 1 and mid 0.5, x = 67 is 64 from the minimum and 65 from the middle and takes the
// minimum; x = 68 takes the middle.
TLevelsTrackbarPart TLevelsTrackbar::HitTest(int32_t x) const {
    const int32_t d = x - FInnerRect.x0, w = FInnerRect.x1 - FInnerRect.x0;
    const auto at = [&](double p) { return std::abs(d - int32_t(roundHalfAway(double(w) * p))); };
    const int32_t dMin = at(FPositions[ltpMin]), dMax = at(FPositions[ltpMax]);
    TLevelsTrackbarPart best = dMin < dMax ? ltpMin : ltpMax;
    const int32_t dBest = std::min(dMin, dMax);
    if (FType == ltInput) {
        const float mid = FPositions[ltpMin] + (FPositions[ltpMax] - FPositions[ltpMin]) * FPositions[ltpMid];
        if (at(mid) <= dBest) best = ltpMid;
    }
    return best;
}

// Converts x to a fraction of the bar and moves the held handle. Output handles may pass each
// other; an input end stops at the other end. Values beyond 0..1 are left to SetPartPosition to
// clamp.
void TLevelsTrackbar::positionFromMouse(int32_t x) {
    const int32_t w = std::max(1, int32_t(FInnerRect.x1 - FInnerRect.x0));
    const float p = float(x - FInnerRect.x0) / float(w);
    if (FType == ltOutput) {
        SetPartPosition(FDown, p);
        return;
    }
    const float lo = FPositions[ltpMin], hi = FPositions[ltpMax];
    switch (FDown) {
    case ltpMin:
        SetPartPosition(ltpMin, p < hi ? p : hi);
        break;
    case ltpMax:
        SetPartPosition(ltpMax, p > lo ? p : lo);
        break;
    case ltpMid:
        // Inverse of the formula used for drawing: with ends 0.2 and 0.8, a mouse at 0.35 gives
        // 0.15 / 0.6 = 0.25.
        SetPartPosition(ltpMid, (p - lo) / (hi - lo));
        break;
    case ltpNone:
        break;
    }
}

void TLevelsTrackbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    FImage.Draw(p, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TLevelsTrackbar::resizeEvent(QResizeEvent*) {
    layout();
}

void TLevelsTrackbar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int32_t x = int32_t(e->position().x());
    FDown = HitTest(x);
    // The entry may be null, as the output slider's third one is. The array is indexed by part, so
    // its order has to match the part values.
    if (QWidget* f = FFocusControls[FDown]) f->setFocus(Qt::MouseFocusReason);
    positionFromMouse(x);
}

void TLevelsTrackbar::mouseMoveEvent(QMouseEvent* e) {
    if ((e->buttons() & Qt::LeftButton) && FDown != ltpNone) positionFromMouse(int32_t(e->position().x()));
}

void TLevelsTrackbar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) FDown = ltpNone;
}

void TLevelsTrackbar::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The dimmed look is part of FImage, and paintEvent only copies that, so a plain repaint would
    // keep showing the old state.
    if (e->type() == QEvent::EnabledChange) redraw();
}

// ---------------------------------------------------------------------------
// Brightness and contrast.

TFormBrightnessContrast4::TFormBrightnessContrast4(QWidget* owner) : TFormFilter(owner) {
    setWindowTitle(u8s("明るさ・コントラスト"));
    fltMakePair(this, B, {"明るさ(&B)", nullptr, -100, 100, 0, 1, "%1.0f", 5, true, true}, 16, 12);
    fltMakePair(this, C, {"コントラスト(&C)", nullptr, -100, 100, 0, 1, "%1.0f", 5, true, true}, 16,
                12 + kPairH);
    fltWirePair(this, B);
    fltWirePair(this, C);
    ChkL = fltMakeCheck(this, "リニア(&L)", 16, 12 + 2 * kPairH);
    ButtonD = fltMakeButton(this, "初期値(&R)", 240, 104);
    setClientHeight(12 + 2 * kPairH + 32);
}

TFormBrightnessContrast4::~TFormBrightnessContrast4() {
    fltUnwirePair(B);
    fltUnwirePair(C);
}

// The record must hold at least sizeof FPreParam bytes; its type is not checked. It is the state
// IsChanged compares against.
void TFormBrightnessContrast4::SetPrevParam(const void* record) {
    std::memcpy(&FPreParam, record, sizeof FPreParam);
}

void TFormBrightnessContrast4::UpdateParam() {
    FCurParam = brightnessContrastRecord(rounded(B.Num.Value()), rounded(C.Num.Value()), ChkL->isChecked());
}

// Every opening starts at the defaults; only the switches are remembered.
void TFormBrightnessContrast4::UpdateControls() {
    const auto& m = adjustDlgMemory().brightnessContrast;
    B.Num.setValue(0);
    C.Num.setValue(0);
    // setValue is given to the number alone here, so the slider is moved explicitly.
    B.trackFollows();
    C.trackFollows();
    ChkL->setChecked(m.linear);
    CheckBoxPreview->setChecked(m.preview);
}

// Tries the pairs first, then the box and the button. The button resets numbers, sliders and the
// linear switch in one go and reports one change of kind 1. A sender that matches nothing gives 0.
int32_t TFormBrightnessContrast4::ParamChange(const void* sender) {
    if (int32_t a = B.follow(sender)) return a;
    if (int32_t a = C.follow(sender)) return a;
    if (sender == ChkL) return 1;
    if (sender == ButtonD) {
        B.Num.setValue(0);
        C.Num.setValue(0);
        B.trackFollows();
        C.trackFollows();
        ChkL->setChecked(false);
        return 1;
    }
    return 0;
}

bool TFormBrightnessContrast4::IsChanged() {
    // Compares the packed records and not the controls, so a value moved away and back again
    // counts as unchanged unless the base class says otherwise.
    return TFormFilter::IsChanged() || std::memcmp(&FCurParam, &FPreParam, sizeof FCurParam) != 0;
}

void TFormBrightnessContrast4::done(int r) {
    // Only OK writes the memory, so leaving the dialog another way keeps the switches remembered
    // before. FCurParam is used as the last UpdateParam left it.
    if (r == mrOK) {
        auto& m = adjustDlgMemory().brightnessContrast;
        m.brightness = FCurParam.data0.all;
        m.contrast = FCurParam.data1.all;
        m.linear = FCurParam.data2.all != 0;
        m.preview = CheckBoxPreview->isChecked();
    }
    TFormFilter::done(r);
}

// ---------------------------------------------------------------------------
// Colour balance.

TFormGamma4::TFormGamma4(QWidget* owner) : TFormFilter(owner) {
    setWindowTitle(u8s("カラーバランス"));
    const char* labels[3] = {"&R", "&G", "&B"};
    for (int i = 0; i < 3; ++i) {
        fltMakePair(this, RGB[size_t(i)],
                    {labels[i], nullptr, 0.5f, 2.0f, 1.0f, 0.01f, "%.6g", 6, true, true}, 16,
                    12 + i * kPairH);
        RGB[size_t(i)].Num.UseCenter = true;
        // The arithmetic middle of 0.5..2.0 is 1.25; naming 1.0 as the centre is meant to bring
        // the neutral value to the slider's centre line.
        RGB[size_t(i)].Num.setValueCenter(1.0f);
        fltWirePair(this, RGB[size_t(i)]);
    }
    // Made without fltMakeCheck, and so without a handler: the box changes no parameter by itself
    // and is only read when a number or slider next moves, and on OK.
    ChkS = new QCheckBox(u8s("トラックバーの同期(&S)"), this);
    ChkS->setGeometry(16, 12 + 3 * kPairH, 200, 20);
    ButtonD = fltMakeButton(this, "初期値(&E)", 240, 104);
    setClientHeight(12 + 3 * kPairH + 32);
}

TFormGamma4::~TFormGamma4() {
    for (auto& p : RGB) fltUnwirePair(p);
}

void TFormGamma4::SetPrevParam(const void* record) {
    std::memcpy(&FPreParam, record, sizeof FPreParam);
}

void TFormGamma4::UpdateParam() {
    FCurParam = gammaRecord(RGB[0].Num.Value(), RGB[1].Num.Value(), RGB[2].Num.Value());
}

void TFormGamma4::UpdateControls() {
    const auto& m = adjustDlgMemory().gamma;
    for (auto& p : RGB) {
        p.Num.setValue(1.0f);
        p.trackFollows();
    }
    ChkS->setChecked(m.sync);
    CheckBoxPreview->setChecked(m.preview);
}

// With the box ticked, a change of one channel is copied to the other two. This relies on the
// three pairs having the same range and centre, since equal slider positions then mean equal
// values.
int32_t TFormGamma4::ParamChange(const void* sender) {
    const bool sync = ChkS->isChecked();
    for (auto& p : RGB) {
        if (sender == &p.Num) {
            if (sync)
                for (auto& q : RGB) {
                    // The sender already holds the value and is skipped, but its own slider still
                    // has to follow.
                    if (&q != &p) q.Num.setValue(p.Num.Value());
                    q.trackFollows();
                }
            else
                p.trackFollows();
            return 2;
        }
        if (p.Track && sender == static_cast<const void*>(p.Track)) {
            if (sync)
                for (auto& q : RGB) {
                    // Sliders are set first and each number is then read from its own slider,
                    // which keeps every pair consistent within itself.
                    if (&q != &p) q.Track->SetPosition(p.Track->GetPosition());
                    q.Num.setPosition(q.Track->GetPosition());
                }
            else
                p.Num.setPosition(p.Track->GetPosition());
            return 2;
        }
    }
    if (sender == ButtonD) {
        for (auto& p : RGB) {
            p.Num.setValue(1.0f);
            p.trackFollows();
        }
        // The reset also ends the coupling, so the next move affects one channel only.
        ChkS->setChecked(false);
        return 1;
    }
    return 0;
}

bool TFormGamma4::IsChanged() {
    return TFormFilter::IsChanged() || std::memcmp(&FCurParam, &FPreParam, sizeof FCurParam) != 0;
}

void TFormGamma4::done(int r) {
    if (r == mrOK) {
        auto& m = adjustDlgMemory().gamma;
        m.r = FCurParam.data0._float;
        m.g = FCurParam.data1._float;
        m.b = FCurParam.data2._float;
        m.sync = ChkS->isChecked();
        m.preview = CheckBoxPreview->isChecked();
    }
    TFormFilter::done(r);
}

// ---------------------------------------------------------------------------
// Hue and saturation.

TFormHueSaturation4::TFormHueSaturation4(QWidget* owner) : TFormFilter(owner) {
    setWindowTitle(u8s("色相・彩度"));
    fltMakePair(this, H, {"色相(&H)", nullptr, -999, 999, 0, 1, "%1.0f", 5, true, true}, 16, 12);
    // The number itself admits -999..999, wider than the -180..180 handed over as the wrap range.
    H.Num.SetWraps(true, -180, 180);
    fltMakePair(this, S, {"彩度(&S)", nullptr, -100, 100, 0, 1, "%1.0f", 4, true, true}, 16, 12 + kPairH);
    fltMakePair(this, L, {"明度(&L)", nullptr, -100, 100, 0, 1, "%1.0f", 4, true, true}, 16, 12 + 2 * kPairH);
    fltWirePair(this, H);
    fltWirePair(this, S);
    fltWirePair(this, L);
    ChkM = fltMakeCheck(this, "モノトーン(&C)", 16, 12 + 3 * kPairH);
    ChkL = fltMakeCheck(this, "リニア(&I)", 16, 36 + 3 * kPairH);
    ButtonD = fltMakeButton(this, "初期値(&R)", 240, 104);
    setClientHeight(36 + 3 * kPairH + 32);
}

TFormHueSaturation4::~TFormHueSaturation4() {
    fltUnwirePair(H);
    fltUnwirePair(S);
    fltUnwirePair(L);
}

void TFormHueSaturation4::SetPrevParam(const void* record) {
    std::memcpy(&FPreParam, record, sizeof FPreParam);
}

void TFormHueSaturation4::UpdateParam() {
    FCurParam = hueSaturationRecord(rounded(H.Num.Value()), rounded(S.Num.Value()), rounded(L.Num.Value()),
                                    ChkM->isChecked(), ChkL->isChecked());
}

// The slider keeps its place; the value is read anew in the new range.
void TFormHueSaturation4::monotoneRange() {
    // A slider in the middle reads 0 in the range -100..100 and 50 in 0..100; ticking the box thus
    // turns saturation 0 into 50, and clearing it turns 50 back into 0.
    S.Num.setValueMin(ChkM->isChecked() ? 0.0f : -100.0f);
    S.Num.setPosition(S.Track->GetPosition());
}

void TFormHueSaturation4::UpdateControls() {
    const auto& m = adjustDlgMemory().hueSaturation;
    ChkM->setChecked(false);
    // The lower limit is restored before the value is set to 0. With a minimum still at 0 the
    // slider would land at its left end and not in the middle.
    S.Num.setValueMin(-100);
    for (SFltNumPair* p : {&H, &S, &L}) {
        p->Num.setValue(0);
        p->trackFollows();
    }
    ChkL->setChecked(m.linear);
    CheckBoxPreview->setChecked(m.preview);
}

int32_t TFormHueSaturation4::ParamChange(const void* sender) {
    for (SFltNumPair* p : {&H, &S, &L})
        if (int32_t a = p->follow(sender)) return a;
    if (sender == ChkM) {
        monotoneRange();
        return 1;
    }
    if (sender == ChkL) return 1;
    // Follows the same order as UpdateControls: box and range first, then the values. setChecked
    // does not raise clicked, so monotoneRange does not run and the range has to be set here.
    if (sender == ButtonD) {
        ChkM->setChecked(false);
        S.Num.setValueMin(-100);
        ChkL->setChecked(false);
        for (SFltNumPair* p : {&H, &S, &L}) {
            p->Num.setValue(0);
            p->trackFollows();
        }
        return 1;
    }
    return 0;
}

bool TFormHueSaturation4::IsChanged() {
    return TFormFilter::IsChanged() || std::memcmp(&FCurParam, &FPreParam, sizeof FCurParam) != 0;
}

void TFormHueSaturation4::done(int r) {
    if (r == mrOK) {
        auto& m = adjustDlgMemory().hueSaturation;
        m.hue = FCurParam.data0.all;
        m.saturation = FCurParam.data1.all;
        m.lightness = FCurParam.data2.all;
        // The two switches share one field of the record, one byte each.
        m.monotone = FCurParam.data3.b0 != 0;
        m.linear = FCurParam.data3.b1 != 0;
        m.preview = CheckBoxPreview->isChecked();
    }
    TFormFilter::done(r);
}

// ---------------------------------------------------------------------------
// Threshold.

namespace {
// The histogram over what the driver filters.
bool bindHistogram(CHistogram& h, const CFlt4Core& core) {
    const bool ok = computeHistogramOf(core, h.Counts);
    h.refresh();
    return ok;
}
} // namespace

TFormThreshold4::TFormThreshold4(QWidget* owner) : TFormFilter(owner) {
    setWindowTitle(u8s("モノクロ 2 階調"));
    Histogram = new CHistogram(this);
    Histogram->move(16, 12);
    fltMakePair(this, T, {"しきい値(&T)", nullptr, 1, 255, 128, 1, "%1.0f", 0, true, false}, 16, 124);
    // Replaces the pair's standard 208 pixels with 258, so that the slider runs along under the
    // histogram and starts at its left edge.
    T.Track->setGeometry(16, 150, 258, 16);
    fltWirePair(this, T);
    ButtonD = fltMakeButton(this, "初期値(&D)", 16, 176);
    ButtonA = fltMakeButton(this, "自動調整(&A)", 112, 176);
    setFixedSize(384, 210);
    CheckBoxPreview->move(280, 72);
}

TFormThreshold4::~TFormThreshold4() {
    fltUnwirePair(T);
}

void TFormThreshold4::SetPrevParam(const void* record) {
    std::memcpy(&FPreParam, record, sizeof FPreParam);
}

void TFormThreshold4::UpdateParam() {
    FCurParam = thresholdRecord(rounded(T.Num.Value()));
}

void TFormThreshold4::UpdateControls() {
    const auto& m = adjustDlgMemory().threshold;
    // Unlike the brightness, gamma and hue dialogs, this one reopens with the value last accepted
    // and not with the default.
    T.Num.setValue(m.threshold);
    T.trackFollows();
    // Without a driver the counts stay as the histogram's constructor cleared them. The automatic
    // button reads these counts, so they have to be filled before it is used.
    if (FltMngr) bindHistogram(*Histogram, *FltMngr);
    CheckBoxPreview->setChecked(m.preview);
}

int32_t TFormThreshold4::ParamChange(const void* sender) {
    if (int32_t a = T.follow(sender)) return a;
    if (sender == ButtonD) {
        T.Num.setValue(128);
        T.trackFollows();
        return 1;
    }
    if (sender == ButtonA) {
        T.Num.setValue(float(thresholdAuto(Histogram->Counts)));
        T.trackFollows();
        return 1;
    }
    return 0;
}

bool TFormThreshold4::IsChanged() {
    return TFormFilter::IsChanged() || std::memcmp(&FCurParam, &FPreParam, sizeof FCurParam) != 0;
}

void TFormThreshold4::done(int r) {
    if (r == mrOK) {
        auto& m = adjustDlgMemory().threshold;
        m.threshold = FCurParam.data0.b0;
        m.preview = CheckBoxPreview->isChecked();
    }
    TFormFilter::done(r);
}

// ---------------------------------------------------------------------------
// Levels.

TFormLevels4::TFormLevels4(QWidget* owner) : TFormFilter(owner) {
    setWindowTitle(u8s("レベル補正"));
    GroupBoxC = new QGroupBox(this);
    GroupBoxC->setGeometry(8, 8, 292, 300);
    auto* lc = new QLabel(u8s("チャンネル(&C)"), GroupBoxC);
    lc->setGeometry(12, 14, 90, 20);
    CmbC = new QComboBox(GroupBoxC);
    CmbC->setGeometry(104, 12, 80, 22);
    CmbC->addItems({"RGB", "R", "G", "B"});
    lc->setBuddy(CmbC);
    HistogramI = new CHistogram(GroupBoxC);
    HistogramI->setGeometry(14, 42, 259, 102);
    TrackI = new TLevelsTrackbar(GroupBoxC, ltInput);
    TrackI->setGeometry(12, 152, 264, 12);
    TrackO = new TLevelsTrackbar(GroupBoxC, ltOutput);
    TrackO->setGeometry(12, 232, 264, 12);

    // Does the work of fltMakePair and fltWirePair for a number without a slider of its own,
    // because the five numbers share two sliders.
    const auto edit = [this](TNumMngr& m, float lo, float hi, float def, float step, const char* fmt,
                             int32_t x, int32_t y) {
        m.SetValues(def, lo, hi);
        m.setValueDefault(def);
        m.Amount = step;
        auto* e = new TCustomNumEdit(GroupBoxC);
        e->setGeometry(x, y, 48, 22);
        e->setAlignmentEx(taRightJustify);
        e->setFormatString(fmt);
        e->setAssociate(&m);
        m.OnChange = [this, p = &m](TNumMngr&) { ValueChange(p); };
        return e;
    };
    auto* li = new QLabel(u8s("入力レベル(&I)"), GroupBoxC);
    li->setGeometry(12, 174, 96, 20);
    EditIMin = edit(NumIMin, 0, 255, 0, 1, "%1.0f", 12, 196);
    // The range 0.01..1.99 is symmetric about 1.00, so the neutral value lies at position 0.5
    // between the end handles.
    EditIMid = edit(NumIMid, 0.01f, 1.99f, 1, 0.01f, "%1.2f", 120, 196);
    EditIMax = edit(NumIMax, 0, 255, 255, 1, "%1.0f", 228, 196);
    li->setBuddy(EditIMin);
    auto* lo = new QLabel(u8s("出力レベル(&O)"), GroupBoxC);
    lo->setGeometry(12, 252, 96, 20);
    EditOMin = edit(NumOMin, 0, 255, 0, 1, "%1.0f", 12, 272);
    EditOMax = edit(NumOMax, 0, 255, 255, 1, "%1.0f", 228, 272);
    lo->setBuddy(EditOMin);
    // Order by part: minimum, maximum, middle. The output slider has no middle handle.
    TrackI->FFocusControls = {EditIMin, EditIMax, EditIMid};
    TrackO->FFocusControls = {EditOMin, EditOMax, nullptr};
    TrackI->OnChange = [this](TLevelsTrackbar& t) { ValueChange(&t); };
    TrackO->OnChange = [this](TLevelsTrackbar& t) { ValueChange(&t); };
    // The order of the ends is enforced on leaving the field, not while typing: with a low end of
    // 100, entering 200 as the high end passes through 2 and 20, which must be allowed to stand
    // for the moment.
    EditIMin->OnExit = [this](TCustomEditEx&) { EditIExit(true); };
    EditIMax->OnExit = [this](TCustomEditEx&) { EditIExit(false); };
    // The activated signal reports a choice by the user only, so setCurrentIndex in UpdateControls
    // does not run CmbCChange.
    QObject::connect(CmbC, &QComboBox::activated, this, [this] { CmbCChange(); });

    ChkL = fltMakeCheck(this, "リニア(&L)", 316, 120);
    ButtonD = fltMakeButton(this, "初期値(&R)", 316, 148);
    ButtonA = fltMakeButton(this, "自動調整(&A)", 316, 176);
    setFixedSize(420, 316);
    CheckBoxPreview->move(316, 72);
}

TFormLevels4::~TFormLevels4() {
    for (TNumMngr* m : {&NumIMin, &NumIMid, &NumIMax, &NumOMin, &NumOMax}) m->OnChange = nullptr;
    for (TCustomNumEdit* e : {EditIMin, EditIMid, EditIMax, EditOMin, EditOMax}) {
        e->setAssociate(nullptr);
        e->OnExit = nullptr;
    }
    TrackI->OnChange = TrackO->OnChange = nullptr;
}

int32_t TFormLevels4::channel() const {
    // A combo box without a selection has index -1, which becomes channel 0.
    return std::clamp(CmbC->currentIndex(), 0, 3);
}

void TFormLevels4::SetPrevParam(const void* record) {
    std::memcpy(&FPreParam, record, sizeof FPreParam);
}

// FCurParam is the store for all four channels, while the controls show one. The record is
// unpacked, the shown channel replaced and everything packed again, so edits made to the hidden
// channels survive.
void TFormLevels4::UpdateParam() {
    SLevelsChannel ch[4];
    for (int32_t c = 0; c < 4; ++c) levelsChannelOf(FCurParam, c, ch[c]);
    SLevelsChannel& s = ch[channel()];
    s.inLow = rounded(NumIMin.Value());
    // Kept in hundredths: 1.25 is stored as 125, and loadChannel divides by 100 again.
    s.grey = rounded(NumIMid.Value() * 100);
    s.inHigh = rounded(NumIMax.Value());
    s.outLow = rounded(NumOMin.Value());
    s.outHigh = rounded(NumOMax.Value());
    FCurParam = levelsRecord(ch, ChkL->isChecked());
}

// The counterpart of UpdateParam for the shown channel. It works from a local copy, so the values
// being loaded stay fixed while the numbers change. Slider positions are taken from the numbers
// after they are set.
void TFormLevels4::loadChannel() {
    SLevelsChannel s;
    levelsChannelOf(FCurParam, channel(), s);
    NumIMin.setValue(float(s.inLow));
    NumIMid.setValue(float(s.grey) / 100);
    NumIMax.setValue(float(s.inHigh));
    NumOMin.setValue(float(s.outLow));
    NumOMax.setValue(float(s.outHigh));
    TrackI->setPositionMid(NumIMid.Position());
    TrackI->setPositionMin(NumIMin.Position());
    TrackI->setPositionMax(NumIMax.Position());
    TrackO->setPositionMin(NumOMin.Position());
    TrackO->setPositionMax(NumOMax.Position());
}

// Resets all four channels and not just the shown one, which stays selected. The linear switch
// returns to its remembered state, not to off.
void TFormLevels4::resetLevels() {
    const SLevelsChannel d[4];
    FCurParam = levelsRecord(d, adjustDlgMemory().levels.linear);
    ChkL->setChecked(adjustDlgMemory().levels.linear);
    loadChannel();
}

void TFormLevels4::UpdateControls() {
    if (FltMngr) bindHistogram(*HistogramI, *FltMngr);
    CmbC->setCurrentIndex(0);
    resetLevels();
    CheckBoxPreview->setChecked(adjustDlgMemory().levels.preview);
}

void TFormLevels4::CmbCChange() {
    // The combo box already names the new channel while the numbers still show the old one; an
    // UpdateParam in that gap would store the old values under the new channel. UpdateNow is true
    // for that time and then gets its earlier value back, in case a caller had set it.
    const bool was = UpdateNow;
    UpdateNow = true;
    const int32_t c = channel();
    HistogramI->setHistogramType(eHistogramType(c));
    TrackO->setChannel(TLevelsChannel(c));
    loadChannel();
    UpdateNow = was;
}

// Runs when an input end loses the focus and acts only if the ends meet or cross. The field just
// left wins and the other yields: leaving low = 200 with high = 150 makes high 201, leaving high =
// 50 with low = 100 makes low 49.
void TFormLevels4::EditIExit(bool low) {
    if (NumIMax.Value() > NumIMin.Value()) return;
    const bool was = UpdateNow;
    UpdateNow = true;
    if (low)
        NumIMax.setValue(std::max(NumIMin.Value() + 1, NumIMax.Value()));
    else
        NumIMin.setValue(std::min(NumIMin.Value(), NumIMax.Value() - 1));
    TrackI->setPositionMin(NumIMin.Position());
    TrackI->setPositionMax(NumIMax.Position());
    UpdateNow = was;
    // Reports the corrected pair once, after UpdateNow is restored. The null sender is the case
    // ParamChange answers with 2 at its end.
    ValueChange(nullptr);
}

int32_t TFormLevels4::ParamChange(const void* sender) {
    const float lo = NumIMin.Value(), hi = NumIMax.Value();
    if (sender == &NumIMin) {
        // A typed end at or beyond the other is left alone, slider included, until EditIExit
        // settles it. Otherwise the ends are kept at least 1 apart: low 99.5 against high 100
        // becomes 99.
        if (hi > lo) {
            NumIMin.setValue(std::min(lo, hi - 1));
            TrackI->setPositionMin(NumIMin.Position());
        }
        return 2;
    }
    if (sender == &NumIMax) {
        if (hi > lo) {
            NumIMax.setValue(std::max(hi, lo + 1));
            TrackI->setPositionMax(NumIMax.Position());
        }
        return 2;
    }
    if (sender == &NumIMid) {
        TrackI->setPositionMid(NumIMid.Position());
        return 2;
    }
    if (sender == &NumOMin) {
        TrackO->setPositionMin(NumOMin.Position());
        return 2;
    }
    if (sender == &NumOMax) {
        TrackO->setPositionMax(NumOMax.Position());
        return 2;
    }
    if (sender == TrackI) {
        switch (TrackI->ChangePart()) {
        case ltpMin:
            NumIMin.setPosition(TrackI->PositionMin());
            // The slider lets its handles meet, but the numbers must differ by 1. Dragging the low
            // end onto a high end of 100 gives 99, and the handle is set back to match.
            if (NumIMax.Value() <= NumIMin.Value()) {
                NumIMin.setValue(NumIMax.Value() - 1);
                TrackI->setPositionMin(NumIMin.Position());
            }
            break;
        case ltpMax:
            NumIMax.setPosition(TrackI->PositionMax());
            if (NumIMin.Value() >= NumIMax.Value()) {
                NumIMax.setValue(NumIMin.Value() + 1);
                TrackI->setPositionMax(NumIMax.Position());
            }
            break;
        case ltpMid:
            NumIMid.setPosition(TrackI->PositionMid());
            break;
        case ltpNone:
            break;
        }
        return 2;
    }
    if (sender == TrackO) {
        // The output ends are not held apart, so low may exceed high.
        if (TrackO->ChangePart() == ltpMin) NumOMin.setPosition(TrackO->PositionMin());
        if (TrackO->ChangePart() == ltpMax) NumOMax.setPosition(TrackO->PositionMax());
        return 2;
    }
    if (sender == ChkL) return 1;
    if (sender == ButtonD) {
        resetLevels();
        return 1;
    }
    if (sender == ButtonA) {
        // Every colour channel takes its automatic ends, the shown one
        // included, and the controls show what will be applied.
        resetLevels();
        SLevelsChannel ch[4];
        for (int32_t c = 0; c < 4; ++c) levelsChannelOf(FCurParam, c, ch[c]);
        // Record channels 1 to 3 are the colours, while the counts are numbered from 0, hence c -
        // 1. Channel 0 keeps the defaults from resetLevels, so the automatic ends are not combined
        // with an earlier overall setting.
        for (int32_t c = 1; c <= 3; ++c) levelsAutoEnds(HistogramI->Counts, c - 1, ch[c].inLow, ch[c].inHigh);
        FCurParam = levelsRecord(ch, ChkL->isChecked());
        loadChannel();
        return 1;
    }
    return sender == nullptr ? 2 : 0;
}

bool TFormLevels4::IsChanged() {
    return TFormFilter::IsChanged() || std::memcmp(&FCurParam, &FPreParam, sizeof FCurParam) != 0;
}

void TFormLevels4::done(int r) {
    if (r == mrOK) {
        auto& m = adjustDlgMemory().levels;
        // Takes all four channels from the record, since the controls hold only the shown one.
        for (int32_t c = 0; c < 4; ++c) levelsChannelOf(FCurParam, c, m.channel[c]);
        m.linear = ChkL->isChecked();
        m.preview = CheckBoxPreview->isChecked();
    }
    TFormFilter::done(r);
}
