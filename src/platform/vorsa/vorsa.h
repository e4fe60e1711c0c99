// The in-house image library: picture readers (BMP, PNG, JPEG, the merged
// image of a PSD file), a JPEG writer, the conversion of a decoded picture to
// 32-bit rows, the packer and unpacker of image and event payloads, and a
// 32-bit integer map. Every call answers a VDllErr code.
//
// Decoded pictures come back as two blocks, a bitmap information header and
// the pixel bits, which the caller releases with vdllFree whatever the result
// (a reader that fails leaves both null). The library always decodes to 32
// bits a pixel, B, G, R, A in memory, rows top-down without padding: the
// header has biSize 40, biBitCount 32, compression BI_RGB, a negative
// biHeight, biSizeImage = width * height * 4 (the size of the bits block) and
// the file's resolution in pixels a metre (0 when the file gives none).
// Pictures without transparency get alpha 255.
//
// Every reader treats its input as hostile: sizes are checked against the
// bytes that remain before anything is allocated, and pictures are limited
// to VDLL_MAX_IMAGE_SIDE pixels a side and vdllMaxImagePixels() pixels in all
// (VDLLERR_RANGE beyond that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vorsa/bmpHeaders.h"

// The result of every library call.
enum VDllErr : uint8_t {
    VDLLERR_NOTHING = 0, // success
    VDLLERR_FAILED = 1,
    VDLLERR_NO_SUPPORT = 2, // a format or a variant of one the library does not read
    VDLLERR_NO_MEMORY = 3,
    VDLLERR_SETUP = 4,
    VDLLERR_HANDLE = 5,
    VDLLERR_PARAM = 6,
    VDLLERR_RANGE = 7, // a size beyond the library's limits, or one that does not match
    VDLLERR_EXCEPTION = 8,
    VDLLERR_EXCEPTION_SOMETHING = 9,
    VDLLERR_nouse10 = 10,
    VDLLERR_nouse11 = 11,
    VDLLERR_COLORMODE = 12, // a colour mode or depth the reader cannot convert
    VDLLERR_COMPRESS = 13,
    VDLLERR_NO_DATA = 14, // the data ends before the picture does
    VDLLERR_EXTRACT = 15, // damaged data: a bad header field, a broken packed stream
    VDLLERR_FILE_OPEN = 16,
    VDLLERR_FILE_READ = 17,
    VDLLERR_FILE_WRITE = 18,
    VDLLERR_nouse19 = 19,
    VDLLERR_USERBREAK = 20,
    VDLLERR_USERDATA = 21,
};

// Readable name of a code, for logs and test messages.
const char* vdllErrName(VDllErr e);

// ---- limits ----

inline constexpr int32_t VDLL_MAX_IMAGE_SIDE = 32767;
// Pixels a decoded picture may have: 2^28 by default (1 GiB of BGRA), never
// more than a 32-bit image can address.
int64_t vdllMaxImagePixels();
// Lowers (or restores) that limit for the whole process (tests use it to
// reach the limit with small files). Values outside 1 .. 2^28 restore the
// default.
void vdllSetMaxImagePixels(int64_t pixels);
// Files larger than this are not read (VDLLERR_RANGE).
inline constexpr int64_t VDLL_MAX_FILE_BYTES = int64_t(1) << 31;

// ---- memory ----

// Releases a block the library handed out; null is fine.
void vdllFree(void* block);

// ---- readers (path forms read the whole file, then decode it) ----
//
// On success *header and *bits hold the decoded picture as described above.

VDllErr bmpGetImage(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits);
VDllErr jpegGetImage(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits);
VDllErr pngGetImage(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits);
// The merged image of a PSD (or PSB) file. The layered reader is separate.
VDllErr psdGetImage(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits);
// The same, also giving the document's width and height in docSize[0] and
// docSize[1] (docSize may be null).
VDllErr psdGetImageEx(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits, int32_t* docSize);

// The same readers over bytes in memory.
VDllErr bmpGetImageMem(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits);
VDllErr jpegGetImageMem(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits);
VDllErr pngGetImageMem(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits);
VDllErr psdGetImageMem(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits,
                       int32_t* docSize);
// What a reader reports while it works, on the reader's own thread; any
// member may be null. header: the picture's size and resolution once the
// file's head has passed every check, before a pixel is decoded (a caller
// may prepare for the picture meanwhile). progress: done of total steps.
struct SVdllReadHooks {
    void (*header)(void* context, int32_t width, int32_t height, int32_t pelsPerMeterX,
                   int32_t pelsPerMeterY);
    void (*progress)(void* context, int32_t done, int32_t total);
    void* context;
};
// The PNG reader reporting through hooks (may be null): its rows, every
// interlace pass counting, are the progress.
VDllErr pngGetImageEx(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits,
                      const SVdllReadHooks* hooks);
VDllErr pngGetImageMemEx(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits,
                         const SVdllReadHooks* hooks);
// A packed device-independent bitmap (an info header, its masks and colour
// table, the pixels: a clipboard bitmap), in any form the BMP reader takes.
VDllErr dibGetImageMem(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits);

// ---- conversion ----

