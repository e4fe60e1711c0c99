// Opening a PNG as a document: the layer holds exactly the file's pixels for
// every colour type and depth, interlaced or not (the expected pixels are
// worked out here from the samples written, not decoded), and the working
// image holds the layer at every reduction; a damaged file
// leaves no document window; a slow open shows a progress bar, a quick one none.
#include "document/Paper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/PaperServices.h"
#include "events/evntMngr.h"
#include "image/strokePut.h"
#include "image/vtcComposite.h"
#include "paint/Stroke.h"
#include "platform/Bytes.h"
#include "platform/Clock.h"
#include "platform/delayedProgress.h"
#include "platform/vorsa/vorsa.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "view/DrawWin.h"

namespace {

// Neither side is a multiple of 8, so packed rows can end inside a byte (70 one-bit pixels take 9
// bytes, the last holding 6) and the interlace passes end on partial cells.
constexpr int kW = 70, kH = 45; // several tiles, the last ones cut

// One picture to build. trns means an alpha table for a palette picture and a single transparent
// colour for grey or RGB, so makePng handles the two apart.
struct PngCase {
    const char* what;
    int colorType;
    int depth;
    bool interlaced;
    bool trns;
};

// The result depends on the arguments alone, so a failing pixel fails again on the next run.
// Unsigned arithmetic wraps by definition, and c + 1 keeps channel 0 from contributing nothing.
uint32_t sampleHash(uint32_t x, uint32_t y, uint32_t c) {
    uint32_t v = x * 73856093u ^ y * 19349663u ^ (c + 1) * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

// Samples per pixel as stored in the file. A palette picture has one, the index, whatever its
// colours hold; the default branch stands for RGB with alpha.
int channelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// libpng's write callback, called many times for one file. The io pointer is the vector that
// makePng gave to png_set_write_fn, and each call adds its bytes behind the earlier ones.
void appendBytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// There is nothing to flush in memory, but a null pointer here would select libpng's own flush,
// which takes the io pointer for a FILE.
void noFlush(png_structp) {}

// The file a case describes, and the BGRA words a reader must make of it.
struct Made {
    std::vector<uint8_t> file;
    // Row by row from the top, kW * kH words with no padding, blue in the lowest byte and alpha in
    // the highest.
    std::vector<uint32_t> expected;
};

// Draws samples from sampleHash, writes them through libpng into memory, and separately computes
// the colour each pixel must have. The expected words never pass through a PNG reader, so a
// decoding error can't hide in both sides of the comparison.
Made makePng(const PngCase& s) {
    const int ch = channelsOf(s.colorType);
    // The largest sample value: 1 at depth 1, 3 at depth 2, 65535 at depth 16.
    const uint32_t maxV = (1u << s.depth) - 1;
    const int paletteSize =
        s.colorType == PNG_COLOR_TYPE_PALETTE ? int(std::min<uint32_t>(maxV + 1, 200)) : 0;
    // The size is at least 1 even without a palette. Whether a palette is in use is told by
    // paletteSize being nonzero, not by these vectors.
    std::vector<png_color> palette(size_t(std::max(paletteSize, 1)));
    // Only the first half of the palette gets an alpha: 100 of 200 entries at depth 8. PNG lets
    // the table be shorter than the palette, and the indices beyond it stay opaque, so both kinds
    // occur.
    std::vector<png_byte> paletteAlpha(size_t(std::max(paletteSize / 2, 1)));
    for (int i = 0; i < paletteSize; ++i)
        palette[size_t(i)] = {png_byte(sampleHash(i, 0, 7)), png_byte(sampleHash(i, 1, 7)),
                              png_byte(sampleHash(i, 2, 7))};
    for (size_t i = 0; i < paletteAlpha.size(); ++i)
        paletteAlpha[i] = png_byte(sampleHash(uint32_t(i), 3, 7));
    // Samples: values, palette indices within the palette; the colour key
    // of tRNS is the sample of pixel (0, 0), so that it is met.
    std::vector<uint32_t> samples(size_t(kW) * kH * ch);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < ch; ++c) {
                uint32_t v = sampleHash(x, y, c);
                // Indices are reduced by remainder because 200 is not a power of two and an index
                // past the palette would be invalid. Plain samples are masked to the depth.
                v = paletteSize ? v % uint32_t(paletteSize) : v & maxV;
                // Every tenth pixel repeats the key colour.
                if (s.trns && !paletteSize && (x + y * kW) % 10 == 0) v = sampleHash(0, 0, c) & maxV;
                // Samples are interleaved: the channels of one pixel lie side by side, then comes
                // the next pixel in the row.
                samples[(size_t(y) * kW + x) * ch + c] = v;
            }
    // The key keeps the file's full depth. Grey pictures use gray and RGB ones use red, green and
    // blue, so the first sample goes into both gray and red.
    png_color_16 key{};
    if (s.trns && !paletteSize) {
        key.gray = png_uint_16(samples[0]);
        key.red = png_uint_16(samples[0]);
        if (ch >= 3) {
            key.green = png_uint_16(samples[1]);
            key.blue = png_uint_16(samples[2]);
        }
    }

    Made m;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &m.file, appendBytes, noFlush);
    png_set_IHDR(png, info, kW, kH, s.depth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // 3780 dots a metre times 0.0254 is 96.01, which the open test expects back as 96. This, the
    // palette and the transparency have to be set before png_write_info, which writes them ahead
    // of the pixels.
    png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER); // 96 dots an inch
    if (paletteSize) {
        png_set_PLTE(png, info, palette.data(), paletteSize);
        if (s.trns) png_set_tRNS(png, info, paletteAlpha.data(), int(paletteAlpha.size()), nullptr);
    } else if (s.trns) {
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // The rows built below spend a whole byte on each narrow sample, and libpng has to pack them.
    // Without this it would read the bytes as already packed. The call follows png_write_info
    // because it depends on the depth recorded there.
    if (s.depth < 8) png_set_packing(png);
    // Rows as libpng takes them: one byte a sample below 16 bits, else two,
    // high byte first.
    const size_t bytesPerSample = s.depth == 16 ? 2 : 1;
    std::vector<uint8_t> rows(size_t(kH) * kW * ch * bytesPerSample);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (bytesPerSample == 2) {
            rows[2 * i] = uint8_t(samples[i] >> 8);
            rows[2 * i + 1] = uint8_t(samples[i]);
        } else {
            rows[i] = uint8_t(samples[i]);
        }
    }
    // png_write_image goes over the rows once for each interlace pass, so the whole picture must
    // be in memory with a pointer to each row.
    std::vector<png_bytep> rowPtrs(kH);
    for (int y = 0; y < kH; ++y) rowPtrs[size_t(y)] = &rows[size_t(y) * kW * ch * bytesPerSample];
    png_write_image(png, rowPtrs.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);

