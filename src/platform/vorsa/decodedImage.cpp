/*
 * Shared groundwork for the picture readers and writers: the pixel limit, the malloc'd output
 * blocks, and whole-file reading and writing. A reader calls beginDecode first so that an early
 * return leaves null pointers, then TDecodedImage::allocate, which applies checkImageSize, then
 * fills the rows and calls release. The limit is the one piece of shared state, an atomic that can
 * change while other threads decode.
 */
#include "platform/vorsa/decodedImage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "platform/FileStream.h"

namespace {

// 268,435,456 pixels, 1 GiB at four bytes each, so the byte count of a picture fits the 32-bit
// biSizeImage.
constexpr int64_t kDefaultMaxPixels = int64_t(1) << 28;
std::atomic<int64_t> g_maxPixels{kDefaultMaxPixels};

// A large block's pages taken two megabytes at a time where the system
// gives large pages on request: a picture's rows are written once, top to
// bottom, and each small page would cost a fault of its own. Only blocks of
// 32 MiB and more, which the heap always maps on their own (the program
// never raises its threshold above that): a smaller block may lie in the
// heap, whose memory would keep the advice after the block is gone.
void adviseLargePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    constexpr size_t kOwnMapping = size_t(32) << 20;
    if (bytes < kOwnMapping) return;
    // Start rounded up and end rounded down, so the advice covers only whole large pages inside
    // the block. A 32 MiB block starting 16 bytes past a boundary gets 30 MiB advised. The result
    // is ignored, as the block works either way.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLarge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace

const char* vdllErrName(VDllErr e) {
    // Indexed by the numeric error code, so the order must follow the VDllErr values and the
    // unused codes keep their places.
    static const char* const names[] = {"VDLLERR_NOTHING",    "VDLLERR_FAILED",
                                        "VDLLERR_NO_SUPPORT", "VDLLERR_NO_MEMORY",
                                        "VDLLERR_SETUP",      "VDLLERR_HANDLE",
                                        "VDLLERR_PARAM",      "VDLLERR_RANGE",
                                        "VDLLERR_EXCEPTION",  "VDLLERR_EXCEPTION_SOMETHING",
                                        "VDLLERR_nouse10",    "VDLLERR_nouse11",
                                        "VDLLERR_COLORMODE",  "VDLLERR_COMPRESS",
                                        "VDLLERR_NO_DATA",    "VDLLERR_EXTRACT",
                                        "VDLLERR_FILE_OPEN",  "VDLLERR_FILE_READ",
                                        "VDLLERR_FILE_WRITE", "VDLLERR_nouse19",
                                        "VDLLERR_USERBREAK",  "VDLLERR_USERDATA"};
    return e < sizeof names / sizeof names[0] ? names[e] : "VDLLERR_?";
}

int64_t vdllMaxImagePixels() {
    return g_maxPixels.load(std::memory_order_relaxed);
}

void vdllSetMaxImagePixels(int64_t pixels) {
    // The limit can be lowered but not raised above the default; 0 or a negative value restores
    // it.
    if (pixels < 1 || pixels > kDefaultMaxPixels) pixels = kDefaultMaxPixels;
    g_maxPixels.store(pixels, std::memory_order_relaxed);
}

void vdllFree(void* block) {
    std::free(block);
}

VDllErr checkImageSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > VDLL_MAX_IMAGE_SIDE || height > VDLL_MAX_IMAGE_SIDE)
        return VDLLERR_RANGE;
    if (width * height > vdllMaxImagePixels()) return VDLLERR_RANGE;
    return VDLLERR_NOTHING;
}

int32_t pelsPerMeterFromDpi(double dpi) {
    // Written as a negation so that NaN also gives 0. The upper bound keeps the result, at most
    // 39,370,078, within int32_t.
    if (!(dpi > 0) || dpi > 1e6) return 0;
    // Truncated toward zero in extended precision, as the image library stores it.
    return static_cast<int32_t>(static_cast<int64_t>(static_cast<long double>(dpi) * 100 / 2.54L));
}

TDecodedImage::~TDecodedImage() {
    std::free(m_header);
    std::free(m_bits);
}

VDllErr TDecodedImage::allocate(int32_t width, int32_t height, int32_t pelsPerMeterX, int32_t pelsPerMeterY) {
    // One allocation per holder: a second call would otherwise leak the blocks already held.
    if (m_header || m_bits) return VDLLERR_PARAM;
    if (VDllErr e = checkImageSize(width, height)) return e;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    m_header = static_cast<BITMAPINFOHEADER*>(std::malloc(sizeof(BITMAPINFOHEADER)));
    m_bits = static_cast<uint8_t*>(std::malloc(bytes));
    // If only one malloc succeeded, its block stays in the member and the destructor frees it.
    if (!m_header || !m_bits) return VDLLERR_NO_MEMORY;
    adviseLargePages(m_bits, bytes);
    BITMAPINFOHEADER& h = *m_header;
    h.biSize = 40;
    h.biWidth = width;
    // Negative height marks the rows as top-down, matching row(0) at the start of the block.
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<uint32_t>(bytes);
    h.biXPelsPerMeter = pelsPerMeterX;
    h.biYPelsPerMeter = pelsPerMeterY;
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    m_width = width;
    m_height = height;
    return VDLLERR_NOTHING;
}

void TDecodedImage::release(BITMAPINFOHEADER** header, uint8_t** bits) {
    *header = m_header;
    *bits = m_bits;
    // Nulling the members keeps the destructor from freeing what the caller now owns.
    m_header = nullptr;
    m_bits = nullptr;
}

VDllErr readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    auto f = createFileStream(path, fmOpenRead | fmShareDenyWrite);
    if (!f) return VDLLERR_FILE_OPEN;
    const int64_t size = f->Size();
    if (size < 0) return VDLLERR_FILE_READ;
    if (size > VDLL_MAX_FILE_BYTES) return VDLLERR_RANGE;
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return VDLLERR_NO_MEMORY;
    }
    if (!f->ReadBuffer(out.data(), size)) return VDLLERR_FILE_READ;
    return VDLLERR_NOTHING;
}

VDllErr writeWholeFileAndFree(const std::string& path, uint8_t* data, size_t size) {
    VDllErr e = VDLLERR_NOTHING;
    {
        // Commit is reached only after a complete write. The inner scope destroys the stream
        // before the data is freed.
        TSafeFileStream f(path);
        if (!f.isOpen())
            e = VDLLERR_FILE_OPEN;
        else if (!f.WriteBuffer(data, static_cast<int64_t>(size)) || !f.Commit())
            e = VDLLERR_FILE_WRITE;
    }
    vdllFree(data);
    return e;
}

// Clears whichever pointer is present even when the other is missing.
VDllErr beginDecode(BITMAPINFOHEADER** header, uint8_t** bits) {
    if (header) *header = nullptr;
    if (bits) *bits = nullptr;
    return header && bits ? VDLLERR_NOTHING : VDLLERR_PARAM;
}
