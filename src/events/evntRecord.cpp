// Recording of the paper, layer, layer-group, layer-set and image-paste
// operations: the status each states first, then its packet.
#include "events/evntRecord.h"

#include <algorithm>
#include <cstring>

#include "document/Layer.h"
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "events/statusRec.h"
#include "image/Numeric.h"
#include "image/TrueCnvs.h"
#include "platform/Bytes.h"
#include "platform/TextConv.h"

// ---------------------------------------------------------------------------
// Shared pieces

bool evWriteStatusSet(CEventMngr& m, TEvStatusSet set) {
    // A failed status writer passes its false on, and a value outside the four cases also ends in
    // false, so evRecordEvent then writes no packet.
    switch (set) {
    case TEvStatusSet::none:
        return true;
    case TEvStatusSet::control:
        return m.writeControlStatus();
    case TEvStatusSet::basic:
        return m.writeBasicStatus();
    case TEvStatusSet::all:
        return m.writeAllStatus();
    }
    return false;
}

// Shared exit of nearly all the push methods here: the status goes out first, then the packet, and
// the packet is skipped when the status could not be written. The fixed part must be a complete
// record, since its bytes are handed on as they lie in memory; var may stay empty with length 0.
bool evRecordEvent(CEventMngr& m, TEvStatusSet set, uint8_t group, uint8_t code, const void* fixed,
                   uint32_t fixedLen, const void* var, uint32_t varLen) {
    // Not recording counts as success, so callers can push unconditionally and treat false as a
    // real failure.
    if (m.curStatus != esRecording) return true;
    if (!evWriteStatusSet(m, set)) return false;
    return m.writeEventPacket(group, code, fixed, fixedLen, var, varLen);
}

// Works whether or not a recording runs. Callers use it after evRecordEvent, so the status stated
// in front of their packet is still written with the flag as it was.
void evClearTarget(CEventMngr& m) {
    m.evEnbStat.exclude(enbTrgtObj);
}

// The size of the result counts bytes after the conversion to UTF-16, not characters; the name
// length fields hold this byte count.
std::vector<uint8_t> evNameBytes(const std::string& utf8) {
    return evTextBytes(utf8ToUtf16(utf8));
}

SEvPoint evPointOf(float x, float y) {
    return SEvPoint{int32_t(Round(x)), int32_t(Round(y))};
}

// Passes through evPointOf and back to float, giving the coordinates a packet of whole-pixel
// points would hold, so a caller can work with the same values that a replay reads.
sFPos evRecordedPoint(const sFPos& p) {
    const SEvPoint e = evPointOf(p.x, p.y);
    return sFPos{float(e.x), float(e.y)};
}

namespace {

// A name's byte count must fit the 16-bit length field.
bool nameFits(const std::vector<uint8_t>& name) {
    // 65535 bytes is the longest name. Without this test the cast to uint16_t would wrap: 65536
    // bytes would be stated as length 0 with the text still behind the record.
    return name.size() <= 0xFFFF;
}

} // namespace

// ---------------------------------------------------------------------------
// Paper

bool CEventMngr::pushEventBegin() {
    // Two status writers precede this packet, basic first and then the info, which evRecordEvent
    // cannot express; the recording test is therefore repeated here. The first failure stops the
    // sequence.
    if (curStatus != esRecording) return true;
    if (!writeBasicStatus() || !writeInfoAll()) return false;
    return writeEventPacket(EVG_PAPER, EVP_BEGIN, nullptr, 0);
}

// States the control status alone, where the other paper packets state the basic one.
bool CEventMngr::pushEventCreatePaperEx(int32_t width, int32_t height, int32_t rulerSwitch, bool transparent,
                                        bool canvasSwitch, int32_t dpi, int32_t layerWidth,
                                        int32_t layerHeight) {
    SEvCreatePaperEx r{};
    r.width = uint32_t(width);
    r.height = uint32_t(height);
    r.layerWidth = uint32_t(layerWidth);
    r.layerHeight = uint32_t(layerHeight);
    r.dpi = uint32_t(dpi);
    // Both switches are stored inverted: true becomes 0 and false becomes 255.
    r.canvasColor = canvasSwitch ? 0 : 255;
    r.transparent = transparent ? 0 : 255;
    r.verRuler = uint16_t(rulerSwitch);
    return evRecordEvent(*this, TEvStatusSet::control, EVG_PAPER, 8, &r, sizeof r);
}

