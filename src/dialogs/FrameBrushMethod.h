// The brush page and the stroke-option page of the brush editor. Each page
// shows one set of brush parameters, takes them from a TPaintParam with
// SetPaintParam, writes them back with GetPaintParam and reports every
// change the user makes through OnChange.
//
// The brush page edits what a brush is: its tool type (and so the brush
// engine generation), name, icon, density, spacing, the three effects of its
// tool, and its pressure response. The stroke-option page edits the
// smoothing and curve interpolation that only level-5 brushes have.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "controls/GlyphMngr.h"
#include "controls/MemoryGraphic.h"
#include "controls/NumMngr.h"
#include "image/TrueCnvs.h"
#include "paint/modedef2.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCustomNumEdit;
class TGraphicTrackbar;
class TPaintParam;
class TPressureGamma;
class TQsGlyphLabel;
class TTrackbarBase;

// The warning an unreadable icon or nib image shows, with its path.
std::string imageOpenFailedText(const std::string& path);

// The image file the user picks for an icon or a bitmap nib. The hook, when
// set, answers in place of the file dialog (tests set it and restore it).
using TBrushImageDialogHook = std::function<bool(std::string& path)>;
TBrushImageDialogHook& brushImageDialogHook();
// The open dialog for images, starting at the settings' load folder, which
// takes the chosen folder. False when the user cancelled.
bool askBrushImagePath(std::string& path, QWidget* parent);

// The framed box an icon or a nib image is shown in: a sunken frame, a
// border, a grey field, and the picture two pixels in.
class TBrushImageBox : public QWidget {
public:
    explicit TBrushImageBox(QWidget* parent = nullptr);
    // The picture shown (not owned; null for none). Repaints.
    void setPicture(const TMTC* picture);
    // The box as painted last.
    const TMemoryGraphic& Image() const { return FImage; }
    void Redraw();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TMemoryGraphic FImage;
    const TMTC* FPicture = nullptr;
};

// A numeric row: the model, its edit and slider, and the label widgets that
// are enabled together.
struct TBrushEditorRow {
    std::unique_ptr<TNumMngr> Num;
    QLabel* Static = nullptr;
    TQsGlyphLabel* Lbl = nullptr;
    TCustomNumEdit* Edt = nullptr;
    TGraphicTrackbar* Trk = nullptr;
    QLabel* Unit = nullptr;
    void setEnabled(bool v);
    // Shows a stored value. What the model shows may be rounded or clamped,
    // so the stored value is kept: while the model still shows it, raw gives
    // it back unchanged and an untouched row never alters the brush.
    void load(float stored, float shown);
    float raw(float fromModel) const;
    float LoadedShown = 0, LoadedStored = 0;
    bool Loaded = false;
};

class TFramePenMtdEditor : public QWidget {
public:
    explicit TFramePenMtdEditor(QWidget* parent = nullptr);
    ~TFramePenMtdEditor() override;

    QGroupBox *GrpGeneral, *GrpBrush, *GrpPressure;
    QLabel *StaticName, *StaticType, *StaticIcon;
    QLineEdit* EdtName;
    QComboBox* PMCmbType;
    TBrushImageBox* BoxIcon;
    QPushButton *BtnIconLoad, *BtnIconRemove;
    TBrushEditorRow Density, Space, Effect1, Effect2, Effect3;
    QLabel* StaticPrsGamma;
    TCustomNumEdit* EdtPrsGamma;
    std::unique_ptr<TNumMngr> NumGamma;
    TPressureGamma* FPrsGamma;
    QCheckBox *ChkPrsDensity, *ChkPrsRadius;
    TQsGlyphLabel *FLblPrsDensity, *FLblPrsRadius;

    // False for null.
    bool SetPaintParam(const TPaintParam* Param);
    // Param starts from the defaults of the chosen tool and takes the page's
    // values; rows the tool lacks are not written. False for null.
    bool GetPaintParam(TPaintParam* Param);

    // The tool the page stands for: the type picked, or the shown brush's
    // own tool while no type was picked (a type list of another level
    // cannot name it).
    TPaintMode GetPaintMode() const;
    TPaintLevel PaintLevel() const { return FPaintLevel; }
    bool UserIcon() const { return FUserIcon; }
    const TMTC* IconTC() const { return FIconTC.get(); }

    void BtnIconLoadClick();
    void BtnIconRemoveClick();

    std::function<void()> OnChange;

private:
    void FillTypeList(TPaintLevel Level);
    void ApplyPaintMode(TPaintMode Mode);
    void SetIcon(const TMTC* Image);
    void ValueChange(const void* Sender);
    void makeRow(TBrushEditorRow& row, int32_t y, const char* caption, TQsGlyphType glyph, float lo, float hi,
                 float value, const char* unit);

    bool FValueUpdate = false;
    std::unique_ptr<TMTC> FWorkTC;
    std::unique_ptr<TMTC> FIconTC;
    bool FUserIcon = false;
    TPaintLevel FPaintLevel = pl5;
    // The shown brush's tool, kept while no type is picked.
    TPaintMode FPaintMode = pmPencil5;
    bool FTypePicked = false;
    float FLoadedGammaShown = -1, FLoadedGamma = 1;
};

class TFrameStrokeOpt : public QWidget {
public:
    explicit TFrameStrokeOpt(QWidget* parent = nullptr);
    ~TFrameStrokeOpt() override;

    QGroupBox* GroupInterpolate;
    QLabel* StaticSmoothLevel;
    TCustomNumEdit* EdtSmoothLevel;
    std::unique_ptr<TNumMngr> NumSmoothLevel;
    TGraphicTrackbar* FTrkSmoothLevel;
    QCheckBox* CheckInterpolate;

    bool SetPaintParam(const TPaintParam* Param);
    bool GetPaintParam(TPaintParam* Param);
    // Only level-5 tools smooth their strokes; level 1 leaves the page as it is.
    void UpdateControls(TPaintMode Mode);
    void SetControlEnabled(bool Value);

    std::function<void()> OnChange;

private:
    void ValueChange(const void* Sender);
    bool FValueUpdate = false;
};
