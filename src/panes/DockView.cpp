// Panes and pane groups: caption tabs, the tab strip and its mouse.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include <algorithm>
#include <cstdlib>

#include "image/Color32.h"
#include "panes/DockFloat.h"

namespace {

// Tabs start one pixel below the strip's upper frame line, so 18 pixels just fill it: 1 + 18 = 19
// for the first group, 5 + 18 = 23 with a splitter band above.
constexpr int32_t kTabImageHeight = 18;

// Alpha of an image as the hit map stamps it.
std::vector<uint8_t> alphaOf(const TMemoryGraphic& g) {
    // Rows follow each other with the image's own width as stride, which is how TTabHitMap::stamp
    // reads the array.
    std::vector<uint8_t> a(static_cast<size_t>(g.Width()) * g.Height());
    for (int32_t y = 0; y < g.Height(); ++y)
        for (int32_t x = 0; x < g.Width(); ++x)
            a[static_cast<size_t>(y) * g.Width() + x] = g.GetPixelClamped(x, y).A;
    return a;
}

} // namespace

// ---- TCustomDockView ----

TCustomDockView::TCustomDockView(QWidget* owner) : QWidget(owner) {
    resize(210, 96);
    setMinimumSize(210, 96);
    FImage[tsDeactive].SetSize(18, 18);
    // A width of 1 marks the images as not rendered yet: setCaption takes its early return only
    // when this one is wider, and renderTabs makes it at least 19.
    FImage[tsActive].SetSize(1, 1);
    for (TMemoryGraphic& g : FImage) {
        g.setColor(TColor32{});
        g.Clear();
    }
    setCaption(QStringLiteral("CustomDockView"));
}

TCustomDockView::~TCustomDockView() {
    // The group lists its panes by plain pointer, so the pane must leave the list before it is
    // gone. Hiding and unparenting in RemoveTab still work here because the QWidget base is
    // destroyed later.
    if (FManager) FManager->RemoveTab(this);
}

void TCustomDockView::renderTabs() {
    TRect r{0, 0, 1, 1};
    // DT_CALCRECT measures the caption into r without drawing. Both states get this one width, so
    // making a tab active does not move its neighbours.
    FImage[tsDeactive].DrawTabImage(FCaption, r, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER, tsDeactive);
    const int32_t w = std::max<int32_t>(r.x1 - r.x0, 19);
    for (TTabState s : {tsDeactive, tsActive}) {
        TMemoryGraphic& g = FImage[s];
        g.SetSize(w, kTabImageHeight);
        g.setColor(TColor32{});
        g.Clear();
        TRect box{0, 0, w, kTabImageHeight};
        if (!g.DrawTabImage(FCaption, box, DT_SINGLELINE | DT_VCENTER, s)) {
            // Without the appearance set-up a plain opaque tab still gives
            // the strip something to show and to hit.
            g.setColor(s == tsActive ? clBtnHighlight32 : clBtnFace32);
            g.Clear();
        }
    }
}

void TCustomDockView::notifyStrip() {
    if (FManager) {
        // The strip is painted from a stored image, so a repaint alone would show the old tabs;
        // the rebuild also renews the hit map.
        FManager->UpdateImage();
        FManager->repaint();
    }
}

void TCustomDockView::setCaption(const QString& text) {
    if (text == FCaption && FImage[tsActive].Width() > 1) return;
    FCaption = text;
    renderTabs();
    notifyStrip();
    // A floating window is titled by its panes' captions.
    if (TDockFloatForm* f = DockFloatForm()) f->UpdateTitle();
}

int32_t TCustomDockView::GetTabWidth() const {
    const TMemoryGraphic& g = FImage[FTabState];
    return g.Prepared() ? g.Width() : 0;
}

void TCustomDockView::SetPopupMenu(QMenu* menu) {
    if (FPopupMenu == menu) return;
    FPopupMenu = menu;
    // Having a menu or not decides whether the strip's arrow is drawn disabled, so the strip has
    // to be rebuilt.
    notifyStrip();
}

// Activating a pane also expands it and shows its strip. FDisplay is not touched; setActiveIndex
// handles an active pane not listed as shown once all states are set.
void TCustomDockView::setTabState(TTabState state) {
    FTabState = state;
    if (state == tsDeactive) {
        hide();
    } else {
        if (FManager) FManager->show();
        FCollapsed = false;
        show();
    }
}

