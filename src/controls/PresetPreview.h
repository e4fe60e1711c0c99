// Small passive pictures of one preset: a framed work image, with a
// checkerboard under it where transparency matters. They take no input.
#pragma once

#include <QWidget>

#include "controls/MemoryGraphic.h"
#include "paint/gradate.h"
#include "paint/nibDraw.h"
#include "paint/tone.h"

class CPat8;

class TPresetPreview : public QWidget {
public:
    explicit TPresetPreview(QWidget* parent = nullptr);
    const TMemoryGraphic& Image() const { return FImage; }
    const TMemoryGraphic& Work() const { return FWork; }

protected:
    // The preset into FWork; the base clears it to its fill colour.
    virtual void DrawPreset();
    virtual void DrawImages();
    void redraw();
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    TMemoryGraphic FImage, FWork;
    bool FUseCheckBoard = false;
    TColor32 FCheckColor1 = color32(0xFFFFFFFFu), FCheckColor2 = color32(0xFFCCCCCCu);
    TSize FCheckSize{4, 4};
};

class TSwatchPreview : public TPresetPreview {
public:
    explicit TSwatchPreview(QWidget* parent = nullptr);
    // Shown opaque whatever the colour's alpha.
    void SetColor(TColor32 c);

protected:
    void DrawPreset() override;

private:
    TColor32 FColor = color32(0xFFFFFFFFu);
};

class TGradientPreview : public TPresetPreview {
public:
    explicit TGradientPreview(QWidget* parent = nullptr);
    // The gradient stays the caller's and must outlive the preview's use of it.
    void SetGradient(const CGradObj* g, const SGradAttr& attr);

protected:
    void DrawPreset() override;

private:
    TMTC FMTC;
    const CGradObj* FGradObj = nullptr;
    SGradAttr FGradAttr;
};

class TPenNibPreview : public TPresetPreview {
public:
    explicit TPenNibPreview(QWidget* parent = nullptr);
    // The record is copied, an image nib's bytes with it.
    void SetShapeImageParam(const TShapeImageParam& param);
    const TShapeImageParam& ShapeImageParam() const { return FShapeImageParam; }

protected:
    void DrawPreset() override;

private:
    TShapeImageParam FShapeImageParam;
};

// A screentone or an image pattern tiled at its zoom and offset, multiplied
// onto the window colour.
class TTonePreview : public TPresetPreview {
public:
    explicit TTonePreview(QWidget* parent = nullptr);
    // The pattern stays the caller's and must outlive the preview's use of it.
    void SetTone(const CPat8* tone);

protected:
    void DrawPreset() override;

private:
    TMTC FMTC;
    CToneMaker FToneMaker;
    const CPat8* FToneObj = nullptr;
    // False when the pattern could not be drawn; FMTC is then left alone.
    bool DrawPattern();
};
