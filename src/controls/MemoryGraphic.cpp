/*
 * Owns the pixel buffer of the canvas and moves blocks and text through it. SetSize allocates a
 * QImage and keeps its raw pointer in FImage, with FWidth serving as the row stride, so those
 * members must change together. Seek does no checking, so rectangles are first clipped by
 * CalcDrawRect, and transfers between two buffers by clipBlock. Blended transfers meet in
 * blendBlock, whether the target is this image or a copy read back from a painter. Text is painted
 * by QPainter through image(), a view on the same memory, between two passes that set alpha.
 */
#include "controls/MemoryGraphic.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

uint8_t blendKeep(uint8_t BG, uint8_t, float) {
    return BG;
}

uint8_t blendReplace(uint8_t, uint8_t FG, float) {
    return FG;
}

// The product is divided by 255 without a division: 32897 / 2^23 is just above 1 / 255, and for
// two bytes the shift gives the exact floor. With BG 200 and FG 128 the product 25600 becomes 100.
// The largest case, 255 * 255 * 32897, still fits in 32 unsigned bits.
uint8_t blendMultiply(uint8_t BG, uint8_t FG, float A) {
    return lerpChannel(BG, static_cast<uint8_t>((uint32_t(BG) * 32897u * FG) >> 23), A);
}

TMemoryGraphic::TMemoryGraphic() = default;

TMemoryGraphic::TMemoryGraphic(TColor32 color) : FColor(color) {}

TMemoryGraphic::TMemoryGraphic(int32_t w, int32_t h) {
    SetSize(w, h, false);
}

TMemoryGraphic::TMemoryGraphic(int32_t w, int32_t h, TColor32 color) : FColor(color) {
    SetSize(w, h, false);
}

TMemoryGraphic::~TMemoryGraphic() {
    releaseImage();
}

void TMemoryGraphic::releaseImage() {
    FQImage = QImage();
    FImage = nullptr;
}

void TMemoryGraphic::setWidth(int32_t w) {
    // On an object that has no size yet the other side is 0, which SetSize raises to 1:
    // setWidth(100) gives 100 x 1.
    if (w != FWidth) SetSize(w, FHeight, false);
}

void TMemoryGraphic::setHeight(int32_t h) {
    if (h != FHeight) SetSize(FWidth, h, false);
}

bool TMemoryGraphic::SetSize(int32_t w, int32_t h, bool) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (w == FWidth && h == FHeight) return true;
    // The old pixels go before the new ones are asked for, so both need not fit in memory at once.
    // A view handed out by image() is dangling from here on.
    releaseImage();
    FWidth = w;
    FHeight = h;
    // QImage answers a null image when the memory cannot be had or the size
    // is beyond what it addresses; the object then behaves as one without an
    // image.
    QImage img(w, h, QImage::Format_ARGB32);
    // Seek steps rows by FWidth pixels, so an image with padded rows cannot be used.
    if (!img.isNull() && img.bytesPerLine() == qsizetype(w) * 4) {
        FQImage = std::move(img);
        // bits() is called after the move, on the member that shares its data with no other
        // QImage, so the pointer remains good until the next releaseImage.
        FImage = reinterpret_cast<PColor32>(FQImage.bits());
    }
    // A new QImage holds undefined pixels. Without an image this call changes nothing, as
    // CalcDrawRect fails.
    Clear();
    return FImage != nullptr;
}

bool TMemoryGraphic::Clear() {
    return FillRectangle(TRect{0, 0, FWidth, FHeight}, FColor, blendReplace, blendReplace);
}

QImage TMemoryGraphic::image() const {
    if (!Prepared()) return QImage();
    return QImage(reinterpret_cast<uchar*>(FImage), FWidth, FHeight, qsizetype(FWidth) * 4,
                  QImage::Format_ARGB32);
}

