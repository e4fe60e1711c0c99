// The general status writer, the records made from the document and the pen,
// the text records and the recording time.
#include "events/statusRec.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/qsiFile.h"
#include "events/eventCode.h"
#include "events/evntMngr.h"
#include "paint/Stroke.h"
#include "paint/gradate.h"

// ---------------------------------------------------------------------------
// Records from plain values

void evColorBytes(uint32_t colour, uint8_t out[3]) {
    // Lowest byte first: 0x00112233 is stored as 33 22 11 and the top byte is dropped.
    // applyPenRecord puts the word together again in the same order, so the two must change
    // together.
    out[0] = uint8_t(colour);
    out[1] = uint8_t(colour >> 8);
    out[2] = uint8_t(colour >> 16);
}

SEvPaperStat makePaperStatRec(uint32_t layerBindVersion) {
    // Value-initialising r gives the fields not assigned below a fixed zero. writeStatusRecord
    // compares records byte by byte, so a stray value there would pass for a change and write the
    // record again.
    SEvPaperStat r{};
    r.layerBindVersion = layerBindVersion;
    return r;
}

SEvPaperColor makePaperColorRec(uint32_t canvasColour) {
    SEvPaperColor r{};
    evColorBytes(canvasColour, r.color);
    return r;
}

SEvBgColor makeBgColorRec(uint32_t penBgColour, bool canvasVisible, bool bgPatternVisible) {
    SEvBgColor r{};
    evColorBytes(penBgColour, r.color);
    // Bit 0 is inverted and means the canvas is hidden, while bit 1 means the pattern is shown. A
    // visible canvas without a pattern gives 0, a hidden canvas with a pattern gives 3.
    r.flags = uint8_t((canvasVisible ? 0 : 1) | (bgPatternVisible ? 2 : 0));
    return r;
}

SEvFlags makeEvFlagsRec(bool maskEnabled, bool useTone, bool useGradation) {
    SEvFlags r{};
    // The bits are 1, 2 and 8; the bit of value 4 is not set here. Mask and gradation without tone
    // give 9.
    r.flags = uint16_t((maskEnabled ? 1 : 0) | (useTone ? 2 : 0) | (useGradation ? 8 : 0));
    return r;
}

SEvPenFlags makePenFlagsRec(const TStroke& pen) {
    SEvPenFlags r{};
    // applyPenRecord tests the same three bits on replay. Size and edge without transparency, for
    // example, give 1 + 4 = 5.
    r.flags = uint16_t((pen.m_penIfSize ? 1 : 0) | (pen.m_penIfTrans ? 2 : 0) | (pen.m_penIfEdge ? 4 : 0));
    return r;
}

SEvPenAttr makePenAttrRec(const TStroke& pen) {
    SEvPenAttr r{};
    evColorBytes(pen.m_drawColor, r.color);
    r.mode = uint8_t(pen.m_drawMode);
    r.opaque = pen.getOpaque();
    return r;
}

SEvPenSize makePenSizeRec(const TStroke& pen) {
    SEvPenSize r{};
    r.size = pen.m_penWidth;
    r.min = pen.m_penMin;
    return r;
}

SEvPenEffect makePenEffectRec(const TStroke& pen) {
    SEvPenEffect r{};
    r.effect = pen.m_penEffect;
    r.env = pen.m_penEnv;
    r.speed = pen.m_penSpeed;
    r.gamma = pen.m_penGamma;
    r.space = pen.getPenSpacing();
    r.gradmap = uint8_t(pen.m_abMap);
    return r;
}

SEvTrgtObj makeTrgtObjRec(int32_t layer, int32_t mask) {
    SEvTrgtObj r{};
    // The narrowing cast is what turns an index of -1 into 65535, for the layer here and for the
    // mask below.
    r.layer = uint16_t(layer);
    r.select = uint16_t(mask);
    return r;
}

SEvLayerCreate makeTextLayerCreateRec(int32_t position, int32_t width, int32_t height) {
    SEvLayerCreate r{};
    r.idx = uint16_t(position);
    r.width = uint32_t(width);
    r.height = uint32_t(height);
    r.mode = 3; // LM_STD
    r.opacity = 255;
    return r;
}

