// Where keys, wheel turns, dropped files and the tablet go. Qt delivers
// tablet packets to the widget under the pen, so the document window there
// paints them itself; the main window opens the tablet only while the
// program is the active application, and sends the keys pressed over the
// frame (the main window, its document area, a floating pane) to the active
// document window.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QUrl>
#include <QWheelEvent>

#include "app/MainForm.h"
#include "app/shortCutDispatch.h"
#include "app/shortCutManager.h"
#include "palette/ToolForm.h"
#include "panes/DockFloat.h"
#include "platform/UiServices.h"
#include "platform/VirtualKeys.h"
#include "platform/qt/QtKeys.h"
#include "platform/qt/QtUiServices.h"
#include "platform/qt/msgBox.h"
#include "view/DrawWin.h"
#include "view/WinTab32.h"

namespace {
// F10 opens the menu bar: Windows sends it as a system key.
constexpr int32_t kVkF10 = vk::F1 + 9;
// The focused widget takes typed text (an edit gets its keys).
bool isEditWidget(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           (w && w->inherits("TNumEdit"));
}
bool isPageWidget(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QTabWidget*>(w)) return true;
    return false;
}
} // namespace

bool TMainForm::openTablet() {
    if (bDisableTablet || !m_tablet || !m_tablet->isEnable()) return false;
    if (m_tablet->isOpened()) m_tablet->Close();
    m_tabletOpen = m_tablet->Open(reinterpret_cast<uintptr_t>(this));
    return m_tabletOpen;
}

void TMainForm::closeTablet() {
    if (m_tablet && m_tablet->isEnable()) m_tablet->Close();
    m_tabletOpen = false;
}

TWinTab32* TMainForm::tablet() {
    // A dragged tool-bar band takes the pen for itself.
    if (FMoveControlBand) return nullptr;
    return m_tablet && m_tablet->isOpened() ? m_tablet.get() : nullptr;
}

bool TMainForm::isDrawTargetWindow(QObject* o) const {
    TDrawWindow* ac = AC();
    return o == this || o == m_area || o == m_area->viewport() || (ac && o == ac) ||
           qobject_cast<QMdiSubWindow*>(o) != nullptr;
}

bool TMainForm::isPropagatedKey(QObject* target, const QKeyEvent& e) {
    // Qt hands a key that a widget left alone on to its parent, and each
    // step passes this filter again; the key was routed at the first one.
    // The same event object goes up to a strict ancestor of its last target.
    QWidget* to = target->isWidgetType() ? static_cast<QWidget*>(target) : nullptr;
    const SRoutedKey now{&e, e.type(), e.key(), e.modifiers(), e.timestamp(), to};
    const SRoutedKey& was = m_routedKey;
    const bool again = to && was.target && to != was.target && now.event == was.event &&
                       now.type == was.type && now.key == was.key && now.modifiers == was.modifiers &&
                       now.timestamp == was.timestamp && to->isAncestorOf(was.target);
    m_routedKey = now;
    return again;
}

bool TMainForm::routeKey(QObject* target, QKeyEvent& e) {
    // A click in a floating window of the palette makes it the active
    // window; the artist's keys must still reach the document then. A dialog
    // or a popup is not one of them and keeps its keys.
    const bool paletteActive = m_floatManager && m_floatManager->HasWindow(QApplication::activeWindow());
    if ((!paletteActive && !isDrawTargetWindow(target)) || isPropagatedKey(target, e)) return false;
    const bool press = e.type() == QEvent::KeyPress;
    // The palette counts the keys down: every press is hooked first and
    // every release unhooked last, whoever takes the key. An auto-repeat
    // arrives as a release and a press of its own; it neither releases the
    // key nor presses it again.
    const bool alt = e.modifiers() & Qt::AltModifier;
    if (press && !alt && !e.isAutoRepeat() && m_toolForm) m_toolForm->HookKey();
    const bool taken = routeKeyToTargets(target, e);
    if (!press && !e.isAutoRepeat() && m_toolForm) m_toolForm->UnhookKey();
    return taken;
}

