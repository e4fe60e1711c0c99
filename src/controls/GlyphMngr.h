// The 24 x 24 glyphs of the tools, options and pickers, each in three
// states (normal, highlighted, disabled), cut from one built-in strip and
// tinted from the system colours, so they follow the user's colour scheme.
// One manager exists per process; a later change of the system colours
// needs SetGlyphs again.
//
// TQsGlyphLabel shows one glyph centred and turns a sideways drag on it into
// a value change of one unit per 100 pixels.
#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/Appearance.h"

// The tool palette's enumeration of tools; only its ordinals matter here.
enum TToolDetail : uint8_t;

enum TQsGlyphType : int32_t {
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
    ogBlur1,
    ogFingertip4,
    ogFingertip1,
    ogSpread4,
    ogBurn4,
    ogBurn1,
    ogDodge4,
    ogDodge1,
    ogDrawLocus,
    ogDrawLine,
    ogDrawCurve,
    ogDrawMultiLine,
    ogDrawRectangle,
    ogDrawEllipse,
    ogDrawPolygon,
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
    ogCrop,
    ogSpuit,
    ogGrabber,
    ogDegree,
    ogZoom,
    ogDensity,
    ogCreate,
    ogDelete,
    ogSave,
    ogAntiAlias,
    ogBrushSpace,
    ogPrsDensity,
    ogPrsRadius,
    ogNibRadius,
    ogNibMinRadius,
    ogGradNone,
    ogGradUse,
    ogGradUnUse,
    ogToneNone,
    ogToneUse,
    ogToneUnUse,
    ogGradLinear,
    ogGradRadial,
    ogGradCircular,
    ogGradReturn,
    ogGradRepeat,
    ogGradInfinity,
    ogGradRemind,
    ogZoomIn,
    ogZoomOut,
    ogDisplayGrid,
    ogColSampAreaS,
    ogColSampCircleA,
    ogColSampCircleS,
    ogColSampSlider,
    ogFlat,
    ogAdd,
    ogOffsetX,
    ogOffsetY,
    ogInvert,
    ogProtectAlpha,
    ogExtend,
    ogSet,
    ogEventLock,
    ogPlay,
    ogPause,
    ogStep,
    ogStop,
    ogMenu,
    ogOptDat,
    ogOptScale,
    ogOptScaleFix,
    ogOptDst,
    ogRuler,
    ogSelectBrush,
    ogSelectEraser,
    ogFlipHorizontal,
    ogLayerClipping,
};
inline constexpr int32_t GLYPH_COUNT = 102, GLYPH_SIZE = 24;

using TGraphicGlyphSet = std::array<const TMemoryGraphic*, 3>;

// The built-in picture: 24 x (24 * GLYPH_COUNT), glyph k in rows 24k..24k+23;
// per pixel the green byte is the ink inverted (255 none, 0 full) and the
// red byte the coverage. Drawn by the program itself on first use.
const QImage& builtinGlyphStrip();

class TQsGlyphManager {
public:
    // Every image cleared, then SetGlyphs from the built-in strip.
    TQsGlyphManager();
    TQsGlyphManager(const TQsGlyphManager&) = delete;
    TQsGlyphManager& operator=(const TQsGlyphManager&) = delete;

    // Both arguments are taken modulo 128; a kind past the last glyph gets
    // an empty image rather than a neighbour's memory.
    const TMemoryGraphic& GetGlyphs(int32_t kind, TGlyphState state) const;
    void GetGlyphSet(int32_t kind, TGraphicGlyphSet& set) const;
    // Re-cuts and re-tints every glyph from the built-in strip with the
    // current system colours.
    void SetGlyphs();
    // The same from another strip; false (images untouched) when it is not
    // 24 pixels wide and 24 per glyph high.
    bool SetGlyphs(const QImage& strip);

private:
    std::array<std::unique_ptr<TMemoryGraphic>, GLYPH_COUNT * 3> FGlyphs;
    TMemoryGraphic FBlank;
};

// The process's manager: made by createGlyphManager after the appearance
// manager (its colours) and before any window, freed at exit.
TQsGlyphManager* GlobalGlyphManager();
TQsGlyphManager& createGlyphManager();
void freeGlyphManager();

// Glyph of a paint mode and of a tool (ordinals taken modulo 128; unknown
// ones give ogPencil4).
TQsGlyphType paintModeToGlyph(uint8_t mode);
TQsGlyphType toolDetailToGlyph(TToolDetail detail);

class TQsGlyphLabel : public QWidget {
public:
    explicit TQsGlyphLabel(QWidget* parent = nullptr);

    TQsGlyphType GlyphType() const { return FType; }
    void setGlyphType(TQsGlyphType t);
    bool ReadOnly() const { return FReadOnly; }
    void setReadOnly(bool v);
    bool Dragging() const { return FDragging; }
    // The image painted (owned by the manager); null without a manager.
    const TMemoryGraphic* Image() const { return FImageRef; }

    // Asks the owner for the start value (left as it was when unset).
    std::function<void(TQsGlyphLabel&, float& position)> OnBeginDrag;
    std::function<void(TQsGlyphLabel&, float position)> OnDrag, OnEndDrag;
    std::function<void(TQsGlyphLabel&)> OnDblClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void takeImage();
    float dragPosition(int32_t x) const;

    TQsGlyphType FType = ogPencil4;
    const TMemoryGraphic* FImageRef = nullptr;
    bool FDragging = false;
    int32_t FLastX = 0;
    float FStartPosition = 0;
    float FPosition = 0;
    bool FReadOnly = false;
};
