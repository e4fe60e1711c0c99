// The Window menu's palette panes: which pane an item stands for, and
// folding or showing it.
#include <QEvent>
#include <QWindowStateChangeEvent>

#include "app/MainForm.h"
#include "palette/ToolForm.h"
#include "panes/DockFloat.h"
#include "panes/QsDockView.h"

namespace {

struct SPaneAction {
    eMainAction action;
    TToolPaneKind pane;
};

constexpr SPaneAction kPaneActions[] = {
    {actShowCtrlWindow, tpOption},         {actShowPreviewWindow, tpNavigator},
    {ActShowInfomationView, tpInfomation}, {ActShowEventView, tpEvent},
    {actShowColorWindow, tpColor},         {actShowPalWindow, tpSwatch},
    {actShowPenMtdList, tpBrushList},      {actShowLayerWindow, tpLayer},
    {actShowSelectWindow, tpMask},         {ActShowLoupeWindow, tpLoupe},
    {actShowPenNibList, tpNibList},        {actShowRulerWindow, tpRuler},
};

} // namespace

TQsDockView* TMainForm::paletteView(eMainAction a) const {
    if (!m_toolForm) return nullptr;
    for (const SPaneAction& p : kPaneActions)
        if (p.action == a) return m_toolForm->PaneOf(p.pane);
    return nullptr;
}

void TMainForm::togglePane(eMainAction a) {
    TQsDockView* v = paletteView(a);
    if (!v || !m_floatManager) return;
    if (!v->DockFloatForm()) {
        if (TDockFloatForm* w = m_floatManager->AddForm()) {
            w->DockView(0, v);
            w->ShowMM();
        }
    } else {
        // A shown pane folds its group to the tab strip and keeps its tab; a
        // folded, hidden or covered one unfolds its group and comes to the
        // front of it.
        const bool shown = v->DisplayState() == ddsDisplay;
        if (TDockViewManager* group = v->DockViewManager()) group->setCollapsed(shown);
        if (!v->Collapsed()) v->setDisplay(true);
    }
    updateActions();
}

void TMainForm::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || !m_floatManager) return;
    const bool was = static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized;
    if (isMinimized() && !was)
        m_floatManager->Minimize();
    else if (!isMinimized() && was)
        m_floatManager->Restore();
}
