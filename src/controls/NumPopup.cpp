/*
 * Ties a number model to a popup slider and to an in-place number field. A press on the button
 * builds a form, gives it the model and filters, and hooks its open and close callbacks; the first
 * remembers the model's value, the second puts it back unless the result is mrOK. Meanwhile the
 * form's trackbar writes straight into the model. The labelled variant also borrows the shared
 * edit from GlobalCaptureNumEdit and must hand it back unhooked, hidden and without a model.
 * Slider and field keep the value to restore in the same FOldValue, so IsPopup has to keep them
 * from overlapping.
 */
#include "controls/NumPopup.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

#include "controls/Appearance.h"
#include "controls/Hover.h"
#include "controls/NumEdit.h"

namespace {

// Model position the way a slider shows it: the wrap range without centre
// when wrapping, else the model's own position (centre halves or linear).
bool modelPosition(const TNumMngr* m, float& p) {
    // On false p is left untouched, so callers keep the thumb where it was.
    if (!m) return false;
    if (m->WrapAround()) {
        const float span = m->WrapMax() - m->WrapMin();
        // Guards the division below. With a wrap range of -180 to 180 and a value of 90, p becomes
        // 270 / 360 = 0.75.
        if (span <= 0) return false;
        p = (m->Value() - m->WrapMin()) / span;
        return true;
    }
    if (m->ValueMax() - m->ValueMin() <= 0) return false;
    p = m->Position();
    return true;
}

void sendPressAt(QWidget* w, const QPoint& p) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so an event on the stack is enough and the target has
    // handled the press when the caller goes on.
    QApplication::sendEvent(w, &press);
}

} // namespace

// ---- TTrackPopupForm ----

TTrackPopupForm::TTrackPopupForm(QWidget* owner)
    : TPopupBaseForm(owner), FTrackBar(new TGraphicTrackbar(this)) {
    setDragClose(true);
    resize(128, 24);
    // Writes go to whatever model is set at that moment; with none set, the thumb moves without
    // effect.
    FTrackBar->OnChange = [this](TTrackbarBase& tb) {
        if (FAssociate) FAssociate->setPosition(tb.GetPosition());
    };
}

TTrackPopupForm::~TTrackPopupForm() {
    // The model is not owned here, so just the pointer is dropped.
    FAssociate = nullptr;
}

void TTrackPopupForm::setFilters(TPositionFilter in, TPositionFilter out) {
    FTrackBar->OnInFilter = std::move(in);
    FTrackBar->OnOutFilter = std::move(out);
}

void TTrackPopupForm::UpdateValues() {
    float p = 0;
    if (modelPosition(FAssociate, p)) FTrackBar->SetPosition(p);
}

void TTrackPopupForm::ShowPopUp(int32_t x, int32_t y, std::optional<TRect> anchor) {
    // The public settings are passed on at this point, so they must be set before the call; a
    // change made while the popup is open waits for the next showing.
    FTrackBar->SetOrientation(Orientation);
    FTrackBar->setCenterLine(CenterLine);
    FTrackBar->SetAlignRot(AlignRot);
    if (Orientation == gtHorizontal)
        FTrackBar->setGeometry(2, 4, 109, 14);
    else if (Orientation == gtVertical)
        FTrackBar->setGeometry(2, 2, 14, 109);
    else
        FTrackBar->setGeometry(2, 2, 32, 32);
    if (Orientation == gtVertical) {
        // Lifted so that the thumb lies under the pointer.
        float p = FAssociate ? FAssociate->Position() : 0.0f;
        // Runs the model's position through the trackbar's own in-filter, so that the lift is
        // computed from the filtered position.
        if (FTrackBar->OnInFilter) FTrackBar->OnInFilter(*FTrackBar, p);
        // The lift grows as the position falls: at p = 1 it is 8 + 0, at p = 0.25 it is 8 + 77 =
        // 85, and at p = 0 it is 8 + 102 = 110 pixels.
        y -= 8 + int32_t(std::trunc((1.0f - p) * 102.0f + 0.5f));
    }
    // Read from the trackbar after its geometry is set: the horizontal one, 109 x 14, gives a form
    // of 119 x 24.
    setFixedSize(FTrackBar->width() + 10, FTrackBar->height() + 10);
    TPopupBaseForm::ShowPopUp(x, y, anchor);
    if (DragClose() && QApplication::mouseButtons() & Qt::LeftButton) {
        // A press on the button dragged on into the popup moves the thumb
        // without a second click.
        FFollowDrag = true;
        // The button took the press, so Qt would keep sending it the moves. The grab redirects
        // them to the trackbar, and the filter turns the first suitable one into a press. Both
        // last until the release seen in eventFilter.
        FTrackBar->installEventFilter(this);
        FTrackBar->grabMouse();
    }
    if (Orientation != gtVertical) UpdateValues();
}

