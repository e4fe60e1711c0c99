// Recording of layer moves, links, dither, clipping groups, the visibility
// of several layers, layer groups, layer sets made from layers and pasted
// text layers.
#include <cstring>
#include <vector>

#include "document/Layer.h"
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "events/statusRec.h"
#include "platform/Bytes.h"

// ---------------------------------------------------------------------------
// Layer moves and links

bool CEventMngr::pushEventLayerMove(int32_t code, int32_t layer, int32_t mask, int32_t dx, int32_t dy,
                                    int32_t option, int32_t option2) {
    // The code picks the layout: 6 and 66 carry only the layer and the offset, 7 and 73 add
    // switches, and 12, 13 and 67 add a mask index. A code outside these is refused even while not
    // recording, when a known code just returns true from evRecordEvent.
    switch (code) {
    case 6:
    case 66: {
        const SEvLayerMove r{uint16_t(layer), 0, dx, dy};
        return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, uint8_t(code), &r, sizeof r);
    }
    case 7:
    case 73: {
        // 7 carries both switches of the move; 73 only the first.
        const SEvLayerMoveEx r{uint16_t(layer), uint8_t(option), uint8_t(code == 7 ? option2 : 0), dx, dy};
        return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, uint8_t(code), &r, sizeof r);
    }
    case 12:
    case 13:
    case 67: {
        // Fields not assigned below go out as zero. The mask is cut to 16 bits, so a mask of -1 is
        // written as 0xFFFF.
        SEvLayerSelectMove r{};
        r.idx = uint16_t(layer);
        r.mask = uint16_t(mask);
        r.dx = dx;
        r.dy = dy;
        // Only 13 carries a move state; for 12 and 67 the option is dropped.
        r.state = uint16_t(code == 13 ? option : 0);
        return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, uint8_t(code), &r, sizeof r);
    }
    default:
        return false;
    }
}

bool CEventMngr::pushEventLayerLink(int32_t code, int32_t layer, int32_t other) {
    // Both indexes travel in the packet itself, and no status record is written before it.
    if (code != 64 && code != 65) return false;
    const SEvIdxPair r{uint16_t(layer), uint16_t(other)};
    return evRecordEvent(*this, TEvStatusSet::none, EVG_LAYER, uint8_t(code), &r, sizeof r);
}

// ---------------------------------------------------------------------------
// Layer attributes

bool CEventMngr::pushEventLayerDither(int32_t layer, bool on, uint32_t value, int32_t density) {
    // This test comes before the lookup, so a missing layer is a failure only while recording.
    if (curStatus != esRecording) return true;
    const CLayerData* l = ownerPaper ? ownerPaper->getLayerData(layer) : nullptr;
    if (!l) return false;
    // The record starts from the layer as it stands. Only the dither fields are then replaced, so
    // the other attributes are stated unchanged.
    SEvLayerAttrEx r = makeLayerAttrExRec(*l);
    r.attr.flags = uint16_t(on ? (r.attr.flags | EV_LAYER_DITHER) : (r.attr.flags & ~EV_LAYER_DITHER));
    r.dither = uint8_t(density);
    r.ditherRand = value;
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, 21, &r, sizeof r);
}

bool CEventMngr::pushEventLayerClippingGroupData(int32_t code, int32_t layer, int32_t v16, int32_t a,
                                                 int32_t b) {
    // Negative values keep their bit pattern: a = -1 is written as 0xFFFFFFFF.
    if (!evCodeIn(code, {54, 55, 86})) return false;
    const SEvIdxData2 r{uint16_t(layer), uint16_t(v16), uint32_t(a), uint32_t(b)};
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, uint8_t(code), &r, sizeof r);
}

bool CEventMngr::pushEventLayersVisible(int32_t visible, std::span<const uint8_t> flags) {
    // The count field has 16 bits: 65536 flags would be announced as 0 with all their bytes still
    // following.
    if (flags.size() > 0xFFFF) return false;
    const SEvLayersVisible r{uint16_t(visible), uint16_t(flags.size())};
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, 81, &r, sizeof r, flags.data(),
                         uint32_t(flags.size()));
}

