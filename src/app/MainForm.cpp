// The main window as an object: what its creation sets up and in which
// order, the one-time set-up at the first activation, closing, modal
// dialogs, the document windows it makes and its placement.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "app/Main.h"
#include "app/MainForm.h"
#include "app/mainCommands.h"
#include "app/shortCutManager.h"
#include "app/uiLibrary.h"
#include "controls/ScreenImage.h"
#include "events/evntMngr.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/gradMngr.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"
#include "paint/presetFolders.h"
#include "palette/ToolForm.h"
#include "panels/LayerListView.h"
#include "panels/PresetLV.h"
#include "panes/DockFloat.h"
#include "panes/QsDockView.h"
#include "platform/qt/fileDialogs.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/WinTab32.h"

namespace {
TMainForm* g_mainForm = nullptr;
}

TMainForm* mainForm() {
    return g_mainForm;
}

TMainForm::TMainForm(IMainFormDialogs* dialogs, IEventPlayback* playback) {
    setObjectName(QStringLiteral("MainForm"));
    // The controls of every window draw with these; they live as long as the
    // main window does.
    acquireUiLibrary();
    m_putContext = std::make_unique<SPutContext>();
    m_putScope = std::make_unique<CPutContextScope>(*m_putContext);
    if (!dialogs) m_ownDialogs = std::make_unique<TMainFormDialogs>();
    if (!playback) m_ownPlayback = std::make_unique<TNoEventPlayback>();
    m_dialogs = dialogs ? dialogs : m_ownDialogs.get();
    m_playback = playback ? playback : m_ownPlayback.get();

    setMainCaption(productCaption);
    m_area = new QMdiArea(this);
    m_area->setObjectName(QStringLiteral("MDIClient"));
    m_area->installEventFilter(this);
    m_area->viewport()->installEventFilter(this);
    setCentralWidget(m_area);
    connect(m_area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
        // The palette's keys, temporary tools and brush follow the window
        // the user works in.
        TDrawWindow* w = AC();
        if (m_toolForm && w && w->paper && w->paper->isReady() && m_toolForm->window() != w)
            m_toolForm->SetWindow(w);
        UpdateEnable(true);
    });

    // The brush the user paints with until the tool palette keeps one.
    createBrush();
    createGradients();
    createActions();
    createMenus();
    m_shortCuts = std::make_unique<CShortCutMngr>(appProfile().presetPath);

    // The documents made from now on ask this window for their number, brush
    // and settings.
    m_prevHost = setDrawWinHost(this);
    m_prevPaperHost = setPaperHost(this);
    g_mainForm = this;

    const CAppProfile& prf = appProfile();
    m_tablet = std::make_unique<TWinTab32>(!prf.ignoreTablet, prf.tabletType);
    openTablet();

    bDisableTablet = false;
    eventCapTime = 0;
    bMenuLoop = false;
    appProfile().appVerID = 30;
    firstActivate = true;
    m_lastStroke = 0;
    setAcceptDrops(true);

    restorePosition(prf);

    FStatusType = stSize;
    createStatusBar();
    createStatusMenus();
    outputStatusTabletType(prf.tabletType);
    outputStatusTabletMode(prf.DrawToolMode);
    m_timer1 = new QTimer(this);
    m_timer1->setInterval(250);
    connect(m_timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    m_timer1->start();
    m_eventTimer = new QTimer(this);
    m_eventTimer->setInterval(10);
    connect(m_eventTimer, &QTimer::timeout, this, &TMainForm::EventTimerTimer);
    m_eventTimer->start();

    m_documentCounter = 0;
    appProfile().collectWindowLayout = [this](CAppProfile& p) { savePosition(p); };
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            AppActivate();
        else
            AppDeactivate();
    });
}

TMainForm::~TMainForm() {
    m_destroying = true;
    qApp->removeEventFilter(this);
    // The document windows go first: they still talk to their host, which
    // names no active window from now on.
    for (QMdiSubWindow* s : m_area->subWindowList()) {
        delete s->widget();
        delete s;
    }
    destroyToolForm();
    closeTablet();
    m_tablet.reset();
    appProfile().collectWindowLayout = nullptr;
    setDrawWinHost(m_prevHost);
    setPaperHost(m_prevPaperHost);
    if (g_mainForm == this) g_mainForm = nullptr;
    m_putScope.reset();
    releaseUiLibrary();
}

