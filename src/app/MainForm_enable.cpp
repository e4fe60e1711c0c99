// The enabling rules of the main window's actions, run when the application
// is idle and again before an action runs: the gates the rules read are
// gathered from the live windows and documents, and each rule's answer is
// laid onto its action.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include <chrono>

#include "app/MainForm.h"
#include "app/actionRules.h"
#include "document/Layer.h"
#include "palette/ToolForm.h"
#include "panes/QsDockView.h"
#include "platform/qt/Clipboard.h"
#include "platform/qt/PrintService.h"
#include "rulers/rulerData.h"
#include "rulers/rulerMngr.h"
#include "settings/appPrf.h"
#include "text/fontTextEditor.h"
#include "view/DrawWin.h"

namespace {

// Actions are brought up to date at most this often while the program is busy.
constexpr int64_t kActionUpdateDelayMs = 10;

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool anyAvailable(std::initializer_list<eMainAction> actions) {
    for (eMainAction a : actions)
        if (mainCommandAvailable(a)) return true;
    return false;
}

// The print service answers without listing the system's queues, so it is
// asked at every update.
bool printerInstalled() {
    return printService().hasPrinter();
}

void collectDocumentGates(TDrawWindow& w, SActionGates& g) {
    TPaper& P = *w.paper;
    g.ac = true;
    g.view = w.canChangeView();
    const QMdiSubWindow* frame = w.frame();
    g.maximized = frame && frame->isMaximized();
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < 2; ++c) {
            g.edit[a][c] = w.canAcceptEditCmd(a != 0, false, false, c != 0);
            g.mask[a][c] = g.edit[a][c] && w.canAcceptMaskCmd(a != 0, false, false, c != 0);
        }

    // While a text is typed on the canvas the editor answers the Edit
    // menu; a free transform runs while the document shows its preview.
    g.textEditing = w.isTextEditing();
    if (const TFontTextEditor* e = g.textEditing ? P.customTextEditor() : nullptr) {
        g.textUndoCount = e->getUndoCount();
        g.textRedoCount = e->getRedoCount();
        g.textSelCount = e->getSelectCount();
    }
    g.freeTransform = P.freeTransformer() != nullptr;

    g.canSave = w.canSave();
    // Revert reads the file again, a picture without a save path included.
    g.hasFileName = !w.openedFrom().empty();
    g.modified = P.isModified();
    g.canUndo = w.canUndo();
    g.canRedo = w.canRedo();
    g.recording = w.isEventRecording();
    g.canSaveEvent = w.canSaveEvent();
    g.playing = w.m_eventPlaying;
    g.playPaused = w.isEventPlayPaused();
    g.supportPlayPause = w.supportEventPlayPause();
    g.canZoomAuto = w.CanZoomAuto();
    g.flipHorizontal = w.view.FViewFlipHorizontal;
    g.smoothZoom = w.m_bSmoothZoom;
    g.snap = w.bSnap;
    g.snapGrid = w.FSnapType == sntSnapGrid;
    g.snapRuler = w.FSnapType == sntSnapRuler;

    g.networkMode = P.paperMode() == PM_NETWORK;
    g.single = !P.SelectedMultipleLayers();
    const int32_t active = P.ActiveLayer();
    if (const CLayerData* l = P.getActiveLayerData()) {
        g.raster = l->LayerType() == ltRaster;
        g.activeIsSet = l->LayerType() == ltSetEnd; // a set is active through its end marker
        g.activeIsText = l->LayerType() == ltText;
        g.activeVisible = l->Visible();
    }
    g.alpha = w.canEditActiveLayerAlpha();
    g.activeExtends = P.ActiveLayerHasExtendSize();
    g.canLayerAdd = P.CanLayerAdd(-1);
    g.canLayerDelete = P.CanLayerDelete();
    g.canSplitWithMask = P.canSplitLayerWithMask();
    g.canDeleteWithSelect = P.hasActiveMaskImage() && P.isMaskEnabled() && !w.isInKeyOnly();
    g.selectedClipped = P.SelectedLayersIsCliped();
    g.clippingGroup = P.isClippingGroup(active);
    g.canMaskProtect = w.canMaskProtect();
    g.selectedProtected = w.SelectedLayersIsProtectedMask();
    g.canCombLower = P.CanLayerCombLower(active);
    g.canGroupIn = P.canGroup(true, true);
    g.canGroupOut = P.canGroup(false, true);
    g.canGroupBind = P.canLayerGroupBind(active);
    g.canGroupDel = P.canGroupDelLayers(active);
    g.layerCount = P.MaxLayerIndex() + 1;
    g.visibleLayerCount = P.getVisibleLayerCount();
    g.maskCount = P.getMaskCount();
    g.activeMask = P.getActiveMaskData() != nullptr;
    g.activeMaskExtends = P.isActiveMaskExtend();
    g.maskEnabled = P.isMaskEnabled();
    g.maskVisible = P.isMaskVisible();
    g.canvasColorShown = P.isCanvasColorVisible();
    g.gridVisible = P.isVisibleGrid();
    if (const TRulerMngr* rulers = P.rulers()) {
        g.rulerCount = rulers->Count();
        const TRulerData* r = rulers->getRulerData(rulers->activeIndex());
        g.canUseRuler = r && r->visible();
    }
}

