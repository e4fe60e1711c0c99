// Opening layered PSD files as documents: files written here from the
// format's record tables, and files made by ImageMagick
// (tests/fixtures/psdlayers). Pixels are checked against the channel bytes
// each test wrote, placed by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/Paper_testSupport.h"
#include "document/mask2.h"
#include "document/paperFileAccess.h"
#include "document/psdLoad.h"
#include "support/PsdTestWriter.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

// Each call builds a separate paper, so no case sees the layers, masks or file name that an
// earlier load left. Tests that expect an empty fileName() after a partial load depend on this.
std::unique_ptr<TPaper> emptyPaper() {
    return std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
}

// The pixels and records come from the bytes in memory. The name is only handed on to loadPsdMem,
// and the tests then look at fileName() to see whether the paper took it, as after a full load, or
// stayed unnamed, as after a partial one.
uint8_t load(TPaper& paper, const PsdBytes& file, const std::string& name = "/some/where/doc.psd") {
    return loadPsdMem(file.data(), file.size(), name, paper);
}

// Byte (x, y) of a channel plane: a pattern that differs per channel.
uint8_t patternAt(int32_t x, int32_t y, uint8_t seed) {
    // The sum is made in int and cut to its low 8 bits, so it wraps: seed 170 at (10, 3) gives 170
    // + 70 + 39 = 279, stored as 23. A step of one column changes the byte by 7 and a step of one
    // row by 13, so a plane shifted by one pixel fails the comparison.
    return uint8_t(seed + 7 * x + 13 * y);
}

// Rows follow each other from the top without padding, w bytes each. For 1-bit images the caller
// passes the bytes of a row as w, not its pixels.
PsdBytes pattern(int32_t w, int32_t h, uint8_t seed) {
    PsdBytes b;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) b.push_back(patternAt(x, y, seed));
    return b;
}

// The four seeds differ from each other, so channels stored in the wrong order give wrong colours
// instead of passing by chance.
constexpr uint8_t kSeedR = 10, kSeedG = 90, kSeedB = 170, kSeedA = 40;

// The rectangle's right and bottom are exclusive: left -10 with w 50 gives right 40. Channel -1 is
// transparency and 0, 1 and 2 are red, green and blue. The planes are handed over unpacked
// whatever the compression code, so expectPatternLayer can compute the same bytes again for code 0
// (raw) and code 1 (run-length).
PsdLayerSpec patternLayer(int32_t left, int32_t top, int32_t w, int32_t h, bool alpha,
                          uint16_t compression = 1) {
    PsdLayerSpec L;
    L.left = left;
    L.top = top;
    L.right = left + w;
    L.bottom = top + h;
    if (alpha) L.channels.push_back({-1, pattern(w, h, kSeedA), compression});
    L.channels.push_back({0, pattern(w, h, kSeedR), compression});
    L.channels.push_back({1, pattern(w, h, kSeedG), compression});
    L.channels.push_back({2, pattern(w, h, kSeedB), compression});
    return L;
}

// A marker layer of a group: empty rectangle, four empty channels.
PsdLayerSpec marker(int32_t section, const std::string& name, const std::string& key = "pass") {
    // The section value tells the marker's part in a group: 1 is an open folder, 2 a closed folder
    // and 3 the boundary below the group's layers. As the layer list runs from the bottom up, a
    // boundary has to come before its folder.
    PsdLayerSpec L;
    for (int16_t id : {-1, 0, 1, 2}) L.channels.push_back({id, {}, 0});
    L.section = section;
    L.name = name;
    L.key = key;
    return L;
}

// The merged image is planar, three planes of w x h zeros one below the other, hence h * 3 rows.
// Tests that load alpha channels replace merged with planes for all their channels.
PsdDocSpec rgbDoc(int32_t w, int32_t h) {
    PsdDocSpec s;
    s.w = w;
    s.h = h;
    s.merged = psdPlane(w, h * 3, 0);
    return s;
}

