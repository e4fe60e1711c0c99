// Recording of strokes, selections and masks, fills, mask images and
// filters: the status each states first, then its packets.
#include <algorithm>
#include <cstring>

#include "document/Layer.h"
#include "document/Paper.h"
#include "events/EventPacket.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "events/statusRec.h"
#include "image/channel.h"
#include "paint/Stroke.h"

// ---------------------------------------------------------------------------
// Strokes

bool CEventMngr::pushEventStrokeBegin(float x, float y, float p) {
    // Unlike pushEventAlpha, the stroke calls answer false when not recording, so false here does
    // not by itself mean that a write failed.
    if (curStatus != esRecording) return false;
    // A begin while a stroke is open starts over: the open stroke's points
    // were never registered as an event.
    evEnbStat.exclude(enbStroking);
    // Dropping the old points and the stroking flag before the checks below means that a begin
    // that fails leaves no open stroke, and later add and end calls are turned away.
    strokeBatch.reset();
    if (!ownerPaper || !ownerStroke) return false;
    const TStroke& pen = *ownerStroke;
    uint8_t group = 0;
    bool ok = false;
    switch (ownerPaper->paintLevel()) {
    case PAINT_LEVEL_Qs2:
        ok = writeBasicStatus() && writePen2Status();
        group = pen.m_bDrawShape ? EVG_STROKE2_SHAPE : EVG_STROKE2;
        break;
    case PAINT_LEVEL_Qs4:
        // The chain stops at the first status that fails. The pen writers of levels 4 and 5 return
        // a number, and anything but 1 counts as failure, so their result must not be tested as a
        // plain bool.
        ok = writeBasicStatus() && writePenAttrStatus() && writePen4Status() == 1;
        group = pen.m_bDrawShape ? EVG_STROKE4_SHAPE : EVG_STROKE4;
        break;
    case PAINT_LEVEL_Qs5:
        ok = writeBasicStatus() && writePenAttrStatus() && writePen5Status() == 1;
        group = pen.m_bDrawShape ? EVG_STROKE5_SHAPE : EVG_STROKE5;
        break;
    default:
        // The first paint level is not recorded at all.
        return false;
    }
    if (!ok) return false;
    // The layer comes from the pen and the mask index from the paper, both as they are at the
    // begin; the add calls carry coordinates and pressure but no target.
    strokeTarget = SEvStrokeTarget{uint16_t(pen.m_drawLayer), uint16_t(ownerPaper->getActiveMaskIndex())};
    // Remembered so that a stroke whose end cannot be written leaves none of
    // its packets behind; the status records before it stay, as written.
    strokeStartPos = curLength;
    if (!writeStatusPacket(group, EVC_STROKE_TARGET, &strokeTarget, sizeof strokeTarget)) return false;
    // The begin point is the first point of the batch. If it cannot be added, moving curLength
    // back removes the target packet just written.
    if (!strokeBatch.addPoint(*this, SEvStrokePoint{x, y, p})) {
        curLength = strokeStartPos;
        return false;
    }
    // Set last, once the target and first point are in, because add, end and cancel rely on it as
    // proof of a complete begin.
    evEnbStat.include(enbStroking);
    return true;
}

bool CEventMngr::pushEventStrokeAdd(float x, float y, float p) {
    if (curStatus != esRecording) return false;
    // Points of a stroke whose begin was not written would replay as a
    // stroke of the previous level on whatever layer is active.
    if (!isStroking()) return false;
    // On failure this method neither closes the stroke nor moves curLength back; that is left to
    // the end or cancel call.
    return strokeBatch.addPoint(*this, SEvStrokePoint{x, y, p});
}

bool CEventMngr::pushEventStrokeEnd() {
    if (curStatus != esRecording) return false;
    if (!isStroking()) return false;
    // Cleared before the last batch is written, so the stroke is closed whatever the outcome and a
    // second end returns false.
    evEnbStat.exclude(enbStroking);
    // On failure the length is cut back only if the start still lies between topEventPos and
    // curLength. With start 400, top 380 and length 900 it becomes 400; with top 500 it stays 900,
    // because cutting would reach below the top event.
    if (strokeBatch.writeLast(*this)) return true;
    // Without its last batch the stroke is no event: its begin and full
    // batches go, or they would lead the next event into replay.
    if (strokeStartPos >= topEventPos && strokeStartPos <= curLength) curLength = strokeStartPos;
    return false;
}

