// The widget events of the document window that belong to no other topic.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QPainter>
#include <QResizeEvent>

#include "view/DrawWin.h"

void TDrawWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!paper) return;
    resetScrollBars();
    drawWinPalette().SetDisplayCenter(this, view.GetViewCenterPaperPos());
    update();
}

void TDrawWindow::paintEvent(QPaintEvent*) {
    // The document's pixels are drawn by the screen output; until it is
    // there the view shows the colour around the document.
    QPainter p(this);
    p.fillRect(0, 0, view.FViewportSize.x, view.FViewportSize.y, QColor::fromRgb(FBackgroundColor));
    // The square between the two scroll bars.
    if (view.FViewportSize.x < width() && view.FViewportSize.y < height())
        p.fillRect(view.FViewportSize.x, view.FViewportSize.y, width() - view.FViewportSize.x,
                   height() - view.FViewportSize.y, palette().window());
}