// Every pixel of the layer image against the pattern layer placed at
// (left, top) of the paper, transparent white elsewhere.
void expectPatternLayer(const CLayerData& l, int32_t left, int32_t top, int32_t w, int32_t h, bool alpha) {
    // Image coordinates become paper coordinates by taking off viewPos, then layer coordinates by
    // taking off the layer's corner. With viewPos.x 10 and left -10, image column 0 is paper
    // column -10 and layer column 0. The whole image is walked, so stray pixels outside the
    // rectangle are found too.
    const CBlockVMTC& img = *l.imageTC;
    int32_t bad = 0;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) {
            const int32_t px = x - l.viewPos.x - left, py = y - l.viewPos.y - top;
            // Pixels are 32 bits with blue in the low byte, then green, red and alpha. This start
            // value stays for pixels outside the rectangle, so their colour has to be white as
            // well as their alpha 0.
            uint32_t want = 0x00FFFFFFu;
            if (px >= 0 && py >= 0 && px < w && py < h)
                want = uint32_t(patternAt(px, py, kSeedB)) | uint32_t(patternAt(px, py, kSeedG)) << 8 |
                       uint32_t(patternAt(px, py, kSeedR)) << 16 |
                       uint32_t(alpha ? patternAt(px, py, kSeedA) : 255) << 24;
            // bad goes up on each mismatch, but only the first four are printed, which keeps a
            // wholly wrong layer from flooding the log. The order of the two conditions matters:
            // with the increment first, matching pixels would be counted.
            if (img.getColor(x, y) != want && ++bad < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " " << std::hex << img.getColor(x, y)
                              << " want " << want;
        }
    EXPECT_EQ(bad, 0);
}

// Index 0 is the bottom layer. Comparing the whole list at once also catches a missing or an extra
// layer.
std::vector<eLayerType> types(const TPaper& p) {
    std::vector<eLayerType> t;
    for (int32_t i = 0; i < p.getLayerCount(); ++i) t.push_back(p.getLayerData(i)->LayerType());
    return t;
}

std::vector<std::string> titles(const TPaper& p) {
    std::vector<std::string> t;
    for (int32_t i = 0; i < p.getLayerCount(); ++i) t.push_back(p.getLayerData(i)->title);
    return t;
}

} // namespace

TEST(PsdLoad, LayersLandAtTheirPlacesInImagesThatHoldThePaper) {
    ScopedUiServices scope;
    PsdDocSpec s = rgbDoc(100, 100);
    // One layer reaches past the paper's left and top edges, one lies inside it and one reaches
    // past the right and bottom edges. The inner one also covers raw channel data and a missing
    // transparency channel.
    s.layers = {patternLayer(-10, -20, 50, 50, true), patternLayer(30, 40, 20, 10, false, 0),
                patternLayer(90, 95, 30, 15, true)};
    s.layers[1].name = "middle";
    const auto paper = emptyPaper();
    ASSERT_EQ(load(*paper, psdLayeredFile(s)), PSD_OK);
    EXPECT_TRUE(scope.ui.warnings.empty());
    ASSERT_EQ(paper->getLayerCount(), 3);
    EXPECT_EQ(paper->paperSize(), (sSize{100, 100}));
    // Each image covers the paper and the layer's rectangle together, and viewPos is where the
    // paper's corner lies in it. Layer 0 spans columns -10 to 100 and rows -20 to 100, so 110 x
    // 120 with the paper at (10, 20). Layer 2 ends at 90 + 30 = 120 and 95 + 15 = 110, and needs
    // no offset.
    const struct {
        sSize image;
        TPoint view;
    } want[] = {{{110, 120}, {10, 20}}, {{100, 100}, {0, 0}}, {{120, 110}, {0, 0}}};
    for (int32_t i = 0; i < 3; ++i) {
        const CLayerData& l = *paper->getLayerData(i);
        EXPECT_EQ(l.imageTC->imageSize, want[i].image) << i;
        EXPECT_EQ(l.viewPos, want[i].view) << i;
        EXPECT_EQ(l.viewSize, (sSize{100, 100})) << i;
        EXPECT_EQ(l.Mode(), LM_STD);
        EXPECT_TRUE(l.Visible());
        const PsdLayerSpec& L = s.layers[size_t(i)];
        // A layer without a transparency channel is opaque over its
        // rectangle and transparent elsewhere.
        expectPatternLayer(l, L.left, L.top, L.right - L.left, L.bottom - L.top, i != 1);
    }
    EXPECT_EQ(paper->getLayerData(1)->title, "middle");
    EXPECT_FALSE(paper->isCanvasColorVisible());
    EXPECT_EQ(paper->fileName(), "/some/where/doc.psd");
    // No alpha channel: one empty mask, current; masks shown and in use.
    ASSERT_EQ(paper->masks()->getMaskCount(), 1);
    EXPECT_EQ(paper->masks()->curIndex, 0);
    EXPECT_TRUE(TPaperFileAccess::visMask(*paper));
    EXPECT_TRUE(TPaperFileAccess::enbMask(*paper));
}

