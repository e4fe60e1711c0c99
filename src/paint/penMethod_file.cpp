// The bytes of brush collections (".pmt").
#include <algorithm>
#include <new>

#include "paint/penMethod.h"
#include "paint/penShapeFile.h"
#include "paint/presetBlock.h"
#include "paint/presetCollection.h"
#include "platform/Bytes.h"
#include "platform/TextConv.h"

namespace {

// Entry header offsets.
enum : int32_t {
    // Byte positions inside the 72-byte header, counted after the block's tag and size. The gaps,
    // such as 6 to 7 and 52 to 71, have no field here, and the writer leaves them zero.
    E_NAME_LEN = 2,
    E_VERSION = 4,
    E_FLAGS = 8,
    E_RENDER_MODE = 16,
    E_SUB_RENDER_MODE = 17,
    E_SHAPE_MODE = 18,
    E_RENDER_VERSION = 19,
    E_PARAM1 = 20,
    E_PARAM2 = 24,
    E_PARAM3 = 28,
    E_OPAQUE = 40,
    E_PRS_GAMMA = 42,
    E_SPACING = 44,
    E_EVERY_FREQ_R = 46,
    E_HIGH_DENSITY_R = 48,
    E_SMOOTH = 50,
    E_INTERPOLATE = 51,
};

enum : uint32_t {
    // The first two bits announce whole blocks behind the entry; reader and writer must agree on
    // them, or the next bytes are taken for the wrong block.
    F_NIB = 1u << 0,
    F_ICON = 1u << 1,
    F_RENDER_TYPE = 1u << 4,
    F_GRADIENT = 1u << 8,
    F_TONE = 1u << 9,
    F_PRS_RADIUS = 1u << 16,
    F_PRS_OPAQUE = 1u << 17,
    F_VERSION5 = 1u << 20, // the render version of entries below version 4
};

constexpr uint16_t kEntryVersion = 4;       // the render version stored from this version
constexpr uint16_t kWideNameVersion = 3;    // UTF-16 names from this version
// Applied on reading only: a stored 1500 becomes 1000.
constexpr int32_t kMaxStoredOpacity = 1000; // opacity x 1000

} // namespace

// Takes the parts in file order, entry, icon, nib, and builds the preset only when all were read.
// A failure returns its code at once and leaves preset empty, since it is assigned in the last
// step.
int32_t readPenMethodBlock(TStream& s, uint32_t blockSize, std::unique_ptr<CPenMethodObj>& preset) {
    preset.reset();
    uint8_t h[PMT_ENTRY_HEADER_SIZE];
    std::string rawName;
    if (const int32_t code = readPresetEntry(s, blockSize, h, sizeof h, kEntryVersion, rawName)) return code;
    const uint32_t nameLen = uint32_t(rawName.size());
    const uint16_t version = getLE16(h + E_VERSION);
    const uint32_t flags = getLE32(h + E_FLAGS);

    std::unique_ptr<TMTC> icon;
    if (flags & F_ICON) {
        if (const int32_t code = readImageBlock(s, icon)) return code;
    }
    std::unique_ptr<CPenShapeObj> nib;
    // The nib brings its own block header, which is read here because readPenShapeBlock is handed
    // the size from it: the tag is in the first four bytes, the size in the next four.
    if (flags & F_NIB) {
        uint8_t bh[PRESET_BLOCK_HEADER_SIZE];
        if (!s.ReadBuffer(bh, sizeof bh)) return PRESET_SHORT_READ;
        if (const int32_t code = blockTagIs(bh, PSH_BLOCK_TAG)) return code;
        if (const int32_t code = readPenShapeBlock(s, getLE32(bh + 4), nib)) return code;
    }

    SPenMethodData d;
    // Defaults first, for whatever the entry has no field for.
    initPenMethodData(d);
    SPenRenderAttr& ra = d.renderAttr;
    // A version 3 entry with bit 20 set gives prVersion5, without it prVersion4; a version 4 entry
    // gives its byte 19 unchanged.
    if (version >= kEntryVersion)
        ra.renderVersion = h[E_RENDER_VERSION];
    else
        ra.renderVersion = (flags & F_VERSION5) ? prVersion5 : prVersion4;
    ra.renderMode = h[E_RENDER_MODE];
    ra.subRenderMode = h[E_SUB_RENDER_MODE];
    ra.shapeMode = h[E_SHAPE_MODE];
    ra.renderType = (flags & F_RENDER_TYPE) ? 1 : 0;
    ra.param1.all = int32_t(getLE32(h + E_PARAM1));
    ra.param2.all = int32_t(getLE32(h + E_PARAM2));
    ra.param3.all = int32_t(getLE32(h + E_PARAM3));
    d.renderOpt = {(flags & F_GRADIENT) != 0, (flags & F_TONE) != 0};
    SStrokeParam& sp = d.strokeParam;
    sp.enbPrsRadius = (flags & F_PRS_RADIUS) != 0;
    sp.enbPrsOpaque = (flags & F_PRS_OPAQUE) != 0;
    // A dab can be no more than opaque.
    sp.opaque = std::min<int32_t>(getLE16(h + E_OPAQUE), kMaxStoredOpacity);
    sp.prsGamma = getLE16(h + E_PRS_GAMMA);
    sp.spacing = getLE16(h + E_SPACING);
    sp.everyFreqR = getLE16(h + E_EVERY_FREQ_R);
    sp.highDensityR = getLE16(h + E_HIGH_DENSITY_R);
    sp.smooth = h[E_SMOOTH];
    // Any other byte reads as linear, so an unknown type does not get into the preset.
    sp.interpolateType = h[E_INTERPOLATE] == iptBSpline ? iptBSpline : iptLinear;

    std::unique_ptr<CPenMethodObj> obj;
    try {
        obj = std::make_unique<CPenMethodObj>(d);
    } catch (const std::bad_alloc&) {
        return PRESET_NO_MEMORY;
    }
    // nameLen counts bytes, not characters: a two-letter UTF-16 name has 4.
    const auto* nameBytes = reinterpret_cast<const uint8_t*>(rawName.data());
    obj->methodName =
        version >= kWideNameVersion ? utf16leToUtf8(nameBytes, nameLen) : cp932ToUtf8(nameBytes, nameLen);
    // An entry without the icon flag passes null here and succeeds with no icon.
    if (!obj->setIcon(icon.get())) return PRESET_NO_MEMORY;
    obj->attachShape(std::move(nib));
    preset = std::move(obj);
    return PRESET_OK;
}