    // 8 bits of a sample: wider ones rounded (v / 257), narrower ones spread
    // over 0..255.
    const auto to8 = [&](uint32_t v) { return s.depth == 16 ? (v + 128) / 257 : v * 255 / maxV; };
    m.expected.resize(size_t(kW) * kH);
    for (size_t p = 0; p < m.expected.size(); ++p) {
        const uint32_t* v = &samples[p * ch];
        uint32_t r, g, b, a = 255;
        if (paletteSize) {
            const png_color& c = palette[v[0]];
            r = c.red, g = c.green, b = c.blue;
            // A palette index below the table's length takes its alpha from there; the rest keep
            // 255.
            if (s.trns && v[0] < paletteAlpha.size()) a = paletteAlpha[v[0]];
        } else if (ch <= 2) {
            r = g = b = to8(v[0]);
            if (ch == 2) a = to8(v[1]);
            // The key is compared with the undivided sample. At depth 16 two different samples can
            // round to the same 8 bits, and only the exact match may turn transparent. The colour
            // stays as it is; just alpha becomes 0.
            if (s.trns && v[0] == key.gray) a = 0;
        } else {
            r = to8(v[0]), g = to8(v[1]), b = to8(v[2]);
            if (ch == 4) a = to8(v[3]);
            if (s.trns && v[0] == key.red && v[1] == key.green && v[2] == key.blue) a = 0;
        }
        // Red 1, green 2, blue 3 and alpha 255 give 0xFF010203.
        m.expected[p] = b | g << 8 | r << 16 | a << 24;
    }
    return m;
}

