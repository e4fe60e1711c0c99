// The older layered file: the run-length packets by hand, the row order,
// whole files with their layers and events, and the headers refused.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/Layer.h"
#include "document/kmbFile.h"
#include "image/TrueCnvs.h"
#include "image/vtc.h"
#include "platform/Bytes.h"
#include "platform/uiText.h"
#include "support/TempDir.h"

namespace {

// Binary mode keeps the bytes as given; text mode could turn a 0x0A into two bytes on some
// platforms and shift what follows.
void writeFile(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Packs a pixel as the decoder stores it, blue in the lowest byte and alpha 0. Opaque expectations
// or in 0xFF000000 themselves.
uint32_t px(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(r) << 16);
}

struct KmbLayer {
    uint8_t mode;
    uint8_t opacity;
    // Already run-length coded: control bytes and colours are written by the caller, so a case can
    // cut them short.
    std::vector<uint8_t> packed;
};

// Builds a file as a 32-byte header, one 12-byte section header plus packed runs per layer, then
// the events. The magic, field4 and eventLength can be set apart from the real content to make
// headers that do not fit the file; an eventLength of -1 means the true size.
std::vector<uint8_t> kmb(int32_t w, int32_t h, const std::vector<KmbLayer>& layers,
                         const std::vector<uint8_t>& events, uint32_t field4 = 0, const char* magic = "KMB2",
                         int64_t eventLength = -1) {
    ByteWriter b;
    b.bytes(magic, 4);
    b.u32(field4);
    b.s32(w);
    b.s32(h);
    b.u32(0x00FFFFFF);
    // The count is stored less one, so a byte reaches 256 layers. No layers also writes 0, as one
    // layer does; the case without layer sections differs by passing field4 as 1.
    b.u8(uint8_t(layers.empty() ? 0 : layers.size() - 1));
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u32(uint32_t(eventLength >= 0 ? eventLength : int64_t(events.size())));
    b.u32(0);
    for (const KmbLayer& l : layers) {
        b.u8(l.mode);
        b.u8(l.opacity);
        b.u8(1);
        b.zeros(5);
        b.u32(uint32_t(l.packed.size()));
        b.bytes(l.packed.data(), l.packed.size());
    }
    b.bytes(events.data(), events.size());
    return b.data();
}

} // namespace

TEST(KmbFile, PacketsDecodeAsTheirControlBytesSay) {
    // A control byte of 124 or less repeats the next colour that many times; from 125 up, 255
    // minus the byte literal pixels follow, so 125 gives 130, 254 gives 1 and 255 gives none. A
    // repeat of 0 still consumes its three colour bytes.
    std::vector<uint8_t> literal130 = {125};
    for (int i = 0; i < 130; ++i) literal130.insert(literal130.end(), {uint8_t(i), 1, 2});
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int64_t written;
        uint32_t first;
    } cases[] = {
        {"three equal pixels", {3, 10, 20, 30}, 3, px(10, 20, 30)},
        {"one literal pixel", {254, 7, 8, 9}, 1, px(7, 8, 9)},
        {"130 literal pixels", literal130, 130, px(0, 1, 2)},
        {"no pixel", {255}, 0, 0xDEADBEEFu},
        {"a repeat of none", {0, 1, 2, 3, 1, 4, 5, 6}, 1, px(4, 5, 6)},
        {"a repeat ending early", {3, 10, 20}, 0, 0xDEADBEEFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wider than the longest case of 130 pixels, so the pixel just after the last one written
        // exists and can be checked for the marker colour.
        TMTC img(200, 1);
        img.PixelFill(0xDEADBEEFu);
        EXPECT_EQ(decodeKmbPixels(c.data.data(), c.data.size(), img), c.written);
        EXPECT_EQ(img.getColor(0, 0), c.first);
        EXPECT_EQ(img.getColor(int32_t(c.written), 0), 0xDEADBEEFu);
        if (c.written > 1) {
            // The marker has alpha 0xDE, so a decoder that stored the colour bytes alone would
            // show here.
            EXPECT_EQ(img.getColor(int32_t(c.written) - 1, 0) >> 24, 0u); // alpha 0
        }
    }
}

