/*
 * Shows one ruler's angle, opacity and, by kind, its height lock, snap directions or diameters,
 * and gives edited numbers back in the ruler's own units. initView converts radians, density and
 * radii into the number models and notes each result in FLoaded. angleRadians, density and radius
 * compare the models with those notes: an untouched number returns the committed value exactly, an
 * edited one is converted back. Handling a change replaces the note with NaN. placeRows stacks
 * what initView left showing and sets the frame's least height.
 */
#include "options/FrameOptRuler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "controls/GraphicTrackbar.h"
#include "controls/NumLabel.h"
#include "controls/NumMngr.h"
#include "image/Numeric.h"
#include "options/FrameOptTransform.h"
#include "platform/UiServices.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"

namespace {

constexpr int32_t kFrameWidth = 200;
constexpr int32_t VK_SHIFT_ = 0x10;
// The dial's top and size; the angle's caption and value sit level with
// the dial's middle.
constexpr int32_t kRotTop = 4;
constexpr int32_t kDial = 32;
// Centres the 16 pixel label on the 32 pixel dial: the dial spans 4 to 36 and the label 12 to 28.
constexpr int32_t kRotLabelTop = kRotTop + 8;
constexpr int32_t kLabelHeight = 16;
constexpr int32_t kValueWidth = 40;
constexpr int32_t kUnitWidth = 18;
constexpr double kRadToDeg = 57.29577951308232;

// Indexes into FLoaded. The last three follow the order of kRows, so the note for FRows[i] is at
// ldOpacity + i.
enum TLoaded { ldAngle, ldOpacity, ldDiameterX, ldDiameterY };

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// A value as the whole number nearest to it, halves to even.
QString wholeText(float v) {
    // 80.5 shows as 80 and 81.5 as 82.
    return QString::number(static_cast<qlonglong>(std::nearbyint(static_cast<double>(v))));
}

// Sliders land between whole values, which the labels show rounded; the
// value kept is the one shown.
float wholeStep(float v) {
    // Fits the rows because their ranges start at 1: 49.6 becomes 50.1 and is cut to 50. A
    // negative value would miss the nearest whole, -2.6 giving -2.
    return static_cast<float>(Trunc(static_cast<double>(v) + 0.5));
}

// Position gives each row its meaning: the name tables in the constructor, TLoaded, isOpacity and
// isDiameter all count on opacity first and the diameters after it.
const SOptRowDef kRows[3] = {
    {"不透明度", "%1.0f", "%", "不透明度", 1, 100, 80, 1, false, 0, 0},
    {"直径 1", "%1.0f", "px", "直径 1", 1, 5000, 300, 1, true, 300, 1},
    {"直径 2", "%1.0f", "px", "直径 2", 1, 5000, 300, 1, true, 300, 2},
};

} // namespace

Byte rulerPercentToDensity(float percent) {
    // 50 percent gives 127.5, which is cut to 127. The clamp has to come before the narrowing to
    // Byte, where 256 would wrap to 0.
    const long double d = static_cast<long double>(percent) / 100.0L * 255.0L;
    return static_cast<Byte>(std::clamp<int64_t>(Trunc(d), 0, 255));
}

