// The buttons and edits beside the palette's list panes (layers, masks,
// rulers, brushes, nibs, swatches), the items of the panes' popup menus, and
// the state the layer pane keeps while its blend menu or opacity edit is in
// use. The palette owns one of these; the controls exist once the panes are
// built (each pointer goes null when its pane frees it).
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>

#include "controls/NumMngr.h"
#include "document/Layer.h"
#include "tools/mode.h"

class QAction;
class QLabel;
class QMenu;
class TBlendModeDropDown;
class TItemPicker;
class TNumLabelEditPopup;
class TQsGlyphButton;
class TQsGlyphLabel;
class TToolForm;

struct SPaneButtons : QObject {
    explicit SPaneButtons(TToolForm* owner);

    // ---- layer pane ----
    QPointer<TBlendModeDropDown> FDrpLyrMode;
    TNumMngr NumLyrDens;
    // The density glyph drags the opacity; a double click puts it back.
    QPointer<TQsGlyphLabel> FLblLyrDens;
    QPointer<QLabel> StaticLyrDens;
    QPointer<TNumLabelEditPopup> EdtLyrDens;
    QPointer<TQsGlyphButton> FBtnPrtLyrA, FBtnClipping, FBtnLyrNew, FBtnSetNew, FBtnLyrDel;
    // The opacity the pane showed last (a reset records only a change from it).
    uint8_t FOldLyrDens = 255;
    // The active layer's mode before the blend menu previewed others.
    TLayerMode FOriginalLayerMode = LM_STD;
    // Set while the pane follows the document, so that the list's own
    // change report does not start it again.
    bool FUpdatingLayerView = false;

    // ---- mask pane ----
    QPointer<TQsGlyphButton> FBtnMskNew, FBtnMskDel;

    // ---- ruler pane ----
    QPointer<TQsGlyphButton> FBtnRulerSnap, FBtnRulerDisp, FBtnRuler, FBtnRulerNew, FBtnRulerDel;
    // The perspective planes' buttons show pictures of the planes.
    QPointer<TItemPicker> FBtnRulerFloor, FBtnRulerWall1, FBtnRulerWall2;
    QPointer<QMenu> PopupRulerNew;
    // The tool to return to when the ruler edit mode ends.
    TToolDetail FPreChangeTool = tdPencil4;
    TToolSubKind FPreChangeToolSub = tskDrawLocus;

    // ---- brush, nib and swatch panes ----
    QPointer<TQsGlyphButton> FBtnBrushNew, FBtnBrushDel, FBtnPenNibNew, FBtnPenNibDel, FBtnSwtNew, FBtnSwtDel;
};
