/*
 * Line edits that can be bound to a number model, and a capture mode that decides when an editing
 * ends. User input is parsed, clamped and written to the model, and the model's value returns as
 * formatted text. Gaining focus installs an application-wide event filter; end keys, outside
 * clicks and deactivation come back from it as actions that set the edit result. The filter is
 * removed before the exit handler runs, which keeps that handler to one call per editing.
 */
#include "controls/NumEdit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QWheelEvent>

#include <algorithm>
#include <type_traits>

#include "controls/BaseForms.h"

TCustomEditEx::TCustomEditEx(QWidget* parent) : QLineEdit(parent) {}

void TCustomEditEx::setAlignmentEx(TAlignment a) {
    if (a == FAlignment) return;
    FAlignment = a;
    // Qt mirrors the alignment itself for right-to-left text.
    Qt::Alignment h = a == taRightJustify    ? Qt::AlignRight
                      : a == taCenterJustify ? Qt::AlignHCenter
                                             : Qt::AlignLeft;
    setAlignment(h | Qt::AlignVCenter);
}

void TCustomEditEx::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // A context menu borrows the focus and gives it back: not a leaving.
    if (e->reason() != Qt::PopupFocusReason) DoExit();
}

void TCustomEditEx::DoExit() {
    // Called through a copy: the handler may rewire the edit for the next
    // editing while it runs.
    if (auto handler = OnExit) handler(*this);
}

// ---- number edit ----

TCustomNumEdit::TCustomNumEdit(QWidget* parent) : TCustomEditEx(parent) {
    resize(40, height());
    setMaxLength(16);
    setAlignmentEx(taRightJustify);
    UpdateValues();
    // Only what the user typed or pasted writes the model: a refresh from
    // the model must not round the model to the shown digits.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { textEditedByUser(t); });
}

TCustomNumEdit::~TCustomNumEdit() {
    if (FAssociate) FAssociate->Remove(this);
}

void TCustomNumEdit::setAssociate(TNumMngr* model) {
    if (rebindAssociate(this, FAssociate, model)) UpdateValues();
}

void TCustomNumEdit::setFormatString(const std::string& f) {
    if (f == FFormatString) return;
    FFormatString = f;
    UpdateValues();
}

// setText does not emit textEdited, so this refresh cannot loop back into the model.
void TCustomNumEdit::UpdateValues() {
    setText(QString::fromStdString(associateText(FAssociate, FFormatString)));
}

// A notice from a model that is no longer the bound one is ignored. The pointer is cleared before
// the refresh, which would otherwise read the departing model.
void TCustomNumEdit::AssociateDetached(TNumMngr* model) {
    if (model != FAssociate) return;
    FAssociate = nullptr;
    UpdateValues();
}

void TCustomNumEdit::commitText() {
    if (FAssociate) FAssociate->SetString(this, text().toStdString());
}

// Text that does not parse leaves the model alone, yet OnChange still runs. With limits 0 and 100,
// typing 250 writes 100.
void TCustomNumEdit::textEditedByUser(const QString& t) {
    if (FAssociate) {
        float v;
        if (StrToNumber(v, t.toStdString(), FAssociate->IsSigned())) {
            v = std::clamp(v, FAssociate->ValueMin(), FAssociate->ValueMax());
            FAssociate->SetNumber(this, v);
        }
    }
    if (OnChange) OnChange(*this);
}

void TCustomNumEdit::keyPressEvent(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    if (FAssociate && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
        // The shown text goes to the model first, so the step follows what the user sees.
        commitText();
        if (e->key() == Qt::Key_Up)
            FAssociate->Increment(this, shift);
        else
            FAssociate->Decrement(this, shift);
        TCustomEditEx::keyPressEvent(e);
        return;
    }
    if (e->matches(QKeySequence::Cut)) {
        TCustomEditEx::keyPressEvent(e);
        if (FAssociate) FAssociate->Reset();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        TCustomEditEx::keyPressEvent(e);
        commitText();
        return;
    }
    const QString t = e->text();
    // Control characters such as Backspace (8) and the Ctrl and Alt combinations skip the number
    // check and reach the base class.
    if (!t.isEmpty() && t.at(0).unicode() >= 32 &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const char sep = localeDecimalSeparator();
        const char16_t u = t.at(0).unicode();
        // Beyond ASCII the character becomes 0 and is refused; a plain cast could turn code 305
        // into 49, the digit 1.
        const char c = u < 128 ? char(u) : '\0';
        const bool allowSign = !FAssociate || FAssociate->IsSigned();
        const bool allowDecimal = !text().contains(QChar(sep));
        if (!c || !IsNumberChar(c, allowSign, allowDecimal, sep)) {
            // Accepting the refused key keeps it from travelling on to the parent widget.
            e->accept();
            return;
        }
    }
    TCustomEditEx::keyPressEvent(e);
}

void TCustomNumEdit::wheelEvent(QWheelEvent* e) {
    // Ignored up front so that isAccepted below tells whether the base class used the wheel; an
    // unbound edit then leaves it to the parent.
    e->ignore();
    TCustomEditEx::wheelEvent(e);
    if (e->isAccepted() || !FAssociate) return;
    const int delta = e->angleDelta().y();
    if (delta == 0) return;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    commitText();
    if (delta > 0)
        FAssociate->Increment(this, shift);
    else
        FAssociate->Decrement(this, shift);
    e->accept();
}

void TCustomNumEdit::DoExit() {
    // Leaving an untouched edit must not round the model: 1.26 shown as 1.3 compares equal to its
    // formatted text and stays 1.26.
    if (FAssociate && text().toStdString() != formatNumber(FFormatString, FAssociate->Value())) commitText();
    TCustomEditEx::DoExit();
}

