/*
 * Draws labels that show a model's number or a plain text and lets the user edit them in place. A
 * left press reaches BeginEdit, which binds the shared capture edit to this label, lays it over
 * the label and starts the capture. When the edit reports its end, EditExit notifies the owner,
 * then accepts or discards the entry, and last clears the handlers and hides the edit. That order
 * matters: the result and the text are read while the edit still belongs to this label, and
 * another label can begin only once the edit is hidden.
 */
#include "controls/NumLabel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "controls/Appearance.h"
#include "controls/BaseForms.h"
#include "controls/Hover.h"

namespace {

// sendEvent delivers the press before it returns, so a label edit that receives it has run its
// BeginEdit by then, just as after a real click.
void sendPressAtCentre(QWidget* w) {
    const QPointF c = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Either shared edit is out.
bool anyInPlaceEdit() {
    return GlobalCaptureEdit()->isVisible() || GlobalCaptureNumEdit()->isVisible();
}

} // namespace

// QRect corners are inclusive, hence the r - 1. For a client of 36 by 16 at the origin, right
// alignment gives x 4..32 and left alignment x 3..31, both with y 2..15.
QRect labelEditTextRect(const QRect& client, bool rightAligned) {
    int32_t l = client.left(), r = client.left() + client.width(); // r exclusive
    if (rightAligned) {
        l = std::max(l + 3, 4);
        r -= 3;
    } else {
        l += 3;
        r = std::min(r + 3, client.width() - 4);
    }
    return QRect(QPoint(l, client.top() + 2), QPoint(r - 1, client.bottom()));
}

// ---- number label ----

TCustomNumLabel::TCustomNumLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignTop);
    resize(36, 16);
    UpdateValues();
}

TCustomNumLabel::~TCustomNumLabel() {
    // Leaves the model's list, or its next refresh would call a destroyed label.
    if (FAssociate) FAssociate->Remove(this);
}

void TCustomNumLabel::setAssociate(TNumMngr* model) {
    if (rebindAssociate(this, FAssociate, model)) UpdateValues();
}

void TCustomNumLabel::UpdateValues() {
    setText(QString::fromStdString(associateText(FAssociate, FormatString)));
}

void TCustomNumLabel::AssociateDetached(TNumMngr* model) {
    if (model != FAssociate) return;
    // No Remove here: the model has already emptied its list when it sends this. With the pointer
    // cleared, UpdateValues falls back to "0".
    FAssociate = nullptr;
    UpdateValues();
}

// ---- the shared part of the label edits ----

template <class Base> TLabelEditOf<Base>::TLabelEditOf(QWidget* parent) : Base(parent) {
    // Gives leaveEvent a valid cursor to restore even if no enterEvent has saved one, as for a
    // read-only label.
    FOldCursor = this->cursor();
}

template <class Base> void TLabelEditOf<Base>::setReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    applyReadOnlyStyle(this, v);
}

template <class Base> bool TLabelEditOf<Base>::mayBeginEdit() const {
    // The shared edits are asked last, so an unusable or read-only label does not cause them to be
    // created. Both kinds are checked, so an open text edit also blocks a number label.
    return isUsableControl(this) && !FReadOnly && !anyInPlaceEdit();
}

// The length limit is set before the text because QLineEdit cuts the text to the limit in force.
// The edit gets the label's own parent, which makes the label's geometry valid for it unchanged.
// Changing the parent hides a widget, so show comes after it.
template <class Base> void TLabelEditOf<Base>::lendEdit(QLineEdit* e, const QString& text) {
    FEditingHere = true;
    e->setFrame(true);
    e->setFont(this->font());
    e->setMaxLength(MaxLength > 0 ? MaxLength : 32767);
    e->setText(text);
    e->setParent(this->parentWidget());
    e->setGeometry(this->geometry());
    e->show();
    e->raise();
    e->setFocus(Qt::MouseFocusReason);
}

// Without a parent the shared edit survives the destruction of the form it was lent to. Callers
// clear OnExit first, since hiding a focused edit takes its focus away and a handler still set
// could enter EditExit again.
template <class Base> void TLabelEditOf<Base>::takeBackEdit(QLineEdit* e) {
    FEditingHere = false;
    e->hide();
    e->setParent(nullptr);
}

template <class Base> void TLabelEditOf<Base>::DoEditEnter() {
    if (OnEditEnter) OnEditEnter(*this);
}

template <class Base> void TLabelEditOf<Base>::DoEditExit() {
    if (OnEditExit) OnEditExit(*this);
}

template <class Base> void TLabelEditOf<Base>::mousePressEvent(QMouseEvent* e) {
    // Accepted, so the press does not travel on to the parent, where the
    // capture just installed would take it for a click outside.
    if (e->button() == Qt::LeftButton && BeginEdit())
        e->accept();
    else
        Base::mousePressEvent(e);
}

template <class Base> void TLabelEditOf<Base>::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect client = this->rect();
    p.fillRect(client, paperColor());
    const bool right = this->alignment() & Qt::AlignRight;
    p.setPen(this->palette().color(QPalette::WindowText));
    p.setFont(this->font());
    p.drawText(labelEditTextRect(client, right), (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
               this->text());
    p.setPen(sysColor(COLOR_GRAYTEXT));
    // A one-pixel pen draws the right and bottom sides one pixel beyond the rectangle's size, so
    // it is shrunk by one to stay inside the label.
    p.drawRect(client.adjusted(0, 0, -1, -1));
}

