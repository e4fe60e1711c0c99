// A recording played as a render plays it (the batch mode: a running
// stroke's colour put off until something reads it, merges held until the
// end) gives the document the window's own player gives, byte for byte.
// Bucket fills sit before and after what replaces or reads a layer's image
// (a move, a free transform, a merge, a crop, a resolution change, a
// stroke): each must find its colour in the layer when the next operation
// reads or replaces it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Paper.h"
#include "document/clipFormats.h"
#include "document/paperTransform.h"
#include "events/evntMngr.h"
#include "events/statusRec.h"
#include "image/dibSection.h"
#include "image/pixelThreads.h"
#include "platform/BatchRender.h"
#include "playSession.h"
#include "support/PlayDriver.h"
#include "support/RecordingUiServices.h"
#include "support/TextLayerSupport.h"
#include "transform/selectTransform.h"

namespace {

uint64_t levelHash(const TPaper& P) {
    const TTC& img = *P.getMergedImageLevel(0);
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) {
            h ^= img.getColor(x, y);
            h *= 1099511628211ull;
        }
    return h;
}

std::string drawnText(const CLayerData& l);

// What a document holds: every layer's place, size and pixels (a text
// layer's text as drawn), then the picture merged afresh.
std::vector<std::string> contents(TPaper& P) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < P.getLayerCount(); ++i) {
        const CLayerData* l = P.getLayerData(i);
        out.push_back("layer " + std::to_string(i) + " at " + std::to_string(l->viewPos.x) + "," +
                      std::to_string(l->viewPos.y) + " pixels " + std::to_string(PlaySession::hashOf(P, i)) +
                      (l->isTextLayer() ? " text " + drawnText(*l) : std::string()));
    }
    P.makeMergedImage();
    out.push_back("merged " + std::to_string(levelHash(P)));
    return out;
}

struct SStep {
    const char* name;
    std::function<bool(PlaySession&, TPaper&)> run;
};

bool fill(PlaySession& s, TPaper& P, int32_t layer, sPos at, int32_t source, uint32_t colour) {
    s.stroke.SetDrawColor(colour);
    return P.eventFloodFill(P.getActiveFlow(), layer, at, false, false, true, source, 12);
}

bool stroke(PlaySession& s, TPaper& P, int32_t k, uint32_t colour) {
    s.stroke.SetDrawColor(colour);
    return s.drawStroke(P, {PAINT_LEVEL_Qs5, 30}, PlaySession::strokePoints(k, 30, PAINT_LEVEL_Qs5));
}

// The active layer's frame turned a little and moved, applied.
bool transform(TPaper& P) {
    std::unique_ptr<TSelectTransform> t = doSelectedLayersTransform(P, tmFreeTransform);
    if (!t || !beginTransformPreview(P, *t)) return false;
    const sFPos c = t->FFirstPoints[mtCenter];
    for (size_t i = 0; i < 4; ++i) {
        const float x = t->FFirstPoints[i].x - c.x, y = t->FFirstPoints[i].y - c.y;
        t->FViewPoints[i] = {c.x + x * 0.9f - y * 0.2f + 3.0f, c.y + x * 0.2f + y * 0.9f - 2.0f};
    }
    updateMidpoints(t->FViewPoints);
    t->FViewPoints[mtCenter] = quadCentre(t->FViewPoints);
    t->FModify = true;
    return doTransformEnd(P, std::move(t), true);
}