// A directory that lives as long as the object. The process id and the test's name keep parallel
// runs apart. It can only be made while a test is running, since it asks GoogleTest for the
// current one.
struct TempDir {
    std::filesystem::path dir;
    TempDir() {
        dir = std::filesystem::temp_directory_path() /
              ("zul_openPicture_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    ~TempDir() {
        // The overload with an error code is used so that a failed removal doesn't throw out of a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The temporary stream is closed at the end of its statement, so the bytes are written out
    // before the path is returned. An existing file of the same name is replaced.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return p;
    }
};

// A clock that moves on by step milliseconds whenever it is read, as a slow
// machine would.
class SteppingClock : public IClock {
public:
    explicit SteppingClock(uint32_t step) : m_step(step) {}
    // Returns the time after the step: with a step of 300 the first reads give 300, 600, 900. The
    // addition is atomic, so two threads reading at once get different times.
    uint32_t now() override { return m_now += m_step; }
    void sleep(uint32_t ms) override { m_now += ms; }

private:
    // The window's merge thread may read the clock too.
    std::atomic<uint32_t> m_now{0};
    uint32_t m_step;
};

// Records progress calls in the order they arrive, instead of showing a bar, so that tests can
// check the count, the caption and the positions afterwards.
struct ProgressLog : RecordingUiServices {
    std::vector<std::string> begun;
    std::vector<int32_t> positions;
    int ended = 0;
    void beginProgress(const std::string& caption, int32_t) override { begun.push_back(caption); }
    bool stepProgress(int32_t position) override {
        positions.push_back(position);
        return true;
    }
    void endProgress() override { ++ended; }
};

// Each dialog returns at once with false or an empty result, so the main window can be built and
// used without waiting for a user.
struct ScriptedOpen : IMainFormDialogs {
    bool showNewDocumentDialog(TNewPaperRecord&) override { return false; }
    std::string execOpenImageDialog(int32_t&, const std::string&) override { return {}; }
    std::string execEventOpenDialog(int32_t&, const std::string&, bool&) override { return {}; }
    std::string execSaveDialog(const TPaper&, const std::string&) override { return {}; }
};

// The pen a document's recording states its settings from.
struct PenHost : DefaultPaperHost {
    TStroke stroke{1};
    TStroke* mainStroke() override { return &stroke; }
    TStroke* activeStroke(const TPaper&) override { return &stroke; }
};

// Each test gets a shown window in an MDI area, with the process-wide paper host, interface
// services and profile replaced. SetUp installs these before creating the window, and TearDown
// removes the windows before putting the earlier ones back, so a window never outlives the
// services it was made under.
class OpenPicture : public ::testing::Test {
protected:
    void SetUp() override {
        // Making a picture chooses the stroke's puts on the installed context.
        putUse = std::make_unique<CPutContextScope>(putCtx);
        prevPaperHost = setPaperHost(&pen);
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        prevUi = setUiServices(&ui);
        area.resize(600, 400);
        area.show();
        win = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, win);
        sub->resize(500, 350);
        sub->show();
    }
    void TearDown() override {
        if (win) win->setModified(false);
        area.closeAllSubWindows();
        // Closing need not destroy a subwindow, so the ones still listed are deleted here.
        // subWindowList returns a copy, which makes deleting during the loop valid.
        for (QMdiSubWindow* s : area.subWindowList()) delete s;
        setUiServices(prevUi);
        appProfile() = savedProfile;
        setPaperHost(prevPaperHost);
        // Ends the scope while putCtx still exists. The member order gives the same result if
        // TearDown is not reached, as putUse is declared after putCtx.
        putUse.reset();
    }

