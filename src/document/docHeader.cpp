/*
 * Converts a document's opening block between its stream bytes and SDocHeader. Reader and writer
 * walk the same fields in the same order, so a change to one layout needs the same change in the
 * other.
 */
#include "document/docHeader.h"

#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/blockFile.h"

namespace {
constexpr uint32_t kTagQPIM = blockTag("QPIM");
// Counts only what follows the tag and size: 8 + 48 gives the 56 bytes read.
constexpr uint32_t kHeaderBody = 48;
} // namespace

int32_t readDocumentHeader(TStream& s, SDocHeader& header) {
    uint8_t b[56];
    if (!s.ReadBuffer(b, sizeof b)) return BLK_SHORT_READ;
    if (const int32_t r = blockTagAndSizeAre(b, kTagQPIM, kHeaderBody)) return r;
    ByteReader r(b + 8, kHeaderBody);
    SDocHeader h;
    h.width = r.s32();
    h.height = r.s32();
    h.version = r.s32();
    r.skip(4);
    h.flags = r.u32();
    h.paperColor = r.u32();
    h.activeLayer = r.s16();
    h.currentMask = r.s16();
    h.dpi = r.u16();
    r.skip(2);
    h.layerCount = r.s16();
    h.layerTotalNum = r.s16();
    h.maskCount = r.s16();
    h.maskTotalNum = r.s16();
    if (h.version > DOC_FILE_VERSION) return BLK_BAD_VERSION;
    if (h.width > DOC_MAX_SIDE || h.height > DOC_MAX_SIDE) return DOC_ERR_TOO_LARGE;
    // Assigned only after the checks pass, so a refused block leaves the caller's header
    // untouched.
    header = h;
    return BLK_OK;
}

bool writeDocumentHeader(TStream& s, const SDocHeader& h) {
    ByteWriter w;
    w.u32(kTagQPIM);
    w.u32(kHeaderBody);
    w.s32(h.width);
    w.s32(h.height);
    w.s32(h.version);
    w.u32(0);
    w.u32(h.flags);
    w.u32(h.paperColor);
    w.s16(h.activeLayer);
    w.s16(h.currentMask);
    w.u16(h.dpi);
    w.u16(0);
    w.s16(h.layerCount);
    w.s16(h.layerTotalNum);
    w.s16(h.maskCount);
    w.s16(h.maskTotalNum);
    // The fields above fill 40 body bytes; these 8 bring it to the declared 48.
    w.zeros(8);
    return s.WriteBuffer(w.data().data(), int64_t(w.size()));
}
