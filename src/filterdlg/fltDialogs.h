// The parameter dialogs of the pixel filters and the radial blur. One form
// class serves the thirteen dialogs whose whole work is to map a few
// controls onto the record: it builds its rows from the dialog's table.
// executeFilterDialog opens a dialog over a driver, and on OK hands back the
// record to apply; filterLastParams gives the record a repeat applies.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>

#include "controls/NumMngr.h"
#include "filterdlg/fltDlgParams.h"
#include "filterdlg/fltWin.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TCustomNumEdit;
class TGraphicTrackbar;
class TTrackArea;

class TFormPixelFilter : public TFormFilterPreview {
public:
    TFormPixelFilter(eFltDlg kind, QWidget* owner = nullptr);
    ~TFormPixelFilter() override;

    const SFltDlgDesc& Desc;
    std::array<TNumMngr, kFltDlgMaxNums> Nums;
    std::array<TCustomNumEdit*, kFltDlgMaxNums> Edits{};
    std::array<TGraphicTrackbar*, kFltDlgMaxNums> Tracks{};
    std::array<QCheckBox*, kFltDlgMaxOptions> Checks{};
    std::array<QGroupBox*, kFltDlgMaxOptions> Groups{};
    std::array<std::array<QRadioButton*, 3>, kFltDlgMaxOptions> Radios{};
    std::array<QPushButton*, kFltDlgMaxOptions> Buttons{};
    uint32_t FSeed = 0;
    UFltDlgRecord FCurParam{};
    UFltDlgRecord FPreParam{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return Desc.recordSize; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    void done(int r) override;

    // The option's state: check state or radio item index.
    int32_t optionValue(int32_t i) const;

private:
    bool layerLock() const;
};

class TFormRadialBlur4 : public TFormFilterPreview {
public:
    explicit TFormRadialBlur4(QWidget* owner = nullptr);
    ~TFormRadialBlur4() override;

    TNumMngr NumA, NumL, NumT;
    TCustomNumEdit *EditA, *EditL, *EditT;
    TGraphicTrackbar* TrackA;
    TTrackArea* TrackLT;
    sFltObj2 FCurParam{};
    sFltObj2 FPreParam{};
    // The operation rectangle's size when the dialog opened.
    int32_t RefW = 0, RefH = 0;
    bool FLock = false;

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltObj2Size; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    void done(int r) override;
};

// How a dialog is shown modally; answers mrOK or mrCancelResult. The
// default runs the dialog's own loop.
using TFltShowModal = std::function<int32_t(QDialog&)>;

// Creates the dialog over the driver's layer, shows it, reverts any preview
// and, when accepted, copies the working record into record (the record's
// size is the dialog's). False when the driver is not bound or the dialog
// was cancelled; record is then untouched. smoothZoom is the document
// window's switch: the pane averages areas when it rests, as the window does.
bool executeFilterDialog(eFltDlg kind, UFltDlgRecord& record, CFlt4Core& core, QWidget* owner,
                         const TFltShowModal& showModal = {}, bool smoothZoom = true);
// The record a repeat applies, with a fresh seed and the layer's lock;
// false when there is none (the radial blur without a reference size).
bool filterLastParams(eFltDlg kind, UFltDlgRecord& record, const CFlt4Core& core);
