// The packer on 32 x 32 BGRA tiles as layers store them, and the PNG, JPEG
// and 24-bit BMP readers of picture files; the PNG reader beside a bare
// libpng decode and the BMP reader beside a plain conversion loop over the
// same file (ratio above 1: ours faster).
#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/vorsa/bgr24Rows.h"
#include "platform/vorsa/vorsa.h"
#include "support/anchorPair.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kSide = 1024;
constexpr size_t kTileBytes = 32 * 32 * 4;

// A painted picture: a soft two-colour gradient with strokes of another
// colour and a little noise, fully opaque, B, G, R, A top-down.
const Bytes& painting() {
    static const Bytes img = [] {
        Bytes b(size_t(kSide) * kSide * 4);
        std::mt19937 rng(1234);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                uint8_t* p = &b[(size_t(y) * kSide + x) * 4];
                const double t = double(x + y) / (2 * kSide);
                const bool stroke = std::fabs(std::sin(x * 0.02) * 200 + 512 - y) < 12;
                const int n = int(rng() % 5) - 2;
                p[0] = uint8_t(std::clamp(int(stroke ? 40 : 230 - 150 * t) + n, 0, 255));
                p[1] = uint8_t(std::clamp(int(stroke ? 60 : 120 + 60 * t) + n, 0, 255));
                p[2] = uint8_t(std::clamp(int(stroke ? 200 : 40 + 180 * t) + n, 0, 255));
                p[3] = 255;
            }
        }
        return b;
    }();
    return img;
}

// The picture cut into tiles, each tile's rows one after the other.
const std::vector<Bytes>& tiles() {
    static const std::vector<Bytes> t = [] {
        std::vector<Bytes> out;
        const Bytes& img = painting();
        for (int ty = 0; ty < kSide; ty += 32) {
            for (int tx = 0; tx < kSide; tx += 32) {
                Bytes tile(kTileBytes);
                for (int y = 0; y < 32; ++y)
                    std::memcpy(&tile[size_t(y) * 128], &img[(size_t(ty + y) * kSide + tx) * 4], 128);
                out.push_back(std::move(tile));
            }
        }
        return out;
    }();
    return t;
}

void* grow(void* block, size_t n) {
    return std::realloc(block, n);
}

Bytes packTile(const Bytes& tile) {
    uint8_t* buffer = nullptr;
    uint32_t capacity = 0;
    VDllCompressParam param{nullptr, nullptr, grow, 0};
    vdllPack(tile.data(), uint32_t(tile.size()), &buffer, &capacity, &param);
    Bytes out(buffer, buffer + param.result);
    std::free(buffer);
    return out;
}

void setRate(benchmark::State& state, double units, const char* name) {
    state.counters[name] = benchmark::Counter(units, benchmark::Counter::kIsRate);
}

void BM_PackTile(benchmark::State& state) {
    const auto& t = tiles();
    uint32_t capacity = 2 * kTileBytes;
    auto* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    size_t i = 0, packed = 0;
    for (auto _ : state) {
        VDllCompressParam param{nullptr, nullptr, grow, 0};
        vdllPack(t[i].data(), kTileBytes, &buffer, &capacity, &param);
        packed += param.result;
        benchmark::DoNotOptimize(buffer);
        i = (i + 1) % t.size();
    }
    std::free(buffer);
    setRate(state, double(state.iterations()) * kTileBytes / 1e6, "MB/s");
    state.counters["packed/raw"] = double(packed) / (double(state.iterations()) * kTileBytes);
}
BENCHMARK(BM_PackTile);

void BM_UnpackTile(benchmark::State& state) {
    const auto& t = tiles();
    std::vector<Bytes> packed;
    for (const Bytes& tile : t) packed.push_back(packTile(tile));
    Bytes out(kTileBytes);
    size_t i = 0;
    for (auto _ : state) {
        const VDllErr e = vdllUnpack(packed[i].data(), uint32_t(packed[i].size()), out.data(), kTileBytes);
        benchmark::DoNotOptimize(e);
        i = (i + 1) % packed.size();
    }
    setRate(state, double(state.iterations()) * kTileBytes / 1e6, "MB/s");
}
BENCHMARK(BM_UnpackTile);

void pngWrite(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void pngFlush(png_structp) {}

// The painting as an RGB PNG at libpng's default settings, as most
// programs write them.
const Bytes& pngFile() {
    static const Bytes file = [] {
        Bytes out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, pngWrite, pngFlush);
        png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER); // drops the alpha byte of the rows
        const Bytes& img = painting();
        for (int y = 0; y < kSide; ++y)
            png_write_row(png, const_cast<png_bytep>(&img[size_t(y) * kSide * 4]));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return out;
    }();
    return file;
}

const Bytes& jpegFile() {
    static const Bytes file = [] {
        const BITMAPINFOHEADER h{40,   kSide, -kSide, 1, 32, BI_RGB, uint32_t(kSide * kSide * 4),
                                 2834, 2834,  0,      0};
        const VDllJpegParam param{90, 0, {0, 0}};
        uint8_t* out = nullptr;
        size_t size = 0;
        jpegSaveImageMem(&h, painting().data(), &param, &out, &size);
        Bytes b(out, out + size);
        vdllFree(out);
        return b;
    }();
    return file;
}