bool TTrackPopupForm::eventFilter(QObject* target, QEvent* e) {
    if (FFollowDrag) {
        if (e->type() == QEvent::MouseMove && target == FTrackBar) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Down is tested so that a thumb already being dragged gets no second press, and the
            // test on y holds the press back while the pointer is still above the trackbar.
            if ((m->buttons() & Qt::LeftButton) && !FTrackBar->Down() && m->position().y() >= 0)
                sendPressAt(FTrackBar, m->position().toPoint());
        } else if (e->type() == QEvent::MouseButtonRelease) {
            // The held press is over wherever it ends. A release that went
            // to another widget (the button that took the press) still ends
            // the thumb's drag, or the thumb would go on following the
            // pointer with no button held.
            FFollowDrag = false;
            FTrackBar->releaseMouse();
            FTrackBar->removeEventFilter(this);
            if (target != FTrackBar && FTrackBar->Down()) {
                auto* m = static_cast<QMouseEvent*>(e);
                // The event's own position is relative to the other widget, so the point is taken
                // through global coordinates.
                const QPointF at = FTrackBar->mapFromGlobal(m->globalPosition());
                QMouseEvent release(QEvent::MouseButtonRelease, at, m->globalPosition(), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(FTrackBar, &release);
            }
        }
    }
    return TPopupBaseForm::eventFilter(target, e);
}

// ---- TCustomNumPopupButton ----

TCustomNumPopupButton::TCustomNumPopupButton(QWidget* parent) : QWidget(parent) {
    resize(16, 16);
}

TCustomNumPopupButton::~TCustomNumPopupButton() {
    if (FForm) {
        // Kept in a local because DoPopupClose sets FForm to null.
        TTrackPopupForm* form = FForm;
        // Closing is reported as it happens; the value goes back unless the
        // popup already said OK.
        DoPopupClose();
        // DoPopupClose has already asked for deleteLater, but the form's callbacks capture this
        // button, so it must go now. Qt discards the pending request along with the object.
        delete form;
    }
    // Comes after the popup is closed, because DoPopupClose still needs FAssociate to restore the
    // value.
    if (FAssociate) FAssociate->Remove(this);
}

void TCustomNumPopupButton::setAssociate(TNumMngr* m) {
    rebindAssociate(this, FAssociate, m);
    // UpdateValues is virtual, so the labelled variant rebuilds its text here as well as its
    // status.
    UpdateValues();
}

void TCustomNumPopupButton::AssociateDetached(TNumMngr* model) {
    // A notice from a model that has since been replaced leaves the current one in place.
    if (model == FAssociate) FAssociate = nullptr;
    UpdateValues();
}

void TCustomNumPopupButton::UpdateValues() {
    UpdateStatus();
}

void TCustomNumPopupButton::SetReadOnly(bool v) {
    FReadOnly = v;
    applyReadOnlyStyle(this, v);
}

// The tests run in order of precedence: a missing model or a disabled widget beats an open popup,
// which beats hovering. A repaint is requested just when the result differs.
void TCustomNumPopupButton::UpdateStatus() {
    eNUDStatus s = nudNone;
    if (!FAssociate || !isEnabled())
        s = nudInactive;
    else if (FForm)
        s = nudPushed;
    else if (FHover)
        s = nudHot;
    if (s == FStatus) return;
    FStatus = s;
    update();
}

