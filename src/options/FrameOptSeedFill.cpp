/*
 * Builds two option frames out of slider rows, check boxes and a button, and fills them from the
 * application profile. Each box or button passes itself to the base class's ValueChange, and
 * otherSender names the senders that belong to the frame beyond its rows. Each load raises
 * FValueUpdate before touching a control and lowers it last, so that the signals of the load are
 * not taken for the user's edits.
 */
#include "options/FrameOptSeedFill.h"

#include <QCheckBox>
#include <QPushButton>

#include "controls/GraphicTrackbar.h"
#include "controls/Hint.h"
#include "controls/NumMngr.h"
#include "settings/appPrf.h"

namespace {

constexpr int32_t kFrameWidth = 200;
constexpr int32_t kBoxHeight = 18;
constexpr int32_t kBoxPitch = 20;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

bool isWand(TToolSubKind sk) {
    return sk == tskMagicWand;
}

} // namespace

TFrameOptSeedFill::TFrameOptSeedFill(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptSeedFill"));
    // The order of these two calls fixes the row indices: the colour difference is FRows[0] and
    // the opacity FRows[1], as the accessors and the loads below expect.
    addRow({"色差の範囲", "%1.0f", "", "色差の範囲", 0, 255, 0, 1, false, 0, 0});
    addRow({"不透明度", "%1.0f", "%", "不透明度", 1, 100, 100, 1, false, 0, 0});
    layoutRows();
    // The two rows fill places 0 and 1 of the grid, so the boxes begin at place 2.
    const int32_t top = optRowTop(2);
    FChkDispImage = new QCheckBox(u8("表示画像"), this);
    FChkAntiAlias = new QCheckBox(u8("アンチエイリアス"), this);
    FChkDispImage->setObjectName(QStringLiteral("chkDispImage"));
    FChkAntiAlias->setObjectName(QStringLiteral("chkAntiAlias"));
    FChkDispImage->setGeometry(4, top, 160, kBoxHeight);
    FChkAntiAlias->setGeometry(4, top + kBoxPitch, 160, kBoxHeight);
    for (QCheckBox* b : {FChkDispImage, FChkAntiAlias})
        connect(b, &QCheckBox::toggled, this, [this, b] { ValueChange(b); });
    resize(kFrameWidth, top + 2 * kBoxPitch + kOptFrameBottomGap);
}

bool TFrameOptSeedFill::otherSender(const void* sender) {
    return sender == FChkDispImage || sender == FChkAntiAlias;
}

void TFrameOptSeedFill::initView(TToolSubKind sk) {
    // Checked before FSubKind is stored, so a foreign sub kind leaves both the remembered tool and
    // the shown values as they were.
    if (sk != tskSeedFill && sk != tskSeedErase && sk != tskMagicWand) return;
    FSubKind = sk;
    const bool wand = isWand(sk);
    // The wand selects: it has no opacity to show.
    DensRow().setVisible(!wand);
    FValueUpdate = true;
    const CAppProfile& p = appProfile();
    // The wand keeps its own limit, target and anti-aliasing, apart from those shared by fill and
    // erase. The model is set first because the slider takes its position from it.
    NumMngrColorDiff().setValue(float(wand ? p.wandLimit : p.fillLimit));
    FRows[0].slider->SetPosition(NumMngrColorDiff().Position());
    // The target is stored as a number; only the value 1 ticks the box.
    FChkDispImage->setChecked((wand ? p.wandTarget : p.fillTarget) == 1);
    FChkAntiAlias->setChecked(wand ? p.wandAntiAlias : p.fillAntiAlias);
    FValueUpdate = false;
}

// Shows an opacity in percent handed in by the caller; initView leaves this value alone. The guard
// keeps the change from being reported back.
void TFrameOptSeedFill::setToolDens(int32_t value) {
    FValueUpdate = true;
    NumMngrDens().setValue(float(value));
    FRows[1].slider->SetPosition(NumMngrDens().Position());
    FValueUpdate = false;
}

TFrameOptLayerMove::TFrameOptLayerMove(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptLayerMove"));
    FBtnExecute = new QPushButton(u8("レイヤーの位置を決定"), this);
    FBtnExecute->setObjectName(QStringLiteral("btnExecute"));
    FBtnExecute->setGeometry(4, 2, 180, 24);
    // Enabled only while a moved layer waits to be placed.
    FBtnExecute->setEnabled(false);
    FCheckClickSelect = new QCheckBox(u8("クリック位置のレイヤーを選択"), this);
    FCheckClickSelect->setObjectName(QStringLiteral("CheckLayerMoveClickSelect"));
    setControlHint(FCheckClickSelect,
                   "クリックした位置のレイヤーを移動する|オン：クリックした位置のレイヤーを移動, "
                   "オフ：アクティブレイヤーを移動");
    FCheckWithKey = new QCheckBox(this);
    FCheckWithKey->setObjectName(QStringLiteral("CheckLayerMoveWithKey"));
    FCheckClickSelect->setGeometry(4, 30, 190, kBoxHeight);
    FCheckWithKey->setGeometry(4, 30 + kBoxPitch, 190, kBoxHeight);
    connect(FBtnExecute, &QPushButton::released, this, [this] { ValueChange(FBtnExecute); });
    // toggled also fires on setChecked, which is why initView needs its guard.
    for (QCheckBox* b : {FCheckClickSelect, FCheckWithKey})
        connect(b, &QCheckBox::toggled, this, [this, b] { ValueChange(b); });
    resize(kFrameWidth, 30 + 2 * kBoxPitch + kOptFrameBottomGap);
    // Comes last, since it dereferences both boxes.
    initView();
}

bool TFrameOptLayerMove::otherSender(const void* sender) {
    return sender == FBtnExecute || sender == FCheckClickSelect || sender == FCheckWithKey;
}

void TFrameOptLayerMove::initView() {
    const CAppProfile& p = appProfile();
    FValueUpdate = true;
    FCheckClickSelect->setChecked(p.layerMoveClickSelect);
    FCheckWithKey->setChecked(p.layerMoveWithCtrlKey);
    // Caption and hint are chosen only here, so a change of UseOldShortCut shows after the next
    // initView.
    if (p.UseOldShortCut) {
        FCheckWithKey->setText(u8("Shift+Ctrl でレイヤー移動にシフト"));
        setControlHint(FCheckWithKey, "Shift+Ctrlを押している間レイヤー移動ツールにシフト");
    } else {
        FCheckWithKey->setText(u8("Ctrl でレイヤー移動にシフト"));
        setControlHint(FCheckWithKey, "Ctrlを押している間レイヤー移動ツールにシフト");
    }
    FValueUpdate = false;
}
