// The gradient map's dialog: the program's gradient list picks the gradient
// the layer's tones are mapped to, with a switch to reverse it. The list sets
// the manager's current gradient while the dialog is open; closing the dialog
// puts the one that was current back, so the choice serves the filter only.
#pragma once

#include <array>
#include <cstdint>

#include "filterdlg/fltWin.h"
#include "filters/fltObj.h"

class CGradMngr;
class QAction;
class QCheckBox;
class QMenu;
class TGradientListView;

class TFormGradientMap4 : public TFormFilterPreview {
public:
    // gradients may be nullptr: the list is then empty and OK maps nothing.
    explicit TFormGradientMap4(QWidget* owner, CGradMngr* gradients);
    ~TFormGradientMap4() override;

    TGradientListView* FDrpGrad;
    QCheckBox* ChkR;
    QMenu* PopMenu;
    // MenuText, MenuListS, MenuList, MenuListL, MenuIconS, MenuIcon, MenuIconL.
    std::array<QAction*, 7> MenuItems{};
    int32_t OldIndex = -1;
    sFltObjGradientMap FCurParam{}, FPreParam{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltGradientMapSize; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    void done(int r) override;

    // Checks the item of the list's current style, as the menu does before
    // it shows.
    void PopMenuPopup();

private:
    CGradMngr* FManager;
};

// The record with the manager's current gradient, the remembered reverse
// switch and the layer's transparency lock; false without a manager or a
// current gradient, when there is nothing to map to.
bool gradientMapLastParams(sFltObjGradientMap& r, CGradMngr* gradients, const CFlt4Core& core);
