// The option frame of the ruler tool (TFrameOptRuler): the active ruler's
// angle on a dial, its opacity and, by kind, the height lock of a
// perspective ruler, the snap directions of a parallel ruler or the two
// diameters of an ellipse ruler. The frame only shows the ruler and reports
// the user's changes; the palette applies them to the ruler and records
// them.
#pragma once

#include <QWidget>

#include <functional>

#include "image/exUtils.h"
#include "options/FrameOptBrush.h"

class QCheckBox;
class QComboBox;
class QLabel;
class TGraphicTrackbar;
class TRulerData;

// A percentage of the opacity slider as a ruler density: trunc(p / 100 x
// 255) in extended precision. Many densities shown as a percentage do not
// come back from it, so an untouched value keeps its density (density()).
Byte rulerPercentToDensity(float percent);

class TFrameOptRuler : public TOptFrameBase {
public:
    explicit TFrameOptRuler(QWidget* parent = nullptr);
    ~TFrameOptRuler() override;

    // Lays the frame out for the ruler's kind and shows its values: those of
    // the edited (temporary) record with useEditData, else the stored ones.
    // Nothing without a ruler. Reports no change.
    void initView(const TRulerData* obj, bool useEditData);

    TNumMngr& numRot() const { return *FNumRot; }
    QLabel* lblRot() const { return FLblRot; }
    TGraphicTrackbar* tbrRot() const { return FTbrRot; }
    TCustomNumLabelEdit* lblRotValue() const { return FLblRotValue; }
    const TOptNumRow& OpacityRow() const { return FRows[0]; }
    TNumMngr& numOpacity() const { return *FRows[0].model; }
    const TOptNumRow& DiameterXRow() const { return FRows[1]; }
    const TOptNumRow& DiameterYRow() const { return FRows[2]; }
    TNumMngr& numDiameterX() const { return *FRows[1].model; }
    TNumMngr& numDiameterY() const { return *FRows[2].model; }
    QCheckBox* chkLockHeight() const { return FChkLockHeight; }
    QLabel* lblSnapWay() const { return FLblSnapWay; }
    QComboBox* cmbSnapWay() const { return FCmbSnapWay; }

    // Which value a sender (a model, a slider, the dial or a value label)
    // edits.
    bool isRotation(const void* sender) const;
    bool isOpacity(const void* sender) const;
    bool isDiameter(const void* sender) const;

    // The values the controls ask for. A model that still holds what
    // initView put into it asks for the value it was given (committed), so
    // a release without a change never differs from the ruler by rounding.
    float angleRadians(float committed) const;
    Byte density(Byte committed) const;
    sFSize radius(const sFSize& committed) const;

    // The left button went down or up on the dial or one of the sliders.
    std::function<void(const void*sender)> FOnMouseDownTrackBar, FOnMouseUpTrackBar;
    // A value label's in-place edit begins or has ended (its model then
    // holds the final value).
    std::function<void(const void*sender)> FOnEditStart, FOnEditEnd;
    void MouseDown(const void* sender, Qt::MouseButton button);
    void MouseUp(const void* sender, Qt::MouseButton button);
    void EditStart(const void* sender);
    void EditEnd(const void* sender);
    // The frame takes the keyboard focus (a click on its background or on
    // the angle's caption).
    void moveSelfFocus();

protected:
    bool otherSender(const void* sender) override;
    void rowMoved(const TOptNumRow& r) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    QWidget* focusTarget() override { return this; }

private:
    // The rows shown placed for the ruler kind laid out last.
    void placeRows();
    bool isTrackBar(const QObject* o) const;
    // The value a model took from initView, else NaN.
    float loaded(const TNumMngr& m) const;

    std::unique_ptr<TNumMngr> FNumRot;
    QLabel* FLblRot = nullptr;
    TGraphicTrackbar* FTbrRot = nullptr;
    TCustomNumLabelEdit* FLblRotValue = nullptr;
    QLabel* FLblRotUnit = nullptr;
    QCheckBox* FChkLockHeight = nullptr;
    QLabel* FLblSnapWay = nullptr;
    QComboBox* FCmbSnapWay = nullptr;
    uint8_t FRulerType = 0;
    // What initView loaded: angle, opacity, both diameters.
    float FLoaded[4];
};
