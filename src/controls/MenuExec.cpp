/*
 * Runs a popup menu either through an installed answer function or at a position adjusted to the
 * monitor, with scoped objects swapping that function in and out.
 */
#include "controls/MenuExec.h"

#include <QMenu>

#include "controls/WndBase.h"

namespace {
TMenuAnswer& menuAnswer() {
    static TMenuAnswer answer;
    return answer;
}
} // namespace

QAction* execPopupMenu(QMenu& menu, const QPoint& p, const TRect& keepClear) {
    if (TMenuAnswer& answer = menuAnswer()) return answer(menu, p, keepClear);
    const QSize size = menu.sizeHint();
    TRect r{p.x(), p.y(), p.x() + size.width(), p.y() + size.height()};
    if (keepClear.x1 > keepClear.x0 && keepClear.y1 > keepClear.y0)
        placePopupRect(r, TPoint{p.x(), p.y()}, keepClear);
    else
        fitRectToMonitor(r, TPoint{p.x(), p.y()});
    return menu.exec(QPoint(r.x0, r.y0));
}

// Each scope holds the answer it replaced, so nested scopes must end in reverse order of creation.
TScopedMenuAnswer::TScopedMenuAnswer(TMenuAnswer answer) : FPrevious(std::move(menuAnswer())) {
    menuAnswer() = std::move(answer);
}

TScopedMenuAnswer::~TScopedMenuAnswer() {
    menuAnswer() = std::move(FPrevious);
}
