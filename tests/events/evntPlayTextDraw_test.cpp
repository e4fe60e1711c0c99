// Replay of committed texts: a text layer typed, edited and rasterised and a
// text typed as a selection replay into a document where no font is
// installed at all, to the same text images and mask, because the outlines
// travel with the characters. Also the text packets against bytes written
// by hand, and their refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/mask2.h"
#include "events/EventPacket.h"
#include "events/statusRec.h"
#include "support/ReplaySession.h"
#include "support/TempDir.h"
#include "text/FontContext.h"
#include "text/fontDraw.h"
#include "text/fontUty2.h"

namespace {

// Chains the mipmap levels into one value, FNV-1a style: xor a value in, then multiply. Each step
// builds on the last, so the order of pixels and levels counts. An absent or disabled level still
// adds a 0; without it, an image at level 0 alone and the same image at level 1 alone would hash
// alike.
uint64_t textImagesHash(const CLayerData& l) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) {
        const TMTC* img = l.getTextImage(n);
        if (!img || !img->isEnable()) {
            add(0);
            continue;
        }
        // Width in the upper 32 bits, height in the lower: a 2 x 3 and a 3 x 2 image with the same
        // six pixels must not pass as equal.
        add(uint64_t(img->m_dwWidth) << 32 | uint32_t(img->m_dwHeight));
        for (int32_t y = 0; y < img->m_dwHeight; ++y)
            for (int32_t x = 0; x < img->m_dwWidth; ++x) add(img->getColor(x, y));
    }
    return h;
}

uint64_t maskHash(const TChannel& m) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    add(uint64_t(m.m_dwWidth) << 32 | uint32_t(m.m_dwHeight));
    for (int32_t y = 0; y < m.m_dwHeight; ++y)
        for (int32_t x = 0; x < m.m_dwWidth; ++x) add(m.getColor(x, y));
    return h;
}

// Characters of the face as the editor makes them: measured and rendered.
std::unique_ptr<TFontList> typed(const std::u16string& s, const char* face, int32_t points, uint32_t colour,
                                 bool vert = false, bool mask = false) {
    // One entry per UTF-16 unit, so a line break takes two: u"Ag\r\nw" gives five characters.
    auto l = std::make_unique<TFontList>();
    l->FVert = vert;
    l->FMask = mask;
    for (char16_t c : s) {
        TEditTextData d;
        d.FCharacter = c;
        d.FFontData.faceName = face;
        d.FFontData.size = points;
        d.FStyleData.color.all = colour;
        getFontTextMetrics(d.FFontData, c, vert, d.FFontData.FTextInfo);
        getCharGlyphMetrics(d.FFontData, c, vert, d.FFontData.FGlyphInfo);
        l->add(d);
    }
    // The range is inclusive, hence Count() - 1; an empty string would ask for 0 to -1, so the
    // callers pass at least one character. EXPECT is used because ASSERT returns without a value,
    // which does not compile in a function returning a list.
    EXPECT_TRUE(renderGlyphRange(*l, 0, l->Count() - 1, mask));
    return l;
}

// fontconfig pointed at an empty folder for the scope.
class NoFontsInstalled {
public:
    // The variable belongs to the whole process, so text that needs an installed face has to be
    // typed before this object exists or after it is gone.
    explicit NoFontsInstalled(const TempDir& dir) {
        std::filesystem::create_directories(dir.path() / "fonts");
        const std::string conf = dir.file("fonts.conf");
        std::ofstream f(conf);
        f << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir.path() / "fonts").string()
          << "</dir><cachedir>" << (dir.path() / "cache").string() << "</cachedir></fontconfig>\n";
        // Closed by hand so the buffered text is written out before reload(); f itself lives on to
        // the end of the constructor.
        f.close();
        const char* old = std::getenv("FONTCONFIG_FILE");
        // Unset and set-but-empty are different states, hence a flag besides the text. The copy is
        // taken before setenv, which may invalidate the pointer from getenv.
        had = old != nullptr;
        saved = old ? old : "";
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        fontContext::reload();
    }
    // Restores the variable first and reloads second, so that later tests see the installed fonts
    // again. The tests declare the TempDir ahead of this object, so the folder outlasts the
    // configuration that names it.
    ~NoFontsInstalled() {
        if (had)
            setenv("FONTCONFIG_FILE", saved.c_str(), 1);
        else
            unsetenv("FONTCONFIG_FILE");
        fontContext::reload();
    }

