/*
 * Turns a glyph strip into ready tinted images, one per glyph and state, and hands out pointers to
 * them. A single global manager owns the images; it has to be created before labels that should
 * show a glyph and must outlive the pointers taken from it. Two tables map paint modes and tool
 * details to glyphs. The label shows one of the images and doubles as a drag handle: a press,
 * moves and a release become a position reported through its callbacks.
 */
#include "controls/GlyphMngr.h"

#include <QMouseEvent>
#include <QPainter>

#include <iterator>

#include "controls/Hover.h"

namespace {

std::unique_ptr<TQsGlyphManager> g_glyphManager;

// channel = c0 + trunc((c1 - c0) * t)
TColor32 tint(TColor32 c0, TColor32 c1, float t, uint8_t alpha) {
    // Works in signed integers because the difference may be negative, and truncates toward zero:
    // from 255 to 0 at t = 0.5 gives 255 - 127 = 128.
    auto ch = [t](uint8_t a, uint8_t b) { return uint8_t(a + int32_t((int32_t(b) - int32_t(a)) * t)); };
    return color32(ch(c0.B, c1.B), ch(c0.G, c1.G), ch(c0.R, c1.R), alpha);
}

} // namespace

TQsGlyphManager::TQsGlyphManager() : FBlank(GLYPH_SIZE, GLYPH_SIZE, clNone32) {
    for (int32_t k = 0; k < GLYPH_COUNT; ++k)
        for (int32_t s = 0; s < 3; ++s) {
            TColor32 c = s == gsDisabled ? clGrayText32 : clBtnFace32;
            // Transparent until SetGlyphs writes the pixels.
            c.A = 0;
            FGlyphs[size_t(k * 3 + s)] = std::make_unique<TMemoryGraphic>(GLYPH_SIZE, GLYPH_SIZE, c);
        }
    SetGlyphs();
}

const TMemoryGraphic& TQsGlyphManager::GetGlyphs(int32_t kind, TGlyphState state) const {
    // The mask also makes a negative value positive, so checking the upper bound is enough; what
    // is out of range gets the blank image.
    const int32_t k = kind & 127, s = state & 127;
    if (k >= GLYPH_COUNT || s > gsDisabled) return FBlank;
    return *FGlyphs[size_t(k * 3 + s)];
}

void TQsGlyphManager::GetGlyphSet(int32_t kind, TGraphicGlyphSet& set) const {
    for (int32_t s = 0; s < 3; ++s) set[size_t(s)] = &GetGlyphs(kind, TGlyphState(s));
}

void TQsGlyphManager::SetGlyphs() {
    SetGlyphs(builtinGlyphStrip());
}

// A strip of the wrong size is refused before anything is written, so the current glyphs stay.
// Otherwise the pixels are replaced in place, and pointers handed out earlier remain valid.
bool TQsGlyphManager::SetGlyphs(const QImage& strip) {
    if (strip.isNull() || strip.width() != GLYPH_SIZE || strip.height() != GLYPH_SIZE * GLYPH_COUNT)
        return false;
    const QImage src = strip.convertToFormat(QImage::Format_RGB32);
    // Background and ink of each state.
    const TColor32 from[3] = {clWindow32, clHighlightText32, clBtnFace32};
    const TColor32 to[3] = {clWindowText32, clHighlight32, clGrayText32};
    for (int32_t k = 0; k < GLYPH_COUNT; ++k)
        for (int32_t y = 0; y < GLYPH_SIZE; ++y) {
            const auto* row = reinterpret_cast<const TColor32*>(src.constScanLine(k * GLYPH_SIZE + y));
            for (int32_t x = 0; x < GLYPH_SIZE; ++x) {
                // Green holds inverted ink, so 0 gives t = 1, the full ink colour, and 255 gives
                // the background.
                const float t = (255 - row[x].G) / 255.0f;
                for (int32_t s = 0; s < 3; ++s)
                    FGlyphs[size_t(k * 3 + s)]->SetPixel(x, y, tint(from[s], to[s], t, row[x].R));
            }
        }
    return true;
}

TQsGlyphManager* GlobalGlyphManager() {
    return g_glyphManager.get();
}

// Replaces an existing manager, which leaves pointers into the old one dangling.
TQsGlyphManager& createGlyphManager() {
    g_glyphManager = std::make_unique<TQsGlyphManager>();
    return *g_glyphManager;
}

void freeGlyphManager() {
    g_glyphManager.reset();
}

// ---- tables ----

