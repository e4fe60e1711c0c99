// The colour picker dialog: a colour picker of a chosen kind, a preview cell
// (the opening colour above, the new one below) and number fields for HSV,
// HSL, RGB and a hexadecimal code, all kept in step whichever the user
// touches.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "controls/BaseForms.h"
#include "controls/ColorMngr.h"
#include "controls/NumMngr.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TCustomColorPicker;
class TCustomNumEdit;
class TPickerColorCell;

class TColorPickerForm : public TDialogBaseForm {
public:
    explicit TColorPickerForm(QWidget* owner = nullptr);
    ~TColorPickerForm() override;

    void SetInitialColor(const TColorPickerValue& v);
    void SetColor(const TColorPickerValue& v);
    // The preview's new colour, in the picker's space.
    TColorPickerValue GetColor() const;

    // Item 0 area and slider, 1 hue ring and area, 2 hue ring and slider.
    void ComboBoxKChange();
    void RadioButtonClick(TColorPickerSpace space);
    void CheckBoxCClick();

    TCustomColorPicker* ColorPicker() const { return FColorPicker; }
    TPickerColorCell* ColorCell() const { return FColorCell; }

    QComboBox* ComboBoxK;
    QCheckBox* CheckBoxC;
    QLineEdit* EditSharp;
    // In space order: R, G, B, H, S, V, U, A, L.
    std::array<QRadioButton*, COLOR_PICKER_SPACES> RadioButtons{};
    std::array<TCustomNumEdit*, COLOR_PICKER_SPACES> Edits{};
    TNumMngr NumR, NumG, NumB, NumH, NumS, NumV, NumU, NumA, NumL;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // Who changed: the preview cell, the picker, a field group or the code.
    enum TSender { sCell, sPicker, sHSV, sHSL, sRGB, sSharp };
    void ColorChange(TSender sender);
    void showFromValue(const TColorPickerValue& v);
    void showHsvHslFromManager(bool hsv, bool hsl);
    void writeSharpFromFields();
    void previewMouseDown(QPoint p);
    void pickerChanged();
    TNumMngr& numOf(TColorPickerSpace s);

    TCustomColorPicker* FColorPicker = nullptr;
    TPickerColorCell* FColorCell = nullptr;
    std::array<TColorPickerSpace, 3> FColorSpaces{cpHSV, cpLHS, cpHSL};
    bool FColorUpdate = false;
};

// Runs the dialog on value; true, with value the chosen colour, on OK.
bool colorPickerDialog(TColorPickerValue& value, QWidget* owner = nullptr);

// Answers the dialog in place of its modal loop: gets the shown form and
// returns the modal result (mrOK accepts). Tests install one for a scope.
using TColorPickerAnswer = std::function<int32_t(TColorPickerForm&)>;
class TScopedColorPickerAnswer {
public:
    explicit TScopedColorPickerAnswer(TColorPickerAnswer answer);
    ~TScopedColorPickerAnswer();
    TScopedColorPickerAnswer(const TScopedColorPickerAnswer&) = delete;
    TScopedColorPickerAnswer& operator=(const TScopedColorPickerAnswer&) = delete;

private:
    TColorPickerAnswer FPrevious;
};