bool TMainForm::routeKeyToTargets(QObject* target, QKeyEvent& e) {
    TDrawWindow* w = AC();
    if (w && w->isStrokingNow() && !w->m_eventPlaying) return false;
    // The edited text takes its keys before any shortcut or tool key.
    if (w && w->isTextEditing() && w->textWndProc(e)) return true;
    QWidget* focus = QApplication::focusWidget();
    const bool repeat = e.isAutoRepeat();
    if (!repeat) {
        if (isEditWidget(focus)) return false;
        if (isPageWidget(focus) && (e.modifiers() & Qt::ControlModifier) && e.key() == Qt::Key_Tab)
            return false;
    }
    const int32_t key = virtualKeyOfKeyEvent(e);
    if (key == 0) return false;
    const bool alt = e.modifiers() & Qt::AltModifier;
    const bool press = e.type() == QEvent::KeyPress;
    if (press) {
        const TActionUpdate update = [this](QAction* act) {
            updateAction(eMainAction(m_actionList.indexOf(act)));
        };
        if (alt || key == kVkF10) {
            if (executeShortCutKeyAlt(m_shortCuts.get(), m_actionList, uint16_t(key),
                                      GetKeyState(vk::SHIFT) < 0, alt, GetKeyState(vk::CONTROL) < 0, update))
                return true;
            // The shortcut editor takes the keys while it is open.
            if (m_shortCuts && m_shortCuts->active) return false;
        } else if (executeShortCutKey(m_shortCuts.get(), m_actionList, uint16_t(key), update)) {
            return true;
        }
    }
    const uint32_t data = repeat ? 0x40000000u : 0;
    if (press) {
        // The document window's own keys come before the palette's; a window
        // with the focus answers them itself when the key reaches it.
        if (w && target != w) {
            const bool taken = alt ? w->checkSysKeydownAccelarator(uint32_t(key), data)
                                   : w->checkKeyboardAccelarator(uint32_t(key), data);
            if (!repeat) w->UpdateControls();
            if (taken) return true;
        } else if (w && !alt && w->checkKeyboardAccelarator(uint32_t(key), data)) {
            return true;
        }
        if (!m_toolForm) return false;
        uint16_t shift = 0;
        if (e.modifiers() & Qt::ShiftModifier) shift |= ssShift;
        if (e.modifiers() & Qt::ControlModifier) shift |= ssCtrl;
        if (alt) shift |= ssAlt;
        return m_toolForm->ProcessKey(uint32_t(key), shift);
    }
    if (!w || target == w) return false;
    const bool taken = w->checkSysKeyupAccelarator(uint32_t(key), data);
    w->UpdateControls();
    return taken;
}

bool TMainForm::routeWheel(QObject*, QWheelEvent& e) {
    // With an edit focused a wheel turn changes nothing anywhere.
    return isEditWidget(QApplication::focusWidget()) || isPageWidget(QApplication::focusWidget())
               ? (e.accept(), true)
               : false;
}

namespace {

// The hint of this widget goes to the main window's hint panel: it belongs
// to that window or to one of the palette's floating windows. A popup
// menu's items report for the window that opened the menu.
bool hintGoesTo(const QWidget* w, const QWidget* main) {
    const QWidget* win = w->window();
    while (qobject_cast<const QMenu*>(win) && win->parentWidget()) win = win->parentWidget()->window();
    return win == main || dynamic_cast<const TDockFloatForm*>(win);
}

} // namespace

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (routeKey(watched, static_cast<QKeyEvent&>(*e))) return true;
        break;
    case QEvent::Wheel:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this &&
            routeWheel(watched, static_cast<QWheelEvent&>(*e)))
            return true;
        break;
    case QEvent::MouseButtonDblClick:
        // A double click on the empty document area opens a file.
        if (watched == m_area->viewport() && m_area->subWindowList().isEmpty()) {
            openFileDialog();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        if (watched == statusBar() && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            StatusBarMouseDown(int32_t(static_cast<QMouseEvent*>(e)->position().x()));
        break;
    case QEvent::Resize:
        if (watched == statusBar()) StatusBarResize();
        break;
    case QEvent::StatusTip:
        // A hovered menu item or control of this window or of the palette's
        // floating windows: its hint goes to the hint panel (an item without
        // one clears it), never over the whole status bar.
        if (watched->isWidgetType() && hintGoesTo(static_cast<QWidget*>(watched), this)) {
            AppHint(static_cast<QStatusTipEvent*>(e)->tip());
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, e);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
    std::vector<std::string> paths;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
    e->acceptProposedAction();
    openDroppedFiles(paths);
}

void TMainForm::openDroppedFiles(const std::vector<std::string>& paths) {
    TWaitCursor wait;
    for (const std::string& p : paths) {
        if (!checkFileExists(p, true)) continue;
        if (!openFile(p)) showWarning("画像ファイルを開くことができませんでした\r    path = " + p);
    }
    raise();
    activateWindow();
}