bool CEventMngr::pushEventPaperColor(uint32_t colour) {
    const SEvPaperColorCmd r{colour};
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_PAPER, 1, &r, sizeof r);
}

bool CEventMngr::pushEventGlobalCmd(int32_t code) {
    // The code is tested before the recording state, so an unlisted code fails even when nothing
    // is being recorded. The test also makes the later cast to uint8_t lossless.
    if (!evCodeIn(code, {4, 5, 16, 17, 18, 19, 32, 33, 34, 35, EVP_COMBINE_VISIBLE})) return false;
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_PAPER, uint8_t(code), nullptr, 0);
}

bool CEventMngr::pushEventGlobalData2(int32_t code, int32_t v16a, int32_t v16b, int32_t a, int32_t b) {
    if (code != 10 && code != 13) return false;
    // The first two values keep their low 16 bits, so -1 is stored as 65535; a and b keep all 32
    // bits.
    const SEvIdxData2 r{uint16_t(v16a), uint16_t(v16b), uint32_t(a), uint32_t(b)};
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_PAPER, uint8_t(code), &r, sizeof r);
}

bool CEventMngr::pushEventGlobalVis(int32_t layer, int32_t value, int32_t code) {
    if (!inRange(code, 24, 27)) return false;
    const SEvIdxPair r{uint16_t(layer), uint16_t(value)};
    const bool ok = evRecordEvent(*this, TEvStatusSet::basic, EVG_PAPER, uint8_t(code), &r, sizeof r);
    // Cleared after the packet and whatever its result, so a failed write leaves the flag off too.
    evClearTarget(*this);
    return ok;
}

// ---------------------------------------------------------------------------
// Layers

bool CEventMngr::pushEventLayerCreate(int32_t pos, int32_t width, int32_t height, int32_t mode,
                                      int32_t opacity, bool visible) {
    // Zeroed first, so fields not set below go out as 0. Mode and opacity are cut to 8 bits
    // without a clamp: the caller must pass 0 to 255.
    SEvLayerCreate r{};
    r.idx = uint16_t(pos);
    r.width = uint32_t(width);
    r.height = uint32_t(height);
    r.mode = uint8_t(mode);
    r.opacity = uint8_t(opacity);
    // The transparency lock of a new layer is always off.
    r.flags = visible ? 1 : 0;
    const bool ok = evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, 0, &r, sizeof r);
    evClearTarget(*this);
    return ok;
}

bool CEventMngr::pushEventLayerCreateEx(int32_t pos, int32_t width, int32_t height, int32_t mode,
                                        int32_t opacity, bool visible, uint32_t colour,
                                        const std::string& name) {
    const std::vector<uint8_t> text = evNameBytes(name);
    // A name that is too long is refused before any status is written, and also when not
    // recording.
    if (!nameFits(text)) return false;
    SEvLayerCreateEx r{};
    r.idx = uint16_t(pos);
    r.width = uint32_t(width);
    r.height = uint32_t(height);
    r.mode = uint8_t(mode);
    r.opacity = uint8_t(opacity);
    r.flags = visible ? 1 : 0;
    r.color = colour;
    r.nameLen = uint16_t(text.size());
    const bool ok = evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, 14, &r, sizeof r, text.data(),
                                  uint32_t(text.size()));
    // Here the flag survives a failed write. It is cleared when no recording runs, because
    // evRecordEvent answers true then.
    if (ok) evClearTarget(*this);
    return ok;
}

namespace {

// A layer attribute packet: the layer's attributes as they are, with the
// one being changed overwritten by change.
template <class Change> bool layerAttrEvent(CEventMngr& m, uint8_t code, int32_t layer, Change&& change) {
    // Tested before the layer is looked up: otherwise a missing layer would be reported as a
    // failure even while nothing is recorded.
    if (m.curStatus != esRecording) return true;
    const CLayerData* l = m.ownerPaper ? m.ownerPaper->getLayerData(layer) : nullptr;
    if (!l) return false;
    // The record is a snapshot of the layer at the time of the call. The changed attribute comes
    // from the caller, so it is right whether the document has applied the change yet or not; the
    // others are taken from the layer as it stands.
    SEvLayerAttr r = makeLayerAttrRec(*l);
    change(r);
    return evRecordEvent(m, TEvStatusSet::basic, EVG_LAYER, code, &r, sizeof r);
}

// Touches one flag and keeps the rest: flags 5 with flag 4 switched off gives 1. The bit
// operations work in int, hence the cast back to 16 bits.
void setFlag(SEvLayerAttr& r, uint16_t flag, bool on) {
    r.flags = uint16_t(on ? (r.flags | flag) : (r.flags & ~flag));
}

} // namespace