using Reader = VDllErr (*)(const uint8_t*, size_t, BITMAPINFOHEADER**, uint8_t**);

// One decode of file by the reader, its result freed.
void decodeOnce(benchmark::State& state, Reader read, const Bytes& file) {
    BITMAPINFOHEADER* h = nullptr;
    uint8_t* bits = nullptr;
    if (read(file.data(), file.size(), &h, &bits) != VDLLERR_NOTHING) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bits);
    vdllFree(h);
    vdllFree(bits);
}

template <Reader Read> void decodeLoop(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) decodeOnce(state, Read, file);
    setRate(state, double(state.iterations()) * kSide * kSide / 1e6, "MP/s");
}

// The reader beside a plain decode of the same file, on the calling
// thread's processor time.
template <class Plain>
void decodeBeside(benchmark::State& state, Reader read, const Bytes& file, Plain plain) {
    benchpx::Pair t;
    t.threadTime = true;
    for (auto _ : state) t.run([&] { decodeOnce(state, read, file); }, [&] { plain(file); });
    t.report(state, double(kSide) * kSide / 1e6);
}

struct PngSource {
    const Bytes* file;
    size_t pos;
};
void pngReadMemory(png_structp png, png_bytep dst, size_t n) {
    auto* m = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > m->file->size() - m->pos) png_error(png, "short");
    std::memcpy(dst, m->file->data() + m->pos, n);
    m->pos += n;
}

// The anchor: libpng straight into a fresh block of BGRA rows with the
// reader's transformations, nothing checked.
void plainPngDecode(const Bytes& file) {
    PngSource src{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &src, pngReadMemory);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    auto* out = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 4));
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = out + size_t(y) * w * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(out);
    std::free(out);
}

void BM_PngDecode(benchmark::State& state) {
    decodeBeside(state, pngGetImageMem, pngFile(), plainPngDecode);
}
BENCHMARK(BM_PngDecode)->Name("PngDecode/vs_libpng")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_JpegDecode(benchmark::State& state) {
    decodeLoop<jpegGetImageMem>(state, jpegFile());
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

// The painting as a 24-bit bottom-up BMP, as most programs write them.
const Bytes& bmp24File() {
    static const Bytes file = [] {
        const uint32_t stride = (kSide * 3 + 3) & ~3u;
        Bytes f(54 + size_t(stride) * kSide, 0);
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
        };
        f[0] = 'B';
        f[1] = 'M';
        put(2, uint32_t(f.size()), 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, kSide, 4);
        put(22, kSide, 4);
        put(26, 1, 2);
        put(28, 24, 2);
        const Bytes& img = painting();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                std::memcpy(&f[54 + size_t(kSide - 1 - y) * stride + size_t(x) * 3],
                            &img[(size_t(y) * kSide + x) * 4], 3);
        return f;
    }();
    return file;
}

// The anchor: what any program does with the same file, a fresh block and
// the rows widened a byte at a time, bottom row first.
void plainBmp24Decode(const Bytes& file) {
    const uint32_t stride = (kSide * 3 + 3) & ~3u;
    auto* out = static_cast<uint8_t*>(std::malloc(size_t(kSide) * kSide * 4));
    for (int y = 0; y < kSide; ++y) {
        const uint8_t* s = file.data() + 54 + size_t(kSide - 1 - y) * stride;
        uint8_t* d = out + size_t(y) * kSide * 4;
        for (int x = 0; x < kSide; ++x, s += 3, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
}

void BM_Bmp24Decode(benchmark::State& state) {
    decodeBeside(state, bmpGetImageMem, bmp24File(), plainBmp24Decode);
}
BENCHMARK(BM_Bmp24Decode)->Name("Bmp24Decode/vs_plain_loop")->UseRealTime()->Unit(benchmark::kMillisecond);

// The reader's rows as a processor without AVX2 converts them (the reader
// picks its row function by the processor, so this path is timed by
// calling it): the same fresh block and bottom-up rows as the anchor.
void BM_Bmp24RowsPlain(benchmark::State& state) {
    const Bytes& file = bmp24File();
    const uint32_t stride = (kSide * 3 + 3) & ~3u;
    benchpx::Pair t;
    t.threadTime = true;
    for (auto _ : state) {
        t.run(
            [&] {
                auto* out = static_cast<uint8_t*>(std::malloc(size_t(kSide) * kSide * 4));
                for (int y = 0; y < kSide; ++y)
                    vorsa_rows::bgr24ToBgra32Plain(file.data() + 54 + size_t(kSide - 1 - y) * stride,
                                                   out + size_t(y) * kSide * 4, kSide);
                benchmark::DoNotOptimize(out);
                std::free(out);
            },
            [&] { plainBmp24Decode(file); });
    }
    t.report(state, double(kSide) * kSide / 1e6);
}
BENCHMARK(BM_Bmp24RowsPlain)
    ->Name("Bmp24Decode/plain_rows_vs_plain_loop")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
