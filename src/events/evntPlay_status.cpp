// Replay of status packets: each record goes where the recorder keeps its
// last one, and the state it describes goes back to the document and the
// player's pen. Also the loading of a stream for playback.
#include <algorithm>
#include <memory>
#include <vector>

#include "document/Layer.h"
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "events/evntPlayImage.h"
#include "events/statusRec.h"
#include "image/TrueCnvs.h"
#include "paint/Stroke.h"
#include "platform/BatchRender.h"
#include "platform/Stream.h"
#include "platform/UiServices.h"

namespace {

uint32_t colourOf(const uint8_t c[3]) {
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
}

// Layers of a text layer created by status: no larger than a layer can be.
constexpr uint32_t kMaxTextLayerSide = 0xFFFF;

// The list the text parameters name: the mask list for a selection text.
std::unique_ptr<TFontList>& namedTextList(CLayerData& l, const SEvTextData& r) {
    return r.mask ? l.FTextMaskList : l.FTextList;
}

// Text parameters (46): the named layer's text starts again, empty, with
// the record's layout; with the restore switch it keeps its place. What is
// drawn of the text stays until the text is drawn again.
bool playTextData(CEventMngr& m) {
    const SEvTextData& r = m.stat.textData;
    TPaper* paper = m.ownerPaper;
    CLayerData* l = paper ? paper->getLayerData(r.idx) : nullptr;
    if (!l || r.align > taRight) return false;
    TMergeStopGuard hold(*paper);
    const TPoint pos = l->FTextDstPos;
    const sBox box = l->FTextBox;
    std::unique_ptr<TLayerTextImages> drawn = l->replaceTextImages(nullptr);
    l->initTextParam(r.mask != 0);
    l->replaceTextImages(std::move(drawn));
    std::unique_ptr<TFontList>& list = namedTextList(*l, r);
    if (!list) list = std::make_unique<TFontList>();
    list->FAlign = TTextAlignType(r.align);
    list->FVert = r.vert != 0;
    list->FMask = r.mask != 0;
    if (r.resv2 == 1) {
        l->FTextDstPos = pos;
        l->FTextBox = box;
    }
    return true;
}

// A styled character: 47 appends it to the text the last text parameters
// named, 96 stages it for the text layer a later paste brings.
bool playStyledChar(CEventMngr& m, uint8_t code, const uint8_t* p, uint32_t n) {
    TEditTextData c;
    if (!evTextCharOf(p, n, c)) return false;
    if (code == EVS_FONT_TEXT2_PASTE) {
        if (!m.textListStat) m.textListStat = std::make_unique<TFontList>();
        m.textListStat->add(c);
        return true;
    }
    // Without text parameters of this playback there is no text to add to.
    if (!m.evEnbStat.has(enbFontAttr)) return false;
    const SEvTextData& r = m.stat.textData;
    TPaper* paper = m.ownerPaper;
    CLayerData* l = paper ? paper->getLayerData(r.idx) : nullptr;
    if (!l) return false;
    TMergeStopGuard hold(*paper);
    std::unique_ptr<TFontList>& list = namedTextList(*l, r);
    if (!list) list = std::make_unique<TFontList>();
    list->add(c);
    m.playUpdt |= updtRefresh;
    return true;
}

} // namespace

const char* const kAppStatVersionWarning = "eventMngr::readAppStat: extFlags version error!";

