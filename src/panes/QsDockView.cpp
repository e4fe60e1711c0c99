/*
 * Qt events are turned here into the pane's callbacks, each tested before the call so that an
 * unset one is skipped. Menu hovers pass through MenuSelect, and wheel events through RouteWheel,
 * whose result decides whether Qt offers the event to the parent widget.
 */
#include "panes/QsDockView.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QWheelEvent>

#include "controls/LoupeCtrl.h"
#include "panels/QsLV.h"

TQsDockView::TQsDockView(QWidget* owner) : TCustomDockView(owner) {}

void TQsDockView::SetViewParam(const TDockFloatViewParam& param) {
    setGeometry(x(), y(), param.Width, param.Height);
    setDisplay(param.Visible);
}

void TQsDockView::GetViewParam(TDockFloatViewParam& param) const {
    const TDockFloatForm* form = DockFloatForm();
    // Manager index 0 gives ParentForm -1 and index 1 gives 0; -2 means there is no manager.
    const TDockFloatManager* m = DockFloatManager();
    // The palette window is the manager's window 0, so floating windows
    // count from 0 after it.
    param.ParentForm = m ? m->IndexOf(form) - 1 : -2;
    param.ParentPane = form && DockViewManager() ? form->IndexOf(DockViewManager()) : -1;
    param.ViewIndex = DockViewManager() ? DockViewManager()->IndexOf(this) : -1;
    param.Visible = Display();
    param.Width = width();
    param.Height = height();
}

void TQsDockView::ResetBounds() {
    setGeometry(x(), y(), minimumWidth(), minimumHeight());
}

void TQsDockView::SetPopupMenu(QMenu* menu) {
    // Compared before the base call below, so setting the current menu again adds no second set of
    // connections.
    if (menu && menu != PopupMenu()) {
        QObject::connect(menu, &QMenu::aboutToShow, this, [this] {
            if (OnEnterMenuLoop) OnEnterMenuLoop(this);
        });
        QObject::connect(menu, &QMenu::aboutToHide, this, [this] {
            if (OnExitMenuLoop) OnExitMenuLoop(this);
        });
        QObject::connect(menu, &QMenu::hovered, this, [this](QAction* a) {
            bool ok = false;
            const int32_t id = a->data().toInt(&ok);
            // Actions whose data is not an integer are skipped.
            if (ok) MenuSelect(id);
        });
    }
    TCustomDockView::SetPopupMenu(menu);
}

void TQsDockView::MenuSelect(int32_t itemId) {
    // Only the layer pane reports the item under the cursor (its menu lists
    // the layers).
    if (Tag == 8 && itemId > 0 && OnMenuItemSelect) OnMenuItemSelect(this, itemId - 1000);
}

bool TQsDockView::RouteWheel(Qt::KeyboardModifiers mods, int32_t delta, QPoint global) {
    if (DisplayState() != ddsDisplay) return false;
    // An edit box being typed in, or a page control, keeps the wheel.
    QWidget* focus = QApplication::focusWidget();
    // Focus counts application-wide, even outside this pane.
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTabWidget*>(focus)) return false;
    QWidget* deepest = childAt(mapFromGlobal(global));
    // Climbs from the innermost child, which is null over bare pane, and stops at the first list
    // or preview.
    for (QWidget* w = deepest; w && w != this; w = w->parentWidget()) {
        // The list's answer is final: even on false, OnMoueWheel is not called.
        if (auto* lv = dynamic_cast<TQsListView*>(w)) return lv->Scroll(mods, delta, global);
        if (auto* pv = dynamic_cast<TPreviewControl*>(w)) {
            pv->Scroll(mods, delta, global);
            // The preview has scrolled, yet the event still goes on to the parent.
            return false;
        }
    }
    if (OnMoueWheel && rect().contains(mapFromGlobal(global))) {
        OnMoueWheel(mods, delta, global);
        return true;
    }
    return false;
}

void TQsDockView::wheelEvent(QWheelEvent* e) {
    // Qt's angleDelta is in eighths of a degree, so a common 15-degree notch gives 120.
    if (RouteWheel(e->modifiers(), e->angleDelta().y(), e->globalPosition().toPoint()))
        e->accept();
    else
        e->ignore();
}

void TQsDockView::resizeEvent(QResizeEvent* e) {
    TCustomDockView::resizeEvent(e);
    if (OnResize) OnResize(this);
}