bool CEventMngr::pushEventLayerMode(int32_t layer, int32_t mode) {
    return layerAttrEvent(*this, 16, layer, [&](SEvLayerAttr& r) { r.mode = uint8_t(mode); });
}

bool CEventMngr::pushEventLayerTrans(int32_t layer, int32_t opacity) {
    // The clamp comes before the cast to a byte: 300 is stored as 255, where the bare cast would
    // give 44, and -5 becomes 0.
    return layerAttrEvent(*this, 17, layer,
                          [&](SEvLayerAttr& r) { r.opacity = uint8_t(std::clamp(opacity, 0, 255)); });
}

bool CEventMngr::pushEventLayerVisible(int32_t layer, bool visible) {
    const bool ok =
        layerAttrEvent(*this, 18, layer, [&](SEvLayerAttr& r) { setFlag(r, EV_LAYER_VISIBLE, visible); });
    evClearTarget(*this);
    return ok;
}

bool CEventMngr::pushEventLayerMaskProtected(int32_t layer, bool lock) {
    return layerAttrEvent(*this, 20, layer,
                          [&](SEvLayerAttr& r) { setFlag(r, EV_LAYER_LOCK_TRANSPARENT, lock); });
}

bool CEventMngr::pushEventLayerClipping(int32_t layer, bool on) {
    // The new state is stated twice, by the packet code (52 on, 53 off) and by the flag in the
    // record.
    const bool ok = layerAttrEvent(*this, on ? 52 : 53, layer,
                                   [&](SEvLayerAttr& r) { setFlag(r, EV_LAYER_CLIPPED, on); });
    evClearTarget(*this);
    return ok;
}

bool CEventMngr::pushEventLayerProperties(const SEvLayerProperties& head, const std::string& name) {
    // A copy, because the name length given in head is replaced by the real one. The name is
    // packed just when bit 0 of the flags is set; otherwise the length is 0 and no text follows,
    // even if a name was passed.
    SEvLayerProperties r = head;
    std::vector<uint8_t> text;
    if (r.flags & 1) text = evNameBytes(name);
    if (!nameFits(text)) return false;
    r.nameLen = uint16_t(text.size());
    // No status is stated in front of this packet, unlike the other layer packets.
    return evRecordEvent(*this, TEvStatusSet::none, EVG_LAYER, 160, &r, sizeof r, text.data(),
                         uint32_t(text.size()));
}

bool CEventMngr::pushEventLayerCmd(int32_t layer, int32_t second, int32_t code) {
    // Codes outside this list are refused before anything is written. Those that carry two more
    // values go through pushEventLayerCmdEx instead.
    if (!(inRange(code, 1, 5) || evCodeIn(code, {8, 9, 24, 25, 142, 143}) || inRange(code, 32, 37)))
        return false;
    const SEvIdxPair r{uint16_t(layer), uint16_t(second)};
    const bool ok = evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, uint8_t(code), &r, sizeof r);
    // Of the accepted codes, 1 and 3 to 5 drop the target flag, even if the write failed; the rest
    // leave it alone.
    if (inRange(code, 3, 5) || code == 1) evClearTarget(*this);
    return ok;
}

bool CEventMngr::pushEventLayerCmdEx(int32_t layer, int32_t second, int32_t code, int32_t a, int32_t b) {
    if (!(evCodeIn(code, {10, 85}) || inRange(code, 38, 41) || inRange(code, 48, 51))) return false;
    const SEvIdxData2 r{uint16_t(layer), uint16_t(second), uint32_t(a), uint32_t(b)};
    const bool ok = evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, uint8_t(code), &r, sizeof r);
    if (code == 10 || code == 85) evClearTarget(*this);
    return ok;
}

bool CEventMngr::pushEventLayersCmd(int32_t code, int32_t value, int32_t second,
                                    std::span<const int32_t> layers) {
    if (!(inRange(code, 112, 118) || inRange(code, 132, 136) || evCodeIn(code, {138, 140}) ||
          inRange(code, 144, 150)))
        return false;
    // The count field has 16 bits; a longer list would be stated with a wrapped count.
    if (layers.size() > 0xFFFF) return false;
    SEvLayersCmd r{};
    r.dst = uint16_t(value);
    r.count = uint16_t(layers.size());
    r.data = uint32_t(second);
    std::vector<uint8_t> list(layers.size() * 2);
    // Two bytes for each index, low byte first whatever the machine's byte order: layers 3 and 258
    // become 3, 0, 2, 1.
    for (size_t i = 0; i < layers.size(); ++i) putLE16(list.data() + 2 * i, uint16_t(layers[i]));
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, uint8_t(code), &r, sizeof r, list.data(),
                         uint32_t(list.size()));
}

