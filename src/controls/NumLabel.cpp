#include "controls/NumLabel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "controls/Appearance.h"
#include "controls/BaseForms.h"
#include "controls/Hover.h"

namespace {

// Lays the shared edit over the label and gives it the focus.
void layEditOver(QLineEdit* e, QLabel* label, int32_t maxLength, const QString& text) {
    e->setFrame(true);
    e->setFont(label->font());
    e->setMaxLength(maxLength > 0 ? maxLength : 32767);
    e->setText(text);
    e->setParent(label->parentWidget());
    e->setGeometry(label->geometry());
    e->show();
    e->raise();
    e->setFocus(Qt::MouseFocusReason);
}

// Hidden and parentless until the next editing.
void handBack(QLineEdit* e) {
    e->hide();
    e->setParent(nullptr);
}

void paintLabelEdit(QLabel* label, const QColor& fill) {
    QPainter p(label);
    const QRect client = label->rect();
    p.fillRect(client, fill);
    const bool right = label->alignment() & Qt::AlignRight;
    p.setPen(label->palette().color(QPalette::WindowText));
    p.setFont(label->font());
    p.drawText(labelEditTextRect(client, right), (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
               label->text());
    p.setPen(sysColor(COLOR_GRAYTEXT));
    p.drawRect(client.adjusted(0, 0, -1, -1));
}

void sendPressAtCentre(QWidget* w) {
    const QPointF c = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

} // namespace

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
    if (FAssociate) FAssociate->Remove(this);
}

void TCustomNumLabel::setAssociate(TNumMngr* model) {
    if (model == FAssociate) return;
    if (FAssociate) FAssociate->Remove(this);
    FAssociate = model;
    if (FAssociate) FAssociate->Add(this);
    UpdateValues();
}

void TCustomNumLabel::UpdateValues() {
    setText(FAssociate ? QString::fromStdString(formatNumber(FormatString, FAssociate->Value()))
                       : QStringLiteral("0"));
}

void TCustomNumLabel::AssociateDetached(TNumMngr* model) {
    if (model != FAssociate) return;
    FAssociate = nullptr;
    UpdateValues();
}

// ---- number label edit ----

TCustomNumLabelEdit::TCustomNumLabelEdit(QWidget* parent) : TCustomNumLabel(parent) {
    FOldCursor = cursor();
}

TCustomNumLabelEdit::~TCustomNumLabelEdit() {
    if (!FEditingHere) return;
    // Gone mid-editing: the edit goes back without committing.
    TCaptureNumEdit* e = GlobalCaptureNumEdit();
    e->OnExit = nullptr;
    e->OnTabExit = nullptr;
    handBack(e);
    e->setAssociate(nullptr);
}

void TCustomNumLabelEdit::setReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    applyReadOnlyStyle(this, v);
}

bool TCustomNumLabelEdit::IsEditing() const {
    return GlobalCaptureNumEdit()->isVisible();
}

bool TCustomNumLabelEdit::BeginEdit() {
    if (!isUsableControl(this) || FReadOnly || IsEditing() || GlobalCaptureEdit()->isVisible()) return false;
    FOldValue = FAssociate ? FAssociate->Value() : 0;
    TCaptureNumEdit* e = GlobalCaptureNumEdit();
    e->setAssociate(FAssociate);
    e->OnExit = [this](TCustomEditEx&) { EditExit(false, false); };
    e->OnTabExit = [this](TCaptureNumEdit&, bool shift) { EditExit(true, shift); };
    FEditingHere = true;
    layEditOver(e, this, MaxLength, text());
    e->EnterCapture();
    e->setFormatString(FormatString);
    DoEditEnter();
    return true;
}

