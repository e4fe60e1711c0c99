// The document window's commands around its event recording and playback.
#include "view/DrawWin.h"

// Recording and playback commands are refused until they are built; the
// recorder itself records regardless.
bool TDrawWindow::isEventRecording() const {
    return false;
}

bool TDrawWindow::eventStopRecording(bool) {
    return false;
}

bool TDrawWindow::canSaveEvent() const {
    return false;
}

bool TDrawWindow::exportEventDlg(bool) {
    return false;
}

bool TDrawWindow::supportEventPlayPause() const {
    return false;
}

void TDrawWindow::pauseEventPlay(bool) {}
