// The floating window that stacks pane groups, and the drop of a dragged pane.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QRubberBand>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "panes/DockFloat.h"

TDockFloatForm::TDockFloatForm(QWidget* owner, bool dockSite)
    : TBaseForm(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint),
      FDockSite(dockSite) {
    setModal(false);
    // The palette's windows are seldom the active one (the document window
    // is), and an artist learns their buttons by hovering them all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    resize(196, 91);
}

TDockFloatForm::~TDockFloatForm() {
    // A window freed by its owner (the palette goes with the main window's
    // palette variable) leaves no dangling entry in the manager.
    if (FManager) FManager->forget(this);
    delete FDragFeedback;
    // Panes outlive their window only when someone took them out first; the
    // groups go with the window.
    for (TDockViewManager* g : FPanes) g->FForm = nullptr;
}

int32_t TDockFloatForm::IndexOf(const TDockViewManager* pane) const {
    auto it = std::find(FPanes.begin(), FPanes.end(), pane);
    return it == FPanes.end() ? -1 : static_cast<int32_t>(it - FPanes.begin());
}

int32_t TDockFloatForm::IndexOf(const TCustomDockView* view) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (FPanes[i]->IndexOf(view) >= 0) return i;
    return -1;
}

TDockViewManager* TDockFloatForm::InsertPane(int32_t index) {
    auto* g = new TDockViewManager(this);
    if (IsValidIndex(index))
        FPanes.insert(FPanes.begin() + index, g);
    else
        FPanes.push_back(g);
    g->show();
    AlignPanes(false);
    return g;
}

int32_t TDockFloatForm::RemovePane(TDockViewManager* pane) {
    const int32_t at = IndexOf(pane);
    if (at < 0) return -1;
    FPanes.erase(FPanes.begin() + at);
    pane->FForm = nullptr;
    pane->hide();
    pane->setParent(nullptr);
    // The strip may be the one whose mouse handler runs this; it goes once
    // that handler is done.
    pane->deleteLater();
    if (!FPanes.empty())
        AlignPanes(true);
    else if (FManager)
        FManager->RemoveForm(this);
    return at;
}

TCustomDockView* TDockFloatForm::DockView(int32_t index, TCustomDockView* view) {
    if (!view || !FDockSite) return nullptr;
    TDockViewManager* g = IsValidIndex(index) ? FPanes[index] : AddPane();
    g->AddTab(view);
    return view;
}

TCustomDockView* TDockFloatForm::UnDockView(TCustomDockView* view) {
    const int32_t at = IndexOf(view);
    if (at < 0) return nullptr;
    ClearAligns();
    FPanes[at]->RemoveTab(view);
    return view;
}

int32_t TDockFloatForm::PointToIndex(QPoint pos) const {
    int32_t top = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        TCustomDockView* a = FPanes[i]->ActiveView();
        top += FPanes[i]->height() + (a ? a->height() : 0);
        if (pos.y() < top) return i;
    }
    return -1;
}

std::vector<dock::TGroupMetrics> TDockFloatForm::metrics() const {
    std::vector<dock::TGroupMetrics> m;
    for (const TDockViewManager* g : FPanes) m.push_back(g->Metrics());
    return m;
}

int32_t TDockFloatForm::CalcDockRect(QRect& rect, QPoint pos) const {
    const std::vector<dock::TGroupMetrics> m = metrics();
    if (m.empty()) return -1;
    const int32_t index = dock::calcDockIndex(m, pos.y());
    dock::TDockRect r;
    dock::calcDockRect(m, index, r);
    rect = QRect(mapToGlobal(QPoint(r.Left, r.Top)), QSize(r.width(), r.height()));
    return index;
}

void TDockFloatForm::ClearAligns() {
    for (int32_t i = Count() - 1; i >= 0; --i) {
        FPanes[i]->setFirst(i == 0);
        FPanes[i]->setLast(i == Count() - 1);
    }
}

int32_t TDockFloatForm::SetAligns(bool adjust) {
    if (FAligning) return 0;
    FAligning = true;
    const int32_t h = CalcClientHeight();
    applyConstraints();
    if (adjust && FDockSite) resize(width(), h);
    const int32_t w = width();
    int32_t top = 0;
    for (TDockViewManager* g : FPanes) {
        TCustomDockView* a = g->ActiveView();
        const bool shown = a && !a->isHidden();
        g->setGeometry(0, top, w, g->StripHeight());
        const int32_t bottom = top + g->StripHeight();
        if (shown) {
            // The last group's pane takes whatever height the window has
            // beyond the sum of the others.
            const int32_t ph = g->Last() ? std::max(height() - bottom, 0) : a->height();
            a->setGeometry(0, bottom, w, ph);
            top = bottom + ph;
        } else {
            top = bottom;
        }
    }
    if (adjust && FDockSite) resize(width(), CalcClientHeight());
    FAligning = false;
    UpdateTitle();
    return top;
}

void TDockFloatForm::UpdateTitle() {
    // A window of panes is named by the panes it shows (the window list of
    // the desktop and its title bar say which is which); the palette keeps
    // the name it was given.
    if (!FDockSite || FPanes.empty()) return;
    QStringList names;
    for (const TDockViewManager* g : FPanes)
        if (const TCustomDockView* a = g->ActiveView(); a && !a->Caption().isEmpty()) names << a->Caption();
    if (names.isEmpty()) return;
    const QString title = names.join(QStringLiteral(" / "));
    if (windowTitle() != title) setWindowTitle(title);
}

