// The set of floating windows: creation, removal, minimising, the wheel
// broadcast, snapping and the saved layout.
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QScreen>

#include <algorithm>

#include "panes/DockFloat.h"
#include "panes/QsDockView.h"
#include "settings/appPrf.h"

namespace {

// Right and bottom lie one past the last pixel, unlike QRect::right() and bottom(): a QRect at 10,
// 20 sized 100 x 50 becomes 10, 20, 110, 70.
dock::TDockRect toDock(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
QRect toQt(const dock::TDockRect& r) {
    return QRect(r.Left, r.Top, r.width(), r.height());
}

} // namespace

TDockFloatManager::TDockFloatManager(QWidget* owner) : FOwner(owner) {}

TDockFloatManager::~TDockFloatManager() {
    // A form's destructor calls forget while its FManager is set. Emptying FForms and clearing
    // that pointer first keeps the deletions from reaching back into this manager.
    std::vector<TDockFloatForm*> forms;
    forms.swap(FForms);
    for (TDockFloatForm* f : forms) {
        f->FManager = nullptr;
        delete f;
    }
}

int32_t TDockFloatManager::IndexOf(const TDockFloatForm* form) const {
    auto it = std::find(FForms.begin(), FForms.end(), form);
    return it == FForms.end() ? -1 : static_cast<int32_t>(it - FForms.begin());
}

TDockFloatForm* TDockFloatManager::AddForm() {
    auto* f = new TDockFloatForm(FOwner);
    if (!AddForm(f)) {
        delete f;
        return nullptr;
    }
    return f;
}

// Appends, so a window's index follows the order of adding; SaveLayout relies on this and takes
// index 0 for the palette. Null and a window already listed are refused with null, and the caller
// still owns the form then.
TDockFloatForm* TDockFloatManager::AddForm(TDockFloatForm* form) {
    if (!form || IndexOf(form) >= 0) return nullptr;
    const int32_t before = Count();
    FForms.push_back(form);
    if (IndexOf(form) != before) return nullptr;
    form->FManager = this;
    return form;
}

int32_t TDockFloatManager::RemoveForm(TDockFloatForm* form) {
    const int32_t at = IndexOf(form);
    if (at < 0) return -1;
    FForms.erase(FForms.begin() + at);
    // The deletion comes later from the event loop. With the pointer cleared, the destructor then
    // won't call forget on a manager that may be gone.
    form->FManager = nullptr;
    form->hide();
    // The window may be the one whose child runs the drop that emptied it.
    form->deleteLater();
    return at;
}

void TDockFloatManager::forget(TDockFloatForm* form) {
    const int32_t at = IndexOf(form);
    if (at >= 0) FForms.erase(FForms.begin() + at);
}

bool TDockFloatManager::RemoveView(TCustomDockView* view) {
    TDockFloatForm* f = view ? view->DockFloatForm() : nullptr;
    // A pane outside this manager's windows stays where it is.
    if (!f || IndexOf(f) < 0) return false;
    return f->UnDockView(view) != nullptr;
}

bool TDockFloatManager::HasWindow(const QWidget* w) const {
    if (!w) return false;
    // internalWinId, unlike winId, doesn't create a native window just by being asked.
    for (const TDockFloatForm* f : FForms)
        if (f == w && f->internalWinId() != 0) return true;
    return false;
}

void TDockFloatManager::Minimize() {
    for (TDockFloatForm* f : FForms) {
        // Skipped windows keep their earlier FRestoreVisible.
        if (f->internalWinId() == 0) continue;
        // A second minimise finds the windows already hidden: the first
        // record of what was visible stands.
        if (!(FMinimized && f->isHidden())) f->FRestoreVisible = f->isVisible();
        f->hide();
    }
    // Set after the loop, because the loop reads the old value to tell a first minimise from a
    // repeated one.
    FMinimized = true;
}

void TDockFloatManager::Restore() {
    for (TDockFloatForm* f : FForms)
        if (f->internalWinId() != 0 && f->FRestoreVisible) f->ShowMM();
    FMinimized = false;
    // Comes after the windows are shown, so the main window is the last to ask for activation.
    if (FOwner) FOwner->activateWindow();
}

// Inactive tabs and hidden windows are asked too, so a ComponentWheel override has to judge for
// itself whether the turn at this screen point concerns it.
bool TDockFloatManager::Performs(Qt::KeyboardModifiers mods, int32_t delta, QPoint global) {
    for (TDockFloatForm* f : FForms) {
        if (f->internalWinId() == 0) continue;
        for (int32_t g = 0; g < f->Count(); ++g) {
            TDockViewManager* pane = f->Pane(g);
            for (int32_t i = 0; i < pane->Count(); ++i)
                if (pane->Tab(i)->ComponentWheel(mods, delta, global)) return true;
        }
    }
    return false;
}

TDockFloatForm* TDockFloatManager::FormAt(QPoint global) const {
    // Goes backwards so that of two overlapping windows the one added later wins; this is list
    // order, not the stacking order on screen.
    for (auto it = FForms.rbegin(); it != FForms.rend(); ++it) {
        TDockFloatForm* f = *it;
        if (f->DockSite() && f->isVisible() && f->frameGeometry().contains(global)) return f;
    }
    return nullptr;
}

QRect TDockFloatManager::FloatRectFor(const TCustomDockView* view, QPoint topLeft) const {
    if (!view) return {};
    QRect r(0, 0, view->width(), view->height() + 18);
    if (const TDockFloatForm* f = view->DockFloatForm()) {
        // The frame margins of the pane's present window are added around the box. With margins of
        // 4 left, right and bottom and 24 on top, a 196 x 200 pane gives 196 x 218, then 204 x
        // 246. dockViewDrop takes the same margins off again to get the client geometry.
        const QRect outer = f->frameGeometry(), inner = f->geometry();
        r.adjust(outer.left() - inner.left(), outer.top() - inner.top(), outer.right() - inner.right(),
                 outer.bottom() - inner.bottom());
    }
    r.moveTopLeft(topLeft);
    // Nothing is excluded, so the dragged pane's present window is a snapping target as well.
    SnapFloatRect(r, nullptr, false);
    return r;
}

// Works on outer frames in screen coordinates and writes the result back into rect. A window that
// is itself being moved must be passed with exclude set, as SnapAfterMove does, or its own frame
// would count among the targets.
void TDockFloatManager::SnapFloatRect(QRect& rect, const TDockFloatForm* window, bool exclude) const {
    std::vector<dock::TDockRect> monitors, others;
    for (const QScreen* s : QGuiApplication::screens()) monitors.push_back(toDock(s->geometry()));
    dock::TDockRect client;
    bool hasClient = false;
    if (FOwner && FOwner->isWindow()) {
        // The document area stands in for the main window when it is the central widget, which
        // leaves menus and tool bars outside the snapping edges.
        QWidget* area = FOwner;
        if (auto* mw = qobject_cast<QMainWindow*>(FOwner))
            if (auto* mdi = qobject_cast<QMdiArea*>(mw->centralWidget())) area = mdi;
        client = toDock(QRect(area->mapToGlobal(QPoint(0, 0)), area->size()));
        hasClient = true;
    }
    for (const TDockFloatForm* f : FForms)
        if (!(exclude && f == window)) others.push_back(toDock(f->frameGeometry()));
    dock::TDockRect r = toDock(rect);
    dock::snapFloatRect(r, monitors, hasClient ? &client : nullptr, others);
    rect = toQt(r);
}

void TDockFloatManager::SaveLayout(CAppProfile& p) const {
    p.FloatFormCount = 0;
    // Index into FloatPanes, which holds the groups of all saved windows in one run: windows of 2
    // and 3 groups fill entries 0 to 1 and 2 to 4.
    int32_t group = 0;
    for (int32_t n = 1; n < Count() && p.FloatFormCount < kFloatFormMax; ++n) {
        const TDockFloatForm* f = FForms[n];
        // A window is saved with all its groups or not at all. The first that doesn't fit ends the
        // saving, even if a smaller one follows.
        if (group + f->Count() > kFloatPaneMax) break;
        TDockFloatFormParam& fp = p.FloatForms[p.FloatFormCount];
        fp.PaneCount = f->Count();
        // A window hidden by the minimise counts as what it was before it.
        fp.Visible = f->isVisible() || (FMinimized && f->RestoreVisible());
        // The client box: the window manager's frame is added around it
        // again at the next start, so the window comes back to the same
        // pixels whatever frame it gets.
        fp.X = f->geometry().x();
        fp.Y = f->geometry().y();
        fp.Width = f->width();
        fp.Height = f->height();
        for (int32_t g = 0; g < f->Count(); ++g, ++group) {
            const TDockViewManager* pane = f->Pane(g);
            // FloatFormCount is still this window's own index here, since it goes up only after
            // its groups are written.
            p.FloatPanes[group] = {p.FloatFormCount, g, pane->Count(), pane->ActiveIndex(),
                                   pane->Collapsed()};
        }
        ++p.FloatFormCount;
    }
    // Without any window the stored palette place is left as it was.
    if (const TDockFloatForm* palette = GetForm(0))
        p.ToolFormParam = {0,
                           palette->isVisible() || (FMinimized && palette->RestoreVisible()),
                           palette->geometry().x(),
                           palette->geometry().y(),
                           palette->width(),
                           palette->height()};
}