void TMainForm::createBrush() {
    m_stroke = std::make_unique<TStroke>(1);
    m_render4 = std::make_unique<CPenRender>(m_stroke.get(), false);
    m_render5 = std::make_unique<CPenRender5>(m_stroke.get(), false);
    SPenParam pp{};
    initPenParam(pp, 6.0f);
    m_render4->changePenParam(pp);
    m_render5->changePenParam(pp);
    m_render4->changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
    m_render5->changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
    m_stroke->m_drawMode = DM_PEN;
    m_stroke->m_penWidth = 6.0f;
    m_stroke->m_drawColor = 0x00000000u;
    m_render4->updatePenColor();
    m_render5->updatePenColor();
}

int32_t TMainForm::undoMax() {
    // 0 keeps no undo steps, as the user asked; only a value no setting can
    // mean falls back to the default depth.
    const int32_t n = appProfile().undoMax;
    return n >= 0 ? n : 100;
}

bool TMainForm::titleFullpath() {
    return appProfile().titleFullpath;
}

namespace {
CEventMngr* playingRecorder(const TPaper& p) {
    CEventMngr* m = p.recorder();
    return m && m->isPlaying() ? m : nullptr;
}
} // namespace

TStroke* TMainForm::activeStroke(const TPaper& p) {
    CEventMngr* m = playingRecorder(p);
    return m ? m->playStroke : GetStroke();
}

CPenRender* TMainForm::activePenRender(const TPaper& p) {
    CEventMngr* m = playingRecorder(p);
    if (m) return m->playPenRender.get();
    return m_toolForm ? m_toolForm->PenRender() : m_render4.get();
}

CPenRender5* TMainForm::activePenRender5(const TPaper& p) {
    CEventMngr* m = playingRecorder(p);
    if (m) return m->playPenRender5.get();
    return m_toolForm ? m_toolForm->PenRender5() : m_render5.get();
}

TStroke* TMainForm::GetStroke() {
    return m_toolForm ? m_toolForm->Stroke() : m_stroke.get();
}

IToolPalette* TMainForm::toolPalette() {
    return m_toolForm;
}

void TMainForm::switchPaintLevel(ePaintLevel level) {
    paintLevel = level;
    if (TDrawWindow* w = AC(); w && w->paper) w->paper->switchPaintLevel(level);
}

void TMainForm::toggleToolWindows() {
    if (!m_floatManager) return;
    m_floatManager->setMinimized(!m_floatManager->Minimized());
}

