// The document's grid: drawn over the view in anti-aliased lines never
// closer than 4 view pixels, points of the figure tools snapped to it, and
// a freehand stroke locked to the one drawn line its first move points at.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <algorithm>
#include <cmath>

#include "image/drawPrims.h"
#include "image/pixelOps.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/figureGeom.h"

bool TDrawWindow::canSnapGrid() const {
    return paper && paper->isVisibleGrid() && bSnap && FSnapType == sntSnapGrid;
}

SGridGeom TDrawWindow::gridGeom() const {
    SGridGeom g;
    const TSizeI cell = appProfile().gridSize;
    g.cellW = std::max(cell.cx, 1);
    g.cellH = std::max(cell.cy, 1);
    if (paper) {
        const sSize s = paper->paperSize();
        g.paperW = s.x;
        g.paperH = s.y;
    }
    g.zoom = GetZoomLevel();
    return g;
}

void TDrawWindow::snapGrid(sFPos& pos, bool onlyNear, bool isViewPos) {
    if (!paper || !paper->isVisibleGrid()) return;
    sFPos p = isViewPos ? view.ViewPos2PaperPos(pos, 0) : pos;
    snapGridPos(p, gridGeom(), onlyNear);
    pos = isViewPos ? view.PaperPos2ViewPos(p, 0) : p;
}

void TDrawWindow::snapGridPoint(sPos& pos, bool onlyNear, bool isViewPos) {
    sFPos p{float(pos.x), float(pos.y)};
    snapGrid(p, onlyNear, isViewPos);
    pos = sPos{int32_t(p.x), int32_t(p.y)};
}

bool TDrawWindow::gridVisiblePart(sRect& r) const {
    if (!paper) return false;
    const sSize ps = paper->paperSize();
    const sBox vb = view.ViewBox2PaperBox(sBox{0, 0, view.FViewportSize.x, view.FViewportSize.y}, 0);
    const int32_t x0 = std::max(vb.x, 0), y0 = std::max(vb.y, 0);
    const int32_t x1 = std::min(vb.x + vb.w, ps.x), y1 = std::min(vb.y + vb.h, ps.y);
    if (x0 >= x1 || y0 >= y1) return false;
    // No line on the document's own edges.
    r = sRect{std::max(x0, 1), std::max(y0, 1), std::min(x1, ps.x - 1), std::min(y1, ps.y - 1)};
    return true;
}

namespace {
// The grid is drawn into the composed image only inside the box being
// composed: outside it the image keeps the lines of an earlier repaint,
// and blending them twice would darken them.
struct SGridClip {
    const sBGRA* origin = nullptr;
    ptrdiff_t rowStep = 0;
    sBox box{0, 0, 0, 0};
};
thread_local SGridClip tGridClip;

void gridPut(sBGRA* d, uint32_t col, uint32_t a) {
    const SGridClip& c = tGridClip;
    const ptrdiff_t idx = d - c.origin;
    ptrdiff_t y = idx / c.rowStep;
    ptrdiff_t x = idx - y * c.rowStep;
    if (x < 0) {
        // A negative remainder belongs to the neighbouring row.
        x += c.rowStep > 0 ? c.rowStep : -c.rowStep;
        y += c.rowStep > 0 ? -1 : 1;
    }
    if (x < c.box.x || y < c.box.y || x >= c.box.x + c.box.w || y >= c.box.y + c.box.h) return;
    pixelPutAlpha(d, col, a);
}
} // namespace

void TDrawWindow::drawGrid(const sBox& box) {
    if (!paper || !paper->isVisibleGrid()) return;
    TTC& img = FViewCache.vram();
    if (!img.isEnable() || img.m_dwWidth < 1 || img.m_dwHeight < 2 || box.w < 1 || box.h < 1) return;
    sRect r;
    if (!gridVisiblePart(r)) return;
    const SGridGeom g = gridGeom();
    const uint32_t colour = appProfile().GridColor;
    const int32_t alpha = int32_t(colour >> 24);
    const uint32_t rgb = colour & 0x00FFFFFFu;
    tGridClip = SGridClip{img.pixelAt(0, 0), img.pixelAt(0, 1) - img.pixelAt(0, 0), box};
    auto line = [&](float x0, float y0, float x1, float y1) {
        const sPos a = view.PaperPos2ViewPosInt(sFPos{x0, y0}, 0),
                   b = view.PaperPos2ViewPosInt(sFPos{x1, y1}, 0);
        drawAALine(img, a.x, a.y, b.x, b.y, rgb, alpha, &gridPut);
    };
    FCroppingXCnt = gridSkipCount(g.cellW, g.zoom);
    const int32_t px = gridPeriod(g.cellW, FCroppingXCnt);
    for (int64_t x = gridFirstLine(g.cellW, r.x0); x < r.x1; x += px)
        line(float(x), float(r.y0 - 1), float(x), float(r.y1 + 1));
    FCroppingYCnt = gridSkipCount(g.cellH, g.zoom);
    const int32_t py = gridPeriod(g.cellH, FCroppingYCnt);
    for (int64_t y = gridFirstLine(g.cellH, r.y0); y < r.y1; y += py)
        line(float(r.x0 - 1), float(y), float(r.x1 + 1), float(y));
}

bool TDrawWindow::snapStrokeToGrid(sFPos& paperPos, const sFPos& viewPos) {
    if (!paper || !paper->isVisibleGrid()) return true;
    if (!FStroking && !m_strokePending && !FIsSnapping) {
        m_snapFirstView = viewPos;
        FSnapBeginPos = paperPos;
        FSnapX = FSnapY = -1;
        FIsSnapping = true;
    }
    const float dx = viewPos.x - m_snapFirstView.x, dy = viewPos.y - m_snapFirstView.y;
    if (FSnapX == -1 && FSnapY == -1 && dx * dx + dy * dy < 25) return false;
    sFPos q = paperPos;
    if (FSnapX == -1 && FSnapY == -1) {
        sRect r;
        if (!gridVisiblePart(r)) return false;
        const SGridGeom g = gridGeom();
        const int32_t skipX = gridSkipCount(g.cellW, g.zoom), skipY = gridSkipCount(g.cellH, g.zoom);
        // Only the lines the view draws: with lines skipped they start at
        // the first one in view.
        const int32_t ox = skipX >= 1 ? gridFirstLine(g.cellW, r.x0) : 0;
        const int32_t oy = skipY >= 1 ? gridFirstLine(g.cellH, r.y0) : 0;
        const int32_t gx = gridNearestDrawnLine(q.x, ox, gridPeriod(g.cellW, skipX), g.paperW);
        const int32_t gy = gridNearestDrawnLine(q.y, oy, gridPeriod(g.cellH, skipY), g.paperH);
        if (gridLockRow(dx, dy, view.FViewRad, view.FViewFlipHorizontal)) {
            FSnapBeginPos.y = q.y = float(gy);
            FSnapX = -1;
            FSnapY = gy;
        } else {
            FSnapBeginPos.x = q.x = float(gx);
            FSnapX = gx;
            FSnapY = -1;
        }
        m_snapLockFresh = true;
    } else if (FSnapX != -1) {
        q.x = float(FSnapX);
    } else {
        q.y = float(FSnapY);
    }
    paperPos = q;
    return true;
}

void TDrawWindow::setSnapEnd() {
    setRulerSnapEnd();
    FIsSnapping = false;
    m_snapLockFresh = false;
    FSnapX = FSnapY = -1;
}
