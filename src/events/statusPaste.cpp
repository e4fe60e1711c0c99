// Layers staged for a multi-layer paste: each layer's attributes, name, text
// and the used part of its image go into the stream as status records before
// the paste packet that adds them.
#include <algorithm>
#include <cstring>

#include "document/Layer.h"
#include "events/evntMngr.h"
#include "events/statusRec.h"
#include "image/TrueCnvs.h"
#include "image/layerModes.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"
#include "platform/TextConv.h"

// Turns the layers of a paste into self-contained byte records and writes each as one status
// packet. writePasteLayers takes the layers in the given order, sends the characters of a text
// layer first, then has makePasteLayerRec build the layer's record in a buffer reused from layer
// to layer. That record is a fixed head followed by attributes, name, an optional text block and
// the pixels, which stagedRect crops to the part worth sending. The flag enbPasteLayers is set
// only once the whole list has been written.
SEvLayerAttr makeLayerAttrRec(const CLayerData& layer) {
    SEvLayerAttr r{};
    r.idx = uint16_t(layer.index);
    r.mode = uint8_t(layer.FLayerMode);
    r.opacity = layer.FOpacity;
    r.flags = uint16_t((layer.FVisible ? EV_LAYER_VISIBLE : 0) |
                       (layer.FLockTransparent ? EV_LAYER_LOCK_TRANSPARENT : 0) |
                       (layer.FClipped ? EV_LAYER_CLIPPED : 0) | (layer.ditherEnable ? EV_LAYER_DITHER : 0));
    return r;
}

SEvLayerAttrEx makeLayerAttrExRec(const CLayerData& layer) {
    SEvLayerAttrEx r{};
    r.attr = makeLayerAttrRec(layer);
    r.dither = layer.dither;
    r.layerType = uint8_t(layer.FLayerType);
    r.ditherRand = layer.dizRand.seed;
    return r;
}

namespace {

void append(std::vector<uint8_t>& out, const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// The part of img a staged layer carries: every pixel that differs from what
// a new layer of blend mode lm holds, which is what the player starts from.
// The colour under a transparent pixel counts as much as a visible one: a
// later mask fill shows it. False when no pixel differs.
bool stagedRect(const CBlockVMTC& img, uint32_t lm, sRect& r) {
    // Compared as whole 32-bit values below, so a pixel with zero alpha but another colour still
    // counts as used.
    sBGRA fresh = getLayerModeBgColor(lm);
    fresh.A = 0;
    bool found = false;
    auto grow = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        // The first hit replaces r outright; joining it with the caller's value would stretch
        // every result to include 0,0. Right and bottom are exclusive.
        if (!found) {
            r = sRect{x0, y0, x1, y1};
            found = true;
            return;
        }
        r = sRect{std::min(r.x0, x0), std::min(r.y0, y0), std::max(r.x1, x1), std::max(r.y1, y1)};
    };
    const int32_t u = img.BLOCK_UNIT;
    for (int32_t row = 0; row < img.repSize.y; ++row)
        for (int32_t col = 0; col < img.repSize.x; ++col) {
            const SBlockPack* p = img.blockAt(col, row);
            const int32_t tx = col * u, ty = row * u;
            // Tiles on the right and bottom edges are clipped to the image: with a unit of 128 and
            // a width of 300, the third column starts at 256 and is 44 wide.
            const int32_t w = std::min(img.imageSize.x - tx, u), h = std::min(img.imageSize.y - ty, u);
            if (!p || w <= 0 || h <= 0) continue;
            // A block without committed pixels is one flat colour, so a single comparison settles
            // the whole clipped tile.
            if (!p->commit) {
                if (p->bgCol.all != fresh.all) grow(tx, ty, tx + w, ty + h);
                continue;
            }
            for (int32_t y = ty; y < ty + h; ++y)
                for (int32_t x = tx; x < tx + w; ++x)
                    if (img.tilePixel(*p, x, y)->all != fresh.all) grow(x, y, x + 1, y + 1);
        }
    return found;
}

} // namespace