bool CEventMngr::pushEventObjName(uint8_t group, uint8_t code, int32_t index, const std::string& name) {
    // The caller picks group and code, so one body serves the names of different kinds of object;
    // neither is checked here.
    const std::vector<uint8_t> text = evNameBytes(name);
    if (!nameFits(text)) return false;
    const SEvObjName r{uint16_t(index), uint16_t(text.size())};
    return evRecordEvent(*this, TEvStatusSet::basic, group, code, &r, sizeof r, text.data(),
                         uint32_t(text.size()));
}

bool CEventMngr::pushEventLayerName(int32_t layer, const std::string& name) {
    return pushEventObjName(EVG_LAYER, 26, layer, name);
}

// ---------------------------------------------------------------------------
// Layer groups

bool CEventMngr::pushEventGroupIn(int32_t layer, bool into, std::span<const uint8_t> before,
                                  std::span<const uint8_t> after) {
    // Both level lists cover every layer; the head states one count.
    if (before.size() != after.size() || before.size() > 0x7FFFFFFF / 2) return false;
    SEvGroupIn r{};
    r.idx = uint16_t(layer);
    r.layerCount = uint32_t(before.size());
    r.v1 = 1;
    r.v2 = 2;
    // Byte count of both lists together: three layers give a layerCount of 3 and n of 6. The size
    // limit above keeps the doubling within 31 bits.
    r.n = uint32_t(2 * before.size());
    // All levels before the change come first, then all levels after it, so the second list starts
    // at offset layerCount.
    std::vector<uint8_t> levels(before.begin(), before.end());
    levels.insert(levels.end(), after.begin(), after.end());
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYERGROUP, into ? 0 : 1, &r, sizeof r,
                         levels.data(), uint32_t(levels.size()));
}

// ---------------------------------------------------------------------------
// Layer sets

bool CEventMngr::pushEventLayersetCreate(int32_t pos, int32_t mode, const std::string& name) {
    const std::vector<uint8_t> text = evNameBytes(name);
    if (!nameFits(text)) return false;
    SEvLayersetCreate r{};
    r.idx = uint16_t(pos);
    r.mode = uint8_t(mode);
    r.nameLen = uint16_t(text.size());
    const bool ok = evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYERSET, 1, &r, sizeof r, text.data(),
                                  uint32_t(text.size()));
    if (ok) evClearTarget(*this);
    return ok;
}

bool CEventMngr::pushEventLayersetInsert(int32_t set, int32_t pos) {
    SEvLayersetInsert r{};
    r.src = uint16_t(set);
    r.dst = uint16_t(pos);
    const bool ok = evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYERSET, 2, &r, sizeof r);
    evClearTarget(*this);
    return ok;
}

namespace {

// Common body of delete, merge and duplicate: the target flag is cleared once the packet has been
// tried, whether or not it was written.
bool layersetCmd(CEventMngr& m, uint8_t code, int32_t set, int32_t option) {
    SEvLayersetCmd r{};
    r.idx = uint16_t(set);
    r.option = uint32_t(option);
    const bool ok = evRecordEvent(m, TEvStatusSet::basic, EVG_LAYERSET, code, &r, sizeof r);
    evClearTarget(m);
    return ok;
}

} // namespace

bool CEventMngr::pushEventLayersetDelete(int32_t set) {
    return layersetCmd(*this, 3, set, 0);
}

bool CEventMngr::pushEventLayersetMerge(int32_t set, int32_t option) {
    return layersetCmd(*this, 4, set, option);
}

bool CEventMngr::pushEventLayersetDuplicate(int32_t set, int32_t option) {
    // Just the low byte of the option is recorded, so 0x1FF is stored as 0xFF; a merge stores its
    // option whole.
    return layersetCmd(*this, 5, set, option & 0xFF);
}

// ---------------------------------------------------------------------------
// Images

bool CEventMngr::pushEventImage(int32_t layer, const TMTC& image, int32_t code, const std::string& name,
                                const uint8_t* header) {
    // This range holds for the pastes of the image group. pushEventImagePacket checks no code
    // itself, as it also serves other groups with codes of their own.
    if (!inRange(code, 0, 5)) return false;
    return pushEventImagePacket(layer, image, code, EVG_IMAGE, name, header);
}

