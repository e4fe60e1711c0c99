// Screen output of the document window: the view image resampled from the
// merged-image pyramid, the composed image a repaint shows, and the brush
// outline.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QPaintEvent>
#include <QPainter>

#include <mutex>

#include "controls/ScreenImage.h"
#include "document/Layer.h"
#include "image/TrueCnvs.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/DrawWin_hold.h"

namespace {
QRect qrect(const sBox& b) {
    return QRect(b.x, b.y, b.w, b.h);
}
} // namespace

void TDrawWindow::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const sSize vp = view.FViewportSize;
    const QRect viewport(0, 0, vp.x, vp.y);
    const QRect r = e->rect() & viewport;
    if (!FThroughWMPaint && !r.isEmpty()) {
        if (FViewCache.paperView().m_dwWidth < vp.x || FViewCache.paperView().m_dwHeight < vp.y)
            BltPaperView(nullptr);
        composeView(sBox{r.x(), r.y(), r.width(), r.height()});
        p.setClipRect(r);
        Flip2Painter(FViewCache.vram(), p, 0, 0);
        p.setClipping(false);
    }
    // The rubber band of a figure, fill or selection being laid out.
    if ((FDrawWindowState & stShowGlyph) && eventProcs) {
        p.setClipRect(viewport);
        (this->*eventProcs->showProc)(p);
        p.setClipping(false);
    }
    // The running free transform's frame and handles.
    if (FTransformer) {
        p.setClipRect(viewport);
        drawTransformFrame(p);
        p.setClipping(false);
    }
    // The square between the two scroll bars.
    if (vp.x < width() && vp.y < height())
        p.fillRect(vp.x, vp.y, width() - vp.x, height() - vp.y, palette().window());
    // The repaint removed the outline; it comes back where it was.
    if (FGhostVis && appProfile().BrushGhost) xorGhost(p, FGhostRect);
}

void TDrawWindow::composeView(const sBox& box) {
    FViewCache.beginCompose(box);
    drawGrid(box);
    // The overlay follows the view and the ruler's stored record; an edit
    // in progress redraws it itself.
    if (canUseRuler()) {
        if (!FRulerImage || (!FIsRulerEditing && rulerImageStale())) makeRulerImage();
        mixRulerImage(box);
    }
    DrawAnts(box);
    drawTextOverlays(box);
    paintViewDial(box);
}

void TDrawWindow::displayClientView(const sBox* ABox) {
    const sBox b = ABox ? *ABox : sBox{0, 0, view.FViewportSize.x, view.FViewportSize.y};
    update(qrect(b));
}

void TDrawWindow::StretchZoomRot(const sBox* AViewBox, bool AAntiAliasing) {
    if (!paper) return;
    const TTC* M = paper->getMergedImageLevel(GetImageIndex());
    if (!M || !FViewCache.ensureSize(view.FViewportSize)) return;
    const sBox B = AViewBox ? *AViewBox : sBox{0, 0, view.FViewportSize.x, view.FViewportSize.y};
    SViewColors colors;
    colors.background = FBackgroundColor;
    colors.checker[0] = FCheckerColors[0];
    colors.checker[1] = FCheckerColors[1];
    const SViewResampleJob job{view, *M, FViewCache.paperView(), !paper->isCanvasColorVisible(), colors};
    // The merge thread may be writing the level meanwhile, a slice at a time.
    std::unique_lock<std::mutex> lock;
    if (FMergeThread) lock = FMergeThread->mergedImagesLock();
    FViewCache.resample(job, B, AAntiAliasing, m_bSmoothZoom);
}

void TDrawWindow::BltPaperView(const sBox* AViewBox) {
    if (!paper) return;
    syncPaperSize();
    if (!FViewCache.ensureSize(view.FViewportSize)) return;
    const sBox B = AViewBox ? *AViewBox : sBox{0, 0, view.FViewportSize.x, view.FViewportSize.y};
    if (paper->paperSize().x > 0) {
        StretchZoomRot(&B, !(FDrawWindowState & (stRotate | stZoom)));
        UpdateAnts(&B, 0, 0);
    } else {
        FViewCache.fill(B, FBackgroundColor);
    }
}