TEST(PsdLoad, AFileMadeByImageMagick) {
    ScopedUiServices scope;
    const auto paper = emptyPaper();
    const std::string path = std::string(zulFixturesDir()) + "/psdlayers/im_offsets.psd";
    ASSERT_EQ(loadPsdFile(path, *paper), PSD_OK);
    // 24 x 16: a red 10 x 8 layer at (3, 4) without transparency channel, a
    // half-transparent blue 12 x 6 at (14, 9) reaching past the right edge,
    // an opaque green 8 x 8 at (-4, -3).
    EXPECT_EQ(paper->paperSize(), (sSize{24, 16}));
    ASSERT_EQ(paper->getLayerCount(), 3);
    EXPECT_EQ(titles(*paper), (std::vector<std::string>{"L1", "L2", "L3"}));
    // The rectangles are in paper coordinates with exclusive right and bottom edges, the colours
    // in the image's alpha, red, green, blue order. The blue layer ends at column 26, so its image
    // is 26 wide; the green one starts at (-4, -3), so its image is 4 + 24 by 3 + 16.
    const struct {
        sRect rect;
        uint32_t colour;
        sSize image;
        TPoint view;
    } want[] = {{{3, 4, 13, 12}, 0xFFFF0000u, {24, 16}, {0, 0}},
                {{14, 9, 26, 15}, 0x800000FFu, {26, 16}, {0, 0}},
                {{-4, -3, 4, 5}, 0xFF00FF00u, {28, 19}, {4, 3}}};
    for (int32_t i = 0; i < 3; ++i) {
        const CLayerData& l = *paper->getLayerData(i);
        EXPECT_EQ(l.imageTC->imageSize, want[i].image) << i;
        EXPECT_EQ(l.viewPos, want[i].view) << i;
        // The writer marks every layer's transparency as protected.
        EXPECT_TRUE(l.MaskProtected());
        // The loops run in paper coordinates but begin at -viewPos, so they cover the whole image
        // and not only the part over the paper: for the green layer, columns -4 to 23 and rows -3
        // to 15.
        for (int32_t y = -l.viewPos.y; y < l.imageTC->imageSize.y - l.viewPos.y; ++y)
            for (int32_t x = -l.viewPos.x; x < l.imageTC->imageSize.x - l.viewPos.x; ++x) {
                const sRect& r = want[i].rect;
                const bool in = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                const uint32_t got = l.imageTC->getColor(x + l.viewPos.x, y + l.viewPos.y);
                // Inside the rectangle colour and alpha must both match. Outside it only the alpha
                // is compared, so the colour under transparent pixels is left open here.
                if (in)
                    ASSERT_EQ(got, want[i].colour) << i << " at " << x << "," << y;
                else
                    ASSERT_EQ(got >> 24, 0u) << i << " at " << x << "," << y;
            }
    }
}

TEST(PsdLoad, AttributesOfLayers) {
    ScopedUiServices scope;
    PsdDocSpec s = rgbDoc(8, 8);
    // The blend key is four characters with its padding spaces, as in "mul ". The last entry,
    // "hMix", shows a key that falls back to LM_STD and still loads as a layer.
    const struct {
        const char* key;
        TLayerMode mode;
    } modes[] = {{"norm", LM_STD},        {"mul ", LM_MUL},      {"scrn", LM_SCR},       {"over", LM_OVLY},
                 {"lddg", LM_ADD},        {"fsub", LM_SUB},      {"lbrn", LM_SUBNEG},    {"idiv", LM_BURN},
                 {"div ", LM_DODGE},      {"diff", LM_DIF},      {"smud", LM_EXCLUSION}, {"hue ", LM_HUE},
                 {"lum ", LM_LUMINOSITY}, {"pLit", LM_PINLIGHT}, {"hMix", LM_STD}};
    for (const auto& m : modes) {
        s.layers.push_back(patternLayer(0, 0, 2, 2, false));
        s.layers.back().key = m.key;
        s.layers.back().opacity = 200;
    }
    // Index of the first layer after the blend mode ones. The checks below find the special layers
    // as first + 0 to first + 3, so they depend on the order of the insert: hidden, clipped,
    // irrelevant, dissolve.
    const size_t first = s.layers.size();
    PsdLayerSpec hidden = patternLayer(0, 0, 2, 2, false);
    hidden.flags = 2 | 1; // hidden, transparency protected
    PsdLayerSpec clipped = patternLayer(0, 0, 2, 2, false);
    clipped.clipping = 1;
    PsdLayerSpec irrelevant = patternLayer(0, 0, 2, 2, false);
    // Value 8 says that value 16 carries a meaning. The hidden flag, 2, is not set, yet the layer
    // has to come out invisible.
    irrelevant.flags = 8 | 16; // the pixel data does not count
    PsdLayerSpec dissolve = patternLayer(0, 0, 2, 2, false);
    dissolve.key = "diss";
    dissolve.opacity = 128;
    s.layers.insert(s.layers.end(), {hidden, clipped, irrelevant, dissolve});
    const auto paper = emptyPaper();
    ASSERT_EQ(load(*paper, psdLayeredFile(s)), PSD_OK);
    ASSERT_EQ(paper->getLayerCount(), int32_t(s.layers.size()));
    for (size_t i = 0; i < first; ++i) {
        EXPECT_EQ(paper->getLayerData(int32_t(i))->Mode(), modes[i].mode) << modes[i].key;
        EXPECT_EQ(paper->getLayerData(int32_t(i))->Opacity(), 200);
    }
    const CLayerData& h = *paper->getLayerData(int32_t(first));
    EXPECT_FALSE(h.Visible());
    EXPECT_TRUE(h.MaskProtected());
    EXPECT_TRUE(paper->getLayerData(int32_t(first + 1))->FClipped);
    // The clipping flag belongs to the layer that carries it and must not reach the layer below.
    EXPECT_FALSE(paper->getLayerData(int32_t(first))->FClipped);
    EXPECT_FALSE(paper->getLayerData(int32_t(first + 2))->Visible());
    // Dissolve is dithered transparency at the layer's opacity.
    const CLayerData& d = *paper->getLayerData(int32_t(first + 3));
    // The record's opacity of 128 moves into dither and Opacity() goes to 255. If both held 128,
    // the layer would be thinned twice.
    EXPECT_EQ(d.Mode(), LM_STD);
    EXPECT_EQ(d.Opacity(), 255);
    EXPECT_TRUE(d.ditherEnable);
    EXPECT_EQ(d.dither, 128);
}