TFrameOptRuler::TFrameOptRuler(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptRuler"));
    setFocusPolicy(Qt::ClickFocus);
    resize(kFrameWidth, 40);
    // NaN is unequal even to itself, so before initView runs no number passes as loaded.
    for (float& v : FLoaded) v = NAN;

    // The angle: a dial turning clockwise with 0 degrees at its right.
    FNumRot = std::make_unique<TNumMngr>();
    TNumMngr& rot = *FNumRot;
    rot.SetValues(0, -180, 180);
    rot.setValueDefault(0);
    rot.SetWraps(true, -180, 180);
    rot.OnChange = [this](TNumMngr& m) { ValueChange(&m); };
    FLblRot = new QLabel(u8("角度"), this);
    FLblRot->setObjectName(QStringLiteral("lblRot"));
    FLblRot->installEventFilter(this);
    FTbrRot = new TGraphicTrackbar(this);
    FTbrRot->setObjectName(QStringLiteral("tbrRot"));
    FTbrRot->SetOrientation(gtClockWise);
    FTbrRot->SetAlignRot(gtRight);
    FTbrRot->OnOutFilter = [](TTrackbarBase&, float& p) {
        if (GetKeyState(VK_SHIFT_) < 0) p = snapDialPosition(p);
    };
    FTbrRot->OnChange = [this](TTrackbarBase& s) { ValueChange(&s); };
    FTbrRot->installEventFilter(this);
    FLblRotValue = new TCustomNumLabelEdit(this);
    FLblRotValue->setObjectName(QStringLiteral("lblRotValue"));
    FLblRotValue->FormatString = "%1.1f";
    FLblRotValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FLblRotValue->setAssociate(&rot);
    FLblRotUnit = new QLabel(u8("°"), this);

    for (const SOptRowDef& d : kRows) addRow(d);
    static const char* const kSliderNames[3] = {"tbrOpacity", "tbrDiameterX", "tbrDiameterY"};
    static const char* const kValueNames[3] = {"lblOpacityValue", "lblDiameterX", "lblDiameterY"};
    for (size_t i = 0; i < FRows.size(); ++i) {
        FRows[i].slider->setObjectName(QString::fromLatin1(kSliderNames[i]));
        FRows[i].edit->setObjectName(QString::fromLatin1(kValueNames[i]));
        FRows[i].slider->installEventFilter(this);
    }

    // The frame is the timer's context, so an edit end still waiting when the frame is destroyed
    // is never delivered.
    for (TCustomNumLabelEdit* l : {FLblRotValue, FRows[0].edit, FRows[1].edit, FRows[2].edit}) {
        l->OnEditEnter = [this, l](auto&) { EditStart(l); };
        // The label reports the end before its model takes the final text
        // (or goes back on Escape): the end is handled once that is done.
        l->OnEditExit = [this, l](auto&) { QTimer::singleShot(0, this, [this, l] { EditEnd(l); }); };
    }

    FChkLockHeight = new QCheckBox(u8("高さを固定"), this);
    FChkLockHeight->setObjectName(QStringLiteral("chkLockHeight"));
    FChkLockHeight->setFocusPolicy(Qt::ClickFocus);
    FChkLockHeight->installEventFilter(this);
    // clicked, like activated below, does not fire for setChecked or setCurrentIndex, so initView
    // can set both controls without reporting a change.
    connect(FChkLockHeight, &QCheckBox::clicked, this, [this] { ValueChange(FChkLockHeight); });

    FLblSnapWay = new QLabel(u8("スナップ方向"), this);
    FLblSnapWay->setObjectName(QStringLiteral("lblSnapWay"));
    FCmbSnapWay = new QComboBox(this);
    FCmbSnapWay->setObjectName(QStringLiteral("cmbSnapWay"));
    FCmbSnapWay->addItems({u8("1方向"), u8("2方向"), u8("3方向")});
    FCmbSnapWay->setFocusPolicy(Qt::ClickFocus);
    connect(FCmbSnapWay, &QComboBox::activated, this, [this](int) { ValueChange(FCmbSnapWay); });

    // The change handler runs once so that the dial and the sliders start
    // where their models are.
    ValueChange(FNumRot.get());
    ValueChange(FRows[0].model);
    FLoaded[ldAngle] = FLoaded[ldOpacity] = NAN;
    placeRows();
}

TFrameOptRuler::~TFrameOptRuler() {
    FOnChange = nullptr;
    FOnMouseDownTrackBar = FOnMouseUpTrackBar = nullptr;
    FOnEditStart = FOnEditEnd = nullptr;
    FNumRot->OnChange = nullptr;
    FTbrRot->OnChange = nullptr;
    // The label is a child widget, deleted by the QWidget destructor after FNumRot is already
    // gone, so it must not keep a pointer to that model.
    FLblRotValue->setAssociate(nullptr);
}

