/*
 * Gives dialogs and popups their shared ways of opening and closing. A dialog ends through done()
 * with one of the result numbers. A popup instead watches the whole application between
 * ShowPopUp() and ClosePopUp(): eventFilter() hands events to AppMessage(), and those that close
 * it go through closeWith(), which stores the result before the owner is told. FDown marks that
 * span, and FInModal holds automatic closing back while another modal window is up.
 */
#include "controls/BaseForms.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include "controls/WndBase.h"
#include "platform/Clock.h"
#include "platform/UiServices.h"

TBaseForm::TBaseForm(QWidget* owner, Qt::WindowFlags flags) : QDialog(owner, flags) {
    resize(192, 77);
    QFont f = font();
    chooseUIFont(f, SHIFTJIS_CHARSET);
    setFont(f);
}

// ---- dialogs ----

TDialogBaseForm::TDialogBaseForm(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint) {
    resize(320, 80);
    ButtonOK = new QPushButton("OK", this);
    ButtonCancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
    ButtonOK->setDefault(true);
    ButtonOK->resize(88, 20);
    ButtonCancel->resize(88, 20);
    // The resize event of a hidden widget waits until it is shown, so the first placing is done by
    // hand. Both buttons must exist before placeButtons() runs.
    placeButtons();
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(mrCancelResult); });
    FDialogMode = dmOK; // so that the setter below takes effect
    setDialogMode(dmOKCancel);
}

void TDialogBaseForm::setDialogMode(TDialogMode mode) {
    if (mode == FDialogMode) return;
    FDialogMode = mode;
    ButtonCancel->setVisible(mode == dmOKCancel);
}

// Qt also comes here when the window is closed from its title bar. Calling done() gives the
// callers' Cancel number, 2, where QDialog's own reject() would give 0.
void TDialogBaseForm::reject() {
    done(FDialogMode == dmOK ? mrOK : mrCancelResult);
}

void TDialogBaseForm::ButtonOKClick() {
    // The focus moves first, so a number edit that still holds it commits
    // its text before the dialog closes.
    ButtonOK->setFocus(Qt::OtherFocusReason);
    done(mrOK);
}

void TDialogBaseForm::placeButtons() {
    // Anchored to the top right corner.
    int32_t x = width() - (320 - 216);
    ButtonOK->move(x, 8);
    ButtonCancel->move(x, 40);
}

void TDialogBaseForm::resizeEvent(QResizeEvent* e) {
    TBaseForm::resizeEvent(e);
    placeButtons();
}

// ---- popups ----

TPopupBaseForm::TPopupBaseForm(QWidget* owner)
    : TBaseForm(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QString::fromUtf8(PRODUCT_CAPTION));
    resize(200, 80);
}

// Destroying an open popup stops the watching but does not call OnPopupClose.
TPopupBaseForm::~TPopupBaseForm() {
    if (FDown) qApp->removeEventFilter(this);
    disconnect(FStateWatch);
    FDown = false;
}

void TPopupBaseForm::ShowPopUp(int32_t x, int32_t y, std::optional<TRect> anchor) {
    if (FDown) return;
    if (FDragClose) {
        FDragging = true;
        QPoint c = mapFromGlobal(QCursor::pos());
        FLastPos = TPoint{c.x(), c.y()};
        FLastTime = timeGetTime();
    }
    // The owner's handler runs while Down() is still false and before any event is watched.
    DoPopupOpen();
    FDown = true;
    FPopupResult = 0;
    qApp->installEventFilter(this);
    FStateWatch =
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s != Qt::ApplicationActive) AppDeactivate();
        });
    // Comes before width() and height() are read, so an override may still resize the form.
    LoadSettings();
    QPoint cur = QCursor::pos();
    TRect r{x, y, x + width(), y + height()};
    if (anchor)
        placePopupRect(r, TPoint{cur.x(), cur.y()}, *anchor);
    else
        fitRectToMonitor(r, TPoint{cur.x(), cur.y()});
    move(r.x0, r.y0);
    show();
    move(r.x0, r.y0); // holds the position once the window exists
    FPopupResult = 0;
}

// The filter and the state watch go before hide(), so events caused by hiding can't close the
// popup a second time. FDown is cleared before the owner is told, which lets its handler call
// ShowPopUp() again. Called directly, without closeWith(), this leaves the result at 0.
void TPopupBaseForm::ClosePopUp() {
    qApp->removeEventFilter(this);
    disconnect(FStateWatch);
    hide();
    FDown = false;
    DoPopupClose();
}

void TPopupBaseForm::DoPopupOpen() {
    if (OnPopupOpen) OnPopupOpen(*this);
}

void TPopupBaseForm::DoPopupClose() {
    if (OnPopupClose) OnPopupClose(*this);
}

bool TPopupBaseForm::modalUp() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != this;
}

void TPopupBaseForm::closeWith(int32_t result) {
    FPopupResult = result;
    ClosePopUp();
}

void TPopupBaseForm::AppDeactivate() {
    // A modal window opened over the popup, such as a message box, must not make it close.
    FInModal = modalUp();
    if (!FInModal && FDown) closeWith(mrOK);
}

bool TPopupBaseForm::AppShortCut() {
    return !FInModal;
}

void TPopupBaseForm::AppMessage(QObject* target, QEvent* e) {
    FInModal = modalUp();
    if (FInModal) return;
    switch (e->type()) {
    case QEvent::KeyPress: {
        // The same key event visits the widget and then its parents; only its
        // first delivery counts.
        if (!target->isWidgetType()) return;
        int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            closeWith(mrOK);
        else if (key == Qt::Key_Escape)
            closeWith(mrCancelResult);
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return;
        // The time runs from ShowPopUp(). With the default of 1000, a release after 1200 ms closes
        // the popup, while one after 300 ms leaves it open and turns FDragClose off, for later
        // showings too until it is set again.
        if (FDragClose && FDragging && timeGetTime() - FLastTime >= FDragCloseTime)
            closeWith(mrOK);
        else
            FDragClose = false; // a quick click: the popup stays until another closing event
        break;
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton && m->button() != Qt::RightButton) return;
        // Both the frame and the pointer are in screen coordinates; a press on the popup itself is
        // left to its widgets.
        if (!frameGeometry().contains(m->globalPosition().toPoint())) closeWith(mrOK);
        break;
    }
    default:
        break;
    }
}

bool TPopupBaseForm::eventFilter(QObject* target, QEvent* e) {
    if (!FDown) return false;
    // Qt sends ShortcutOverride ahead of the key press, so it is let through and the key still
    // reaches AppMessage() as a KeyPress. Only Shortcut itself can be swallowed, and FInModal is
    // refreshed first because AppShortCut() decides by it.
    if (e->type() == QEvent::Shortcut || e->type() == QEvent::ShortcutOverride) {
        FInModal = modalUp();
        return e->type() == QEvent::Shortcut && AppShortCut();
    }
    AppMessage(target, e);
    return false;
}
