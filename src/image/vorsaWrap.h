// The image code's side of the in-house image library: picture files by
// extension into new 32-bit images, decoded bitmaps into images, the packer
// for the writers of event files and preset collections, and the integer map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image/TrueCnvs.h"
#include "platform/vorsa/vorsa.h"

class TStream;

// The library's readers as loadImageByExt calls them. The library's own set
// is vorsaReaders(); tests hand in doubles to see which reader was asked and
// that every block came back.
struct TImageReaders {
    VDllErr (*bmp)(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits);
    VDllErr (*jpeg)(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits);
    VDllErr (*png)(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits);
    VDllErr (*psd)(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits);
    VDllErr (*psdEx)(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits, int32_t* docSize);
    void (*freeBlock)(void* block);
};
const TImageReaders& vorsaReaders();

// Reads a picture file chosen by its extension, compared ignoring case:
// ".bmp"; ".jpg", ".jpeg", ".jpe", ".jif", ".jfif", ".jfi"; ".png"; ".psd"
// (the merged image). Any other extension reads nothing. On success a new
// image, and dpi (may be null) := the file's resolution (0 when it has none);
// nullptr when the file cannot be read. Both blocks the library hands out are
// released on every path.
std::unique_ptr<TMTC> loadImageByExt(const std::string& path, int32_t* dpi = nullptr);
std::unique_ptr<TMTC> loadImageByExt(const std::string& path, int32_t* dpi, const TImageReaders& readers);
// The same with the library's readers, a PNG reporting its head and rows
// through hooks as it is decoded (the other kinds report nothing).
std::unique_ptr<TMTC> loadImageByExt(const std::string& path, int32_t* dpi, const SVdllReadHooks* hooks);

// Only for ".psd" (ignoring case): the merged image, and docSize (may be
// null) := the document's width and height; nullptr otherwise.
std::unique_ptr<TMTC> loadPsdImageEx(const std::string& path, sSize* docSize = nullptr);
std::unique_ptr<TMTC> loadPsdImageEx(const std::string& path, sSize* docSize, const TImageReaders& readers);

// A new image of the header's width and height holding the bitmap (24 or 32
// bits, either row order; see bmpConv32). bitsSize is the size of the bits
// block: every row must lie inside it. nullptr on any failure.
std::unique_ptr<TMTC> dibToTMTC(const BITMAPINFOHEADER* header, const void* bits, size_t bitsSize);

// Packs length bytes at src into buffer, a block from std::malloc of
// capacity bytes that grows (std::realloc, buffer and capacity updated) as
// needed. Returns the packed size, 0 on failure.
uint32_t vdllCompress(const void* src, uint32_t length, uint8_t*& buffer, uint32_t& capacity);
// The same, the packed bytes appended to stream piece by piece through
// buffer as the work buffer (grown to 16384 bytes when smaller than 4096).
// Returns the number of bytes written, 0 on failure (the stream may then
// hold part of them).
uint32_t vdllCompressEx(const void* src, uint32_t length, uint8_t*& buffer, uint32_t& capacity,
                        TStream& stream);
// Unpacks a payload of packedLength bytes into exactly size bytes at dest;
// false unless that is what it holds (see vdllUnpack).
bool vdllDecompress(const void* packed, uint32_t packedLength, void* dest, uint32_t size);

// A 32-bit key to 32-bit value map held by the library. Failures answer
// false and keep their code in lastErr.
class CMapDD {
public:
    explicit CMapDD(uint32_t initialSize = 0);
    ~CMapDD();
    CMapDD(const CMapDD&) = delete;
    CMapDD& operator=(const CMapDD&) = delete;

    bool isValid() const;
    // True when the key exists; lastErr is not touched.
    bool lookup(uint32_t key, uint32_t& value) const;
    bool setAt(uint32_t key, uint32_t value);
    bool removeKey(uint32_t key);
    bool removeAll();
    // The number of entries (0 when the call failed).
    uint32_t getCount();
    // The first position for getNextAssoc; 0 when the map is empty.
    VDllMapPos getStartPosition() const;
    bool getNextAssoc(VDllMapPos& position, uint32_t& key, uint32_t& value);

    HMAPDD handle = nullptr;
    VDllErr lastErr = VDLLERR_NOTHING;
};
