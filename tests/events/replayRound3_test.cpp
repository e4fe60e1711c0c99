// Recorded drawings that replayed to another document, round three: a text
// moved with the text tool, a filter right after a text was rasterised, the
// whole-picture invert over a text layer, a several-layer paste's sheet
// colour, and the older roads that recordings of earlier versions take.
// Each session is recorded on document A and played into a new document B,
// which must hash as A did after every event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "events/statusRec.h"
#include "filters/FilterReplay4.h"
#include "filters/FilterUtil4.h"
#include "filters/fltColorFilters.h"
#include "filters/fltGeometry.h"
#include "filters/fltObj.h"
#include "image/TrueCnvs.h"
#include "rulers/rulerMngr.h"
#include "support/LayerHash.h"
#include "support/ReplaySession.h"
#include "support/TextLayerSupport.h"
#include "text/fontDraw.h"
#include "text/fontUty2.h"

using namespace std::string_literals;

namespace {

using SStep = SReplayStep;

bool undoOn(TPaper& P, bool redo) {
    int32_t index = P.ActiveLayer();
    sRect rect{};
    uint16_t update = 0;
    return redo ? P.eventLayerRedo(P.getActiveFlow(), index, rect, update)
                : P.eventLayerUndo(P.getActiveFlow(), index, rect, update);
}

// Every text image's size and pixels.
uint64_t textImagesHash(const CLayerData& l) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) {
        const TMTC* img = l.getTextImage(n);
        if (!img || !img->isEnable()) {
            add(0);
            continue;
        }
        add(uint64_t(img->m_dwWidth) << 32 | uint32_t(img->m_dwHeight));
        for (int32_t y = 0; y < img->m_dwHeight; ++y)
            for (int32_t x = 0; x < img->m_dwWidth; ++x) add(img->getColor(x, y));
    }
    return h;
}

// The characters typed, rendered or the test fails.
std::unique_ptr<TFontList> typed(const std::u16string& s, int32_t points, uint32_t colour) {
    auto l = typedText(s, points, colour);
    EXPECT_NE(l, nullptr);
    return l ? std::move(l) : std::make_unique<TFontList>();
}

