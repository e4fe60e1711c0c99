// The player's control: starting a playback, one step, the dispatch of
// packets to their group's replay, stroke stepping, and turning a playback
// back into a recording.
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "events/evntPlayRead.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/patMngr.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"
#include "platform/BatchRender.h"
#include "platform/Clock.h"

// ---------------------------------------------------------------------------
// Texts and versions

const char* getStartStatMessage(eEvStartStat stat) {
    switch (stat) {
    case ersOK:
        return "イベントファイル再生を開始します";
    case ersErrFile:
        return "ファイルエラーによりイベント再生の開始に失敗しました";
    case ersErrVersion:
        return "バージョンエラーによりイベント再生の開始に失敗しました";
    case ersErrOther:
    default:
        return "何らかのエラーによりイベント再生の開始に失敗しました";
    }
}

eEvStartStat startStatOfLoadCode(int32_t code) {
    if (code == 0) return ersOK;
    return code == 12 ? ersErrVersion : ersErrFile;
}

const char* eventFileExtOfVersion(uint8_t version) {
    if (version >= 48) return ".fze";
    if (version >= 32) return ".vd4";
    if (version >= 16) return ".vd3";
    return ".qes";
}

uint8_t CEventMngr::getPlayFileVersion(std::string& ext) const {
    ext = eventFileExtOfVersion(fileVersion);
    return fileVersion;
}

// ---------------------------------------------------------------------------
// Small state

void CEventMngr::setPlayPause(bool on) {
    if (on)
        evEnbStat.include(enbPlayPause);
    else
        evEnbStat.exclude(enbPlayPause);
}

void CEventMngr::setPlayWait(bool on) {
    if (on)
        evEnbStat.include(enbPlayWait);
    else
        evEnbStat.exclude(enbPlayWait);
}

float CEventMngr::getPlayProgress() const {
    // An empty stream, or one whose events were not counted, has played
    // nothing of nothing.
    if (eventCnt == 0) return 0.0f;
    return float(playEventCnt) * 100.0f / float(eventCnt);
}

bool CEventMngr::isStrokeChanged() const {
    return playStroke && playStroke->m_changed;
}

bool CEventMngr::setStrokeChanged(bool flag) {
    if (!playStroke) return false;
    const bool prev = playStroke->m_changed;
    playStroke->SetChanged(flag);
    return prev;
}

bool CEventMngr::registerPlayedEvent() {
    const bool ok = playEventCnt != 0 ? evTopTable.addValue(playEventTop) : evTopTable.setValue(playEventTop);
    if (!ok) return false;
    ++playEventCnt;
    playEventTop = playTopPos;
    return true;
}

// ---------------------------------------------------------------------------
// Start

eEvStartStat CEventMngr::startPlaying() {
    if (!ownerPaper || !isActive()) return ersErrOther;
    // A fresh pen, renderers and tone manager for every playback: nothing of
    // an earlier one may leak into this one.
    playPutContext.reset();
    playStrokeOwn = std::make_unique<TStroke>(0);
    playStroke = playStrokeOwn.get();
    if (!createPlayRenderers() || !createPlayToneMngr()) return ersErrOther;
    clearMapToneObj();
    clearMapPenShapeObj();

    // The status of an earlier playback or recording is not this stream's;
    // the pacing switches the window set stay.
    const bool wait = evEnbStat.has(enbPlayWait), pause = evEnbStat.has(enbPlayPause);
    evEnbStat.clear();
    if (wait) evEnbStat.include(enbPlayWait);
    if (pause) evEnbStat.include(enbPlayPause);
    appStat = {};
    stat = SEvStatusRecords{};
    strokeCnt = playStrokeCnt = 0;
    playUpdt = 0;

    curStatus = esPlaying;
    // The document's stroke managers now paint with the player's pen and
    // renderers (the host answers with them while the recorder plays).
    ownerPaper->setActiveObject();

    playMergeBox = sBox{0, 0, 0, 0};
    SEventHdr hdr{};
    if (playNextEvent(hdr) != epsContinue) return ersErrOther;
    if (hdr.group != EVG_PAPER || (hdr.code != 0 && hdr.code != 8)) return ersErrOther;
    if (!registerPlayedEvent()) return ersErrOther;
    playEventHdr = hdr;
    evEnbStat.include(enbPlaying);
    return ersOK;
}