float TFrameOptRuler::loaded(const TNumMngr& m) const {
    if (&m == FNumRot.get()) return FLoaded[ldAngle];
    for (size_t i = 0; i < FRows.size(); ++i)
        if (&m == FRows[i].model) return FLoaded[ldOpacity + i];
    return NAN;
}

bool TFrameOptRuler::isRotation(const void* sender) const {
    return sender && (sender == FNumRot.get() || sender == FTbrRot || sender == FLblRotValue);
}

// A slider is tried under two addresses, as the whole widget and as its TTrackbarBase part, which
// can differ under multiple inheritance; sender is a bare pointer and carries no type to tell them
// apart.
bool TFrameOptRuler::isOpacity(const void* sender) const {
    const TOptNumRow& r = FRows[0];
    return sender && (sender == r.model || sender == static_cast<const TTrackbarBase*>(r.slider) ||
                      sender == r.slider || sender == r.edit);
}

bool TFrameOptRuler::isDiameter(const void* sender) const {
    if (!sender) return false;
    for (size_t i : {size_t(1), size_t(2)}) {
        const TOptNumRow& r = FRows[i];
        if (sender == r.model || sender == static_cast<const TTrackbarBase*>(r.slider) ||
            sender == r.slider || sender == r.edit)
            return true;
    }
    return false;
}

// committed is in radians. Returning it while the number is untouched spares it the rounding of a
// trip through degrees; an edited 45 becomes about 0.7854.
float TFrameOptRuler::angleRadians(float committed) const {
    const float v = FNumRot->Value();
    if (v == FLoaded[ldAngle]) return committed;
    return static_cast<float>(static_cast<long double>(v) * 3.14159265358979323846264338327950288L / 180.0L);
}

// A density of 200 loads as 78.43 percent and reads 78, and converting 78 would give 198.
// Returning committed for an untouched number keeps the 200.
Byte TFrameOptRuler::density(Byte committed) const {
    const float v = numOpacity().Value();
    return v == FLoaded[ldOpacity] ? committed : rulerPercentToDensity(v);
}

// The axes are judged separately: with radii 75.25 and 40, typing 100 as the second diameter gives
// 75.25 and 50.
sFSize TFrameOptRuler::radius(const sFSize& committed) const {
    const float x = numDiameterX().Value(), y = numDiameterY().Value();
    return {x == FLoaded[ldDiameterX] ? committed.x : x / 2, y == FLoaded[ldDiameterY] ? committed.y : y / 2};
}

bool TFrameOptRuler::otherSender(const void* sender) {
    if (sender == FNumRot.get() || sender == FTbrRot) {
        if (sender == FTbrRot) FNumRot->setPosition(FTbrRot->GetPosition());
        // The dial shows where the model settled (a Shift step), and the
        // label the value with its decimal, changed or not.
        FTbrRot->SetPosition(FNumRot->Position());
        FLblRotValue->UpdateValues();
        // Marks the angle as changed, so angleRadians converts it from now on, even if it comes
        // back to the loaded number.
        FLoaded[ldAngle] = NAN;
        return true;
    }
    return sender == FChkLockHeight || sender == FCmbSnapWay;
}

void TFrameOptRuler::rowMoved(const TOptNumRow& r) {
    // The index comes from the address, so r has to be an element of FRows itself, not a copy.
    const size_t i = size_t(&r - FRows.data());
    if (i < FRows.size()) FLoaded[ldOpacity + i] = NAN;
    const float whole = wholeStep(r.model->Value());
    // Should setValue lead back here, the value is whole by then and the test ends the second
    // round.
    if (whole != r.model->Value()) r.model->setValue(whole);
    r.edit->UpdateValues();
}

