// What the window draws over an edited text: the caret, the selected
// characters, the underlines of the composition's clauses and the text's
// box. They are laid exclusive-or over the composed image, colour only, so
// that drawing them a second time takes them away and the image's alpha is
// never touched.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

#include "image/dibSection.h"

#include "text/fontTextEditor.h"
#include "view/DrawWin.h"

namespace {

// The overlay colour of the caret, the selection and the box.
const QColor kOverlayColour(200, 200, 200);

QPointF viewPoint(const TViewGeom& view, int32_t x, int32_t y) {
    const sFPos v = view.PaperPos2ViewPos(sFPos{float(x), float(y)}, 0);
    return QPointF(v.x, v.y);
}

// The four corners of a document rectangle as a view polygon.
QPolygonF viewQuad(const TViewGeom& view, const sRect& r) {
    QPolygonF q;
    q << viewPoint(view, r.x0, r.y0) << viewPoint(view, r.x1, r.y0) << viewPoint(view, r.x1, r.y1)
      << viewPoint(view, r.x0, r.y1);
    return q;
}

} // namespace

void TDrawWindow::drawTextOverlays(const sBox& box) {
    if (!isTextEditing() || box.w <= 0 || box.h <= 0) return;
    TTC& vram = FViewCache.vram();
    sBox b = box;
    if (!clipBoxToSize(b, sSize{vram.m_dwWidth, vram.m_dwHeight})) return;
    // The shapes are painted opaque into a mask first; the mask's colour
    // is then laid exclusive-or over the image, each pixel once.
    QImage mask(b.w, b.h, QImage::Format_ARGB32);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(-b.x, -b.y);
        drawFontSelectRgn(p);
        drawImeClauseLine(p);
        drawTextBoundingBox(p);
        drawCaret(p);
    }
    for (int32_t y = 0; y < b.h; ++y) {
        const auto* m = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        for (int32_t x = 0; x < b.w; ++x) {
            if (!(m[x] >> 24)) continue;
            sBGRA& d = *vram.pixelAt(b.x + x, b.y + y);
            d.all ^= m[x] & 0x00FFFFFFu;
        }
    }
}

void TDrawWindow::drawCaret(QPainter& p) {
    const TFontTextEditor& e = *paper->customTextEditor();
    if (!m_caretShown || !e.canDrawCaret()) return;
    sPos a{}, c{};
    e.getCaretPos(a, c);
    p.setPen(QPen(kOverlayColour, 2, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawLine(viewPoint(view, a.x, a.y), viewPoint(view, c.x, c.y));
}

void TDrawWindow::drawFontSelectRgn(QPainter& p) {
    const TFontTextEditor& e = *paper->customTextEditor();
    QPainterPath region;
    for (const sRect& r : e.getSelectRect()) {
        QPainterPath q;
        q.addPolygon(viewQuad(view, r));
        q.closeSubpath();
        region = region.united(q);
    }
    if (region.isEmpty()) return;
    p.fillPath(region, kOverlayColour);
}

void TDrawWindow::drawImeClauseLine(QPainter& p) {
    const TFontTextEditor& e = *paper->customTextEditor();
    for (const SImeClause& c : e.getImeClauseLine()) {
        sRect r = c.rect;
        r.y1 = std::max(r.y1, r.y0 + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(c.col.R, c.col.G, c.col.B));
        p.drawPolygon(viewQuad(view, r));
    }
}

void TDrawWindow::drawTextBoundingBox(QPainter& p) {
    const sRect& r = paper->customTextEditor()->displayRect();
    if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
    drawBoundingBox(p, sRect{r.x0 - 8, r.y0 - 8, r.x1 + 8, r.y1 + 8});
}

void TDrawWindow::drawBoundingBox(QPainter& p, const sRect& rect) {
    p.setPen(QPen(kOverlayColour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(viewQuad(view, rect));
}
