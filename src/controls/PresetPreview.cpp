#include "controls/PresetPreview.h"

#include <QPainter>

#include "controls/Appearance.h"

TPresetPreview::TPresetPreview(QWidget* parent) : QWidget(parent) {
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
    FImage.DrawRectangle(r, 1, clBtnShadow32, blendReplace, blendKeep);
    FImage.DrawRectangle({1, 1, r.x1 - 1, r.y1 - 1}, 1, clWindow32, blendReplace, blendKeep);
    if (FUseCheckBoard) {
        FImage.FillCheckBoard({2, 2, r.x1 - 2, r.y1 - 2}, FCheckSize, FCheckColor1, FCheckColor2,
                              blendReplace, blendKeep);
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
    if ((FMTC.m_dwWidth != w || FMTC.m_dwHeight != h) && !FMTC.Resize(w, h)) return;
    FMTC.PixelFill(0);
    if (FGradObj) {
        CGradObj shown(*FGradObj);
        shown.copyGradAttr(FGradAttr);
        drawGradientPreview(FMTC, shown);
    }
    FWork.Copy(0, 0, w, h, reinterpret_cast<const TColor32*>(FMTC.seek(0, 0)), 0, 0, w, h);
}
