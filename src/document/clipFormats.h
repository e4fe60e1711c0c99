// The byte blocks a layer travels in through the clipboard: a 32-bit
// device-independent bitmap any program can read, beside private blocks
// carrying what a bitmap cannot (the layer's attributes and name, the styled
// characters of a text layer, the rectangle of the copied area).
//
// Only bytes here; moving them through the system clipboard is the user
// interface's work. Every parser takes the block as hostile: each length it
// meets is checked against the block before anything is read or allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/qsiFile.h"
#include "image/exUtils.h"
#include "platform/vorsa/vorsa.h"

class TMTC;
class CLayerData;
class TFontList;
struct SQlyHeader;

// Names of the private formats, registered by name with the clipboard.
inline constexpr const char* CLIP_FMT_LAYER_ATTR = "qsLayerAttr";
inline constexpr const char* CLIP_FMT_TEXT_LAYER = "qsTextLayerData";
inline constexpr const char* CLIP_FMT_MASK_ATTR = "qsMaskAttr"; // registered, never carries data
inline constexpr const char* CLIP_FMT_MASK_DATA = "qsMaskData"; // registered, never carries data
inline constexpr const char* CLIP_FMT_CLIP_BOX = "qsClipBox";
inline constexpr const char* CLIP_FMT_OPT_ATTR = "qsOptAttr"; // registered, never carries data

inline constexpr size_t CLIP_BOX_BYTES = 16;
inline constexpr size_t CLIP_DIB_HEADER_BYTES = 40;
// Bit 6 of a layer block's flags: the block came from a clipboard copy.
inline constexpr uint16_t CLIP_LAYER_FLAG = 0x40;

// ---- bitmap ----

// The box of image (clipped to it) as a bottom-up 32-bit bitmap: a 40-byte
// info header, then the rows, bottom row first, the pixels as they stand
// (blue, green, red, alpha). Empty when nothing of the box lies on the image
// or the rows would not fit a 32-bit size.
std::vector<uint8_t> clipBuildDib32(const TMTC& image, sBox box);

struct SClipDibInfo {
    int32_t width = 0;
    int32_t height = 0; // the row count, whichever way the rows run
    uint16_t bitCount = 0;
};
// The size and depth a bitmap block announces; false when the block cannot
// hold its own info header or a side is 0 or cannot be negated.
bool clipDibInfo(const uint8_t* data, size_t size, SClipDibInfo& info);

// A new image from a bitmap block. 24- and 32-bit bitmaps (uncompressed, or
// 32-bit bit fields in the byte layout) convert directly; with forceOpaque
// every alpha becomes 255, else a 32-bit bitmap keeps its alpha. Any other
// form goes through the general bitmap reader and pastes opaque. A negative
// height means rows stored top-down. Codes: VDLLERR_NOTHING; VDLLERR_NO_DATA
// when the block is shorter than its header, tables or rows need;
// VDLLERR_PARAM for an empty or unaddressable size; VDLLERR_NO_MEMORY;
// the general reader's codes for other forms. out is left empty on failure.
VDllErr clipDibToImage(const uint8_t* data, size_t size, bool forceOpaque, TMTC& out);

// ---- layer attributes ----

// The layer's "QLYR" block (head, 72-byte header, name) with CLIP_LAYER_FLAG
// set; empty when the block cannot be written.
std::vector<uint8_t> clipLayerAttrBlock(const CLayerData& layer);
// The header and name of a layer block: false, and nothing written, unless
// the tag is "QLYR", the size at least the header's and within the block,
// and the image size and view position could belong to a layer.
bool clipParseLayerAttr(const uint8_t* data, size_t size, SQlyHeader& hdr, std::string& name);

// ---- text layer ----

// Reads a "QLTC" block: the text header, then count character records, each
// appended to list. False when the tag or size is wrong, or when a record
// (its fixed part, its outline or its glyph mask) does not lie wholly inside
// the block; the characters appended before that stay in the list.
bool clipParseTextLayer(const uint8_t* data, size_t size, SBlkTextData& textHeader, TFontList& list);
// The "qsTextLayerData" block of a text: the header's position and box, the
// list's count, alignment and direction, then each character with its
// metrics, outline and glyph mask. Empty when a record cannot be written.
std::vector<uint8_t> clipTextLayerBlock(const SBlkTextData& textHeader, const TFontList& list);
// The block an Edit > Copy of text layer puts on the clipboard: its text's
// position and box and its characters. Empty for a layer without text.
std::vector<uint8_t> clipTextLayerBlockOf(const CLayerData& layer);

// ---- clip box ----

std::vector<uint8_t> clipBoxBlock(const sBox& box);
// False when the block holds fewer than 16 bytes.
bool clipParseClipBox(const uint8_t* data, size_t size, sBox& box);

// ---- a layer's copy and paste ----

class TPaper;
class TFlowImage;

// What a layer copy puts on the clipboard and a paste takes from it; an
// empty block stands for a format that is not there.
struct SClipLayerBlocks {
    std::vector<uint8_t> layerAttr;
    std::vector<uint8_t> clipBox;
    std::vector<uint8_t> dib;
};

// The blocks of a copy of layer idx: its attributes, the copied area when
// there is one, and a bitmap of pixels over the layer image's whole box
// (pixels: the caller's masked copy; nullptr: the layer image exactly). False
// when there is no such layer or a block cannot be made.
bool clipCopyLayer(const TPaper& paper, int32_t idx, const TMTC* pixels, const sBox* area,
                   SClipLayerBlocks& out);
// Pastes the bitmap of the blocks as a new layer above the active one (into
// < 0) or into layer into, with the attributes when their block is sound (a
// damaged one is passed over, and the pixels still keep their alpha, as the
// block is there). box receives the copied area when a sound one came along
// (else it is left alone). False when the bitmap cannot be read or the paste
// fails.
bool clipPasteLayer(TPaper& paper, TFlowImage* flow, const SClipLayerBlocks& in, int32_t into, bool undo,
                    sBox* box = nullptr);