namespace {
// The palette's questions to the main window.
class TMainToolHost : public IToolFormHost {
public:
    explicit TMainToolHost(TMainForm& form) : m_form(form) {}
    void switchPaintLevel(ePaintLevel level) override { m_form.switchPaintLevel(level); }
    uint16_t keyOfToolDetail(TToolDetail d) const override {
        const CShortCutMngr* k = m_form.shortCutMngr();
        return k ? k->getKeyByToolDetail(d) : 0;
    }
    TToolDetail nextToolDetail(TToolKind kind, TToolDetail d) const override {
        const CShortCutMngr* k = m_form.shortCutMngr();
        return k ? k->getNextTool(kind, d) : d;
    }
    int32_t commandFromKey(int32_t vkey, bool shift, bool alt, bool ctrl) override {
        return m_form.commandFromKey(vkey, shift, alt, ctrl);
    }
    void toggleToolWindows() override { m_form.toggleToolWindows(); }
    QAction* mainAction(const char* name) const override {
        for (QAction* a : m_form.actionList())
            if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    QRect clientScreenRect() const override {
        const QMdiArea* area = m_form.mdiArea();
        const QRect r(area->mapToGlobal(QPoint(0, 0)), area->size());
        // A window opened maximised may not have that size from the window
        // manager yet when the palette lays itself out beside the canvas:
        // the area is where it will be, inside the screen's free space with
        // the same menu, bars and frame around it.
        const QScreen* s = m_form.screen();
        if (!m_form.isMaximized() || !s) return r;
        const QRect frame = m_form.frameGeometry();
        return s->availableGeometry().adjusted(r.left() - frame.left(), r.top() - frame.top(),
                                               r.right() - frame.right(), r.bottom() - frame.bottom());
    }
    std::string askPresetPath(TOpenFilterType kind) override {
        std::string path;
        return ExecOpenFilterDialog(path, kind, std::string(), nullptr, nullptr, &m_form) ? path
                                                                                          : std::string();
    }
    // The layer keys go through the layer pane, as its own drags and clicks
    // do: the change is recorded, undoable and replayed like theirs.
    void moveActiveLayer(int32_t dir) override {
        TLayerListView* list = layerList();
        if (!list) return;
        const bool moved = dir > 0 ? list->InsertActiveLayerNext() : list->InsertActiveLayerPrev();
        if (moved) m_form.refreshPanes(paneLayers | paneNavigator);
    }
    void selectVisibleLayer(int32_t dir) override {
        TLayerListView* list = layerList();
        if (!list) return;
        // The list reports a new active layer to the palette itself.
        if (dir > 0)
            list->SelectNextVisible();
        else
            list->SelectPreviousVisible();
    }

private:
    // The palette's layer list, bound to the document the palette follows.
    TLayerListView* layerList() const {
        TToolForm* palette = m_form.toolForm();
        if (!palette) return nullptr;
        palette->UpdateLayerView();
        return palette->LstLayer();
    }

    TMainForm& m_form;
};
} // namespace

void TMainForm::createToolForm() {
    if (m_toolForm) return;
    const CAppProfile& prf = appProfile();
    m_toolHost = std::make_unique<TMainToolHost>(*this);
    // The palette and the pane windows are tool windows of the main window:
    // they stay in front of it and go with it.
    m_floatManager = std::make_unique<TDockFloatManager>(this);
    m_floatManager->ActiveMDIChildSource = [this]() -> QWidget* { return AC(); };
    // The documents paint with the main window's gradients; the palette's
    // lists show the same collection.
    m_toolForm =
        new TToolForm(m_toolHost.get(), SPresetFolders{prf.presetPath, prf.appPath, prf.UseInstaller}, this,
                      m_gradMngr.get());
    m_floatManager->AddForm(m_toolForm);
    m_toolForm->setWindowTitle(QString::fromUtf8("ツール"));
    const QPoint client = m_area->mapToGlobal(QPoint(0, 0));
    m_toolForm->move(client);
    m_toolForm->show();
    // The panes exist from now on; the settings place them.
    m_toolForm->CreatePanes();
    // A palette that whoever made this window installed first (a test's
    // double) keeps serving the document windows.
    IDrawWinPalette* current = setDrawWinPalette(nullptr);
    const bool installed = current != &drawWinPalette();
    setDrawWinPalette(current);
    m_prevPalette = installed ? current : setDrawWinPalette(m_toolForm);
    m_ownsPaletteSlot = !installed;
    m_toolForm->SetPlayMode(false);
    m_toolForm->resetPlayTools();
}

void TMainForm::destroyToolForm() {
    if (!m_toolForm) return;
    if (m_ownsPaletteSlot) setDrawWinPalette(m_prevPalette);
    TToolForm* form = m_toolForm;
    m_toolForm = nullptr;
    form->DestroyPanes();
    // Frees every window, the palette included.
    m_floatManager.reset();
    m_toolHost.reset();
}

bool TMainForm::renderDrawsCoverage(const TPaper& p, ePaintLevel level) {
    if (level == PAINT_LEVEL_Qs4) {
        CPenRender* r = activePenRender(p);
        return r && r->isEnbRender1();
    }
    CPenRender5* r = activePenRender5(p);
    return r && r->isEnbRender1();
}

void TMainForm::setMainCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
    QGuiApplication::setApplicationDisplayName(QString());
}

