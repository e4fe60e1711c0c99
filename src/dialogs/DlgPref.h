// The preferences dialog: six pages of user settings (tools, palettes,
// cursors and grid, canvas, files, start-up presets) chosen from a list on
// the left. The controls start from the settings object; OK writes them back,
// Cancel leaves it as it was. "初期化" puts the controls to the program's
// defaults, written only by OK.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/BaseForms.h"
#include "controls/NumMngr.h"
#include "settings/appPrf.h"
#include "settings/fileDialogs_kinds.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TGraphicTrackbar;
class TPickerColorCell;

class TFormPreference : public TDialogBaseForm {
public:
    explicit TFormPreference(QWidget* owner = nullptr, CAppProfile& profile = appProfile());
    ~TFormPreference() override;

    void LoadProfile();
    void SaveProfile();
    // Shows the page of the list's current entry.
    void LstPageClick();
    void BtnInitializeClick();

    QListWidget* LstPage;
    QPushButton* BtnInitialize;
    QGroupBox* GrpPage[6];

    // tools
    QComboBox* CmbMButtonProc;
    TNumMngr NumUndo;
    QLineEdit* EdtUndo;
    TGraphicTrackbar* TrkUndo;
    QCheckBox* ChkRightButton;
    QCheckBox* ChkUseGrabCtrl;
    QCheckBox* ChkToolFindNext;
    QCheckBox* ChkShortCut;
    QCheckBox* ChkDrawToolAutoSave;
    QCheckBox* ChkAutoFreeHand;
    QCheckBox* ChkExColor;
    QCheckBox* ChkGrabToolDblClk;
    QCheckBox* ChkZoomToolDblClk;
    QCheckBox* ChkToolShift;
    TNumMngr NumToolShiftStartTime;
    QLineEdit* EdtToolShiftStartTime;
    // palettes
    QCheckBox* ChkVerticalPopup;
    QCheckBox* ChkUseOldOptionView;
    // cursors and grid
    QRadioButton* RadDrawCursorS;
    QRadioButton* RadDrawCursorP;
    QLineEdit* EdtCursorPath;
    QPushButton* BtnCursorPath;
    QCheckBox* ChkBrushGhost;
    QCheckBox* ChkGhostCenter;
    QRadioButton* RadOtherCursorT;
    QRadioButton* RadOtherCursorE;
    TNumMngr NumGridX, NumGridY, NumGridOpaque;
    QLineEdit* EdtGridX;
    QLineEdit* EdtGridY;
    QLineEdit* EdtGridOpaque;
    TGraphicTrackbar* TrkGridX;
    TGraphicTrackbar* TrkGridY;
    TGraphicTrackbar* TrkGridOpaque;
    TPickerColorCell* CelGrid;
    // canvas
    QCheckBox* ChkDispScrollBar;
    QCheckBox* ChkDispFullPath;
    QCheckBox* ChkUseAutoScroll;
    QCheckBox* ChkForceDisp;
    QCheckBox* ChkAutoSize;
    QCheckBox* ChkAutoSizeOnlyEvent;
    QCheckBox* ChkAutoSizeOnlyZoomOut;
    QCheckBox* ChkPlayAntiOff;
    // files
    QCheckBox* ChkSaveConfirm;
    QCheckBox* ChkImageIOOtherPath;
    QCheckBox* ChkPriorityFilePath;
    QCheckBox* ChkUseDateFilename;
    // presets: brush set, nib set, palette, gradients, tones
    QGroupBox* GrpPreset[5];
    QLineEdit* EdtPMT;
    QLineEdit* EdtPSH;
    QLineEdit* EdtOPL;
    QLineEdit* EdtOGS;
    QLineEdit* EdtOTS;
    QPushButton* BtnPMT;
    QPushButton* BtnPSH;
    QPushButton* BtnOPL;
    QPushButton* BtnOGS;
    QPushButton* BtnOTS;
    QCheckBox* ChkUseLastFile;
    QComboBox* CmbSaveAsQuit;

private:
    struct TCheckBinding {
        QCheckBox* box;
        bool CAppProfile::*field;
        bool inverted;       // the box shows the opposite of the setting
        bool initialChecked; // the box after "初期化"
    };
    std::vector<TCheckBinding> checkTable() const;
    void ChkUseLastFileClick();
    void ChkAutoSizeClick();
    void RadDrawCursorClick();
    void BtnPathClick();
    // A preset browse button: the edit takes the chosen file; folder is the
    // remembered start folder.
    void browsePreset(QLineEdit* edit, TOpenFilterType kind, std::string& folder);
    void bindNumber(TNumMngr& num, TGraphicTrackbar* track);

    CAppProfile& FProfile;
    bool FUpdateValue = false;
    // Where the cursor file's browse dialog starts: the folder of the cursor
    // path until a file is chosen.
    std::string FCursorFolder;
};

// The path as stored for a preset or cursor of a kind: an extension that the
// kind does not read is replaced by the kind's own; empty when that file is
// missing.
void normalisePresetPath(std::string& result, const std::string& path, TOpenFilterType kind);

// Runs the dialog through showModal (the main window's modal road). The
// caller hands the settings, as they now are, to the palette and the windows
// afterwards, whether the dialog ended by OK or Cancel. True when the dialog
// was shown.
bool showPreferenceDialog(const std::function<int32_t(QDialog&)>& showModal, QWidget* owner = nullptr,
                          CAppProfile& profile = appProfile());
