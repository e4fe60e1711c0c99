// The layered reader of PSD (and PSB) files: the document's description,
// one layer record at a time and one channel's bytes at a time, for the
// document loader to build a layered picture from. The merged-image reader
// for picture import is psdGetImage (vorsa.h).
//
// A document is opened into a handle (the whole file is read and its layer
// section parsed once), asked, and closed. Every call answers a VDllErr code.
// The file is hostile: every length is checked against what holds it before
// anything is read or allocated, and a layer or channel whose data is
// damaged fails alone.
//
// Channel bytes are 8 bits a sample (1 bit for the merged image of a bitmap
// document, rows of (w + 7) / 8 bytes); documents of other depths are
// described but their channels are not read (VDLLERR_COLORMODE).
// Zip-compressed channels are refused (VDLLERR_NO_SUPPORT).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vorsa/vorsa.h"

struct VDllPsdFile;
using HPSDL = VDllPsdFile*;

// The document's colour mode as the loader tells them apart.
enum VDllPsdColorMode : uint8_t {
    PSDL_MODE_GRAY = 0, // also duotone: one grey channel
    PSDL_MODE_RGB = 1,
    PSDL_MODE_INDEXED = 2,
    PSDL_MODE_BITMAP = 3, // 1 bit a pixel
    PSDL_MODE_CMYK = 4,
    PSDL_MODE_OTHER = 5, // Lab, multichannel
};

struct SPsdDocument {
    int32_t bitsPerPixel = 0; // over the colour channels: depth times their number
    int32_t width = 0;
    int32_t height = 0;
    int32_t dpi = 0;
    uint8_t colorMode = PSDL_MODE_OTHER;
    int32_t colorChannels = 0;
    // Channels of the merged image: colour, transparency and alpha channels.
    int32_t channels = 0;
    // 0 when the document holds only the merged image.
    int32_t layerCount = 0;
    // The target layer's number (0 at the bottom), -1 when the file names none.
    int32_t targetLayer = -1;
    // One above the highest layer number (layerNumber below), 0 when no
    // layer has one.
    int32_t layerCounter = 0;
    // The first extra channel of the merged image is its transparency.
    bool mergedAlpha = false;
};

// A four-character key as the file stores it, read big-endian ("norm").
constexpr uint32_t psdKey(const char (&k)[5]) {
    return uint32_t(uint8_t(k[0])) << 24 | uint32_t(uint8_t(k[1])) << 16 | uint32_t(uint8_t(k[2])) << 8 |
           uint32_t(uint8_t(k[3]));
}

// The image resource that names the alpha channels: Pascal strings.
inline constexpr uint16_t PSDL_RESOURCE_ALPHA_NAMES = 0x03EE;

// Layer flags as the file stores them.
inline constexpr uint8_t PSDL_FLAG_PROTECT = 1;   // transparency protected
inline constexpr uint8_t PSDL_FLAG_HIDDEN = 2;    // not visible
inline constexpr uint8_t PSDL_FLAG_BIT4_SET = 8;  // bit 4 tells something
inline constexpr uint8_t PSDL_FLAG_NO_PIXEL = 16; // pixel data irrelevant to the appearance

// Section divider types: the markers of layer groups.
enum VDllPsdSection : int32_t {
    PSDL_SECTION_NONE = 0,
    PSDL_SECTION_OPEN = 1,     // the group's own record, shown open
    PSDL_SECTION_CLOSED = 2,   // the same, shown closed
    PSDL_SECTION_BOUNDARY = 3, // the hidden record below the group's content
};

struct SPsdLayer {
    // Where the layer goes in the layer list (layers are stored bottom first).
    int32_t insertIndex = 0;
    // The layer's identifier, which default names are numbered by; -1 when
    // the file gives none.
    int32_t layerNumber = -1;
    int32_t channelCount = 0;
    // The layer's rectangle in document pixels; right >= left, bottom >= top.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // The blend-mode key, four characters read big-endian ("norm", "diss" ...).
    uint32_t blendKey = 0;
    uint8_t opacity = 255;
    uint8_t clipping = 0; // 1: clipped to the layer below
    uint8_t flags = 0;    // PSDL_FLAG_...
    int32_t sectionType = PSDL_SECTION_NONE;
    // The name in the file's 8-bit code page, and the UTF-16 name when the
    // file has one (hasWideName).
    std::string name8;
    std::u16string nameW;
    bool hasWideName = false;
};

// One channel read. The pixel buffer is the caller's and is reused from one
// request to the next.
struct SPsdChannelRequest {
    int32_t layer = 0;   // layer channels: the layer number
    int32_t channel = 0; // the channel number (layer: 0 .. channelCount - 1; merged: 0 .. channels - 1)
    // Out: the channel's ID: 0 red or grey, 1 green, 2 blue, -1 transparency,
    // -2 and below the layer masks (whose bytes are not read: bytes 0).
    int32_t id = 0;
    std::vector<uint8_t> pixels;
    // Out: the bytes read, whole rows of the box's width (a layer channel
    // whose data ends early gives the rows it holds).
    size_t bytes = 0;
    // Out: the rectangle the rows cover: the layer's, or the whole document.
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// Opens a file (VDLLERR_FILE_OPEN, VDLLERR_FILE_READ, VDLLERR_RANGE) or
// bytes in memory (copied). The head must be a PSD's (VDLLERR_NO_SUPPORT,
// VDLLERR_NO_DATA) with 1 to 56 channels (VDLLERR_EXTRACT) and its sections
// must fit the file; a damaged layer section still opens and fails
// psdLayeredGetDocument.
VDllErr psdLayeredOpen(const std::string& path, HPSDL* handle);
VDllErr psdLayeredOpenMem(const uint8_t* data, size_t size, HPSDL* handle);
// Closes the document; null is fine.
void psdLayeredClose(HPSDL handle);
// VDLLERR_NOTHING when the handle is an open document, else VDLLERR_HANDLE.
VDllErr psdLayeredIsValid(HPSDL handle);
// The description; the layer section's code when it could not be parsed.
VDllErr psdLayeredGetDocument(HPSDL handle, SPsdDocument* doc);
// The size of image resource id (0 when absent); with a buffer at least that
// large, also its bytes.
uint32_t psdLayeredGetResource(HPSDL handle, uint16_t id, void* buffer, uint32_t bufferSize);
// Record n (0 .. layerCount - 1); VDLLERR_PARAM outside.
VDllErr psdLayeredGetLayer(HPSDL handle, int32_t n, SPsdLayer* layer);
// One channel of a layer, or of the merged image.
VDllErr psdLayeredReadLayerChannel(HPSDL handle, SPsdChannelRequest* request);
VDllErr psdLayeredReadMergedChannel(HPSDL handle, SPsdChannelRequest* request);
