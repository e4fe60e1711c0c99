#include "events/renderPng.h"

#include <immintrin.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "image/pixelThreads.h"
#include "platform/FileStream.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The packed stream's header at the fastest level: deflate with a 32 KB
// window, no preset dictionary, the check bits that make it a multiple of 31.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};
// Filter bytes of the rows: the top row as it is, every other one as its
// difference to the row above.
constexpr uint8_t kFilterNone = 0, kFilterUp = 2;

void putBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// A chunk of n data bytes at p + 8, its length and type written before them
// and its check sum after: 12 + n bytes in all.
void sealChunk(uint8_t* p, const char type[4], uint32_t n) {
    putBE32(p, n);
    std::memcpy(p + 4, type, 4);
    const uint32_t crc = uint32_t(crc32(crc32(0, Z_NULL, 0), p + 4, uInt(n + 4)));
    putBE32(p + 8 + n, crc);
}

void appendChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, uint32_t n) {
    const size_t at = out.size();
    out.resize(at + 12 + n);
    if (n) std::memcpy(out.data() + at + 8, data, n);
    sealChunk(out.data() + at, type, n);
}

struct SFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using TBuffer = std::unique_ptr<uint8_t, SFree>;

// One band of rows packed: a whole IDAT chunk (length, type, data, check
// sum), and the check sum and length of the raw rows it packs.
struct SBand {
    TBuffer chunk;
    size_t chunkBytes = 0;
    uLong adler = 0;
    size_t rawBytes = 0;
};

// Pixels x0 .. width - 1 of a line's R,G,B: the differences to the row
// above, or the row's own bytes without one.
void linePlain(const uint8_t* row, const uint8_t* above, int32_t x0, int32_t width, uint8_t* out) {
    row += size_t(x0) * 4;
    out += size_t(x0) * 3;
    if (!above) {
        for (int32_t x = x0; x < width; ++x, row += 4, out += 3) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
        }
        return;
    }
    above += size_t(x0) * 4;
    for (int32_t x = x0; x < width; ++x, row += 4, above += 4, out += 3) {
        out[0] = uint8_t(row[2] - above[2]);
        out[1] = uint8_t(row[1] - above[1]);
        out[2] = uint8_t(row[0] - above[0]);
    }
}

// Eight pixels a step: the byte differences of the B,G,R,X words (byte by
// byte, so the same as the plain form's), each lane's four pixels shuffled
// to twelve bytes of R,G,B, the two lanes stored twelve bytes apart (the
// second store covers the first's four spare bytes, and the last writes
// four past the pixels). The pixels done.
[[gnu::target("avx2")]] int32_t lineAvx2(const uint8_t* row, const uint8_t* above, int32_t width,
                                         uint8_t* out) {
    const __m256i toRgb = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, //
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + size_t(x) * 4));
        if (above)
            v = _mm256_sub_epi8(v,
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + size_t(x) * 4)));
        v = _mm256_shuffle_epi8(v, toRgb);
        uint8_t* o = out + size_t(x) * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(v, 1));
    }
    return x;
}

bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

TRenderPngRowIsa bestRowIsa() {
    return hasAvx2() ? TRenderPngRowIsa::Avx2 : TRenderPngRowIsa::Plain;
}