bool makePasteLayerRec(const CLayerData& layer, std::vector<uint8_t>& out) {
    out.clear();
    if (!layer.imageTC) return false;
    const CBlockVMTC& img = *layer.imageTC;
    sRect r{0, 0, 0, 0};
    const bool used = stagedRect(img, uint32_t(layer.FLayerMode), r) && r.x1 > r.x0 && r.y1 > r.y0;
    const int32_t w = used ? r.x1 - r.x0 : 0, h = used ? r.y1 - r.y0 : 0;
    // Computed in 64 bits, since 40000 x 40000 x 4 is 6.4 billion and would wrap in 32; the size
    // test below relies on the true value.
    const uint64_t imageBytes = uint64_t(w) * uint64_t(h) * 4;
    const std::vector<uint8_t> name = evTextBytes(utf8ToUtf16(layer.title));
    const bool text = layer.isTextLayer();
    const uint64_t body =
        name.size() + sizeof(SEvLayerAttrEx) + (text ? sizeof(SEvPasteText) : 0) + imageBytes;
    // The head stores the name length in 16 bits and the other sizes in 32, so anything larger is
    // refused before the casts that follow.
    if (name.size() > 0xFFFF || body > 0x7FFFFFF0u) return false;

    SEvPasteLayerHead head{};
    head.idx = uint16_t(layer.index);
    head.width = w;
    head.height = h;
    head.bpp = 32;
    head.version = 1;
    // Counts the bytes after the head, padding included; the packet's second part has exactly this
    // length.
    head.n = evRoundEven(uint32_t(body));
    head.nameLen = uint16_t(name.size());
    head.imageBytes = uint32_t(imageBytes);
    head.layerWidth = img.imageSize.x;
    head.layerHeight = img.imageSize.y;
    head.origin = SEvPoint{used ? r.x0 : 0, used ? r.y0 : 0};
    head.viewPos = SEvPoint{layer.viewPos.x, layer.viewPos.y};
    head.sheetColor = uint8_t(layer.FSheetColor.SheetColor);
    head.customSheetColor = layer.FSheetColor.CustomSheetColor;
    out.reserve(sizeof head + head.n);
    append(out, &head, sizeof head);
    SEvLayerAttrEx attr = makeLayerAttrExRec(layer);
    // The link index travels in a field that makeLayerAttrExRec leaves at zero.
    attr.resv0 = uint32_t(layer.linkIndex);
    append(out, &attr, sizeof attr);
    append(out, name.data(), name.size());
    if (text) {
        SEvPasteText t{};
        t.pos = SEvPoint{layer.FTextDstPos.x, layer.FTextDstPos.y};
        t.box = SEvBox{layer.FTextBox.x, layer.FTextBox.y, layer.FTextBox.w, layer.FTextBox.h};
        // Without a text list the data stays zero, but the block is still written, because the
        // body size already counted it.
        if (layer.FTextList) t.data = makeFontAttr2(layer.index, *layer.FTextList, 0);
        append(out, &t, sizeof t);
    }
    if (used) {
        TMTC box(w, h);
        if (!box.isEnable()) return false;
        CopyToEx(img, box, sPos{0, 0}, sBox{r.x0, r.y0, w, h});
        // Rows are added one at a time at exactly w * 4 bytes, so no row padding of the bitmap
        // reaches the stream.
        for (int32_t y = 0; y < h; ++y) append(out, box.seek(0, y), size_t(w) * 4);
    }
    // Fills whatever evRoundEven added to the body with zeros.
    out.resize(sizeof head + head.n, 0);
    return true;
}

bool CEventMngr::writePasteLayers(const std::vector<const CLayerData*>& layers) {
    // Outside recording there is nothing to write, which counts as success.
    if (curStatus != esRecording) return true;
    std::vector<uint8_t> rec;
    for (const CLayerData* layer : layers) {
        if (!layer) return false;
        if (layer->isTextLayer() && layer->FTextList) {
            for (int32_t i = 0; i < layer->FTextList->Count(); ++i)
                if (!writeFontText2(styledCharOf(*layer->FTextList->getTextData(i)), EVS_FONT_TEXT2_PASTE))
                    return false;
        }
        if (!makePasteLayerRec(*layer, rec)) return false;
        if (!writeStatusPacket(EVG_STATUS, EVS_PASTE_LAYER, rec.data(), uint32_t(sizeof(SEvPasteLayerHead)),
                               rec.data() + sizeof(SEvPasteLayerHead),
                               uint32_t(rec.size() - sizeof(SEvPasteLayerHead))))
            return false;
    }
    evEnbStat.include(enbPasteLayers);
    return true;
}
