// The palette's own small docking framework: a pane (TCustomDockView) with a
// caption tab, a group of panes under one strip of overlapping tabs
// (TDockViewManager), a floating tool window stacking groups from top to
// bottom (TDockFloatForm), and the manager of every such window
// (TDockFloatManager). Panes are dragged by their tab into another group,
// between two groups, into another window or out into free space.
#pragma once

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "controls/Appearance.h"
#include "controls/BaseForms.h"
#include "controls/MemoryGraphic.h"
#include "panes/DockLayout.h"

class QRubberBand;
class QTimer;
class CAppProfile;
class TDockViewManager;
class TDockFloatForm;
class TDockFloatManager;

enum TDockViewDisplayState : int32_t { ddsDisplay, ddsNotActive, ddsCollapsed, ddsParentHide };
enum TDockTabSplitterPart : int32_t { dtspNone, dtspTab, dtspSplitter };

class TCustomDockView : public QWidget {
public:
    explicit TCustomDockView(QWidget* owner = nullptr);
    ~TCustomDockView() override;

    const QString& Caption() const { return FCaption; }
    void setCaption(const QString& text);
    TTabState TabState() const { return FTabState; }
    void setTabState(TTabState state);
    bool Collapsed() const { return FCollapsed; }
    void setCollapsed(bool v);
    bool Display() const { return FDisplay; }
    void setDisplay(bool v);
    TDockViewDisplayState DisplayState() const;

    TDockViewManager* DockViewManager() const { return FManager; }
    TDockFloatForm* DockFloatForm() const;
    TDockFloatManager* DockFloatManager() const;
    QWidget* ActiveMDIChild() const;

    int32_t GetTabWidth() const;
    const TMemoryGraphic& TabImage(TTabState s) const { return FImage[s]; }
    int32_t TabLeft() const { return FTabLeft; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu);

    // A wheel turn broadcast to every pane of the floating windows; true when
    // the pane used it.
    virtual bool ComponentWheel(Qt::KeyboardModifiers, int32_t, QPoint) { return false; }

    std::function<void(TCustomDockView*)> OnPaint;

protected:
    void paintEvent(QPaintEvent* e) override;
    virtual void DoPaint();

private:
    friend class TDockViewManager;
    void renderTabs();
    void notifyStrip();

    TMemoryGraphic FImage[2];
    QString FCaption;
    TDockViewManager* FManager = nullptr;
    int32_t FTabLeft = 0;
    TTabState FTabState = tsDeactive;
    bool FDisplay = true;
    bool FCollapsed = false;
    QPointer<QMenu> FPopupMenu;
};

class TDockViewManager : public QWidget {
public:
    explicit TDockViewManager(TDockFloatForm* form);
    ~TDockViewManager() override;

    int32_t Count() const { return static_cast<int32_t>(FTabs.size()); }
    TCustomDockView* Tab(int32_t i) const { return IsValidIndex(i) ? FTabs[i] : nullptr; }
    bool IsValidIndex(int32_t i) const { return i >= 0 && i < Count() && FTabs[i] != nullptr; }
    int32_t IndexOf(const TCustomDockView* view) const;
    int32_t AddTab(TCustomDockView* view) { return InsertTab(-1, view); }
    int32_t InsertTab(int32_t index, TCustomDockView* view);
    int32_t RemoveTab(TCustomDockView* view);

    int32_t ActiveIndex() const { return FActiveIndex; }
    void setActiveIndex(int32_t i);
    TCustomDockView* ActiveView() const { return Tab(FActiveIndex); }
    bool Collapsed() const;
    void setCollapsed(bool v);
    bool First() const { return FFirst; }
    void setFirst(bool v);
    bool Last() const { return FLast; }
    void setLast(bool v) { FLast = v; }
    TDockFloatForm* DockFloatForm() const { return FForm; }
    TDockFloatManager* DockFloatManager() const;

    dock::TGroupMetrics Metrics() const;
    int32_t GetPaneHeight() const { return dock::paneHeight(Metrics()); }
    int32_t GetMinPaneWidth() const { return dock::minPaneWidth(Metrics()); }
    int32_t GetMinPaneHeight() const { return dock::minPaneHeight(Metrics()); }
    int32_t GetMaxPaneWidth() const { return dock::maxPaneWidth(Metrics()); }
    int32_t GetMaxPaneHeight() const { return dock::maxPaneHeight(Metrics()); }
    int32_t StripHeight() const { return dock::stripHeight(FFirst); }

    const TMemoryGraphic& Image() const { return FImage; }
    int32_t TabIndexAt(QPoint p) const { return FTabHit.tabIndexAt(p.x(), p.y()); }
    TGlyphState ArrowState() const { return FArrowState; }
    TDockTabSplitterPart DragPart() const { return FDragPart; }
    void UpdateImage();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class TDockFloatForm;
    void setArrowState(TGlyphState s);
    void endDrag(bool drop, QPoint global);
    void resizeAbove(int32_t dy);

    TDockFloatForm* FForm;
    std::vector<TCustomDockView*> FTabs;
    TMemoryGraphic FImage;
    dock::TTabHitMap FTabHit;
    int32_t FActiveIndex = -1;
    bool FFirst = true;
    bool FLast = true;
    TDockTabSplitterPart FDragPart = dtspNone;
    QPoint FLButtonDownPos;
    TGlyphState FArrowState = gsNone;
    bool FDragging = false;
};

