/*
 * Drives the live preview of a filter dialog, from a control's change to the redrawn canvas.
 * ValueChange asks the dialog how to respond, rebuilds the record, then updates at once or leaves
 * it to the timer; both ways end in CanUpdateAll and refreshWindow. Attach has to bind a driver
 * first, since canvasUpdate and refreshWindow do nothing without one. UpdateNow is the shared
 * guard that keeps changes made by the code itself from starting another update.
 */
#include "filterdlg/fltWin.h"

#include <QCheckBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "filterdlg/PrevCtrl.h"
#include "filters/FilterUtil4.h"
#include "image/vtc.h"
#include "platform/Clock.h"

TFormFilter::TFormFilter(QWidget* owner) : TDialogBaseForm(owner) {
    setClientHeight(100);
    CheckBoxPreview = new QCheckBox(QString::fromUtf8("プレビュー(&P)"), this);
    CheckBoxPreview->setGeometry(240, 72, 100, 20);
    TimerUpdate = new QTimer(this);
    TimerUpdate->setInterval(100);
    QObject::connect(TimerUpdate, &QTimer::timeout, this, [this] { TimerUpdateTimer(); });
    QObject::connect(CheckBoxPreview, &QCheckBox::clicked, this, [this] { CheckBoxPreviewClick(); });
    LastTime = timeGetTime();
}

TFormFilter::~TFormFilter() {
    FltMngr = nullptr;
}

void TFormFilter::setClientHeight(int32_t h) {
    setFixedSize(344, h);
}

bool TFormFilter::IsChanged() {
    return CheckBoxPreview->isChecked() != PrePreview;
}

bool TFormFilter::Attach(CFlt4Core* core) {
    if (!core || !core->CheckParams()) return false;
    FltMngr = core;
    // UpdateControls may trigger change signals; with the guard up ValueChange ignores them, and
    // UpdateParam then builds the record from the settled controls.
    UpdateNow = true;
    UpdateControls();
    UpdateParam();
    UpdateNow = false;
    return true;
}

bool TFormFilter::canvasUpdate() {
    return FltMngr && FltMngr->Updates(GetParam(), GetParamSize());
}

void TFormFilter::refreshWindow() {
    if (!FltMngr || !FltMngr->FDrawWindow) return;
    FltMngr->FDrawWindow->UpdatePaperView();
    FltMngr->FDrawWindow->Repaint();
}

bool TFormFilter::CanUpdateAll(bool force) {
    if (!force && !IsChanged()) return false;
    // The record is noted as handled even when the switch is off, so the same values do not count
    // as a change again.
    SetPrevParam(GetParam());
    if (!CheckBoxPreview->isChecked()) return false;
    return canvasUpdate();
}

void TFormFilter::ValueChange(const void* sender) {
    if (UpdateNow) return;
    UpdateNow = true;
    const int32_t answer = ParamChange(sender);
    UpdateParam();
    LastTime = timeGetTime();
    // Starting a running timer restarts its interval, so a steady drag keeps pushing the update
    // back. The other answers also cancel a waiting tick.
    if (answer == 2)
        TimerUpdate->start();
    else
        TimerUpdate->stop();
    if (answer == 1 && CanUpdateAll(false)) refreshWindow();
    UpdateNow = false;
}

// Ticks that come before the interval has passed since the last change do
// nothing: the update follows 100 to 200 ms after the last change.
void TFormFilter::TimerUpdateTimer() {
    // Unsigned subtraction survives the wrap of the millisecond clock: LastTime 0xFFFFFFF0 and a
    // present time of 20 give 36, so the tick still waits.
    if (timeGetTime() - LastTime < uint32_t(TimerUpdate->interval())) return;
    TimerUpdate->stop();
    if (CanUpdateAll(false)) refreshWindow();
}

void TFormFilter::CheckBoxPreviewClick() {
    // Storing the state here keeps IsChanged from reporting the click again. The canvas is then
    // updated or reverted directly, because the record itself has not changed.
    PrePreview = CheckBoxPreview->isChecked();
    if (UpdateNow) return;
    if (PrePreview)
        canvasUpdate();
    else if (FltMngr)
        FltMngr->Revert();
    refreshWindow();
}

void TFormFilter::FormShow() {
    // Forced, because a newly opened dialog may have no change to report yet.
    CanUpdateAll(true);
    refreshWindow();
}

void TFormFilter::showEvent(QShowEvent* e) {
    TDialogBaseForm::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

// ---------------------------------------------------------------------------

TFormFilterPreview::TFormFilterPreview(QWidget* owner) : TFormFilter(owner) {
    setClientHeight(292);
    Preview = new TPreviewFilter(this);
    Preview->setGeometry(16, 8, 208, 230);
    setTabOrder(Preview, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);
    setTabOrder(ButtonCancel, CheckBoxPreview);
}

bool TFormFilterPreview::Attach(CFlt4Core* core) {
    if (!TFormFilter::Attach(core)) return false;
    // The pane receives the record's address only after the base Attach has filled the record.
    if (!Preview->Attach(core, GetParam(), GetParamSize())) return false;
    Preview->DrawViewTC();
    return true;
}

// The pane follows even with the canvas switch off.
bool TFormFilterPreview::CanUpdateAll(bool force) {
    if (!force && !IsChanged()) return false;
    SetPrevParam(GetParam());
    Preview->DrawViewTC();
    if (!CheckBoxPreview->isChecked()) return false;
    return canvasUpdate();
}