class Round3Replay : public ReplaySessionTest {
public:
    // While a text is edited the window shows its layer through the flow,
    // the text drawn there, the flow still bound to the layer.
    void showWhileEdited(int32_t idx, TFontList& list, const TPoint& pos) {
        TFlowImage& f = *flow();
        ASSERT_TRUE(paper_util::bindFlow(*A, f, idx, true));
        sRect drawn{};
        layerTextEngine().drawText(list, sPos{pos.x + f.viewPos.x, pos.y + f.viewPos.y}, drawn, *f.m_image);
    }
    // The menu's filter on the active layer, once its dialog is accepted.
    template <class R> bool menu(fptrFilter4 routine, int32_t code, const R& r) {
        CFltPaperWindow w(A.get());
        CFlt4Core core(&w, flow(), A->ActiveLayer(), routine, true);
        return core.CheckParams() && core.EventFilter(code, r);
    }
    bool menuPlain(fptrFilter4 routine, int32_t code) {
        CFltPaperWindow w(A.get());
        CFlt4Core core(&w, flow(), A->ActiveLayer(), routine, true);
        return core.CheckParams() && core.EventFilter(code);
    }
    static sFltObj2 wave(int32_t columns, int32_t columnStrength, int32_t rows, int32_t rowStrength,
                         float phaseDegrees) {
        sFltObj2 r;
        initFltObj2(r);
        r.data0.b1 = uint8_t(columns);
        r.data0.b3 = uint8_t(columnStrength);
        r.data0.b0 = uint8_t(rows);
        r.data0.b2 = uint8_t(rowStrength);
        r.data1._float = float(double(phaseDegrees) * 0.017453292519943295);
        return r;
    }
    // Both documents' text boxes and text images, layer by layer.
    void expectSameTexts() {
        ASSERT_TRUE(B);
        ASSERT_EQ(B->getLayerCount(), A->getLayerCount());
        for (int32_t k = 0; k < A->getLayerCount(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(B->getLayerData(k)->FTextBox, A->getLayerData(k)->FTextBox);
            EXPECT_EQ(textImagesHash(*B->getLayerData(k)), textImagesHash(*A->getLayerData(k)));
        }
    }
};

// ---- a text moved with the text tool ----

// Recording widened the box over the old and the new place and made the
// images again at that size; the replay only shifted the box, so the turns,
// rasterising and bindings that followed differed. Undo left the widened
// box behind.
TEST_F(Round3Replay, aTextMovedWithTheTextToolReplaysToTheBoxItRecorded) {
    struct SCase {
        const char* name;
        int32_t w, h, x, y, dx, dy;
    };
    const SCase cases[] = {
        {"up and left", 68, 68, 45, 40, -4, -23},
        {"right", 80, 50, 10, 30, 17, 0},
        {"down past the edge", 60, 60, 20, 20, 3, 45},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording("text move", c.w, c.h);
        auto text = typed(u"文い", 14, 0xFF2030C0u);
        recordSteps({{"typed", [&] { return typeNewText(1, *text, {c.x, c.y}); }}});
        const CLayerData& t = *A->getLayerData(1);
        const sBox typedBox = t.FTextBox;
        const uint64_t typedImages = textImagesHash(t), typedHash = doc_hash::documentHash(*A);
        recordSteps({{"moved", [&] { return A->eventTextMove(1, c.dx, c.dy, true); }}});
        const sBox movedBox = A->getLayerData(1)->FTextBox;
        const uint64_t movedHash = doc_hash::documentHash(*A);
        // The moved box reaches over both places.
        EXPECT_EQ(boxToRect(movedBox).x0, std::min(typedBox.x, typedBox.x + c.dx));
        EXPECT_EQ(boxToRect(movedBox).y1, std::max(typedBox.y, typedBox.y + c.dy) + typedBox.h);

        // Undo gives back the box and the images typed; redo the move.
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_EQ(A->getLayerData(1)->FTextBox, typedBox);
        EXPECT_EQ(textImagesHash(*A->getLayerData(1)), typedImages);
        EXPECT_EQ(doc_hash::documentHash(*A), typedHash);
        ASSERT_TRUE(undoOn(*A, true));
        EXPECT_EQ(A->getLayerData(1)->FTextBox, movedBox);
        EXPECT_EQ(doc_hash::documentHash(*A), movedHash);

        recordSteps({
            {"turned", [&] { return A->EventEditRotate(flow(), true, true); }},
            {"moved again", [&] { return A->eventTextMove(1, 2, -1, true); }},
            {"mirrored",
             [&] {
                 A->EventEditMirror(flow(), true);
                 return true;
             }},
            {"rasterised", [&] { return A->eventRasterizeText(1, true); }},
        });
        replay();
    }
}

// ---- a filter right after a rasterise ----

// A filter or a stroke right after a rasterise works on the flow the
// rasterise left bound; with the text still drawn in the flow as the editor
// left it, recording and replay must filter the same letter.
TEST_F(Round3Replay, aFilterRightAfterRasterisingReplaysToThePixelsRecorded) {
    struct SCase {
        const char* name;
        std::function<bool(Round3Replay&)> filter;
    };
    const SCase cases[] = {
        {"wave", [](Round3Replay& t) { return t.menu(fltWave4Gen2, 85, wave(8, 10, 37, 10, -2)); }},
        {"blur", [](Round3Replay& t) { return t.menuPlain(fltBlur4, 64); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording("rasterise", 95, 78);
        auto text = typed(u"A", 24, 0xFF10A040u);
        recordSteps({
            {"typed",
             [&] {
                 if (!typeNewText(1, *text, {80, 55})) return false;
                 showWhileEdited(1, *text, {80, 55});
                 return true;
             }},
            {"rasterised", [&] { return A->eventRasterizeText(1, true); }},
            {c.name, [&] { return c.filter(*this); }},
        });
        // The filter worked on the rasterised letter, not on an empty copy.
        const CLayerData& l = *A->getLayerData(1);
        int32_t green = 0;
        for (int32_t y = 0; y < l.imageTC->imageSize.y; ++y)
            for (int32_t x = 0; x < l.imageTC->imageSize.x; ++x)
                green += (l.imageTC->getColor(x, y) >> 24) != 0 ? 1 : 0;
        EXPECT_GT(green, 20);
        replay();
    }
}

} // namespace

// ---- the whole-picture invert over a pasted text layer ----

class InvertReplay : public Round3Replay {
public:
    // A painted layer and a pasted text layer (layer 2) over a w x h
    // picture, its characters' colour given.
    void openPicture(int32_t w, int32_t h, uint32_t colour) {
        openRecording("invert", w, h, kSetUp, kSetUp);
        const uint32_t opened = A->recorder()->eventCnt;
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, w, h, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillEllipse(flow(), 1, 1, sFPos{4, 3}, sFPos{30, 20}, true, true));
        SQlyHeader hdr;
        SBlkTextData text;
        makeTextPasteHeaders(hdr, text);
        auto list = typed(u"文いA", 12, colour);
        text.count = uint32_t(list->Count());
        ASSERT_TRUE(A->eventPasteNewTextLayer(hdr, "", text, std::move(list), true));
        hashEventsSince(opened, kSetUp);
        ASSERT_TRUE(A->getLayerData(2)->isTextLayer());
    }
};

// The invert is its own inverse: twice, or once and undone, the picture is
// the one before, and the replay inverts alike.
TEST_F(InvertReplay, theWholePictureInvertOverATextLayerReplaysAndIsUndone) {
    for (const uint32_t colour : {0xFF2030C0u, 0x80C02010u}) {
        SCOPED_TRACE(colour);
        openPicture(52, 36, colour);
        const uint64_t before = doc_hash::documentHash(*A);
        const uint64_t images = textImagesHash(*A->getLayerData(2));
        A->EventEditNegaPosi(flow(), true);
        const uint64_t inverted = doc_hash::documentHash(*A);
        EXPECT_NE(inverted, before);
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_EQ(textImagesHash(*A->getLayerData(2)), images);
        EXPECT_EQ(doc_hash::documentHash(*A), before);
        ASSERT_TRUE(undoOn(*A, true));
        EXPECT_EQ(doc_hash::documentHash(*A), inverted);
        ASSERT_TRUE(undoOn(*A, false));
        recordSteps({
            {"inverted",
             [&] {
                 A->EventEditNegaPosi(flow(), true);
                 return true;
             }},
            {"visible ones inverted",
             [&] {
                 A->EventEditNegaPosi(flow(), false);
                 return true;
             }},
            {"inverted again",
             [&] {
                 A->EventEditNegaPosi(flow(), true);
                 return true;
             }},
        });
        replay();
        expectSameTexts();
    }
}

// ---- a several-layer paste's sheet colour ----

// Each staged layer's head carries its sheet colour: the kind in byte 46,
// the custom RGB in bytes 50-53; a head that leaves them zero (older
// recordings) pastes a layer without one, and a kind past the custom one
// is refused.
TEST_F(Round3Replay, aSeveralLayerPasteKeepsEachLayersSheetColour) {
    openRecording("paste", 50, 40, kSetUp, kSetUp);
    const uint32_t opened = A->recorder()->eventCnt;
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 50, 40, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventFillEllipse(flow(), 1, 1, sFPos{4, 3}, sFPos{30, 20}, true, true));
    ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 50, 40, LM_STD, 255, true, true));
    hashEventsSince(opened, kSetUp);
    const TLayerSheetColorInfo colours[] = {{lscGreen, 0}, {lscCustomRGB, 0x00123456u}};
    std::vector<std::unique_ptr<CLayerData>> paste;
    recordSteps({{"4/119 paste", [&] {
                      for (int32_t i : {1, 2}) {
                          const CLayerData& src = *A->getLayerData(i);
                          auto l = std::make_unique<CLayerData>(0, false);
                          if (!l->createLayer(src) || !l->copy(src)) return false;
                          l->FSheetColor = colours[i - 1];
                          paste.push_back(std::move(l));
                      }
                      return A->EventPasteLayers(paste, 3, true);
                  }}});
    ASSERT_EQ(A->getLayerCount(), 5);
    // The list's first layer lands on top.
    EXPECT_EQ(A->getLayerData(3)->FSheetColor, colours[1]);
    EXPECT_EQ(A->getLayerData(4)->FSheetColor, colours[0]);
    replay();
    ASSERT_TRUE(B);
    ASSERT_EQ(B->getLayerCount(), 5);
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(B->getLayerData(k)->FSheetColor, A->getLayerData(k)->FSheetColor) << k;

    // The bytes of a staged head, written from the record table.
    CLayerData layer(0, false);
    ASSERT_TRUE(layer.createLayer(8, 8, LM_STD, ltRaster));
    layer.SetSheetColor(lscCustomRGB, 0x00A1B2C3u);
    std::vector<uint8_t> rec;
    ASSERT_TRUE(makePasteLayerRec(layer, rec));
    ASSERT_GE(rec.size(), 54u);
    EXPECT_EQ(rec[46], 8);
    EXPECT_EQ((std::vector<uint8_t>(rec.begin() + 47, rec.begin() + 54)),
              (std::vector<uint8_t>{0, 0, 0, 0xC3, 0xB2, 0xA1, 0x00}));

    // Played alone: zero bytes give no sheet colour, a kind past 8 is
    // refused.
    for (const uint8_t kind : {uint8_t(0), uint8_t(8), uint8_t(9)}) {
        SCOPED_TRACE(int(kind));
        std::vector<uint8_t> bytes = rec;
        bytes[46] = kind;
        std::vector<uint8_t> stream{EVG_STATUS, EVS_PASTE_LAYER};
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        loadPlayer(stream);
        CEventMngr& m = *B->recorder();
        m.playTopPos = 2;
        EXPECT_EQ(m.playPasteLayerStatus(), kind <= 8);
        if (kind <= 8) {
            ASSERT_EQ(m.layerListStat.size(), 1u);
            EXPECT_EQ(m.layerListStat[0]->FSheetColor.SheetColor, TLayerSheetColor(kind));
            EXPECT_EQ(m.layerListStat[0]->FSheetColor.CustomSheetColor, 0x00A1B2C3u);
        }
    }
}

