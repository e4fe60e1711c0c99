// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include "app/dialogCommands.h"

#include "view/DrawWin.h"

bool runNewLayerCommand(TDrawWindow& w) {
    return w.createLayerDlg();
}

bool runLayerOptionCommand(TDrawWindow& w) {
    return w.doLayerInfoWin();
}

bool runMaskOptionCommand(TDrawWindow& w) {
    // The gate is asked first: when it refuses, && stops there, so the dialog never opens and the
    // answer is false.
    return w.canAcceptEditCmd(false, false, true, true) && w.DoMaskInfoWin();
}

bool runSelectWidthCommand(TDrawWindow& w, bool grow) {
    // grow chooses between two separate window methods; the answer of the one called is passed
    // back as it is.
    return grow ? w.doSelectExpand() : w.doSelectContract();
}

bool runCanvasSizeCommand(TDrawWindow& w) {
    return w.canAcceptEditCmd(false, false, true, true) && w.resizePaper();
}

bool runResolutionCommand(TDrawWindow& w) {
    return w.canAcceptEditCmd(false, false, true, true) && w.changeReso();
}