void TFrameOptRuler::initView(const TRulerData* obj, bool useEditData) {
    if (!obj) return;
    // One repaint when the frame has been laid out anew.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    FValueUpdate = true;
    FRulerType = obj->rulerType();
    bool angleRow = false, lockRow = false, snapRow = false, diameterRows = false;
    bool shown = obj->visible();
    float angle = 0;
    // The class alone does not decide: an object whose type isPerspectiveRulerType rejects goes on
    // to the tests below.
    if (const auto* p = dynamic_cast<const TPerspectiveData*>(obj);
        p && isPerspectiveRulerType(TRulerType(FRulerType))) {
        angle = useEditData ? p->tmpEyeLevel().angle : p->eyeLevel().angle;
        angleRow = lockRow = true;
        FChkLockHeight->setChecked(p->lockHeight());
    } else if (const auto* l = dynamic_cast<const TParallelData*>(obj)) {
        angle = useEditData ? l->tmpRulerData().angle : l->rulerData().angle;
        angleRow = snapRow = true;
        FCmbSnapWay->setCurrentIndex(std::clamp<int32_t>(l->rulerData().snapWay, 0, 2));
    } else if (const auto* c = dynamic_cast<const TCircleRulerData*>(obj)) {
        const SCircleRulerData& d = useEditData ? c->tmpRulerData() : c->rulerData();
        angle = d.angle;
        angleRow = diameterRows = true;
        numDiameterX().setValue(2 * d.radius.x);
        numDiameterY().setValue(2 * d.radius.y);
    } else if (FRulerType != typeRulerRadiation) {
        // A kind the frame has nothing to show for.
        shown = false;
    }
    FNumRot->setValue(static_cast<float>(static_cast<double>(angle) * kRadToDeg));
    numOpacity().setValue(static_cast<float>(obj->dens() / 255.0 * 100.0));
    FTbrRot->SetPosition(FNumRot->Position());
    for (const TOptNumRow& r : FRows) r.slider->SetPosition(r.model->Position());

    for (QWidget* w : std::initializer_list<QWidget*>{FLblRot, FTbrRot, FLblRotValue, FLblRotUnit})
        w->setVisible(shown && angleRow);
    FRows[0].setVisible(shown);
    FChkLockHeight->setVisible(shown && lockRow);
    // The snap directions count whether the ruler is shown or not.
    FLblSnapWay->setVisible(snapRow);
    FCmbSnapWay->setVisible(snapRow);
    FRows[1].setVisible(shown && diameterRows);
    FRows[2].setVisible(shown && diameterRows);

    // Noted only after the setValue calls, since a change handled on the way would leave NaN here.
    // Reading the models back, not the ruler, keeps the later equality tests exact.
    FLoaded[ldAngle] = FNumRot->Value();
    FLoaded[ldOpacity] = numOpacity().Value();
    FLoaded[ldDiameterX] = numDiameterX().Value();
    FLoaded[ldDiameterY] = numDiameterY().Value();
    // Until the user changes them, the angle and the opacity show as whole
    // numbers.
    FLblRotValue->setText(wholeText(FNumRot->Value()));
    FRows[0].edit->setText(wholeText(numOpacity().Value()));
    FValueUpdate = false;
    // Has to follow the visibility calls, because the frame's height counts only controls that are
    // not hidden.
    placeRows();
    setUpdatesEnabled(updates);
}

void TFrameOptRuler::resizeEvent(QResizeEvent* e) {
    // Goes past TOptFrameBase's handler to QWidget's; placeRows gives the rows their places in
    // this frame.
    QWidget::resizeEvent(e);
    placeRows();
}