// ---------------------------------------------------------------------------
// Dispatch

eEvPlayStat CEventMngr::playNextEvent(SEventHdr& hdr) {
    if (!isActive() || !isPlaying()) return epsError;
    // Status and information packets belong to the event after them.
    do {
        if (!playEventPacket(hdr)) return epsError;
    } while (hdr.group == EVG_STATUS || hdr.group == EVG_INFO);
    if (evEnbStat.has(enbPlayEnding)) {
        evEnbStat.exclude(enbPlayEnding);
        return epsEnd;
    }
    return epsContinue;
}

namespace {

// Events that read nothing of the merged picture: a new layer starts empty
// (or filled with its own colour) and only binds the working copy to
// itself, and the end of the recording only ends the playback. A render
// lets the merges held before them wait on: the boxes of the strokes on
// either side merge once, and the picture a later event may read is merged
// from the document as it then stands all the same. At the end the
// render's outputs merge the whole picture afresh, so the held boxes would
// be merged twice.
bool leavesMergedUnread(const SEventHdr& hdr) {
    if (hdr.group == EVG_PAPER) return hdr.code == EVP_END;
    return hdr.group == EVG_LAYER && (hdr.code == 0 || hdr.code == 11 || hdr.code == 14);
}

} // namespace

bool CEventMngr::playEventPacket(SEventHdr& hdr) {
    if (!readHeader(playTopPos, hdr)) return false;
    const uint8_t g = hdr.group;
    const bool batch = g == EVG_STROKE_BATCH || g == EVG_STROKE_LAST;
    // Points without a begin (older recordings) draw on the active layer.
    if (!evEnbStat.has(enbPlayStroke) && batch) {
        if (!playStroke || !playStrokeBegin(EVC_STROKE_NO_TARGET, playStroke->m_versionID)) return false;
    }
    // Any event packet ends an open stroke first; the stroke is then an
    // event of its own.
    if (evEnbStat.has(enbPlayStroke) && !batch && g != EVG_STATUS && g != EVG_INFO) {
        // A replay step stops on a stroke end that fails; here the playback
        // is over either way, and the document keeps what the stroke drew,
        // so that recording always goes on from what is on the paper.
        playStrokeEnd();
        if (!registerPlayedEvent()) return false;
    }
    // Held merges are made before an event that may read the merged picture
    // (a fill that samples it, a layer merge, the end of the playback).
    if (holdPlayMerges && !batch && g != EVG_STATUS && g != EVG_INFO && !isStrokeBeginGroup(g) &&
        !(isBatchRendering() && leavesMergedUnread(hdr)))
        flushPlayMerges();
    const uint32_t start = playTopPos;
    playTopPos += sizeof(SEventHdr);
    playLastTime = timeGetTime();
    // A packet that cannot be played leaves the position at its header, so
    // that a recording continued from here never keeps half of it.
    // Layers may creep past the largest image a little with each move, turn
    // or canvas resize: the event that takes one past it stops the replay.
    if (dispatchPacket(hdr) &&
        (g == EVG_STATUS || g == EVG_INFO || batch || !ownerPaper || playLayersFit(*ownerPaper)))
        return true;
    playTopPos = start;
    return false;
}