void TCustomNumPopupButton::DoPopupOpen() {
    // Taken before the trackbar is positioned, so that nothing the trackbar reports back can alter
    // the value to restore. The 0 used without a model is not written anywhere unless a model is
    // set before closing.
    FOldValue = FAssociate ? FAssociate->Value() : 0;
    float p = 0;
    if (FForm && modelPosition(FAssociate, p)) FForm->TrackBar().SetPosition(p);
    if (OnPopupOpen) OnPopupOpen(*this);
}

void TCustomNumPopupButton::DoPopupClose() {
    TTrackPopupForm* form = FForm;
    // Makes a second call harmless: once FForm is null there is nothing left to restore or report.
    if (!form) return;
    // Restored ahead of OnPopupClose, so a listener reads the final value, while Form() still
    // gives it the closing popup.
    if (form->PopupResult() != mrOK && FAssociate) FAssociate->setValue(FOldValue);
    if (OnPopupClose) OnPopupClose(*this);
    // Still inside its own closing: the form goes once that has returned.
    form->setAssociate(nullptr);
    form->deleteLater();
    FForm = nullptr;
    // Enter and leave events may not have reached the button while the popup was up, so hovering
    // is worked out again from the cursor.
    FHover = rect().contains(mapFromGlobal(QCursor::pos()));
    // Must follow the clearing of FForm, or the button would stay drawn as pushed.
    UpdateStatus();
}

void TCustomNumPopupButton::openPopup(const QPoint& at) {
    // Created without a parent, so the button has to free it; that happens in DoPopupClose or in
    // the destructor.
    auto* form = new TTrackPopupForm(nullptr);
    // Stored before the form is shown, because DoPopupOpen and UpdateStatus both look at FForm.
    FForm = form;
    form->setAssociate(FAssociate);
    form->Orientation = Orientation;
    form->CenterLine = CenterLine;
    form->AlignRot = AlignRot;
    form->setFilters(OnInFilter, OnOutFilter);
    form->OnPopupOpen = [this](TPopupBaseForm&) { DoPopupOpen(); };
    form->OnPopupClose = [this](TPopupBaseForm&) { DoPopupClose(); };
    if (Orientation == gtVertical) {
        // The x offset is the left edge of the square at the right end: 2 for a 16 x 16 button, 42
        // for one of 60 x 20. The y is that of the click, which the form then lifts to suit the
        // thumb.
        const QPoint p = mapToGlobal(QPoint(width() - height() + 2, at.y()));
        form->ShowPopUp(p.x(), p.y());
    } else {
        const QPoint p = mapToGlobal(QPoint(0, height()));
        const QPoint tl = mapToGlobal(QPoint(0, 0));
        // The popup goes below the button, and the button's own rectangle, in global coordinates,
        // is passed as the anchor.
        form->ShowPopUp(p.x(), p.y(), TRect{tl.x(), tl.y(), tl.x() + width(), tl.y() + height()});
    }
    UpdateStatus();
}

void TCustomNumPopupButton::mousePressEvent(QMouseEvent* e) {
    // IsPopup, not just the open form: the label popup also holds it while a
    // click on its number field is being dispatched, so that click opens
    // no slider.
    if (e->button() != Qt::LeftButton || !isUsableControl(this) || !parentWidget() || IsPopup()) return;
    openPopup(e->position().toPoint());
}

void TCustomNumPopupButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawButton(p);
}

void TCustomNumPopupButton::DrawButton(QPainter& p) {
    QStyleOption opt;
    opt.initFrom(this);
    opt.rect = rect();
    // A button without a model can still be enabled as far as Qt knows, so the enabled look is
    // removed by hand.
    if (FStatus == nudInactive) opt.state &= ~QStyle::State_Enabled;
    if (FStatus == nudPushed) opt.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_IndicatorArrowRight, &opt, &p, this);
}

void TCustomNumPopupButton::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) UpdateStatus();
}