bool CEventMngr::playStatus(uint8_t code) {
    const SEventHdr hdr{EVG_STATUS, code};
    const int32_t len = getPacketLength(hdr, playTopPos);
    if (len < 0 || uint32_t(len) > playRemaining()) return false;
    std::vector<uint8_t> buf(static_cast<size_t>(len));
    if (len > 0 && readData(playTopPos, buf.data(), uint32_t(len)) != uint32_t(len)) return false;
    const uint8_t* p = buf.data();
    const uint32_t n = uint32_t(len);
    // The first target of a playback is applied whatever the document shows.
    const bool firstTarget = !evEnbStat.has(enbTrgtObj);

    bool ok = false;
    switch (code) {
    case EVS_PASTE_LAYER: {
        // The staged layer reads itself; a refused one leaves the position
        // at its record.
        const uint32_t at = playTopPos;
        if (playPasteLayerStatus() && playTopPos - at == n) return true;
        playTopPos = at;
        return false;
    }
    case EVS_STAGED_IMAGE0:
    case EVS_STAGED_IMAGE1: {
        // A floor filter's texture, held for the floor event that follows.
        const uint32_t at = playTopPos;
        SEvPlayImage img;
        if (playImageRecord(*this, img) && playTopPos - at == n) {
            (code == EVS_STAGED_IMAGE0 ? playTC0 : playTC1) = std::move(img.image);
            return true;
        }
        playTopPos = at;
        return false;
    }
    case EVS_APP_STAT:
        ok = readAppStat(p, n);
        break;
    case EVS_PAPER_STAT:
    case EVS_PAPER_COLOR:
    case EVS_BG_COLOR:
    case EVS_GRAD_POS:
    case EVS_GRAD_TYPE:
    case EVS_TRGT_OBJ:
    case EVS_FLAGS:
    case EVS_PEN_FLAGS:
    case EVS_PEN_ATTR:
    case EVS_PEN_SIZE:
    case EVS_PEN_EFFECT:
    case EVS_FONT_TEXT:
    case EVS_FONT_ATTR:
    case EVS_RULER_ATTR:
        // Stores the record and gives the pen records to the player's pen.
        ok = readStatusRecord(code, p, n);
        break;
    case EVS_TEXT_DATA:
        ok = readStatusRecord(code, p, n) && playTextData(*this);
        break;
    case EVS_FONT_TEXT2:
    case EVS_FONT_TEXT2_PASTE:
        ok = playStyledChar(*this, code, p, n);
        break;
    case EVS_FONT_ATTR_A:
        // The older font record: nothing draws with it any more, but it is
        // kept like every status record, for what reads the state after it.
        ok = readStatusRecord(code, p, n);
        break;
    case EVS_TEXT_LAYER:
        ok = playTextLayerCreate(p, n);
        break;
    case EVS_COLOR_RANGE: {
        SEvColorRangeHead h{};
        ok = evReadRec(h, p, n) && n - sizeof h >= h.n;
        if (ok) playColorRange.assign(p + sizeof h, p + sizeof h + h.n);
        break;
    }
    default:
        if (code == EVS_TONE_OBJ || code == EVS_TONE_ID || code == EVS_GRAD_GROUP ||
            code == EVS_PEN4_SHAPE_IMG || code == EVS_PEN4_SHAPE_ID ||
            (code >= EVS_PEN4_MAP && code <= EVS_PEN5_SHAPE_ID)) {
            ok = playPenStatus(code, p, n, playUpdt);
            break;
        }
        return false;
    }
    if (!ok) return false;
    playTopPos += n;

    TPaper* paper = ownerPaper;
    if (!paper) return true;
    switch (code) {
    case EVS_PAPER_STAT:
        paper->setLayerBindVersion(stat.paperStatus.layerBindVersion);
        break;
    case EVS_PAPER_COLOR:
        paper->EventEditPC(colourOf(stat.paperColor.color), false);
        break;
    case EVS_BG_COLOR: {
        if (playStroke) playStroke->m_bgCol = colourOf(stat.bgColor.color);
        const uint8_t f = stat.bgColor.flags;
        paper->switchVisCanvasColor((f & 1) == 0, (f & 2) != 0, true);
        playUpdt |= updtRefresh;
        break;
    }
    case EVS_GRAD_POS: {
        const SEvGradPos& g = stat.gradPos;
        paper->setGradationFX(sPos{g.fxpos0.x, g.fxpos0.y}, sPos{g.fxpos1.x, g.fxpos1.y});
        break;
    }
    case EVS_GRAD_TYPE: {
        const SEvGradType& g = stat.gradType;
        // Values the gradient does not know leave it as it was.
        paper->setGradType(g.kind, g.map, g.rep, g.repCnt);
        break;
    }
    case EVS_TRGT_OBJ:
        applyTarget(firstTarget);
        break;
    case EVS_FLAGS:
        applyToolFlags();
        break;
    default:
        break;
    }
    return true;
}