void TMainForm::restorePosition(const CAppProfile& prf) {
    // The normal place first: a move clears a window's maximised state, so
    // the state is set last (the place is where it comes back to).
    setWindowState(windowState() & ~Qt::WindowMaximized);
    if (!prf.mainWinMax) {
        // -1 (never stored) keeps the form's own size.
        QSize s = size();
        if (prf.mainWinSize.cx >= 0) s.setWidth(prf.mainWinSize.cx);
        if (prf.mainWinSize.cy >= 0) s.setHeight(prf.mainWinSize.cy);
        resize(s);
    }
    move(prf.mainWinPos.x, prf.mainWinPos.y);
    keepFormOnScreen(*this);
    if (prf.mainWinMax) setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::savePosition(CAppProfile& prf) const {
    // The palette's windows, panes and tools go with the window section.
    if (m_toolForm) m_toolForm->SaveSettings(prf);
    prf.mainWinMax = isMaximized();
    const QRect g = isMaximized() ? normalGeometry() : geometry();
    prf.mainWinPos = {pos().x(), pos().y()};
    prf.mainWinSize = {g.width(), g.height()};
}

void TMainForm::AppActivate() {
    if (firstActivate) firstActivateSetup();
    UpdateEnable(true);
    if (TDrawWindow* w = AC()) w->FormActivate();
    openTablet();
}

void TMainForm::AppDeactivate() {
    if (TDrawWindow* w = AC()) w->FormDeactivate();
    closeTablet();
}

void TMainForm::firstActivateSetup() {
    if (!firstActivate) return;
    initPixelPutUnit();
    paintLevel = PAINT_LEVEL_Qs5;
    firstActivate = false;

    // After the flag: a warning box (an unreadable key file, presets) runs
    // its own event loop, in which the window may be activated again; before
    // it, that activation would set up, and warn, a second time. A render
    // replays its recorded gradients; it needs no presets, and a warning
    // about them would end it.
    loadShortCuts();
    if (!renderMode) loadGradientPresets();
    // A render replays its own recorded brushes; it needs no palette.
    if (!renderMode) {
        createToolForm();
        m_toolForm->setLastTools();
        m_toolForm->setNextDetails();
        m_toolForm->InitFirstTime();
    }
    setMainCaption(productCaption);
    installIdleHandler();
    // In render mode one document at most: the rest are refused by openFile.
    for (const std::string& f : commandLineFiles)
        if (!f.empty()) openFile(f);
}

TDrawWindow* TMainForm::AC() const {
    if (m_destroying) return nullptr;
    // The area names no active window while another top-level window (a
    // pane, a dialog) has the focus; the document the user works in is
    // still its current one.
    QMdiSubWindow* s = m_area->currentSubWindow();
    if (!s) {
        // Offscreen and before the first activation the area names no current
        // window; the only one is the active one then.
        const auto list = m_area->subWindowList();
        if (list.size() == 1) s = list.front();
    }
    return s ? qobject_cast<TDrawWindow*>(s->widget()) : nullptr;
}

std::vector<TDrawWindow*> TMainForm::drawWindows() const {
    std::vector<TDrawWindow*> out;
    for (QMdiSubWindow* s : m_area->subWindowList(QMdiArea::CreationOrder))
        if (auto* w = qobject_cast<TDrawWindow*>(s->widget())) out.push_back(w);
    return out;
}

TDrawWindow* TMainForm::CreateMDIChild(const std::string& caption) {
    auto* w = new TDrawWindow;
    QMdiSubWindow* sub = addDrawWindow(*m_area, w);
    if (!sub) {
        delete w;
        return nullptr;
    }
    // A window larger than the client area would hide its own frame and
    // scroll bars behind the main window's edges.
    const QSize room = m_area->viewport()->size();
    if (room.isEmpty())
        sub->resize(640, 480);
    else
        sub->resize(std::min(640, room.width()), std::min(480, room.height()));
    if (m_area->subWindowList().size() == 1 && appProfile().childWinMax) {
        sub->showMaximized();
    } else {
        sub->show();
        if (!room.isEmpty()) {
            const QRect g = sub->geometry();
            sub->move(std::clamp(g.x(), 0, std::max(0, room.width() - g.width())),
                      std::clamp(g.y(), 0, std::max(0, room.height() - g.height())));
        }
    }
    m_area->setActiveSubWindow(sub);
    w->setWindowTitle(QString::fromStdString(caption));
    sub->setWindowTitle(QString::fromStdString(caption));
    // Watched only from here on: the maximising above follows the setting
    // and must not be taken for the user's choice.
    w->attachFrameHooks(*sub);
    w->setAcceptDrops(true);
    QPointer<TDrawWindow> guard(w);
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this, guard](Qt::WindowStates before, Qt::WindowStates now) {
                if (guard) childWindowStateChanged(*guard, before, now);
            });
    return w;
}

