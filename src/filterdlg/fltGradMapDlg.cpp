/*
 * Edits a gradient map record whose gradient is whichever one the manager currently holds. A
 * selection in the list or a change of the reverse box goes to ValueChange, and UpdateParam then
 * rebuilds the record from the manager, the box and the layer's lock. The record points at the
 * manager's colour stops instead of holding its own. gradientMapLastParams builds the same record
 * without a dialog, taking the reverse switch saved at the last OK.
 */
#include "filterdlg/fltGradMapDlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "document/Layer.h"
#include "filterdlg/fltAdjustParams.h"
#include "filters/FilterUtil4.h"
#include "paint/gradMngr.h"
#include "panels/PresetLV.h"

namespace {

QString u8s(const char* s) {
    return QString::fromUtf8(s);
}

struct SStyleItem {
    const char* caption;
    TListViewType style;
};
// Entry i describes MenuItems[i], so the order and the length of seven must match that array.
constexpr SStyleItem kStyleItems[7] = {
    {"テキストを表示(&1)", lvText},    {"リスト小を表示(&2)", lvListS},   {"リストを表示(&3)", lvListM},
    {"リスト大を表示(&4)", lvListL},   {"アイコン小を表示(&5)", lvIconS}, {"アイコンを表示(&6)", lvIconM},
    {"アイコン大を表示(&7)", lvIconL},
};

// The result points into the manager's gradient and is no copy, so it is good only while that
// gradient exists.
const CColorSlotGroup* currentStops(CGradMngr* m) {
    if (!m || !m->hasCurGrad()) return nullptr;
    const CGradObj* g = m->getActiveGrad();
    return g ? &g->crsg : nullptr;
}

// A missing core or layer counts as unlocked.
bool layerLocked(const CFlt4Core* core) {
    return core && core->FLayerData && core->FLayerData->FLockTransparent;
}

} // namespace

TFormGradientMap4::TFormGradientMap4(QWidget* owner, CGradMngr* gradients)
    : TFormFilterPreview(owner), FManager(gradients) {
    setWindowTitle(u8s("グラデーションマップ"));
    initFltObjGradientMap(FCurParam);
    initFltObjGradientMap(FPreParam);
    auto* label = new QLabel(u8s("グラデーション"), this);
    label->setGeometry(240, 8, 200, 16);
    FDrpGrad = new TGradientListView(this);
    FDrpGrad->setGeometry(240, 28, 200, 170);
    if (FManager) FDrpGrad->Attach(FManager);
    // Selecting in the list makes that gradient the manager's current one.
    FDrpGrad->SetSupportCommand(TListViewCommandTypes{lvcSelect});
    // Noted before any selection can be made here, so that the destructor can restore it; -1
    // stands for no manager.
    OldIndex = FManager ? FManager->curIndex() : -1;
    FDrpGrad->OnChange = [this](TQsListView&) { ValueChange(FDrpGrad); };
    FDrpGrad->OnChangeManager = [this](TQsListView&) { ValueChange(FDrpGrad); };
    ChkR = new QCheckBox(u8s("反転(&R)"), this);
    ChkR->setGeometry(240, 206, 200, 20);
    // Unlike clicked, toggled also fires when code changes the box, so UpdateControls can trigger
    // ValueChange through it.
    connect(ChkR, &QCheckBox::toggled, this, [this] { ValueChange(ChkR); });

    PopMenu = new QMenu(this);
    for (size_t i = 0; i < MenuItems.size(); ++i) {
        QAction* a = PopMenu->addAction(u8s(kStyleItems[i].caption));
        a->setCheckable(true);
        const TListViewType style = kStyleItems[i].style;
        connect(a, &QAction::triggered, this, [this, style] { FDrpGrad->setListType(style); });
        MenuItems[i] = a;
    }
    connect(PopMenu, &QMenu::aboutToShow, this, [this] { PopMenuPopup(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopMenu->popup(mapToGlobal(p)); });

    setFixedSize(552, 292);
    ButtonOK->move(456, 8);
    ButtonCancel->move(456, 40);
    CheckBoxPreview->move(456, 72);
}

TFormGradientMap4::~TFormGradientMap4() {
    // The handlers go first, so that neither Detach nor setCurGrad can call back into a form being
    // destroyed.
    FDrpGrad->OnChange = nullptr;
    FDrpGrad->OnChangeManager = nullptr;
    // The choice made here served the filter; the tools keep their gradient.
    if (FManager) {
        FDrpGrad->Detach();
        if (FManager->curIndex() != OldIndex) FManager->setCurGrad(OldIndex);
    }
}

void TFormGradientMap4::PopMenuPopup() {
    for (size_t i = 0; i < MenuItems.size(); ++i)
        MenuItems[i]->setChecked(FDrpGrad->ListType() == kStyleItems[i].style);
}

void TFormGradientMap4::SetPrevParam(const void* record) {
    // This copies the pointer to the stops and not the stops themselves.
    FPreParam = *static_cast<const sFltObjGradientMap*>(record);
}

void TFormGradientMap4::UpdateParam() {
    // Starting from the defaults keeps fields not set below from carrying over older values.
    initFltObjGradientMap(FCurParam);
    FCurParam.crsg = currentStops(FManager);
    FCurParam.reverse = ChkR->isChecked();
    FCurParam.protect = layerLocked(FltMngr);
}

void TFormGradientMap4::UpdateControls() {
    const SAdjustDlgMemory& m = adjustDlgMemory();
    ChkR->setChecked(m.gradientReverse);
    CheckBoxPreview->setChecked(m.gradientPreview);
}

int32_t TFormGradientMap4::ParamChange(const void* sender) {
    return sender ? 1 : 0;
}

bool TFormGradientMap4::IsChanged() {
    // The stops are compared by address, so another gradient counts as a change even if its
    // colours are equal.
    return TFormFilter::IsChanged() || FCurParam.crsg != FPreParam.crsg ||
           FCurParam.reverse != FPreParam.reverse;
}

void TFormGradientMap4::done(int r) {
    if (r == mrOK) {
        SAdjustDlgMemory& m = adjustDlgMemory();
        m.gradientReverse = ChkR->isChecked();
        m.gradientPreview = CheckBoxPreview->isChecked();
    }
    TFormFilterPreview::done(r);
}

bool gradientMapLastParams(sFltObjGradientMap& r, CGradMngr* gradients, const CFlt4Core& core) {
    initFltObjGradientMap(r);
    r.crsg = currentStops(gradients);
    // On this path the record is left initialised with crsg null.
    if (!r.crsg) return false;
    r.reverse = adjustDlgMemory().gradientReverse;
    r.protect = layerLocked(&core);
    return true;
}