TEST(PsdLoad, NamesActiveLayerAndCounter) {
    ScopedUiServices scope;
    PsdDocSpec s = rgbDoc(4, 4);
    for (int i = 0; i < 5; ++i) s.layers.push_back(patternLayer(0, 0, 1, 1, false));
    // The five layers take one naming rule each: bottom layer with an identifier, 8-bit name,
    // Unicode name, identifier alone, and nothing at all. In the titles made up by the loader, an
    // asterisk marks a layer without an identifier.
    s.layers[0].layerId = 3;                               // bottom, numbered: "(背景)"
    s.layers[1].name = "\x83\x8c\x83\x43\x83\x84\x81\x5b"; // "レイヤー" in code page 932
    s.layers[2].withUnicodeName = true;                    // wins over the 8-bit name
    s.layers[2].unicodeName = std::u16string(1, u'\u4e0a');
    s.layers[2].name = std::string(3, 'x');
    s.layers[3].layerId = 12;
    // Layer 4: no name and no number.
    s.resources = psdResource(0x0400, {0, 3});
    const auto paper = emptyPaper();
    ASSERT_EQ(load(*paper, psdLayeredFile(s)), PSD_OK);
    EXPECT_EQ(titles(*paper),
              (std::vector<std::string>{"(背景)", "レイヤー", "上", "(レイヤー 12)", "(*レイヤー 4)"}));
    // The resource 0x0400 holds the target layer's index as a big-endian 16-bit number, so the
    // bytes 0 and 3 select the fourth layer from the bottom.
    EXPECT_EQ(paper->ActiveLayer(), 3);
    // The next default name follows the highest identifier.
    EXPECT_EQ(paper->layers().totalNum, 12);

    PsdDocSpec bare = rgbDoc(4, 4);
    bare.layers = {patternLayer(0, 0, 1, 1, false), patternLayer(0, 0, 1, 1, false)};
    // An index past the two layers must not make the load fail. Which layer becomes active then is
    // not checked here.
    bare.resources = psdResource(0x0400, {0, 9}); // no such layer
    const auto p2 = emptyPaper();
    ASSERT_EQ(load(*p2, psdLayeredFile(bare)), PSD_OK);
    EXPECT_EQ(titles(*p2), (std::vector<std::string>{"(*背景)", "(*レイヤー 1)"}));
    // Without identifiers the counter stands at the number in the last made-up title, 1, and not
    // at the count of layers, 2.
    EXPECT_EQ(p2->layers().totalNum, 1);
}