void TCustomNumPopupButton::enterEvent(QEnterEvent*) {
    if (!hoverEnter(this)) return;
    FHover = true;
    UpdateStatus();
}

void TCustomNumPopupButton::leaveEvent(QEvent*) {
    FHover = false;
    UpdateStatus();
}

// ---- TNumLabelEditPopup ----

TNumLabelEditPopup::TNumLabelEditPopup(QWidget* parent) : TCustomNumPopupButton(parent) {
    resize(60, 20);
    // Qt holds back the resize event of a hidden widget until it is shown, so the rectangles for
    // 60 x 20 are set here to be valid before that.
    FLabelRect = QRect(2, 2, 40, 16);
    FButtonRect = QRect(42, 2, 16, 16);
}

TNumLabelEditPopup::~TNumLabelEditPopup() {
    // An edit in progress is dropped without taking its text or restoring the old value. The
    // callbacks go first, since hiding the field could otherwise call back into this dying object.
    if (!FEditing) return;
    TCaptureNumEdit* e = GlobalCaptureNumEdit();
    e->OnExit = nullptr;
    e->OnTabExit = nullptr;
    e->hide();
    e->setParent(nullptr);
    e->setAssociate(nullptr);
}

void TNumLabelEditPopup::setFormatString(const std::string& f) {
    if (f == FFormatString) return;
    FFormatString = f;
    UpdateValues();
}

bool TNumLabelEditPopup::IsPopup() const {
    // The edit is shared, so while it is visible for one of these widgets the others count as busy
    // too.
    return FDown || FForm != nullptr || GlobalCaptureNumEdit()->isVisible();
}

void TNumLabelEditPopup::UpdateValues() {
    UpdateStatus();
    FText = QString::fromStdString(associateText(FAssociate, FFormatString));
    // Needed besides UpdateStatus, which repaints on a change of status and not on a change of
    // text.
    update();
}

void TNumLabelEditPopup::resizeEvent(QResizeEvent*) {
    const int32_t W = width(), H = height();
    // For 60 x 20 this gives a label of 40 x 16 at x = 2 and a button of 16 x 16 at x = 42, with a
    // two-pixel border.
    FLabelRect = QRect(2, 2, W - H, H - 4);
    FButtonRect = QRect(W - H + 2, 2, H - 4, H - 4);
}

void TNumLabelEditPopup::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isUsableControl(this)) return;
    FDown = false;
    const QPoint p = e->position().toPoint();
    // The base handler does its own IsPopup test, so a press while something is open ends there
    // without effect.
    if (FButtonRect.contains(p) || IsPopup()) {
        TCustomNumPopupButton::mousePressEvent(e);
        return;
    }
    FDown = true;
    TCustomNumPopupButton::mousePressEvent(e); // opens nothing while FDown is set
    FDown = false;
    if (!FLabelRect.contains(p) || IsPopup() || FForm) return;
    FOldValue = FAssociate ? FAssociate->Value() : 0;
    TCaptureNumEdit* ed = GlobalCaptureNumEdit();
    ed->setAssociate(FAssociate);
    ed->OnExit = [this](TCustomEditEx&) { EditExit(false, false); };
    ed->OnTabExit = [this](TCaptureNumEdit&, bool shift) { EditExit(true, shift); };
    ed->setFrame(false);
    ed->setFont(font());
    // A MaxLength of zero or less stands for no practical limit.
    ed->setMaxLength(MaxLength > 0 ? MaxLength : 32767);
    ed->setParent(parentWidget());
    // The field is a sibling, not a child, so the label rectangle is moved into the parent's
    // coordinates: with this widget at (100, 50) the field starts at (102, 52).
    ed->setGeometry(FLabelRect.translated(pos()));
    // Must come after setParent, which hides a widget in Qt.
    ed->show();
    ed->raise();
    ed->setText(FText);
    ed->setFocus(Qt::MouseFocusReason);
    ed->EnterCapture();
    ed->setFormatString(FFormatString);
    FEditing = true;
    e->accept();
    DoEditEnter();
}

