// The names, the report and the mark of a batch render's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../events/playSession.h"
#include "app/Main.h"
#include "events/eventCode.h"
#include "events/renderOut.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "image/sharedRowImage.h"
#include "platform/vorsa/vorsa.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

TEST(RenderOut, OutputBaseIsTheFolderAndTheEventFilesStem) {
    const struct {
        const char *folder, *path, *base;
    } cases[] = {
        {"/tmp/out", "/data/a/session.fze", "/tmp/out/session"},
        {"/tmp/out/", "session.fze", "/tmp/out/session"},
        {"", "/data/a/b.c.qe5", "b.c"},
        {"o", "noext", "o/noext"},
        {"o", "/x/.hidden", "o/.hidden"},
    };
    for (const auto& c : cases) EXPECT_EQ(renderOutputBase(c.folder, c.path), c.base) << c.path;
}

TEST(RenderOut, ReportListsPlayedKindsInCodeOrder) {
    std::array<int32_t, 186> counts{};
    // Played in any order; the report follows the codes.
    counts[ecLayer_Delete] = 2;
    counts[ecEvent_Begin] = 1;
    counts[ecNop] = 7; // no kind: never reported
    std::string expected;
    for (int32_t c : {int32_t(ecEvent_Begin), int32_t(ecLayer_Delete)})
        expected += eventCodeIdent(c) + "\t" + std::to_string(counts[size_t(c)]) + "\r\n";
    EXPECT_LT(ecEvent_Begin, ecLayer_Delete);
    EXPECT_EQ(renderReportText(counts), expected);
    EXPECT_EQ(eventCodeIdent(ecLayer_Delete), "layer.delete");
    EXPECT_EQ(renderReportText(std::array<int32_t, 186>{}), "");
}

TEST(RenderOut, ARunLeavesOneMarkAtMost) {
    TempDir dir;
    const int32_t saved = eventFileMarkCount();
    eventFileMarkCount() = 0;
    EXPECT_TRUE(markEventFile(dir.path().string(), "/in/first.fze", ".bad"));
    EXPECT_FALSE(markEventFile(dir.path().string(), "/in/second.fze", ".bad"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("first.bad")));
    EXPECT_EQ(std::filesystem::file_size(dir.file("first.bad")), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("second.bad")));
    // A mark already there is never written over, and counts for nothing.
    eventFileMarkCount() = 0;
    std::ofstream(dir.file("third.bad")) << "kept";
    EXPECT_FALSE(markEventFile(dir.path().string(), "third.fze", ".bad"));
    EXPECT_EQ(std::filesystem::file_size(dir.file("third.bad")), 4u);
    eventFileMarkCount() = saved;
}

namespace {

// A written picture's pixels as 0x00RRGGBB, top row first; empty when the
// file cannot be read.
std::vector<uint32_t> filePixels(VDllErr (*read)(const std::string&, BITMAPINFOHEADER**, uint8_t**),
                                 const std::string& path, int32_t& w, int32_t& h) {
    BITMAPINFOHEADER* hdr = nullptr;
    uint8_t* bits = nullptr;
    std::vector<uint32_t> px;
    if (read(path, &hdr, &bits) != VDLLERR_NOTHING) return px;
    w = hdr->biWidth;
    h = hdr->biHeight < 0 ? -hdr->biHeight : hdr->biHeight;
    const bool bottomUp = hdr->biHeight > 0;
    const int32_t bytes = hdr->biBitCount / 8;
    const int32_t stride = (w * bytes + 3) & ~3;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = bits + size_t(bottomUp ? h - 1 - y : y) * size_t(stride);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * bytes;
            px.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    }
    vdllFree(hdr);
    vdllFree(bits);
    return px;
}

} // namespace

