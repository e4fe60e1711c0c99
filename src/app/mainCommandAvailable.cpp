// Which of the main window's commands the program can run so far. An action
// whose command, dialog or subsystem is still to come stays in its menu,
// disabled; the command's arrival adds it here.
#include "app/actionRules.h"

bool mainCommandAvailable(eMainAction a) {
    switch (a) {
    // Documents: the main window's own roads and the document window's save.
    case ActFileNew:
    case ActFileNewFromCB:
    case ActFileOpen:
    case ActEventOpen:
    case ActFileClose:
    case ActFileSave:
    case ActFileSaveAs:
    case ActFileRevert:
    case ActFileExit:
    // The document window's history.
    case ActEditUndo:
    case ActEditRedo:
    case ActEditUndoClear:
    // The view of the document window.
    case ActViewZoomI:
    case ActViewZoomO:
    case ActViewZoomCancel:
    case ActViewAtcualPixel:
    case ActViewSizeFit:
    case ActViewReset:
    case ActViewRot0:
    case ActViewRot90:
    case ActViewRot270:
    case ActViewRot180:
    case ActViewRotateCW:
    case ActViewRotateCCW:
    case ActViewFlipHor:
    case ActViewAA:
    case ActViewSel:
    // Playback speed is a setting.
    case ActEventWait0:
    case ActEventWait1:
    case ActEventWait2:
    case ActEventWait3:
    case ActEventWait4:
    case ActEventWait5:
    // The multiple-document area arranges its windows itself.
    case actWindowCascade:
    case actWindowTileHorizontal:
    case actWindowTileVertical:
    case actWindowArrange:
    case actWindowMinimizeAll:
        return true;
    default:
        return false;
    }
}