// ---- capture ----

TEditCapture::TEditCapture(QLineEdit* edit, std::function<void(TCaptureAction, bool)> action)
    : FEdit(edit), FAction(std::move(action)) {}

TEditCapture::~TEditCapture() {
    uninstall();
}

// Returns true only when the capture starts, which lets the caller tell a new editing from a
// repeated focus-in.
bool TEditCapture::install() {
    if (FDown) return false;
    FDown = true;
    qApp->installEventFilter(this);
    // The connection is kept for uninstall to cut; otherwise each new capture would add another
    // watcher.
    FStateWatch =
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (FDown && s != Qt::ApplicationActive) FAction(caDeactivate, false);
        });
    return true;
}

void TEditCapture::uninstall() {
    if (!FDown) return;
    FDown = false;
    qApp->removeEventFilter(this);
    disconnect(FStateWatch);
}

bool TEditCapture::eventFilter(QObject* target, QEvent* e) {
    if (!FDown) return false;
    switch (e->type()) {
    case QEvent::Shortcut: {
        // The program's Ctrl and Alt shortcuts stay quiet while editing.
        const QKeySequence seq = static_cast<QShortcutEvent*>(e)->key();
        // Only the first chord counts. True swallows the event, while a shortcut without Ctrl or
        // Alt, such as F5, still works.
        return !seq.isEmpty() && (seq[0].keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier));
    }
    case QEvent::KeyPress: {
        if (target != FEdit) return false; // its later deliveries to the parents
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            FAction(caReturn, false);
            return true;
        case Qt::Key_Escape:
            FAction(caEscape, false);
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Shift+Tab may arrive as Backtab or as Tab with Shift; both mean backwards.
            FAction(caTab, k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier));
            return true;
        default:
            return false;
        }
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton && m->button() != Qt::RightButton) return false;
        // Compared in global coordinates because the press may belong to any window. An edit 40
        // wide at x 100 covers 100 to 139, so 140 is outside.
        const QRect client(FEdit->mapToGlobal(QPoint(0, 0)), FEdit->size());
        // The press ends the editing and still reaches its target.
        if (!client.contains(m->globalPosition().toPoint())) FAction(caClickOutside, false);
        return false;
    }
    default:
        return false;
    }
}

template <class Base>
TCaptureEditOf<Base>::TCaptureEditOf(QWidget* parent)
    : Base(parent), FCapture(this, [this](TCaptureAction a, bool shift) { captured(a, shift); }) {}

// An edit destroyed in mid-editing still finishes it, here, while the base part and the capture
// exist.
template <class Base> TCaptureEditOf<Base>::~TCaptureEditOf() {
    DoExit();
}

template <class Base> void TCaptureEditOf<Base>::EnterCapture() {
    // Focus returning from a context menu finds the capture still installed, so the result is not
    // reset.
    if (FCapture.install()) FEditResult = mrNoneResult;
}

template <class Base> void TCaptureEditOf<Base>::focusInEvent(QFocusEvent* e) {
    Base::focusInEvent(e);
    EnterCapture();
}

template <class Base> void TCaptureEditOf<Base>::focusOutEvent(QFocusEvent* e) {
    // Switching to another window ends the editing as the application's
    // deactivation does: accepted.
    if (FCapture.Down() && e->reason() == Qt::ActiveWindowFocusReason) FEditResult = mrOK;
    Base::focusOutEvent(e);
}

// The result is set before any handler runs. On the tab path the capture is already down, so a
// later DoExit returns at once and OnExit is not called for this editing.
template <class Base> void TCaptureEditOf<Base>::captured(TCaptureAction a, bool shift) {
    FEditResult = a == caEscape ? mrCancelResult : mrOK;
    if (a == caTab && OnTabExit) {
        // The capture ends here; the tab handler decides what follows.
        endCapture();
        auto handler = OnTabExit;
        handler(*this, shift);
        return;
    }
    DoExit();
}

template <class Base> void TCaptureEditOf<Base>::endCapture() {
    // Must precede setFocus: the focus-out it causes can call DoExit again, which stops once the
    // capture is down.
    FCapture.uninstall();
    if constexpr (std::is_base_of_v<TCustomNumEdit, Base>) {
        if (QWidget* p = this->parentWidget()) p->setFocus(Qt::OtherFocusReason);
    }
}

template <class Base> void TCaptureEditOf<Base>::DoExit() {
    if (!FCapture.Down()) return; // once per editing
    endCapture();
    Base::DoExit();
}

// The member bodies live in this source file, so another base class needs its own instantiation
// here.
template class TCaptureEditOf<TCustomEditEx>;
template class TCaptureEditOf<TCustomNumEdit>;

// ---- the shared edits ----

namespace {

// QPointer turns null when the edit is deleted elsewhere, for instance by a parent it was given,
// and the next request then creates a new one.
QPointer<TCaptureEdit> g_captureEdit;
QPointer<TCaptureNumEdit> g_captureNumEdit;

} // namespace

TCaptureEdit* GlobalCaptureEdit() {
    if (!g_captureEdit) {
        g_captureEdit = new TCaptureEdit(nullptr);
        g_captureEdit->hide();
    }
    return g_captureEdit;
}

TCaptureNumEdit* GlobalCaptureNumEdit() {
    if (!g_captureNumEdit) {
        g_captureNumEdit = new TCaptureNumEdit(nullptr);
        g_captureNumEdit->hide();
    }
    return g_captureNumEdit;
}

// Edits never created are null, and deleting null does nothing. Call it while the application
// object still exists, as widgets require.
void freeGlobalCaptureEdits() {
    delete g_captureEdit.data();
    delete g_captureNumEdit.data();
}