TEST(PsdLoad, NestedGroupsBecomeNestedLayerSets) {
    ScopedUiServices scope;
    PsdDocSpec s = rgbDoc(6, 6);
    // Bottom first: the outer group's boundary, A, the inner group's
    // boundary, B, the inner (open) folder, C, the outer (closed) folder.
    s.layers = {marker(3, "</Layer group>"), patternLayer(0, 0, 2, 2, false),
                marker(3, "</Layer group>"), patternLayer(1, 1, 2, 2, true),
                marker(1, "inner"),          patternLayer(2, 2, 2, 2, false),
                marker(2, "outer", "mul ")};
    // The opacity is set on the folder record alone, index 6, and is read back below from index 0,
    // where the group begins.
    s.layers[6].opacity = 77;
    const auto paper = emptyPaper();
    ASSERT_EQ(load(*paper, psdLayeredFile(s)), PSD_OK);
    // A boundary record becomes ltSetBegin and a folder record ltSetEnd, so sets nest like
    // brackets read from the bottom. The pairs are 0 with 6 and 2 with 4.
    EXPECT_EQ(types(*paper), (std::vector<eLayerType>{ltSetBegin, ltRaster, ltSetBegin, ltRaster, ltSetEnd,
                                                      ltRaster, ltSetEnd}));
    CLayerMngr& lm = paper->layers();
    EXPECT_EQ(lm.getPairIndex(0), 6);
    EXPECT_EQ(lm.getPairIndex(2), 4);
    const CLayerData& outer = *paper->getLayerData(6);
    EXPECT_EQ(outer.title, "outer");
    EXPECT_FALSE(outer.FIsExpand);
    EXPECT_TRUE(paper->getLayerData(4)->FIsExpand);
    EXPECT_EQ(paper->getLayerData(4)->Mode(), LM_PASSTHROUGH);
    // The begin marker takes its end marker's state.
    const CLayerData& begin = *paper->getLayerData(0);
    EXPECT_EQ(begin.Mode(), LM_MUL);
    EXPECT_EQ(begin.Opacity(), 77);
    EXPECT_FALSE(begin.FIsExpand);
    expectPatternLayer(*paper->getLayerData(3), 1, 1, 2, 2, true);
    // Layer 3 lies between 2 and 4 and also between 0 and 6, which makes two levels.
    EXPECT_EQ(paper->getLayersetNestLevel(3), 2);
}

TEST(PsdLoad, MarkersThatDoNotPairBecomePlainLayers) {
    ScopedUiServices scope;
    PsdDocSpec s = rgbDoc(4, 4);
    // The two markers stand in the wrong order for a group: the folder has no boundary below it
    // and the boundary no folder above it. Both must still appear as layers, so the count stays 3
    // and no set is left half open.
    s.layers = {marker(1, "folder without boundary"), patternLayer(0, 0, 1, 1, false),
                marker(3, "boundary without folder")};
    const auto paper = emptyPaper();
    ASSERT_EQ(load(*paper, psdLayeredFile(s)), PSD_OK);
    EXPECT_EQ(types(*paper), (std::vector<eLayerType>{ltRaster, ltRaster, ltRaster}));
}

TEST(PsdLoad, AlphaChannelsBecomeMasks) {
    ScopedUiServices scope;
    for (bool transparency : {false, true}) {
        PsdDocSpec s = rgbDoc(5, 4);
        // Three colour planes, the merged image's own transparency if there is one, then three
        // alpha channels: 6 or 7 in all.
        s.channels = uint16_t(3 + (transparency ? 1 : 0) + 3);
        s.compression = 1;
        // rgbDoc has already filled in three planes of zeros. If they stayed, the pattern planes
        // would follow them and every channel would be read from the wrong place.
        s.merged.clear();
        for (int c = 0; c < s.channels; ++c) {
            const PsdBytes p = pattern(5, 4, uint8_t(30 * c));
            s.merged.insert(s.merged.end(), p.begin(), p.end());
        }
        s.mergedAlpha = transparency;
        s.layers = {patternLayer(0, 0, 5, 4, true)};
        // Names of the alpha channels only; the third has an empty one.
        s.resources = psdResource(0x03EE, psdAlphaNames({"A", "B", ""}));
        const auto paper = emptyPaper();
        ASSERT_EQ(load(*paper, psdLayeredFile(s)), PSD_OK) << transparency;
        CMaskMngr& masks = *paper->masks();
        ASSERT_EQ(masks.getMaskCount(), 4) << transparency;
        // With merged transparency the masks start at channel 4 and not 3, so the first mask is
        // expected to hold seed 30 * 4 = 120. A loader that took the transparency for a mask would
        // show seed 90. The names do not shift: "A" belongs to the first mask either way.
        const int first = 3 + (transparency ? 1 : 0);
        const std::string names[] = {"A", "B", "(マスク 3)"};
        for (int32_t m = 0; m < 3; ++m) {
            const CMaskData& mask = *masks.getMask(m);
            EXPECT_EQ(mask.title, names[m]);
            ASSERT_TRUE(mask.hasMask());
            EXPECT_EQ(mask.maskTC->imageSize, (sSize{5, 4}));
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 5; ++x)
                    ASSERT_EQ(mask.maskTC->getColor(x, y), patternAt(x, y, uint8_t(30 * (first + m))))
                        << m << " at " << x << "," << y;
        }
        // An empty mask follows them and is current.
        EXPECT_FALSE(masks.getMask(3)->hasMask());
        EXPECT_EQ(masks.curIndex, 3);
    }
}