// Packs rows y0 .. y1 - 1 into band; the last band ends the packed stream.
// VDLLERR_NOTHING or why it failed.
VDllErr packBand(int32_t width, int32_t y0, int32_t y1, bool last, const TPngRowFunc& rows, SBand& band) {
    const TRenderPngRowIsa isa = bestRowIsa();
    const size_t lineBytes = size_t(width) * 3 + 1;
    const size_t scratchBytes = size_t(width) * 4;
    // Two rows of the caller's pixels (the row and the one above, either of
    // which may be the caller's scratch) and the filtered line.
    TBuffer work(static_cast<uint8_t*>(std::malloc(2 * scratchBytes + lineBytes + kRenderPngLineSlack)));
    if (!work) return VDLLERR_NO_MEMORY;
    uint8_t* scratch[2] = {work.get(), work.get() + scratchBytes};
    uint8_t* line = work.get() + 2 * scratchBytes;

    z_stream z{};
    if (deflateInit2(&z, kRenderPngLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return VDLLERR_NO_MEMORY;
    struct SEnd {
        z_stream& z;
        ~SEnd() { deflateEnd(&z); }
    } end{z};
    band.rawBytes = lineBytes * size_t(y1 - y0);
    // A sync flush or the end adds a few bytes to the bound.
    const size_t dataCap = size_t(deflateBound(&z, uLong(band.rawBytes))) + 16;
    band.chunk.reset(static_cast<uint8_t*>(std::malloc(dataCap + 12)));
    if (!band.chunk) return VDLLERR_NO_MEMORY;
    uint8_t* const data = band.chunk.get() + 8;
    z.next_out = data;
    z.avail_out = uInt(dataCap);

    int32_t cur = 0;
    const uint8_t* above = nullptr;
    if (y0 > 0) {
        above = rows(y0 - 1, scratch[1]);
        if (!above) return VDLLERR_PARAM;
    }
    band.adler = adler32(0, Z_NULL, 0);
    for (int32_t y = y0; y < y1; ++y, cur ^= 1) {
        // The row above may lie in the other scratch row, which this one
        // leaves alone.
        const uint8_t* src = rows(y, scratch[cur]);
        if (!src) return VDLLERR_PARAM;
        renderPngLine(isa, src, above, width, line);
        above = src;
        band.adler = adler32(band.adler, line, uInt(lineBytes));
        z.next_in = line;
        z.avail_in = uInt(lineBytes);
        const bool end = y + 1 == y1;
        // Between bands the stream ends on a byte boundary without its last
        // block, so that the next band's blocks follow on.
        const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        const int r = deflate(&z, flush);
        if (z.avail_in != 0 || (flush == Z_FINISH ? r != Z_STREAM_END : r != Z_OK)) return VDLLERR_COMPRESS;
    }
    const size_t n = dataCap - z.avail_out;
    if (n > 0x7FFFFFFFu - 16) return VDLLERR_COMPRESS;
    sealChunk(band.chunk.get(), "IDAT", uint32_t(n));
    band.chunkBytes = n + 12;
    return VDLLERR_NOTHING;
}

// The file's parts in order: the header chunks, the bands' IDAT chunks,
// and the tail (the stream's check sum in an IDAT chunk of its own, and
// IEND).
struct SPngParts {
    std::vector<uint8_t> head, tail;
    std::vector<SBand> bands;
};

VDllErr encodeParts(int32_t width, int32_t height, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                    const TPngRowFunc& rows, SPngParts& parts) {
    if (!rows) return VDLLERR_PARAM;
    if (width <= 0 || height <= 0 || width > VDLL_MAX_IMAGE_SIDE || height > VDLL_MAX_IMAGE_SIDE)
        return VDLLERR_RANGE;
    const size_t lineBytes = size_t(width) * 3 + 1;
    const int32_t bandRows =
        int32_t(std::max<size_t>(1, (size_t(kRenderPngBandBytes) + lineBytes - 1) / lineBytes));
    const int32_t bands = (height + bandRows - 1) / bandRows;
    parts.bands.resize(size_t(bands));
    std::atomic<int32_t> failed{VDLLERR_NOTHING};
    parallelPieces(bands, 1, [&](int32_t first, int32_t end) {
        for (int32_t b = first; b < end && failed.load(std::memory_order_relaxed) == VDLLERR_NOTHING; ++b) {
            const int32_t y0 = b * bandRows, y1 = std::min(height, y0 + bandRows);
            const VDllErr e = packBand(width, y0, y1, b + 1 == bands, rows, parts.bands[size_t(b)]);
            if (e != VDLLERR_NOTHING) {
                int32_t none = VDLLERR_NOTHING;
                failed.compare_exchange_strong(none, e);
            }
        }
    });
    if (failed.load() != VDLLERR_NOTHING) return VDllErr(failed.load());

    parts.head.assign(std::begin(kSignature), std::end(kSignature));
    uint8_t ihdr[13];
    putBE32(ihdr, uint32_t(width));
    putBE32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;  // bits a channel
    ihdr[9] = 2;  // R,G,B
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filters
    ihdr[12] = 0; // not interlaced
    appendChunk(parts.head, "IHDR", ihdr, sizeof ihdr);
    if (xPelsPerMeter > 0) {
        uint8_t phys[9];
        putBE32(phys, uint32_t(xPelsPerMeter));
        putBE32(phys + 4, uint32_t(yPelsPerMeter > 0 ? yPelsPerMeter : xPelsPerMeter));
        phys[8] = 1; // per metre
        appendChunk(parts.head, "pHYs", phys, sizeof phys);
    }
    appendChunk(parts.head, "IDAT", kZlibHeader, sizeof kZlibHeader);

    uLong adler = parts.bands[0].adler;
    for (size_t b = 1; b < parts.bands.size(); ++b)
        adler = adler32_combine(adler, parts.bands[b].adler, z_off_t(parts.bands[b].rawBytes));
    uint8_t sum[4];
    putBE32(sum, uint32_t(adler));
    appendChunk(parts.tail, "IDAT", sum, sizeof sum);
    appendChunk(parts.tail, "IEND", nullptr, 0);
    return VDLLERR_NOTHING;
}

// Any failure leaves no parts behind.
VDllErr encodeGuarded(int32_t width, int32_t height, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                      const TPngRowFunc& rows, SPngParts& parts) {
    VDllErr e;
    try {
        e = encodeParts(width, height, xPelsPerMeter, yPelsPerMeter, rows, parts);
    } catch (const std::bad_alloc&) {
        e = VDLLERR_NO_MEMORY;
    }
    if (e != VDLLERR_NOTHING) parts = SPngParts{};
    return e;
}

} // namespace

bool isRenderPngRowIsaAvailable(TRenderPngRowIsa isa) {
    return isa == TRenderPngRowIsa::Plain || hasAvx2();
}

void renderPngLine(TRenderPngRowIsa isa, const uint8_t* row, const uint8_t* above, int32_t width,
                   uint8_t* line) {
    line[0] = above ? kFilterUp : kFilterNone;
    int32_t done = 0;
    if (isa == TRenderPngRowIsa::Avx2 && hasAvx2()) done = lineAvx2(row, above, width, line + 1);
    linePlain(row, above, done, width, line + 1);
}

VDllErr renderPngEncode(int32_t width, int32_t height, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                        const TPngRowFunc& rows, std::vector<uint8_t>& out) {
    out.clear();
    SPngParts parts;
    if (VDllErr e = encodeGuarded(width, height, xPelsPerMeter, yPelsPerMeter, rows, parts)) return e;
    try {
        size_t bytes = parts.head.size() + parts.tail.size();
        for (const SBand& b : parts.bands) bytes += b.chunkBytes;
        out.reserve(bytes);
        out.insert(out.end(), parts.head.begin(), parts.head.end());
        for (const SBand& b : parts.bands) out.insert(out.end(), b.chunk.get(), b.chunk.get() + b.chunkBytes);
        out.insert(out.end(), parts.tail.begin(), parts.tail.end());
    } catch (const std::bad_alloc&) {
        out = std::vector<uint8_t>{};
        return VDLLERR_NO_MEMORY;
    }
    return VDLLERR_NOTHING;
}

VDllErr renderPngSave(const std::string& path, int32_t width, int32_t height, int32_t xPelsPerMeter,
                      int32_t yPelsPerMeter, const TPngRowFunc& rows) {
    SPngParts parts;
    if (VDllErr e = encodeGuarded(width, height, xPelsPerMeter, yPelsPerMeter, rows, parts)) return e;
    // The bands go to the file as they lie, without one block of them all.
    TSafeFileStream f(path);
    bool ok = f.isOpen() && f.WriteBuffer(parts.head.data(), int64_t(parts.head.size()));
    for (size_t b = 0; ok && b < parts.bands.size(); ++b)
        ok = f.WriteBuffer(parts.bands[b].chunk.get(), int64_t(parts.bands[b].chunkBytes));
    ok = ok && f.WriteBuffer(parts.tail.data(), int64_t(parts.tail.size())) && f.Commit();
    return ok ? VDLLERR_NOTHING : VDLLERR_FILE_WRITE;
}
