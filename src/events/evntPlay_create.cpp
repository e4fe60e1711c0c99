// Replay of the packets that open and close a recording.
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "events/evntPlayRead.h"

bool CEventMngr::playPaperCreate(uint8_t code) {
    TPaper* paper = ownerPaper;
    if (!paper) return false;
    int32_t pw = 0, ph = 0, lw = 0, lh = 0, dpi = 0;
    bool ctp = false, ltp = true;
    if (code == 0) {
        SEvCreatePaperOld r;
        if (!playRead(&r, sizeof r)) return false;
        pw = int32_t(r.width), ph = int32_t(r.height), lw = int32_t(r.value0), lh = int32_t(r.value1);
    } else if (code == 8) {
        SEvCreatePaperEx r;
        if (!playRead(&r, sizeof r)) return false;
        pw = int32_t(r.width), ph = int32_t(r.height), lw = int32_t(r.layerWidth),
        lh = int32_t(r.layerHeight);
        dpi = int32_t(r.dpi);
        // The inverse of what the recorder writes for the two switches.
        ctp = r.canvasColor == 0;
        ltp = r.transparent == 0;
    } else {
        return false;
    }
    // Sizes come from the file: the document refuses what it cannot hold.
    if (!evSideOk(pw) || !evSideOk(ph) || !evSideOk(lw) || !evSideOk(lh)) return false;
    // Selections of the replay need the picture's selection, which a new
    // picture of the user's gets before it is made.
    if (!paper->ensureSelection(pw, ph)) return false;
    return paper->eventEditCreate(paper->fileName(), paper->getActiveFlow(), pw, ph, lw, lh, dpi, ctp, ltp);
}

bool CEventMngr::playPaperBeginEnd(uint8_t code) {
    if (code == EVP_BEGIN) {
        clearMapPenShapeObj();
        clearMapToneObj();
        return true;
    }
    if (code == EVP_END) {
        evEnbStat.include(enbPlayEnding);
        return true;
    }
    return false;
}
