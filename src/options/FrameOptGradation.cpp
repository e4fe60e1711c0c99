/*
 * Builds the option frames of the gradient, hand and eyedropper tools and moves values between
 * their controls and the caller. The shape and size lists, check boxes and toggles report to
 * ValueChange with themselves as sender, and otherSender recognises those pointers; the gradient
 * list goes straight to FOnSelectGrad instead. In the other direction initView and setToolDens
 * hold FValueUpdate up while they set controls, so signals fired by the program arrive with it
 * set. Only the gradient frame hands its state back as a record, through shownAttr.
 */
#include "options/FrameOptGradation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "controls/GlyphMngr.h"
#include "controls/GraphicTrackbar.h"
#include "controls/Hint.h"
#include "controls/ItemPicker.h"
#include "controls/NumMngr.h"
#include "panels/PresetLV.h"

namespace {

constexpr int32_t kFrameWidth = 200;
constexpr int32_t kBoxHeight = 18;
// The gradient list over the top of the frame.
constexpr int32_t kListTop = 2;
constexpr int32_t kListHeight = 32;
// The shape list with the two toggles beside it, then the box.
constexpr int32_t kShapeTop = 40;
constexpr int32_t kRemindTop = 66;
// The two rows under the box.
constexpr int32_t kRepeatSlot = 4;
// The lowest slot in use, so it also decides the frame's height at the end of the constructor.
constexpr int32_t kDensSlot = 5;
// The toggles are groups of their own, so each may be up.
constexpr int32_t kReturnGroup = 331;
constexpr int32_t kInfinitGroup = 332;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

TQsGlyphButton* toggle(QWidget* parent, TQsGlyphType glyph, int32_t group, const char* hint,
                       const char* name) {
    auto* b = new TQsGlyphButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGlyphType(glyph);
    b->SetGroupIndex(group);
    b->SetAllowAllUp(true);
    setControlHint(b, hint);
    return b;
}

} // namespace

// ---- gradation ----

TFrameOptGradation::TFrameOptGradation(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptGradation"));
    setFocusPolicy(Qt::ClickFocus);
    // The order of the two calls matters: the header reads the repeat count from FRows[0] and the
    // opacity from FRows[1], whatever slot each row is given.
    addRow({"繰り返し", "%1.0f", "", "繰り返し回数", 1, 100, 1, 1, true, 10, kRepeatSlot});
    addRow({"不透明度", "%1.0f", "%", "不透明度", 1, 100, 100, 1, false, 0, kDensSlot});
    for (TOptNumRow& r : FRows)
        if (r.unit) r.unit->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    FDrpGrad = new TGradientListView(this);
    FDrpGrad->setObjectName(QStringLiteral("FDrpGrad"));
    FDrpGrad->setListType(lvDropMulti);
    FDrpGrad->setSupportCommand({lvcSelect, lvcEditDialog});
    FDrpGrad->OnChange = [this](TQsListView&) {
        if (FOnSelectGrad) FOnSelectGrad();
    };

    FCmbGrad = new QComboBox(this);
    FCmbGrad->setObjectName(QStringLiteral("cmbGrad"));
    FCmbGrad->addItems({u8("線形"), u8("放射系"), u8("円形")});
    // Chosen before the signal is connected below, so the starting shape does not count as a
    // change.
    FCmbGrad->setCurrentIndex(0);
    FBtnReturn = toggle(this, ogGradReturn, kReturnGroup, "折り返して描画する", "FBtnReturn");
    FBtnInfinit = toggle(this, ogGradInfinity, kInfinitGroup, "無限に繰り返す", "FBtnInfinit");
    FChkRemind = new QCheckBox(u8("個別設定"), this);
    FChkRemind->setObjectName(QStringLiteral("chkRemind"));
    setControlHint(FChkRemind, "個別に設定を適用する");

    connect(FCmbGrad, &QComboBox::currentIndexChanged, this, [this] { ValueChange(FCmbGrad); });
    // Passes the member, not the TItemPicker& it receives: otherSender compares bare addresses,
    // and a base-class part need not start where the whole object does.
    FBtnReturn->OnClick = [this](TItemPicker&) { ValueChange(FBtnReturn); };
    FBtnInfinit->OnClick = [this](TItemPicker&) { ValueChange(FBtnInfinit); };
    connect(FChkRemind, &QCheckBox::toggled, this, [this] { ValueChange(FChkRemind); });
    // Sized last, because resizeEvent uses the controls above without testing them for null.
    resize(kFrameWidth, optRowTop(kDensSlot) + kOptRowHeight + kOptFrameBottomGap);
}

TFrameOptGradation::~TFrameOptGradation() {
    // The list leaves the shared collection before it goes.
    if (FDrpGrad) {
        FDrpGrad->OnChange = nullptr;
        FDrpGrad->Detach();
    }
}

void TFrameOptGradation::resizeEvent(QResizeEvent* e) {
    TOptFrameBase::resizeEvent(e);
    const int32_t W = width();
    FDrpGrad->setGeometry(4, kListTop, W - 8, kListHeight);
    FCmbGrad->setGeometry(4, kShapeTop, 96, 22);
    FBtnReturn->setGeometry(106, kShapeTop, 24, 22);
    FBtnInfinit->setGeometry(132, kShapeTop, 24, 22);
    FChkRemind->setGeometry(4, kRemindTop, W - 8, kBoxHeight);
    update();
}

bool TFrameOptGradation::otherSender(const void* sender) {
    return sender == FCmbGrad || sender == FBtnReturn || sender == FBtnInfinit || sender == FChkRemind;
}

void TFrameOptGradation::attachGrad(CGradMngr* mngr) {
    FDrpGrad->Attach(mngr);
}

