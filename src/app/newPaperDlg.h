// The new-document dialog: name, size (typed in a length unit or taken from
// the size list), resolution and background of a new document. A typed size
// equal to a fixed preset selects that preset; the five user presets keep
// the last values used with them in the settings ("paper" section).
#pragma once

#include <QStyledItemDelegate>

#include <cstdint>
#include <string>

#include "app/newPaperDlg_sizes.h"
#include "controls/BaseForms.h"
#include "controls/NumMngr.h"
#include "settings/appPrf.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class TCustomNumEdit;

// What the dialog gives back; fileName goes in as the proposed name.
struct TNewPaperParams {
    std::string fileName;
    int32_t width = 0, height = 0, resolution = 0;
    bool transparent = false;
};

// A user preset as the dialog keeps it.
struct TUserPaperSize {
    TUnitType unit = utpixel;
    int32_t resolution = 72;
    float width = 640, height = 480;
    bool transparent = true;
};

class TFormNew : public TDialogBaseForm {
public:
    // The user presets come from profile and go back there when the form is
    // destroyed, whether it ended with OK or not.
    explicit TFormNew(QWidget* owner = nullptr, CAppProfile& profile = appProfile());
    ~TFormNew() override;

    // Fills params from the controls (after OK).
    void readParams(TNewPaperParams& params) const;

    QLineEdit* EdtFileName;
    QComboBox* CmbType;
    QGroupBox* GrpSize;
    TCustomNumEdit *EdtWidth, *EdtHeight, *EdtResolution;
    QComboBox *CmbWidth, *CmbHeight;
    QRadioButton *RadHorizontal, *RadVertical, *RadWhite, *RadTransparent;
    TNumMngr NumWidth, NumHeight, NumResolution;

    // The type selected in the list (dstCustom for a separator's neighbour).
    int32_t selectedType() const;
    // Selects a type through the list, as a user's choice would.
    void selectType(int32_t type);
    const TUserPaperSize& userSetting(int32_t index) const { return FUserSettings[index]; }
    float typedWidth() const { return FWidth; }
    float typedHeight() const { return FHeight; }

private:
    enum TSizeSender { ssType, ssOrientation, ssWidth, ssHeight, ssWidthUnit, ssHeightUnit, ssResolution };

    void CmbTypeChange();
    void DocumentSizeChange(TSizeSender sender);
    void UpdateUserSettings();
    void setUnitFormats(TUnitType unit);
    void setSizeRanges(TUnitType wUnit, TUnitType hUnit, float dpi);
    // A user preset's size as the size list shows it.
    TDocumentSize listSize(int32_t type) const;
    float pixelLength(float v, TUnitType unit) const;
    TUnitType widthUnit() const;
    TUnitType heightUnit() const;

    friend class TSizeTypeDelegate;

    CAppProfile& FProfile;
    int32_t FTypeIndex = 0;
    float FWidth = 512, FHeight = 512;
    TUnitType FWidthUnitIndex = utpixel, FHeightUnitIndex = utpixel;
    bool FDocumentSizeChanging = false;
    TUserPaperSize FUserSettings[kUserPresetCount];
};

// Draws the size list: separators as a grey rule, every size but custom
// with its size right-aligned.
class TSizeTypeDelegate : public QStyledItemDelegate {
public:
    TSizeTypeDelegate(TFormNew& form) : QStyledItemDelegate(&form), FForm(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TFormNew& FForm;
};

// Runs the dialog; false on Cancel. params.fileName is the proposed name in
// and the typed name out.
bool showNewDocumentDialog(TNewPaperParams& params, QWidget* owner = nullptr);
// Whether a typed character may go into a file name.
bool isFileNameChar(char32_t c);
