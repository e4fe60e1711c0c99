// The largest size the navigator's preview may take: a width and a height,
// each with an edit and a slider over 16 .. 256 pixels.
#pragma once

#include <cstdint>

#include "controls/BaseForms.h"
#include "controls/NumMngr.h"
#include "image/exUtils.h"

class QLabel;
class TCustomNumEdit;
class TGraphicTrackbar;

class TFormForce : public TDialogBaseForm {
public:
    explicit TFormForce(QWidget* owner = nullptr);
    ~TFormForce() override;

    TNumMngr NumWidth, NumHeight;
    QLabel *StaticWidth, *StaticHeight, *StaticWidthUnit, *StaticHeightUnit;
    TCustomNumEdit *EdtWidth, *EdtHeight;
    TGraphicTrackbar *TrkWidth, *TrkHeight;

private:
    // Keeps each slider and its model in step; sender is the one that moved.
    void ValueChange(const void* sender);
    bool FChanging = false;
};

// size in is shown clamped to 16 .. 256 a side; on OK it takes the values
// rounded half up and answers true. Cancel leaves size as it was.
bool doForceWin(sSize& size, QWidget* owner = nullptr);