private:
    bool had = false;
    std::string saved;
};

// Group byte, code byte, then the record's bytes as they lie in memory. This suits only trivially
// copyable records whose layout and byte order are those of the stream.
template <class R> std::vector<uint8_t> packet(uint8_t group, uint8_t code, const R& r) {
    std::vector<uint8_t> b{group, code};
    b.resize(2 + sizeof r);
    std::memcpy(b.data() + 2, &r, sizeof r);
    return b;
}

class PlayTextDraw : public ReplaySessionTest {
protected:
    // Redraws an existing text layer. The box passed is a copy of the one the layer has now, the
    // old rectangle; the selection text below, which replaces nothing, passes an empty one.
    bool editText(int32_t idx, TFontList& list, const TPoint& pos) {
        sBox box = A->getLayerData(idx)->FTextBox;
        return A->eventDrawText(idx, &list, pos, box, true, false, false);
    }
    std::vector<uint8_t> streamOf(TPaper& P) {
        CEventMngr& src = *P.recorder();
        std::vector<uint8_t> bytes(src.curLength);
        EXPECT_EQ(src.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        return bytes;
    }
};

TEST_F(PlayTextDraw, CommittedTextsReplayAlikeWithoutAnyFontInstalled) {
    openRecording("text", 96, 64);
    ASSERT_FALSE(HasFatalFailure());
    auto latin = typed(u"Ag\r\nw", "DejaVu Sans", 18, 0xFF2040C0u);
    latin->FAlign = taCenter;
    auto japanese = typed(u"字ー", "IPAGothic", 22, 0xFFC02020u, true);
    auto other = typed(u"Zz", "DejaVu Serif", 30, 0xFF108010u);
    auto selection = typed(u"Hi", "DejaVu Sans", 28, 0, false, true);
    recordSteps({
        {"4/68 a new text layer",
         [&] {
             return typeNewText(1, *latin, {40, 24});
         }},
        {"4/68 the text edited",
         [&] {
             return editText(1, *japanese, {70, 6});
         }},
        {"4/68 a text hanging left",
         [&] {
             return typeNewText(2, *other, {-9, 50});
         }},
        {"4/70 rasterised", [&] { return A->eventRasterizeText(2, true); }},
        {"4/71 a selection text",
         [&] {
             sBox box{0, 0, 0, 0};
             return A->eventDrawText(0, selection.get(), {12, 40}, box, true, false, false);
         }},
    });
    // The opened layer and two typed ones: the edit changes layer 1 in place, rasterising turns
    // layer 2 into a raster layer, and the selection text goes into the mask instead of a layer.
    ASSERT_EQ(A->getLayerCount(), 3);
    ASSERT_TRUE(A->getLayerData(1)->isTextLayer());
    ASSERT_EQ(A->getLayerData(2)->FLayerType, ltRaster);
    ASSERT_TRUE(A->hasActiveMaskImage());
    {
        TempDir dir;
        NoFontsInstalled none(dir);
        // Shows that the empty configuration took effect. With a family still found, the replay
        // could draw from it and the comparison would prove nothing about outlines in the stream.
        ASSERT_TRUE(fontContext::families().empty());
        replay();
    }
    for (int32_t k = 0; k < A->getLayerCount(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(textImagesHash(*B->getLayerData(k)), textImagesHash(*A->getLayerData(k)));
        EXPECT_EQ(B->getLayerData(k)->FTextBox, A->getLayerData(k)->FTextBox);
    }
    // The text layer really shows glyphs in both directions' colours.
    const TMTC& img = *B->getLayerData(1)->getTextImage(0);
    // Two blank images would hash alike too, so at least one pixel must hold the exact colour of
    // the edited text, 0xFFC02020. The first text was 0xFF2040C0, so a replay that lost the edit
    // fails here.
    bool red = false;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) red = red || img.getColor(x, y) == 0xFFC02020u;
    EXPECT_TRUE(red);
}

// Japanese typed in the default face is drawn from the Japanese face that
// face links, and replays alike where no font is installed: the linked
// outlines travel with the characters like any other.
TEST_F(PlayTextDraw, JapaneseInTheDefaultFaceReplaysWithoutAnyFontInstalled) {
    openRecording("text", 96, 80);
    ASSERT_FALSE(HasFatalFailure());
    auto across = typed(u"あ字A", FALLBACK_FACE, 20, 0xFF202080u);
    auto down = typed(u"「字」", FALLBACK_FACE, 18, 0xFF802020u, true);
    // What the Japanese face itself makes of the same characters.
    auto ownAcross = typed(u"あ字", "IPAPGothic", 20, 0xFF202080u);
    auto ownDown = typed(u"「字」", "IPAPGothic", 18, 0xFF802020u, true);
    // Two rounds only: the third character, A, has no partner in ownAcross. The face name must
    // stay the one typed, even though metrics and mask equal those of the Japanese face.
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TEditTextData &a = *across->getTextData(i), &b = *ownAcross->getTextData(i);
        EXPECT_EQ(a.FFontData.faceName, FALLBACK_FACE);
        EXPECT_EQ(a.FFontData.FTextInfo, b.FFontData.FTextInfo);
        EXPECT_EQ(a.FFontData.FGlyphInfo, b.FFontData.FGlyphInfo);
        ASSERT_TRUE(a.FMask && b.FMask);
        EXPECT_EQ(maskHash(*a.FMask), maskHash(*b.FMask));
    }
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TEditTextData &a = *down->getTextData(i), &b = *ownDown->getTextData(i);
        EXPECT_EQ(a.FFontData.FGlyphInfo, b.FFontData.FGlyphInfo);
        ASSERT_TRUE(a.FMask && b.FMask);
        EXPECT_EQ(maskHash(*a.FMask), maskHash(*b.FMask));
    }
    recordSteps({
        {"4/68 a text across",
         [&] {
             return typeNewText(1, *across, {6, 30});
         }},
        {"4/68 a text down",
         [&] {
             return typeNewText(2, *down, {70, 4});
         }},
    });
    ASSERT_EQ(A->getLayerCount(), 3);
    {
        TempDir dir;
        NoFontsInstalled none(dir);
        ASSERT_TRUE(fontContext::families().empty());
        replay();
    }
    for (int32_t k = 1; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(textImagesHash(*B->getLayerData(k)), textImagesHash(*A->getLayerData(k)));
        EXPECT_EQ(B->getLayerData(k)->FTextBox, A->getLayerData(k)->FTextBox);
    }
}

