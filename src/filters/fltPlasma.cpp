// The plasma generators: diamond-square midpoint displacement on a grid
// that wraps at its edges, one channel or three.
#include <algorithm>
#include <cmath>

#include "filters/fltTextures.h"
#include "image/vtc.h"

namespace {

// The smallest power of two not below v (1 for v <= 1).
int32_t powerOfTwoAtLeast(int32_t v) {
    // Counting the bits of v - 1 keeps exact powers: 4 gives 3, two bits and 4 again, while 5
    // gives 4, three bits and 8.
    uint32_t n = v > 1 ? uint32_t(v - 1) : 0u;
    int32_t bits = 0;
    while (n != 0) {
        n >>= 1;
        ++bits;
    }
    return int32_t(1) << bits;
}

uint8_t clampByte(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}

int32_t avg4(int32_t a, int32_t b, int32_t c, int32_t d) {
    return (a + b + c + d + 2) >> 2;
}

} // namespace

TPlasma::TPlasma() : FChannel1(std::make_unique<TChannel>()) {}

TPlasma3::TPlasma3() : FChannel2(std::make_unique<TChannel>()), FChannel3(std::make_unique<TChannel>()) {}

// Wraps a value past either end instead of clamping it, so a strong deviation lands at the far
// side: -1 becomes 254 and 256 becomes 0.
uint8_t TPlasma::seedByte(int32_t v) {
    if (v < 0) return uint8_t(255 + v);
    if (v > 255) return uint8_t(v - 256);
    return uint8_t(v);
}

bool TPlasma::prepareChannel(TChannel& ch) {
    if (!ch.Resize(FSize.x, FSize.y) || !ch.isEnable()) return false;
    // The fill shows through on narrow grids: at 8 x 2 the pass with step 4 has no rows, so the
    // next one averages points that still hold 128.
    ch.PixelFill(128);
    return true;
}

bool TPlasma::Prepare(int32_t w, int32_t h, uint32_t seed, float roughness) {
    FSize = {powerOfTwoAtLeast(w), powerOfTwoAtLeast(h)};
    FMask = {FSize.x - 1, FSize.y - 1};
    // Generate halves the step before its first pass, so on a square grid the first cells have
    // exactly the four points seeded below as corners.
    FSkip = std::max(FSize.x, FSize.y);
    FHalf = FSkip >> 1;
    if (!prepareChannel(*FChannel1)) return false;
    FRandValue = int32_t(std::trunc(roughness + 0.5f));
    initRand(FRand, seed, -FRandValue, FRandValue);
    const TPoint pts[4] = {{0, 0}, {FSize.x >> 1, 0}, {0, FSize.y >> 1}, {FSize.x >> 1, FSize.y >> 1}};
    for (const TPoint& q : pts) *FChannel1->seek(q.x, q.y) = seedByte(128 + nextRand(FRand));
    return true;
}

bool TPlasma3::Prepare(int32_t w, int32_t h, uint32_t seed, float roughness) {
    FSize = {powerOfTwoAtLeast(w), powerOfTwoAtLeast(h)};
    FMask = {FSize.x - 1, FSize.y - 1};
    FSkip = std::max(FSize.x, FSize.y);
    FHalf = FSkip >> 1;
    if (!prepareChannel(*FChannel1) || !prepareChannel(*FChannel2) || !prepareChannel(*FChannel3))
        return false;
    FRandValue = int32_t(std::trunc(roughness + 0.5f));
    initRand(FRand, seed, -FRandValue, FRandValue);
    const TPoint pts[4] = {{0, 0}, {FSize.x >> 1, 0}, {0, FSize.y >> 1}, {FSize.x >> 1, FSize.y >> 1}};
    // Each point takes one draw per channel from the shared generator; another loop order would
    // give the channels other values for the same seed.
    for (const TPoint& q : pts)
        for (TChannel* ch : {FChannel1.get(), FChannel2.get(), FChannel3.get()})
            *ch->seek(q.x, q.y) = seedByte(128 + nextRand(FRand));
    return true;
}

void TPlasma::diamondAt(TChannel& ch, int32_t x, int32_t y) {
    const int32_t s = FSkip, h = FHalf;
    const int32_t xs = (x + s) & FMask.x, ys = (y + s) & FMask.y;
    const int32_t v = avg4(ch.getColor(x, y), ch.getColor(xs, y), ch.getColor(x, ys), ch.getColor(xs, ys));
    *ch.seek((x + h) & FMask.x, (y + h) & FMask.y) = clampByte(nextRand(FRand) + v);
}