template <class Base> void TLabelEditOf<Base>::enterEvent(QEnterEvent* e) {
    Base::enterEvent(e);
    if (!isUsableControl(this) || FReadOnly) return;
    FOldCursor = this->cursor();
    this->setCursor(Qt::IBeamCursor);
}

template <class Base> void TLabelEditOf<Base>::leaveEvent(QEvent* e) {
    Base::leaveEvent(e);
    this->setCursor(FOldCursor);
}

// The template's members are defined in this source only, so a label edit over another base needs
// its own instantiation here.
template class TLabelEditOf<QLabel>;
template class TLabelEditOf<TCustomNumLabel>;

// ---- number label edit ----

TCustomNumLabelEdit::TCustomNumLabelEdit(QWidget* parent) : TLabelEditOf<TCustomNumLabel>(parent) {
    MaxLength = 16;
}

TCustomNumLabelEdit::~TCustomNumLabelEdit() {
    // The edit may be out for another label, whose editing must not be disturbed. Only a label
    // that lent it out itself takes it back, and clears the handlers because they hold this
    // pointer.
    if (!FEditingHere) return;
    // Gone mid-editing: the edit goes back without committing.
    TCaptureNumEdit* e = GlobalCaptureNumEdit();
    e->OnExit = nullptr;
    e->OnTabExit = nullptr;
    takeBackEdit(e);
    e->setAssociate(nullptr);
}

bool TCustomNumLabelEdit::IsEditing() const {
    return GlobalCaptureNumEdit()->isVisible();
}

bool TCustomNumLabelEdit::BeginEdit() {
    if (!mayBeginEdit()) return false;
    // Kept for a cancelled editing. The 0 used without a model is never written back, as EditExit
    // tests FAssociate first.
    FOldValue = FAssociate ? FAssociate->Value() : 0;
    TCaptureNumEdit* e = GlobalCaptureNumEdit();
    e->setAssociate(FAssociate);
    e->OnExit = [this](TCustomEditEx&) { EditExit(false, false); };
    e->OnTabExit = [this](TCaptureNumEdit&, bool shift) { EditExit(true, shift); };
    lendEdit(e, text());
    e->EnterCapture();
    e->setFormatString(FormatString);
    DoEditEnter();
    return true;
}

// OnEditExit fires before the outcome is applied, so its handler still sees the model as the
// typing left it. With a value of 10 and 25 typed, a cancelled editing then writes 10 back.
// Accepted text that cannot be parsed leaves the model's value as it is.
void TCustomNumLabelEdit::EditExit(bool tab, bool shift) {
    TCaptureNumEdit* e = GlobalCaptureNumEdit();
    DoEditExit();
    if (FAssociate) {
        if (e->EditResult() == mrOK)
            FAssociate->SetString(nullptr, e->text().toStdString());
        else
            FAssociate->setValue(FOldValue); // the model followed the typing
    }
    e->OnExit = nullptr;
    e->OnTabExit = nullptr;
    takeBackEdit(e);
    e->setAssociate(nullptr);
    if (!tab) return;
    // Reached only after the edit is hidden, or the next label's mayBeginEdit would refuse. A
    // target that has been deleted reads as null and ends the chain.
    QPointer<QWidget> next = shift ? TabPrev : TabNext;
    if (next) sendPressAtCentre(next);
}

// ---- text label edit ----

TCustomLabelEdit::TCustomLabelEdit(QWidget* parent) : TLabelEditOf<QLabel>(parent) {}

TCustomLabelEdit::~TCustomLabelEdit() {
    if (!FEditingHere) return;
    TCaptureEdit* e = GlobalCaptureEdit();
    e->OnExit = nullptr;
    takeBackEdit(e);
}

bool TCustomLabelEdit::IsEditing() const {
    return GlobalCaptureEdit()->isVisible();
}

bool TCustomLabelEdit::BeginEdit() {
    if (!mayBeginEdit()) return false;
    TCaptureEdit* e = GlobalCaptureEdit();
    e->OnExit = [this](TCustomEditEx&) { EditExit(); };
    e->OnTabExit = nullptr;
    lendEdit(e, text());
    e->EnterCapture();
    DoEditEnter();
    return true;
}

// The caption stays untouched during typing, so a cancelled editing needs no undo. Accepting the
// same text does not fire OnChange, and a handler that does run finds the new caption already set.
void TCustomLabelEdit::EditExit() {
    TCaptureEdit* e = GlobalCaptureEdit();
    DoEditExit();
    if (e->EditResult() == mrOK && e->text() != text()) {
        setText(e->text());
        DoChange();
    }
    e->OnExit = nullptr;
    takeBackEdit(e);
}

void TCustomLabelEdit::DoChange() {
    if (OnChange) OnChange(*this);
}

QColor TCustomLabelEdit::paperColor() const {
    return sysColor(COLOR_WINDOW);
}
