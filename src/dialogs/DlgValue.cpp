/*
 * Asks for one number in a modal form whose edit and slider share one TNumMngr model. The edit is
 * associated with the model directly, while the slider is kept in step by two handlers guarded by
 * FSyncing. The derived forms only replace texts, format and range once the base constructor has
 * wired the controls. The free functions run a form on the stack and write the caller's number
 * only after OK.
 */
#include "dialogs/DlgValue.h"

#include <QLabel>

#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "dialogs/dlgCommon.h"

TFormValue::TFormValue(QWidget* owner) : TDialogBaseForm(owner) {
    setWindowTitle(u8("数値入力"));
    setFixedSize(296, 68);

    StaticValue = new QLabel(u8("値(&V)"), this);
    StaticValue->setGeometry(16, 18, 90, 16);
    EdtValue = new TCustomNumEdit(this);
    EdtValue->setGeometry(112, 16, 48, 20);
    EdtValue->setAlignmentEx(taRightJustify);
    EdtValue->setFormatString("%1.5g");
    StaticValue->setBuddy(EdtValue);
    StaticValueUnit = new QLabel(u8("%"), this);
    StaticValueUnit->setGeometry(164, 18, 24, 16);
    TrackValue = new TGraphicTrackbar(this);
    TrackValue->setGeometry(16, 42, 160, 12);

    NumValue.SetValues(0, 0, 255);
    NumValue.setValueDefault(0);
    NumValue.SetWraps(false, 0, 255);
    EdtValue->setAssociate(&NumValue);
    NumValue.OnChange = [this](TNumMngr&) { NumValueChange(); };
    TrackValue->OnChange = [this](TTrackbarBase&) { TrackValueChange(); };
    NumValueChange();
}

// NumValue is a member, so it is destroyed before the QWidget base deletes the child edit, which
// must let go of it here.
TFormValue::~TFormValue() {
    NumValue.OnChange = nullptr;
    TrackValue->OnChange = nullptr;
    EdtValue->setAssociate(nullptr);
}

void TFormValue::NumValueChange() {
    if (FSyncing) return;
    FSyncing = true;
    // An empty range has no slider position.
    TrackValue->SetPosition(NumValue.ValueMax() > NumValue.ValueMin() ? NumValue.Position() : 0.0f);
    FSyncing = false;
}

// Moving the slider sets the model, whose own change handler then returns at once because FSyncing
// is up; otherwise it would set the slider again in the middle of its move. With an empty range
// the move is ignored.
void TFormValue::TrackValueChange() {
    if (FSyncing) return;
    FSyncing = true;
    if (NumValue.ValueMax() > NumValue.ValueMin()) NumValue.setPosition(TrackValue->GetPosition());
    FSyncing = false;
}

TFormSplit::TFormSplit(QWidget* owner) : TFormValue(owner) {
    setWindowTitle(u8("分割"));
    StaticValue->setText(u8("分割数(&D)"));
    StaticValueUnit->setText(u8("個"));
    EdtValue->setFormatString("%1.0f");
    NumValue.SetValues(2, 2, 16);
    NumValue.setValueDefault(2);
    NumValue.setValueCenter(10);
    NumValue.SetWraps(false, 2, 16);
    // Places the slider for the new range, whether or not the calls above reported a change.
    NumValueChange();
}

TFormSelExt::TFormSelExt(QWidget* owner) : TFormValue(owner) {
    setWindowTitle(u8("選択範囲の拡張"));
    StaticValueUnit->setText(u8("px"));
    EdtValue->setFormatString("%1.0f");
    NumValue.SetValues(1, 1, 32);
    NumValue.setValueDefault(1);
    NumValue.SetWraps(false, 1, 32);
    NumValueChange();
}

TFormLogCount::TFormLogCount(QWidget* owner) : TFormValue(owner) {
    setWindowTitle(u8("ログの表示数"));
    StaticValue->setText(u8("表示数(&L)"));
    StaticValueUnit->setText(u8("行"));
    EdtValue->setFormatString("%1.0f");
    NumValue.SetValues(10, 0, 50);
    NumValue.setValueDefault(10);
    NumValue.SetWraps(false, 0, 50);
    NumValueChange();
}

bool doLogCountWin(int32_t& count, QWidget* owner) {
    TFormLogCount form(owner);
    form.NumValue.setValue(float(count));
    if (form.exec() != mrOK) return false;
    count = roundCount(form.NumValue.Value());
    return true;
}

bool askSplitCount(int32_t& count, int32_t limit, QWidget* owner) {
    // Fewer than two parts is no split: nothing to offer.
    if (limit < 2) return false;
    TFormSplit form(owner);
    // The range only ever narrows: a limit of 5 offers 2 to 5, a limit of 40 leaves 2 to 16. The
    // incoming count is not read, so the form opens at 2.
    if (limit < form.NumValue.ValueMax()) form.NumValue.setValueMax(float(limit));
    if (form.exec() != mrOK) return false;
    count = roundCount(form.NumValue.Value());
    return true;
}

namespace {

bool askSelectWidth(int32_t& amount, const char* caption, QWidget* owner) {
    TFormSelExt form(owner);
    // Replaces the grow title set by the constructor, so that both selection dialogs can share
    // this form.
    form.setWindowTitle(u8(caption));
    form.NumValue.setValue(float(amount));
    if (form.exec() != mrOK) return false;
    amount = roundCount(form.NumValue.Value());
    return true;
}

} // namespace

bool showSelectExpandDialog(int32_t& amount, QWidget* owner) {
    return askSelectWidth(amount, "選択範囲の拡張", owner);
}

bool showSelectContractDialog(int32_t& amount, QWidget* owner) {
    return askSelectWidth(amount, "選択範囲の縮小", owner);
}