TQsGlyphType paintModeToGlyph(uint8_t mode) {
    // Indexed by TPaintMode (paint/modedef2.h).
    static const TQsGlyphType table[] = {
        ogBlur1,  ogPencil1, ogEraser1, ogWaterColor1, ogAirBrush1,   ogBlur1,     ogFingertip1, ogBurn1,
        ogDodge1, ogPencil4, ogEraser4, ogWaterColor4, ogAirBrush4,   ogBlur4,     ogFingertip4, ogSpread4,
        ogBurn4,  ogDodge4,  ogPencil5, ogEraser5,     ogWaterColor5, ogAirBrush5,
    };
    // A mode beyond the table falls back to the pencil glyph.
    const int32_t m = mode & 127;
    return size_t(m) < std::size(table) ? table[m] : ogPencil4;
}

// Indexed by the numeric value of detail, so the entries must keep the order of TToolDetail.
TQsGlyphType toolDetailToGlyph(TToolDetail detail) {
    static const TQsGlyphType table[] = {
        ogPencil5,
        ogPencil4,
        ogPencil1,
        ogEraser5,
        ogSeedEraser,
        ogEraser4,
        ogEraser1,
        ogWaterColor5,
        ogWaterColor4,
        ogWaterColor1,
        ogAirBrush5,
        ogAirBrush4,
        ogAirBrush1,
        ogBlur4,
        ogFingertip4,
        ogSpread4,
        ogBlur1,
        ogFingertip1,
        ogBurn4,
        ogDodge4,
        ogBurn1,
        ogDodge1,
        ogFillRectangle,
        ogFillEllipse,
        ogFillPolygon,
        ogFillLasso,
        ogSeedFill,
        ogGradient,
        ogSelectRectangle,
        ogSelectEllipse,
        ogSelectPolygon,
        ogSelectLasso,
        ogMagicWand,
        ogMoveLayer,
        ogMoveLayerWithSelection,
        ogFillText,
        ogSelectText,
        ogRuler,
        ogCrop,
        ogSpuit,
        ogGrabber,
        ogDegree,
        ogZoom,
    };
    const size_t d = static_cast<uint8_t>(detail) & 127;
    return d < std::size(table) ? table[d] : ogPencil4;
}

// ---- label ----

TQsGlyphLabel::TQsGlyphLabel(QWidget* parent) : QWidget(parent) {
    takeImage();
}

// With no manager the label holds null and paints nothing; it asks again only when its type or
// enabled state changes.
void TQsGlyphLabel::takeImage() {
    TQsGlyphManager* m = GlobalGlyphManager();
    FImageRef = m ? &m->GetGlyphs(FType, isEnabled() ? gsNone : gsDisabled) : nullptr;
}

void TQsGlyphLabel::setGlyphType(TQsGlyphType t) {
    if (t == FType) return;
    FType = t;
    takeImage();
    update();
}

void TQsGlyphLabel::setReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    applyReadOnlyStyle(this, v);
}

void TQsGlyphLabel::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        takeImage();
        update();
    }
}

void TQsGlyphLabel::paintEvent(QPaintEvent*) {
    if (!FImageRef || !FImageRef->Prepared()) return;
    QPainter p(this);
    p.drawImage(QPoint((width() - GLYPH_SIZE) / 2, (height() - GLYPH_SIZE) / 2), FImageRef->image());
}

// 100 pixels of travel are 1.0, with no clamping: pressed at x = 40 with a start of 0.25, the
// pointer at 90 gives 0.75.
float TQsGlyphLabel::dragPosition(int32_t x) const {
    return float(x - FLastX) / 100.0f + FStartPosition;
}

void TQsGlyphLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || FReadOnly) return QWidget::mousePressEvent(e);
    FLastX = e->position().toPoint().x();
    FDragging = true;
    if (OnBeginDrag) OnBeginDrag(*this, FStartPosition);
    // Read after OnBeginDrag, so a start position set by the handler counts.
    FPosition = FStartPosition;
}

void TQsGlyphLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click starts no drag.
    e->accept();
    if (e->button() == Qt::LeftButton && isEnabled() && !FReadOnly && OnDblClick) OnDblClick(*this);
}

void TQsGlyphLabel::mouseMoveEvent(QMouseEvent* e) {
    if (!FDragging) return QWidget::mouseMoveEvent(e);
    FPosition = dragPosition(e->position().toPoint().x());
    if (OnDrag) OnDrag(*this, FPosition);
}

void TQsGlyphLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !FDragging) return QWidget::mouseReleaseEvent(e);
    // Cleared before OnEndDrag runs, so the handler already finds the drag over; the position is
    // computed anew in case no move preceded the release.
    FDragging = false;
    FPosition = dragPosition(e->position().toPoint().x());
    if (OnEndDrag) OnEndDrag(*this, FPosition);
}