TEST(KmbFile, RowsRunFromTheBottomAndRunsStopAtTheLastPixel) {
    TMTC img(2, 2);
    // Four packets that each repeat a colour once, which makes the order of the pixels visible.
    const std::vector<uint8_t> abcd = {1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4, 0, 0};
    EXPECT_EQ(decodeKmbPixels(abcd.data(), abcd.size(), img), 4);
    EXPECT_EQ(img.getColor(0, 1), px(1, 0, 0)); // A, B in the bottom row
    EXPECT_EQ(img.getColor(1, 1), px(2, 0, 0));
    EXPECT_EQ(img.getColor(0, 0), px(3, 0, 0)); // C, D on top
    EXPECT_EQ(img.getColor(1, 0), px(4, 0, 0));
    // Two runs of 124 for four pixels: the first fills the image and is clipped there, so the
    // second colour must not appear and the count is 4, not 248.
    const std::vector<uint8_t> many = {124, 9, 9, 9, 124, 8, 8, 8};
    EXPECT_EQ(decodeKmbPixels(many.data(), many.size(), img), 4);
    EXPECT_EQ(img.getColor(1, 0), px(9, 9, 9));
}

TEST(KmbFile, WholeFileGivesLayersOfTheirModesAndKeepsTheEvents) {
    TempDir dir;
    const std::string path = dir.file("old.kmb");
    const std::vector<uint8_t> events = {0x00, 0x02, 0x10, 0x00, 0x08, 0x00, 0xFF, 0xFF};
    // Each layer is one packet of 8, exactly the 4 x 2 pixels. The two modes differ in the alpha
    // the loader leaves, and the second layer's opacity of 200 shows that it is read per layer.
    writeFile(path, kmb(4, 2, {{uint8_t(LM_MUL), 255, {8, 50, 60, 70}}, {uint8_t(LM_STD), 200, {8, 1, 2, 3}}},
                        events));
    ScopedUiServices ui;
    auto p = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    SKmbLoad out;
    ASSERT_EQ(loadKmbFile(*p, path, out), KMB_OK);
    EXPECT_TRUE(ui.ui.warnings.empty());
    ASSERT_EQ(p->getLayerCount(), 2);
    EXPECT_EQ(p->getLayerData(0)->imageTC->getColor(3, 1), px(50, 60, 70) | 0xFF000000u); // multiply: opaque
    EXPECT_EQ(p->getLayerData(1)->imageTC->getColor(0, 0), px(1, 2, 3)); // normal: transparent
    EXPECT_EQ(p->getLayerData(1)->Opacity(), 200);
    EXPECT_EQ(out.events, events);
    EXPECT_FALSE(out.eventsBroken);
    EXPECT_EQ(p->fileName(), path);
}