// ---- the older paste packets ----

// An image packet as older builds wrote it, from the record table: the
// 22-byte head (layer, width, height, 32, extra kind, rest length, name
// length, image bytes), the 72-byte layer header when given, the name's
// 8-bit bytes padded to even, the pixels.
std::vector<uint8_t> olderImagePacket(uint8_t code, uint16_t layer, const TMTC& img, const std::string& name,
                                      const uint8_t* header = nullptr) {
    const uint32_t w = uint32_t(img.m_dwWidth), h = uint32_t(img.m_dwHeight), bytes = w * h * 4;
    const uint32_t extra = header ? 72 : 0;
    const uint32_t lead = extra + uint32_t(name.size() + (name.size() & 1));
    std::vector<uint8_t> p{EVG_IMAGE, code};
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) p.push_back(uint8_t(v >> (8 * i)));
    };
    put(layer, 2), put(w, 4), put(h, 4), put(32, 1), put(header ? 1 : 0, 1), put(lead + bytes, 4);
    put(name.size(), 2), put(bytes, 4);
    if (header) p.insert(p.end(), header, header + 72);
    p.insert(p.end(), name.begin(), name.end());
    if (name.size() & 1) p.push_back(0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) put(img.getColor(int32_t(x), int32_t(y)), 4);
    return p;
}

