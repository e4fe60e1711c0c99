// The nib page of the brush editor: the shape of the dab (radius, or the
// scale of a bitmap nib; minimum radius under pressure; flatness; angle),
// the density profile of round nibs (a fall-off curve with flat and add
// shares) and anti-aliasing, and the bitmap nib itself, loaded from a file,
// made from the active document's merged image or removed. Which controls
// are live follows the parameters the brush's tool supports.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

#include "dialogs/FrameBrushMethod.h"
#include "image/channel.h"

class TAirMapControl;
class TItemButton;
class TItemPicker;

// Where the nib page finds the active document's merged image (null when
// no document window is active).
using TActiveImageSource = std::function<const TMTC*()>;

class TFramePenNibEditor : public QWidget {
public:
    explicit TFramePenNibEditor(QWidget* parent = nullptr);
    ~TFramePenNibEditor() override;

    QGroupBox *GrpShape, *GrpAirMap, *GrpBitmap;
    // The radius row: EdtScale stands where EdtRadius does and is shown
    // instead of it while a bitmap nib is edited; both share the slider.
    TBrushEditorRow Radius, MinRad, Aspect, Degree;
    TCustomNumEdit* EdtScale;
    std::unique_ptr<TNumMngr> NumScale;
    TAirMapControl* FAirMapControl;
    TBrushEditorRow Flat, Add;
    TItemButton *FBtnLinear, *FBtnGamma, *FBtnFlat, *FBtnCircle, *FBtnSquare, *FBtnRound, *FBtnPinTop;
    TBrushImageBox* BoxShape;
    QPushButton *BtnShapeLoad, *BtnShapeCreate, *BtnShapeRemove;
    QCheckBox* ChkAntiAlias;
    TQsGlyphLabel* FLblAntiAlias;

    bool SetPaintParam(const TPaintParam* Param);
    bool GetPaintParam(TPaintParam* Param);
    // Enables the controls for Param's supported parameters and fits the
    // curve buttons and the radius range to its tool.
    void UpdateControls(const TPaintParam* Param);

    // Both replace the bitmap nib; no image (or an empty one) removes it.
    bool SetShapeTC(const TMTC* Image);
    // Stored nib bytes hold the inverse of the nib channel. False, nothing
    // changed, when Length bytes do not cover Size.
    bool SetShapeData(const uint8_t* Data, size_t Length, const sSize& Size);
    const TChannel* ShapeCH() const { return FShapeCH.get(); }

    void BtnShapeLoadClick();
    void BtnShapeCreateClick();
    void BtnShapeRemoveClick();

    // The curve button of a curve (null for pamNo).
    TItemButton* CurveButton(TPaintAirMap curve) const;
    TActiveImageSource ActiveImage;
    std::function<void()> OnChange;

private:
    void ValueChange(const void* Sender);
    void makeRow(TBrushEditorRow& row, QWidget* parent, int32_t y, const char* caption, TQsGlyphType glyph,
                 float lo, float hi, float value, const char* unit, bool slider);
    void placeButton(TItemButton* b, int32_t slot);
    void setCurve(TPaintAirMap curve);
    void redrawShape();
    void syncSliders();
    bool radiusShown() const;
    void updateShapeButtons(TPaintParamTypes P);

    bool FValueUpdate = false;
    std::unique_ptr<TMTC> FWorkTC;
    std::unique_ptr<TChannel> FShapeCH;
    std::array<QRect, 6> FSlots;
    float FLoadedScaleShown = -1, FLoadedScale = 1;
};
