// The lighting filter's dialog: one light placed and aimed on a lit
// thumbnail and in a side view, its colour, strength and reach, and the
// ambient colour. Every opening starts from the point light in the centre;
// the values of the last accepted dialog serve the repeat, the heading
// rounded to whole degrees.
#pragma once

#include <QDialog>

#include <cstdint>

#include "controls/NumMngr.h"
#include "filterdlg/LightPreview.h"
#include "filterdlg/fltDialogs.h"
#include "filterdlg/fltWin.h"

class QComboBox;
class QLabel;
class QPushButton;
class TCustomNumEdit;
class TGraphicTrackbar;
class TPickerColorCell;

// The values of the last accepted lighting dialog.
struct SLightingMemory {
    uint32_t ambient = kLightDefaultAmbient;
    int32_t lightness = 0;
    int32_t kind = lkPoint;
    int32_t intensity = 300;
    uint32_t colour = kLightDefaultColour;
    int32_t range = 100;
    float posx = 0.5f, posy = 0.5f;
    int32_t z = 50;
    int32_t heading = 0; // minus the heading, whole degrees
    int32_t tilt = 0;
    int32_t spread = 0;
    bool preview = true;
};
SLightingMemory& lightingMemory();

// One row of the kind table.
struct SLightKindDefaults {
    uint32_t colour;
    int32_t z, intensity, range, heading, tilt, spread;
};
const SLightKindDefaults& lightKindDefaults(TLightKind kind);

class TFormLighting4 : public TFormFilter {
public:
    explicit TFormLighting4(QWidget* owner = nullptr);
    ~TFormLighting4() override;

    TLightPreview* FPreview;
    TLightControl* FLight;
    QComboBox* CmbK;
    TPickerColorCell *FCell1, *FCell2;
    TNumMngr NumI, NumR, NumL, NumX, NumY, NumD, NumH, NumP, NumF;
    TCustomNumEdit *EditI, *EditR, *EditL, *EditX, *EditY, *EditD, *EditH, *EditP, *EditF;
    TGraphicTrackbar *TrackI, *TrackR, *TrackL;
    QLabel *LabelH, *LabelP, *LabelF;
    QPushButton* ButtonD;
    sFltObjComplex FCurParam{}, FPreParam{};
    SFltLight FCurData{}, FPreData{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltObjComplexSize; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    bool Attach(CFlt4Core* core) override;
    void done(int r) override;

    void loadLightKindDefaults(TLightKind kind, bool redraw);

private:
    bool directional() const;
    void previewTakesRecord(bool redraw);
};

// The record a repeat applies: header and ambient in record, whose data
// points at light afterwards.
bool getLastLightingParams(sFltObjComplex& record, SFltLight& light);
// Shows the dialog over the driver; on OK record (its data pointing at
// light) and light receive the dialog's. False when the driver is not bound
// or the dialog was cancelled.
bool executeLightingDialog(sFltObjComplex& record, SFltLight& light, CFlt4Core& core, QWidget* owner,
                           const TFltShowModal& showModal = {});
