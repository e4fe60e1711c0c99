// Opening the colour adjustment, levels, pattern and custom kernel dialogs
// over a driver and applying what they return, or what they last accepted
// when the filter is repeated.
#pragma once

#include <cstdint>

#include "filterdlg/fltDialogs.h"
#include "filterdlg/fltPatternDlgs.h"

class CGradMngr;

enum eAdjustDlg : int32_t {
    adBrightnessContrast,
    adGamma,
    adHueSaturation,
    adThreshold,
    adLevels,
    adTiles,
    adClouds,
    adPlasma,
    adCustom,
    adGradientMap,
    adCount
};

struct SAdjustDlgInfo {
    const char* name;
    fptrFilter4 routine;
    int32_t code; // the filter event's code
};
const SAdjustDlgInfo& adjustDlgInfo(eAdjustDlg kind);

// What the dialogs take from outside the document.
struct SAdjustDlgHost {
    QWidget* owner = nullptr;
    TFltShowModal showModal; // empty: the dialog's own loop
    SFltToolColours tool;
    // The gradient manager of the main window; nullptr when there is none.
    CGradMngr* gradients = nullptr;
};

// Shows the dialog (repeat: takes the remembered values at once), then
// applies the filter through core, which must be bound with the kind's
// routine. False when core is not bound, the dialog was cancelled or the
// filter failed; the layer is then as it was. accepted, when given, tells
// whether values were accepted (the gradient map: whether it was drawn),
// which makes the filter the one to repeat whatever the apply did.
bool runAdjustDialog(eAdjustDlg kind, CFlt4Core& core, bool repeat, const SAdjustDlgHost& host,
                     bool* accepted = nullptr);
