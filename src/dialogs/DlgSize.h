// The canvas size dialog: a new size for the document and the anchor that
// says where the old image stays. Sizes are typed in pixels or, beside them,
// in percent of the current size, inches, centimetres or millimetres, either
// as the new size or as the change (relative). The dialog changes nothing
// itself; the document window applies the result.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

#include "controls/BaseForms.h"
#include "controls/NumMngr.h"
#include "image/exUtils.h"
#include "settings/lengthUnit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// Row by row: column = ordinal mod 3, row = ordinal div 3.
enum TImageSizePosition : int32_t {
    ispLeftTop,
    ispCenterTop,
    ispRightTop,
    ispLeftMiddle,
    ispCenterMiddle,
    ispRightMiddle,
    ispLeftBottom,
    ispCenterBottom,
    ispRightBottom,
};

// The anchor as the document's resize takes it (3 x column + row).
int32_t imageSizeAnchor(TImageSizePosition p);

struct TImageSizeValue {
    int32_t width = 0, height = 0;
    TImageSizePosition position = ispCenterMiddle;
};

// The 3 x 3 anchor picker.
class TSizePositionControl : public QWidget {
public:
    explicit TSizePositionControl(QWidget* parent = nullptr);

    TImageSizePosition Position() const { return FPosition; }
    void setPosition(TImageSizePosition p);
    // Cell i (right and bottom exclusive).
    const TRect& cellRect(int32_t i) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // The cells follow the control's size, also while it is hidden and
    // gets no resize events.
    void layoutCells() const;
    TImageSizePosition FPosition = ispCenterMiddle;
    mutable std::array<TRect, 9> FPositionRect{};
    mutable QSize FLaidOut{-1, -1};
};

class TFormImageSize : public TDialogBaseForm {
public:
    TFormImageSize(int32_t width, int32_t height, int32_t dpi, QWidget* owner = nullptr);
    ~TFormImageSize() override;

    // The new size in whole pixels as OK would give it.
    int32_t newWidth() const;
    int32_t newHeight() const;

    QGroupBox *GrpPixel, *GrpSize;
    QLineEdit *EdtPixelW, *EdtPixelH, *EdtWidth, *EdtHeight;
    QComboBox *CmbWidth, *CmbHeight;
    QCheckBox* ChkRelation;
    QLabel* LblSize;
    TSizePositionControl* FPosition;
    TNumMngr NumPixelW, NumPixelH, NumWidth, NumHeight;

private:
    enum TSender { sPixelW, sPixelH, sWidth, sHeight, sCmbWidth, sCmbHeight, sRelation };
    struct Side;
    void ParamChange(TSender sender);
    Side side(bool height);

    bool FParamChanging = false;
    int32_t FInitW, FInitH, FDPI;
    float FWidth, FHeight;
    TUnitType FWidthUnit = utpixel, FHeightUnit = utpixel;
};

// On OK with a changed size, size takes it and the picker's anchor: true.
// Cancel, or OK with the size unchanged (whatever the anchor), gives false
// and leaves size as it was.
bool showImageSizeDialog(TImageSizeValue& size, int32_t dpi, QWidget* owner = nullptr);
