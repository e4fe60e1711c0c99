// One layer of a document written as a picture of its own, and the merged
// picture written beside the document without a question.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IMainFormDialogs;
class TDrawWindow;
class TMTC;
class TPaper;

// The pixels of layer idx (-1: the active one) as the paper shows its own
// area of them: paper point p is the layer's point p + viewPos, a text
// layer counts as its rendered text, and where the layer has no pixels the
// picture is transparent white (the layers' own background). Colour and
// alpha are the layer's as stored; its opacity and mode are attributes, not
// pixels. Null for a layer-set marker, a missing layer or short memory.
std::unique_ptr<TMTC> makeLayerPicture(const TPaper& paper, int32_t idx);

// Writes layer idx to path by the extension: ".bmp" a 32-bit BMP, ".png" an
// RGBA PNG, both with the layer's alpha and the paper's resolution, each
// through a temporary file beside the target. False for another extension,
// a layer without pixels, a window busy loading or saving, or a failed
// write; nothing is written then.
bool saveLayer(TDrawWindow& w, const std::string& path, int32_t idx);
// Asks where to write layer idx (the dialog of layer pictures, proposing
// the layer's name) and writes it; a failed write is reported. False when
// the user cancelled or the write failed.
bool saveLayer(TDrawWindow& w, int32_t idx, IMainFormDialogs& dialogs);

// The merged picture as a 24-bit BMP beside the document's file, under the
// file's name with ".bmp" in place of its extension. False for a document
// that has no file yet, when that name is the document's own file, or when
// the write fails.
bool saveAutoBmp(TDrawWindow& w);
// The path saveAutoBmp writes for a document file ("" for none).
std::string autoBmpPath(const std::string& documentPath);