void TCustomDockView::setCollapsed(bool v) {
    if (v == FCollapsed) return;
    FCollapsed = v;
    // An inactive pane only records the flag and stays hidden, so expanding a group does not bring
    // it out beside the active one.
    if (FTabState != tsActive)
        hide();
    else
        setVisible(FDisplay && !FCollapsed);
}

void TCustomDockView::setDisplay(bool v) {
    // The flag is stored before ActivateView is called: setActiveIndex calls setDisplay only for a
    // pane whose flag is off, so a call that comes back through it does not recurse again.
    FDisplay = v;
    TDockViewManager* g = FManager;
    if (!g) return;
    const int32_t at = g->IndexOf(this);
    if (at < 0) return;
    TDockFloatForm* form = g->DockFloatForm();
    if (v) {
        form->ActivateView(g, at);
        return;
    }
    int32_t next = -1;
    // The nearest shown tab to the right of the active one is preferred, then the nearest to the
    // left. This pane's flag is already off, so it cannot be chosen. With tab 2 active and being
    // hidden and tab 3 not shown, tab 1 is next if it is shown.
    for (int32_t i = g->ActiveIndex() + 1; i < g->Count() && next < 0; ++i)
        if (g->Tab(i)->Display()) next = i;
    for (int32_t i = g->ActiveIndex() - 1; i >= 0 && next < 0; --i)
        if (g->Tab(i)->Display()) next = i;
    if (next >= 0)
        g->setActiveIndex(next);
    else if (form->Count() > 1)
        g->setCollapsed(true);
    else
        form->hide();
    // The group's active pane always stays listed as shown: hiding the only
    // shown pane collapses its group or hides its window instead.
    if (TCustomDockView* a = g->ActiveView(); a && !a->FDisplay) a->FDisplay = true;
}

// The order of the tests matters: a collapsed active pane is hidden as well and would be reported
// as ddsNotActive if isHidden came first.
TDockViewDisplayState TCustomDockView::DisplayState() const {
    QWidget* p = parentWidget();
    if (!p || !p->isVisible()) return ddsParentHide;
    if (FCollapsed) return ddsCollapsed;
    if (isHidden()) return ddsNotActive;
    return ddsDisplay;
}

// Looked up through the parent on each call, so the result is null once RemoveTab has taken the
// parent away.
TDockFloatForm* TCustomDockView::DockFloatForm() const {
    return dynamic_cast<TDockFloatForm*>(parentWidget());
}

TDockFloatManager* TCustomDockView::DockFloatManager() const {
    TDockFloatForm* f = DockFloatForm();
    return f ? f->DockFloatManager() : nullptr;
}

QWidget* TCustomDockView::ActiveMDIChild() const {
    TDockFloatManager* m = DockFloatManager();
    return m ? m->ActiveMDIChild() : nullptr;
}

void TCustomDockView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // Qt allows one active painter per widget, so this one must end before an OnPaint handler
    // opens its own.
    p.end();
    DoPaint();
}

void TCustomDockView::DoPaint() {
    if (OnPaint) OnPaint(this);
}

// ---- TDockViewManager ----

TDockViewManager::TDockViewManager(TDockFloatForm* form) : QWidget(form), FForm(form) {
    setMinimumWidth(dock::kStripMinWidth);
    setFixedHeight(dock::stripHeight(true));
    resize(dock::kStripMinWidth, dock::stripHeight(true));
    // Tracking delivers moves without a pressed button, which the arrow highlight needs; click
    // focus lets Escape reach keyPressEvent during a drag.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    FImage.setColor(clBtnFace32);
    FImage.SetSize(200, 19);
    FImage.Clear();
    FTabHit.reset(200, 19);
}

TDockViewManager::~TDockViewManager() {
    // Panes may outlive the strip, and their destructor calls RemoveTab through FManager, so the
    // back pointer is cleared here.
    for (TCustomDockView* v : FTabs)
        if (v && v->FManager == this) v->FManager = nullptr;
}

TDockFloatManager* TDockViewManager::DockFloatManager() const {
    return FForm ? FForm->DockFloatManager() : nullptr;
}