// ---------------------------------------------------------------------------
// A pasted text layer

bool CEventMngr::pushEventLayerPasteTextLayer(const uint8_t header[72], const uint8_t textHeader[40],
                                              const std::vector<SEvStyledChar>& chars,
                                              const std::string& name) {
    // This writer puts out several records itself, so it tests the state before the first one.
    if (curStatus != esRecording) return true;
    const std::vector<uint8_t> text = evNameBytes(name);
    if (text.size() > 0xFFFF) return false;
    if (!writeBasicStatus()) return false;
    // The characters go first, so that the paste finds them staged.
    for (const SEvStyledChar& c : chars)
        if (!writeFontText2(c, EVS_FONT_TEXT2_PASTE)) return false;
    // The fixed part is 120 bytes: 8 leading bytes, the layer header at 8 and the text header at
    // 80. Bytes 4 to 7 are not filled and stay zero.
    std::vector<uint8_t> fixed(8 + 72 + 40);
    // The length counts what follows the 8 leading bytes, name included: a name of four ASCII
    // letters takes 10 bytes with its terminator, giving 72 + 40 + 10 = 122.
    putLE32(fixed.data(), uint32_t(72 + 40 + text.size()));
    std::memcpy(fixed.data() + 8, header, 72);
    std::memcpy(fixed.data() + 80, textHeader, 40);
    // The status already went out above, so the packet is written directly. The 72 here is the
    // event code, not the header size.
    return writeEventPacket(EVG_LAYER, 72, fixed.data(), uint32_t(fixed.size()), text.data(),
                            uint32_t(text.size()));
}

// ---------------------------------------------------------------------------
// Layer groups

bool CEventMngr::pushEventGroupData2(int32_t code, int32_t layer, int32_t v16, int32_t a, int32_t b) {
    // Codes 9 and 10 are absent because they need the longer record of pushEventGroupMovePos.
    if (!evCodeIn(code, {8, 11, 12, 13, 16})) return false;
    const SEvIdxData2 r{uint16_t(layer), uint16_t(v16), uint32_t(a), uint32_t(b)};
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYERGROUP, uint8_t(code), &r, sizeof r);
}

bool CEventMngr::pushEventGroupMovePos(int32_t code, int32_t layer, int32_t mask, int32_t dx, int32_t dy,
                                       int32_t a, int32_t b) {
    if (code != 9 && code != 10) return false;
    const SEvGroupMovePos r{uint16_t(layer), int16_t(mask), dx, dy, uint32_t(a), uint32_t(b)};
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYERGROUP, uint8_t(code), &r, sizeof r);
}

// ---------------------------------------------------------------------------
// Layer sets

bool CEventMngr::pushEventLayersetCreateFromLayers(int32_t pos, int32_t mode, std::span<const int32_t> layers,
                                                   const std::string& name) {
    const std::vector<uint8_t> text = evNameBytes(name);
    // Name bytes and layers are counted in separate 16-bit fields, so each is checked on its own.
    if (text.size() > 0xFFFF || layers.size() > 0xFFFF) return false;
    SEvLayersetCreate r{};
    r.idx = uint16_t(pos);
    r.mode = uint8_t(mode);
    r.count = uint16_t(layers.size());
    r.nameLen = uint16_t(text.size());
    // The name comes first and the layer indexes follow at offset nameLen, two bytes each. The
    // name "A" takes 4 bytes with its terminator, so with three layers the part is 10 bytes long
    // and the indexes start at 4.
    std::vector<uint8_t> var = text;
    var.resize(text.size() + 2 * layers.size());
    for (size_t i = 0; i < layers.size(); ++i) putLE16(var.data() + text.size() + 2 * i, uint16_t(layers[i]));
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYERSET, 16, &r, sizeof r, var.data(),
                         uint32_t(var.size()));
}
