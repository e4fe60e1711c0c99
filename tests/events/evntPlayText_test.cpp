// Replay of text layers: a pasted text layer with its staged characters, and
// the characters every resolution change states again for each text layer.
// The replayed document must hold the same characters, font, style,
// spacing, colour and switches as the recorded one, in the same place.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/layerEvents.h"
#include "document/qsiFile.h"
#include "events/statusRec.h"
#include "support/ReplaySession.h"
#include "support/TextLayerSupport.h"

namespace {

// A character with every stored field set apart from the defaults.
TEditTextData styledChar(char16_t code, const char* face, uint8_t style, int32_t kerning, uint32_t colour,
                         bool border, bool outline, bool antialias) {
    TEditTextData c;
    c.FCharacter = code;
    c.FFontData.faceName = face;
    c.FFontData.charSet = 128;
    // Size and leading follow from the kerning, so one argument varies three fields: kerning -2
    // gives size 12 and leading 5, kerning 5 gives size 19 and leading -2.
    c.FFontData.size = 14 + kerning;
    c.FFontData.style = style;
    c.FStyleData.kerning = kerning;
    c.FStyleData.leading = 3 - kerning;
    c.FStyleData.color.all = colour;
    c.FStyleData.border = border;
    c.FStyleData.outline = outline;
    c.FStyleData.antialias = antialias;
    return c;
}

std::unique_ptr<TFontList> styledList() {
    auto list = std::make_unique<TFontList>();
    // The styles 1 | 4 and 2 | 8 share no bit, so a replay that swaps or drops a style bit shows
    // up. The switches of these two characters are opposite as well, and their kernings differ in
    // sign. The line break is stored as two characters of its own, 13 and 10.
    list->add(styledChar(u'字', "IPAGothic", 1 | 4, -2, 0xFF102030u, true, false, true));
    list->add(styledChar(u'a', "DejaVu Sans", 2 | 8, 5, 0x80C0B0A0u, false, true, false));
    list->add(styledChar(13, "DejaVu Sans", 0, 0, 0, false, false, true));
    list->add(styledChar(10, "DejaVu Sans", 0, 0, 0, false, false, true));
    list->add(styledChar(u'Z', "IPAMincho", 15, 1, 0x00FFFFFFu, true, true, true));
    list->FAlign = taRight;
    list->FVert = true;
    return list;
}

// Covers the character code and the typed font and style fields. Metrics and rendered masks are
// not compared here.
void expectSameChar(const TEditTextData& a, const TEditTextData& b) {
    EXPECT_EQ(b.FCharacter, a.FCharacter);
    EXPECT_EQ(b.FFontData.faceName, a.FFontData.faceName);
    EXPECT_EQ(b.FFontData.charSet, a.FFontData.charSet);
    EXPECT_EQ(b.FFontData.size, a.FFontData.size);
    EXPECT_EQ(b.FFontData.style, a.FFontData.style);
    EXPECT_EQ(b.FStyleData.kerning, a.FStyleData.kerning);
    EXPECT_EQ(b.FStyleData.leading, a.FStyleData.leading);
    EXPECT_EQ(b.FStyleData.color.all, a.FStyleData.color.all);
    EXPECT_EQ(b.FStyleData.border, a.FStyleData.border);
    EXPECT_EQ(b.FStyleData.outline, a.FStyleData.outline);
    EXPECT_EQ(b.FStyleData.antialias, a.FStyleData.antialias);
}

void expectSameList(const TFontList* a, const TFontList* b) {
    // Both lists are there or neither is. A mismatch ends this helper before a null list is read;
    // two null lists, as on raster layers, count as equal.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a) return;
    EXPECT_EQ(b->FAlign, a->FAlign);
    EXPECT_EQ(b->FVert, a->FVert);
    EXPECT_EQ(b->FMask, a->FMask);
    // Fatal, because the loop indexes b by a's count and would run past the end of a shorter list.
    ASSERT_EQ(b->Count(), a->Count());
    for (int32_t i = 0; i < a->Count(); ++i) {
        SCOPED_TRACE(i);
        expectSameChar(*a->getTextData(i), *b->getTextData(i));
    }
}

template <class R> std::vector<uint8_t> packet(uint8_t group, uint8_t code, const R& r) {
    std::vector<uint8_t> b{group, code};
    b.resize(2 + sizeof r);
    std::memcpy(b.data() + 2, &r, sizeof r);
    return b;
}

class PlayText : public ReplaySessionTest {
protected:
    // Pastes a text layer of list's characters on A, recorded.
    bool pasteText(std::unique_ptr<TFontList> list) {
        // The prepared headers get the count, alignment and direction of this list, so that they
        // describe the characters handed over with them. The list has to be read before std::move
        // gives it away. An empty list is allowed and gives a count of 0.
        SQlyHeader hdr;
        SBlkTextData text;
        makeTextPasteHeaders(hdr, text);
        text.count = uint32_t(list->Count());
        text.align = list->FAlign;
        text.vert = list->FVert ? 1 : 0;
        return A->eventPasteNewTextLayer(hdr, "", text, std::move(list), true);
    }

