// The layered PSD reader against files written here from the format's record
// tables, and against files made by ImageMagick (tests/fixtures/psdlayers).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vorsa/psdLayers.h"
#include "support/PsdTestWriter.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

// Handle's deleter, so an ASSERT that leaves a test early still closes the file. unique_ptr skips
// it when the pointer is null.
struct Closer {
    void operator()(VDllPsdFile* h) const { psdLayeredClose(h); }
};
using Handle = std::unique_ptr<VDllPsdFile, Closer>;

// h starts as null, so a refused file gives an empty Handle, which callers test before use.
// Several tests pass a temporary that is gone once this returns, so they also rely on the handle
// working without the caller's bytes.
Handle open(const PsdBytes& file, VDllErr* err = nullptr) {
    HPSDL h = nullptr;
    const VDllErr e = psdLayeredOpenMem(file.data(), file.size(), &h);
    if (err) *err = e;
    return Handle(h);
}

// Bytes of a w x h plane where byte (x, y) is base + 10 y + x.
PsdBytes ramp(int32_t w, int32_t h, uint8_t base) {
    PsdBytes b;
    // Row by row from the top, without padding: ramp(4, 3, 100) is 100 to 103, 110 to 113, 120 to
    // 123. Up to ten columns no value repeats, so a shifted or swapped row shows.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) b.push_back(uint8_t(base + 10 * y + x));
    return b;
}

// Right and bottom lie one past the last pixel. Alpha goes in first, so with it position 0 has ID
// -1 and red sits at position 1; without it position and ID agree. The colour planes start at 20,
// 70 and 120, which tells them apart.
PsdLayerSpec rgbLayer(int32_t left, int32_t top, int32_t w, int32_t h, uint16_t compression, bool alpha) {
    PsdLayerSpec L;
    L.left = left;
    L.top = top;
    L.right = left + w;
    L.bottom = top + h;
    if (alpha) L.channels.push_back({-1, ramp(w, h, 100), compression});
    for (int16_t c = 0; c < 3; ++c) L.channels.push_back({c, ramp(w, h, uint8_t(20 + 50 * c)), compression});
    return L;
}

PsdDocSpec twoLayerDoc() {
    PsdDocSpec s;
    s.w = 6;
    s.h = 5;
    s.merged = psdPlane(6, 5 * 3, 7);
    // Packed, with alpha, and reaching two columns past the document's left edge, so its negative
    // left must survive reading.
    PsdLayerSpec a = rgbLayer(-2, 1, 4, 3, 1, true);
    a.name = "bottom";
    a.layerId = 5;
    a.flags = 3;
    a.clipping = 0;
    // The raw counterpart: no alpha, and the fields that the first layer leaves alone are set
    // here.
    PsdLayerSpec b = rgbLayer(3, 2, 3, 2, 0, false);
    b.key = "mul ";
    b.opacity = 90;
    b.clipping = 1;
    b.withUnicodeName = true;
    b.unicodeName = u"\u30ec\u30a4\u30e4\u30fc";
    b.layerId = 9;
    s.layers = {a, b};
    // A two-byte big-endian 1, expected back as targetLayer.
    s.resources = psdResource(0x0400, {0, 1});
    return s;
}

} // namespace

