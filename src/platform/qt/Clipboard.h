// Layers, clip boxes and text through the system clipboard.
//
// The blocks are built and parsed by document/clipFormats.h; here they only
// travel, each under a MIME type of the program's own (the private formats
// by their registered names, the bitmap as "CF_DIB"), through the clipboard
// wrappers of view/winUty.h. Plain text travels as the system's text.
// A picture another program put there (a PNG, say) stands in for a bitmap
// and pastes opaque, as a foreign bitmap does.
//
// owner is the window on whose behalf the clipboard is used; what one owner
// puts in a row joins what it put before, until the clipboard is emptied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/exUtils.h"

class QObject;
class TMTC;
class CLayerData;
class TFontList;
struct SQlyHeader;
struct SBlkTextData;

// The numbers of the six private formats and of the bitmap, registered on
// first use and the same for the life of the process.
struct SClipFormats {
    uint32_t layerAttr, textLayer, maskAttr, maskData, clipBox, optAttr, dib;
};
const SClipFormats& clipFormats();

// ---- queries ----

bool clipHasImage(const QObject* owner);
bool clipHasTextOrImageFile(const QObject* owner);
bool clipHasLayerAttr(const QObject* owner);
// The size (both positive) and depth of the clipboard's bitmap; false when
// there is none or its header is damaged. A foreign picture counts as 32 bits.
bool clipGetDibInfo(const QObject* owner, int32_t& width, int32_t& height, int32_t& bitCount);

// ---- pixels ----

// Puts the box of image (clipped to it) on the clipboard as a 32-bit bitmap;
// false when nothing of the box lies on the image or the clipboard refuses.
bool clipCopyImage32(const QObject* owner, const TMTC& image, const sBox& box);
// A new image of the clipboard's bitmap; a 32-bit one keeps its alpha only
// with the program's own layer block beside it. nullptr when there is none
// or it cannot be read.
std::unique_ptr<TMTC> clipPasteImage(const QObject* owner);

// ---- layer attributes ----

bool clipPutLayerAttr(const QObject* owner, const CLayerData& layer);
bool clipGetLayerAttr(const QObject* owner, SQlyHeader& header, std::string& name);
// The characters of a copied text layer appended to list.
bool clipGetTextLayer(const QObject* owner, SBlkTextData& textHeader, TFontList& list);
// A text layer's characters, place and box; false for a layer without text.
bool clipPutTextLayer(const QObject* owner, const CLayerData& layer);

// ---- clip box ----

bool clipPutClipBox(const QObject* owner, const sBox& box);
bool clipGetClipBox(const QObject* owner, sBox& box);
// Announces the format without data, so that clipGetClipBox finds nothing.
bool clipClearClipBox(const QObject* owner);

// ---- text ----

// Empties the clipboard and puts s (UTF-8) there as text.
bool clipCopyText(const QObject* owner, const std::string& s);
// s := the clipboard's text when it holds text; otherwise s is left alone.
void clipPasteText(const QObject* owner, std::string& s);
