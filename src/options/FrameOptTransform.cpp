/*
 * Builds the controls of a free transform and keeps the rotation row and its dial in step. A
 * change of the dial goes through its OnChange to the rotation model and slider, and a change of
 * the row comes back through rowMoved; FValueUpdate stops the one from setting off the other.
 * eventFilter turns focus and mouse events of the watched controls into edtEnter and edtExit,
 * which bracket an edit for the owner. initView must run at the start of a transform, since the
 * position ranges depend on the document's size.
 */
#include "options/FrameOptTransform.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "controls/NumLabel.h"
#include "controls/NumMngr.h"
#include "platform/UiServices.h"

namespace {

constexpr int32_t kFrameWidth = 200;
constexpr int32_t VK_SHIFT_ = 0x10;
constexpr int32_t kDial = 32;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The rows, each on its place of the frame's grid; the group captions take
// the places between them.
const SOptRowDef kRows[6] = {
    {"X", "%1.1f", "px", "基準点のX座標", -10000, 10000, 0, 1, true, 0, 1},
    {"Y", "%1.1f", "px", "基準点のY座標", -10000, 10000, 0, 1, true, 0, 2},
    {"幅", "%1.1f", "%", "幅の拡大率", 0.1f, 1600, 100, 1, true, 100, 4},
    {"高さ", "%1.1f", "%", "高さの拡大率", 0.1f, 1600, 100, 1, true, 100, 5},
    {"回転", "%1.1f", "°", "回転角度", -180, 180, 0, 1, false, 0, 8},
    {"遠近感", "%1.0f", "", "遠近感", 0, 100, 100, 1, false, 0, 9},
};

QLabel* groupCaption(QWidget* parent, const char* text, int32_t slot) {
    auto* l = new QLabel(u8(text), parent);
    l->setGeometry(4, optRowTop(slot) + 2, 120, 16);
    return l;
}

} // namespace

float snapDialPosition(float position) {
    return float(int32_t(position * 24 + 0.5f)) / 24;
}

TFrameOptFreeTransform::TFrameOptFreeTransform(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptFreeTransform"));
    setFocusPolicy(Qt::ClickFocus);
    resize(kFrameWidth, 40);
    // The table's order gives the row indices used throughout: 0 and 1 position, 2 and 3 scales, 4
    // rotation, 5 perspective.
    for (const SOptRowDef& d : kRows) addRow(d);
    // The rotation is cyclic: going past 180 comes in again at -180.
    NumMngrRot().SetWraps(true, -180, 180);
    groupCaption(this, "基準点", 0);
    groupCaption(this, "拡大・縮小", 3);
    groupCaption(this, "回転", 7);
    layoutRows();

    FChkFix = new QCheckBox(u8("縦横比を固定"), this);
    FChkFix->setObjectName(QStringLiteral("chkFix"));
    FChkFix->setGeometry(4, optRowTop(6), 160, 18);
    FChkFix->installEventFilter(this);
    // clicked, unlike toggled, does not fire on setChecked, so initView can clear the box without
    // a report. The focus then goes back to the frame, away from the box.
    connect(FChkFix, &QCheckBox::clicked, this, [this] {
        ValueChange(FChkFix);
        if (isVisible()) setFocus(Qt::MouseFocusReason);
    });

    // The dial turns clockwise, -180 degrees at its start.
    FTbrRot = new TGraphicTrackbar(this);
    FTbrRot->setObjectName(QStringLiteral("tbrRot"));
    FTbrRot->SetOrientation(gtClockWise);
    FTbrRot->setGeometry(kFrameWidth - kDial - 8, optRowTop(6), kDial, kDial);
    // Set before OnChange is attached, so this start value cannot be reported.
    FTbrRot->SetPosition(NumMngrRot().Position());
    FTbrRot->OnOutFilter = [](TTrackbarBase&, float& p) {
        // GetKeyState returns a negative value while the key is down. The filter changes the
        // position itself, so the model receives the snapped angle.
        if (GetKeyState(VK_SHIFT_) < 0) p = snapDialPosition(p);
    };
    FTbrRot->OnChange = [this](TTrackbarBase&) {
        // Skips changes made by the frame itself: those of rowMoved during a row's update and
        // those of initView.
        if (FValueUpdate || FValueInit) return;
        FValueUpdate = true;
        NumMngrRot().setPosition(FTbrRot->GetPosition());
        Row(4).slider->SetPosition(NumMngrRot().Position());
        FValueUpdate = false;
        if (FOnChange) FOnChange(FTbrRot);
    };
    FTbrRot->installEventFilter(this);
    Row(5).slider->installEventFilter(this);
    // The width, height and rotation edits are watched for focus, the dial and the perspective
    // slider for the mouse as well.
    for (int32_t i : {2, 3, 4}) Row(i).edit->installEventFilter(this);

    const int32_t flips = optRowTop(10), buttons = optRowTop(11) + 4;
    FBtnFlipLR = new QPushButton(u8("左右反転"), this);
    FBtnFlipTB = new QPushButton(u8("上下反転"), this);
    FBtnOk = new QPushButton(u8("適用"), this);
    FBtnCancel = new QPushButton(u8("キャンセル"), this);
    FBtnFlipLR->setObjectName(QStringLiteral("ButtonFlipLR"));
    FBtnFlipTB->setObjectName(QStringLiteral("ButtonFlipTB"));
    FBtnOk->setObjectName(QStringLiteral("btnOk"));
    FBtnCancel->setObjectName(QStringLiteral("btnCancel"));
    FBtnFlipLR->setGeometry(4, flips, 94, 22);
    FBtnFlipTB->setGeometry(102, flips, 94, 22);
    FBtnOk->setGeometry(4, buttons, 94, 24);
    FBtnCancel->setGeometry(102, buttons, 94, 24);
    for (QPushButton* b : {FBtnFlipLR, FBtnFlipTB})
        connect(b, &QPushButton::clicked, this, [this, b] {
            ValueChange(b);
            if (isVisible()) setFocus(Qt::MouseFocusReason);
        });
    for (QPushButton* b : {FBtnOk, FBtnCancel})
        connect(b, &QPushButton::clicked, this, [this, b] { ValueChange(b); });
    resize(kFrameWidth, buttons + 24 + kOptFrameBottomGap);
}

