// Opening a layered PSD file as a document: each PSD layer becomes a layer
// with its pixels, place, blend mode, opacity, visibility, transparency lock
// and clipping; PSD groups become layer sets; the document's extra alpha
// channels become masks. A PSD without layers opens as one layer holding its
// merged image. The file is parsed by the library's layered reader
// (platform/vorsa/psdLayers.h); this side builds the document.
//
// Failures before the document is rebuilt (PSD_ERR_NO_FILE,
// PSD_ERR_CANNOT_OPEN, PSD_ERR_REFUSED, PSD_ERR_DOCUMENT, PSD_ERR_MODE) leave
// the document as it was. Later, a layer or channel that cannot be read is
// skipped and a warning tells the last layer's code; the document keeps at
// least one layer, and a document read only in part keeps no file name, so
// that a save asks where to go.
// Layers beyond the document's limit are not read (PSD_ERR_LAYER_COUNT, the
// document partial). Layers and channels that together claim more memory
// than the read may take (PSD_ERR_MEMORY_BUDGET) leave a blank document
// without a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vorsa/psdLayers.h"

class IBlockProgress;
class TPaper;

enum TPsdLoadCode : uint8_t {
    PSD_OK = 0,
    PSD_ERR_NO_FILE = 4,
    PSD_ERR_MODE = 15, // a colour mode or depth other than 8-bit grey or RGB, or 1-bit bitmap
    PSD_ERR_LAYER_CREATE = 21,
    PSD_ERR_MASK_CREATE = 29,
    PSD_ERR_MASK_INSERT = 35,
    PSD_ERR_REFUSED = 52,     // the reader does not accept the opened document
    PSD_ERR_CANNOT_OPEN = 53, // not a PSD file, or it cannot be read
    PSD_ERR_DOCUMENT = 55,    // the description cannot be read, or the size is beyond a document's
    PSD_ERR_NO_MERGED = 56,   // no channel of the merged image could be read
    PSD_ERR_NO_LAYER = 57,    // no layer was loaded (for one layer: none of its channels)
    PSD_ERR_NO_ALPHA = 58,    // no alpha channel could be read
    PSD_ERR_LAYER_COUNT = 70, // the document holds as many layers as it may; the rest are not read
    // The layers and channels would take more memory than the read may claim
    // (readBudget.h): nothing of the file stays.
    PSD_ERR_MEMORY_BUDGET = 71,
};

// Rebuilds paper from the file. Called by the Open command for ".psd" files.
uint8_t loadPsdFile(const std::string& path, TPaper& paper);
// The same from bytes in memory; name becomes the document's name.
uint8_t loadPsdMem(const uint8_t* data, size_t size, const std::string& name, TPaper& paper);

// The steps, over an open document.
uint8_t readPsdDocument(HPSDL handle, const std::string& path, TPaper& paper);
// Every layer; loaded counts those that loaded. The code of the last layer
// whose record could be read.
// The progress (may be null) takes a step per layer number and per mask.
uint8_t readPsdLayers(HPSDL handle, const SPsdDocument& doc, TPaper& paper, IBlockProgress* progress,
                      int32_t& loaded);
// Layer record `number` (already read into rec).
uint8_t readPsdLayer(HPSDL handle, TPaper& paper, int32_t number, const SPsdLayer& rec,
                     IBlockProgress* progress, uint8_t colorMode);
uint8_t readPsdMergedImage(HPSDL handle, const SPsdDocument& doc, TPaper& paper);
uint8_t readPsdAlphaChannels(HPSDL handle, const SPsdDocument& doc, TPaper& paper, IBlockProgress* progress);
