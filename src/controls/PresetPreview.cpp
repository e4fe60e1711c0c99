/*
 * Paints small framed previews through two layers. A resize sizes FImage to the widget and FWork
 * four pixels smaller each way; redraw then has the derived class fill FWork in DrawPreset, and
 * DrawImages sets it into the frame in FImage, which paintEvent copies to the screen. The setters
 * store a preset and call redraw, which shows nothing until a first usable resize has prepared the
 * images. Gradients and tones are first rendered into FMTC and then carried over to FWork.
 */
#include "controls/PresetPreview.h"

#include <QPainter>

#include "controls/Appearance.h"
#include "image/scaleImage.h"
#include "paint/patMngr.h"

TPresetPreview::TPresetPreview(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to whatever lies beneath, so a parent can handle clicks on the
    // picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    FImage.setColor(clBtnFace32);
    FWork.setColor(clWindow32);
}

void TPresetPreview::DrawPreset() {
    FWork.Clear();
}

void TPresetPreview::DrawImages() {
    if (!FImage.Prepared()) return;
    TRect r{0, 0, FImage.Width(), FImage.Height()};
    // Two nested one-pixel frames, which use up the four pixels by which FWork is smaller in each
    // direction.
    FImage.DrawRectangle(r, 1, clBtnShadow32, blendReplace, blendKeep);
    FImage.DrawRectangle({1, 1, r.x1 - 1, r.y1 - 1}, 1, clWindow32, blendReplace, blendKeep);
    if (FUseCheckBoard) {
        FImage.FillCheckBoard({2, 2, r.x1 - 2, r.y1 - 2}, FCheckSize, FCheckColor1, FCheckColor2,
                              blendReplace, blendKeep);
        // Mixed over the board by the picture's alpha, so that it shows through transparent parts;
        // the other branch overwrites the pixels outright.
        FImage.BlendImage(2, 2, FWork.Width(), FWork.Height(), FWork, 0, 0, lerpChannel, blendKeep);
    } else {
        FImage.BlendImage(2, 2, FWork.Width(), FWork.Height(), FWork, 0, 0, blendReplace, blendReplace);
    }
    update();
}

void TPresetPreview::redraw() {
    if (FWork.Prepared()) DrawPreset();
    DrawImages();
}

void TPresetPreview::paintEvent(QPaintEvent*) {
    if (!FImage.Prepared()) return;
    QPainter p(this);
    FImage.Draw(p, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TPresetPreview::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Equal sizes mean the images still fit, so they are neither allocated nor drawn again.
    if (width() == FImage.Width() && height() == FImage.Height()) return;
    if (width() < 5 || height() < 5) return; // no room for the frame and a picture
    FImage.SetSize(width(), height());
    FWork.SetSize(width() - 4, height() - 4);
    redraw();
}

TSwatchPreview::TSwatchPreview(QWidget* parent) : TPresetPreview(parent) {}

void TSwatchPreview::SetColor(TColor32 c) {
    c.A = 255;
    FColor = c;
    redraw();
}

void TSwatchPreview::DrawPreset() {
    // The colour is made the fill colour, so Clear paints the whole swatch.
    FWork.setColor(FColor);
    FWork.Clear();
}

TGradientPreview::TGradientPreview(QWidget* parent) : TPresetPreview(parent) {
    FUseCheckBoard = true;
    initGradAttr(FGradAttr);
}

void TGradientPreview::SetGradient(const CGradObj* g, const SGradAttr& attr) {
    FGradObj = g;
    FGradAttr = attr;
    redraw();
}

void TGradientPreview::DrawPreset() {
    TPresetPreview::DrawPreset();
    const int32_t w = FWork.Width(), h = FWork.Height();
    // The buffer is reallocated just on a change of size. If that fails, FWork keeps the plain
    // fill from the base call.
    if ((FMTC.m_dwWidth != w || FMTC.m_dwHeight != h) && !FMTC.Resize(w, h)) return;
    // Zero is transparent black, so without a gradient the checkerboard is all that shows.
    FMTC.PixelFill(0);
    if (FGradObj) {
        // Drawn from the stops directly: a copy of the gradient would take a
        // gradient id on every redraw.
        SGradAttr attr = FGradAttr;
        // Raised on a local copy, leaving the stored attributes as the caller gave them.
        if (attr.gradRepCnt < 1) attr.gradRepCnt = 1;
        drawGradientPreview(FMTC, FGradObj->crsg, attr);
    }
    // The cast relies on both pixel types having the same four-byte layout.
    FWork.Copy(0, 0, w, h, reinterpret_cast<const TColor32*>(FMTC.seek(0, 0)), 0, 0, w, h);
}

TPenNibPreview::TPenNibPreview(QWidget* parent) : TPresetPreview(parent) {
    initShapeImageParam(FShapeImageParam);
}

void TPenNibPreview::SetShapeImageParam(const TShapeImageParam& param) {
    FShapeImageParam = param;
    // The caller's image bytes may go away: the preview keeps its own copy.
    if (param.UseShapeImage && param.ShapeImage && param.ShapeImageSize.x > 0 && param.ShapeImageSize.y > 0) {
        // The image holds one byte per pixel. Widening the width first keeps the product from
        // overflowing 32 bits.
        FShapeImageParam.ownedImage.assign(
            param.ShapeImage, param.ShapeImage + size_t(param.ShapeImageSize.x) * param.ShapeImageSize.y);
        // Has to follow assign, which may move the buffer; until here the copied record still
        // points at the caller's bytes.
        FShapeImageParam.ShapeImage = FShapeImageParam.ownedImage.data();
    } else {
        FShapeImageParam.ownedImage.clear();
        // Without a usable image no pointer to the caller's memory may stay behind in the copy.
        FShapeImageParam.ShapeImage = nullptr;
    }
    redraw();
}

void TPenNibPreview::DrawPreset() {
    TPresetPreview::DrawPreset();
    const int32_t w = FWork.Width(), h = FWork.Height();
    TMTC img(w, h);
    if (!img.isEnable()) return;
    if (!drawNibShape(img, FShapeImageParam, clWindowText32, 1.0f, true, clWindowText32)) return;
    // The nib is drawn on transparent black; laid over the window colour.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const sBGRA c = *img.pixelAt(x, y);
            TColor32* d = FWork.Seek(x, y);
            // The nib's alpha serves as the weight for the three colour channels, while the alpha
            // of the work image stays as cleared.
            const float a = alphaFactor(c.A);
            d->B = lerpChannel(d->B, c.B, a);
            d->G = lerpChannel(d->G, c.G, a);
            d->R = lerpChannel(d->R, c.R, a);
        }
}