bool TFrameOptFreeTransform::otherSender(const void* sender) {
    // While initView runs, no sender counts as a control of the frame.
    if (FValueInit) return false;
    return sender == FChkFix || sender == FTbrRot || sender == FBtnFlipLR || sender == FBtnFlipTB ||
           sender == FBtnOk || sender == FBtnCancel;
}

void TFrameOptFreeTransform::rowMoved(const TOptNumRow& r) {
    // The dial follows the rotation, whichever way it was changed.
    if (&r == &FRows[4]) FTbrRot->SetPosition(NumMngrRot().Position());
}

void TFrameOptFreeTransform::initView(int32_t w, int32_t h, float x, float y) {
    FValueInit = true;
    FValueUpdate = true;
    // Sets one position row up for a document side. For a size of 800 half is 400, the range and
    // the wrap run from -400 to 1200, and centre and default are 400; an odd 801 also gives 400,
    // as the division is of integers. The limits change one by one between the setLoading calls,
    // and the value comes last, when its range is in place.
    const auto position = [](TNumMngr& m, int32_t size, float value) {
        const float half = float(size / 2);
        m.setLoading(true);
        m.setValueMin(-half);
        m.setValueMax(float(size) + half);
        m.setWrapMin(-half);
        m.setWrapMax(float(size) + half);
        m.setValueCenter(half);
        m.setValueDefault(half);
        m.setLoading(false);
        m.UseCenter = true;
        m.setValue(value);
    };
    position(NumMngrX(), w, x);
    position(NumMngrY(), h, y);
    NumMngrWidth().setValue(100);
    NumMngrHeight().setValue(100);
    NumMngrRot().setValue(0);
    FChkFix->setChecked(false);
    // Only now do the sliders take their positions, since these follow from the ranges and values
    // set above.
    for (int32_t i = 0; i < 5; ++i) Row(i).slider->SetPosition(Row(i).model->Position());
    FTbrRot->SetPosition(NumMngrRot().Position());
    Row(5).slider->SetPosition(1);
    FValueUpdate = false;
    FValueInit = false;
}

// Takes the ratio as other scale over edited scale: with width 50 and height 100, entering the
// width gives 2, entering the height 0.5. A zero divisor gives 0. Accepts the edit or its model as
// sender; with the lock off, or for another sender, the last ratio stays. The callback runs in
// each case.
void TFrameOptFreeTransform::edtEnter(const void* sender) {
    if (FChkFix->isChecked()) {
        const float w = NumMngrWidth().Value(), h = NumMngrHeight().Value();
        if (sender == Row(2).edit || sender == &NumMngrWidth())
            FFixedRatio = w != 0 ? h / w : 0;
        else if (sender == Row(3).edit || sender == &NumMngrHeight())
            FFixedRatio = h != 0 ? w / h : 0;
    }
    if (FOnEditEnter) FOnEditEnter();
}

void TFrameOptFreeTransform::edtExit(const void*) {
    if (FOnEditExit) FOnEditExit();
}

bool TFrameOptFreeTransform::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::FocusIn:
        // The lock box is watched only for the space bar; focusing it begins no edit.
        if (o != FChkFix) edtEnter(o);
        break;
    case QEvent::FocusOut:
        if (o != FChkFix) edtExit(o);
        break;
    case QEvent::MouseButtonPress:
        // A drag on the dial or the perspective slider is bracketed by press and release, as
        // typing is by focus.
        if (o == FTbrRot || o == Row(5).slider) edtEnter(o);
        break;
    case QEvent::MouseButtonRelease:
        if (o == FTbrRot || o == Row(5).slider) edtExit(o);
        break;
    case QEvent::KeyPress:
        // The space bar does not toggle the lock.
        if (o == FChkFix && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) return true;
        break;
    default:
        break;
    }
    return TOptFrameBase::eventFilter(o, e);
}