// The picture: a background and a layer over it with a ring drawn on it, so
// that a fill inside and outside the ring meets edges on both layers. Both
// layers are filled whole first, as an opened picture's layer is: a fill
// over tiles that hold pixels is one whose colour a render could put off.
std::unique_ptr<TPaper> picture(PlaySession& s) {
    auto P = s.newPicture(96, 72);
    if (!P || !P->eventLayerAdd(P->getActiveFlow(), P->getLayerCount(), 96, 72, LM_STD, 255, true, true))
        return nullptr;
    if (!P->eventFillAll(P->getActiveFlow(), 0, 0x00D0E040u, true, true) ||
        !P->eventFillAll(P->getActiveFlow(), 1, 0x00F0F0F0u, true, true))
        return nullptr;
    P->EventLayerActive(P->getActiveFlow(), 1);
    s.stroke.SetDrawColor(0x00203040u);
    std::vector<SEvStrokePoint> ring;
    for (int32_t i = 0; i <= 40; ++i) {
        const float a = 6.2831853f * float(i) / 40.0f;
        ring.push_back({48.0f + 20.0f * std::cos(a), 36.0f + 16.0f * std::sin(a), i == 40 ? 0.0f : 0.8f});
    }
    if (!s.drawStroke(*P, {PAINT_LEVEL_Qs5, 41}, ring)) return nullptr;
    return P;
}

// Plays the stream into a fresh document as the window does (render false)
// or as a render does, and gives what the document holds at the end.
std::vector<std::string> played(PlaySession& s, const std::vector<uint8_t>& bytes, uint32_t events,
                                bool render, std::string& error) {
    const CBatchRenderingScope mode(render);
    auto B = s.newDocument();
    if (!B->startPaintModeQS5() || !PlaySession::load(*B, bytes, events)) {
        error = "not loaded";
        return {};
    }
    B->recorder()->holdPlayMerges = render;
    const SPlayDriverResult r = playAll(*B->recorder());
    if (!r.ok)
        error = "playback stopped at " + std::to_string(int(r.failed.group)) + "/" +
                std::to_string(int(r.failed.code)) + " after " + std::to_string(r.events) + " events";
    return contents(*B);
}

struct SCase {
    const char* name;
    std::vector<SStep> steps;
};

SStep fillStep(int32_t layer, sPos at, int32_t source, uint32_t colour) {
    return {"fill", [=](PlaySession& s, TPaper& P) { return fill(s, P, layer, at, source, colour); }};
}
SStep strokeStep(int32_t k, uint32_t colour) {
    return {"stroke", [=](PlaySession& s, TPaper& P) { return stroke(s, P, k, colour); }};
}
SStep activeStep(int32_t layer) {
    return {"active", [=](PlaySession&, TPaper& P) {
                P.EventLayerActive(P.getActiveFlow(), layer);
                return P.ActiveLayer() == layer;
            }};
}

class PlayRender : public ::testing::TestWithParam<int32_t> {
protected:
    ScopedUiServices ui;
    PlaySession s;
};

class PlayRenderStroke : public ::testing::Test {
protected:
    ScopedUiServices ui;
    PlaySession s;
};