SEvTextData makeTextDataRec(int32_t idx, int32_t count, uint8_t align, bool vert, bool mask) {
    SEvTextData r{};
    r.idx = uint16_t(idx);
    r.length = uint16_t(count);
    r.align = align;
    r.vert = vert ? 1 : 0;
    r.mask = mask ? 1 : 0;
    return r;
}

SEvTextData makeFontAttr2(int32_t idx, const TFontList& list, uint8_t restore) {
    // The count and the switches come from the list itself, so the record describes the list as it
    // stands at the time of the call.
    SEvTextData r = makeTextDataRec(idx, list.Count(), uint8_t(list.FAlign), list.FVert, list.FMask);
    r.resv2 = restore;
    return r;
}

SEvStyledChar styledCharOf(const TEditTextData& ch) {
    SEvStyledChar s;
    s.charCode = uint16_t(ch.FCharacter);
    s.fontName = ch.FFontData.faceName;
    s.charSet = ch.FFontData.charSet;
    s.fontSize = uint16_t(ch.FFontData.size);
    // The record orders the style as the stored text does, italic before
    // bold, which the font's own style byte has the other way round.
    const uint8_t fs = ch.FFontData.style;
    // Bits 0 and 1 of the font's style change places, the next two keep theirs, and the switches
    // follow from bit 4 with bit 6 left clear. A bold, underlined, anti-aliased character has fs =
    // 1 + 4 and becomes 2 + 4 + 128 = 134.
    s.flags = (fs & 2 ? 1u : 0u) | (fs & 1 ? 2u : 0u) | (fs & 4 ? 4u : 0u) | (fs & 8 ? 8u : 0u) |
              (ch.FStyleData.border ? 16u : 0u) | (ch.FStyleData.outline ? 32u : 0u) |
              (ch.FStyleData.antialias ? 128u : 0u);
    s.x = ch.FStyleData.kerning;
    s.y = ch.FStyleData.leading;
    s.value = ch.FStyleData.color.all;
    // The metrics and the flattened outline travel with the character, so
    // that a replay draws the same glyphs where the font is not installed.
    putTextMetrics(s.fontParam, ch.FFontData.FTextInfo);
    putGlyphMetrics(s.fontParam2, ch.FFontData.FGlyphInfo);
    // characterOutlineBytes decides how much of the outline may go into the record, so the run
    // count is derived from it and not from the length of ch.outLine. A result of 0 leaves runs
    // empty.
    const size_t runs = characterOutlineBytes(ch) / sizeof(SEvTextOutLineData);
    s.runs.resize(runs);
    for (size_t i = 0; i < runs; ++i) {
        const SApproximateCurve& k = ch.outLine[i];
        // A run keeps just the two end points of its curve piece, which is why the outline has to
        // be flattened already.
        s.runs[i] = {{k.startPoint.x, k.startPoint.y}, {k.endPoint.x, k.endPoint.y}};
    }
    return s;
}

bool evTextCharOf(const uint8_t* rec, uint32_t len, TEditTextData& out) {
    // The head is laid out as a stored text's character record.
    if (!rec || len < sizeof(SEvFontText2Head)) return false;
    // Parsing goes into a local character, so out keeps its old contents whenever the function
    // returns false.
    TEditTextData c;
    uint32_t runBytes = 0;
    if (parseCharacterRecord(rec, len, 1, c, runBytes) != BLK_OK) return false;
    // The run bytes stated in the head must match what follows it exactly. With the 234-byte head
    // and two runs of 16 bytes, len has to be 266; 265 or 267 is refused.
    if (runBytes != len - sizeof(SEvFontText2Head) || runBytes % sizeof(SEvTextOutLineData) != 0)
        return false;
    parseCharacterOutline(rec + sizeof(SEvFontText2Head), runBytes, c);
    out = std::move(c);
    return true;
}

uint32_t getFontText2DataLength(const SEvStyledChar* ch) {
    // A null character has length 0. Otherwise this is the size makeFontText2 allocates, so both
    // must count the same parts.
    return ch ? uint32_t(sizeof(SEvFontText2Head) + sizeof(SEvTextOutLineData) * ch->runs.size()) : 0;
}