TColor32 TMemoryGraphic::GetPixelClamped(int32_t x, int32_t y) const {
    // Must come first: with a width of 0 the upper bound would be -1, and std::clamp requires its
    // bounds to be in order.
    if (!Prepared()) return color32(0u);
    return *Seek(std::clamp(x, 0, FWidth - 1), std::clamp(y, 0, FHeight - 1));
}

void TMemoryGraphic::SetPixel(int32_t x, int32_t y, TColor32 c) {
    if (GetContains(x, y)) *Seek(x, y) = c;
}

PColor32 TMemoryGraphic::GetScanLine(int32_t y) const {
    return GetContains(0, y) ? Seek(0, y) : nullptr;
}

bool TMemoryGraphic::CalcDrawRect(int32_t& DX, int32_t& DY, int32_t& DW, int32_t& DH, int32_t SX, int32_t SY,
                                  int32_t SW, int32_t SH) const {
    if (!Prepared()) return false;
    // 64-bit sums: a caller's far-off rectangle must clip, never wrap.
    int64_t x = SX, y = SY, w = SW, h = SH;
    // The part before the edge is taken off the size: SX -10 with SW 30 becomes x 0, w 20. On an
    // image 100 wide, SX 90 with SW 30 is cut to w 10. The outputs are written on success only.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    w = std::min<int64_t>(w, FWidth - x);
    h = std::min<int64_t>(h, FHeight - y);
    if (w <= 0 || h <= 0) return false;
    DX = int32_t(x), DY = int32_t(y), DW = int32_t(w), DH = int32_t(h);
    return true;
}

bool TMemoryGraphic::CalcDrawRect(int32_t& DX, int32_t& DY, int32_t& DW, int32_t& DH, const TRect& r) const {
    return CalcDrawRect(DX, DY, DW, DH, r.x0, r.y0, int32_t(int64_t(r.x1) - r.x0),
                        int32_t(int64_t(r.y1) - r.y0));
}

bool TMemoryGraphic::CalcDrawRect(TRect& DRect, const TRect& SRect) const {
    int32_t x, y, w, h;
    // SRect is fully read before DRect is written, so both may be the same rectangle.
    if (!CalcDrawRect(x, y, w, h, SRect)) return false;
    DRect = TRect{x, y, x + w, y + h};
    return true;
}

bool TMemoryGraphic::CalcDrawRect(int32_t& DX, int32_t& DY, int32_t& DW, int32_t& DH, const TPoint& p0,
                                  const TPoint& p1) const {
    // The corners may come in any order. The box is half open: x values 3 and 7 give columns 3 to
    // 6, and corners equal in one axis give an empty box and false.
    return CalcDrawRect(DX, DY, DW, DH, std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::abs(p1.x - p0.x),
                        std::abs(p1.y - p0.y));
}

// ---- blocks ----

bool clipBlock(int32_t DMaxW, int32_t DMaxH, int32_t& DX, int32_t& DY, int32_t& W, int32_t& H, int32_t SMaxW,
               int32_t SMaxH, int32_t& SX, int32_t& SY) {
    // What one side loses is added to the other side's position. DX -5, SX -8, W 20 becomes DX 0,
    // SX -3, W 15 here and DX 3, SX 0, W 12 two lines below. The target goes first; the source
    // steps can then only raise DX, so it stays at 0 or above. The arguments are altered even when
    // the answer is false.
    if (DX < 0) SX -= DX, W += DX, DX = 0;
    if (DY < 0) SY -= DY, H += DY, DY = 0;
    if (SX < 0) DX -= SX, W += SX, SX = 0;
    if (SY < 0) DY -= SY, H += SY, SY = 0;
    W = std::min({W, DMaxW - DX, SMaxW - SX});
    H = std::min({H, DMaxH - DY, SMaxH - SY});
    return W > 0 && H > 0;
}