TEST(PsdLayered, DescribesTheDocumentAndItsLayers) {
    const Handle h = open(psdLayeredFile(twoLayerDoc()));
    ASSERT_TRUE(h);
    EXPECT_EQ(psdLayeredIsValid(h.get()), VDLLERR_NOTHING);
    SPsdDocument d;
    ASSERT_EQ(psdLayeredGetDocument(h.get(), &d), VDLLERR_NOTHING);
    EXPECT_EQ(d.width, 6);
    EXPECT_EQ(d.height, 5);
    EXPECT_EQ(d.colorMode, PSDL_MODE_RGB);
    EXPECT_EQ(d.colorChannels, 3);
    EXPECT_EQ(d.bitsPerPixel, 24);
    EXPECT_EQ(d.channels, 3);
    EXPECT_EQ(d.layerCount, 2);
    EXPECT_EQ(d.targetLayer, 1);
    // One above the higher of the two layer IDs, 5 and 9.
    EXPECT_EQ(d.layerCounter, 10);
    EXPECT_FALSE(d.mergedAlpha);

    SPsdLayer a, b;
    ASSERT_EQ(psdLayeredGetLayer(h.get(), 0, &a), VDLLERR_NOTHING);
    ASSERT_EQ(psdLayeredGetLayer(h.get(), 1, &b), VDLLERR_NOTHING);
    // Index 2 is one past the last layer. The call is handed b again, and the checks on b below
    // still expect layer 1, so a refused call must leave the structure as it was.
    EXPECT_EQ(psdLayeredGetLayer(h.get(), 2, &b), VDLLERR_PARAM);
    EXPECT_EQ((std::vector<int32_t>{a.left, a.top, a.right, a.bottom}), (std::vector<int32_t>{-2, 1, 2, 4}));
    EXPECT_EQ(a.insertIndex, 0);
    EXPECT_EQ(a.channelCount, 4);
    EXPECT_EQ(a.name8, "bottom");
    EXPECT_FALSE(a.hasWideName);
    EXPECT_EQ(a.layerNumber, 5);
    EXPECT_EQ(a.flags, 3);
    // twoLayerDoc sets no key for this layer, so this is the writer's default. The four characters
    // are read as one big-endian number, 'n' (0x6E) highest.
    EXPECT_EQ(a.blendKey, 0x6E6F726Du); // "norm"
    EXPECT_EQ(b.insertIndex, 1);
    EXPECT_EQ(b.blendKey, 0x6D756C20u); // "mul "
    EXPECT_EQ(b.opacity, 90);
    EXPECT_EQ(b.clipping, 1);
    EXPECT_TRUE(b.hasWideName);
    EXPECT_EQ(b.nameW, u"\u30ec\u30a4\u30e4\u30fc");
    EXPECT_EQ(b.sectionType, PSDL_SECTION_NONE);
}

TEST(PsdLayered, ReadsLayerChannelsRawAndPacked) {
    // The same document at both sizes of length fields.
    for (uint16_t version : {1, 2}) {
        PsdDocSpec s = twoLayerDoc();
        s.version = version;
        const Handle h = open(psdLayeredFile(s));
        ASSERT_TRUE(h) << version;
        SPsdChannelRequest q;
        for (int32_t layer = 0; layer < 2; ++layer) {
            const PsdLayerSpec& L = s.layers[size_t(layer)];
            for (size_t c = 0; c < L.channels.size(); ++c) {
                q.layer = layer;
                // A channel is asked for by its position in the layer, not by its ID: position 0
                // of the first layer is alpha, ID -1.
                q.channel = int32_t(c);
                ASSERT_EQ(psdLayeredReadLayerChannel(h.get(), &q), VDLLERR_NOTHING) << version << layer << c;
                EXPECT_EQ(q.id, L.channels[c].id);
                // The layer's own rectangle, not clipped to the document: -2, 1, 4, 3 for the
                // first layer.
                EXPECT_EQ((std::vector<int32_t>{q.x, q.y, q.w, q.h}),
                          (std::vector<int32_t>{L.left, L.top, L.right - L.left, L.bottom - L.top}));
                ASSERT_EQ(q.bytes, L.channels[c].rows.size());
                // The first layer is stored packed but compared with its unpacked rows. Only the
                // first q.bytes of the buffer count, since the request is reused from read to
                // read.
                EXPECT_EQ(PsdBytes(q.pixels.begin(), q.pixels.begin() + q.bytes), L.channels[c].rows);
            }
        }
        q.layer = 0;
        q.channel = 4;
        EXPECT_EQ(psdLayeredReadLayerChannel(h.get(), &q), VDLLERR_PARAM);
    }
}

