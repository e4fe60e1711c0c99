#include "paint/penTC.h"

#include <cmath>

namespace {

// A work image wider than this would never be asked for by a pen (widths stop
// at 500); the limit only keeps a hostile radius from overflowing the box.
constexpr float kMaxRadius = 1.0e6f;

} // namespace

void CPenTC::clear() {
    center = {0.0f, 0.0f};
    iszR = {0, 0};
    fszR = {0.0f, 0.0f};
    fracOfs = {0.0f, 0.0f};
}

bool CPenTC::init(const TMTC& source, float x, float y, float radius) {
    if (!(radius >= 0.0f && radius <= kMaxRadius) || !std::isfinite(x) || !std::isfinite(y) ||
        std::fabs(x) > 1.0e9f || std::fabs(y) > 1.0e9f)
        return false;
    fszR = {radius, radius};
    const int32_t half = static_cast<int32_t>(std::ceil(radius)) + 3;
    iszR = {half, half};
    center = {x, y};
    const int32_t side = 2 * half + 1;
    imgBox = {static_cast<int32_t>(Trunc(x)) - half, static_cast<int32_t>(Trunc(y)) - half, side, side};
    fracOfs = {x - std::floor(x), y - std::floor(y)};
    if (!Resize(side, side)) return false;
    for (int32_t j = 0; j < side; ++j) {
        sBGRA* row = pixelAt(0, j);
        for (int32_t i = 0; i < side; ++i) row[i].all = source.PixelGet(imgBox.x + i, imgBox.y + j);
    }
    return true;
}

bool CPenTC::getOffset(sPos& offset, float radius) const {
    if (!(radius <= kMaxRadius)) return false;
    if (std::ceil(radius) > float(iszR.x)) return false;
    const int32_t o = iszR.x - static_cast<int32_t>(std::ceil(radius - fracOfs.x));
    offset.x = o > 0 ? o : 0;
    offset.y = offset.x;
    return true;
}

bool CPenTC::getOffset(sPos& offset, const sFXSize& size) const {
    if (fixToInt(size.x) > iszR.x || fixToInt(size.y) > iszR.y) return false;
    const int64_t fx = int64_t(size.x) - int64_t(floatToFix(fracOfs.x));
    const int64_t fy = int64_t(size.y) - int64_t(floatToFix(fracOfs.y));
    // Ceiling of a 16.16 value in whole pixels, on 64 bits so no size overflows.
    auto ceilFix = [](int64_t v) { return static_cast<int32_t>((v + 65535) >> 16); };
    const int32_t ox = iszR.x - ceilFix(fx);
    const int32_t oy = iszR.y - ceilFix(fy);
    offset.x = ox > 0 ? ox : 0;
    offset.y = oy > 0 ? oy : 0;
    return true;
}