TEST(PsdLoad, MergedImageOnly) {
    ScopedUiServices scope;
    const struct {
        const char* what;
        uint16_t mode, depth, channels;
        std::function<uint32_t(int32_t, int32_t)> pixel;
    } cases[] = {
        {"rgb", 3, 8, 3,
         [](int32_t x, int32_t y) {
             return uint32_t(patternAt(x, y, 60)) | uint32_t(patternAt(x, y, 30)) << 8 |
                    uint32_t(patternAt(x, y, 0)) << 16 | 0xFF000000u;
         }},
        {"grey", 1, 8, 1, [](int32_t x, int32_t y) { return patternAt(x, y, 0) * 0x010101u | 0xFF000000u; }},
        {"bitmap", 0, 1, 1,
         [](int32_t x, int32_t y) {
             // Bit 1 is black; rows of (10 + 7) / 8 bytes.
             const uint8_t byte = patternAt(x / 8, y, 0);
             // The highest bit of a byte is the leftmost pixel. In row 1 the first byte is 13,
             // binary 00001101, so pixels 4, 5 and 7 are black and the rest of the first eight
             // white.
             return ((byte >> (7 - x % 8)) & 1 ? 0u : 0xFFFFFFu) | 0xFF000000u;
         }},
    };
    for (const auto& c : cases) {
        PsdDocSpec s;
        s.w = 10;
        s.h = 3;
        s.mode = c.mode;
        s.depth = c.depth;
        s.channels = c.channels;
        s.compression = 1;
        // Ten 1-bit pixels need 2 bytes, with the last 6 bits unused. The 8-bit cases take one
        // byte a pixel.
        const int32_t rowBytes = c.depth == 1 ? 2 : 10;
        for (int ch = 0; ch < c.channels; ++ch) {
            const PsdBytes p = pattern(rowBytes, 3, uint8_t(30 * ch));
            s.merged.insert(s.merged.end(), p.begin(), p.end());
        }
        const auto paper = emptyPaper();
        ASSERT_EQ(load(*paper, psdLayeredFile(s)), PSD_OK) << c.what;
        ASSERT_EQ(paper->getLayerCount(), 1);
        const CLayerData& l = *paper->getLayerData(0);
        EXPECT_EQ(l.title, "(背景)");
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(l.imageTC->getColor(x, y), c.pixel(x, y)) << c.what << " at " << x << "," << y;
    }
}