// Changes a copy of the list's command set and writes it back, so the other commands stay as they
// were.
void TFrameOptGradation::setSupportEditDailog(TListViewCommandType cmd, bool enb) {
    TListViewCommandTypes s = FDrpGrad->SupportCommand();
    if (enb)
        s.include(cmd);
    else
        s.exclude(cmd);
    FDrpGrad->setSupportCommand(s);
}

void TFrameOptGradation::initView(const SGradAttr& attr, bool remind) {
    // isHidden asks about the frame itself, not its parents, so a frame waiting on a hidden pane
    // is still filled.
    if (isHidden()) return;
    FValueUpdate = true;
    // The enum value doubles as the list index, so gtLinear, gtRot and gtGrade have to stay 0, 1
    // and 2 in the order of the entries; shownAttr maps them back the same way. A value above
    // gtGrade shows as the first entry.
    FCmbGrad->setCurrentIndex(attr.gradType <= gtGrade ? int(attr.gradType) : 0);
    FBtnReturn->SetDown(attr.gradMap == gmReturn);
    FBtnInfinit->SetDown(attr.gradRep == grEndless);
    NumMngrRepeat().setValue(float(attr.gradRepCnt));
    FRows[0].slider->SetPosition(NumMngrRepeat().Position());
    // The special two-colour gradient always paints with the shared
    // attributes: it cannot keep its own.
    FChkRemind->setEnabled(remind);
    // With remind false the box is cleared even if enbAttr is set, and shownAttr then reports
    // enbAttr 0.
    FChkRemind->setChecked(remind && attr.enbAttr != 0);
    FDrpGrad->UpdateDisplayPosition(true);
    FValueUpdate = false;
}

SGradAttr TFrameOptGradation::shownAttr() const {
    SGradAttr a;
    // Runs before the controls are read, so that what they show has the last word.
    initGradAttr(a);
    a.enbAttr = FChkRemind->isChecked() ? 1 : 0;
    const int idx = FCmbGrad->currentIndex();
    a.gradType = idx == 1 ? gtRot : idx == 2 ? gtGrade : gtLinear;
    a.gradMap = FBtnReturn->GetDown() ? gmReturn : gmNormal;
    a.gradRep = FBtnInfinit->GetDown() ? grEndless : grTimes;
    a.gradRepCnt = int32_t(NumMngrRepeat().Value());
    return a;
}

// Works on a hidden frame too, unlike initView. The value is a percentage on the row's scale of 1
// to 100.
void TFrameOptGradation::setToolDens(int32_t value) {
    FValueUpdate = true;
    NumMngrDens().setValue(float(value));
    FRows[1].slider->SetPosition(NumMngrDens().Position());
    FValueUpdate = false;
}

// ---- grabber ----

TFrameOptGrabber::TFrameOptGrabber(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptGrabber"));
    auto* lbl = new QLabel(u8("サイズ"), this);
    lbl->setObjectName(QStringLiteral("lblSize"));
    lbl->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    lbl->setGeometry(4, 6, 40, kBoxHeight);
    FCmbSize = new QComboBox(this);
    FCmbSize->setObjectName(QStringLiteral("cmbSize"));
    FCmbSize->addItems({u8("小"), u8("中"), u8("大")});
    FCmbSize->setCurrentIndex(1);
    FCmbSize->setGeometry(48, 4, 80, 22);
    FChkDoubleClick = new QCheckBox(u8("ダブルクリックで表示倍率をリセット"), this);
    FChkDoubleClick->setObjectName(QStringLiteral("chkDoubleClick"));
    // Left out of the Tab order.
    FChkDoubleClick->setFocusPolicy(Qt::ClickFocus);
    FChkDoubleClick->setGeometry(4, 32, 192, kBoxHeight);
    connect(FCmbSize, &QComboBox::currentIndexChanged, this, [this] { ValueChange(FCmbSize); });
    connect(FChkDoubleClick, &QCheckBox::toggled, this, [this] { ValueChange(FChkDoubleClick); });
    resize(kFrameWidth, 32 + kBoxHeight + kOptFrameBottomGap);
}

bool TFrameOptGrabber::otherSender(const void* sender) {
    return sender == FCmbSize || sender == FChkDoubleClick;
}

void TFrameOptGrabber::initView(int32_t idx, bool ADoubleClick) {
    FValueUpdate = true;
    // An index outside the three sizes, such as -1 or 3, leaves the present choice alone; the box
    // below is set all the same.
    if (idx >= 0 && idx < FCmbSize->count()) FCmbSize->setCurrentIndex(idx);
    FChkDoubleClick->setChecked(ADoubleClick);
    FValueUpdate = false;
}

// ---- eyedropper ----

TFrameOptEyedropper::TFrameOptEyedropper(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptEyedropper"));
    FChkPickup = new QCheckBox(u8("ドラッグで色を取得する"), this);
    FChkPickup->setObjectName(QStringLiteral("chkPickupWhileDragging"));
    FChkPickup->setFocusPolicy(Qt::ClickFocus);
    FChkPickup->setGeometry(4, 6, 192, kBoxHeight);
    connect(FChkPickup, &QCheckBox::toggled, this, [this] { ValueChange(FChkPickup); });
    resize(kFrameWidth, 6 + kBoxHeight + kOptFrameBottomGap);
}

bool TFrameOptEyedropper::otherSender(const void* sender) {
    return sender == FChkPickup;
}

void TFrameOptEyedropper::initView(bool APickupWhileDrag) {
    FValueUpdate = true;
    // setChecked fires toggled at once when the state changes, and that calls ValueChange, so the
    // flag has to be up before this line and come down only after it.
    FChkPickup->setChecked(APickupWhileDrag);
    FValueUpdate = false;
}
