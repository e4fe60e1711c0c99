// The class of every pane of the tool palette: a dock pane that reports the
// menu loop of its popup menu, the highlighted menu item, and wheel turns that
// nothing inside it used, and that saves and restores its own placement.
#pragma once

#include <functional>

#include "panes/DockFloat.h"
#include "tools/listDockTypes.h"

class QAction;

class TQsDockView : public TCustomDockView {
public:
    explicit TQsDockView(QWidget* owner = nullptr);

    // The builders' tag of the pane (8: the layer pane).
    int32_t Tag = 0;

    std::function<void(TQsDockView*, int32_t)> OnMenuItemSelect;
    std::function<void(TQsDockView*)> OnEnterMenuLoop;
    std::function<void(TQsDockView*)> OnExitMenuLoop;
    std::function<void(Qt::KeyboardModifiers, int32_t, QPoint)> OnMoueWheel;
    std::function<void(TQsDockView*)> OnResize;

    virtual void SetViewParam(const TDockFloatViewParam& param);
    virtual void GetViewParam(TDockFloatViewParam& param) const;
    virtual void ResetBounds();

    // Connects the loop and highlight reports of the pane's popup menu.
    void SetPopupMenu(QMenu* menu);
    // A highlighted item with the given id (items carry 1000 + index).
    void MenuSelect(int32_t itemId);

    // The routing of an unused wheel turn at a screen point; true when used.
    bool RouteWheel(Qt::KeyboardModifiers mods, int32_t delta, QPoint global);

protected:
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};