// Converts a device-independent bitmap of 24 or 32 bits a pixel (compression
// BI_RGB, or BI_BITFIELDS with the masks of B, G, R bytes), top-down or
// bottom-up, to width x height BGRA pixels, top row first, width * 4 bytes a
// row, at dest. bitsSize is the size of the bits block; it must hold every
// row. 24-bit pixels get alpha 255, 32-bit pixels keep their alpha byte.
// width and height must be the header's.
VDllErr bmpConv32(const BITMAPINFOHEADER* header, const void* bits, size_t bitsSize, int32_t width,
                  int32_t height, void* dest);
// The checks of bmpConv32 alone, so that a caller can refuse a bitmap before
// it allocates the destination: VDLLERR_NOTHING when bmpConv32 would convert
// it.
VDllErr bmpCheckConv32(const BITMAPINFOHEADER* header, size_t bitsSize, int32_t width, int32_t height);

// ---- JPEG writer ----

struct VDllJpegParam {
    int32_t quality;     // 1..100; 0 means 90
    int32_t progressive; // non-zero writes a progressive file
    int32_t reserved[2];
};

// Writes a 24- or 32-bit DIB (alpha ignored; biHeight > 0 bottom-up, < 0
// top-down) as a JPEG file with the header's resolution. The file is written
// beside path and renamed over it, so a failed save leaves an older file.
VDllErr jpegSaveImage(const std::string& path, const BITMAPINFOHEADER* header, const void* bits,
                      const VDllJpegParam* param);
// The same into new memory (*out, released with vdllFree, *outSize bytes).
VDllErr jpegSaveImageMem(const BITMAPINFOHEADER* header, const void* bits, const VDllJpegParam* param,
                         uint8_t** out, size_t* outSize);

// ---- PNG writer ----

// Writes a 24- or 32-bit DIB (alpha dropped; biHeight > 0 bottom-up, < 0
// top-down) as an 8-bit RGB PNG file with the header's resolution, beside
// path and renamed over it, so a failed save leaves an older file.
VDllErr pngSaveImage(const std::string& path, const BITMAPINFOHEADER* header, const void* bits);
// The same into new memory (*out, released with vdllFree, *outSize bytes).
VDllErr pngSaveImageMem(const BITMAPINFOHEADER* header, const void* bits, uint8_t** out, size_t* outSize);

// ---- packer ----
//
// A packed payload is one zstd frame that records its unpacked size and a
// checksum of the unpacked bytes.

// Receives packed output: count elements of size bytes at data; returns the
// number of whole elements it took.
using VDllWriteProc = size_t (*)(const void* data, size_t size, size_t count, void* userData);
// Grows a block: the old block (may be null) and the new size; returns the
// new block, or null (the old block is then still valid).
using VDllReallocProc = void* (*)(void* block, size_t newSize);

struct VDllCompressParam {
    void* userData;          // handed to write
    VDllWriteProc write;     // null: the output goes into the buffer itself
    VDllReallocProc realloc; // null: the buffer cannot grow
    uint32_t result;         // filled: packed bytes produced
};

// Packs length bytes at src.
// With a write routine, *buffer (*capacity bytes) is a work buffer: the
// packed bytes pass through it piece by piece to write (a buffer smaller than
// 4096 bytes is first grown to 16384 through realloc). VDLLERR_FILE_WRITE
// when write takes less than it is given.
// Without one the packed bytes are stored in *buffer, which realloc grows as
// needed (*buffer and *capacity are updated); VDLLERR_NO_MEMORY when it is
// too small and cannot grow.
// param->result is the packed size on success, 0 otherwise.
VDllErr vdllPack(const void* src, uint32_t length, uint8_t** buffer, uint32_t* capacity,
                 VDllCompressParam* param);

// Unpacks exactly one packed payload of packedLength bytes into dest, which
// holds size bytes. Succeeds only when the payload unpacks, its checksum
// holds, and it gives exactly size bytes. Never writes outside dest[0, size);
// on failure dest's content is undefined.
//   VDLLERR_PARAM    null pointers
//   VDLLERR_EXTRACT  not a packed payload, damaged, cut short, or followed by extra bytes
//   VDLLERR_RANGE    it unpacks to another size than size
VDllErr vdllUnpack(const void* packed, uint32_t packedLength, void* dest, uint32_t size);

// ---- 32-bit integer map ----

struct VDllMapDD;
using HMAPDD = VDllMapDD*;
// Iteration position: 0 means the end.
using VDllMapPos = uint32_t;

VDllErr mapDDCreate(HMAPDD* handle, uint32_t initialSize);
VDllErr mapDDDestroy(HMAPDD handle);
VDllErr mapDDIsValid(HMAPDD handle);
VDllErr mapDDRemoveAll(HMAPDD handle);
// Non-zero when the key exists (then *value is its value).
int32_t mapDDLookup(HMAPDD handle, uint32_t key, uint32_t* value);
VDllErr mapDDSetAt(HMAPDD handle, uint32_t key, uint32_t value);
// VDLLERR_NO_DATA when the key was not there.
VDllErr mapDDRemoveKey(HMAPDD handle, uint32_t key);
VDllErr mapDDGetCount(HMAPDD handle, uint32_t* count);
// The first position of an iteration (0 for an empty map). Changing the map
// ends any iteration in progress.
VDllMapPos mapDDGetStartPosition(HMAPDD handle);
// The entry at *position, and *position := the next one (0 after the last).
VDllErr mapDDGetNextAssoc(HMAPDD handle, VDllMapPos* position, uint32_t* key, uint32_t* value);
