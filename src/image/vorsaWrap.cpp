/*
 * Turns picture files into 32-bit images. The path's extension selects a decoder, which hands back
 * a header block and a bits block. Every decoder call is followed by takeBlocks, which lets the
 * image keep the bits block where its layout allows, otherwise copies through dibToTMTC, and then
 * releases the remaining blocks with the reader set's own freeBlock. The packing functions and
 * CMapDD pass straight through to the library and turn its error codes into a size, a bool or a
 * count.
 */
#include "image/vorsaWrap.h"

#include <cstdlib>
#include <new>

#include "image/dibSection.h"
#include "platform/Stream.h"

namespace {

enum class ReaderKind { none, bmp, jpeg, png, psd };

// Cuts from the last dot, dot included, so "pics/Photo.JPG" gives ".jpg" and "a.tar.png" gives
// ".png".
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "v1.2/photo" has no extension and
    // gives an empty string.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    // Only A to Z are folded, by plain arithmetic, so the result does not depend on the locale and
    // bytes of UTF-8 names pass unchanged.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

ReaderKind readerFor(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == ".bmp") return ReaderKind::bmp;
    for (const char* j : {".jpg", ".jpeg", ".jpe", ".jif", ".jfif", ".jfi"})
        if (ext == j) return ReaderKind::jpeg;
    if (ext == ".png") return ReaderKind::png;
    if (ext == ".psd") return ReaderKind::psd;
    return ReaderKind::none;
}

// The library's own blocks are already an image's rows (32 bits, top-down,
// unpadded) in one std::malloc block, which is what an image owns and frees:
// the image takes the block over instead of copying it, so a large picture
// is held once. Null (bits left as they are) when the block is not in that
// layout.
std::unique_ptr<TMTC> adoptBits(const BITMAPINFOHEADER& h, uint8_t*& bits) {
    // A negative biHeight marks top-down rows. INT32_MIN is turned away here because the negation
    // below would overflow.
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biHeight >= 0 || h.biHeight == INT32_MIN)
        return nullptr;
    const int32_t w = h.biWidth, rows = -h.biHeight;
    const int64_t bytes = CDibCore::checkedImageBytes(w, rows, 4);
    // The block must be exactly as large as the image it would become; a larger or smaller one
    // goes the copying way.
    if (bytes <= 0 || uint64_t(bytes) != h.biSizeImage) return nullptr;
    std::unique_ptr<TMTC> image(new (std::nothrow) TMTC());
    if (!image || !image->adoptTopDown(bits, w, rows, 4)) return nullptr;
    // bits is the caller's own pointer. Clearing it records that the image now owns the block;
    // otherwise takeBlocks would free it a second time.
    bits = nullptr;
    return image;
}

// Turns the two library blocks into an image and gives back whatever the
// image did not take.
std::unique_ptr<TMTC> takeBlocks(VDllErr e, BITMAPINFOHEADER* header, uint8_t* bits,
                                 const TImageReaders& readers, int32_t* dpi) {
    std::unique_ptr<TMTC> image;
    // Success reported with either block null still counts as a failure, and the result stays
    // null.
    if (e == VDLLERR_NOTHING && header && bits) {
        // Only blocks that vdllFree releases are std::malloc blocks.
        if (readers.freeBlock == vdllFree) image = adoptBits(*header, bits);
        // The library's blocks state their own size in biSizeImage.
        if (!image) image = dibToTMTC(header, bits, header->biSizeImage);
    }
    // This must come before the header is released, since the resolution is read from it. On
    // failure dpi keeps the caller's value.
    if (image && dpi) *dpi = dpiFromInfoHeader(*header);
    // Each block is tested by itself, so a reader that failed after handing out just one of them
    // leaks nothing.
    if (header) readers.freeBlock(header);
    if (bits) readers.freeBlock(bits);
    return image;
}

// Counts whole items, as fwrite does: with size 4, a stream that took 10 bytes gives 10 / 4 = 2.
// The zero test also keeps the division below defined.
size_t writeToStream(const void* data, size_t size, size_t count, void* userData) {
    if (size == 0 || count == 0) return 0;
    auto* stream = static_cast<TStream*>(userData);
    const int64_t n = stream->Write(data, static_cast<int64_t>(size * count));
    return n <= 0 ? 0 : static_cast<size_t>(n) / size;
}

// When realloc returns null the old block is still valid and still has to be freed by its owner. A
// null block makes it a plain allocation.
void* growBlock(void* block, size_t newSize) {
    return std::realloc(block, newSize);
}

} // namespace

const TImageReaders& vorsaReaders() {
    // Filled by position, so the order must follow the fields of TImageReaders. Several fields
    // share one type, and a swap would compile unnoticed.
    static const TImageReaders readers{bmpGetImage, jpegGetImage,  pngGetImage,
                                       psdGetImage, psdGetImageEx, vdllFree};
    return readers;
}

std::unique_ptr<TMTC> loadImageByExt(const std::string& path, int32_t* dpi) {
    return loadImageByExt(path, dpi, vorsaReaders());
}

std::unique_ptr<TMTC> loadImageByExt(const std::string& path, int32_t* dpi, const SVdllReadHooks* hooks) {
    // Null hooks also take the plain route, where a PNG is decoded without reports.
    if (readerFor(path) != ReaderKind::png || !hooks) return loadImageByExt(path, dpi);
    BITMAPINFOHEADER* header = nullptr;
    uint8_t* bits = nullptr;
    const VDllErr e = pngGetImageEx(path, &header, &bits, hooks);
    return takeBlocks(e, header, bits, vorsaReaders(), dpi);
}

