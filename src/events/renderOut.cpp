#include "events/renderOut.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "document/Paper.h"
#include "events/eventCode.h"
#include "events/renderPng.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "platform/FileStream.h"
#include "platform/processInfo.h"
#include "platform/vorsa/vorsa.h"

namespace {

// A DIB of the whole picture, freed with the object.
struct TDib {
    BITMAPINFOHEADER header{};
    uint8_t* bits = nullptr;
    ~TDib() { std::free(bits); }
    bool make(const TMTC& image, int32_t dpi) {
        const sBox all{0, 0, int32_t(image.m_dwWidth), int32_t(image.m_dwHeight)};
        return makeBMP32(image, dpi, all, header, bits);
    }
};

bool writeText(const std::string& path, const std::string& text) {
    TSafeFileStream f(path);
    return f.isOpen() && (text.empty() || f.WriteBuffer(text.data(), int64_t(text.size()))) && f.Commit();
}

} // namespace

TPngRowFunc renderPngRows(const TMTC& merged, bool canvasVisible, uint32_t canvasColor) {
    // The rows go to the file straight from the merged picture: a copy of a
    // whole page would cost more in fresh memory than its compression.
    if (canvasVisible) return [&merged](int32_t y, uint8_t*) -> const uint8_t* { return merged.seek(0, y); };
    // A hidden canvas leaves transparency in the merged picture: the file
    // shows it over the canvas colour, without touching the document's.
    sBGRA bg;
    bg.all = canvasColor | 0xFF000000u;
    return [&merged, bg](int32_t y, uint8_t* scratch) -> const uint8_t* {
        const auto* src = reinterpret_cast<const sBGRA*>(merged.seek(0, y));
        auto* dst = reinterpret_cast<sBGRA*>(scratch);
        const auto flat = [](int32_t c, int32_t b, int32_t a) {
            return static_cast<uint8_t>((c - b) * a / 255 + b);
        };
        for (int32_t x = 0; x < merged.m_dwWidth; ++x) {
            sBGRA p = src[x];
            if (p.A != 255) {
                p.B = flat(p.B, bg.B, p.A);
                p.G = flat(p.G, bg.G, p.A);
                p.R = flat(p.R, bg.R, p.A);
                p.A = 255;
            }
            dst[x] = p;
        }
        return scratch;
    };
}

TRenderOutputs renderOutputsFromSwitches() {
    TRenderOutputs o;
    o.bmp = renderBmpOut != 0;
    o.jpg = renderJpegOut != 0;
    o.png = renderPngOut != 0;
    o.txt = renderReportOut != 0;
    if (renderJpegQuality > 0) o.jpegQuality = renderJpegQuality;
    o.folder = renderOutputFolder;
    return o;
}

std::string renderOutputBase(const std::string& folder, const std::string& eventPath) {
    std::string name = eventPath.substr(eventPath.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::string renderReportText(std::span<const int32_t> counts) {
    std::string out;
    for (size_t code = 0; code < counts.size(); ++code) {
        if (counts[code] == 0) continue;
        const std::string ident = eventCodeIdent(int32_t(code));
        if (ident.empty()) continue;
        out += ident + '\t' + std::to_string(counts[code]) + "\r\n";
    }
    return out;
}

int32_t writeRenderOutputs(TPaper& paper, const std::string& eventPath, std::span<const int32_t> counts,
                           const TRenderOutputs& o) {
    const std::string base = renderOutputBase(o.folder, eventPath);
    int32_t failed = 0;
    // The picture is merged and written while the window's merge thread,
    // which writes the same image, stays idle.
    TMergeStopGuard hold(paper, false);
    // The files take the full-size picture; the smaller levels are merged
    // only for a viewer, which shows the picture afterwards.
    if (viewerMode)
        paper.makeMergedImage();
    else
        paper.makeMergedImage(0);
    const TMTC* merged = paper.VRAM();
    const int32_t dpi = paper.paperDPI();
    const bool image = merged && merged->isEnable();
    if (o.bmp && !(image && saveBitmap(*merged, base + ".bmp", dpi))) ++failed;
    if (o.jpg) {
        TDib dib;
        VDllJpegParam param{o.jpegQuality, 0, {0, 0}};
        if (!image || !dib.make(*merged, dpi) ||
            jpegSaveImage(base + ".jpg", &dib.header, dib.bits, &param) != VDLLERR_NOTHING)
            ++failed;
    }
    if (o.png) {
        BITMAPINFOHEADER h{};
        if (image) merged->setupInfoHeader32(h, dpi);
        // Packed in bands on the pixel threads: on one thread the packing
        // took most of the outputs' time.
        if (!image ||
            renderPngSave(base + ".png", h.biWidth, h.biHeight, h.biXPelsPerMeter, h.biYPelsPerMeter,
                          renderPngRows(*merged, paper.isCanvasColorVisible(), paper.canvasColor())) !=
                VDLLERR_NOTHING)
            ++failed;
    }
    if (o.txt && !writeText(base + ".txt", renderReportText(counts))) ++failed;
    return failed;
}

int32_t& eventFileMarkCount() {
    static int32_t count = 0;
    return count;
}

bool markEventFile(const std::string& folder, const std::string& eventPath, const char* suffix) {
    if (eventFileMarkCount() > 0) return false;
    const std::string path = renderOutputBase(folder, eventPath) + suffix;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ++eventFileMarkCount();
    return true;
}