    // Every layer's text as the recording has it.
    void expectSameTexts() {
        ASSERT_EQ(B->getLayerCount(), A->getLayerCount());
        for (int32_t k = 0; k < A->getLayerCount(); ++k) {
            SCOPED_TRACE(k);
            const CLayerData &a = *A->getLayerData(k), &b = *B->getLayerData(k);
            EXPECT_EQ(b.FLayerType, a.FLayerType);
            EXPECT_EQ(b.FTextDstPos.x, a.FTextDstPos.x);
            EXPECT_EQ(b.FTextDstPos.y, a.FTextDstPos.y);
            EXPECT_EQ(b.FTextBox.x, a.FTextBox.x);
            EXPECT_EQ(b.FTextBox.y, a.FTextBox.y);
            EXPECT_EQ(b.FTextBox.w, a.FTextBox.w);
            EXPECT_EQ(b.FTextBox.h, a.FTextBox.h);
            expectSameList(a.FTextList.get(), b.FTextList.get());
            EXPECT_EQ(layerHash(b), layerHash(a));
        }
    }
};

// A text paste, an empty text paste, a several-layer paste holding a text
// layer and resolution changes of a document holding them replay to the same
// layers and the same characters.
TEST_F(PlayText, PastedTextsAndResolutionChangesReplayAlike) {
    openRecording("text", 48, 32);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::unique_ptr<CLayerData>> paste;
    // The sizes keep the 3:2 shape: 48 x 32 grows by 1.25 to 60 x 40, then shrinks by 0.75 to 45 x
    // 30. The second change comes after the pastes, so it meets a filled text layer, an empty one
    // and a pasted copy.
    recordSteps({
        {"4/72 text paste", [&] { return pasteText(styledList()); }},
        {"2/39 resolution, text scaled",
         [&] { return A->eventEditResolutionHQ3(flow(), 60, 40, 0, true, true); }},
        {"4/72 empty text paste", [&] { return pasteText(std::make_unique<TFontList>()); }},
        {"4/119 paste of a text layer and a raster layer",
         [&] {
             paste.clear();
             paste.push_back(duplicateLayer(*A->getLayerData(1)));
             paste.push_back(duplicateLayer(*A->getLayerData(0)));
             // A failed copy fails the step here, before the title is written through the pointer.
             if (!paste[0] || !paste[1]) return false;
             paste[0]->title = "文字";
             return A->EventPasteLayers(paste, 1, true);
         }},
        {"2/39 resolution down, text scaled",
         [&] { return A->eventEditResolutionHQ3(flow(), 45, 30, 0, true, true); }},
    });
    // One opened layer, two text pastes and a paste of two layers make five. The retitled copy
    // ends up at index 4 and still has its five characters, the line break counted as two.
    ASSERT_EQ(A->getLayerCount(), 5);
    ASSERT_EQ(A->getLayerData(1)->FTextList->Count(), 5);
    ASSERT_TRUE(A->getLayerData(4)->isTextLayer());
    ASSERT_EQ(A->getLayerData(4)->title, "文字");
    ASSERT_EQ(A->getLayerData(4)->FTextList->Count(), 5);
    replay();
    expectSameTexts();
}

// The text packets refuse what they cannot apply, and the replay stops there.
TEST_F(PlayText, BadTextPacketsStopTheReplay) {
    openRecording("text", 48, 32);
    ASSERT_FALSE(HasFatalFailure());
    CEventMngr& src = *A->recorder();
    std::vector<uint8_t> base(src.curLength);
    ASSERT_EQ(src.readData(0, base.data(), uint32_t(base.size())), base.size());

    // The temporary list lives until the end of this full expression, so the reference to its
    // first character stays valid while the record is built from it.
    const std::vector<uint8_t> good = makeFontText2(styledCharOf(*styledList()->getTextData(0)));
    std::vector<uint8_t> longName = good;
    longName[2] = 125; // one byte beyond the name's field
    // The record holds no header of its own, so group and code are put in front of it here.
    auto styled = [](uint8_t code, const std::vector<uint8_t>& rec) {
        std::vector<uint8_t> b{EVG_STATUS, code};
        b.insert(b.end(), rec.begin(), rec.end());
        return b;
    };
    // The recording has just the layer it was opened with, index 0, so index 3 names nothing.
    SEvTextData missing{};
    missing.idx = 3;
    // The index stays 0, a layer that exists, unlike in the case before.
    SEvTextData badAlign{};
    badAlign.align = 3;
    const SEvPasteTextLayer shortPaste{40, 0};
    struct SCase {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t group, code;
    };
    const std::vector<SCase> cases = {
        {"text parameters of a missing layer", packet(EVG_STATUS, EVS_TEXT_DATA, missing), EVG_STATUS,
         EVS_TEXT_DATA},
        {"an alignment the text does not know", packet(EVG_STATUS, EVS_TEXT_DATA, badAlign), EVG_STATUS,
         EVS_TEXT_DATA},
        {"a font name beyond its field", styled(EVS_FONT_TEXT2_PASTE, longName), EVG_STATUS,
         EVS_FONT_TEXT2_PASTE},
        {"a character before any text parameters", styled(EVS_FONT_TEXT2, good), EVG_STATUS, EVS_FONT_TEXT2},
        {"a text paste without its headers", packet(EVG_LAYER, 72, shortPaste), EVG_LAYER, 72},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, with the bad packet as its last one. Without it, the first
        // refusal would stop the later cases before they reach their own packet.
        std::vector<uint8_t> bytes = base;
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        loadPlayer(bytes);
        ASSERT_TRUE(B->startPaintModeQS5());
        CEventMngr& m = *B->recorder();
        const SPlayDriverResult res = playAll(m);
        EXPECT_FALSE(res.ok);
        // Group and code must be those of the appended packet; a failure earlier in the recording
        // would report another header. The check after them shows that the refused packet left
        // layer 0 without a text list.
        EXPECT_EQ(res.failed.group, c.group);
        EXPECT_EQ(res.failed.code, c.code);
        EXPECT_FALSE(B->getLayerData(0)->FTextList);
    }
}

} // namespace