void TNumLabelEditPopup::EditExit(bool tab, bool shift) {
    TCaptureNumEdit* e = GlobalCaptureNumEdit();
    // Listeners are told first, while the field still holds its text and the model has not yet
    // been written.
    DoEditExit();
    if (FAssociate) {
        if (e->EditResult() == mrOK)
            FAssociate->SetString(nullptr, e->text().toStdString());
        else
            FAssociate->setValue(FOldValue);
    }
    // Unhooked before hide, because losing the focus could otherwise start a second EditExit.
    e->OnExit = nullptr;
    e->OnTabExit = nullptr;
    FEditing = false;
    e->hide();
    e->setParent(nullptr);
    e->setAssociate(nullptr);
    if (!tab) return;
    QPointer<QWidget> next = shift ? TabPrev : TabNext;
    // The press lands in the middle of the neighbour. For a 60 x 20 widget of this class that is
    // (29, 9), inside its label, so its field opens. The shared edit must be hidden by then, or
    // the neighbour's IsPopup would refuse the press.
    if (next) sendPressAt(next, next->rect().center());
}

void TNumLabelEditPopup::DoEditEnter() {
    if (OnEditEnter) OnEditEnter(*this);
}

void TNumLabelEditPopup::DoEditExit() {
    if (OnEditExit) OnEditExit(*this);
}

void TNumLabelEditPopup::paintEvent(QPaintEvent*) {
    if (!isVisible()) return;
    QPainter p(this);
    const QRect r = rect();
    // Hovering gives a sunken edge, dark at the top and left and light at the bottom and right;
    // otherwise the edge blends into the face colour.
    if (FHover) {
        p.setPen(sysColor(COLOR_BTNSHADOW));
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(sysColor(COLOR_BTNHIGHLIGHT));
        p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
        p.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
    } else {
        p.setPen(sysColor(COLOR_BTNFACE));
        // QPainter draws a rectangle outline one pixel wider and taller than its size, hence the
        // -1.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.setPen(sysColor(COLOR_BTNFACE));
    p.drawRect(r.adjusted(1, 1, -2, -2));
    p.fillRect(FLabelRect, sysColor(COLOR_WINDOW));
    p.setPen(sysColor(isEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    p.setFont(font());
    p.drawText(FLabelRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, FText);
    DrawButton(p);
}

void TNumLabelEditPopup::DrawButton(QPainter& p) {
    const QRect b = FButtonRect;
    p.fillRect(b.adjusted(1, 1, -1, -1), sysColor(COLOR_BTNFACE));
    // Both edge colours start out equal, which gives a flat button. Hot makes it look raised, and
    // pushed swaps the same two colours.
    QColor tl = sysColor(COLOR_WINDOW), br = tl;
    if (FStatus == nudHot) {
        tl = sysColor(COLOR_BTNHIGHLIGHT);
        br = sysColor(COLOR_BTNSHADOW);
    } else if (FStatus == nudPushed) {
        tl = sysColor(COLOR_BTNSHADOW);
        br = sysColor(COLOR_BTNHIGHLIGHT);
    }
    p.setPen(tl);
    p.drawLine(b.left(), b.top(), b.right(), b.top());
    p.drawLine(b.left(), b.top(), b.left(), b.bottom());
    p.setPen(br);
    p.drawLine(b.right(), b.top() + 1, b.right(), b.bottom());
    p.drawLine(b.left() + 1, b.bottom(), b.right(), b.bottom());
    // Halves are taken from the width because QRect::center would land a pixel short on even
    // sizes: left 42 and width 16 give 50, not 49.
    const int32_t cx = (b.left() + b.left() + b.width()) / 2, cy = (b.top() + b.top() + b.height()) / 2;
    const QColor ink = sysColor((FStatus == nudInactive || !isEnabled()) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    // A small arrow pointing right: columns of 5, 3 and 1 pixels.
    p.fillRect(QRect(cx - 1, cy - 2, 1, 5), ink);
    p.fillRect(QRect(cx, cy - 1, 1, 3), ink);
    p.fillRect(QRect(cx + 1, cy, 1, 1), ink);
}
