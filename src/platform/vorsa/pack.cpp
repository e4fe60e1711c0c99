// Packer and unpacker of image and event payloads: one zstd frame per
// payload, with the unpacked size and a checksum in the frame, so that the
// unpacker can refuse a damaged payload instead of handing back wrong bytes.
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>

#include "platform/Bytes.h"
#include "platform/vorsa/vorsa.h"

namespace {

// Tiles and event segments are small and packed often, on the user-interface
// thread while drawing: a fast level keeps strokes smooth, and zstd's fast
// levels still pack tighter than deflate.
constexpr int kPackLevel = 1;
constexpr uint32_t kWorkBufferSize = 16384;
constexpr uint32_t kMinWorkBuffer = 4096;

struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// One context per thread, kept between calls: creating one costs more than
// packing a tile. The merge thread and the user-interface thread each get
// their own.
ZSTD_CCtx* packContext() {
    thread_local std::unique_ptr<ZSTD_CCtx, CCtxFree> ctx(ZSTD_createCCtx());
    if (!ctx) return nullptr;
    ZSTD_CCtx* c = ctx.get();
    ZSTD_CCtx_reset(c, ZSTD_reset_session_and_parameters);
    if (ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, kPackLevel)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1)))
        return nullptr;
    return c;
}

ZSTD_DCtx* unpackContext() {
    thread_local std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx(ZSTD_createDCtx());
    return ctx.get();
}

VDllErr packToWriter(ZSTD_CCtx* c, const void* src, uint32_t length, uint8_t** buffer, uint32_t* capacity,
                     VDllCompressParam* param) {
    if (!*buffer || *capacity < kMinWorkBuffer) {
        if (!param->realloc) return VDLLERR_PARAM;
        void* p = param->realloc(*buffer, kWorkBufferSize);
        if (!p) return VDLLERR_NO_MEMORY;
        *buffer = static_cast<uint8_t*>(p);
        *capacity = kWorkBufferSize;
    }
    if (ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(c, length))) return VDLLERR_COMPRESS;
    ZSTD_inBuffer in{src, length, 0};
    uint64_t total = 0;
    for (;;) {
        ZSTD_outBuffer out{*buffer, *capacity, 0};
        const size_t left = ZSTD_compressStream2(c, &out, &in, ZSTD_e_end);
        if (ZSTD_isError(left)) return VDLLERR_COMPRESS;
        if (out.pos > 0) {
            if (param->write(*buffer, 1, out.pos, param->userData) != out.pos) return VDLLERR_FILE_WRITE;
            total += out.pos;
        }
        if (left == 0) break;
    }
    if (total > UINT32_MAX) return VDLLERR_RANGE;
    param->result = static_cast<uint32_t>(total);
    return VDLLERR_NOTHING;
}

VDllErr packToBuffer(ZSTD_CCtx* c, const void* src, uint32_t length, uint8_t** buffer, uint32_t* capacity,
                     VDllCompressParam* param) {
    const size_t bound = ZSTD_compressBound(length);
    if (bound > UINT32_MAX) return VDLLERR_RANGE;
    if ((!*buffer || *capacity < bound) && param->realloc) {
        void* p = param->realloc(*buffer, bound);
        if (!p) return VDLLERR_NO_MEMORY;
        *buffer = static_cast<uint8_t*>(p);
        *capacity = static_cast<uint32_t>(bound);
    }
    if (!*buffer) return VDLLERR_NO_MEMORY;
    // Without room for the worst case the packer still tries: most data packs
    // well below the bound, and zstd stops cleanly when the room runs out.
    const size_t n = ZSTD_compress2(c, *buffer, *capacity, src, length);
    if (ZSTD_isError(n))
        return ZSTD_getErrorCode(n) == ZSTD_error_dstSize_tooSmall ? VDLLERR_NO_MEMORY : VDLLERR_COMPRESS;
    param->result = static_cast<uint32_t>(n);
    return VDLLERR_NOTHING;
}

} // namespace

VDllErr vdllPack(const void* src, uint32_t length, uint8_t** buffer, uint32_t* capacity,
                 VDllCompressParam* param) {
    if (!param) return VDLLERR_PARAM;
    param->result = 0;
    if ((!src && length > 0) || !buffer || !capacity) return VDLLERR_PARAM;
    ZSTD_CCtx* c = packContext();
    if (!c) return VDLLERR_SETUP;
    return param->write ? packToWriter(c, src, length, buffer, capacity, param)
                        : packToBuffer(c, src, length, buffer, capacity, param);
}

VDllErr vdllUnpack(const void* packed, uint32_t packedLength, void* dest, uint32_t size) {
    if (!packed || (!dest && size > 0)) return VDLLERR_PARAM;
    const auto* p = static_cast<const uint8_t*>(packed);
    // A regular frame (not a skippable one) whose header says it carries a
    // checksum: the packer always writes one, and it is what tells damaged
    // bytes from good ones.
    if (packedLength < 6 || getLE32(p) != ZSTD_MAGICNUMBER || ((p[4] >> 2) & 1) == 0) return VDLLERR_EXTRACT;
    // Exactly one frame, complete, and nothing after it.
    const size_t frame = ZSTD_findFrameCompressedSize(p, packedLength);
    if (ZSTD_isError(frame) || frame != packedLength) return VDLLERR_EXTRACT;
    const unsigned long long declared = ZSTD_getFrameContentSize(p, packedLength);
    if (declared == ZSTD_CONTENTSIZE_ERROR) return VDLLERR_EXTRACT;
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != size) return VDLLERR_RANGE;

    ZSTD_DCtx* d = unpackContext();
    if (!d) return VDLLERR_SETUP;
    // Decoding into dest in one call never writes past size bytes; a frame
    // that would produce more stops with dstSize_tooSmall.
    uint8_t dummy;
    const size_t n = ZSTD_decompressDCtx(d, size ? dest : &dummy, size, p, packedLength);
    if (ZSTD_isError(n))
        return ZSTD_getErrorCode(n) == ZSTD_error_dstSize_tooSmall ? VDLLERR_RANGE : VDLLERR_EXTRACT;
    if (n != size) return VDLLERR_RANGE;
    return VDLLERR_NOTHING;
}
