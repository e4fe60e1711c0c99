/*
 * Brings a recording from its start to its end packet and can take that packet back. Starting
 * empties the store, sizes the table of event positions and adds the first segment; only then does
 * the state become recording and the control status go out. The end packet moves the state to
 * ended, and removing it cuts the stream back and resumes recording.
 */
#include "events/evntMngr.h"

#include <cstring>

#include "document/Layer.h"
#include "image/TrueCnvs.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/gradate.h"
#include "paint/patMngr.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"

CEventMngr::CEventMngr(TPaper* owner, uint32_t unitLen_, uint32_t limit)
    : CEventStore(unitLen_, limit), ownerPaper(owner), curGradGroup(std::make_unique<CColorSlotGroup>(16)) {
    mapToneObj.reserve(10);
    mapPenShapeObj.reserve(10);
}

CEventMngr::~CEventMngr() = default;

bool CEventMngr::start(TStroke* stroke, CToneMngr* toneMngr, int32_t backMax, int32_t foreMax) {
    if (!isInitOK()) return false;
    clearStore();
    if (!evTopTable.alloc(backMax, foreMax)) return false;
    ownerStroke = stroke;
    ownerToneMngr = toneMngr;
    // A new stream states every record afresh, measured against zero.
    stat = SEvStatusRecords{};
    return addSegment();
}

bool CEventMngr::startRecording(TStroke* stroke, CToneMngr* toneMngr, int32_t backMax, int32_t foreMax) {
    if (!start(stroke, toneMngr, backMax, foreMax)) return false;
    // Must precede writeControlStatus, which returns true without writing anything in any other
    // state.
    curStatus = esRecording;
    return writeControlStatus();
}

void CEventMngr::stopRecording() {
    clearStore();
}

void CEventMngr::setOwnerRenderers(CPenRender* render4, CPenRender5* render5) {
    ownerPenRender = render4;
    ownerPenRender5 = render5;
}

void CEventMngr::updateStrokeMngr(CStrokeMngr* mngr4, CStrokeMngr5* mngr5) {
    ownerStrokeMngr = mngr4;
    ownerStrokeMngr5 = mngr5;
}

void CEventMngr::disableEnbStat(bEvEnbF& out) {
    // The caller gets the flags as they were before enbTrgtObj is taken out, so it can put them
    // back.
    out = evEnbStat;
    evEnbStat.exclude(enbTrgtObj);
}

bool CEventMngr::writeControlStatus() {
    if (curStatus != esRecording) return true;
    SEvAppStat rec = {};
    rec.verMajor = EV_APP_VER_MAJOR;
    rec.verMinor = EV_APP_VER_MINOR;
    // Only result 2 counts as failure.
    return writeStatusIfChanged(EVS_APP_STAT, enbAppStat, &appStat, &rec, sizeof rec) != 2;
}

bool CEventMngr::pushEventFin() {
    if (curStatus != esRecording) return true;
    if (!writeEventPacket(EVG_PAPER, EVP_END, nullptr, 0)) return false;
    curStatus = esEnd;
    return true;
}

// Every check comes before the first change here. With a last event starting at 100 and
// topEventPos 130, the span is 30 and both positions end at 100, which also drops bytes written
// after the event.
bool CEventMngr::removeEventFin() {
    if (curStatus != esEnd || eventCnt == 0 || evTopTable.backCnt <= 0) return false;
    const uint32_t s = evTopTable.getTopValue();
    if (s > topEventPos) return false;
    const uint32_t span = topEventPos - s;

    // The first packet of the last event that is neither status nor
    // information must be the end packet.
    bool found = false, isEnd = false;
    bool ok = walkPackets(s, span, [&](uint32_t, const SEventHdr& hdr, uint32_t, uint32_t) {
        // Returning true keeps the walk going, so later packets are still walked after the
        // deciding one.
        if (found || hdr.group == EVG_STATUS || hdr.group == EVG_INFO) return true;
        found = true;
        isEnd = hdr.group == EVG_PAPER && hdr.code == EVP_END;
        return true;
    });
    if (!ok || !isEnd || !checkStatusSpan(s, span)) return false;

    applyStatusClear(s, span);
    topEventPos = curLength = s;
    evTopTable.delValue();
    --eventCnt;
    curStatus = esRecording;
    return true;
}