// Drops an open stroke: points still in the batch are discarded and packets already written are
// cut off under the same range check as in pushEventStrokeEnd. The result is true even if that
// check leaves the length alone.
bool CEventMngr::cancelEventStroke() {
    if (curStatus != esRecording || !isStroking()) return false;
    evEnbStat.exclude(enbStroking);
    strokeBatch.reset();
    if (strokeStartPos >= topEventPos && strokeStartPos <= curLength) curLength = strokeStartPos;
    return true;
}

// ---------------------------------------------------------------------------
// Selections and masks

namespace {

// Copies the points as raw struct bytes for a packet's variable part. The empty check keeps memcpy
// away from the null pointers that an empty span or vector may hand out.
std::vector<uint8_t> pointBytes(std::span<const SEvPoint> points) {
    std::vector<uint8_t> out(points.size() * sizeof(SEvPoint));
    if (!points.empty()) std::memcpy(out.data(), points.data(), out.size());
    return out;
}

} // namespace

bool CEventMngr::pushEventSelectCmd(int32_t index, int32_t second, int32_t code) {
    if (!((code >= 0 && code <= 6) || evCodeIn(code, {11, 20, 21}))) return false;
    // Both indices keep their low 16 bits, so -1 travels as 65535.
    const SEvIdxPair r{uint16_t(index), uint16_t(second)};
    const bool ok = evRecordEvent(*this, TEvStatusSet::basic, EVG_SELECT, uint8_t(code), &r, sizeof r);
    // For these codes the target is cleared after the event, since the recording has to come
    // first, and it is cleared even if the recording failed.
    if (evCodeIn(code, {0, 2, 4, 5, 11})) evClearTarget(*this);
    return ok;
}

bool CEventMngr::pushEventSelectCmdData2(int32_t index, int32_t second, int32_t code, int32_t a, int32_t b) {
    if (!((code >= 7 && code <= 10) || evCodeIn(code, {13, 14, 34}) || (code >= 23 && code <= 26)))
        return false;
    // The signed values a and b keep their bit patterns as unsigned words, so negative numbers
    // survive the trip.
    const SEvIdxData2 r{uint16_t(index), uint16_t(second), uint32_t(a), uint32_t(b)};
    const bool ok = evRecordEvent(*this, TEvStatusSet::basic, EVG_SELECT, uint8_t(code), &r, sizeof r);
    if (evCodeIn(code, {7, 9, 23, 24, 34})) evClearTarget(*this);
    return ok;
}

bool CEventMngr::pushEventSelectDrawCmd(int32_t layer, int32_t mask, int32_t code, uint8_t mode,
                                        const SEvPoint& p0, const SEvPoint& p1, uint8_t option) {
    // One record serves both codes: 16 sends just the embedded cmd, 27 the whole struct with
    // option behind it. For 16 the option argument therefore has no effect.
    SEvSelectDrawAA r{};
    r.cmd.layer = uint16_t(layer);
    r.cmd.mask = uint16_t(mask);
    r.cmd.mode = mode;
    r.cmd.p0 = p0;
    r.cmd.p1 = p1;
    r.option = option;
    if (code == 16) return evRecordEvent(*this, TEvStatusSet::basic, EVG_SELECT, 16, &r.cmd, sizeof r.cmd);
    if (code == 27) return evRecordEvent(*this, TEvStatusSet::basic, EVG_SELECT, 27, &r, sizeof r);
    return false;
}

bool CEventMngr::pushEventSelectPoly(int32_t layer, int32_t mask, uint8_t mode, uint8_t option,
                                     std::span<const SEvPoint> points) {
    // count has 16 bits: 65535 points pass, 65536 would be stored as 0 and are refused.
    if (points.size() > 0xFFFF) return false;
    SEvSelectPoly r{};
    r.layer = uint16_t(layer);
    r.mask = uint16_t(mask);
    r.mode = mode;
    r.count = uint16_t(points.size());
    r.option = option;
    const std::vector<uint8_t> pts = pointBytes(points);
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_SELECT, 28, &r, sizeof r, pts.data(),
                         uint32_t(pts.size()));
}

// Shares the object naming path with the group and code filled in; the mask index takes the place
// of the object index.
bool CEventMngr::pushEventSelectName(int32_t mask, const std::string& name) {
    return pushEventObjName(EVG_SELECT, 15, mask, name);
}