SActionGates collectActionGates(TMainForm& f) {
    SActionGates g;
    g.file = f.canAcceptFileCmd();
    g.windowCount = int32_t(f.drawWindows().size());
    g.eventWait = appProfile().eventWait;
    // The palette's window, and each pane shown in its window.
    g.toolBoxVisible = f.toolForm() && f.toolForm()->isVisible();
    constexpr eMainAction kPaneItems[kActionPaneCount] = {
        actShowCtrlWindow,   actShowPreviewWindow, ActShowInfomationView, ActShowEventView,
        actShowColorWindow,  actShowPalWindow,     actShowPenMtdList,     actShowLayerWindow,
        actShowSelectWindow, ActShowLoupeWindow,   actShowPenNibList,     actShowRulerWindow};
    for (int32_t i = 0; i < kActionPaneCount; ++i) {
        const TQsDockView* v = f.paletteView(kPaneItems[i]);
        g.paneShown[i] = v && v->DisplayState() == ddsDisplay;
    }
    if (const QToolBar* bar = f.findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        g.toolBarVisible = bar->isVisible();
    g.lastFilter = f.m_hasLastFilter;
    if (g.lastFilter) g.lastFilterName = filterNameOfAction(f.m_lastFilter);
    if (anyAvailable({ActFilePrinterSetup, ActFilePrintPreview, ActFilePrint}))
        g.printer = printerInstalled();

    TDrawWindow* w = f.AC();
    if (w && w->paper) collectDocumentGates(*w, g);
    if (anyAvailable({ActFileNewFromCB, ActEditPasteNew})) {
        g.clipImage = clipHasImage(&f);
        g.clipTextOrImageFile = g.textEditing && clipHasTextOrImageFile(&f);
    }
    return g;
}

void applyActionState(QAction& act, const SActionState& s) {
    if (act.isVisible() != s.visible) act.setVisible(s.visible);
    if (act.isEnabled() != s.enabled) act.setEnabled(s.enabled);
    if (s.checkable) {
        if (!act.isCheckable()) act.setCheckable(true);
        if (act.isChecked() != s.checked) act.setChecked(s.checked);
    }
    if (!s.caption.empty()) {
        // The key of the command stays behind the tab.
        const QString old = act.text();
        const qsizetype tab = old.indexOf(QLatin1Char('\t'));
        const QString text = QString::fromStdString(s.caption) + (tab < 0 ? QString() : old.mid(tab));
        if (text != old) act.setText(text);
    }
}

// A submenu opens only when something in it can run: its own item is
// enabled exactly when one of its visible items is (submenus counted by
// the same rule). Answers whether m holds such an item.
bool enableSubmenus(QMenu& m) {
    bool any = false;
    for (QAction* a : m.actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        if (QMenu* sub = a->menu()) {
            const bool on = enableSubmenus(*sub);
            if (a->isEnabled() != on) a->setEnabled(on);
            any = any || on;
        } else {
            any = any || a->isEnabled();
        }
    }
    return any;
}

} // namespace

void TMainForm::updateActions() {
    const SActionGates g = collectActionGates(*this);
    for (uint16_t i = 0; i < kMainActionCount; ++i)
        applyActionState(*m_actions[i], actionState(eMainAction(i), g));
    for (QAction* top : menuBar()->actions())
        if (QMenu* m = top->menu()) enableSubmenus(*m);
    m_actionsUpdatedAt = nowMs();
}

void TMainForm::updateAction(eMainAction a) {
    applyActionState(*m_actions[a], actionState(a, collectActionGates(*this)));
}

void TMainForm::idleUpdateActions() {
    if (m_destroying) return;
    // The idle right after a catch-up is the catch-up's own: the actions are
    // current, and arming again would keep the program from ever resting.
    if (m_actionsCaughtUp) {
        m_actionsCaughtUp = false;
        return;
    }
    const int64_t since = nowMs() - m_actionsUpdatedAt;
    if (m_actionsUpdatedAt < 0 || since >= kActionUpdateDelayMs) {
        updateActions();
        return;
    }
    // Too soon after the last update: the rest of the delay brings it.
    if (!m_actionTimer) {
        m_actionTimer = new QTimer(this);
        m_actionTimer->setSingleShot(true);
        connect(m_actionTimer, &QTimer::timeout, this, [this] {
            if (m_destroying) return;
            updateActions();
            m_actionsCaughtUp = true;
        });
    }
    if (!m_actionTimer->isActive()) m_actionTimer->start(int(kActionUpdateDelayMs - since));
}

void TMainForm::installIdleHandler() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || m_idleHandlerInstalled) return;
    m_idleHandlerInstalled = true;
    // The loop is about to wait for messages: the application is idle. While
    // the handler is not done (playback runs) the loop keeps turning.
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this, dispatcher] {
        if (!AppIdle()) dispatcher->wakeUp();
    });
}