void TFrameOptRuler::placeRows() {
    const int32_t W = width();
    // The 8 covers four gaps of 2. At a width of 200 the slider gets 134, the value starts at 138
    // and the unit at 180. Below 86 the slider stops shrinking at 20.
    const int32_t sliderW = std::max(20, W - 8 - kValueWidth - kUnitWidth);
    const int32_t valueX = 2 + sliderW + 2, unitX = valueX + kValueWidth + 2;
    const auto placeRow = [&](const TOptNumRow& r, int32_t sliderTop, int32_t labelTop) {
        r.slider->setGeometry(2, sliderTop, sliderW, kOptRowHeight);
        r.edit->setGeometry(valueX, labelTop, kValueWidth, kLabelHeight);
        if (r.unit) r.unit->setGeometry(unitX, labelTop, kUnitWidth, kLabelHeight);
    };
    int32_t bottom = 0;
    const auto grow = [&](const QWidget* w) {
        // isHidden, unlike isVisible, does not depend on the frame being on screen, so the height
        // comes out right before the first show. QRect::bottom is the last pixel row, hence the 1.
        if (!w->isHidden()) bottom = std::max(bottom, w->geometry().bottom() + 1);
    };

    FLblRot->setGeometry(4, kRotLabelTop, 40, kLabelHeight);
    FTbrRot->setGeometry(48, kRotTop, kDial, kDial);
    FLblRotValue->setGeometry(valueX, kRotLabelTop, kValueWidth, kLabelHeight);
    FLblRotUnit->setGeometry(unitX, kRotLabelTop, kUnitWidth, kLabelHeight);
    grow(FTbrRot);

    // A radial ruler has no angle: its opacity takes the first row.
    const bool radial = FRulerType == typeRulerRadiation;
    const int32_t opacitySlider = radial ? kRotLabelTop - 4 : kRotLabelTop + 28;
    const int32_t opacityLabels = radial ? kRotLabelTop : kRotLabelTop + 31;
    placeRow(FRows[0], opacitySlider, opacityLabels);
    grow(FRows[0].slider);
    grow(FRows[0].edit);
    const int32_t below = opacityLabels + kLabelHeight;

    // The lock, the snap directions and the diameters share the space under the opacity; initView
    // shows at most one of the three.
    FChkLockHeight->setGeometry(4, opacitySlider + kOptRowHeight + 6, 160, 18);
    grow(FChkLockHeight);

    FLblSnapWay->setGeometry(4, below + 10, 80, kLabelHeight);
    FCmbSnapWay->setGeometry(88, below + 10 - 3, 90, 22);
    grow(FLblSnapWay);
    grow(FCmbSnapWay);

    const int32_t first = below + 10, second = first + kOptRowHeight + 6;
    placeRow(FRows[1], first, first + 2);
    placeRow(FRows[2], second, second + 2);
    grow(FRows[2].slider);

    // The frame is as tall as its rows; a shorter pane scrolls it.
    setMinimumHeight(bottom + kOptFrameBottomGap);
    // Growing can bring placeRows back through resizeEvent. The height plays no part in bottom, so
    // the nested pass finds the same minimum and goes no further.
    if (height() < minimumHeight()) resize(W, minimumHeight());
}

bool TFrameOptRuler::isTrackBar(const QObject* o) const {
    return o == FTbrRot || o == FRows[0].slider || o == FRows[1].slider || o == FRows[2].slider;
}

void TFrameOptRuler::MouseDown(const void* sender, Qt::MouseButton button) {
    if (button == Qt::LeftButton && FOnMouseDownTrackBar) FOnMouseDownTrackBar(sender);
}

void TFrameOptRuler::MouseUp(const void* sender, Qt::MouseButton button) {
    if (button == Qt::LeftButton && FOnMouseUpTrackBar) FOnMouseUpTrackBar(sender);
}

void TFrameOptRuler::EditStart(const void* sender) {
    if (FOnEditStart) FOnEditStart(sender);
}

void TFrameOptRuler::EditEnd(const void* sender) {
    if (FOnEditEnd) FOnEditEnd(sender);
}

void TFrameOptRuler::moveSelfFocus() {
    setFocus(Qt::MouseFocusReason);
}

// Mouse events are only reported and then passed on, so the sliders still get them; the lock's
// space key is the one event stopped here.
bool TFrameOptRuler::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (isTrackBar(o)) {
            // The sender is the slider as its change events name it.
            MouseDown(dynamic_cast<TTrackbarBase*>(o), static_cast<QMouseEvent*>(e)->button());
        } else if (o == FLblRot) {
            moveSelfFocus();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (isTrackBar(o)) MouseUp(dynamic_cast<TTrackbarBase*>(o), static_cast<QMouseEvent*>(e)->button());
        break;
    // Both halves of the keystroke are caught, since a Qt button goes down on the press and
    // toggles on the release.
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The space bar does not toggle the lock.
        if (o == FChkLockHeight && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) return true;
        break;
    default:
        break;
    }
    return TOptFrameBase::eventFilter(o, e);
}