TEST_P(PlayRender, bucketFillsAroundWhatReplacesTheImagePlayAsTheWindowPlays) {
    const CPixelThreadsScope threads(GetParam());
    const CBatchRenderingScope window(false);
    const SStep move{"move", [](PlaySession&, TPaper& P) {
                         return P.eventLayerMove(P.getActiveFlow(), P.ActiveLayer(), 5, -3, true);
                     }};
    const SStep turn{"free transform", [](PlaySession&, TPaper& P) { return transform(P); }};
    const SStep merge{"merge down", [](PlaySession&, TPaper& P) {
                          return P.EventLayerCombLower(P.getActiveFlow(), 1, true);
                      }};
    const SStep crop{
        "crop", [](PlaySession&, TPaper& P) {
            return P.eventEditCrop2(P.getActiveFlow(), P.ActiveLayer(), sBox{6, 4, 80, 60}, true, 3);
        }};
    const SStep resolution{"resolution", [](PlaySession&, TPaper& P) {
                               return P.eventEditResolutionHQ3(P.getActiveFlow(), 120, 90, 3, true, true);
                           }};
    const std::vector<SCase> cases = {
        {"a fill sampling the layer", {fillStep(1, {48, 36}, 0, 0x0080C040u)}},
        {"a fill sampling the picture", {fillStep(1, {4, 4}, 1, 0x004060E0u)}},
        {"a fill on the layer under the active one", {fillStep(0, {48, 36}, 1, 0x00E06020u)}},
        {"a fill, a move, a stroke",
         {fillStep(1, {48, 36}, 0, 0x0080C040u), move, strokeStep(1, 0x00102030u)}},
        {"a move, a fill, a stroke", {move, fillStep(1, {4, 4}, 1, 0x0080C040u), strokeStep(2, 0x00A02030u)}},
        {"a fill, a free transform, a stroke",
         {fillStep(1, {48, 36}, 0, 0x0080C040u), turn, strokeStep(1, 0x00102030u)}},
        {"a free transform, a fill, a stroke",
         {turn, fillStep(1, {48, 36}, 1, 0x0080C040u), strokeStep(3, 0x00102030u)}},
        {"a fill, a merge, a stroke",
         {fillStep(1, {48, 36}, 0, 0x0080C040u), merge, activeStep(0), strokeStep(1, 0x00102030u)}},
        {"a fill, a crop, a fill, a stroke",
         {fillStep(1, {4, 4}, 1, 0x0080C040u), crop, fillStep(1, {40, 30}, 0, 0x00C0C0C0u),
          strokeStep(1, 0x00102030u)}},
        {"a fill, a resolution change, a stroke",
         {fillStep(1, {48, 36}, 0, 0x0080C040u), resolution, strokeStep(2, 0x00102030u)}},
        {"strokes and fills in turn",
         {strokeStep(0, 0x00303030u), fillStep(1, {48, 36}, 0, 0x0080C040u), strokeStep(4, 0x00C03030u),
          fillStep(0, {2, 70}, 1, 0x00E0E020u), move, strokeStep(5, 0x00203060u)}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto A = picture(s);
        ASSERT_TRUE(A);
        for (const SStep& st : c.steps) ASSERT_TRUE(st.run(s, *A)) << st.name;
        const std::vector<std::string> recorded = contents(*A);
        uint32_t events = 0;
        const std::vector<uint8_t> bytes = PlaySession::streamOf(*A, events);
        std::string wErr, rErr;
        const std::vector<std::string> asWindow = played(s, bytes, events, false, wErr);
        const std::vector<std::string> asRender = played(s, bytes, events, true, rErr);
        EXPECT_EQ(wErr, "");
        EXPECT_EQ(rErr, "");
        EXPECT_EQ(asWindow, recorded);
        EXPECT_EQ(asRender, asWindow);
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, PlayRender, ::testing::Values(1, 8));

// The colour a render puts off while a stroke runs is in the picture a
// merged colour reads in the middle of the stroke.
TEST_F(PlayRenderStroke, aMergedColourInTheMiddleOfARenderedStrokeHoldsTheStrokeSoFar) {
    const CBatchRenderingScope window(false);
    auto A = s.newPicture(96, 72);
    ASSERT_TRUE(A);
    ASSERT_TRUE(stroke(s, *A, 0, 0x00C02040u));
    uint32_t events = 0;
    const std::vector<uint8_t> bytes = PlaySession::streamOf(*A, events);
    std::vector<uint32_t> seen[2];
    for (int32_t render = 0; render < 2; ++render) {
        const CBatchRenderingScope mode(render != 0);
        auto B = s.newDocument();
        ASSERT_TRUE(B->startPaintModeQS5() && PlaySession::load(*B, bytes, events));
        CEventMngr& rec = *B->recorder();
        rec.holdPlayMerges = render != 0;
        // One point a step.
        rec.setPlayWait(true);
        ASSERT_EQ(rec.startPlaying(), ersOK);
        for (int32_t n = 0; n < 1000; ++n) {
            const eEvPlayStat st = rec.playEventSingle();
            if (st != epsContinue) break;
            if (rec.evEnbStat.has(enbPlayStroke))
                for (int32_t x = 8; x < 70; x += 3)
                    seen[render].push_back(B->GetMergedColor(sPos{x, 10 + x % 9}));
        }
    }
    ASSERT_FALSE(seen[0].empty());
    EXPECT_EQ(seen[1], seen[0]);
}

// ---- text layers through the clipboard ----

// A text layer typed on the canvas above the active one, committed and
// recorded: its index, or -1.
int32_t typeText(TPaper& P, std::unique_ptr<TFontList> list, const TPoint& at) {
    const sSize p = P.paperSize();
    const int32_t idx = P.ActiveLayer() + 1;
    const SEvLayerCreate r = makeTextLayerCreateRec(idx, p.x, p.y);
    if (!list || !P.eventLayerAdd(P.getActiveFlow(), idx, int32_t(r.width), int32_t(r.height),
                                  TLayerMode(r.mode), r.opacity, true, false))
        return -1;
    P.getLayerData(idx)->setLayerType(ltText);
    sBox box{0, 0, 0, 0};
    return P.eventDrawText(idx, list.get(), at, box, true, true, false) ? idx : -1;
}

// Edit > Copy of text layer idx and Edit > Paste, through the clipboard's
// blocks as the window reads them.
bool copyPasteText(TPaper& P, int32_t idx) {
    const CLayerData* l = P.getLayerData(idx);
    if (!l) return false;
    const std::vector<uint8_t> attr = clipLayerAttrBlock(*l), text = clipTextLayerBlockOf(*l);
    SQlyHeader hdr{};
    std::string name;
    SBlkTextData header;
    auto list = std::make_unique<TFontList>();
    if (!clipParseLayerAttr(attr.data(), attr.size(), hdr, name) || hdr.layerType != 1 ||
        !clipParseTextLayer(text.data(), text.size(), header, *list))
        return false;
    P.deselectAllLayers();
    return P.eventPasteNewTextLayer(hdr, name, header, std::move(list), true);
}

std::string drawnText(const CLayerData& l) {
    const TMTC* t = l.getTextImage(0);
    if (!t || !t->isEnable()) return "nothing drawn";
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < t->m_dwHeight; ++y)
        for (int32_t x = 0; x < t->m_dwWidth; ++x) {
            h ^= t->pixelAt(x, y)->all;
            h *= 1099511628211ull;
        }
    return std::to_string(t->m_dwWidth) + "x" + std::to_string(t->m_dwHeight) + " " + std::to_string(h) +
           " at " + std::to_string(l.FTextDstPos.x) + "," + std::to_string(l.FTextDstPos.y) + " pixels " +
           std::to_string(l.imageTC ? layerHash(l) : 0);
}

TEST_F(PlayRenderStroke, aPastedTextLayerShowsAndRecordsItsDirectionAndAlignment) {
    const CBatchRenderingScope window(false);
    for (const bool vertical : {false, true})
        for (const TTextAlignType align : {taLeft, taCenter, taRight}) {
            SCOPED_TRACE(std::string(vertical ? "vertical" : "horizontal") + " align " +
                         std::to_string(int(align)));
            auto A = s.newPicture(96, 96);
            ASSERT_TRUE(A);
            auto list = typedText(u"Ag\r\nテキスト\r\nx", 14, 0xFF3060A0u, vertical);
            ASSERT_TRUE(list);
            list->FAlign = align;
            const int32_t idx = typeText(*A, std::move(list), TPoint{20, 12});
            ASSERT_GE(idx, 0);
            ASSERT_TRUE(copyPasteText(*A, idx));
            const int32_t pasted = A->getLayerCount() - 1;
            ASSERT_NE(pasted, idx);
            const CLayerData &src = *A->getLayerData(idx), &dst = *A->getLayerData(pasted);
            ASSERT_TRUE(dst.isTextLayer());
            EXPECT_EQ(dst.FTextList->FVert, vertical);
            EXPECT_EQ(dst.FTextList->FAlign, align);
            EXPECT_EQ(drawnText(dst), drawnText(src));
            const std::vector<std::string> recorded = contents(*A);
            uint32_t events = 0;
            const std::vector<uint8_t> bytes = PlaySession::streamOf(*A, events);
            std::string wErr, rErr;
            const std::vector<std::string> asWindow = played(s, bytes, events, false, wErr);
            const std::vector<std::string> asRender = played(s, bytes, events, true, rErr);
            EXPECT_EQ(wErr, "");
            EXPECT_EQ(rErr, "");
            EXPECT_EQ(asWindow, recorded);
            EXPECT_EQ(asRender, asWindow);
        }
}

// ---- a fill on a layer other than the active one ----

// Every level of the flow image, row by row, as it shows: the smaller
// levels' averages keep the colour a pixel last had where all four below
// it are transparent, which nothing shows, so such a pixel counts as
// transparent alone.
std::vector<std::vector<uint32_t>> flowLevels(const TFlowImage& f) {
    std::vector<std::vector<uint32_t>> out;
    for (int32_t l = 0; l < FLOW_MIPMAP_COUNT; ++l) {
        const TMTC* img = f.getMipmapImage(l);
        std::vector<uint32_t> px;
        if (img && img->isEnable())
            for (int32_t y = 0; y < img->m_dwHeight; ++y)
                for (int32_t x = 0; x < img->m_dwWidth; ++x) {
                    const uint32_t p = img->pixelAt(x, y)->all;
                    px.push_back(l > 0 && p >> 24 == 0 ? 0u : p);
                }
        out.push_back(std::move(px));
    }
    return out;
}

// The flow goes back to the active layer after a fill on another one by
// loading only what the fill touched: it holds what loading the active
// layer whole gives, at every level, and the recording still plays alike.
TEST_F(PlayRenderStroke, aFillOnAnotherLayerGivesTheFlowBackAsAWholeReloadWould) {
    const CBatchRenderingScope window(false);
    auto A = picture(s);
    ASSERT_TRUE(A);
    ASSERT_TRUE(A->eventLayerMove(A->getActiveFlow(), 0, 7, 5, true));
    A->EventLayerActive(A->getActiveFlow(), 1);
    TFlowImage& f = *A->getActiveFlow();
    ASSERT_EQ(f.m_layerIdx, 1);
    const struct {
        sPos at;
        int32_t source;
        bool erase;
    } fills[] = {{{48, 36}, 0, false}, {{3, 3}, 1, false}, {{60, 40}, 0, true}, {{90, 70}, 1, false}};
    for (const auto& c : fills) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        s.stroke.SetDrawColor(0x00308050u + uint32_t(c.at.x));
        ASSERT_TRUE(A->eventFloodFill(&f, 0, c.at, true, c.erase, true, c.source, 20));
        EXPECT_EQ(f.m_layerIdx, 1);
        EXPECT_EQ(f.m_imageType, fitActiveLayer);
        EXPECT_LT(f.m_lentFrom, 0);
        const auto given = flowLevels(f);
        ASSERT_TRUE(A->SetFlow(f, 1, true));
        A->RefreshFlow(f, 1, false);
        EXPECT_TRUE(flowLevels(f) == given);
    }
    // A fill refused after the flow was lent gives it back too.
    EXPECT_FALSE(A->eventFloodFill(&f, 0, sPos{500, 500}, false, false, true, 0, 20));
    EXPECT_EQ(f.m_layerIdx, 1);
    EXPECT_LT(f.m_lentFrom, 0);
    ASSERT_TRUE(stroke(s, *A, 2, 0x00102030u));
    const std::vector<std::string> recorded = contents(*A);
    uint32_t events = 0;
    const std::vector<uint8_t> bytes = PlaySession::streamOf(*A, events);
    std::string wErr, rErr;
    EXPECT_EQ(played(s, bytes, events, false, wErr), recorded);
    EXPECT_EQ(played(s, bytes, events, true, rErr), recorded);
    EXPECT_EQ(wErr, "");
    EXPECT_EQ(rErr, "");
}

} // namespace
