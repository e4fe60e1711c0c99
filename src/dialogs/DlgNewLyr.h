// The new-layer dialog: name, blend mode, opacity and the first fill of a
// new layer. A blend mode with a neutral colour marks that colour in the fill
// list and selects it, so that a layer in that mode starts out changing
// nothing.
#pragma once

#include <cstdint>
#include <string>

#include "controls/BaseForms.h"
#include "controls/NumMngr.h"
#include "image/layerModes.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class TCustomNumEdit;
class TGraphicTrackbar;

struct TNewLayerParams {
    std::string name; // proposed in, typed out
    TLayerMode mode = LM_STD;
    uint8_t opacity = 255;
    // 0xRRGGBB; 0xFF in the top byte for an opaque fill, 0 for a
    // transparent layer.
    uint32_t color = 0x00FFFFFFu;
};

class TFormNewLayer : public TDialogBaseForm {
public:
    explicit TFormNewLayer(QWidget* owner = nullptr);
    ~TFormNewLayer() override;

    // The record of what the controls show (after OK).
    void readParams(TNewLayerParams& params) const;

    QLineEdit* EdtLayerName;
    QComboBox* CmbDrawMode;
    TCustomNumEdit* EdtOpaque;
    TGraphicTrackbar* TrackOpaque;
    QComboBox* CmbColor;
    QCheckBox* ChkTransparent;
    TNumMngr NumOpaque;

private:
    void CmbDrawModeChange();
    const SLayerParam* FLayerParam;
};

// False on Cancel, params untouched then.
bool showNewLayerDialog(TNewLayerParams& params, QWidget* owner = nullptr);