TEST(PsdLoad, RefusalsLeaveTheDocumentAsItWas) {
    ScopedUiServices scope;
    TempDir dir;
    PsdDocSpec indexed = rgbDoc(4, 4);
    indexed.mode = 2;
    indexed.channels = 1;
    PsdDocSpec cmyk = rgbDoc(4, 4);
    cmyk.mode = 4;
    cmyk.channels = 4;
    PsdDocSpec big = rgbDoc(10001, 4);
    PsdDocSpec badSection = rgbDoc(4, 4);
    badSection.layers = {patternLayer(0, 0, 2, 2, false)};
    PsdBytes damaged = psdLayeredFile(badSection);
    // The sum steps over the 26-byte header, the lengths of the colour table, the resources, the
    // layer section and the layer info, the layer count, the rectangle, the channel count and
    // three channel entries of 6 bytes, and lands on byte 80. It holds only while the file has no
    // resources and its first layer has exactly three channels.
    damaged[26 + 4 + 4 + 4 + 4 + 2 + 16 + 2 + 18] = 'X'; // the record's signature
    const struct {
        const char* what;
        PsdBytes file;
        uint8_t code;
    } cases[] = {
        {"not a PSD", PsdBytes{'G', 'I', 'F', '8', '9', 'a'}, PSD_ERR_CANNOT_OPEN},
        {"indexed", psdLayeredFile(indexed), PSD_ERR_MODE},
        {"CMYK", psdLayeredFile(cmyk), PSD_ERR_MODE},
        {"16-bit", readFileBytes(std::string(zulFixturesDir()) + "/psdlayers/im_rgb16.psd"), PSD_ERR_MODE},
        {"larger than a document", psdLayeredFile(big), PSD_ERR_DOCUMENT},
        {"damaged layer section", damaged, PSD_ERR_DOCUMENT},
    };
    for (const auto& c : cases) {
        // The paper already holds a picture whose 7 x 5 size, title and name match none of the
        // files, so a refusal that comes after part of the document was replaced shows up.
        const auto paper = makeNewPicture(7, 5);
        paper->getLayerData(0)->title = "keep";
        ASSERT_EQ(load(*paper, c.file), c.code) << c.what;
        EXPECT_EQ(paper->paperSize(), (sSize{7, 5})) << c.what;
        EXPECT_EQ(titles(*paper), std::vector<std::string>{"keep"}) << c.what;
        EXPECT_EQ(paper->fileName(), "picture");
    }
    const auto paper = emptyPaper();
    EXPECT_EQ(loadPsdFile(dir.file("missing.psd"), *paper), PSD_ERR_NO_FILE);
    // A directory is reported like a missing file.
    EXPECT_EQ(loadPsdFile(dir.path().string(), *paper), PSD_ERR_NO_FILE);
    EXPECT_TRUE(scope.ui.warnings.empty());
}

TEST(PsdLoad, LayersThatCannotBeReadAreSkippedAndTheDocumentIsMarkedPartial) {
    ScopedUiServices scope;
    PsdDocSpec s = rgbDoc(6, 6);
    PsdLayerSpec zip = patternLayer(0, 0, 2, 2, true);
    // Code 3 is zip with prediction, set on all four channels, so nothing of this layer can be
    // read.
    for (PsdChannelSpec& c : zip.channels) c.compression = 3;
    s.layers = {patternLayer(0, 0, 3, 3, false), zip, patternLayer(1, 1, 3, 3, true)};
    const auto paper = emptyPaper();
    ASSERT_EQ(load(*paper, psdLayeredFile(s)), PSD_OK);
    ASSERT_EQ(paper->getLayerCount(), 2);
    expectPatternLayer(*paper->getLayerData(1), 1, 1, 3, 3, true);
    // The good layer above the skipped one leaves the load without a warning and with its file
    // name. The next load differs in having the unreadable layer last, and then both the warning
    // and the empty name appear.
    EXPECT_EQ(scope.ui.warnings, std::vector<std::string>{}); // the last layer read well
    EXPECT_EQ(paper->fileName(), "/some/where/doc.psd");

    s.layers = {patternLayer(0, 0, 3, 3, false), zip};
    const auto p2 = emptyPaper();
    ASSERT_EQ(load(*p2, psdLayeredFile(s)), PSD_OK);
    EXPECT_EQ(scope.ui.warnings,
              std::vector<std::string>{"レイヤー読み込み中にエラーが検出されました (err=57)"});
    EXPECT_EQ(p2->fileName(), "");

    // A small layer far off the paper would cost tile records for all the
    // space between: it is not made.
    s.layers = {patternLayer(0, 0, 3, 3, false), patternLayer(20000, 20000, 1, 1, false)};
    // The recorder gathers the warnings of all loads in this scope, so the one from the load
    // before has to go before the list is compared as a whole.
    scope.ui.warnings.clear();
    const auto far = emptyPaper();
    ASSERT_EQ(load(*far, psdLayeredFile(s)), PSD_OK);
    EXPECT_EQ(far->getLayerCount(), 1);
    EXPECT_EQ(scope.ui.warnings,
              std::vector<std::string>{"レイヤー読み込み中にエラーが検出されました (err=21)"});

    // No layer at all: 57, and the document keeps one empty layer.
    s.layers = {zip};
    const auto p3 = emptyPaper();
    // This code reports a failure, but the paper must still be usable afterwards, with one layer
    // and no name.
    ASSERT_EQ(load(*p3, psdLayeredFile(s)), PSD_ERR_NO_LAYER);
    ASSERT_EQ(p3->getLayerCount(), 1);
    EXPECT_EQ(p3->fileName(), "");
}