void TPlasma::squareTopAt(TChannel& ch, int32_t x, int32_t y) {
    const int32_t s = FSkip, h = FHalf;
    const int32_t xs = (x + s) & FMask.x, xh = (x + h) & FMask.x, yh = (y + h) & FMask.y;
    // The centre above the edge wraps in the top row: y 0 with h 2 on a height of 8 gives 6.
    // DiamondStep must therefore have covered the whole grid first.
    const int32_t ym = (y + FSize.y - h) & FMask.y;
    const int32_t v = avg4(ch.getColor(xh, ym), ch.getColor(x, y), ch.getColor(xs, y), ch.getColor(xh, yh));
    *ch.seek(xh, y) = clampByte(nextRand(FRand) + v);
}

void TPlasma::squareLeftAt(TChannel& ch, int32_t x, int32_t y) {
    const int32_t s = FSkip, h = FHalf;
    const int32_t ys = (y + s) & FMask.y, xh = (x + h) & FMask.x, yh = (y + h) & FMask.y;
    const int32_t xm = (x + FSize.x - h) & FMask.x;
    const int32_t v = avg4(ch.getColor(x, ys), ch.getColor(x, y), ch.getColor(xm, yh), ch.getColor(xh, yh));
    *ch.seek(x, yh) = clampByte(nextRand(FRand) + v);
}

void TPlasma::DiamondStep() {
    for (int32_t y = 0, r = 0; r < FSize.y / FSkip; ++r, y += FSkip)
        for (int32_t x = 0, c = 0; c < FSize.x / FSkip; ++c, x += FSkip) diamondAt(*FChannel1, x, y);
}

// A cell sets the midpoints of its top and left edges only; its right and bottom ones belong to
// the neighbours, across the wrap too.
void TPlasma::SquareStep() {
    for (int32_t y = 0, r = 0; r < FSize.y / FSkip; ++r, y += FSkip)
        for (int32_t x = 0, c = 0; c < FSize.x / FSkip; ++c, x += FSkip) {
            squareTopAt(*FChannel1, x, y);
            squareLeftAt(*FChannel1, x, y);
        }
}

void TPlasma3::DiamondStep() {
    for (int32_t y = 0, r = 0; r < FSize.y / FSkip; ++r, y += FSkip)
        for (int32_t x = 0, c = 0; c < FSize.x / FSkip; ++c, x += FSkip)
            for (TChannel* ch : {FChannel1.get(), FChannel2.get(), FChannel3.get()}) diamondAt(*ch, x, y);
}

void TPlasma3::SquareStep() {
    for (int32_t y = 0, r = 0; r < FSize.y / FSkip; ++r, y += FSkip)
        for (int32_t x = 0, c = 0; c < FSize.x / FSkip; ++c, x += FSkip) {
            // The three top draws come before the left ones; this order is part of what a seed
            // produces.
            for (TChannel* ch : {FChannel1.get(), FChannel2.get(), FChannel3.get()}) squareTopAt(*ch, x, y);
            for (TChannel* ch : {FChannel1.get(), FChannel2.get(), FChannel3.get()}) squareLeftAt(*ch, x, y);
        }
}

// Null when the channels cannot be prepared, otherwise the first channel, which this object goes
// on owning.
TChannel* TPlasma::Generate(int32_t w, int32_t h, uint32_t seed, float roughness) {
    if (!Prepare(w, h, seed, roughness)) return nullptr;
    const long double sqrt2 = std::sqrt(2.0L);
    do {
        FSkip = int32_t(uint32_t(FSkip) >> 1);
        FHalf = int32_t(uint32_t(FHalf) >> 1);
        // A 1 x 1 grid has no cells to divide: its one value is the seed's.
        if (FSkip == 0) break;
        // The range shrinks with the step: at roughness 1, step 128 gives R = 91 for the centres,
        // and dividing by the root of two again gives 64 for the edges.
        int32_t R = int32_t(std::trunc(FSkip * (long double)roughness / sqrt2 + 0.5L));
        FRandValue = R;
        initRand(FRand, seed, -R, R);
        DiamondStep();
        R = int32_t(std::trunc(R / sqrt2 + 0.5L));
        FRandValue = R;
        initRand(FRand, seed, -R, R);
        SquareStep();
    } while (FSkip > 2);
    return FChannel1.get();
}
