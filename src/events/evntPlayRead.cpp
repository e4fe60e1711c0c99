// Reading the variable parts of packets at the play position.
#include "events/evntPlayRead.h"

#include <algorithm>
#include <cmath>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/qsiFile.h"

#include "image/vorsaWrap.h"
#include "platform/TextConv.h"

static_assert(EV_PLAY_MAX_LAYER_SIDE == LAYER_FILE_MAX_SIDE,
              "a replay makes no layer a document cannot save");

bool playName16(CEventMngr& m, uint32_t len, std::string& out) {
    if (len > m.playRemaining()) return false;
    std::vector<uint8_t> bytes(len);
    if (!m.playRead(bytes.data(), len)) return false;
    out = utf16leToUtf8(bytes.data(), bytes.size());
    return true;
}

bool playName(CEventMngr& m, bool utf16, uint32_t len, std::string& out) {
    if (utf16) return playName16(m, len, out);
    if (len > m.playRemaining()) return false;
    std::vector<uint8_t> bytes(len);
    if (!m.playRead(bytes.data(), len)) return false;
    out = cp932ToUtf8(bytes.data(), bytes.size());
    return true;
}

bool playObjName(CEventMngr& m, bool utf16, SEvObjName& head, std::string& out) {
    return playRec(m, head) && playName(m, utf16, head.len, out);
}

bool playIndexList(CEventMngr& m, uint32_t count, std::vector<int32_t>& out) {
    if (uint64_t(count) * 2 > m.playRemaining()) return false;
    std::vector<uint16_t> raw(count);
    if (!m.playRead(raw.data(), count * 2)) return false;
    out.assign(raw.begin(), raw.end());
    return true;
}

bool playPoints(CEventMngr& m, uint32_t count, std::vector<sFPos>& out) {
    if (uint64_t(count) * sizeof(SEvPoint) > m.playRemaining()) return false;
    std::vector<SEvPoint> raw(count);
    if (!m.playRead(raw.data(), uint32_t(count * sizeof(SEvPoint)))) return false;
    out.clear();
    out.reserve(count);
    for (const SEvPoint& p : raw) out.push_back(evFPos(p));
    return true;
}

bool playUnpackBox(CEventMngr& m, uint32_t packedLen, uint32_t rawSize, int32_t w, int32_t h,
                   std::vector<uint8_t>& out) {
    if (!evSideOk(w) || !evSideOk(h) || uint64_t(rawSize) != uint64_t(w) * uint64_t(h)) return false;
    if (packedLen == 0 || packedLen > m.playRemaining()) return false;
    std::vector<uint8_t> packed(packedLen);
    if (!m.playRead(packed.data(), packedLen)) return false;
    out.assign(rawSize, 0);
    return vdllDecompress(packed.data(), packedLen, out.data(), rawSize);
}

namespace {

bool layerSideOk(int64_t v) {
    return v <= EV_PLAY_MAX_LAYER_SIDE;
}

// The side a resolution change gives a layer image: floor(v x s + 0.5) with
// s a Single, as the resampling computes it.
int64_t scaledSide(int32_t v, float s) {
    return int64_t(std::floor((long double)v * s + 0.5L));
}

} // namespace

bool playLayersFit(const TPaper& paper) {
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        const CLayerData* l = paper.getLayerData(i);
        if (l && l->imageTC &&
            (!layerSideOk(l->imageTC->imageSize.x) || !layerSideOk(l->imageTC->imageSize.y)))
            return false;
    }
    return true;
}

bool playResolutionFits(const TPaper& paper, int32_t w, int32_t h) {
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        const CLayerData* l = paper.getLayerData(i);
        // A layer without an image or a view is not rebuilt (the change fails).
        if (!l || !l->imageTC || l->viewSize.x <= 0 || l->viewSize.y <= 0) continue;
        const float sx = float(w) / float(l->viewSize.x), sy = float(h) / float(l->viewSize.y);
        if (!layerSideOk(scaledSide(l->imageTC->imageSize.x, sx)) ||
            !layerSideOk(scaledSide(l->imageTC->imageSize.y, sy)))
            return false;
    }
    return true;
}

bool playResizeFits(const TPaper& paper, int32_t w, int32_t h, int32_t anchor) {
    const TPoint offset = TPaper::calcAnchorOffset(sSize{w, h}, paper.paperSize(), anchor);
    // Old paper coordinates, in 64 bits: a layer rectangle reaches far.
    const int64_t cx0 = -int64_t(offset.x), cy0 = -int64_t(offset.y);
    const int64_t cx1 = cx0 + w, cy1 = cy0 + h;
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        const CLayerData* l = paper.getLayerData(i);
        if (!l || !l->imageTC) continue;
        const int64_t x0 = -int64_t(l->viewPos.x), y0 = -int64_t(l->viewPos.y);
        const int64_t x1 = x0 + l->imageTC->imageSize.x, y1 = y0 + l->imageTC->imageSize.y;
        if (!layerSideOk(std::max(cx1, x1) - std::min(cx0, x0)) ||
            !layerSideOk(std::max(cy1, y1) - std::min(cy0, y0)))
            return false;
    }
    return true;
}

bool playRotateFits(const TPaper& paper, int32_t index, float angle) {
    if (!std::isfinite(angle)) return false;
    const CLayerData* l = paper.getLayerData(index);
    // A layer that is not there, or has no image, is the operation's to refuse.
    if (!l || !l->imageTC) return true;
    const sSize p = paper.paperSize();
    sRect r;
    l->getLayerRect(r);
    // The corners turned about the paper's centre, either way round (the
    // margin covers the fixed-point rounding of the turn itself).
    const double t = double(angle) * 3.14159265358979323846 / 180.0;
    const double c = std::fabs(std::cos(t)), s = std::fabs(std::sin(t));
    const double half[2] = {p.x / 2.0, p.y / 2.0};
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    for (const double x : {double(r.x0), double(r.x1)}) {
        for (const double y : {double(r.y0), double(r.y1)}) {
            const double dx = x - half[0], dy = y - half[1];
            // The turn works on the corners, and on them less the centre,
            // in 16.16 fixed point.
            if (std::fabs(x) >= 32768.0 || std::fabs(y) >= 32768.0 || std::fabs(dx) >= 32768.0 ||
                std::fabs(dy) >= 32768.0)
                return false;
            for (const double sign : {-1.0, 1.0}) {
                const double tx = dx * c - sign * dy * s, ty = sign * dx * s + dy * c;
                lo[0] = std::min(lo[0], tx), hi[0] = std::max(hi[0], tx);
                lo[1] = std::min(lo[1], ty), hi[1] = std::max(hi[1], ty);
            }
        }
    }
    // Along each axis the new image spans the paper and the turned corners.
    for (int k = 0; k < 2; ++k) {
        const double paperSide = 2 * half[k];
        const double side = std::max(paperSide, std::max(hi[k], half[k]) - std::min(lo[k], -half[k]));
        if (side + 4 > double(EV_PLAY_MAX_LAYER_SIDE)) return false;
    }
    return true;
}