std::vector<uint8_t> makeFontText2(const SEvStyledChar& ch) {
    std::vector<uint8_t> out(getFontText2DataLength(&ch), 0);
    SEvFontText2Head h{};
    h.charCode = ch.charCode;
    // The name field starts with a length byte and the text follows without a terminator. Bytes
    // beyond the name stay zero from h{}, and a name of 130 bytes is stored as its first 124.
    const size_t nameLen = std::min<size_t>(ch.fontName.size(), 124);
    h.fontName[0] = uint8_t(nameLen);
    std::memcpy(h.fontName + 1, ch.fontName.data(), nameLen);
    h.charSet = ch.charSet;
    h.fontSize = ch.fontSize;
    std::memcpy(h.fontParam, ch.fontParam, sizeof h.fontParam);
    std::memcpy(h.fontParam2, ch.fontParam2, sizeof h.fontParam2);
    h.x = ch.x;
    h.y = ch.y;
    h.flags = ch.flags;
    h.value = ch.value;
    // n counts bytes, not runs: two runs give 32. It has 16 bits, so 4095 runs (65520 bytes) still
    // fit and 4096 do not. The limit is not tested here; writeFontText2 tests it before calling.
    h.n = uint16_t(sizeof(SEvTextOutLineData) * ch.runs.size());
    std::memcpy(out.data(), &h, sizeof h);
    if (!ch.runs.empty())
        std::memcpy(out.data() + sizeof h, ch.runs.data(), sizeof(SEvTextOutLineData) * ch.runs.size());
    return out;
}

// Each code unit is split by hand, low byte first, so the result does not depend on the machine's
// byte order. "A" becomes 41 00 00 00, and an empty string still yields the two terminating zero
// bytes.
std::vector<uint8_t> evTextBytes(const std::u16string& text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2 + 2);
    for (char16_t c : text) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// ---------------------------------------------------------------------------
// The recording time