TEST_F(Round3Replay, olderPastePacketsReplayWithTheirCodePageNames) {
    openRecording("older paste", 40, 30, kSetUp, kSetUp);
    const uint32_t opened = A->recorder()->eventCnt;
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 40, 30, LM_STD, 255, true, true));
    hashEventsSince(opened, kSetUp);
    TMTC img(12, 9);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const uint32_t px = 0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 25);
            std::memcpy(img.seek(x, y), &px, 4);
        }
    // "テスト" in the Japanese code page, a zero, and bytes past it.
    const std::string name = "\x83\x65\x83\x58\x83\x67\0xy"s;
    SQlyHeader hdr;
    hdr.opacity = 180;
    hdr.layerMode = LM_STD;
    hdr.imageSize = {12, 9};
    const int32_t active = A->ActiveLayer();
    const size_t before = A->recorder()->curLength;
    recordSteps({
        {"12/1 new layer", [&] { return A->eventPasteNewLayerA(flow(), img, &hdr, name, true); }},
        {"12/0 into layer 1", [&] { return A->eventLayerPasteA(flow(), 1, img, nullptr, name, true); }},
    });
    ASSERT_EQ(A->getLayerCount(), 4);
    // On top of the list, named from the code page, and only made current.
    EXPECT_EQ(A->getLayerData(3)->title, "テスト");
    EXPECT_EQ(A->getLayerData(3)->Opacity(), 180);
    EXPECT_EQ(A->ActiveLayer(), 3);
    EXPECT_EQ(A->getLayerData(3)->imageTC->getColor(11, 8), img.getColor(11, 8));
    EXPECT_EQ(A->getLayerData(1)->imageTC->getColor(5, 4), img.getColor(5, 4));

    // The recording holds the packets as older builds wrote them, the layer
    // header as the current pastes write it.
    std::vector<uint8_t> all(A->recorder()->curLength);
    ASSERT_EQ(A->recorder()->readData(0, all.data(), uint32_t(all.size())), all.size());
    const std::vector<uint8_t> tail(all.begin() + std::ptrdiff_t(before), all.end());
    uint8_t header[72];
    evLayerHeaderBytes(hdr, active, header);
    auto contains = [&](const std::vector<uint8_t>& p) {
        return std::search(tail.begin(), tail.end(), p.begin(), p.end()) != tail.end();
    };
    EXPECT_TRUE(contains(olderImagePacket(1, uint16_t(active), img, name, header)));
    EXPECT_TRUE(contains(olderImagePacket(0, 1, img, name)));
    replay();
    ASSERT_TRUE(B);
    EXPECT_EQ(B->getLayerData(3)->title, "テスト");
    EXPECT_EQ(B->ActiveLayer(), 3);

    // A name that runs to the end of its bytes, and a packet cut short.
    std::vector<uint8_t> head = all;
    head.resize(before);
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bytes = head;
        std::vector<uint8_t> p = olderImagePacket(1, 0, img, "\x83\x65", header);
        if (cut) p.resize(p.size() - 5);
        bytes.insert(bytes.end(), p.begin(), p.end());
        loadPlayer(bytes);
        ASSERT_TRUE(B->startPaintModeQS5());
        const SPlayDriverResult res = playAll(*B->recorder());
        EXPECT_EQ(res.ok, !cut);
        if (!cut) {
            EXPECT_EQ(B->getLayerData(B->getLayerCount() - 1)->title, "テ");
        }
    }
}

