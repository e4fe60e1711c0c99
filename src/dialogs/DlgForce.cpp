/*
 * Asks for a width and a height in a modal dialog, each held by a number model that an edit and a
 * slider share. The edit is tied to its model by association, while ValueChange carries changes
 * between model and slider in both directions. doForceWin seeds the models, runs the form and
 * reads them back after OK.
 */
#include "dialogs/DlgForce.h"

#include <QLabel>

#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "dialogs/dlgCommon.h"

namespace {

void setupModel(TNumMngr& m) {
    m.SetValues(16, 16, 256);
    m.setValueDefault(16);
    m.SetWraps(false, 16, 256);
}

} // namespace

TFormForce::TFormForce(QWidget* owner) : TDialogBaseForm(owner) {
    setWindowTitle(u8("最大サイズの指定"));
    setFixedSize(296, 104);
    auto row = [this](int32_t top, const char* caption, QLabel*& label, TCustomNumEdit*& edit, QLabel*& unit,
                      TGraphicTrackbar*& track, TNumMngr& model) {
        label = new QLabel(u8(caption), this);
        label->setGeometry(16, top + 2, 60, 16);
        edit = new TCustomNumEdit(this);
        edit->setGeometry(80, top, 48, 20);
        edit->setAlignmentEx(taRightJustify);
        edit->setFormatString("%1.0f");
        label->setBuddy(edit);
        unit = new QLabel(QStringLiteral("px"), this);
        unit->setGeometry(132, top + 2, 24, 16);
        track = new TGraphicTrackbar(this);
        track->setGeometry(16, top + 24, 160, 12);
        // The range is set before OnChange is hooked, so this first fill does not reach
        // ValueChange.
        setupModel(model);
        edit->setAssociate(&model);
        model.OnChange = [this](TNumMngr& m) { ValueChange(&m); };
        track->OnChange = [this](TTrackbarBase& t) { ValueChange(&t); };
    };
    row(12, "幅(&W)", StaticWidth, EdtWidth, StaticWidthUnit, TrkWidth, NumWidth);
    row(56, "高さ(&H)", StaticHeight, EdtHeight, StaticHeightUnit, TrkHeight, NumHeight);
    EdtWidth->setObjectName(QStringLiteral("EdtWidth"));
    EdtHeight->setObjectName(QStringLiteral("EdtHeight"));
    // The sliders start where the models are.
    ValueChange(&NumWidth);
    ValueChange(&NumHeight);
}

TFormForce::~TFormForce() {
    // The models are members and die before the base class deletes the child edits and sliders, so
    // the links between them are cut here first.
    NumWidth.OnChange = NumHeight.OnChange = nullptr;
    TrkWidth->OnChange = TrkHeight->OnChange = nullptr;
    EdtWidth->setAssociate(nullptr);
    EdtHeight->setAssociate(nullptr);
}

void TFormForce::ValueChange(const void* sender) {
    // Moving one side fires the other side's OnChange, which comes back here; the flag ends that
    // echo after one step.
    if (FChanging) return;
    FChanging = true;
    if (sender == &NumWidth)
        TrkWidth->SetPosition(NumWidth.Position());
    else if (sender == &NumHeight)
        TrkHeight->SetPosition(NumHeight.Position());
    else if (sender == TrkWidth)
        NumWidth.setPosition(TrkWidth->GetPosition());
    else if (sender == TrkHeight)
        NumHeight.setPosition(TrkHeight->GetPosition());
    FChanging = false;
}

bool doForceWin(sSize& size, QWidget* owner) {
    TFormForce form(owner);
    form.NumWidth.setValue(float(size.x));
    form.NumHeight.setValue(float(size.y));
    if (form.exec() != mrOK) return false;
    size = {roundCount(form.NumWidth.Value()), roundCount(form.NumHeight.Value())};
    return true;
}
