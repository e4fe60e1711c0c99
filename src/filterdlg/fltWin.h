// The base of every filter dialog: an OK/Cancel form with the switch for
// the preview on the canvas and the 100 ms update timer. Controls report
// their changes to ValueChange; the dialog answers through ParamChange
// whether the preview follows at once (1), after the timer (2) or not at
// all (0), so a burst of slider moves redraws the canvas once, 100 to 200 ms
// after the last move. TFormFilterPreview adds the preview pane, which shows
// the result for its visible part whatever the canvas switch says.
#pragma once

#include <cstdint>

#include "controls/BaseForms.h"

class CFlt4Core;
class QCheckBox;
class QTimer;
class TPreviewFilter;

class TFormFilter : public TDialogBaseForm {
public:
    explicit TFormFilter(QWidget* owner = nullptr);
    ~TFormFilter() override;

    QCheckBox* CheckBoxPreview;
    QTimer* TimerUpdate;
    CFlt4Core* FltMngr = nullptr; // not owned
    bool PrePreview = false;
    bool UpdateNow = false;
    uint32_t LastTime = 0;

    virtual void* GetParam() = 0;
    virtual void* GetPrevParam() = 0;
    virtual int32_t GetParamSize() const = 0;
    virtual void SetPrevParam(const void* record) = 0;
    virtual void UpdateParam() = 0;
    virtual void UpdateControls() = 0;
    // sender is the model, slider or widget that changed.
    virtual int32_t ParamChange(const void* sender) = 0;
    // The switch differs from its last handled state; dialogs add a record
    // that differs from the one last previewed.
    virtual bool IsChanged();
    // False, nothing bound, when the driver's parameters are incomplete.
    virtual bool Attach(CFlt4Core* core);
    // Refreshes the previews; true when the canvas was redrawn.
    virtual bool CanUpdateAll(bool force);

    void ValueChange(const void* sender);
    void TimerUpdateTimer();
    void CheckBoxPreviewClick();
    // What the form shows first.
    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;
    // The canvas preview with the working record; false without a driver.
    bool canvasUpdate();
    void refreshWindow();
    // The client height the dialog needs; the buttons stay at the top right.
    void setClientHeight(int32_t h);
};

class TFormFilterPreview : public TFormFilter {
public:
    explicit TFormFilterPreview(QWidget* owner = nullptr);

    TPreviewFilter* Preview;

    bool Attach(CFlt4Core* core) override;
    bool CanUpdateAll(bool force) override;
};