bool TMemoryGraphic::blendBlock(TColor32* dst, int32_t DMaxW, int32_t DMaxH, int32_t DX, int32_t DY,
                                int32_t W, int32_t H, const TColor32* src, int32_t SMaxW, int32_t SMaxH,
                                int32_t SX, int32_t SY, TBlendProc blendRGB, TBlendProc blendA) {
    if (!dst || !src || !clipBlock(DMaxW, DMaxH, DX, DY, W, H, SMaxW, SMaxH, SX, SY)) return false;
    // With both callbacks replacing, the opacity would be ignored anyway, so rows are copied
    // whole, alpha included.
    if (blendRGB == blendReplace && blendA == blendReplace) {
        for (int32_t j = 0; j < H; ++j)
            std::copy_n(src + (SX + ptrdiff_t(SY + j) * SMaxW), W, dst + (DX + ptrdiff_t(DY + j) * DMaxW));
        return true;
    }
    for (int32_t j = 0; j < H; ++j) {
        TColor32* d = dst + (DX + ptrdiff_t(DY + j) * DMaxW);
        const TColor32* s = src + (SX + ptrdiff_t(SY + j) * SMaxW);
        for (int32_t i = 0; i < W; ++i) putPixel32(d[i], s[i], alphaFactor(s[i].A), 1.0f, blendRGB, blendA);
    }
    return true;
}

bool TMemoryGraphic::BlendImage(int32_t DX, int32_t DY, int32_t W, int32_t H, const TMemoryGraphic& src,
                                int32_t SX, int32_t SY, TBlendProc blendRGB, TBlendProc blendA) {
    if (!src.Prepared()) return false;
    return BlendImage(DX, DY, W, H, src.FImage, SX, SY, src.FWidth, src.FHeight, blendRGB, blendA);
}

bool TMemoryGraphic::BlendImage(int32_t DX, int32_t DY, int32_t W, int32_t H, const TColor32* src, int32_t SX,
                                int32_t SY, int32_t SMaxW, int32_t SMaxH, TBlendProc blendRGB,
                                TBlendProc blendA) {
    if (!Prepared()) return false;
    return blendBlock(FImage, FWidth, FHeight, DX, DY, W, H, src, SMaxW, SMaxH, SX, SY, blendRGB, blendA);
}

bool TMemoryGraphic::Copy(int32_t DX, int32_t DY, int32_t W, int32_t H, const TColor32* src, int32_t SX,
                          int32_t SY, int32_t SMaxW, int32_t SMaxH) {
    if (!Prepared() || !src || !clipBlock(FWidth, FHeight, DX, DY, W, H, SMaxW, SMaxH, SX, SY)) return false;
    for (int32_t j = 0; j < H; ++j) std::copy_n(src + (SX + ptrdiff_t(SY + j) * SMaxW), W, Seek(DX, DY + j));
    return true;
}

bool TMemoryGraphic::CopyTo(TColor32* dst, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t DMaxW,
                            int32_t DMaxH, int32_t SX, int32_t SY) const {
    if (!Prepared() || !dst || !clipBlock(DMaxW, DMaxH, DX, DY, W, H, FWidth, FHeight, SX, SY)) return false;
    for (int32_t j = 0; j < H; ++j) std::copy_n(Seek(SX, SY + j), W, dst + (DX + ptrdiff_t(DY + j) * DMaxW));
    return true;
}

bool TMemoryGraphic::Draw(QPainter& painter, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX,
                          int32_t SY) const {
    if (!Prepared() || W <= 0 || H <= 0 || !painter.isActive()) return false;
    QPainter::CompositionMode old = painter.compositionMode();
    // Source mode writes alpha along with colour, where the default mode would blend by it. The
    // caller's mode is put back afterwards.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(DX, DY), image(), QRect(SX, SY, W, H));
    painter.setCompositionMode(old);
    return true;
}

