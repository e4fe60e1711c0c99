// The image size and resolution dialog: a new pixel size and resolution for
// resampling the document. Sizes are typed in pixels or, beside them, in
// percent of the current size, inches, centimetres or millimetres; the
// aspect ratio can be locked. When the resolution changes, a side typed in a
// physical unit keeps its physical size and changes its pixel size.
#pragma once

#include <cstdint>

#include "controls/BaseForms.h"
#include "controls/NumMngr.h"
#include "settings/lengthUnit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

struct TResolutionValue {
    int32_t width = 0, height = 0, resolution = 72;
};

class TFormResolution : public TDialogBaseForm {
public:
    TFormResolution(int32_t width, int32_t height, int32_t dpi, QWidget* owner = nullptr);
    ~TFormResolution() override;

    // What OK gives.
    TResolutionValue result() const;

    QGroupBox *GrpPixel, *GrpSize;
    QLineEdit *EdtPixelW, *EdtPixelH, *EdtWidth, *EdtHeight, *EdtResolution;
    QComboBox *CmbWidth, *CmbHeight;
    QCheckBox* ChkConstraint;
    QLabel* LblSize;
    TNumMngr NumPixelW, NumPixelH, NumWidth, NumHeight, NumResolution;

private:
    enum TSender { sStart, sPixelW, sPixelH, sWidth, sHeight, sCmbWidth, sCmbHeight, sResolution };
    struct Side;
    Side side(bool height);
    void ParamChange(TSender sender);
    float workingDpi() const;

    bool FParamChanging = false;
    int32_t FInitW, FInitH;
    float FWidth, FHeight;
    TUnitType FWidthUnit = utpixel, FHeightUnit = utpixel;
    float FLastDpi; // the working resolution before the latest change
};

// On OK with a changed width, height or resolution, size takes all three:
// true. Cancel or nothing changed: false, size as it was.
bool showResolutionDialog(TResolutionValue& size, QWidget* owner = nullptr);