namespace {

SEvInfoSysTime systemTimeUtc() {
    using namespace std::chrono;
    // The clock is read once and both the calendar fields and the milliseconds come from that
    // reading. Two readings could straddle a second and give a time that never was.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    SEvInfoSysTime r{};
    // tm_year counts from 1900 and tm_mon from 0, so 100 becomes 2000 and January becomes 1. The
    // weekday needs no shift and stays 0 for Sunday.
    r.wYear = uint16_t(tm.tm_year + 1900);
    r.wMonth = uint16_t(tm.tm_mon + 1);
    r.wDayOfWeek = uint16_t(tm.tm_wday);
    r.wDay = uint16_t(tm.tm_mday);
    r.wHour = uint16_t(tm.tm_hour);
    r.wMinute = uint16_t(tm.tm_min);
    r.wSecond = uint16_t(tm.tm_sec);
    // The remainder keeps the part within the current second: 1234567 ms since the epoch gives
    // 567.
    r.wMilliseconds = uint16_t(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return r;
}

// Null selects the system clock. The pointer is shared by all event managers and has no lock, so
// it should not be switched while another thread may be asking for the time.
fptrEvSystemTime g_timeSource = nullptr;

} // namespace

fptrEvSystemTime setEvSystemTimeSource(fptrEvSystemTime source) {
    fptrEvSystemTime prev = g_timeSource;
    g_timeSource = source;
    return prev;
}

SEvInfoSysTime evSystemTimeNow() {
    return g_timeSource ? g_timeSource() : systemTimeUtc();
}

// ---------------------------------------------------------------------------
// The writer

int CEventMngr::writeStatusRecord(uint8_t code, eEvEnbF flag, void* stored, const void* rec, uint32_t len,
                                  TEvMakeRule rule) {
    // The result is 0 when nothing had to be done, 1 when the record was stored (and written, if
    // recording), and 2 when the write failed. Callers test for 2, so 0 and 1 both count as
    // success.
    const bool had = evEnbStat.has(flag);
    // The comparison covers raw bytes, so stored and rec must both be records of the same kind
    // with at least len bytes.
    const bool same = std::memcmp(stored, rec, len) == 0;
    bool changed = true;
    // The two rules differ when exactly one of had and same is true. A first record equal to the
    // stored one is written under evMakeChanged but skipped under evMakeOnce; a differing record
    // whose flag is set is also written under evMakeChanged and skipped under evMakeOnce.
    if (rule == evMakeChanged) changed = !(had && same);
    if (rule == evMakeOnce) changed = !(had || same);
    if (!changed) return 0;
    // memmove also copes with a caller that passes the stored record itself as rec.
    std::memmove(stored, rec, len);
    evEnbStat.include(flag);
    // Outside recording the stored record and its flag have been updated by now, although no
    // packet goes out.
    if (curStatus != esRecording) return 1;
    if (writeStatusPacket(EVG_STATUS, code, stored, len)) return 1;
    // The record is not in the stream, so it must not count as written: the
    // next event writes it again instead of relying on a value the player
    // never sees.
    evEnbStat.exclude(flag);
    return 2;
}

int CEventMngr::writeStatusIfChanged(uint8_t code, eEvEnbF flag, void* stored, const void* rec,
                                     uint32_t len) {
    return writeStatusRecord(code, flag, stored, rec, len, evMakeChanged);
}

namespace {

// Taking stored and rec as the same type R ties the length to both of them, so a caller cannot
// pair a record with the wrong slot type. The three-way result is reduced to false for a failed
// write and true otherwise.
template <class R>
bool writeRec(CEventMngr& m, uint8_t code, eEvEnbF flag, R& stored, const R& rec,
              TEvMakeRule rule = evMakeChanged) {
    return m.writeStatusRecord(code, flag, &stored, &rec, sizeof(R), rule) != 2;
}

int32_t activeMaskIndex(const TPaper& paper) {
    const CMaskMngr* masks = paper.masks();
    // Without a mask manager the index is -1, which makeTrgtObjRec turns into the "none" value.
    return masks ? masks->curIndex : -1;
}

} // namespace

bool CEventMngr::writeTargetStatus() {
    // Not recording counts as success, here and in the write operations below, so callers need not
    // test the state first. A missing document during recording is a failure.
    if (curStatus != esRecording) return true;
    if (!ownerPaper) return false;
    return writeRec(*this, EVS_TRGT_OBJ, enbTrgtObj, stat.trgtObj,
                    makeTrgtObjRec(ownerPaper->ActiveLayer(), activeMaskIndex(*ownerPaper)), evMakeAlways);
}

// The records go out in a fixed order and the first failure ends the call. Those already written
// stay in the stream with their flags set, so a later call repeats just what changed, what failed
// and the target record.
bool CEventMngr::writeBasicStatus() {
    if (curStatus != esRecording) return true;
    if (!ownerPaper || !ownerStroke) return false;
    const TPaper& paper = *ownerPaper;
    const TStroke& pen = *ownerStroke;
    if (!writeControlStatus()) return false;
    // While the flag is set, a changed bind version is not stated again. A version equal to the
    // stored record is not written even the first time.
    if (!writeRec(*this, EVS_PAPER_STAT, enbPaperStat, stat.paperStatus,
                  makePaperStatRec(paper.LayerBindVersion()), evMakeOnce))
        return false;
    if (!writeRec(*this, EVS_PAPER_COLOR, enbPaperColor, stat.paperColor,
                  makePaperColorRec(paper.canvasColor())))
        return false;
    // This record mixes the pen's background colour with two switches of the document, so a change
    // on either side writes it again.
    if (!writeRec(*this, EVS_BG_COLOR, enbBgColor, stat.bgColor,
                  makeBgColorRec(pen.m_bgCol, paper.isCanvasColorVisible(), paper.isBGPatternVisible())))
        return false;
    sPos p0{0, 0}, p1{0, 0};
    paper.getGradationFX(p0, p1);
    const SEvGradPos pos{{p0.x, p0.y}, {p1.x, p1.y}};
    if (!writeRec(*this, EVS_GRAD_POS, enbGradPos, stat.gradPos, pos)) return false;
    SGradAttr attr;
    initGradAttr(attr);
    paper.getGradType(attr);
    SEvGradType type;
    makeGradType(type, attr, 0);
    if (!writeRec(*this, EVS_GRAD_TYPE, enbGradType, stat.gradType, type)) return false;
    if (!writeTargetStatus()) return false;
    if (!writeRec(*this, EVS_FLAGS, enbEvFlags, stat.evFlags,
                  makeEvFlagsRec(paper.isMaskEnabled(), pen.m_bUseTone, pen.m_bUseGradation)))
        return false;
    // The tone and gradation group writers report failure as 2, like writeStatusRecord, and so
    // they are compared with 2 instead of being used as truth values.
    if (writeToneStatus() == 2) return false;
    return writeGradGroup(false) != 2;
}

bool CEventMngr::writePenAttrStatus() {
    if (curStatus != esRecording) return true;
    if (!ownerStroke) return false;
    return writeRec(*this, EVS_PEN_ATTR, enbPenAttr, stat.penAttr, makePenAttrRec(*ownerStroke));
}

bool CEventMngr::writePen2Status() {
    if (curStatus != esRecording) return true;
    if (!ownerStroke) return false;
    const TStroke& pen = *ownerStroke;
    // The chain stops at the first failed write, so the records after it are neither stored nor
    // flagged. The attribute record has its own operation because it can also be written alone.
    return writeRec(*this, EVS_PEN_FLAGS, enbPenFlags, stat.penFlags, makePenFlagsRec(pen)) &&
           writePenAttrStatus() &&
           writeRec(*this, EVS_PEN_SIZE, enbPenSize, stat.penSize, makePenSizeRec(pen)) &&
           writeRec(*this, EVS_PEN_EFFECT, enbPenEffect, stat.penEffect, makePenEffectRec(pen));
}

bool CEventMngr::writeAllStatus() {
    if (curStatus != esRecording) return true;
    // The two nib writers must return exactly 1 here; any other result makes the whole call fail,
    // unlike the test for 2 used for tone and gradation.
    return writeBasicStatus() && writePen2Status() && writePen4Status() == 1 && writePen5Status() == 1;
}

bool CEventMngr::writeFontAttr(const uint8_t* logfont, uint16_t spacing, uint16_t leading) {
    if (curStatus != esRecording) return true;
    if (!logfont) return false;
    SEvFontAttr r{};
    // The copy takes the full size of r.lfont, so logfont must point to at least that many bytes.
    std::memcpy(r.lfont, logfont, sizeof r.lfont);
    r.spacing = spacing;
    r.leading = leading;
    // There is no comparison with the previous font: each call stores and writes the record. The
    // flag is set only after the packet has gone out; after a failure it keeps its earlier state.
    stat.fontAttr = r;
    if (!writeStatusPacket(EVG_STATUS, EVS_FONT_ATTR, &stat.fontAttr, sizeof r)) return false;
    evEnbStat.include(enbFontAttr);
    return true;
}

bool CEventMngr::writeFontText(const std::u16string& text) {
    if (curStatus != esRecording) return true;
    std::vector<uint8_t> bytes = evTextBytes(text);
    // The size must fit the head's 16-bit length, terminator included. 32766 code units make 65534
    // bytes and pass; 32767 make 65536 and are refused before anything is stored.
    if (bytes.size() > 0xFFFF) return false;
    // The head has to take the size before the next statement moves the bytes away.
    const SEvTextHead head{uint16_t(bytes.size())};
    stat.fontText = std::move(bytes);
    if (!writeStatusPacket(EVG_STATUS, EVS_FONT_TEXT, &head, sizeof head, stat.fontText.data(),
                           uint32_t(stat.fontText.size())))
        return false;
    evEnbStat.include(enbFontText);
    return true;
}

bool CEventMngr::writeCreateTextLayer(int32_t position, int32_t width, int32_t height) {
    if (curStatus != esRecording) return true;
    const SEvLayerCreate r = makeTextLayerCreateRec(position, width, height);
    // The flag is up just for the duration of the write and is cleared whatever the outcome. The
    // record is not kept in stat either, so creating a second layer with equal values is written
    // again.
    evEnbStat.include(enbTextLayer);
    const bool ok = writeStatusPacket(EVG_STATUS, EVS_TEXT_LAYER, &r, sizeof r);
    evEnbStat.exclude(enbTextLayer);
    return ok;
}

bool CEventMngr::writeFontAttr2(int32_t idx, int32_t count, bool mask, bool vert, uint8_t align) {
    if (curStatus != esRecording) return true;
    stat.textData = makeTextDataRec(idx, count, align, vert, mask);
    // This form clears enbFontAttr after the write, even a successful one, whereas the form taking
    // a character list leaves it set on success. The flag is shared with the font attribute
    // records.
    evEnbStat.include(enbFontAttr);
    const bool ok = writeStatusPacket(EVG_STATUS, EVS_TEXT_DATA, &stat.textData, sizeof stat.textData);
    evEnbStat.exclude(enbFontAttr);
    return ok;
}

bool CEventMngr::writeFontAttr2(int32_t idx, const TFontList& list, bool restore) {
    if (curStatus != esRecording) return true;
    stat.textData = makeFontAttr2(idx, list, restore ? 1 : 0);
    if (!writeStatusPacket(EVG_STATUS, EVS_TEXT_DATA, &stat.textData, sizeof stat.textData)) return false;
    evEnbStat.include(enbFontAttr);
    return true;
}

bool CEventMngr::writeFontText2(const SEvStyledChar& ch, uint8_t code) {
    if (curStatus != esRecording) return true;
    // The same record layout serves both codes; another code is refused before anything is built.
    if (code != EVS_FONT_TEXT2 && code != EVS_FONT_TEXT2_PASTE) return false;
    if (ch.runs.size() * sizeof(SEvTextOutLineData) > 0xFFFF) return false;
    const std::vector<uint8_t> rec = makeFontText2(ch);
    evEnbStat.include(enbFontText);
    // The record is built as one block and handed over in two parts, the fixed head and the runs.
    // A character without runs passes a second part of length 0.
    const bool ok = writeStatusPacket(EVG_STATUS, code, rec.data(), uint32_t(sizeof(SEvFontText2Head)),
                                      rec.data() + sizeof(SEvFontText2Head),
                                      uint32_t(rec.size() - sizeof(SEvFontText2Head)));
    evEnbStat.exclude(enbFontText);
    return ok;
}

bool CEventMngr::writeRulerAttr(int32_t index, int32_t rulerType, int32_t dens, bool visible) {
    if (curStatus != esRecording) return true;
    SEvRulerAttr r{};
    r.index = uint16_t(index);
    r.rulerType = uint16_t(rulerType);
    r.dens = uint8_t(dens);
    r.visible = visible ? 1 : 0;
    // One stored record serves all rulers and the index is part of the comparison. Going from
    // ruler 0 to ruler 1 and back therefore writes three records, while repeating the same ruler
    // unchanged writes none.
    return writeRec(*this, EVS_RULER_ATTR, enbRulerAttr, stat.rulerAttr, r);
}

bool CEventMngr::writeInfoSysTime() {
    if (curStatus != esRecording) return true;
    stat.infoSysTime = evSystemTimeNow();
    // Information packets carry their payload length in a head of their own. The time has no flag
    // and is not compared, so each call during recording writes it.
    const SEvInfoHead head{uint32_t(sizeof(SEvInfoSysTime))};
    return writeStatusPacket(EVG_INFO, EVI_SYS_TIME, &head, sizeof head, &stat.infoSysTime,
                             sizeof stat.infoSysTime);
}

bool CEventMngr::writeInfoAll() {
    return writeInfoSysTime();
}

// ---------------------------------------------------------------------------
// The player's side

namespace {} // namespace

bool CEventMngr::readStatusRecord(uint8_t code, const uint8_t* p, uint32_t len) {
    bool ok = false;
    // enbFlagCount is a placeholder. Each handled code replaces it, and an unknown code returns
    // before the flag could be used.
    eEvEnbF flag = enbFlagCount;
    switch (code) {
    case EVS_APP_STAT:
        // The flag is chosen even when the read fails, which does no harm because it is included
        // only after ok has been tested. A payload longer than the record is accepted and its tail
        // ignored; a shorter one leaves the stored record as it was.
        ok = evReadRec(appStat, p, len), flag = enbAppStat;
        break;
    case EVS_PAPER_STAT:
        ok = evReadRec(stat.paperStatus, p, len), flag = enbPaperStat;
        break;
    case EVS_PAPER_COLOR:
        ok = evReadRec(stat.paperColor, p, len), flag = enbPaperColor;
        break;
    case EVS_BG_COLOR:
        ok = evReadRec(stat.bgColor, p, len), flag = enbBgColor;
        break;
    case EVS_GRAD_POS:
        ok = evReadRec(stat.gradPos, p, len), flag = enbGradPos;
        break;
    case EVS_GRAD_TYPE:
        ok = evReadRec(stat.gradType, p, len), flag = enbGradType;
        break;
    case EVS_TRGT_OBJ:
        ok = evReadRec(stat.trgtObj, p, len), flag = enbTrgtObj;
        break;
    case EVS_FLAGS:
        ok = evReadRec(stat.evFlags, p, len), flag = enbEvFlags;
        break;
    case EVS_PEN_FLAGS:
        ok = evReadRec(stat.penFlags, p, len), flag = enbPenFlags;
        break;
    case EVS_PEN_ATTR:
        ok = evReadRec(stat.penAttr, p, len), flag = enbPenAttr;
        break;
    case EVS_PEN_SIZE:
        ok = evReadRec(stat.penSize, p, len), flag = enbPenSize;
        break;
    case EVS_PEN_EFFECT:
        ok = evReadRec(stat.penEffect, p, len), flag = enbPenEffect;
        break;
    case EVS_FONT_ATTR:
        ok = evReadRec(stat.fontAttr, p, len), flag = enbFontAttr;
        break;
    case EVS_FONT_ATTR_A:
        // Both font records and the text data share enbFontAttr but have separate slots, so the
        // flag alone does not tell which of them was read.
        ok = evReadRec(stat.fontAttrA, p, len), flag = enbFontAttr;
        break;
    case EVS_TEXT_DATA:
        ok = evReadRec(stat.textData, p, len), flag = enbFontAttr;
        break;
    case EVS_RULER_ATTR:
        ok = evReadRec(stat.rulerAttr, p, len), flag = enbRulerAttr;
        break;
    case EVS_FONT_TEXT: {
        SEvTextHead h{};
        // The order matters: evReadRec first proves that len covers the head, and without that the
        // unsigned subtraction could wrap and let a short payload through. If h.len is 6, at least
        // six bytes must follow the head; further ones are ignored.
        ok = evReadRec(h, p, len) && len - sizeof h >= h.len;
        if (ok) stat.fontText.assign(p + sizeof h, p + sizeof h + h.len);
        flag = enbFontText;
        break;
    }
    default:
        return false;
    }
    if (!ok) return false;
    evEnbStat.include(flag);
    // The pen is updated from the stored record, so this has to follow the read. Codes without pen
    // state pass through with no effect.
    applyPenRecord(code);
    return true;
}

void CEventMngr::applyPenRecord(uint8_t code) {
    TStroke* pen = playStroke;
    // Without a playing pen the record is still stored and flagged by readStatusRecord; it just is
    // not applied.
    if (!pen) return;
    auto colour = [](const uint8_t c[3]) {
        // The inverse of evColorBytes: 33 22 11 gives 0x00112233. Each byte is widened before its
        // shift so that the arithmetic stays unsigned.
        return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
    };
    switch (code) {
    case EVS_PEN_FLAGS:
        pen->SetPenIfSize((stat.penFlags.flags & 1) != 0);
        pen->SetPenIfTrans((stat.penFlags.flags & 2) != 0);
        pen->SetPenIfEdge((stat.penFlags.flags & 4) != 0);
        break;
    case EVS_PEN_ATTR:
        pen->SetDrawColor(colour(stat.penAttr.color));
        pen->SetDrawMode(TDrawMode(stat.penAttr.mode));
        pen->setOpaque(stat.penAttr.opaque);
        break;
    case EVS_PEN_SIZE:
        pen->SetPenWidth(stat.penSize.size);
        pen->SetPenMin(stat.penSize.min);
        break;
    case EVS_PEN_EFFECT:
        pen->SetPenEffect(stat.penEffect.effect);
        pen->SetPenEnv(stat.penEffect.env);
        pen->SetPenSpeed(stat.penEffect.speed);
        pen->SetPenGamma(stat.penEffect.gamma);
        pen->setPenSpacing(stat.penEffect.space);
        // The map is set through setAirMap, not through a setter of the pen as the other effect
        // values are. It is the counterpart of m_abMap in makePenEffectRec.
        setAirMap(pen, eAirMap(stat.penEffect.gradmap), false);
        break;
    default:
        break;
    }
}