// Runs that end before the last pixel: the rest of the layer is what a new
// layer of its mode holds, whatever the layer before it held there.
TEST(KmbFile, ALayerWhoseRunsEndEarlyIsEmptyWhereTheyStop) {
    TempDir dir;
    const std::string path = dir.file("short.kmb");
    // A new layer's pixel, and the full alpha these files give the three
    // old modes.
    const auto emptyPixel = [](TLayerMode mode) {
        // The expected empty pixel is taken from a real new layer of that mode, so the test does
        // not fix the background colours itself.
        CLayerData blank(0, false);
        EXPECT_TRUE(blank.createLayer(1, 1, mode, ltRaster));
        const uint32_t c = blank.imageTC->getColor(0, 0);
        return mode < LM_STD ? c | 0xFF000000u : c;
    };
    struct Case {
        const char* what;
        TLayerMode first, second;
        // For example {253, six bytes} is 255 - 253 = 2 literal pixels, while {2, 9, 9, 9, 4, 9}
        // gives 2, since the second packet lacks two colour bytes and writes nothing.
        std::vector<uint8_t> secondRuns; // of 8 pixels
        int32_t given;                   // pixels they give
    } cases[] = {
        {"three of eight", LM_STD, LM_STD, {3, 9, 9, 9}, 3},
        {"a repeat cut inside its colour", LM_STD, LM_STD, {2, 9, 9, 9, 4, 9}, 2},
        {"none", LM_MUL, LM_STD, {255}, 0},
        {"multiply after normal", LM_STD, LM_MUL, {253, 9, 9, 9, 9, 9, 9}, 2},
        {"add after multiply", LM_MUL, LM_ADD, {1, 9, 9, 9}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first layer is filled completely with another colour, so pixels left over from
        // decoding it would show up in the second layer's unwritten part.
        writeFile(path,
                  kmb(4, 2,
                      {{uint8_t(c.first), 255, {8, 50, 60, 70}}, {uint8_t(c.second), 255, c.secondRuns}},
                      {}));
        ScopedUiServices ui;
        auto p = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        SKmbLoad out;
        ASSERT_EQ(loadKmbFile(*p, path, out), KMB_OK);
        ASSERT_EQ(p->getLayerCount(), 2);
        const CLayerData& second = *p->getLayerData(1);
        const uint32_t alpha = c.second < LM_STD ? 0xFF000000u : 0;
        for (int32_t k = 0; k < 8; ++k) {
            // File order: the bottom row first.
            const int32_t x = k % 4, y = 1 - k / 4;
            // With 3 pixels given, k = 0 to 2 are the left three of the bottom row; k = 3 and the
            // whole top row must look like a new layer. Step 5 lands on x = 1, y = 0.
            const uint32_t want = k < c.given ? px(9, 9, 9) | alpha : emptyPixel(c.second);
            EXPECT_EQ(second.imageTC->getColor(x, y), want) << k;
        }
        EXPECT_EQ(p->getLayerData(0)->imageTC->getColor(0, 0),
                  px(50, 60, 70) | (c.first < LM_STD ? 0xFF000000u : 0));
    }
}

TEST(KmbFile, HeadersAndEventLengthsThatCannotBeRead) {
    TempDir dir;
    const std::string path = dir.file("x.kmb");
    const KmbLayer one{uint8_t(LM_STD), 255, {4, 1, 2, 3}};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;
        const char* warning;
        bool eventsBroken;
    } cases[] = {
        {"first version", kmb(2, 2, {one}, {}, 0, "KMB "), KMB_ERR_VERSION1, uiText(txKmbVersion1), false},
        {"another kind", kmb(2, 2, {one}, {}, 0, "QPIM"), KMB_ERR_UNKNOWN, "未知の形式です", false},
        {"width 0", kmb(0, 2, {one}, {}), KMB_ERR_SIZE, nullptr, false},
        {"height 10001", kmb(2, 10001, {one}, {}), KMB_ERR_SIZE, nullptr, false},
        {"no layer sections", kmb(2, 2, {}, {1, 2, 3}, 1), KMB_ERR_NO_LAYERS, nullptr, false},
        {"event length beyond the file", kmb(2, 2, {one}, {1, 2, 3}, 0, "KMB2", 0x7FFFFFF0), KMB_OK,
         "イベントデータ部が壊れています イベント出力は無効です...", true},
        {"layer sections cut short",
         [&] {
             // The second section is 12 header bytes and 4 packed ones. Taking 6 away leaves 10,
             // so the cut falls inside its length field, before the runs.
             auto b = kmb(2, 2, {one, one}, {});
             b.erase(b.end() - 6, b.end());
             return b;
         }(),
         KMB_ERR_SHORT, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.bytes);
        ScopedUiServices ui;
        auto p = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        SKmbLoad out;
        EXPECT_EQ(loadKmbFile(*p, path, out), c.code);
        if (c.warning) {
            // Must stop the test here when nothing was warned, because front() on an empty vector
            // is undefined. Cases with a null warning leave the warnings unchecked.
            ASSERT_FALSE(ui.ui.warnings.empty());
            EXPECT_EQ(ui.ui.warnings.front(), c.warning);
        }
        EXPECT_EQ(out.eventsBroken, c.eventsBroken);
        // A broken event part does not fail the load: the code stays KMB_OK and the layers are
        // kept, but adding events is switched off.
        if (c.eventsBroken) {
            EXPECT_TRUE(out.noEventAddMode);
        }
        // The events are still handed out when there are no layers to read.
        if (c.code == KMB_ERR_NO_LAYERS) {
            EXPECT_EQ(out.events, (std::vector<uint8_t>{1, 2, 3}));
        }
        // These three are refused from the header, and the paper must not have been set up by
        // then.
        if (c.code == KMB_ERR_SIZE || c.code == KMB_ERR_UNKNOWN || c.code == KMB_ERR_VERSION1) {
            EXPECT_FALSE(p->isReady());
        }
    }
}