void TMainForm::childWindowStateChanged(TDrawWindow& w, Qt::WindowStates before, Qt::WindowStates now) {
    // While a file is read or written the view must not change; the
    // window's own state is then not the user's choice either.
    if (!w.canChangeView()) return;
    const bool wasMax = before & Qt::WindowMaximized, isMax = now & Qt::WindowMaximized;
    const bool wasMin = before & Qt::WindowMinimized, isMin = now & Qt::WindowMinimized;
    if (isMax && !wasMax) {
        appProfile().childWinMax = true;
    } else if (wasMax && !wasMin && !isMax && !isMin) {
        // Restored to a normal frame; a minimised one is restored to where
        // it was and tells nothing.
        appProfile().childWinMax = false;
    }
    const bool wasNormal = !(before & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const bool isNormal = !(now & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    if (!wasNormal && isNormal) CalcMDIChildrenFormSize();
}

TDrawWindow* TMainForm::findDrawWindow(const std::string& path) const {
    const QString p = QString::fromStdString(path);
    for (TDrawWindow* w : drawWindows()) {
        // A picture opened from a flat or foreign format keeps no path to
        // save to, but it is still that file's window.
        const std::string own = w->openedFrom();
        if (!own.empty() && QString::fromStdString(own).compare(p, Qt::CaseInsensitive) == 0) return w;
    }
    return nullptr;
}

bool TMainForm::canAcceptFileCmd() const {
    TDrawWindow* w = AC();
    return !w || !w->isInKeyOnly();
}

bool TMainForm::canAcceptOpenFile() const {
    if (renderMode && !drawWindows().empty()) return false;
    return canAcceptFileCmd();
}

bool TMainForm::documentRoom(sRect& free) const {
    if (m_destroying || !m_area || !m_floatManager) return false;
    const QWidget* vp = m_area->viewport();
    const QRect g(vp->mapToGlobal(QPoint(0, 0)), vp->size());
    if (g.isEmpty()) return false;
    int32_t left = g.left(), right = g.left() + g.width();
    // The pane windows standing at either side of the area take their
    // columns from it.
    auto take = [&](const QWidget* w) {
        if (!w || !w->isVisible() || w->isMinimized()) return;
        // The client box: the window manager's frame around it is not
        // known yet while the windows first come up, and the place must be
        // the same at every start.
        const QRect r = w->geometry();
        if (!r.intersects(g)) return;
        if (r.center().x() < g.center().x())
            left = std::max(left, r.left() + r.width());
        else
            right = std::min(right, r.left());
    };
    for (int32_t i = 0; i < m_floatManager->Count(); ++i) take(m_floatManager->GetForm(i));
    take(m_toolForm);
    // Panes moved over the middle would leave too little: the whole area
    // serves then.
    if (right - left < g.width() / 3) return false;
    free = {left - g.left(), 0, right - g.left(), g.height()};
    return true;
}

void TMainForm::CalcMDIChildrenFormSize() {
    for (TDrawWindow* w : drawWindows())
        if (!w->FCalcFormSize) w->formSizeCorrect(false, false);
}

int32_t TMainForm::doShowModal(QDialog& form) {
    if (bModalShow) return 2; // mrCancel
    bModalShow = true;
    const int32_t r = form.exec() == QDialog::Accepted ? 1 : 2;
    bModalShow = false;
    update();
    return r;
}

void TMainForm::closeEvent(QCloseEvent* e) {
    // Modified presets first: a refusal there keeps every document open.
    if (m_toolForm && !m_toolForm->CanClose()) {
        e->ignore();
        return;
    }
    // Every document window asks about its own changes; one that refuses
    // keeps the program open.
    m_area->closeAllSubWindows();
    bool refused = false;
    for (QMdiSubWindow* s : m_area->subWindowList()) refused = refused || s->isVisible();
    if (refused) {
        e->ignore();
        return;
    }
    // The palette's windows go with the main window, or the program would
    // stay open behind them; hidden as by a minimise, they are still saved
    // as shown.
    if (m_floatManager) m_floatManager->Minimize();
    e->accept();
}