int32_t TDockFloatForm::AlignPanes(bool adjust) {
    ClearAligns();
    return SetAligns(adjust);
}

void TDockFloatForm::applyConstraints() {
    if (!FDockSite || FPanes.empty()) return;
    const std::vector<dock::TGroupMetrics> m = metrics();
    setMinimumSize(std::max(dock::calcMinClientWidth(m), 1), std::max(dock::calcMinClientHeight(m), 1));
    const int32_t maxW = dock::calcMaxClientWidth(m), maxH = dock::calcMaxClientHeight(m);
    setMaximumSize(maxW > 0 ? maxW : QWIDGETSIZE_MAX, maxH > 0 ? maxH : QWIDGETSIZE_MAX);
}

void TDockFloatForm::resizeEvent(QResizeEvent* e) {
    TBaseForm::resizeEvent(e);
    SetAligns(false);
}

void TDockFloatForm::keyPressEvent(QKeyEvent* e) {
    // A floating window is no dialog: Escape must not hide it, nor Enter
    // press a button of a pane.
    QWidget::keyPressEvent(e);
}

void TDockFloatForm::moveEvent(QMoveEvent* e) {
    TBaseForm::moveEvent(e);
    // Only a move the user made through the window manager; the program's
    // own placements stand as given.
    if (!e->spontaneous() || !isVisible() || !FManager) return;
    if (!FSnapTimer) {
        FSnapTimer = new QTimer(this);
        FSnapTimer->setSingleShot(true);
        FSnapTimer->setInterval(150);
        connect(FSnapTimer, &QTimer::timeout, this, [this] { SnapAfterMove(); });
    }
    FSnapTimer->start();
}

void TDockFloatForm::SnapAfterMove() {
    if (!FManager) return;
    QRect r = frameGeometry();
    FManager->SnapFloatRect(r, this, true);
    if (r.topLeft() != frameGeometry().topLeft()) move(r.topLeft());
}

void TDockFloatForm::ShowMM() {
    const QRect r = geometry();
    setVisible(true);
    setGeometry(r);
}

void TDockFloatForm::ActivateView(TDockViewManager* pane, int32_t index) {
    if (IndexOf(pane) < 0) return;
    ClearAligns();
    pane->show();
    pane->setActiveIndex(index);
    ShowMM();
}

bool TDockFloatForm::Collapsed() const {
    for (const TDockViewManager* g : FPanes)
        if (!g->Collapsed()) return false;
    return true;
}

void TDockFloatForm::setCollapsed(bool v) {
    if (v == Collapsed() || !FDockSite || FPanes.empty()) return;
    ClearAligns();
    for (TDockViewManager* g : FPanes)
        for (int32_t i = 0; i < g->Count(); ++i) g->Tab(i)->setCollapsed(v);
    SetAligns(true);
}

bool TDockFloatForm::CaptionDoubleClick() {
    if (!FDockSite) return false;
    setCollapsed(!Collapsed());
    return true;
}

void TDockFloatForm::wheelEvent(QWheelEvent* e) {
    // Nothing inside the window used the turn: the panes get it once more,
    // and then the document window when the cursor is over it.
    e->ignore();
    if (!FManager) return;
    const QPoint global = e->globalPosition().toPoint();
    const int32_t delta = e->angleDelta().y();
    if (FManager->Performs(e->modifiers(), delta, global)) {
        e->accept();
        return;
    }
    QWidget* doc = FManager->ActiveMDIChild();
    if (!doc || !doc->isVisible() || !doc->rect().contains(doc->mapFromGlobal(global))) return;
    QWheelEvent copy(doc->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->pixelDelta(),
                     e->angleDelta(), e->buttons(), e->modifiers(), e->phase(), e->inverted());
    QCoreApplication::sendEvent(doc, &copy);
    e->setAccepted(copy.isAccepted());
}

// ---- the drop ----

void dockViewDrop(TCustomDockView* view, TDockFloatForm* target, QPoint global, const QRect& dragRect) {
    TDockViewManager* own = view ? view->DockViewManager() : nullptr;
    TDockFloatForm* old = own ? own->DockFloatForm() : nullptr;
    TDockFloatManager* m = old ? old->DockFloatManager() : nullptr;
    if (!own || !old) return;
    if (!target) {
        if (!m) return;
        target = m->AddForm();
        if (!target) return;
        // The drag rectangle is the new window's outer frame; it takes the
        // frame of the window the pane comes from.
        const QRect outer = old->frameGeometry(), inner = old->geometry();
        target->setGeometry(dragRect.adjusted(inner.left() - outer.left(), inner.top() - outer.top(),
                                              inner.right() - outer.right(),
                                              inner.bottom() - outer.bottom()));
    }
    if (target == old && old->Count() == 1 && own->Count() == 1) {
        own->setCollapsed(false);
        return;
    }
    const int32_t idx = target->metrics().empty()
                            ? -1
                            : dock::calcDockIndex(target->metrics(), target->mapFromGlobal(global).y());
    TDockViewManager* g =
        target->IsValidIndex(idx) ? target->Pane(idx) : target->InsertPane(idx - target->Count());
    if (g == own) {
        own->setCollapsed(false);
        return;
    }
    old->UnDockView(view);
    target->DockView(target->IndexOf(g), view);
    target->ShowMM();
}
