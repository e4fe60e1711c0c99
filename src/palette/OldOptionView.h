// The option pane's older layout: single controls placed on the pane itself
// rather than grouped in option frames. The palette builds them once, hidden,
// and shows the ones the current brush supports while a painting tool is
// current and the settings ask for this layout.
#pragma once

#include <QPointer>

#include <array>

#include "controls/NumMngr.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;
class TAirMapDropDown;
class TAspectRotation;
class TCustomLabelEdit;
class TGraphicProgressBar;
class TNumLabelEditPopup;
class TPressureGamma;
class TQsGlyphButton;
class TQsGlyphLabel;
class TSubPaintDropDown;
class TTwinColorCell;

// One labelled number: the glyph label that drags it, the edit and the
// caption or unit beside the edit.
struct SOldOptionRow {
    TQsGlyphLabel* label = nullptr;
    TNumLabelEditPopup* edit = nullptr;
    QLabel* unit = nullptr;
};

struct SOldOptionView {
    // Every control below is a child of host; the host sits in the option
    // pane beside the option frames.
    QPointer<QWidget> host;

    TAspectRotation* FAspRot = nullptr;
    TSubPaintDropDown* FDrpSubMode = nullptr;
    TAirMapDropDown* FDrpAirMap = nullptr;
    TPressureGamma* FPrsGam = nullptr;
    SOldOptionRow dens, radius, minRad, space, smooth;
    std::array<SOldOptionRow, 3> effect;
    // Shares the radius row's place; shows for an image nib.
    TNumLabelEditPopup* EdtNibShpScl = nullptr;
    TQsGlyphButton *FBtnPresDens = nullptr, *FBtnPresSize = nullptr, *FBtnToolAA = nullptr;
    TQsGlyphButton *FBtnToolSave = nullptr, *FBtnToolNew = nullptr, *FBtnToolDel = nullptr;
    TCustomLabelEdit* EdtToolName = nullptr;

    // Controls of other tools: kept hidden while a painting tool shows.
    SOldOptionRow gradRep;
    TQsGlyphButton *FBtnGradLine = nullptr, *FBtnGradRad = nullptr, *FBtnGradCir = nullptr;
    TQsGlyphButton *FBtnGradRet = nullptr, *FBtnGradInf = nullptr, *FBtnGradRemind = nullptr;
    TNumLabelEditPopup* EdtSeedRange = nullptr;
    QCheckBox* ChkSeedUseAll = nullptr;
    QCheckBox* CheckAspectRock = nullptr;
    QCheckBox* CheckCenter = nullptr;

    // The free-transform rows.
    QLabel *StaticOptDatum = nullptr, *StaticOptScale = nullptr, *StaticOptRotate = nullptr;
    std::array<QLabel*, 5> transCaption{}; // X, Y, width, height, rotation
    std::array<TNumLabelEditPopup*, 5> transEdit{};
    std::array<QLabel*, 5> transUnit{};
    TQsGlyphButton* FBtnScaleFix = nullptr;
    QPushButton *BtnTransformApply = nullptr, *BtnTransformCancel = nullptr;
    // The skews, horizontal and vertical, in degrees.
    QLabel* StaticOptShear = nullptr;
    std::array<QLabel*, 2> shrCaption{}, shrUnit{};
    std::array<TNumLabelEditPopup*, 2> shrEdit{};
    std::array<TNumMngr, 2> NumShr; // NumOptShrHRange, NumOptShrVRange

    // The player while an event file plays: the played stroke's colours,
    // tool and gradient and tone switches, and at the bottom the lock
    // glyph, the progress and the pause, step and stop buttons.
    TTwinColorCell* FPlayCell = nullptr;
    TQsGlyphButton* FBtnPlayBrush = nullptr;
    TQsGlyphButton *FBtnUseGrad = nullptr, *FBtnUseTone = nullptr;
    TQsGlyphLabel* FLblLock = nullptr;
    TGraphicProgressBar* FPlayProgress = nullptr;
    TQsGlyphButton *FBtnPlay = nullptr, *FBtnStep = nullptr, *FBtnStop = nullptr;
    // The brush controls (and the palette's models they show) hold the
    // played brush, not the edited one.
    bool showsPlayed = false;

    // The layer move tool's confirm button: ends the running move.
    QPushButton* BtnMoveOK = nullptr;

    TNumMngr NumBrushSpace, NumSmoothLevel, NumGradRep, NumSeedRange;
    std::array<TNumMngr, 3> NumBrushEfct;
    std::array<TNumMngr, 5> NumTrans;
};
