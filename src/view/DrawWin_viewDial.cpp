// What the document window shows of the palette's panes while the user
// works in it: the view dial that floats over the canvas for the hand tool,
// drawn into the composed image like any other overlay, and the shape and
// offset figures of the information pane during drags.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "controls/GrabberCtrl.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/DrawWinHost.h"

TGrabberControl* TDrawWindow::viewDial() const {
    // The palette hands the dial to the window it is bound to; a dial over
    // another window is none of this one's business. (The dial declares no
    // meta-object of its own, so a child is told by its type, not by Qt's.)
    for (QObject* c : children())
        if (auto* g = dynamic_cast<TGrabberControl*>(c)) return g;
    return nullptr;
}

void TDrawWindow::updateViewDial(const sPos& p) {
    TGrabberControl* g = viewDial();
    if (!g) return;
    const bool wanted = toolSubKindInForce() == tskGrabberPosition && appProfile().UseGrabCtrl &&
                        !(FDrawWindowState & stMBtn) && !m_eventPlaying;
    if (wanted == g->isVisible()) return;
    if (wanted) {
        // The hand chosen as the tool shows the dial in the middle of the
        // window; the hand held for a moment shows it under the pointer.
        if (drawWinPalette().toolDetail() == tdGrabberPosition)
            g->move((width() - g->width()) / 2, (height() - g->height()) / 2);
        else
            g->move(p.x - g->width() / 2, p.y - g->height() / 2);
        g->show();
        EraseBrushGhost();
    } else {
        g->hide();
        FGhostVis = false;
    }
}

void TDrawWindow::paintViewDial(const sBox& box) {
    const TGrabberControl* g = viewDial();
    if (!g || g->isHidden() || m_eventPlaying || drawWinPalette().window() != this) return;
    TTC& vram = FViewCache.vram();
    if (!vram.isEnable()) return;
    // The part of the dial inside the box and the composed image.
    const int32_t gx = g->x(), gy = g->y(), gw = g->width(), gh = g->height();
    const int32_t x0 = std::max({box.x, gx, 0}), y0 = std::max({box.y, gy, 0});
    const int32_t x1 = std::min({box.x + box.w, gx + gw, int32_t(vram.m_dwWidth)});
    const int32_t y1 = std::min({box.y + box.h, gy + gh, int32_t(vram.m_dwHeight)});
    if (x0 >= x1 || y0 >= y1) return;
    // The dial blends over what is composed there: that piece goes into an
    // image the dial's painter can read, and its colour comes back.
    const int32_t w = x1 - x0, h = y1 - y0;
    QImage piece(w, h, QImage::Format_ARGB32);
    for (int32_t y = 0; y < h; ++y) std::memcpy(piece.scanLine(y), vram.seek(x0, y0 + y), size_t(w) * 4);
    {
        QPainter painter(&piece);
        g->PaintTo(painter, gx - x0, gy - y0);
    }
    for (int32_t y = 0; y < h; ++y) std::memcpy(vram.seek(x0, y0 + y), piece.constScanLine(y), size_t(w) * 4);
}

void TDrawWindow::showInfomation(float x, float y, int32_t kind) {
    if (m_eventPlaying) return;
    drawWinPalette().updateInfomation(this, x, y, kind);
}