std::unique_ptr<TMTC> loadImageByExt(const std::string& path, int32_t* dpi, const TImageReaders& readers) {
    BITMAPINFOHEADER* header = nullptr;
    uint8_t* bits = nullptr;
    VDllErr e;
    switch (readerFor(path)) {
    case ReaderKind::bmp:
        e = readers.bmp(path, &header, &bits);
        break;
    case ReaderKind::jpeg:
        e = readers.jpeg(path, &header, &bits);
        break;
    case ReaderKind::png:
        e = readers.png(path, &header, &bits);
        break;
    case ReaderKind::psd:
        e = readers.psd(path, &header, &bits);
        break;
    default:
        // Leaves before any reader has run, so there are no blocks to release and e is never read
        // unset.
        return nullptr;
    }
    return takeBlocks(e, header, bits, readers, dpi);
}

std::unique_ptr<TMTC> loadPsdImageEx(const std::string& path, sSize* docSize) {
    return loadPsdImageEx(path, docSize, vorsaReaders());
}

std::unique_ptr<TMTC> loadPsdImageEx(const std::string& path, sSize* docSize, const TImageReaders& readers) {
    if (readerFor(path) != ReaderKind::psd) return nullptr;
    BITMAPINFOHEADER* header = nullptr;
    uint8_t* bits = nullptr;
    int32_t size[2] = {0, 0};
    const VDllErr e = readers.psdEx(path, &header, &bits, size);
    auto image = takeBlocks(e, header, bits, readers, nullptr);
    // docSize is written only once an image exists; after a failure it keeps what the caller had
    // in it.
    if (image && docSize) *docSize = {size[0], size[1]};
    return image;
}

std::unique_ptr<TMTC> dibToTMTC(const BITMAPINFOHEADER* header, const void* bits, size_t bitsSize) {
    if (!header || !bits || header->biHeight == INT32_MIN) return nullptr;
    const int32_t w = header->biWidth;
    // The new image takes the height without its sign. The row order is still told by the header,
    // which is passed on to bmpConv32.
    const int32_t h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // The header against the block before the image is allocated.
    if (bmpCheckConv32(header, bitsSize, w, h) != VDLLERR_NOTHING) return nullptr;
    std::unique_ptr<TMTC> image(new (std::nothrow) TMTC(w, h));
    if (!image || !image->isEnable() || !image->isTopDown()) return nullptr;
    // A TMTC's rows are one top-down block, the layout bmpConv32 writes.
    if (bmpConv32(header, bits, bitsSize, w, h, image->m_pBuffer) != VDLLERR_NOTHING) return nullptr;
    return image;
}

uint32_t vdllCompress(const void* src, uint32_t length, uint8_t*& buffer, uint32_t& capacity) {
    // With neither stream nor write function, the packed bytes stay in buffer. The block may move
    // as it grows, so callers must go on with the updated pointer.
    VDllCompressParam param{nullptr, nullptr, growBlock, 0};
    if (vdllPack(src, length, &buffer, &capacity, &param) != VDLLERR_NOTHING) return 0;
    return param.result;
}

uint32_t vdllCompressEx(const void* src, uint32_t length, uint8_t*& buffer, uint32_t& capacity,
                        TStream& stream) {
    // The stream travels as an untyped pointer that writeToStream casts back to TStream, so
    // exactly that pointer type must be stored here.
    VDllCompressParam param{&stream, writeToStream, growBlock, 0};
    if (vdllPack(src, length, &buffer, &capacity, &param) != VDLLERR_NOTHING) return 0;
    return param.result;
}

bool vdllDecompress(const void* packed, uint32_t packedLength, void* dest, uint32_t size) {
    return vdllUnpack(packed, packedLength, dest, size) == VDLLERR_NOTHING;
}

// ======================================================================
// CMapDD

CMapDD::CMapDD(uint32_t initialSize) {
    // A constructor cannot return the failure, so it is kept in lastErr; isValid tells whether the
    // handle can be used.
    lastErr = mapDDCreate(&handle, initialSize);
}

CMapDD::~CMapDD() {
    if (handle) lastErr = mapDDDestroy(handle);
    handle = nullptr;
}

bool CMapDD::isValid() const {
    return mapDDIsValid(handle) == VDLLERR_NOTHING;
}

bool CMapDD::lookup(uint32_t key, uint32_t& value) const {
    // Unlike the calls around it, this one answers non-zero for a key that was found, not an error
    // code.
    return mapDDLookup(handle, key, &value) != 0;
}

bool CMapDD::setAt(uint32_t key, uint32_t value) {
    lastErr = mapDDSetAt(handle, key, value);
    return lastErr == VDLLERR_NOTHING;
}

bool CMapDD::removeKey(uint32_t key) {
    lastErr = mapDDRemoveKey(handle, key);
    return lastErr == VDLLERR_NOTHING;
}

bool CMapDD::removeAll() {
    lastErr = mapDDRemoveAll(handle);
    return lastErr == VDLLERR_NOTHING;
}

uint32_t CMapDD::getCount() {
    uint32_t n = 0;
    lastErr = mapDDGetCount(handle, &n);
    // 0 can mean an empty map or a failed call; lastErr tells them apart.
    return lastErr == VDLLERR_NOTHING ? n : 0;
}

VDllMapPos CMapDD::getStartPosition() const {
    return mapDDGetStartPosition(handle);
}

bool CMapDD::getNextAssoc(VDllMapPos& position, uint32_t& key, uint32_t& value) {
    // The position goes in by address so that the library can move it on. Start from
    // getStartPosition and pass the same variable each time.
    lastErr = mapDDGetNextAssoc(handle, &position, &key, &value);
    return lastErr == VDLLERR_NOTHING;
}