bool TMemoryGraphic::Draw(QPainter& painter, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX,
                          int32_t SY, TBlendProc blendRGB, TBlendProc blendA) const {
    if (!Prepared() || !painter.isActive()) return false;
    QPaintDevice* dev = painter.device();
    if (!dev || dev->devType() != QInternal::Image) return false;
    auto* target = static_cast<QImage*>(dev);
    // What the target shows at (DX, DY, W, H), in our pixel layout; the
    // painter's transform places the block like any drawImage.
    QPoint at = painter.transform().map(QPoint(DX, DY));
    QImage tmp = target->copy(at.x(), at.y(), W, H).convertToFormat(QImage::Format_ARGB32);
    if (tmp.isNull()) return false;
    // The blend happens in the copy, which is then put back in Source mode because a second blend
    // by alpha would change the result.
    if (!blendBlock(reinterpret_cast<TColor32*>(tmp.bits()), tmp.width(), tmp.height(), 0, 0, W, H, FImage,
                    FWidth, FHeight, SX, SY, blendRGB, blendA))
        return false;
    QPainter::CompositionMode old = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(DX, DY), tmp);
    painter.setCompositionMode(old);
    return true;
}

// ---- text ----

namespace {

// DT_CENTER wins over DT_RIGHT, and DT_SINGLELINE over DT_WORDBREAK. For example DT_CENTER |
// DT_VCENTER | DT_SINGLELINE gives AlignHCenter, AlignVCenter, TextSingleLine and
// TextShowMnemonic; without DT_SINGLELINE the text goes to the top.
int qtTextFlags(uint32_t f) {
    int flags = 0;
    if (f & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (f & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // The vertical placements apply to single lines only, as on the platform
    // the callers were written for.
    if ((f & DT_SINGLELINE) && (f & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if ((f & DT_SINGLELINE) && (f & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (f & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    else if (f & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    if (f & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    if (!(f & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    if (f & DT_NOCLIP) flags |= Qt::TextDontClip;
    return flags;
}

QString elided(const QString& str, const QFontMetrics& fm, int width, uint32_t f) {
    if (f & DT_END_ELLIPSIS) return fm.elidedText(str, Qt::ElideRight, width);
    if (f & DT_PATH_ELLIPSIS) return fm.elidedText(str, Qt::ElideMiddle, width);
    return str;
}

} // namespace

bool TMemoryGraphic::DrawText(const QString& str, TRect& r, const QFont& font, TColor32 AColor,
                              uint32_t DTFormat) {
    if (!Prepared()) return false;
    QFontMetrics fm(font);
    int flags = qtTextFlags(DTFormat);
    if (DTFormat & DT_CALCRECT) {
        int width = std::max(r.x1 - r.x0, 0);
        // Only wrapped text is measured against the width of r; other text gets a box far too
        // large to limit it.
        QRect bound = (DTFormat & DT_WORDBREAK) && !(DTFormat & DT_SINGLELINE)
                          ? fm.boundingRect(QRect(r.x0, r.y0, width, 1 << 20), flags, str)
                          : fm.boundingRect(QRect(r.x0, r.y0, 1 << 20, 1 << 20),
                                            flags & ~Qt::AlignVertical_Mask & ~Qt::AlignHorizontal_Mask, str);
        // An empty text still has the height of one line.
        r.x1 = r.x0 + bound.width();
        r.y1 = r.y0 + std::max(bound.height(), fm.height());
        return true;
    }
    TRect box = r;
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return false;
    // Text is blended over the pixels as they show, opaque: alpha is made 255
    // first, so the glyph edges mix with the colour underneath instead of
    // with transparency, and the whole rectangle ends opaque.
    FillRectangle(box, color32(0xFFFFFFFFu), blendKeep, blendReplace);
    {
        // The painter is declared after the view and so ends before it, and the inner block ends
        // both before alpha is written again.
        QImage view = image();
        QPainter p(&view);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(font);
        // AColor.A is left out, so the text is drawn at full opacity.
        p.setPen(QColor(AColor.R, AColor.G, AColor.B));
        QRect qr(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        if (!(DTFormat & DT_NOCLIP)) p.setClipRect(qr);
        p.drawText(qr, flags, elided(str, fm, qr.width(), DTFormat));
    }
    FillRectangle(box, color32(0xFFFFFFFFu), blendKeep, blendReplace);
    return true;
}
