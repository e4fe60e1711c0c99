// Replay of the packets that open and close a recording.
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "events/evntPlayRead.h"

namespace {

// The recording's application version is major.minor or later; false when
// it stated none.
bool playedAppAtLeast(const CEventMngr& m, uint16_t major, uint16_t minor) {
    if (!m.evEnbStat.has(enbAppStat)) return false;
    return m.appStat.verMajor > major || (m.appStat.verMajor == major && m.appStat.verMinor >= minor);
}

} // namespace

bool CEventMngr::playPaperCreate(uint8_t code) {
    TPaper* paper = ownerPaper;
    if (!paper) return false;
    int32_t pw = 0, ph = 0, lw = 0, lh = 0, dpi = 0;
    bool ctp = false, ltp = true;
    int32_t rulerVersion = -1; // no default rulers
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
        // A new picture has had its default rulers since 5.405; its
        // recording states their version but not the rulers themselves.
        if (playedAppAtLeast(*this, 5, 405)) rulerVersion = r.verRuler;
    } else {
        return false;
    }
    // Sizes come from the file: the document refuses what it cannot hold.
    if (!evSideOk(pw) || !evSideOk(ph) || !evSideOk(lw) || !evSideOk(lh)) return false;
    // Selections of the replay need the picture's selection, which a new
    // picture of the user's gets before it is made.
    if (!paper->ensureSelection(pw, ph)) return false;
    if (!paper->eventEditCreate(paper->fileName(), paper->getActiveFlow(), pw, ph, lw, lh, dpi, ctp, ltp))
        return false;
    if (rulerVersion >= 0) paper->setInitialtRuler(uint16_t(rulerVersion));
    return true;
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