TEST(PsdLayered, ChannelsThatEndEarlyGiveTheRowsTheyHold) {
    PsdDocSpec s;
    s.w = s.h = 4;
    s.merged = psdPlane(4, 12, 0);
    PsdLayerSpec L = rgbLayer(0, 0, 4, 4, 0, false);
    L.channels[0].rows.resize(10); // two whole rows and part of a third
    PsdLayerSpec mask = rgbLayer(0, 0, 2, 2, 1, false);
    mask.channels.push_back({-2, PsdBytes(4, 9), 0});
    PsdLayerSpec zip = rgbLayer(0, 0, 2, 2, 0, false);
    // Only the channel at position 1 gets the unsupported compression; the one at position 0 must
    // still read, so the refusal concerns one channel and not its layer.
    zip.channels[1].compression = 2;
    // Packed: the second of three rows has no bytes; the third is whole.
    PsdLayerSpec empty = rgbLayer(0, 0, 3, 3, 1, false);
    empty.channels[0].asIs = true;
    // Three big-endian row lengths, 2, 0 and 2, then the packets. 0xFE is -2 as a signed byte and
    // repeats the next byte 1 + 2 = 3 times.
    empty.channels[0].rows = {0, 2, 0, 0, 0, 2, 0xFE, 5, 0xFE, 6}; // three 5s; three 6s
    s.layers = {L, mask, zip, empty};
    const Handle h = open(psdLayeredFile(s));
    ASSERT_TRUE(h);
    SPsdChannelRequest q;
    ASSERT_EQ(psdLayeredReadLayerChannel(h.get(), &q), VDLLERR_NOTHING);
    // Ten bytes at four to a row hold two whole rows; the two bytes left over are dropped, and the
    // read still succeeds.
    EXPECT_EQ(q.bytes, 8u);
    // A layer mask is told by its ID only.
    q.layer = 1;
    q.channel = 3;
    ASSERT_EQ(psdLayeredReadLayerChannel(h.get(), &q), VDLLERR_NOTHING);
    EXPECT_EQ(q.id, -2);
    EXPECT_EQ(q.bytes, 0u);
    q.layer = 2;
    q.channel = 1;
    EXPECT_EQ(psdLayeredReadLayerChannel(h.get(), &q), VDLLERR_NO_SUPPORT);
    q.channel = 0;
    EXPECT_EQ(psdLayeredReadLayerChannel(h.get(), &q), VDLLERR_NOTHING);
    // Rows from the one of no bytes on are not there.
    q.layer = 3;
    // q.channel is still 0 from the read above, which picks the channel packed by hand.
    ASSERT_EQ(psdLayeredReadLayerChannel(h.get(), &q), VDLLERR_NOTHING);
    EXPECT_EQ(q.bytes, 3u);
    EXPECT_EQ(PsdBytes(q.pixels.begin(), q.pixels.begin() + 3), (PsdBytes{5, 5, 5}));
}