    SPutContext putCtx;
    std::unique_ptr<CPutContextScope> putUse;
    PenHost pen;
    IPaperHost* prevPaperHost = nullptr;
    ProgressLog ui;
    IUiServices* prevUi = nullptr;
    CAppProfile savedProfile;
    QMdiArea area;
    TDrawWindow* win = nullptr;
    TempDir tmp;
};

} // namespace

TEST_F(OpenPicture, TheLayerHoldsTheFilesPixelsExactly) {
    const PngCase cases[] = {
        {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"rgb 8 with a colour key", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"rgb 16 with a colour key", PNG_COLOR_TYPE_RGB, 16, false, true},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey 2 with a key", PNG_COLOR_TYPE_GRAY, 2, false, true},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
        {"palette 8 with alpha", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
        {"interlaced rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"interlaced rgb 16", PNG_COLOR_TYPE_RGB, 16, true, false},
        {"interlaced palette 8 with alpha", PNG_COLOR_TYPE_PALETTE, 8, true, true},
        {"interlaced grey 1", PNG_COLOR_TYPE_GRAY, 1, true, false},
    };
    for (const PngCase& s : cases) {
        SCOPED_TRACE(s.what);
        const Made m = makePng(s);
        // The case's index in the array makes the file name unique.
        const std::string path = tmp.write(std::string("p") + std::to_string(&s - cases) + ".png", m.file);
        auto* w = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, w);
        sub->show();
        ASSERT_TRUE(w->openPictureFile(path));
        TPaper& P = *w->paper;
        ASSERT_EQ(P.getLayerCount(), 1);
        EXPECT_EQ(P.paperSize().x, kW);
        EXPECT_EQ(P.paperSize().y, kH);
        EXPECT_EQ(P.paperDPI(), 96);
        TMTC got(kW, kH);
        ASSERT_TRUE(P.bltFromLayer(got, 0, 0, 0, 255, false));
        int32_t wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (got.getColor(x, y) != m.expected[size_t(y) * kW + x] && ++wrong <= 3)
                    ADD_FAILURE() << std::hex << "pixel " << std::dec << x << ", " << y << ": " << std::hex
                                  << got.getColor(x, y) << " wanted " << m.expected[size_t(y) * kW + x];
        EXPECT_EQ(wrong, 0);
        // The recording opens with the picture, its rows one after another.
        ASSERT_NE(P.recorder(), nullptr);
        CEvVectorSink stream;
        P.recorder()->saveDataAll(stream);
        std::vector<uint8_t> rows(m.expected.size() * 4);
        // Little-endian words put the bytes in the order blue, green, red, alpha. The search below
        // then needs all 12600 bytes in one unbroken run, so it fails if rows are padded,
        // reordered or compressed in the recording.
        for (size_t i = 0; i < m.expected.size(); ++i) putLE32(&rows[4 * i], m.expected[i]);
        EXPECT_NE(std::search(stream.bytes.begin(), stream.bytes.end(), rows.begin(), rows.end()),
                  stream.bytes.end());
        // The working image strokes read holds the layer at every level,
        // and the plain colour beyond it.
        const TFlowImage& flow = *P.getActiveFlow();
        EXPECT_EQ(flow.m_layerIdx, 0);
        EXPECT_EQ(flow.m_imageType, fitActiveLayer);
        const CLayerData& layer = *P.getLayerData(0);
        for (int32_t l = 0; l < FLOW_MIPMAP_COUNT; ++l) {
            const CBlockVMTC* mip = layer.getMipmapImage(l);
            const TMTC& level = *flow.m_mipmapCache[size_t(l)];
            ASSERT_TRUE(mip && level.isEnable()) << "level " << l;
            const int32_t lw = mip->imageSize.x, lh = mip->imageSize.y;
            TMTC want(lw, lh);
            // Copies the layer's block image into a flat one of the same size, so that both sides
            // can be read by plain coordinates.
            ASSERT_TRUE(bltTo(*mip, want, 0, 0, 255, false));
            int32_t off = 0;
            for (int32_t y = 0; y < level.m_dwHeight; ++y)
                for (int32_t x = 0; x < level.m_dwWidth; ++x) {
                    // The working image may be larger than the layer's image at this level, so the
                    // loop covers the working image's size and expects the fill colour outside lw
                    // by lh.
                    const uint32_t e = x < lw && y < lh ? want.getColor(x, y) : FLOW_BEYOND_LAYER;
                    if (level.getColor(x, y) != e && ++off <= 3)
                        ADD_FAILURE() << "level " << l << " pixel " << x << ", " << y << ": " << std::hex
                                      << level.getColor(x, y) << " wanted " << e << std::dec;
                }
            EXPECT_EQ(off, 0) << "level " << l;
        }
        w->setModified(false);
        delete sub;
    }
}

// Checks the same damage at three depths: the decoder's error code and outputs, a draw window's
// refusal, and the main window leaving nothing behind.
TEST_F(OpenPicture, ADamagedFileMakesNoDocument) {
    const Made m = makePng({"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false});
    // The pixel data's chunk shortened, with a right checksum, and the end
    // chunk behind it: the picture runs out of data inside a sound file.
    std::vector<uint8_t> shortIdat(m.file.begin(), m.file.begin() + 8);
    // Walks the chunks after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, n
    // data bytes and a 4-byte checksum, 12 + n in all, with big-endian numbers.
    for (size_t at = 8; at + 12 <= m.file.size();) {
        const uint32_t n = getBE32(&m.file[at]);
        std::vector<uint8_t> chunk(m.file.begin() + long(at), m.file.begin() + long(at + 12 + n));
        if (std::memcmp(&chunk[4], "IDAT", 4) == 0) {
            const uint32_t cut = n / 2;
            // Keeps length, type and the first half of the data. With n = 1000, cut is 500 and the
            // chunk shrinks to 508 bytes, then grows to 512 for the new checksum.
            chunk.resize(8 + cut);
            putBE32(chunk.data(), cut);
            // A PNG checksum covers type and data but not the length, hence the start at offset 4
            // and the 4 + cut bytes.
            const uint32_t crc = uint32_t(crc32(0, chunk.data() + 4, 4 + cut));
            chunk.resize(12 + cut);
            putBE32(&chunk[8 + cut], crc);
        }
        shortIdat.insert(shortIdat.end(), chunk.begin(), chunk.end());
        // Steps by the uncut length, because at is a position in m.file and not in the shortened
        // copy.
        at += 12 + n;
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        VDllErr code;
    } cases[] = {
        {"cut in half", std::vector<uint8_t>(m.file.begin(), m.file.begin() + long(m.file.size() / 2)),
         VDLLERR_NO_DATA},
        {"cut behind the header", std::vector<uint8_t>(m.file.begin(), m.file.begin() + 40), VDLLERR_NO_DATA},
        {"pixel data short", shortIdat, VDLLERR_EXTRACT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BITMAPINFOHEADER* header = nullptr;
        uint8_t* bits = nullptr;
        EXPECT_EQ(pngGetImageMem(c.bytes.data(), c.bytes.size(), &header, &bits), c.code);
        // A failed decode must hand back no buffers, so both pointers have to be null afterwards.
        EXPECT_EQ(header, nullptr);
        EXPECT_EQ(bits, nullptr);
        auto* w = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, w);
        sub->show();
        EXPECT_FALSE(w->openPictureFile(tmp.write("bad.png", c.bytes)));
        w->setModified(false);
        delete sub;
        // Through the main window: no document window is left behind.
        ScriptedOpen dialogs;
        TMainForm form(&dialogs);
        form.resize(700, 500);
        form.show();
        EXPECT_EQ(form.openFile(tmp.write("bad.png", c.bytes)), nullptr);
        // Qt carries out deleteLater only when deferred deletions are processed, and no event loop
        // runs here. Sending them by hand lets a discarded window disappear before the list is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.drawWindows().empty());
    }
}

TEST_F(OpenPicture, ASlowOpenShowsItsProgressAQuickOneNone) {
    const Made m = makePng({"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false});
    const std::string path = tmp.write("slow.png", m.file);
    {
        // Frozen time: however long, the open never reaches half a second.
        TManualClock clock(1000);
        IClock* prev = setClock(&clock);
        ASSERT_TRUE(win->openPictureFile(path));
        setClock(prev);
        // The block below counts in the same log, so its expectation of exactly one bar also
        // relies on nothing being recorded here.
        EXPECT_TRUE(ui.begun.empty());
        EXPECT_TRUE(ui.positions.empty());
        EXPECT_EQ(ui.ended, 0);
    }
    {
        // 300 ms at every look at the clock: the bar comes up part way
        // through, reaches its end and goes.
        SteppingClock clock(300);
        IClock* prev = setClock(&clock);
        auto* w = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, w);
        sub->show();
        ASSERT_TRUE(w->openPictureFile(path));
        setClock(prev);
        // Two reads after the starting one put the clock 600 ms on, past the half second, so the
        // bar appears once. Its caption has the file name without the directory.
        ASSERT_EQ(ui.begun.size(), 1u);
        EXPECT_EQ(ui.begun[0], "画像ロード中 (slow.png)");
        ASSERT_FALSE(ui.positions.empty());
        // A first position above 0 shows that work was already done when the bar came up. Later
        // positions may repeat but not fall back, and the last is 100.
        EXPECT_GT(ui.positions.front(), 0);
        EXPECT_TRUE(std::is_sorted(ui.positions.begin(), ui.positions.end()));
        EXPECT_EQ(ui.positions.back(), 100);
        EXPECT_EQ(ui.ended, 1);
        w->setModified(false);
        delete sub;
    }
}

TEST(DelayedProgress, ShowsOnlyOnceItsDelayHasPassedAndClosesWhatItShowed) {
    ProgressLog log;
    IUiServices* prevUi = setUiServices(&log);
    // Close to the clock's wrap, so that the wait is measured across it.
    TManualClock clock(0xFFFFFF00u);
    IClock* prev = setClock(&clock);
    {
        TDelayedProgress p("work", 10);
        p.step(1);
        // The start is 256 ms before the wrap, so the clock now reads 243. The unsigned difference
        // is still 499, one short of the delay; the next millisecond makes it 500 and step(3)
        // shows the bar.
        clock.advance(499);
        p.step(2);
        EXPECT_FALSE(p.shown());
        clock.advance(1);
        p.step(3);
        EXPECT_TRUE(p.shown());
        p.step(4);
    }
    EXPECT_EQ(log.begun, std::vector<std::string>{"work"});
    // Steps 1 and 2 came before the bar and are not replayed once it is shown.
    EXPECT_EQ(log.positions, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(log.ended, 1);
    {
        TDelayedProgress p("quick", 10);
        // No time passes here, so the bar is never begun, and destroying p must not end one
        // either. Both counts below stay at 1 from the first block.
        p.step(10);
    }
    EXPECT_EQ(log.begun.size(), 1u);
    EXPECT_EQ(log.ended, 1);
    // Clock and log are locals of this test, so the earlier ones have to be back in place before
    // it returns.
    setClock(prev);
    setUiServices(prevUi);
}
