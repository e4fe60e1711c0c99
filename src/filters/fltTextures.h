// Filters that draw a generated pattern or texture into the selection
// instead of transforming the layer: tiles, the plasma generators, clouds,
// rocks and plasma. Each is a filter routine (fptrFilter4) over the block of
// the filter driver (FilterUtil4.h); their random draws come from the
// record's seed, so a recorded event replays to the same pixels.
#pragma once

#include <cstdint>
#include <memory>

#include "filters/FilterUtil4.h"
#include "image/channel.h"
#include "image/exUtils.h"

// ---- tiles (sFltObj4) ----
//
// data0.b0 type (0 triangles, 1 squares); data0.b1 colours minus 2 (0 or 1);
// data0.w1 tile width, at least 8; data1..data3 the colours, each alpha
// byte its opacity.
bool fltTiles4(sFlt4Params* params, const void* record, int32_t size);
bool tilesTriangles(sFlt4Params* params, const void* record, int32_t size);
bool tilesSquares(sFlt4Params* params, const void* record, int32_t size);

// ---- plasma generators ----
//
// Midpoint displacement (diamond and square steps) on a power-of-two grid
// that wraps at its edges. Every level restarts the generator from the seed
// with a smaller range. The result depends only on size, seed and
// roughness.
class TPlasma {
public:
    TPlasma();
    virtual ~TPlasma() = default;
    TPlasma(const TPlasma&) = delete;
    TPlasma& operator=(const TPlasma&) = delete;

    // Runs the whole generation; the channel (FSize, at least w x h) stays
    // the generator's. nullptr when a channel cannot be had.
    TChannel* Generate(int32_t w, int32_t h, uint32_t seed, float roughness);

    std::unique_ptr<TChannel> FChannel1;
    SRand FRand{};
    int32_t FSkip = 0, FHalf = 0;
    TPoint FMask{0, 0};
    sSize FSize{0, 0};
    int32_t FRandValue = 0;

protected:
    virtual bool Prepare(int32_t w, int32_t h, uint32_t seed, float roughness);
    virtual void DiamondStep();
    virtual void SquareStep();
    // The seed value v of a starting point as a byte: 0..255 unchanged, above
    // 255 less 256, below 0 plus 255.
    static uint8_t seedByte(int32_t v);
    bool prepareChannel(TChannel& ch);
    void diamondAt(TChannel& ch, int32_t x, int32_t y);
    void squareTopAt(TChannel& ch, int32_t x, int32_t y);
    void squareLeftAt(TChannel& ch, int32_t x, int32_t y);
};

// Three channels, read as blue, green and red.
class TPlasma3 : public TPlasma {
public:
    TPlasma3();
    std::unique_ptr<TChannel> FChannel2, FChannel3;

protected:
    bool Prepare(int32_t w, int32_t h, uint32_t seed, float roughness) override;
    void DiamondStep() override;
    void SquareStep() override;
};

// ---- clouds, rocks and plasma ----

// e[i] = (1 - cos(i pi / 256)) / 2, 256 entries.
const float* cloudEaseTable();

// The put of clouds and plasma for a blend-mode index 0..22 (row by the
// transparency lock); nullptr for any other index.
fptrPixelPut4core cloudsPut(uint32_t blendMode, bool locked);

// Resizes ch to size and fills it row by row with one draw a byte.
bool fillRandomChannel(TChannel& ch, SRand& rnd, const sSize& size);
// One octave of eased value noise over the grid, wrapped at its edges, added
// into the accumulator (w x h) at amplitude.
void addCosineOctave(TChannel& acc, const TChannel& grid, int32_t w, int32_t h, float amplitude);
// A wrapped, brightness-weighted Gaussian smoothing of source into target;
// sigma <= 0 copies. False when the intermediate cannot be had.
bool blurChannelWrapped(TChannel& target, const TChannel& source, float sigma);

// Record sFltObj6: data0 c0, data1 c1, data2 seed, data3.w0 / w1 the texture
// tile size, data4.w0 amount, data4.w1 rocks threshold (0: clouds).
bool fltCloudsRocks4(sFlt4Params* params, const void* record, int32_t size);
bool renderCloudsRocks(sFlt4Params* params, sBGRA c0, sBGRA c1, uint32_t seed, int32_t W, int32_t H,
                       int32_t amount, int32_t T);
// The texture of clouds with options for a w x h tile (w, h at least 1);
// nullptr when a channel cannot be had.
std::unique_ptr<TChannel> makeCloudTexture(uint32_t seed, int32_t w, int32_t h, float k);

// Record sFltObj4: data0 colour A, data1 colour B, data2 seed, data3.w0
// roughness x 256, byte 14 blend mode (low seven bits), byte 15 opacity.
bool fltClouds4(sFlt4Params* params, const void* record, int32_t size);
// Record sFltObj4: data0 seed, byte 4 monochrome, bytes 6-7 roughness x 256,
// byte 8 blend mode, byte 9 opacity.
bool fltPlasma4(sFlt4Params* params, const void* record, int32_t size);