// ---- roads older recordings take ----

// The resolution change of code 12 laid the texts out anew while it
// recorded and only moved their boxes while it replayed: the text stood
// 8 px apart.
TEST_F(Round3Replay, anOlderResolutionChangeReplaysTextsWhereTheyWere) {
    struct SCase {
        int32_t w, h, toW, toH, x, y;
    };
    const SCase cases[] = {{80, 60, 120, 90, 30, 20}, {90, 70, 45, 35, 60, 40}, {64, 64, 100, 70, 5, 50}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.toW) + "x" + std::to_string(c.toH));
        openRecording("resolution", c.w, c.h);
        auto text = typed(u"文A", 16, 0xFF2030C0u);
        recordSteps({
            {"typed",
             [&] {
                 return typeNewText(1, *text, {c.x, c.y});
             }},
            {"2/12 resolution", [&] { return A->eventEditResolutionHQ2(flow(), c.toW, c.toH, 0, true); }},
        });
        replay();
        expectSameTexts();
    }
}

// With copy mode 0 the layers built for a resize, crop or resolution change
// lost their dissolve switch while recording; the replay, in place, kept it.
TEST_F(Round3Replay, aCanvasChangeInModeZeroKeepsTheDissolveSwitch) {
    struct SCase {
        const char* name;
        std::function<bool(TPaper&, TFlowImage*)> op;
    };
    const SCase cases[] = {
        {"2/37 resize", [](TPaper& P, TFlowImage* f) { return P.eventEditResize2(f, 70, 50, 4, 0, true); }},
        {"crop",
         [](TPaper& P, TFlowImage* f) {
             return P.eventEditCrop2(f, 1, sBox{5, 4, 30, 25}, true, 0);
         }},
        {"2/38 resolution",
         [](TPaper& P, TFlowImage* f) { return P.eventEditResolutionHQ3(f, 30, 20, 0, false, true); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording("dissolve", 48, 36, kSetUp, kSetUp);
        const uint32_t opened = A->recorder()->eventCnt;
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 48, 36, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillEllipse(flow(), 1, 1, sFPos{4, 3}, sFPos{40, 30}, true, true));
        ASSERT_TRUE(A->eventLayerDither(1, true, 90, true));
        hashEventsSince(opened, kSetUp);
        recordSteps({{c.name, [&] { return c.op(*A, flow()); }}});
        ASSERT_TRUE(A->getLayerData(1)->ditherEnable);
        EXPECT_EQ(A->getLayerData(1)->dither, 90);
        replay();
        ASSERT_TRUE(B);
        EXPECT_TRUE(B->getLayerData(1)->ditherEnable);
    }
}

// ---- a ruler paste undone ----

// Undo took the pasted ruler out and left whichever ruler then stood at its
// place active.
TEST_F(Round3Replay, undoOfARulerPasteGivesBackTheActiveRuler) {
    for (const int32_t at : {0, 2, 6}) {
        SCOPED_TRACE(at);
        openRecording("ruler paste", 40, 30);
        ASSERT_EQ(A->getRulerCount(), 6);
        recordSteps({{"ruler 4 active", [&] { return A->eventRulerActivate(4, true, true); }}});
        ASSERT_EQ(A->getActiveRulerIndex(), 4);
        std::unique_ptr<TRulerData> copy = A->getRulerData(2)->clone();
        recordSteps({{"14/8 pasted", [&] { return A->eventPasteNewRuler(at, std::move(copy), true); }}});
        EXPECT_EQ(A->getActiveRulerIndex(), at);
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_EQ(A->getRulerCount(), 6);
        EXPECT_EQ(A->getActiveRulerIndex(), 4);
        ASSERT_TRUE(undoOn(*A, true));
        EXPECT_EQ(A->getActiveRulerIndex(), at);
    }
}