int32_t TDockViewManager::IndexOf(const TCustomDockView* view) const {
    auto it = std::find(FTabs.begin(), FTabs.end(), view);
    return it == FTabs.end() ? -1 : static_cast<int32_t>(it - FTabs.begin());
}

// An index that is not valid, such as -1, appends the pane. The inserted pane becomes the active
// one, and the return value is the place it really got, or -1 for a null pane.
int32_t TDockViewManager::InsertTab(int32_t index, TCustomDockView* view) {
    if (!view) return -1;
    int32_t at = Count();
    if (IsValidIndex(index)) {
        FTabs.insert(FTabs.begin() + index, view);
        at = index;
    } else {
        FTabs.push_back(view);
    }
    view->FManager = this;
    // Qt hides a widget when its parent changes; setActiveIndex below shows the pane again.
    if (view->parentWidget() != FForm) view->setParent(FForm);
    // A new active pane changes which index the old one holds.
    if (FActiveIndex >= at) ++FActiveIndex;
    setActiveIndex(at);
    return at;
}

int32_t TDockViewManager::RemoveTab(TCustomDockView* view) {
    const int32_t at = IndexOf(view);
    if (at < 0) return -1;
    FTabs.erase(FTabs.begin() + at);
    view->FManager = nullptr;
    view->hide();
    // Without a parent the pane is no longer deleted along with the window, so from here on its
    // lifetime is up to the caller.
    view->setParent(nullptr);
    if (!FTabs.empty()) {
        // Keeps the same pane active when one before it leaves: with index 2 active, removing tab
        // 0 makes it 1. If the active tab itself leaves, its right neighbour moves into its index,
        // or the new last tab takes over.
        if (FActiveIndex > at) --FActiveIndex;
        setActiveIndex(std::min(Count() - 1, std::max(FActiveIndex, 0)));
    } else if (FForm) {
        // An empty group gives itself up to the window. This stays the last step that concerns the
        // group, and only the local index is used afterwards.
        FForm->RemovePane(this);
    }
    return at;
}

void TDockViewManager::setActiveIndex(int32_t i) {
    if (FForm) FForm->ClearAligns();
    // All panes are hidden first so that the old and the new one are never on show together while
    // the states are switched one by one.
    for (TCustomDockView* v : FTabs) v->hide();
    FActiveIndex = i;
    for (int32_t k = 0; k < Count(); ++k) FTabs[k]->setTabState(k == i ? tsActive : tsDeactive);
    if (TCustomDockView* a = Tab(i); a && !a->FDisplay) a->setDisplay(true);
    if (FForm) FForm->SetAligns(true);
    UpdateImage();
    update();
}

bool TDockViewManager::Collapsed() const {
    TCustomDockView* a = ActiveView();
    return a ? a->Collapsed() : false;
}

void TDockViewManager::setCollapsed(bool v) {
    if (FForm) FForm->ClearAligns();
    // Every pane takes the flag, but setTabState clears it again for a pane that becomes active,
    // so choosing another tab expands the group.
    for (TCustomDockView* t : FTabs) t->setCollapsed(v);
    if (FForm) FForm->SetAligns(true);
}

void TDockViewManager::setFirst(bool v) {
    if (v == FFirst) return;
    FFirst = v;
    setFixedHeight(dock::stripHeight(v));
    // Called directly because Qt holds back the resize event of a hidden widget until it is shown.
    UpdateImage();
}

dock::TGroupMetrics TDockViewManager::Metrics() const {
    dock::TGroupMetrics m;
    m.first = FFirst;
    m.stripWidth = width();
    m.stripMinWidth = minimumWidth();
    // Qt's largest widget size means that no maximum was set, which the layout arithmetic writes
    // as 0.
    m.stripMaxWidth = maximumWidth() >= QWIDGETSIZE_MAX ? 0 : maximumWidth();
    m.top = y();
    if (TCustomDockView* a = ActiveView()) {
        m.validActive = true;
        // isHidden tells the pane's own state, whereas isVisible would also be false whenever the
        // whole window is hidden.
        m.paneVisible = !a->isHidden();
        m.paneDisplay = a->Display();
        m.collapsed = a->Collapsed();
        m.paneHeight = a->height();
        m.paneMinWidth = a->minimumWidth();
        m.paneMinHeight = a->minimumHeight();
        m.paneMaxWidth = a->maximumWidth() >= QWIDGETSIZE_MAX ? 0 : a->maximumWidth();
        m.paneMaxHeight = a->maximumHeight() >= QWIDGETSIZE_MAX ? 0 : a->maximumHeight();
    }
    return m;
}

