// The pixel commands that an undo entry carries out on layers: mirrors, the
// half turn and the two inversions. Each is its own inverse, so undo and
// redo apply the same command again.
#include "document/LayerMngr.h"
#include "document/undoUty.h"

namespace {

constexpr uint32_t kColourBits = 0x00FFFFFFu;
constexpr uint32_t kAlphaBits = 0xFF000000u;

// 12-15 act on every layer with the meaning of 7-10.
udCmdName singleLayerCmd(udCmdName cmd) {
    if (cmd >= udcnCmdVisFlipLR && cmd <= udcnCmdVisRot180)
        return udCmdName(cmd - (udcnCmdVisFlipLR - udcnCmdFlipLR));
    return cmd;
}

bool rasterCmd(CLayerData& layer, udCmdName cmd, const sBox* box) {
    CBlockVMTC* img = layer.imageTC;
    if (!img || !img->isEnable()) return false;
    sBox b = box ? *box : boxFromSize(img->imageSize);
    if (!img->clipping(b)) return false;
    const sSize is = img->imageSize;
    // The view moves only once the pixels have moved, so a refused command
    // leaves the layer as it was.
    const auto mirrorX = [&] { layer.viewPos.x = is.x - (layer.viewPos.x + layer.viewSize.x); };
    const auto mirrorY = [&] { layer.viewPos.y = is.y - (layer.viewPos.y + layer.viewSize.y); };
    bool ok = false;
    switch (cmd) {
    case udcnCmdFlipLR:
        if ((ok = img->flipLR(b))) mirrorX();
        break;
    case udcnCmdFlipTB:
        if ((ok = img->flipTB(b))) mirrorY();
        break;
    case udcnCmdNot:
        ok = img->effectXor(b, kColourBits);
        break;
    case udcnCmdRot180:
        if ((ok = img->rot180(b))) {
            mirrorX();
            mirrorY();
        }
        break;
    case udcnCmdNotAlpha:
        ok = img->effectXor(b, kAlphaBits);
        break;
    default:
        return false;
    }
    if (ok) {
        layer.updateMipmapCaches(b);
        layer.updatePreview();
    }
    return ok;
}

// A text layer keeps its glyphs readable: only where the text lies moves,
// its box mirrored inside the paper, and its colour can be inverted. The
// text's position moves with its box, so that the text drawn again from
// its characters (a pasted copy, a reopened file, a replay) stands in its
// box where the text the layer shows does; mirrored on its own, the
// position landed above or beside the box.
void textCmd(CLayerData& layer, udCmdName cmd) {
    sBox& tb = layer.FTextBox;
    TPoint& dp = layer.FTextDstPos;
    const sSize vs = layer.viewSize;
    const auto mirrorX = [&] {
        const int32_t x = vs.x - (tb.x + tb.w);
        dp.x += x - tb.x;
        tb.x = x;
    };
    const auto mirrorY = [&] {
        const int32_t y = vs.y - (tb.y + tb.h);
        dp.y += y - tb.y;
        tb.y = y;
    };
    switch (cmd) {
    case udcnCmdFlipLR:
        mirrorX();
        break;
    case udcnCmdFlipTB:
        mirrorY();
        break;
    case udcnCmdNot:
        layer.invertTextColor();
        break;
    case udcnCmdRot180:
        mirrorX();
        mirrorY();
        break;
    default:
        break;
    }
}

} // namespace

bool undoLayerCmd(CLayerData& layer, udCmdName cmd, const sBox* box) {
    const udCmdName c = singleLayerCmd(cmd);
    if (c < udcnCmdFlipLR || c > udcnCmdNotAlpha) return false;
    switch (layer.FLayerType) {
    case ltRaster:
        return rasterCmd(layer, c, box);
    case ltText:
        // The layer-alpha inversion works on a text layer's raster pixels,
        // not on its text: undo inverts them back as on a raster layer.
        if (c == udcnCmdNotAlpha) return rasterCmd(layer, c, box);
        textCmd(layer, c);
        return false;
    default: // set markers hold no pixels
        return false;
    }
}

bool CUndoData::doCmd(CLayerData& layer) const {
    const sBox b = getBox();
    return undoLayerCmd(layer, cmdName, &b);
}

bool CUndoData::doCmd(CLayerMngr& layers) const {
    const udCmdName c = singleLayerCmd(cmdName);
    if (c < udcnCmdFlipLR || c > udcnCmdRot180) return false;
    undoLayersCmd(layers, c, dataVal0.all == kCmdVisibleLayersOnly);
    return true;
}

void undoLayersCmd(CLayerMngr& layers, udCmdName cmd, bool visibleOnly) {
    for (int32_t i = 0; i < layers.Count(); ++i) {
        CLayerData* l = layers.getLayer(i);
        if (!l || (visibleOnly && !l->Visible())) continue;
        // Each layer answers for itself: a text layer reports false although
        // its text moved, and one layer must not stop the others.
        undoLayerCmd(*l, cmd, nullptr);
        if (l->isTextLayer()) l->updatePreview();
    }
}
