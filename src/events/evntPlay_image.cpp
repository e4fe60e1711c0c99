// Replay of image pastes, alpha images and mask pastes. Every size these
// packets state is checked against the stream and the document's limits
// before anything is allocated.
#include <algorithm>
#include <cstring>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/layerEvents.h"
#include "document/mask2.h"
#include "events/evntColorRange.h"
#include "events/evntPlayImage.h"
#include "events/evntPlayRead.h"
#include "events/statusRec.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "paint/Stroke.h"
#include "platform/Bytes.h"

bool evLayerHeaderFromBytes(const uint8_t in[72], SQlyHeader& hdr) {
    hdr = SQlyHeader{};
    const uint16_t flags = getLE16(in + 4);
    hdr.flags = flags & ~3u;
    hdr.visible = (flags & 1) != 0;
    hdr.lockTransparent = (flags & 2) != 0;
    hdr.layerMode = in[6];
    hdr.opacity = in[7];
    hdr.imageSize = sSize{int32_t(getLE32(in + 24)), int32_t(getLE32(in + 28))};
    hdr.viewPos = TPoint{int32_t(getLE32(in + 32)), int32_t(getLE32(in + 36))};
    hdr.layerType = in[59];
    return hdr.layerMode < LM_MAX_NUM;
}

namespace {

bool readImageRecord(CEventMngr& m, SEvPlayImage& out, bool bytesName) {
    SEvImageHead head;
    if (!playRec(m, head)) return false;
    out = SEvPlayImage{};
    out.layer = head.layer;
    if (head.extra > 1 || head.bpp != 32) return false;
    if (!evSideOk(head.width) || !evSideOk(head.height)) return false;
    const uint64_t imageBytes = uint64_t(head.width) * uint64_t(head.height) * 4;
    const uint64_t lead = (head.extra ? 72u : 0u) + uint64_t(head.nameLen);
    // The record states its pixels and its rest length; both must agree with
    // the size before the image is made.
    if (uint64_t(head.imageBytes) != imageBytes || uint64_t(head.n) < lead + imageBytes ||
        head.n > m.playRemaining())
        return false;
    const uint32_t start = m.playTopPos;
    if (head.extra) {
        uint8_t raw[72];
        if (!m.playRead(raw, sizeof raw)) return false;
        out.hasHeader = evLayerHeaderFromBytes(raw, out.header);
        if (!out.hasHeader) return false;
    }
    if (bytesName) {
        // An 8-bit name of odd length is padded to a whole word before
        // the pixels.
        out.name.assign(head.nameLen, '\0');
        if (head.nameLen && !m.playRead(out.name.data(), head.nameLen)) return false;
        if ((head.nameLen & 1) != 0 && !m.playSkip(1)) return false;
    } else if (!playName16(m, head.nameLen, out.name)) {
        return false;
    }
    auto image = std::make_unique<TMTC>(int32_t(head.width), int32_t(head.height));
    if (!image->isEnable()) return false;
    const uint32_t row = head.width * 4;
    for (uint32_t y = 0; y < head.height; ++y)
        if (!m.playRead(image->seek(0, int32_t(y)), row)) return false;
    if (!m.playSkip(head.n - (m.playTopPos - start))) return false;
    out.image = std::move(image);
    return true;
}

} // namespace

bool playImageRecord(CEventMngr& m, SEvPlayImage& out) {
    return readImageRecord(m, out, false);
}

bool playImageRecordA(CEventMngr& m, SEvPlayImage& out) {
    return readImageRecord(m, out, true);
}

bool CEventMngr::playImage(uint8_t code) {
    TPaper* paper = ownerPaper;
    if (!paper || code > 5) return false;
    SEvPlayImage rec;
    if (!(code <= 2 ? playImageRecordA(*this, rec) : playImageRecord(*this, rec))) return false;
    TFlowImage* flow = paper->getActiveFlow();
    const SQlyHeader* hdr = rec.hasHeader ? &rec.header : nullptr;
    const TMTC& tc = *rec.image;
    bool ok = false;
    switch (code) {
    case 0:
    case 2:
    case 3:
    case 5: {
        if (code == 2 || code == 5) {
            // An image opened into a layer of another size takes the place
            // of a new layer of its own size.
            const CLayerData* l = paper->getLayerData(rec.layer);
            if (!l || !l->imageTC) return false;
            if (l->imageTC->imageSize.x != tc.m_dwWidth || l->imageTC->imageSize.y != tc.m_dwHeight) {
                if (paper->CreateLayer(0, tc.m_dwWidth, tc.m_dwHeight, LM_STD, 255, true) != 0) return false;
                paper->layers().deleteAt(1);
                if (flow) flow->changeSize(false);
            }
        }
        ok = code <= 2 ? paper->eventLayerPasteA(flow, rec.layer, tc, hdr, rec.name, false)
                       : paper->eventLayerPaste(flow, rec.layer, tc, hdr, rec.name, false);
        break;
    }
    case 1:
        ok = paper->eventPasteNewLayerA(flow, tc, hdr, rec.name, false);
        break;
    case 4:
        ok = paper->eventPasteNewLayer(flow, tc, hdr, rec.name, false);
        break;
    default:
        return false;
    }
    playUpdt |= updtRefresh | updtPreview;
    return ok;
}

// ---------------------------------------------------------------------------
// Alpha images