TEST(PsdLayered, ReadsMergedChannelsAndResources) {
    PsdDocSpec s;
    s.channels = 5;
    s.w = 3;
    s.h = 2;
    s.compression = 1;
    for (int c = 0; c < 5; ++c) {
        // Bases run from 0 to 160 and the highest byte is 172, so nothing wraps and the five
        // planes differ.
        const PsdBytes p = ramp(3, 2, uint8_t(40 * c));
        s.merged.insert(s.merged.end(), p.begin(), p.end());
    }
    s.mergedAlpha = true; // told by the layer count, so there is a layer
    s.layers = {rgbLayer(0, 0, 1, 1, 0, true)};
    s.resources = psdResource(0x03EE, psdAlphaNames({"A"}));
    const Handle h = open(psdLayeredFile(s));
    ASSERT_TRUE(h);
    SPsdDocument d;
    ASSERT_EQ(psdLayeredGetDocument(h.get(), &d), VDLLERR_NOTHING);
    EXPECT_TRUE(d.mergedAlpha);
    EXPECT_EQ(d.layerCount, 1);
    SPsdChannelRequest q;
    // The first three channels are the colours, the fourth is the merged alpha and so gets -1, and
    // the one after it keeps its position, 4, as its ID.
    const int32_t ids[] = {0, 1, 2, -1, 4};
    for (int32_t c = 0; c < 5; ++c) {
        q.channel = c;
        ASSERT_EQ(psdLayeredReadMergedChannel(h.get(), &q), VDLLERR_NOTHING) << c;
        EXPECT_EQ(q.id, ids[c]);
        EXPECT_EQ((std::vector<int32_t>{q.x, q.y, q.w, q.h}), (std::vector<int32_t>{0, 0, 3, 2}));
        EXPECT_EQ(PsdBytes(q.pixels.begin(), q.pixels.begin() + q.bytes), ramp(3, 2, uint8_t(40 * c)));
    }
    q.channel = 5;
    EXPECT_EQ(psdLayeredReadMergedChannel(h.get(), &q), VDLLERR_PARAM);
    const PsdBytes names = psdAlphaNames({"A"});
    // With no buffer the call only tells the length, which sizes the buffer for the second call.
    // An ID the file does not hold gives length 0, as the last check shows.
    ASSERT_EQ(psdLayeredGetResource(h.get(), 0x03EE, nullptr, 0), names.size());
    PsdBytes got(names.size());
    psdLayeredGetResource(h.get(), 0x03EE, got.data(), uint32_t(got.size()));
    EXPECT_EQ(got, names);
    EXPECT_EQ(psdLayeredGetResource(h.get(), 0x0400, nullptr, 0), 0u);
}

TEST(PsdLayered, OtherDepthsAreDescribedButNotRead) {
    const std::string path = std::string(zulFixturesDir()) + "/psdlayers/im_rgb16.psd";
    HPSDL raw = nullptr;
    ASSERT_EQ(psdLayeredOpen(path, &raw), VDLLERR_NOTHING);
    const Handle h(raw);
    SPsdDocument d;
    ASSERT_EQ(psdLayeredGetDocument(h.get(), &d), VDLLERR_NOTHING);
    // Three colour channels of 16 bits.
    EXPECT_EQ(d.bitsPerPixel, 48);
    EXPECT_EQ(d.colorMode, PSDL_MODE_RGB);
    SPsdChannelRequest q;
    EXPECT_EQ(psdLayeredReadMergedChannel(h.get(), &q), VDLLERR_COLORMODE);
    // Makes sure that a layer exists, so the refusal below comes from the depth and not from a bad
    // index.
    ASSERT_EQ(d.layerCount, 1);
    EXPECT_EQ(psdLayeredReadLayerChannel(h.get(), &q), VDLLERR_COLORMODE);
}

TEST(PsdLayered, BadFilesAndHandles) {
    EXPECT_EQ(psdLayeredIsValid(nullptr), VDLLERR_HANDLE);
    SPsdDocument d;
    EXPECT_EQ(psdLayeredGetDocument(nullptr, &d), VDLLERR_HANDLE);
    // Has no result to check; it only has to return.
    psdLayeredClose(nullptr);
    TempDir dir;
    HPSDL h = nullptr;
    EXPECT_EQ(psdLayeredOpen(dir.file("missing.psd"), &h), VDLLERR_FILE_OPEN);
    EXPECT_EQ(h, nullptr);

    // The code open must give, and the code the description must give if the file opened. Where
    // open refuses, the second is never looked at.
    struct Case {
        const char* what;
        std::function<void(PsdBytes&)> damage;
        VDllErr open, document;
    };
    const PsdBytes good = psdLayeredFile(twoLayerDoc());
    // The layer count sits behind the head (26), the colour-mode data (4),
    // the resources (4 + 14), the layer section's length and the info's.
    const size_t countAt = 26 + 4 + 4 + 14 + 4 + 4;
    // countAt is 56, so countAt + 1 is the low byte of the layer count. The first record's
    // signature follows the count (2), the rectangle (16), the channel count (2) and four channel
    // entries of 6 bytes, at 100. Cutting to 30 bytes keeps the head and the colour-mode length
    // but no resource length.
    const Case cases[] = {
        {"another file", [](PsdBytes& b) { b[0] = 'X'; }, VDLLERR_NO_SUPPORT, VDLLERR_NOTHING},
        {"version 3", [](PsdBytes& b) { b[5] = 3; }, VDLLERR_NO_SUPPORT, VDLLERR_NOTHING},
        {"head only", [](PsdBytes& b) { b.resize(30); }, VDLLERR_NO_DATA, VDLLERR_NOTHING},
        {"57 channels", [](PsdBytes& b) { b[13] = 57; }, VDLLERR_EXTRACT, VDLLERR_NOTHING},
        {"more layers than the section holds", [&](PsdBytes& b) { b[countAt + 1] = 40; }, VDLLERR_NOTHING,
         VDLLERR_NO_DATA},
        {"a record's signature", [&](PsdBytes& b) { b[countAt + 2 + 16 + 2 + 4 * 6] = 'X'; }, VDLLERR_NOTHING,
         VDLLERR_EXTRACT},
    };
    for (const Case& c : cases) {
        // A fresh copy, so that damage does not add up from case to case.
        PsdBytes b = good;
        c.damage(b);
        VDllErr e;
        const Handle opened = open(b, &e);
        EXPECT_EQ(e, c.open) << c.what;
        // Damage in the layer records does not stop the file from opening; it shows only when the
        // document is described.
        if (opened) {
            EXPECT_EQ(psdLayeredGetDocument(opened.get(), &d), c.document) << c.what;
        }
    }
}