bool CEventMngr::pushEventImagePacket(int32_t layer, const TMTC& image, int32_t code, uint8_t group,
                                      const std::string& name, const uint8_t* header) {
    // Tested first, so that without a recording no name is converted and no pixels are copied; an
    // empty image then counts as success too.
    if (curStatus != esRecording) return true;
    const int32_t w = image.m_dwWidth, h = image.m_dwHeight;
    if (w <= 0 || h <= 0) return false;
    // Widened before multiplying: a picture of 40000 by 40000 needs 6,400,000,000 bytes, which
    // would wrap in 32 bits and slip past the limit below.
    const uint64_t imageBytes = uint64_t(w) * uint64_t(h) * 4;
    // The older pastes (0 to 2) carry their name as the 8-bit bytes given.
    const bool older = group == EVG_IMAGE && code <= 2;
    const std::vector<uint8_t> text = name.empty() ? std::vector<uint8_t>{}
                                      : older      ? std::vector<uint8_t>(name.begin(), name.end())
                                                   : evNameBytes(name);
    // When header is given it must point to at least 72 readable bytes; null leaves the layer
    // header out.
    const uint32_t extra = header ? 72 : 0;
    // Length of what stands between head and pixels, rounded up to even: a 5-byte name behind a
    // layer header gives 77, so lead is 78.
    const uint32_t lead = evRoundEven(uint32_t(text.size()) + extra);
    // The limit keeps the total within a signed 32-bit count, so the casts to uint32_t below lose
    // nothing.
    if (!nameFits(text) || imageBytes + lead > 0x7FFFFFF0u) return false;

    SEvImageHead head{};
    head.layer = uint16_t(layer);
    head.width = uint32_t(w);
    head.height = uint32_t(h);
    head.bpp = 32;
    head.extra = header ? 1 : 0;
    // Counts everything behind the head: a picture of 2 by 1 has 8 pixel bytes, and with a lead of
    // 78 n is 86. The name length below stays unpadded, 5 in that case, so the filler byte is not
    // taken for text.
    head.n = evRoundEven(uint32_t(imageBytes) + lead);
    head.nameLen = uint16_t(text.size());
    head.imageBytes = uint32_t(imageBytes);
    // Fixed part: head, layer header, name (padded to even); the pixels,
    // rows top-down, are the variable part.
    std::vector<uint8_t> fixed(sizeof head + lead, 0);
    std::memcpy(fixed.data(), &head, sizeof head);
    if (header) std::memcpy(fixed.data() + sizeof head, header, 72);
    if (!text.empty()) std::memcpy(fixed.data() + sizeof head + extra, text.data(), text.size());
    // An image packet of the status group (a staged image that a later
    // event uses) states no status of its own and is not an event.
    const auto write = [&](const void* px, uint32_t n) {
        // Both exits below write through this, so the shortcut and the copied picture take the
        // same route for their group.
        if (group == EVG_STATUS)
            return writeStatusPacket(group, uint8_t(code), fixed.data(), uint32_t(fixed.size()), px, n);
        return evRecordEvent(*this, TEvStatusSet::basic, group, uint8_t(code), fixed.data(),
                             uint32_t(fixed.size()), px, n);
    };
    // The pixel bytes are a whole number of words, so the packet needs no
    // padding behind them; an image whose rows lie back to back top-down (a
    // decoded picture) is recorded from its own memory, a large picture
    // not being copied twice.
    const size_t rowBytes = size_t(w) * 4;
    static_assert(sizeof(sBGRA) == 4);
    // A height of 1 is tested first because such an image has no second row to seek. Otherwise the
    // distance from row 0 to row 1 stands for all rows: gaps between rows, or rows stored
    // bottom-up, fail the test and are copied below.
    if (head.n - lead == imageBytes && (h == 1 || image.seek(0, 1) == image.seek(0, 0) + rowBytes))
        return write(image.seek(0, 0), uint32_t(imageBytes));
    // Room for the pixels and whatever padding n includes; the vector starts zeroed, so padding
    // bytes are 0.
    std::vector<uint8_t> pixels(size_t(imageBytes) + (head.n - lead - imageBytes));
    // Copying row by row through seek drops gaps between rows and puts them top-down, whichever
    // way the image stores them.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(pixels.data() + size_t(y) * rowBytes, image.seek(0, y), rowBytes);
    return write(pixels.data(), uint32_t(pixels.size()));
}
