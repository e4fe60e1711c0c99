// The replay of the older family's event stream onto the window's document.
#include "view/DrawWin.h"

// Until the interpreter is built every stream ends at its first record.
bool TDrawWindow::EventAnalyze(TEventPacket&, TStroke&, bool& redraw, uint16_t&) {
    redraw = false;
    return false;
}