bool CEventMngr::readAppStat(const uint8_t* payload, uint32_t len) {
    if (!evReadRec(appStat, payload, len)) return false;
    evEnbStat.include(enbAppStat);
    const bool newer = appStat.verMajor > 5 || (appStat.verMajor == 5 && appStat.verMinor >= 401);
    if (ownerPaper) ownerPaper->setLayerBindVersion(newer ? 0x60000u : 0x30003u);
    if (appStat.extFlags != 0) {
        // A recording with extensions this program does not know.
        if (!isBatchRendering()) showWarningBox(kAppStatVersionWarning);
        return false;
    }
    return true;
}

void CEventMngr::applyTarget(bool first) {
    TPaper& paper = *ownerPaper;
    int32_t layer = stat.trgtObj.layer, mask = stat.trgtObj.select;
    if (layer > 65534) layer = paper.ActiveLayer();
    if (mask > 65534) mask = paper.getActiveMaskIndex();
    if (first || layer != paper.ActiveLayer()) {
        paper.EventLayerActive(paper.getActiveFlow(), layer);
        playUpdt |= updtLayerWin;
    }
    if (first || mask != paper.getActiveMaskIndex()) {
        if (mask >= 0) paper.eventSelectActivate(paper.getActiveFlow(), layer, mask, false);
        playUpdt |= updtSelectWin;
    }
    if (!playStroke) return;
    if (const CLayerData* l = paper.getLayerData(layer))
        if (playStroke->switchMaskProtection(l->FLockTransparent, false)) playUpdt |= updtLayerWin;
    playStroke->SetDrawLayer(layer);
}

void CEventMngr::applyToolFlags() {
    const uint16_t f = stat.evFlags.flags;
    ownerPaper->eventMaskEnable((f & 1) != 0, false);
    if (!playStroke) return;
    playStroke->switchScreenTone((f & 2) != 0, false);
    playStroke->switchGradation((f & 8) != 0, false);
    // Recordings before 2.06 kept the transparency lock among the tool flags.
    if (getPlayAppVersion() < 206) {
        const bool lock = (f & 4) != 0;
        if (playStroke->switchMaskProtection(lock, false)) playUpdt |= updtLayerWin;
        if (CLayerData* l = ownerPaper->getActiveLayerData()) l->setMaskProtected(lock);
    }
}

bool CEventMngr::playTextLayerCreate(const uint8_t* payload, uint32_t len) {
    SEvLayerCreate r{};
    if (!evReadRec(r, payload, len) || !ownerPaper) return false;
    if (r.width == 0 || r.height == 0 || r.width > kMaxTextLayerSide || r.height > kMaxTextLayerSide)
        return false;
    TPaper& paper = *ownerPaper;
    if (!paper.eventLayerAdd(paper.getActiveFlow(), int32_t(r.idx), int32_t(r.width), int32_t(r.height),
                             TLayerMode(r.mode), int32_t(r.opacity), true, false))
        return false;
    if (CLayerData* l = paper.getActiveLayerData()) l->setLayerType(ltText);
    evEnbStat.include(enbTextLayer);
    return true;
}

// ---------------------------------------------------------------------------
// Loading a stream

bool CEventMngr::restart() {
    if (!isInitOK() || !evTopTable.isValid()) return false;
    clearStore();
    if (!evTopTable.restart()) return false;
    playTopPos = playEventTop = playEventCnt = playStrokeCnt = 0;
    strokeCnt = 0;
    return addSegment();
}

void CEventMngr::setupPlayPos(uint32_t length, uint32_t eventCount) {
    curLength = topEventPos = length;
    eventCnt = eventCount;
    playTopPos = playEventTop = playEventCnt = 0;
}

uint32_t CEventMngr::loadData(TStream& s, uint32_t length, uint32_t eventCount) {
    if (!restart()) return 0;
    std::vector<uint8_t> work(std::min(length, unitLen));
    uint32_t done = 0;
    while (done < length) {
        const uint32_t piece = std::min(length - done, unitLen);
        if (s.Read(work.data(), piece) != int64_t(piece)) break;
        // writeDataEx moves curLength along with each piece it stored.
        if (writeDataEx(done, work.data(), piece) != piece) break;
        done += piece;
    }
    if (done == length) setupPlayPos(length, eventCount);
    return done;
}
