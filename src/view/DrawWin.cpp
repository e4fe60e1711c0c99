// The widget events of the document window that belong to no other topic
// (painting is the screen output's, DrawWin_screen.cpp).
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QResizeEvent>

#include "view/DrawWin.h"

void TDrawWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!paper) return;
    // The scroll bars tell the navigator the new viewport and centre.
    resetScrollBars();
    BltPaperView(nullptr);
    update();
}