TTonePreview::TTonePreview(QWidget* parent) : TPresetPreview(parent) {}

void TTonePreview::SetTone(const CPat8* tone) {
    FToneObj = tone;
    redraw();
}

bool TTonePreview::DrawPattern() {
    const int32_t w = FMTC.m_dwWidth, h = FMTC.m_dwHeight;
    // A screentone is computed dot by dot; any other pattern is scaled once and then tiled.
    // FToneObj must not be null, which DrawPreset checks before calling.
    const auto* tone = dynamic_cast<const CPat8Tone*>(FToneObj);
    auto put = [&](int32_t x, int32_t y, uint8_t v) {
        // A positive pattern stores ink; shown, ink is dark.
        if (!FToneObj->Fnega) v = uint8_t(255 - v);
        // Builds an opaque grey: a stored 200 in a positive pattern turns into 55, or 0x37, and so
        // 0xFF373737.
        FMTC.pixelAt(x, y)->all = 0xFF000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | v;
    };
    if (tone) {
        const SToneAttr& a = tone->toneAttr;
        // Phrased as a negated comparison so that NaN is refused along with zero and negative
        // values, ahead of the division.
        if (!(a.line > 0.0f)) return false;
        // The zoom is in percent: at zoom 100, 600 dpi and 60 lines a cell is 100 * 600 / (60 *
        // 100) = 10 pixels.
        const float cell = float(tone->zoom) * a.dpi / (a.line * 100.0f);
        if (!FToneMaker.buildTone(a.pattern, a.band, cell, a.degree, a.percent)) return false;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) put(x, y, FToneMaker.getTone(x - tone->ofs.x, y - tone->ofs.y));
        return true;
    }
    const TChannel& src = FToneObj->memCH;
    // Multiplied in 64 bits to avoid overflow. A width of 64 at zoom 50 gives 32; a width of 1
    // gives 0, which the next check refuses.
    const int32_t sw = int32_t(int64_t(src.m_dwWidth) * FToneObj->zoom / 100);
    const int32_t sh = int32_t(int64_t(src.m_dwHeight) * FToneObj->zoom / 100);
    if (sw < 1 || sh < 1 || !src.isEnable()) return false;
    TChannel scaled(sw, sh);
    if (!scaled.isEnable()) return false;
    CScaleImageCH scaler(&src, &scaled);
    if (!scaler.scale({0, 0, src.m_dwWidth, src.m_dwHeight}, {0, 0, sw, sh})) return false;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t px = (x - FToneObj->ofs.x) % sw, py = (y - FToneObj->ofs.y) % sh;
            // The remainder keeps the sign of the dividend in C++: with x = 0, an offset of 3 and
            // sw = 8 it is -3, which becomes column 5.
            if (px < 0) px += sw;
            if (py < 0) py += sh;
            put(x, y, *scaled.seek(px, py));
        }
    return true;
}

void TTonePreview::DrawPreset() {
    TPresetPreview::DrawPreset();
    const int32_t w = FWork.Width(), h = FWork.Height();
    if ((FMTC.m_dwWidth != w || FMTC.m_dwHeight != h) && !FMTC.Resize(w, h)) return;
    if (!FToneObj) {
        // White leaves the window colour unchanged in the multiplication below, so no tone looks
        // like an empty field.
        FMTC.PixelFill(0xFFFFFFFFu);
    } else if (!DrawPattern()) {
        return; // nothing new to show: the work image stays cleared
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const sBGRA c = *FMTC.pixelAt(x, y);
            TColor32* d = FWork.Seek(x, y);
            d->B = blendMultiply(d->B, c.B, 1.0f);
            d->G = blendMultiply(d->G, c.G, 1.0f);
            d->R = blendMultiply(d->R, c.R, 1.0f);
        }
}