TEST(PsdLayered, ARectangleBeyondTheLimitsFailsItsLayerAlone) {
    PsdDocSpec s = twoLayerDoc();
    s.layers[0].right = s.layers[0].left + 40000;
    // The rectangle, now 40000 wide, is enough for the refusal, so no planes of that size are
    // needed.
    s.layers[0].channels.clear();
    s.layers[1].top = 3;
    s.layers[1].bottom = 1; // upside down
    s.layers.push_back(rgbLayer(0, 0, 2, 2, 1, false));
    const Handle h = open(psdLayeredFile(s));
    ASSERT_TRUE(h);
    SPsdLayer L;
    EXPECT_EQ(psdLayeredGetLayer(h.get(), 0, &L), VDLLERR_RANGE);
    EXPECT_EQ(psdLayeredGetLayer(h.get(), 1, &L), VDLLERR_EXTRACT);
    EXPECT_EQ(psdLayeredGetLayer(h.get(), 2, &L), VDLLERR_NOTHING);
    SPsdChannelRequest q;
    // This layer's channel data lies behind that of the two bad layers, so the read also needs
    // their data to be stepped over correctly.
    q.layer = 2;
    EXPECT_EQ(psdLayeredReadLayerChannel(h.get(), &q), VDLLERR_NOTHING);
}

TEST(PsdLayered, EveryCutOfAFileIsAnsweredWithoutReadingPastIt) {
    // Under the address sanitizer a read past the copy would stop the test.
    PsdDocSpec s = twoLayerDoc();
    // Packs the merged image too, so the cuts fall in packed and raw layer data as well as in
    // packed merged rows.
    s.compression = 1;
    const PsdBytes good = psdLayeredFile(s);
    for (size_t n = 0; n < good.size(); ++n) {
        // A copy of exactly n bytes, so the block ends where the file is cut.
        const PsdBytes cut(good.begin(), good.begin() + n);
        const Handle h = open(cut);
        if (!h) continue;
        SPsdDocument d;
        if (psdLayeredGetDocument(h.get(), &d) != VDLLERR_NOTHING) continue;
        SPsdChannelRequest q;
        // Results are ignored, as a cut may leave a channel whole, short or missing. The second
        // layer has three channels, so position 3 there also asks for one that does not exist.
        for (q.layer = 0; q.layer < d.layerCount; ++q.layer)
            for (q.channel = 0; q.channel < 4; ++q.channel) psdLayeredReadLayerChannel(h.get(), &q);
        for (q.channel = 0; q.channel < d.channels; ++q.channel) psdLayeredReadMergedChannel(h.get(), &q);
    }
}