// Builds the flags from the same two tests that later decide whether the icon and nib blocks are
// written, so the flags match what follows. A nib that is attached but not enabled is left out.
int32_t writePenMethodBlock(TStream& s, const CPenMethodObj& preset) {
    const std::string name = presetNameBytes(preset.methodName);
    const bool icon = preset.hasIcon();
    const bool nib = preset.hasShape();
    const SPenRenderAttr& ra = preset.methodData.renderAttr;
    const SStrokeParam& sp = preset.methodData.strokeParam;
    uint32_t flags = 0;
    if (nib) flags |= F_NIB;
    if (icon) flags |= F_ICON;
    // One bit is stored, so the reader gives back 0 or 1.
    if (ra.renderType & 1) flags |= F_RENDER_TYPE;
    if (preset.methodData.renderOpt.enbGrad) flags |= F_GRADIENT;
    if (preset.methodData.renderOpt.enbTone) flags |= F_TONE;
    if (sp.enbPrsRadius) flags |= F_PRS_RADIUS;
    if (sp.enbPrsOpaque) flags |= F_PRS_OPAQUE;
    // Readers of older entries know the render version only by this bit.
    if (ra.renderVersion == prVersion5) flags |= F_VERSION5;

    uint8_t block[PRESET_BLOCK_HEADER_SIZE + PMT_ENTRY_HEADER_SIZE] = {};
    putLE32(block, PMT_BLOCK_TAG);
    // Icon and nib are not counted: a name of 10 bytes gives 82.
    putLE32(block + 4, uint32_t(PMT_ENTRY_HEADER_SIZE + name.size()));
    uint8_t* h = block + PRESET_BLOCK_HEADER_SIZE;
    putLE16(h + E_NAME_LEN, uint16_t(name.size()));
    putLE16(h + E_VERSION, kEntryVersion);
    putLE32(h + E_FLAGS, flags);
    h[E_RENDER_MODE] = ra.renderMode;
    h[E_SUB_RENDER_MODE] = ra.subRenderMode;
    h[E_SHAPE_MODE] = ra.shapeMode;
    h[E_RENDER_VERSION] = ra.renderVersion;
    putLE32(h + E_PARAM1, uint32_t(ra.param1.all));
    putLE32(h + E_PARAM2, uint32_t(ra.param2.all));
    putLE32(h + E_PARAM3, uint32_t(ra.param3.all));
    putLE16(h + E_OPAQUE, presetField16(sp.opaque));
    putLE16(h + E_PRS_GAMMA, presetField16(sp.prsGamma));
    putLE16(h + E_SPACING, presetField16(sp.spacing));
    putLE16(h + E_EVERY_FREQ_R, presetField16(sp.everyFreqR));
    putLE16(h + E_HIGH_DENSITY_R, presetField16(sp.highDensityR));
    // Clamped to the one byte there is: 300 is stored as 255, where a bare cast would give 44.
    h[E_SMOOTH] = uint8_t(clampInt(sp.smooth, 0, 255));
    h[E_INTERPOLATE] = sp.interpolateType == iptBSpline ? iptBSpline : iptLinear;
    if (!s.WriteBuffer(block, sizeof block)) return PRESET_SHORT_WRITE;
    if (!s.WriteBuffer(name.data(), int64_t(name.size()))) return PRESET_SHORT_WRITE;
    if (icon) {
        // Only the large icon is stored; setIcon makes the small one again on reading.
        const TMTC& im = *preset.orgIconTC;
        if (const int32_t code = writeImageBlock(s, sSize{im.m_dwWidth, im.m_dwHeight}, im)) return code;
    }
    if (nib) return writePenShapeBlock(s, *preset.shapeObj);
    return PRESET_OK;
}

// Reads into a local collection and moves it over at the end, so a failure in the header or the
// blocks leaves out empty rather than half filled.
int32_t readPenMethodCollection(TStream& s, SPenMethodCollection& out) {
    out = {};
    SPenMethodCollection got;
    if (const int32_t code = readPresetFileHeader(s, PMT_FILE_TAG, got.expected, got.curIndex)) return code;
    if (const int32_t code =
            readPresetBlocks(s, PMT_BLOCK_TAG, got.expected, readPenMethodBlock, got.presets))
        return code;
    out = std::move(got);
    return PRESET_OK;
}

int32_t writePenMethodCollection(TStream& s, const std::vector<const CPenMethodObj*>& presets,
                                 int32_t curIndex) {
    return writePresetCollection(s, PMT_FILE_TAG, presets, curIndex, writePenMethodBlock);
}
