// The dialogs of the pattern filters (tiles, clouds and rocks, plasma) and
// of the custom 5 x 5 kernel.
#pragma once

#include <array>
#include <cstdint>

#include "filterdlg/fltAdjustDlgs.h"

class QComboBox;
class QLabel;
class QRadioButton;
class TPickerColorCell;

// The tool palette's two colours, BGRA with alpha 255.
struct SFltToolColours {
    // Opaque black on opaque white until a caller sets other colours.
    uint32_t foreground = 0xFF000000u, background = 0xFFFFFFFFu;
};

// Has the preview pane of TFormFilterPreview, so the result shows there even while the canvas
// switch is off.
class TFormTiles4 : public TFormFilterPreview {
public:
    explicit TFormTiles4(QWidget* owner = nullptr);
    ~TFormTiles4() override;
    // These pointers have no initializer, unlike Colors, so they hold no usable value until the
    // constructor assigns them.
    QRadioButton *RadS, *RadT;
    SFltNumPair W;
    std::array<TPickerColorCell*, 3> Colors{};
    std::array<SFltNumPair, 3> O;
    QCheckBox* Chk3;
    QLabel* LabelO3;
    SFltToolColours Tool;
    sFltObj4 FCurParam{}, FPreParam{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    // The base sees the record only as a void pointer and this byte count, so the type of
    // FCurParam and the constant have to change together.
    int32_t GetParamSize() const override { return kFltObj4Size; }
    // CanUpdateAll passes GetParam() here, so the pointer leads to a record of the same type as
    // FCurParam.
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    // ValueChange calls this before UpdateParam, so on entry FCurParam still describes the state
    // before the change.
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    void done(int r) override;

private:
    void enableThird();
};

// Derives from TFormFilter directly and has no pane: with the canvas switch off, no preview is
// drawn.
class TFormClouds4 : public TFormFilter {
public:
    explicit TFormClouds4(QWidget* owner = nullptr);
    ~TFormClouds4() override;
    QRadioButton *RadC, *RadR;
    TPickerColorCell *FCell1, *FCell2;
    SFltNumPair C, S, W, H;
    QCheckBox* CheckA;
    QPushButton *ButtonD, *ButtonR;
    uint32_t FSeed = 0;
    int32_t LayerW = 0, LayerH = 0;
    SFltToolColours Tool;
    sFltObj6 FCurParam{}, FPreParam{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltObj6Size; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    // The base version compares the switch alone; without this override a changed record would not
    // get past an unforced CanUpdateAll.
    bool IsChanged() override;
    void done(int r) override;

private:
    void enableKind();
    void enableSize();
};

class TFormPlasma4 : public TFormFilter {
public:
    explicit TFormPlasma4(QWidget* owner = nullptr);
    ~TFormPlasma4() override;
    QRadioButton *RadC, *RadG;
    SFltNumPair C, O;
    QComboBox* CmbM;
    QPushButton* BtnR;
    uint32_t FSeed = 0;
    sFltObj4 FCurParam{}, FPreParam{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltObj4Size; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    void done(int r) override;
};

// Edits 25 kernel cells, held in two arrays of that size, with a preview pane.
class TFormCustom4 : public TFormFilterPreview {
public:
    explicit TFormCustom4(QWidget* owner = nullptr);
    ~TFormCustom4() override;
    std::array<TNumMngr, 25> NumM;
    std::array<TCustomNumEdit*, 25> EditM{};
    SFltNumPair S, O;
    // The kernel has its own current and previous copies, apart from the records that GetParam and
    // GetPrevParam return.
    SFltCustom FCurCustom{}, FPreCustom{};
    sFltObjComplex FCurParam{}, FPreParam{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltObjComplexSize; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    void done(int r) override;
};