class TDockFloatForm : public TBaseForm {
public:
    // A window that is no dock site (the tool palette) takes no panes and
    // ignores a caption double click.
    explicit TDockFloatForm(QWidget* owner = nullptr, bool dockSite = true);
    ~TDockFloatForm() override;

    int32_t Count() const { return static_cast<int32_t>(FPanes.size()); }
    TDockViewManager* Pane(int32_t i) const { return IsValidIndex(i) ? FPanes[i] : nullptr; }
    bool IsValidIndex(int32_t i) const { return i >= 0 && i < Count(); }
    int32_t IndexOf(const TDockViewManager* pane) const;
    int32_t IndexOf(const TCustomDockView* view) const;
    bool DockSite() const { return FDockSite; }
    bool RestoreVisible() const { return FRestoreVisible; }
    TDockFloatManager* DockFloatManager() const { return FManager; }

    TDockViewManager* AddPane() { return InsertPane(-1); }
    TDockViewManager* InsertPane(int32_t index);
    int32_t RemovePane(TDockViewManager* pane);
    TCustomDockView* DockView(int32_t index, TCustomDockView* view);
    TCustomDockView* UnDockView(TCustomDockView* view);
    int32_t PointToIndex(QPoint pos) const;
    // Drop zone under a client point and its feedback rectangle in screen
    // coordinates (left alone without groups).
    int32_t CalcDockRect(QRect& rect, QPoint pos) const;

    int32_t CalcClientHeight() const { return dock::calcClientHeight(metrics()); }
    int32_t CalcMinClientWidth() const { return dock::calcMinClientWidth(metrics()); }
    int32_t CalcMinClientHeight() const { return dock::calcMinClientHeight(metrics()); }
    int32_t CalcMaxClientWidth() const { return dock::calcMaxClientWidth(metrics()); }
    int32_t CalcMaxClientHeight() const { return dock::calcMaxClientHeight(metrics()); }

    void ClearAligns();
    int32_t SetAligns(bool adjust);
    int32_t AlignPanes(bool adjust);
    void ShowMM();
    void ActivateView(TDockViewManager* pane, int32_t index);

    bool Collapsed() const;
    void setCollapsed(bool v);
    // A double click on the window's caption; true when it was used.
    bool CaptionDoubleClick();
    // Names the window after the panes it shows.
    void UpdateTitle();
    // Once a move by the user came to rest: the window snaps onto the
    // monitors, the main window's client area and the other windows.
    void SnapAfterMove();

    std::vector<dock::TGroupMetrics> metrics() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    friend class TDockFloatManager;
    friend class TDockViewManager;
    void applyConstraints();

    QRubberBand* FDragFeedback = nullptr; // a top-level window of its own

    TDockFloatManager* FManager = nullptr;
    std::vector<TDockViewManager*> FPanes;
    bool FDockSite;
    bool FRestoreVisible = false;
    bool FAligning = false;
    // The window manager moves the window; the snap waits until it rests.
    QTimer* FSnapTimer = nullptr;
};

class TDockFloatManager {
public:
    // owner: the main window, parent of every floating window.
    explicit TDockFloatManager(QWidget* owner);
    ~TDockFloatManager();
    TDockFloatManager(const TDockFloatManager&) = delete;
    TDockFloatManager& operator=(const TDockFloatManager&) = delete;

    int32_t Count() const { return static_cast<int32_t>(FForms.size()); }
    bool IsValidIndex(int32_t i) const { return i >= 0 && i < Count(); }
    int32_t IndexOf(const TDockFloatForm* form) const;
    TDockFloatForm* GetForm(int32_t i) const { return IsValidIndex(i) ? FForms[i] : nullptr; }
    TDockFloatForm* AddForm();
    TDockFloatForm* AddForm(TDockFloatForm* form);
    int32_t RemoveForm(TDockFloatForm* form);
    bool RemoveView(TCustomDockView* view);
    bool HasWindow(const QWidget* w) const;

    bool Minimized() const { return FMinimized; }
    void setMinimized(bool v) { v ? Minimize() : Restore(); }
    void Minimize();
    void Restore();

    // Offers a wheel turn to every pane in order; true at the first that used it.
    bool Performs(Qt::KeyboardModifiers mods, int32_t delta, QPoint global);
    void SnapFloatRect(QRect& rect, const TDockFloatForm* window, bool exclude) const;

    // The active document window (nil without one).
    QWidget* ActiveMDIChild() const { return ActiveMDIChildSource ? ActiveMDIChildSource() : nullptr; }
    std::function<QWidget*()> ActiveMDIChildSource;
    QWidget* Owner() const { return FOwner; }

    // The floating window (dock site, shown) under a screen point, nil
    // over free space.
    TDockFloatForm* FormAt(QPoint global) const;
    // The rectangle a dragged pane would float in, its top-left at `topLeft`.
    QRect FloatRectFor(const TCustomDockView* view, QPoint topLeft) const;

    // The saved layout: windows after the palette, their groups, the palette
    // window's place.
    void SaveLayout(CAppProfile& p) const;

private:
    friend class TDockFloatForm;
    // Drops a window being freed from the list without touching it.
    void forget(TDockFloatForm* form);

    QWidget* FOwner;
    std::vector<TDockFloatForm*> FForms;
    bool FMinimized = false;
};

// Runs the end of a pane drag: `target` is the window under the drop point
// (nil over free space), `dragRect` the snapped rectangle of a new window.
void dockViewDrop(TCustomDockView* view, TDockFloatForm* target, QPoint global, const QRect& dragRect);
