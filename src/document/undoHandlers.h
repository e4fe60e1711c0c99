// The document's handlers of the undo entries that keep values, layers,
// masks and rulers rather than pixels: how such an entry is made from what
// an operation pushes, and how undo and redo apply it.
//
// Every document's history uses the one instance paperUndoHandlers(); it
// keeps no state, the document being the history's owner. The handlers are
// split by kind over undoHandlers_*.cpp.
#pragma once

#include "document/undoUty.h"

class TPaperUndoHandlers final : public IUndoHandlers {
public:
    bool makeValueEntry(CUndoMngrEx& mngr, CUndoData& entry, SUndoArg& obj, SUndoArg& value,
                        SUndoArg& value2) override;
    bool makeEntry(CUndoMngrEx& mngr, CUndoData& entry, SUndoArg& obj, SUndoArgs& args) override;
    bool applyEntry(CUndoMngrEx& mngr, std::unique_ptr<CUndoData>& entry, int32_t& layerIdx,
                    CLayerData* layer, sBox& box) override;
};

IUndoHandlers& paperUndoHandlers();

struct SByteBuf;
class CBlockVMTC;
// Writes the alpha bytes of buf into img with their top-left corner at pos,
// clipped to img, tile by tile: a piece of a tile whose bytes are all one
// value is set as a whole, so that a tile without memory keeps none and
// takes the value beyond the image too, as the change being undone did.
// False when buf is empty or nothing of it lies in img.
bool putAlphaBackByTiles(const SByteBuf& buf, CBlockVMTC& img, const sPos& pos);