// 4/69 {index, dx, dy, 4 reserved} shifts the text and widens its box over
// the old and the new place, as the text tool's move did when it recorded.
TEST_F(PlayTextDraw, AReplayedMoveWidensTheBoxAsRecorded) {
    openRecording("text", 64, 48);
    ASSERT_FALSE(HasFatalFailure());
    auto text = typed(u"K", "DejaVu Sans", 16, 0xFF000000u);
    recordSteps({{"4/68", [&] { return typeNewText(1, *text, {10, 20}); }}});
    std::vector<uint8_t> bytes = streamOf(*A);
    // Layer index 1 in two bytes, then dx and dy as little-endian 32-bit values: 07 00 00 00 is 7,
    // FD FF FF FF is -3.
    const uint8_t move[2 + 14] = {EVG_LAYER, 69, 1, 0, 7, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    bytes.insert(bytes.end(), move, move + sizeof move);
    loadPlayer(bytes);
    ASSERT_TRUE(B->startPaintModeQS5());
    const SPlayDriverResult res = playAll(*B->recorder());
    EXPECT_TRUE(res.ok);
    // A reference, not a copy: the next two checks need A's text still unmoved, and the last two
    // need it after A has made the same move. The order of these lines matters.
    const CLayerData& a = *A->getLayerData(1);
    const CLayerData& b = *B->getLayerData(1);
    EXPECT_EQ(b.FTextDstPos, (TPoint{a.FTextDstPos.x + 7, a.FTextDstPos.y - 3}));
    // Moving 7 to the right keeps x and adds 7 to the width; moving 3 up lowers y by 3 and adds 3
    // to the height. The position above just shifts.
    EXPECT_EQ(b.FTextBox, (sBox{a.FTextBox.x, a.FTextBox.y - 3, a.FTextBox.w + 7, a.FTextBox.h + 3}));
    // The same move recorded leaves the same box and images.
    ASSERT_TRUE(A->eventTextMove(1, 7, -3, true));
    EXPECT_EQ(b.FTextBox, a.FTextBox);
    EXPECT_EQ(textImagesHash(b), textImagesHash(a));
}

// The draw packet as written: 68 {position, rectangle (x1, y1 exclusive),
// 4 reserved} after the text parameters and the characters.
TEST_F(PlayTextDraw, TheDrawPacketIsThePositionAndTheOldRectangle) {
    openRecording("text", 64, 48);
    ASSERT_FALSE(HasFatalFailure());
    auto text = typed(u"K", "DejaVu Sans", 16, 0xFF000000u);
    const uint32_t at = A->recorder()->curLength;
    recordSteps({{"4/68", [&] { return typeNewText(1, *text, {10, 20}); }}});
    const std::vector<uint8_t> all = streamOf(*A);
    // The draw packet comes last: 2 header bytes, 8 for the position, 16 for the rectangle and 4
    // reserved make 30. The rectangle is zero here, as the layer is new.
    const std::vector<uint8_t> tail(all.end() - 30, all.end());
    const uint8_t want[30] = {EVG_LAYER, 68, 10, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,         0,  0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(tail, std::vector<uint8_t>(want, want + 30));
    // Before it: the new layer (35), the text parameters (46) and one
    // character (47).
    std::vector<uint8_t> codes;
    // Steps from header to header, starting where the stream ended before the text was typed. A
    // negative length would put p at a wrong place, so the test stops on it.
    for (uint32_t p = at; p + 1 < all.size();) {
        const SEventHdr h{all[p], all[p + 1]};
        codes.push_back(h.code);
        const int32_t n = getPacketLength(h, all.data() + p + 2, all.size() - p - 2);
        ASSERT_GE(n, 0);
        p += 2 + uint32_t(n);
    }
    EXPECT_EQ(codes, (std::vector<uint8_t>{EVS_TEXT_LAYER, EVS_TEXT_DATA, EVS_FONT_TEXT2, 68}));
}

TEST_F(PlayTextDraw, ShortOrOrphanTextPacketsFail) {
    openRecording("text", 48, 32);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint8_t> base = streamOf(*A);
    SEvDrawText draw{};
    SEvMoveText move{};
    move.idx = 0;
    SEvLayerAttrEx raster{};
    struct SCase {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t code;
    };
    std::vector<uint8_t> shortDraw = packet(EVG_LAYER, 68, draw);
    shortDraw.resize(shortDraw.size() - 10);
    const std::vector<SCase> cases = {
        {"a draw without text parameters", packet(EVG_LAYER, 68, draw), 68},
        {"a draw cut short", shortDraw, 68},
        {"a move of a raster layer", packet(EVG_LAYER, 69, move), 69},
        {"a raster layer rasterised", packet(EVG_LAYER, 70, raster), 70},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = base;
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        loadPlayer(bytes);
        ASSERT_TRUE(B->startPaintModeQS5());
        const SPlayDriverResult res = playAll(*B->recorder());
        EXPECT_FALSE(res.ok);
        // The header reported must be that of the appended packet, which shows that the recording
        // before it played through. The next checks show that the refusal added no layer and no
        // text.
        EXPECT_EQ(res.failed.group, EVG_LAYER);
        EXPECT_EQ(res.failed.code, c.code);
        EXPECT_EQ(B->getLayerCount(), 1);
        EXPECT_FALSE(B->getLayerData(0)->FTextList);
    }
}

} // namespace