void TDrawWindow::UpdatePaperView(const sBox* AViewBox, bool AUpdateAnts) {
    if (!paper) return;
    const sSize ps = paper->paperSize();
    if (int64_t(ps.x) * ps.y == 0) return;
    syncPaperSize();
    sBox B = AViewBox ? *AViewBox : sBox{0, 0, view.FViewportSize.x, view.FViewportSize.y};
    if (!clipBoxToSize(B, view.FViewportSize)) return;
    const int32_t i = GetImageIndex();
    const sBox pb = view.ViewBox2PaperBox(B, i);
    {
        TViewMergeHold hold(*this);
        paper->UpdateMergedImage(i, &pb);
    }
    StretchZoomRot(&B, !(FDrawWindowState & (stRotate | stZoom)));
    if (AUpdateAnts) UpdateAnts(&B, 0, 0);
    displayClientView(&B);
}

void TDrawWindow::UpdateView(bool /*mk*/) {
    resetScrollBars();
    if (isDoneMerge(GetImageIndex())) {
        BltPaperView(nullptr);
        displayClientView(nullptr);
        return;
    }
    if (!FMergeThread) return;
    SetThreadViewIndex();
    FMergeThread->SetUpdateViewFlag();
    // Nothing runs that would report the level ready: ask for what is pending.
    if (FMergeThread->isIdle()) mergeRestarted(FMergeThread->UpdatePaperRect());
}

void TDrawWindow::UpdateAll() {
    if (!paper) return;
    UpdatePaperView(nullptr, true);
    displayClientView(nullptr);
    const sRect r = paper->LastUpdateRect();
    StartMergeThread(&r, true);
}

void TDrawWindow::UpdateBlendPreview(TLayerMode AMode) {
    if (!paper) return;
    CLayerData* l = paper->getActiveLayerData();
    if (!l) return;
    {
        TViewMergeHold hold(*this);
        l->setMode(AMode);
    }
    StartMergeThread(static_cast<const sRect*>(nullptr), false);
}

void TDrawWindow::scrollPaperView(int32_t dx, int32_t dy) {
    if (!paper || !FViewCache.ensureSize(view.FViewportSize)) return;
    sBox strips[2];
    const int32_t n = FViewCache.scroll(view.FViewportSize, dx, dy, strips);
    const bool smooth = !(FDrawWindowState & (stRotate | stZoom));
    // While the thread is still merging the level in view, the part that
    // scrolls in may never have been merged: resampled as it is, it shows
    // empty (black) pixels that nothing repaints. It is merged here first.
    const int32_t level = GetImageIndex();
    const bool merged = isDoneMerge(level);
    for (int32_t k = 0; k < n; ++k) {
        if (paper->paperSize().x > 0) {
            if (!merged) {
                const sBox pb = view.ViewBox2PaperBox(strips[k], level);
                TViewMergeHold hold(*this);
                paper->UpdateMergedImage(level, &pb);
            }
            StretchZoomRot(&strips[k], smooth);
        } else {
            FViewCache.fill(strips[k], FBackgroundColor);
        }
    }
    ShiftAnts(dx, dy);
}

// ---- the brush outline ----

void TDrawWindow::xorGhost(QPainter& p, const sRect& r) const {
    p.save();
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QColor::fromRgb(0x555555));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(r.x0, r.y0, r.x1 - r.x0 - 1, r.y1 - r.y0 - 1));
    p.restore();
}

void TDrawWindow::DrawBrushGhost(int32_t X, int32_t Y, bool Erase) {
    if (!appProfile().BrushGhost || !paper) return;
    IDrawWinPalette& pal = drawWinPalette();
    if (pal.ghostHiddenByTemporaryTool()) return;
    const CLayerData* l = paper->getActiveLayerData();
    if (paper->getLayerCount() == 0 || !l || !l->isDrawable()) return;
    // Qt draws only while painting: the old place is repainted (which
    // removes the outline there) and the new one drawn by the repaint.
    if (FGhostVis && Erase)
        update(QRect(FGhostRect.x0, FGhostRect.y0, FGhostRect.x1 - FGhostRect.x0,
                     FGhostRect.y1 - FGhostRect.y0));
    const sSize g = pal.ghostSize();
    FGhostVis = true;
    FGhostRect = {X - g.x, Y - g.y, X + g.x + 1, Y + g.y + 1};
    update(QRect(FGhostRect.x0, FGhostRect.y0, FGhostRect.x1 - FGhostRect.x0, FGhostRect.y1 - FGhostRect.y0));
}

void TDrawWindow::EraseBrushGhost() {
    if (!FGhostVis) return;
    FGhostVis = false;
    update(QRect(FGhostRect.x0, FGhostRect.y0, FGhostRect.x1 - FGhostRect.x0, FGhostRect.y1 - FGhostRect.y0));
}