// ---------------------------------------------------------------------------
// Fills

namespace {

SEvFillCmd fillCmd(int32_t layer, uint32_t colour, const SEvPoint& p0, const SEvPoint& p1) {
    SEvFillCmd r{};
    r.layer = uint16_t(layer);
    r.color = colour;
    r.p0 = p0;
    r.p1 = p1;
    return r;
}

// The gradient fill depends on the stops as they are now, whether or not
// gradient use is on in the pen.
bool gradientFirst(CEventMngr& m, int32_t code) {
    // Codes other than 2 pass at once, and so does a call outside recording, without writing
    // stops. Of the results of writeGradGroup only 2 blocks the fill; other values let it go on.
    return code != 2 || m.curStatus != esRecording || m.writeGradGroup(true) != 2;
}

} // namespace

bool CEventMngr::pushEventFillCmd(int32_t layer, uint32_t colour, int32_t code, const SEvPoint& p0,
                                  const SEvPoint& p1) {
    // The code is checked before gradientFirst, which may write, so an unsupported code leaves
    // nothing in the recording.
    if (!evCodeIn(code, {0, 1, 2, 5})) return false;
    if (!gradientFirst(*this, code)) return false;
    const SEvFillCmd r = fillCmd(layer, colour, p0, p1);
    return evRecordEvent(*this, TEvStatusSet::all, EVG_FILL, uint8_t(code), &r, sizeof r);
}

// This overload takes code 10 alone; it wraps the plain fill command and adds the option byte.
bool CEventMngr::pushEventFillCmd(int32_t layer, uint32_t colour, int32_t code, uint8_t option,
                                  const SEvPoint& p0, const SEvPoint& p1) {
    if (code != 10) return false;
    SEvFillCmdAA r{};
    r.cmd = fillCmd(layer, colour, p0, p1);
    r.option = option;
    return evRecordEvent(*this, TEvStatusSet::all, EVG_FILL, 10, &r, sizeof r);
}

bool CEventMngr::pushEventFillCmd(int32_t layer, const SEvPoint& at, int32_t code, uint8_t v0, uint8_t v1,
                                  uint8_t v2, uint8_t v3) {
    if (!evCodeIn(code, {7, 8, 9})) return false;
    SEvFloodFill r{};
    r.layer = uint16_t(layer);
    r.pt = at;
    // The unnamed bytes are positional: v0 to v3 become source, tolerance, antiAlias and mode, so
    // callers must keep that order.
    r.source = v0;
    r.tolerance = v1;
    r.antiAlias = v2;
    r.mode = v3;
    return evRecordEvent(*this, TEvStatusSet::all, EVG_FILL, uint8_t(code), &r, sizeof r);
}

bool CEventMngr::pushEventFillPoly(int32_t layer, uint8_t option, std::span<const SEvPoint> points) {
    // Same 16-bit count limit as for the selection polygon.
    if (points.size() > 0xFFFF) return false;
    SEvFillPoly r{};
    r.layer = uint16_t(layer);
    r.count = uint16_t(points.size());
    r.option = option;
    const std::vector<uint8_t> pts = pointBytes(points);
    return evRecordEvent(*this, TEvStatusSet::all, EVG_FILL, 11, &r, sizeof r, pts.data(),
                         uint32_t(pts.size()));
}

// ---------------------------------------------------------------------------
// Mask images