// The outputs of a document whose canvas is hidden: the PNG shows the picture
// over the canvas colour (transparent pixels are that colour, opaque ones
// their own), the BMP the same picture, the JPEG exists, the report lists
// the counts; a folder that cannot be written fails every output and leaves
// none behind.
TEST(RenderOut, OutputsShowThePictureOverTheHiddenCanvasAndFailuresAreCounted) {
    ScopedUiServices ui;
    PlaySession s;
    auto P = s.newDocument();
    ASSERT_TRUE(P->eventEditCreate("render", P->getActiveFlow(), 9, 4, 96, true, true));
    P->EventEditPC(0x00336699u, false);
    ASSERT_FALSE(P->isCanvasColorVisible());
    ASSERT_EQ(P->canvasColor() & 0xFFFFFFu, 0x336699u);
    // Columns 0-2 transparent, 3-5 half covered, 6-8 opaque.
    TMTC pic(9, 4);
    ASSERT_TRUE(pic.isEnable());
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x)
            pic.pixelAt(x, y)->all = x < 3 ? 0u : x < 6 ? 0x80C08040u : 0xFF10E020u;
    ASSERT_TRUE(P->eventLayerPaste(P->getActiveFlow(), 0, pic, nullptr, std::string(), false));

    TempDir dir;
    TRenderOutputs o;
    o.bmp = o.jpg = o.png = o.txt = true;
    o.folder = dir.path().string();
    std::array<int32_t, 186> counts{};
    counts[ecLayer_Fill_Color] = 2;
    ASSERT_EQ(writeRenderOutputs(*P, "/in/pic.fze", counts, o), 0);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> png = filePixels(pngGetImage, dir.file("pic.png"), w, h);
    ASSERT_EQ(png.size(), 36u);
    EXPECT_EQ(w, 9);
    for (int32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(png[size_t(y * 9)], 0x336699u) << y;
        EXPECT_EQ(png[size_t(y * 9 + 8)], 0x10E020u) << y;
        // Half covered: each channel between the canvas and the colour.
        const uint32_t mid = png[size_t(y * 9 + 4)];
        for (int32_t shift : {16, 8, 0}) {
            const uint32_t c = mid >> shift & 0xFF,
                           lo = std::min(0x336699u >> shift & 0xFF, 0xC08040u >> shift & 0xFF),
                           hi = std::max(0x336699u >> shift & 0xFF, 0xC08040u >> shift & 0xFF);
            EXPECT_TRUE(c > lo && c < hi) << std::hex << mid;
        }
    }
    std::ifstream txt(dir.file("pic.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(txt), std::istreambuf_iterator<char>()),
              renderReportText(counts));
    EXPECT_GT(std::filesystem::file_size(dir.file("pic.jpg")), 0u);
    int32_t bw = 0, bh = 0;
    const std::vector<uint32_t> bmp = filePixels(bmpGetImage, dir.file("pic.bmp"), bw, bh);
    EXPECT_EQ(bw, 9);
    EXPECT_EQ(bh, 4);
    ASSERT_EQ(bmp.size(), 36u);
    EXPECT_EQ(bmp[8], 0x10E020u);

    // Nowhere to write: four failures, nothing half-written anywhere.
    o.folder = dir.file("no/such/folder");
    EXPECT_EQ(writeRenderOutputs(*P, "/in/lost.fze", counts, o), 4);
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

// The outputs merge the picture afresh from the layers, whatever the merged
// images held before (a render leaves its last strokes unmerged for this
// merge): the full-size level always, every smaller level as well for a
// viewer, which shows the picture afterwards.
TEST(RenderOut, OutputsMergeThePictureAfreshAndEveryLevelForAViewer) {
    ScopedUiServices ui;
    struct SViewerScope {
        bool prev = viewerMode;
        ~SViewerScope() { viewerMode = prev; }
    } viewerScope;
    PlaySession s;
    auto P = s.newDocument();
    const int32_t W = 37, H = 21;
    ASSERT_TRUE(P->eventEditCreate("levels", P->getActiveFlow(), W, H, 96, true, true));
    TMTC pic(W, H);
    ASSERT_TRUE(pic.isEnable());
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            pic.pixelAt(x, y)->all = 0xFF000000u | uint32_t(x * 0x0701 + y * 0x0B0300);
    ASSERT_TRUE(P->eventLayerPaste(P->getActiveFlow(), 0, pic, nullptr, std::string(), false));
    // What the merges make of the layers, level by level.
    std::vector<std::vector<uint32_t>> want;
    auto levelPixels = [&P](int32_t l) {
        const TTC& m = *P->mergedLevel(l);
        std::vector<uint32_t> px;
        for (int32_t y = 0; y < m.m_dwHeight; ++y)
            for (int32_t x = 0; x < m.m_dwWidth; ++x) px.push_back(m.getColor(x, y));
        return px;
    };
    P->makeMergedImage();
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) want.push_back(levelPixels(l));
    auto spoil = [&P] {
        for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) P->mergedLevel(l)->PixelFill(0xFF123456u);
    };

    TempDir dir;
    TRenderOutputs o;
    o.png = true;
    o.folder = dir.path().string();
    const std::array<int32_t, 186> counts{};
    for (const bool viewer : {false, true}) {
        SCOPED_TRACE(viewer ? "viewer" : "render");
        viewerMode = viewer;
        spoil();
        ASSERT_EQ(writeRenderOutputs(*P, "/in/levels.fze", counts, o), 0);
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> png = filePixels(pngGetImage, dir.file("levels.png"), w, h);
        ASSERT_EQ(png.size(), size_t(W * H));
        for (int32_t i = 0; i < W * H; ++i) ASSERT_EQ(png[size_t(i)], want[0][size_t(i)] & 0xFFFFFFu) << i;
        EXPECT_EQ(levelPixels(0), want[0]);
        if (viewer) {
            for (int32_t l = 1; l < MERGED_IMAGE_LEVEL_COUNT; ++l)
                EXPECT_EQ(levelPixels(l), want[size_t(l)]) << l;
        }
    }
}

// The PNG's rows of a merged picture: the picture's own rows with the canvas
// shown, and with it hidden the rows TMTC::convert32to24 makes of a copy
// (every alpha, every channel against the canvas above and below it).
TEST(RenderOut, PngRowsAreTheMergedRowsOrTheirFlatCopy) {
    const int32_t w = 256, h = 6;
    TMTC pic(w, h);
    ASSERT_TRUE(pic.isEnable());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pic.pixelAt(x, y)->all = uint32_t(x) << 24 | uint32_t(255 - x) << 16 | uint32_t(y * 50) << 8 |
                                     uint32_t((x * 7 + y * 31) & 0xFF);
    const uint32_t canvas = 0x00A05A14u;
    TMTC flat(pic);
    flat.convert32to24(canvas | 0xFF000000u);
    std::vector<uint8_t> scratch(size_t(w) * 4);
    for (bool visible : {true, false}) {
        const TPngRowFunc rows = renderPngRows(pic, visible, canvas);
        const TMTC& want = visible ? pic : flat;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = rows(y, scratch.data());
            ASSERT_NE(row, nullptr);
            ASSERT_EQ(std::memcmp(row, want.seek(0, y), size_t(w) * 4), 0)
                << "visible " << visible << " y " << y;
        }
    }
}