namespace {

// The unpacked box laid into the flow alpha at its place, clipped to it.
void putAlphaBox(TChannel& alpha, const std::vector<uint8_t>& bytes, const SEvBox& box) {
    // The packed record's fields are copied out before any arithmetic.
    const int64_t bx = box.x, by = box.y, bw = box.w, bh = box.h;
    const int64_t x0 = std::max<int64_t>(bx, 0), y0 = std::max<int64_t>(by, 0);
    const int64_t x1 = std::min<int64_t>(bx + bw, alpha.m_dwWidth);
    const int64_t y1 = std::min<int64_t>(by + bh, alpha.m_dwHeight);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
            *alpha.seek(int32_t(x), int32_t(y)) = bytes[size_t((y - by) * bw + (x - bx))];
}

// Reads the packed area of an alpha packet, binds the flow image to the
// layer and lays the area into its cleared alpha.
bool playAlphaArea(CEventMngr& m, TPaper& paper, uint16_t layer, const SEvBox& box, uint32_t n,
                   uint32_t rawSize, uint32_t packedSize) {
    if (uint64_t(packedSize) > n || n > m.playRemaining()) return false;
    const uint32_t end = m.playTopPos + n;
    std::vector<uint8_t> bytes;
    if (!playUnpackBox(m, packedSize, rawSize, box.w, box.h, bytes)) return false;
    if (!m.playSkip(end - m.playTopPos)) return false;
    TFlowImage* flow = paper.getActiveFlow();
    if (!flow || !paper.getLayerData(layer)) return false;
    // False also when the layer was bound already.
    paper.SetFlow(*flow, layer, false);
    if (flow->m_layerIdx != layer || !flow->m_alpha) return false;
    flow->clearAlpha();
    putAlphaBox(*flow->m_alpha, bytes, box);
    return true;
}

} // namespace

bool CEventMngr::playAlpha(uint8_t code) {
    TPaper* paper = ownerPaper;
    if (!paper) return false;
    TFlowImage* flow = paper->getActiveFlow();
    bool ok = false;
    switch (code) {
    case 0:
    case 1:
    case 4:
    case 17: {
        SEvAlphaHead h;
        if (!playRec(*this, h)) return false;
        if (!playAlphaArea(*this, *paper, h.layer, h.box, h.n, h.rawSize, h.packedSize)) return false;
        if (code == 0 || code == 4) ok = paper->__eventSeedFill_Old(flow, h.layer, code == 4);
        if (code == 1)
            ok = h.value[0] <= matAnd && paper->__eventMagicWand_Old(flow, h.layer, eMaskAddType(h.value[0]));
        // The selection is made on the layer the alpha was laid into, with
        // the combine mode held when it was recorded (never the keys held
        // during the replay).
        if (code == 17)
            ok = h.value[0] <= matAnd &&
                 paper->eventSelectText(flow, h.layer, eMaskAddType(h.value[0]), false);
        break;
    }
    case 2:
    case 3:
    case 5: {
        SEvAlphaHeadEx h;
        if (!playRec(*this, h)) return false;
        if (!playAlphaArea(*this, *paper, h.layer, h.box, h.n, h.rawSize, h.packedSize)) return false;
        const sPos pos{h.pt[0].x, h.pt[0].y};
        const sSize size{h.pt[1].x, h.pt[1].y};
        if (!evSideOk(size.x) || !evSideOk(size.y)) return false;
        if (code == 3)
            ok = h.value[0] <= matAnd &&
                 paper->__eventMagicWandEx(flow, h.layer, eMaskAddType(h.value[0]), pos, size);
        else
            ok = paper->__eventSeedFillEx(flow, h.layer, code == 5, pos, size);
        break;
    }
    case 33: {
        SEvAlphaPaste h;
        if (!playRec(*this, h)) return false;
        std::string name;
        if (!playName16(*this, h.nameLen, name)) return false;
        if (h.kind != 33 && h.kind != 7) return false;
        if (uint64_t(h.packedSize) > h.n || h.n > playRemaining()) return false;
        const uint32_t end = playTopPos + h.n;
        // The mask keeps the packed area where it stood in the pasted image.
        if (h.box.x < 0 || h.box.y < 0 || !evSideOk(int64_t(h.box.x) + h.box.w) ||
            !evSideOk(int64_t(h.box.y) + h.box.h))
            return false;
        std::vector<uint8_t> bytes;
        if (!playUnpackBox(*this, h.packedSize, h.rawSize, h.box.w, h.box.h, bytes)) return false;
        if (!playSkip(end - playTopPos)) return false;
        TChannel ch(h.box.x + h.box.w, h.box.y + h.box.h);
        if (!ch.isEnable()) return false;
        for (int32_t y = 0; y < ch.m_dwHeight; ++y) std::memset(ch.seek(0, y), 0, size_t(ch.m_dwWidth));
        putAlphaBox(ch, bytes, h.box);
        ok = paper->eventPasteMask(evIndex16(h.mask), &ch, TPoint{h.pos.x, h.pos.y}, name, false);
        break;
    }
    case 32: {
        SEvAlphaHead h;
        if (!playRec(*this, h)) return false;
        ok = playColorRangeAlpha(*this, h);
        break;
    }
    case 16: {
        // Text of the older builds: its glyphs come as an alpha area and are
        // painted in the pen's colour into the layer active at that point.
        SEvAlphaHead h;
        if (!playRec(*this, h)) return false;
        if (!playStroke) return false;
        if (!playAlphaArea(*this, *paper, h.layer, h.box, h.n, h.rawSize, h.packedSize)) return false;
        const int32_t active = paper->ActiveLayer();
        playStroke->SetDrawLayer(active);
        ok = paper->eventDrawTextOld(active, *playStroke, sBox{h.box.x, h.box.y, h.box.w, h.box.h}, false);
        break;
    }
    default:
        return false;
    }
    if (!ok) return false;
    const bool ants = code == 1 || code == 3 || code == 17 || code == 32 || code == 33;
    playUpdt |= ants ? updtAnts : updtRefresh;
    return true;
}