bool CEventMngr::dispatchPacket(const SEventHdr& hdr) {
    const uint8_t g = hdr.group, c = hdr.code;
    switch (g) {
    case EVG_STATUS:
        return playStatus(c);
    case EVG_INFO: {
        SEvInfoHead h{};
        if (!playRead(&h, sizeof h)) return false;
        if (c == EVI_SYS_TIME && h.n == sizeof(SEvInfoSysTime)) return playRead(&stat.infoSysTime, h.n);
        return playSkip(h.n);
    }
    case EVG_PAPER:
        if (c == 0 || c == 8) return playPaperCreate(c);
        if (c == EVP_BEGIN || c == EVP_END) return playPaperBeginEnd(c);
        return playPaper(c);
    case EVG_LAYER:
        return playLayer(c);
    case EVG_LAYERGROUP:
        return playLayerGroup(c);
    case EVG_FILL:
        return playFill(c);
    case EVG_LAYERSET:
        return playLayerSet(c);
    case EVG_SELECT:
        return playSelect(c);
    case EVG_IMAGE:
        return playImage(c);
    case EVG_ALPHA:
        return playAlpha(c);
    case EVG_RULER:
        return playRuler(c);
    case EVG_FILTER0:
        return playFilter0(c);
    case EVG_FILTER2:
        return playFilter2(c);
    case EVG_FILTER4:
        return playFilter4(c);
    case EVG_FILTER6:
        return playFilter6(c);
    case EVG_FILTER_COMPLEX:
        return playFilterComplex(c);
    case EVG_STROKE_OLD16:
        return playStrokeBegin(c, 0);
    case EVG_STROKE_OLD21:
        return playStrokeBegin(c, 1);
    case EVG_STROKE2:
        return playStrokeBegin(c, 2);
    case EVG_STROKE4:
        return playStrokeBegin(c, 4);
    case EVG_STROKE5:
        return playStrokeBegin(c, 5);
    case EVG_STROKE_OLD20:
    case EVG_STROKE_OLD22:
    case EVG_STROKE2_SHAPE:
    case EVG_STROKE4_SHAPE:
    case EVG_STROKE5_SHAPE: {
        const int32_t level = g == EVG_STROKE_OLD20    ? 0
                              : g == EVG_STROKE_OLD22  ? 1
                              : g == EVG_STROKE2_SHAPE ? 2
                              : g == EVG_STROKE4_SHAPE ? 4
                                                       : 5;
        // A begin with a code this program does not know draws nothing, not
        // even the shape switches.
        if (c != EVC_STROKE_TARGET && c != EVC_STROKE_NO_TARGET) return false;
        playShapeBegin(level);
        return playStrokeBegin(c, level);
    }
    case EVG_STROKE_BATCH:
        return playStrokeBatch(c, false);
    case EVG_STROKE_LAST:
        return playStrokeBatch(c, true);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Steps

eEvPlayStat CEventMngr::playEventSingle() {
    if (evEnbStat.has(enbPlayPause)) return epsWait;
    if (!isPlaying()) return epsError;
    if (evEnbStat.has(enbPlayStroke)) return playStrokeStep();

    if (evEnbStat.has(enbPlayShape)) {
        // A shape stroke that was cut short leaves its switches on: the
        // next stroke draws raw points too.
        if (playStroke) playStroke->m_bRawPoint = playStroke->m_bDrawShape = true;
        if (ownerPaper && ownerPaper->paintLevel() == PAINT_LEVEL_Qs5) {
            if (CStrokeMngr5* m = ownerPaper->strokeManager5()) {
                m->setInterpolateType(iptLinear);
                m->setSmoothLevel(0);
            }
        } else if (ownerPaper) {
            if (CStrokeMngr* m = ownerPaper->strokeManager4()) m->setCorrection(corRaw);
        }
        evEnbStat.exclude(enbPlayShape);
    }
    evEnbStat.exclude(enbStroking);
    evEnbStat.exclude(enbPlayStroke);
    playUpdt = 0;

    SEventHdr hdr{};
    eEvPlayStat r = epsContinue;
    for (;;) {
        r = playNextEvent(hdr);
        if (r != epsContinue || !evEnbStat.has(enbPlayStroke)) break;
        if (isStrokeBeginGroup(hdr.group)) continue;
        if (hdr.group == EVG_STROKE_BATCH || hdr.group == EVG_STROKE_LAST) {
            // Point by point: the batch played its first point; the rest
            // follow one a step.
            if (evEnbStat.has(enbPlayStrokeWait)) break;
            continue;
        }
        r = epsError;
        break;
    }
    playEventHdr = hdr;
    if (r != epsError && !evEnbStat.has(enbPlayStroke) && !registerPlayedEvent()) r = epsError;
    if (r == epsEnd) curStatus = esEnd;
    return r;
}

eEvPlayStat CEventMngr::playStrokeStep() {
    if (playStrokeCnt < strokeCnt) {
        playStrokeCnt += playStrokePoints(playStrokeCnt, 1);
        if (playStrokeCnt < strokeCnt || !evEnbStat.has(enbPlayStrokeEnd)) return epsContinue;
        return playStrokeEnd() && registerPlayedEvent() ? epsContinue : epsError;
    }
    SEventHdr hdr{};
    if (!playEventPacket(hdr)) return epsError;
    playEventHdr = hdr;
    const uint8_t g = hdr.group;
    if (g == EVG_STROKE_BATCH) return epsContinue;
    if (g == EVG_STROKE_LAST) {
        // A last batch of one point (or none) ended the stroke already.
        if (evEnbStat.has(enbPlayStroke)) return epsContinue;
        return registerPlayedEvent() ? epsContinue : epsError;
    }
    if (g == EVG_STATUS || g == EVG_INFO || isStrokeBeginGroup(g)) return epsContinue;
    // Another event ended the stroke (registered before it was dispatched)
    // and was played itself: it counts as an event of its own.
    if (!registerPlayedEvent()) return epsError;
    if (evEnbStat.has(enbPlayEnding)) {
        evEnbStat.exclude(enbPlayEnding);
        curStatus = esEnd;
        return epsEnd;
    }
    return epsContinue;
}

eEvPlayStat CEventMngr::playStrokeToEnd() {
    eEvPlayStat r = epsContinue;
    // A paused player would answer epsWait for ever: any answer but
    // continue ends the loop.
    while (evEnbStat.has(enbPlayStroke)) {
        r = playEventSingle();
        if (r != epsContinue) break;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Back to recording

bool CEventMngr::startRecordingContinue(bool keepEnd) {
    if (keepEnd && curStatus == esNothing) curStatus = esEnd;
    if (curStatus != esPlaying && curStatus != esEnd) return false;
    // A stroke still open ends with the points read so far: those of the
    // batch being stepped through are drawn first, so that the document
    // holds exactly what the stream keeps.
    if (curStatus == esPlaying && evEnbStat.has(enbPlayStroke)) {
        if (playStrokeCnt < strokeCnt)
            playStrokeCnt += playStrokePoints(playStrokeCnt, strokeCnt - playStrokeCnt);
        // A replay step stops on a stroke end that fails; here the playback
        // is over either way, and the document keeps what the stroke drew,
        // so that recording always goes on from what is on the paper.
        playStrokeEnd();
        if (!registerPlayedEvent()) return false;
    }
    if (evEnbStat.has(enbPlaying)) {
        curLength = topEventPos = playTopPos;
        eventCnt = playEventCnt;
    }
    if (curStatus == esPlaying) {
        shrinkBuffer();
        keepEnd = true;
    }
    evEnbStat.clear();
    fileLoaded = true;
    if (ownerPaper) ownerPaper->resetStrokeManagers();
    clearMapToneObj();
    clearMapPenShapeObj();
    freePlayToneMngr();
    freePlayRenderers();
    playPutContext.reset();
    playStroke = nullptr;
    playStrokeOwn.reset();
    if (!keepEnd && !removeEventFin()) return false;
    curStatus = esRecording;
    return true;
}
