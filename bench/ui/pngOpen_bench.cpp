// Opening a large PNG: from the file to the first frame of its document
// window (decode into the layer, the merged image and its pyramid, one paint
// of the window), beside a plain libpng decode of the same file into one
// BGRA buffer. The ratio (ours / plain, in time) should stay at or below 1.5.
// Beside the times, the process's resident size before the first open, with
// the last document open and after it is closed: closing a document must
// give its tiles, pyramids and undo memory back to the system.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image/pixelThreads.h"
#include "image/tileMemory.h"
#include "settings/appPrf.h"
#include "support/benchApplication.h"
#include "support/benchPen.h"
#include "support/processMemory.h"
#include "view/DrawWin.h"
#include "view/DrawWinHost.h"

namespace {

QApplication& app() {
    return benchApplication();
}

constexpr int kW = 4000, kH = 3000;

void appendBytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void noFlush(png_structp) {}

// A photograph-like RGBA picture: smooth gradients with a little seeded
// noise, so that it packs as real pictures do rather than to nothing.
const std::string& picturePath() {
    static const std::string path = [] {
        std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
        uint32_t seed = 12345;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                seed = seed * 1103515245u + 12345u;
                const int n = int((seed >> 16) & 7) - 4;
                uint8_t* p = &rgba[(size_t(y) * kW + x) * 4];
                p[0] = uint8_t(std::clamp(x * 255 / kW + n, 0, 255));
                p[1] = uint8_t(std::clamp(y * 255 / kH + n, 0, 255));
                p[2] = uint8_t(std::clamp(((x + y) / 16) % 256 + n, 0, 255));
                p[3] = uint8_t(200 + (x / 100 + y / 100) % 56);
            }
        std::vector<uint8_t> file;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &file, appendBytes, noFlush);
        png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < kH; ++y) png_write_row(png, &rgba[size_t(y) * kW * 4]);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        const std::string p =
            (std::filesystem::temp_directory_path() / "zul_bench_open_4000x3000.png").string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), long(file.size()));
        return p;
    }();
    return path;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

struct MemSource {
    const uint8_t* data;
    size_t size, pos;
};
void readFromMemory(png_structp png, png_bytep dst, size_t n) {
    auto* m = static_cast<MemSource*>(png_get_io_ptr(png));
    if (n > m->size - m->pos) png_error(png, "short");
    std::memcpy(dst, m->data + m->pos, n);
    m->pos += n;
}

// The plain decode: the file read, libpng into one BGRA buffer, nothing else.
double plainDecodeSeconds(const std::string& path) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<uint8_t> file = fileBytes(path);
    MemSource src{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &src, readFromMemory);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = &out[size_t(y) * w * 4];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Ours: a fresh document window opens the file and paints its first frame.
// The resident size with the document open goes to openMB; the window is
// closed and deleted after, as the event loop would delete it.
double openToFirstFrameSeconds(QMdiArea& area, const std::string& path, double& openMB) {
    const auto t0 = std::chrono::steady_clock::now();
    auto* win = new TDrawWindow;
    QMdiSubWindow* sub = addDrawWindow(area, win);
    sub->resize(1240, 840);
    sub->show();
    if (!win->openPictureFile(path)) std::abort();
    const QImage shot = win->grab().toImage();
    benchmark::DoNotOptimize(shot.constBits());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    openMB = benchmem::residentMB();
    win->setModified(false); // closing asks nothing
    area.closeAllSubWindows();
    QCoreApplication::processEvents();
    // Outside an event loop the closed windows' deletion waits for one;
    // what their deletion leaves to the loop (the memory's release) follows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return s;
}

void BM_OpenLargePng(benchmark::State& state) {
    app();
    appProfile().showScrollBar = false;
    const std::string& path = picturePath();
    // A document of the program records its picture as the first event.
    BenchPen pen(4.0f);
    TDefaultDrawWinHost host;
    IDrawWinHost* prevHost = setDrawWinHost(&host);
    TMinimalDrawWinPalette palette;
    IDrawWinPalette* prevPalette = setDrawWinPalette(&palette);
    double ours = 0, plain = 0;
    double startMB = 0, openMB = 0, closedMB = 0;
    {
        QMdiArea area;
        area.resize(1300, 900);
        area.show();
        QCoreApplication::processEvents();
        startMB = benchmem::residentMB();
        for (auto _ : state) {
            plain += plainDecodeSeconds(path);
            const double o = openToFirstFrameSeconds(area, path, openMB);
            ours += o;
            state.SetIterationTime(o);
        }
        closedMB = benchmem::residentMB();
    }
    setDrawWinPalette(prevPalette);
    setDrawWinHost(prevHost);
    const double n = double(state.iterations());
    state.counters["open_ms"] = ours / n * 1e3;
    state.counters["plain_ms"] = plain / n * 1e3;
    state.counters["open/plain"] = ours / plain;
    state.counters["rss_start_MB"] = startMB;
    state.counters["rss_open_MB"] = openMB;
    state.counters["rss_closed_MB"] = closedMB;
    // What the tile store still holds from the system once all is closed.
    state.counters["tiles_held_MB"] = double(tileMemoryStats().reserved) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenLargePng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
