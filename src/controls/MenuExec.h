// Popup menus of the custom controls. Every menu that answers with an item
// goes through execPopupMenu, so a menu never covers the control that opened
// it and tests can answer a menu without its modal loop.
#pragma once

#include <QPoint>

#include <functional>

#include "image/exUtils.h"

class QAction;
class QMenu;

// Shows the menu at p (screen pixels), inside the monitor and off keepClear
// (screen pixels; an empty rectangle keeps nothing clear), and returns the
// chosen item or nullptr when the menu was dismissed.
QAction* execPopupMenu(QMenu& menu, const QPoint& p, const TRect& keepClear);

// Answers every menu in place of its modal loop: gets the menu, the point
// and the rectangle kept clear, returns the chosen item (or nullptr).
using TMenuAnswer = std::function<QAction*(QMenu&, const QPoint&, const TRect&)>;
class TScopedMenuAnswer {
public:
    explicit TScopedMenuAnswer(TMenuAnswer answer);
    ~TScopedMenuAnswer();
    TScopedMenuAnswer(const TScopedMenuAnswer&) = delete;
    TScopedMenuAnswer& operator=(const TScopedMenuAnswer&) = delete;

private:
    TMenuAnswer FPrevious;
};