TEST(PsdLoad, EveryCutOfAFileLoadsWithoutFaultAndKeepsALayer) {
    ScopedUiServices scope;
    PsdDocSpec s = rgbDoc(6, 5);
    s.channels = 4;
    s.merged = psdPlane(6, 5 * 4, 3);
    s.compression = 1;
    s.resources = psdResource(0x03EE, psdAlphaNames({"A"}));
    // The file mixes a group, a layer reaching past the paper's left and top edges, run-length and
    // raw channels, and a named alpha channel, so the cuts fall into many kinds of records.
    s.layers = {marker(3, "b"), patternLayer(-2, -1, 4, 3, true), marker(1, "g"),
                patternLayer(2, 2, 5, 4, false, 0)};
    const PsdBytes good = psdLayeredFile(s);
    // The cuts have lengths 0, 3, 6 and so on, up to just under the whole file.
    for (size_t n = 0; n < good.size(); n += 3) {
        const auto paper = emptyPaper();
        const uint8_t r = load(*paper, PsdBytes(good.begin(), good.begin() + n));
        // With these two codes the file was refused as a whole, so there are no loaded layers to
        // look at. Any other result, PSD_ERR_NO_LAYER included, has to leave at least one layer.
        if (r == PSD_ERR_CANNOT_OPEN || r == PSD_ERR_DOCUMENT) continue;
        ASSERT_GE(paper->getLayerCount(), 1) << n;
        for (int32_t i = 0; i < paper->getLayerCount(); ++i) {
            const CLayerData* l = paper->getLayerData(i);
            if (l->LayerType() == ltSetBegin || l->LayerType() == ltSetEnd) {
                // A cut can lose the folder that lies above a boundary already read. Such a marker
                // must have become a plain layer, because a set marker without a partner would
                // leave the set unbalanced.
                ASSERT_GE(paper->layers().getPairIndex(i), 0) << n;
            }
        }
    }
}

TEST(PsdLoad, TheSeedFiles) {
    ScopedUiServices scope;
    const struct {
        const char* file;
        uint8_t code;
        std::function<void(const TPaper&)> check;
    } cases[] = {
        {"hand_nested_groups.psd", PSD_OK,
         [](const TPaper& p) {
             EXPECT_EQ(types(p), (std::vector<eLayerType>{ltSetBegin, ltRaster, ltSetBegin, ltRaster,
                                                          ltSetEnd, ltRaster, ltSetEnd}));
             EXPECT_EQ(titles(p)[1], "上");
             EXPECT_TRUE(p.getLayerData(3)->FClipped);
             EXPECT_FALSE(p.getLayerData(6)->FIsExpand);
             EXPECT_EQ(p.ActiveLayer(), 3); // the target layer
         }},
        {"hand_dissolve.psd", PSD_OK,
         [](const TPaper& p) {
             ASSERT_EQ(p.getLayerCount(), 2);
             const CLayerData& d = *p.getLayerData(1);
             EXPECT_TRUE(d.ditherEnable);
             EXPECT_EQ(d.dither, 128);
             EXPECT_EQ(d.Opacity(), 255);
             EXPECT_FALSE(d.Visible());
         }},
        {"hand_psb_layers.psd", PSD_OK,
         [](const TPaper& p) { EXPECT_TRUE(p.getLayerData(1)->ditherEnable); }},
        {"hand_two_alpha_channels.psd", PSD_OK,
         [](const TPaper& p) {
             ASSERT_EQ(p.masks()->getMaskCount(), 3);
             EXPECT_EQ(p.masks()->getMask(0)->title, "A");
             EXPECT_EQ(p.masks()->getMask(1)->title, "B");
             EXPECT_EQ(p.masks()->curIndex, 2);
         }},
        {"hand_merged_only.psd", PSD_OK,
         [](const TPaper& p) { EXPECT_EQ(titles(p), std::vector<std::string>{"(背景)"}); }},
        {"hand_bitmap.psd", PSD_OK, [](const TPaper& p) { EXPECT_EQ(p.getLayerCount(), 1); }},
        {"im_gray_raw.psd", PSD_OK, [](const TPaper& p) { EXPECT_EQ(p.getLayerCount(), 1); }},
        {"hand_rgb16.psd", PSD_ERR_MODE, [](const TPaper&) {}},
        {"im_rgb16.psd", PSD_ERR_MODE, [](const TPaper&) {}},
    };
    for (const auto& c : cases) {
        const auto paper = emptyPaper();
        // The check reads layers by index, so it may run only after the load gave the expected
        // code. An ASSERT inside a check returns from that lambda alone, and the loop goes on with
        // the next file.
        ASSERT_EQ(loadPsdFile(std::string(zulFixturesDir()) + "/psdlayers/" + c.file, *paper), c.code)
            << c.file;
        c.check(*paper);
    }
    EXPECT_TRUE(scope.ui.warnings.empty());
}