// Builds the picture and the hit map together, so a strip pixel always belongs to the tab seen
// there. It has to run after any change of size, captions, active tab or arrow state, since
// paintEvent only copies the stored image.
void TDockViewManager::UpdateImage() {
    const int32_t w = std::max(width(), 1), h = std::max(height(), 1);
    FImage.setColor(clBtnFace32);
    FImage.SetSize(w, h);
    FImage.Clear();
    FTabHit.reset(w, h);
    TRect strip{0, 0, w, h};
    if (!FFirst) {
        FImage.DrawRectangle(TRect{0, 1, w, 3}, 1, clBtnHighlight32, clBtnShadow32, blendReplace,
                             blendReplace);
        strip.y0 = dock::kSplitterBand;
    }
    FImage.DrawRectangle(strip, 1, clBtnHighlight32, clBtnShadow32, blendReplace, blendReplace);
    FImage.DrawRectangle(TRect{strip.x0 + 1, strip.y0 + 1, strip.x1 - 1, strip.y1 - 1}, 1, clWindowFrame32,
                         blendReplace, blendReplace);
    const int32_t tabTop = strip.y0 + 1;
    TGlyphState arrow = gsDisabled;
    if (TCustomDockView* a = ActiveView()) {
        std::vector<dock::TTabEntry> tabs;
        for (TCustomDockView* v : FTabs) tabs.push_back({v->GetTabWidth(), v->Display()});
        const std::vector<int32_t> left = dock::layoutTabs(tabs, w);
        for (int32_t i = 0; i < Count(); ++i) FTabs[i]->FTabLeft = left[i];
        // Stamping follows each blend in the same order, so the active tab, drawn last, also wins
        // the clicks where tabs overlap. Tabs left out of the order get no pixels in the map.
        for (int32_t i : dock::tabDrawOrder(tabs, FActiveIndex)) {
            const TMemoryGraphic& img = FTabs[i]->FImage[FTabs[i]->FTabState];
            FImage.BlendImage(left[i], tabTop, img.Width(), img.Height(), img, 0, 0, lerpChannel, blendKeep);
            const std::vector<uint8_t> alpha = alphaOf(img);
            FTabHit.stamp(i, left[i], tabTop, img.Width(), img.Height(), alpha.data());
        }
        if (a->PopupMenu()) arrow = FArrowState;
    }
    if (TAppearanceManager* am = appearanceManager()) {
        const TMemoryGraphic& m = am->GetMenuImage(arrow);
        // This has to land where arrowRect puts the hit area: a height of 19 gives 1 + (19 - 1 -
        // 15) / 2 = 2, and 23 gives 5 + (23 - 5 - 15) / 2 = 6.
        FImage.BlendImage(w - 19, tabTop + (h - tabTop - 15) / 2, m.Width(), m.Height(), m, 0, 0, lerpChannel,
                          blendKeep);
    }
}

void TDockViewManager::paintEvent(QPaintEvent*) {
    QPainter p(this);
    FImage.Draw(p, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TDockViewManager::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    UpdateImage();
}

void TDockViewManager::setArrowState(TGlyphState s) {
    // Mouse moves call this constantly, so an unchanged state must not rebuild the image.
    if (s == FArrowState) return;
    FArrowState = s;
    UpdateImage();
    update();
}

void TDockViewManager::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    FLButtonDownPos = p;
    const dock::TDockRect ar = dock::arrowRect(width(), height(), FFirst);
    TCustomDockView* a = ActiveView();
    // The arrow is tested before splitter and tabs, but only takes the press if the active pane
    // has a menu.
    if (ar.contains(p.x(), p.y()) && a && a->PopupMenu()) {
        setArrowState(gsActive);
        a->PopupMenu()->exec(mapToGlobal(QPoint(ar.Left, height())));
        // exec returns only when the menu has closed and the cursor may be anywhere by then, so
        // its position is read afresh.
        const QPoint now = mapFromGlobal(QCursor::pos());
        setArrowState(ar.contains(now.x(), now.y()) ? gsActive : gsNone);
    } else if (!FFirst && p.y() < dock::kSplitterBand) {
        FDragPart = dtspSplitter;
    } else if (const int32_t i = TabIndexAt(p); IsValidIndex(i)) {
        FDragPart = dtspTab;
        // Activating on press means that ActiveView is the dragged pane for the rest of the drag.
        if (i != FActiveIndex) setActiveIndex(i);
    }
}