bool CEventMngr::pushEventAlpha(int32_t layer, int32_t idx2, int32_t code, uint8_t v0, uint16_t v16,
                                uint8_t v1, uint8_t v2, const SEvPoint& pos, const TChannel& ch) {
    // kind is derived from the code, with 0 and 4 sharing kind 0. An unknown code returns false
    // here, before the recording state is looked at or a status written.
    uint8_t kind = 0;
    switch (code) {
    case 0:
    case 4:
        kind = 0;
        break;
    case 1:
        kind = 1;
        break;
    case 16:
        kind = 2;
        break;
    case 17:
        kind = 3;
        break;
    case 32:
        kind = 6;
        break;
    default:
        return false;
    }
    if (curStatus != esRecording) return true;
    // Statuses go in before the mask is examined, so a false from the steps below can leave status
    // records without an event after them.
    if (!writeAllStatus()) return false;
    sRect r{};
    if (!ch.findRect(r)) return false;
    // The far edges are exclusive: x0 = 10 and x1 = 30 give a width of 20.
    const sBox box{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    std::vector<uint8_t> packed;
    if (!evPackBytes(evChannelBytes(ch, box), packed)) return false;
    if (packed.size() > 0x7FFF0000u) return false;

    SEvAlphaHead head{};
    head.layer = uint16_t(layer);
    head.idx2 = uint16_t(idx2);
    // Without a paper, layer or image, width and height stay 0 from the zeroed head and the event
    // is still written.
    const CLayerData* l = ownerPaper ? ownerPaper->getLayerData(layer) : nullptr;
    if (l && l->imageTC) {
        head.width = l->imageTC->imageSize.x;
        head.height = l->imageTC->imageSize.y;
    }
    head.pos = pos;
    head.kind = kind;
    head.value[0] = v0;
    head.value[1] = v1;
    head.value[2] = v2;
    head.value16 = v16;
    head.box = SEvBox{box.x, box.y, box.w, box.h};
    // rawSize is the area of the box, so 20 by 5 gives 100. packedSize keeps the packed length
    // before the resize, while n is the length of the data actually written.
    head.rawSize = uint32_t(box.w) * uint32_t(box.h);
    head.packedSize = uint32_t(packed.size());
    head.n = evRoundEven(uint32_t(packed.size()));
    packed.resize(head.n, 0);
    const bool ok = writeEventPacket(EVG_ALPHA, uint8_t(code), &head, sizeof head, packed.data(),
                                     uint32_t(packed.size()));
    // Runs after the write, whether or not the packet went in.
    evClearTarget(*this);
    return ok;
}

bool CEventMngr::pushEventAlphaPaste(int32_t maskValue, int32_t code, const std::string& name,
                                     const SEvPoint& pos, bool sw, const TChannel& ch) {
    if (code != 33) return false;
    if (curStatus != esRecording) return true;
    if (!writeAllStatus()) return false;
    // Only the part that holds anything is packed; an empty mask is no event.
    sRect r{};
    if (!ch.findRect(r)) return false;
    const sBox box{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    std::vector<uint8_t> packed;
    if (!evPackBytes(evChannelBytes(ch, box), packed)) return false;
    const std::vector<uint8_t> text = evNameBytes(name);
    // The two limits together keep the sum below in range: 0x7FFF0000 packed bytes plus 0xFFFF
    // name bytes make 0x7FFFFFFF, which fits the 32-bit field.
    if (text.size() > 0xFFFF || packed.size() > 0x7FFF0000u) return false;

    SEvAlphaPaste head{};
    head.mask = uint16_t(maskValue);
    head.box = SEvBox{box.x, box.y, box.w, box.h};
    head.kind = 7;
    head.sw = sw ? 1 : 0;
    head.pos = pos;
    head.nameLen = uint16_t(text.size());
    head.rawSize = uint32_t(box.w) * uint32_t(box.h);
    head.packedSize = uint32_t(packed.size());
    // n counts the name's length too, although the name sits in the fixed part. With 100 packed
    // bytes and a 7-byte name it is evRoundEven(107), and the data is resized to that, while
    // packedSize stays 100.
    head.n = evRoundEven(uint32_t(packed.size() + text.size()));
    // The name is joined to the head so that it lands between the head and the packed mask.
    std::vector<uint8_t> fixed(sizeof head + text.size());
    std::memcpy(fixed.data(), &head, sizeof head);
    std::memcpy(fixed.data() + sizeof head, text.data(), text.size());
    // The readers skip n bytes after the name; only the packed mask at
    // their front means anything.
    packed.resize(head.n, 0);
    const bool ok = writeEventPacket(EVG_ALPHA, 33, fixed.data(), uint32_t(fixed.size()), packed.data(),
                                     uint32_t(packed.size()));
    evClearTarget(*this);
    return ok;
}

// ---------------------------------------------------------------------------
// Filters

namespace {

// N is the number of 32-bit parameter words. It sets the record's size, so it must match both the
// group and the length of the array behind v.
template <int N>
bool filterEvent(CEventMngr& m, uint8_t group, int32_t layer, int32_t mask, const uint32_t* v, int32_t code) {
    // Codes are checked against the filter lists before any status.
    if (code < 0 || code > 255 || !getPacketLenRule(group, uint8_t(code)).valid) return false;
    SEvFilterN<N> r{};
    r.layer = uint16_t(layer);
    r.select = uint16_t(mask);
    // With N = 0 the copy is not compiled in, which is why pushEventFilter0 may pass null.
    if constexpr (N > 0) std::memcpy(r.value, v, sizeof r.value);
    return evRecordEvent(m, TEvStatusSet::all, group, uint8_t(code), &r, sizeof r);
}

} // namespace

bool CEventMngr::pushEventFilter0(int32_t layer, int32_t mask, int32_t code) {
    return filterEvent<0>(*this, EVG_FILTER0, layer, mask, nullptr, code);
}

// The fixed-extent span guarantees the two words that the copy in filterEvent reads; the 4 and 6
// word versions work the same way.
bool CEventMngr::pushEventFilter2(int32_t layer, int32_t mask, std::span<const uint32_t, 2> v, int32_t code) {
    return filterEvent<2>(*this, EVG_FILTER2, layer, mask, v.data(), code);
}

bool CEventMngr::pushEventFilter4(int32_t layer, int32_t mask, std::span<const uint32_t, 4> v, int32_t code) {
    return filterEvent<4>(*this, EVG_FILTER4, layer, mask, v.data(), code);
}

bool CEventMngr::pushEventFilter6(int32_t layer, int32_t mask, std::span<const uint32_t, 6> v, int32_t code) {
    return filterEvent<6>(*this, EVG_FILTER6, layer, mask, v.data(), code);
}

SEvFilterComplex CEventMngr::makeFilterComplex(int32_t layer, int32_t mask, int32_t eachLen, int32_t count) {
    SEvFilterComplex r{};
    r.layer = uint16_t(layer);
    r.select = uint16_t(mask);
    // Three records of 20 bytes give 60. A product beyond 16 bits wraps: 1000 records of 100 bytes
    // give 34464 instead of 100000, and pushEventFilterComplex then refuses the head because it
    // multiplies in 32 bits.
    r.allLen = uint16_t(count * eachLen);
    r.count = uint16_t(count);
    r.eachLen = uint16_t(eachLen);
    return r;
}

bool CEventMngr::pushEventFilterComplex(int32_t code, const SEvFilterComplex& head, const void* data) {
    // Code 99 is not accepted here; pushEventFilterFloor writes it, as it has to place its
    // textures first.
    if (!evCodeIn(code, {39, 51, 54, 74})) return false;
    // The stated length must be what the records make, or readers would
    // skip into the middle of the next packet.
    if (uint32_t(head.allLen) != uint32_t(head.count) * head.eachLen || (head.allLen > 0 && !data))
        return false;
    return evRecordEvent(*this, TEvStatusSet::all, EVG_FILTER_COMPLEX, uint8_t(code), &head, sizeof head,
                         data, head.allLen);
}

bool CEventMngr::pushEventFilterFloor(int32_t layer, int32_t mask, std::span<const uint8_t, 63> param,
                                      uint32_t dpiWord, const TMTC* tex0, const std::string& path0,
                                      const TMTC* tex1, const std::string& path1) {
    if (curStatus != esRecording) return true;
    // Byte 42 marks the enabled textures, byte 43 those that are images.
    constexpr size_t kEnabled = 42, kImage = 43;
    const TMTC* tex[2] = {tex0, tex1};
    const std::string* path[2] = {&path0, &path1};
    for (int i = 0; i < 2; ++i) {
        // A texture is written if its bit is set in both bytes: with byte 42 = 3 and byte 43 = 2,
        // texture 1 is written and texture 0 skipped.
        if ((param[kEnabled] & param[kImage] & (1u << i)) == 0) continue;
        // A marked texture must be there and be written, or the filter event is dropped. The
        // images go in ahead of that event, one staging code per slot, so that replay meets them
        // before the filter that uses them.
        if (!tex[i] ||
            !pushEventImagePacket(layer, *tex[i], EVS_STAGED_IMAGE0 + i, EVG_STATUS, *path[i], nullptr))
            return false;
    }
    // The parameters form a single record of 63 bytes, so allLen is 63 and matches the span's
    // fixed size.
    SEvFilterComplex head = makeFilterComplex(layer, mask, 63, 1);
    head.data[0] = dpiWord;
    return evRecordEvent(*this, TEvStatusSet::all, EVG_FILTER_COMPLEX, 99, &head, sizeof head, param.data(),
                         uint32_t(param.size()));
}