void TCustomNumLabelEdit::EditExit(bool tab, bool shift) {
    TCaptureNumEdit* e = GlobalCaptureNumEdit();
    FEditingHere = false;
    DoEditExit();
    if (FAssociate) {
        if (e->EditResult() == mrOK)
            FAssociate->SetString(nullptr, e->text().toStdString());
        else
            FAssociate->setValue(FOldValue); // the model followed the typing
    }
    e->OnExit = nullptr;
    e->OnTabExit = nullptr;
    handBack(e);
    e->setAssociate(nullptr);
    if (!tab) return;
    QPointer<QWidget> next = shift ? TabPrev : TabNext;
    if (next) sendPressAtCentre(next);
}

void TCustomNumLabelEdit::DoEditEnter() {
    if (OnEditEnter) OnEditEnter(*this);
}

void TCustomNumLabelEdit::DoEditExit() {
    if (OnEditExit) OnEditExit(*this);
}

void TCustomNumLabelEdit::mousePressEvent(QMouseEvent* e) {
    // Accepted, so the press does not travel on to the parent, where the
    // capture just installed would take it for a click outside.
    if (e->button() == Qt::LeftButton && BeginEdit())
        e->accept();
    else
        TCustomNumLabel::mousePressEvent(e);
}

void TCustomNumLabelEdit::paintEvent(QPaintEvent*) {
    paintLabelEdit(this, Qt::white);
}

void TCustomNumLabelEdit::enterEvent(QEnterEvent* e) {
    TCustomNumLabel::enterEvent(e);
    if (!isUsableControl(this)) return;
    FOldCursor = cursor();
    setCursor(Qt::IBeamCursor);
}

void TCustomNumLabelEdit::leaveEvent(QEvent* e) {
    TCustomNumLabel::leaveEvent(e);
    setCursor(FOldCursor);
}

// ---- text label edit ----

TCustomLabelEdit::TCustomLabelEdit(QWidget* parent) : QLabel(parent) {
    FOldCursor = cursor();
}

TCustomLabelEdit::~TCustomLabelEdit() {
    if (!FEditingHere) return;
    TCaptureEdit* e = GlobalCaptureEdit();
    e->OnExit = nullptr;
    handBack(e);
}

void TCustomLabelEdit::setReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    applyReadOnlyStyle(this, v);
}

bool TCustomLabelEdit::IsEditing() const {
    return GlobalCaptureEdit()->isVisible();
}

bool TCustomLabelEdit::BeginEdit() {
    if (!isUsableControl(this) || FReadOnly || IsEditing() || GlobalCaptureNumEdit()->isVisible())
        return false;
    TCaptureEdit* e = GlobalCaptureEdit();
    e->OnExit = [this](TCustomEditEx&) { EditExit(); };
    e->OnTabExit = nullptr;
    FEditingHere = true;
    layEditOver(e, this, MaxLength, text());
    e->EnterCapture();
    DoEditEnter();
    return true;
}

void TCustomLabelEdit::EditExit() {
    TCaptureEdit* e = GlobalCaptureEdit();
    FEditingHere = false;
    DoEditExit();
    if (e->EditResult() == mrOK && e->text() != text()) {
        setText(e->text());
        DoChange();
    }
    e->OnExit = nullptr;
    handBack(e);
}

void TCustomLabelEdit::DoEditEnter() {
    if (OnEditEnter) OnEditEnter(*this);
}

void TCustomLabelEdit::DoEditExit() {
    if (OnEditExit) OnEditExit(*this);
}

void TCustomLabelEdit::DoChange() {
    if (OnChange) OnChange(*this);
}

void TCustomLabelEdit::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && BeginEdit())
        e->accept();
    else
        QLabel::mousePressEvent(e);
}

void TCustomLabelEdit::paintEvent(QPaintEvent*) {
    paintLabelEdit(this, sysColor(COLOR_WINDOW));
}

void TCustomLabelEdit::enterEvent(QEnterEvent* e) {
    QLabel::enterEvent(e);
    if (!isUsableControl(this) || FReadOnly) return;
    FOldCursor = cursor();
    setCursor(Qt::IBeamCursor);
}

void TCustomLabelEdit::leaveEvent(QEvent* e) {
    QLabel::leaveEvent(e);
    setCursor(FOldCursor);
}