void TDockViewManager::resizeAbove(int32_t dy) {
    if (!FForm) return;
    // Collapsed groups and those whose pane is not shown have no height to change, so the splitter
    // acts on the nearest group above them.
    for (int32_t g = FForm->IndexOf(this) - 1; g >= 0; --g) {
        TDockViewManager* above = FForm->Pane(g);
        TCustomDockView* a = above->ActiveView();
        if (!a || above->Collapsed() || !a->Display()) continue;
        FForm->ClearAligns();
        a->resize(a->width(), a->height() + dy);
        FForm->AlignPanes(true);
        FForm->repaint();
        return;
    }
}

void TDockViewManager::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    TDockFloatManager* m = DockFloatManager();
    if (FDragPart == dtspTab) {
        const int32_t threshold = QApplication::startDragDistance();
        if (!FDragging && (std::abs(p.x() - FLButtonDownPos.x()) > threshold ||
                           std::abs(p.y() - FLButtonDownPos.y()) > threshold)) {
            // The move that passes the threshold only starts the drag; feedback begins with the
            // next one. Shorter movements remain a click.
            FDragging = true;
            return;
        }
        if (FDragging && m) {
            // The feedback follows the cursor: the drop zone of a window
            // under it, else the snapped rectangle of a new window.
            const QPoint g = mapToGlobal(p);
            QRect r = m->FloatRectFor(ActiveView(), g - FLButtonDownPos);
            if (TDockFloatForm* t = m->FormAt(g)) t->CalcDockRect(r, t->mapFromGlobal(g));
            // A non-null m implies that FForm is set, since the manager is reached through it. The
            // band is created once, then hidden and reused.
            if (!FForm->FDragFeedback) FForm->FDragFeedback = new QRubberBand(QRubberBand::Rectangle);
            FForm->FDragFeedback->setGeometry(r);
            FForm->FDragFeedback->show();
        }
        return;
    }
    // p is relative to this strip, so once the strip has followed the resized pane, the cursor is
    // back at the pressed height and the next event brings only the new distance.
    if (FDragPart == dtspSplitter) resizeAbove(p.y() - FLButtonDownPos.y());
    const dock::TDockRect ar = dock::arrowRect(width(), height(), FFirst);
    setArrowState(ar.contains(p.x(), p.y()) ? gsActive : gsNone);
}

void TDockViewManager::endDrag(bool drop, QPoint global) {
    // The drag state is cleared before the drop, because dropping can move the pane out and leave
    // this group empty; no member is used after dockViewDrop.
    const bool dragging = FDragging;
    FDragging = false;
    FDragPart = dtspNone;
    if (FForm && FForm->FDragFeedback) FForm->FDragFeedback->hide();
    if (!drop || !dragging) return;
    TDockFloatManager* m = DockFloatManager();
    TCustomDockView* view = ActiveView();
    if (!m || !view) return;
    TDockFloatForm* target = m->FormAt(global);
    QRect r;
    // Subtracting the pressed point keeps the cursor at the same spot relative to the new window.
    // Over an existing window r stays empty.
    if (!target) r = m->FloatRectFor(view, global - FLButtonDownPos);
    dockViewDrop(view, target, global, r);
}

void TDockViewManager::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Plain clicks and splitter drags end here too; without FDragging they only reset the state.
    endDrag(true, mapToGlobal(e->position().toPoint()));
}

void TDockViewManager::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && FDragging) {
        // Clearing the state here means the later button release finds no drag and drops nothing.
        endDrag(false, {});
        return;
    }
    QWidget::keyPressEvent(e);
}

void TDockViewManager::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The first press of the double click has already made this tab active, so the toggle applies
    // to the group as it stands after that.
    if (IsValidIndex(TabIndexAt(e->position().toPoint()))) setCollapsed(!Collapsed());
}

void TDockViewManager::leaveEvent(QEvent*) {
    // No more moves arrive once the cursor has left, so the highlight is removed here.
    setArrowState(gsNone);
}
