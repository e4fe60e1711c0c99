// The pattern block header, field by field.
#include "paint/patBlockHeader.h"

#include <bit>
#include <cstring>

#include "platform/Bytes.h"

namespace {

// The float is stored by its bit pattern, not converted to an integer, so getFloat returns exactly
// the value written here; 1.0 becomes 0x3F800000, bytes 00 00 80 3F.
void putFloat(uint8_t* p, float v) {
    putLE32(p, std::bit_cast<uint32_t>(v));
}
float getFloat(const uint8_t* p) {
    return std::bit_cast<float>(getLE32(p));
}

// The zero initialisation fills what is not written below: the name length, the reserved bytes,
// and bytes 40 to 63, which stay 0 for an image pattern.
TPatBlockHeader commonHeader(const CPat8& pattern, uint16_t kind, uint32_t flags) {
    TPatBlockHeader h{};
    putLE16(&h[0], 8);
    putLE16(&h[2], kind);
    putLE16(&h[6], PAT_BLOCK_VERSION);
    putLE32(&h[8], flags | (pattern.Fnega ? PAT_HDR_FLAG_NEGATIVE : 0));
    putLE32(&h[12], uint32_t(pattern.zoom));
    putLE32(&h[16], uint32_t(pattern.ofs.x));
    putLE32(&h[20], uint32_t(pattern.ofs.y));
    putLE32(&h[24], uint32_t(pattern.size.x));
    putLE32(&h[28], uint32_t(pattern.size.y));
    return h;
}

} // namespace

TPatBlockHeader makePatternBlockHeader(const CPat8& pattern) {
    return commonHeader(pattern, 0, PAT_HDR_FLAG_IMAGE);
}

TPatBlockHeader makeToneBlockHeader(const CPat8Tone& tone) {
    const SToneAttr& a = tone.toneAttr;
    TPatBlockHeader h = commonHeader(tone, 1, a.genName ? PAT_HDR_FLAG_GENNAME : 0);
    putLE32(&h[40], uint32_t(a.pattern));
    putFloat(&h[44], a.dpi);
    putFloat(&h[48], a.line);
    putFloat(&h[52], a.percent);
    putFloat(&h[56], a.degree);
    putLE32(&h[60], uint32_t(a.band));
    return h;
}

// objType alone decides the cast, so a pattern marked potTone must really be a CPat8Tone.
TPatBlockHeader makeBlockHeader(const CPat8& pattern) {
    if (pattern.objType == potTone) return makeToneBlockHeader(static_cast<const CPat8Tone&>(pattern));
    return makePatternBlockHeader(pattern);
}

// The make functions leave the length at 0, so this has to run on their result, before the header
// is written out.
void setBlockHeaderNameLength(TPatBlockHeader& header, uint16_t length) {
    putLE16(&header[4], length);
}

// Needs 32 readable bytes. Values are returned as stored, so a width field of 0xFFFFFFFF arrives
// as -1; judging kind, version and size is left to the caller.
SPatBlockFields readBlockHeaderFields(const uint8_t* h) {
    SPatBlockFields f{};
    f.bits = getLE16(h);
    f.kind = getLE16(h + 2);
    f.nameLength = getLE16(h + 4);
    f.version = getLE16(h + 6);
    f.flags = getLE32(h + 8);
    f.zoom = int32_t(getLE32(h + 12));
    f.ofs = {int32_t(getLE32(h + 16)), int32_t(getLE32(h + 20))};
    f.width = int32_t(getLE32(h + 24));
    f.height = int32_t(getLE32(h + 28));
    return f;
}

// Reads up to byte 63 and does not look at the kind; an image pattern's header gives zeros here.
void toneAttrFromBlockHeader(const uint8_t* h, SToneAttr& attr) {
    attr.genName = (getLE32(h + 8) & PAT_HDR_FLAG_GENNAME) != 0;
    attr.pattern = int32_t(getLE32(h + 40));
    attr.dpi = getFloat(h + 44);
    attr.line = getFloat(h + 48);
    attr.percent = getFloat(h + 52);
    attr.degree = getFloat(h + 56);
    attr.band = int32_t(getLE32(h + 60));
}
