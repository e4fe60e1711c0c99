// A recorded session and its replay: steps run on document A, each recording
// one event, with A's hash taken after every event; then A's stream is
// played into a new document B by the group handlers and B must hash as A
// did after each event, and at the end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/Paper_docHash.h"
#include "document/Paper_testSupport.h"
#include "events/evntMngr.h"
#include "events/statusRec.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "support/LayerHash.h"
#include "support/PlayDriver.h"
#include "support/RecordingUiServices.h"

// The host a replaying document asks for its brush; a cut's copy to the
// clipboard is only counted.
class ReplayHost : public DefaultPaperHost {
public:
    TStroke* stroke = nullptr;
    int32_t clipboardCopies = 0;
    TStroke* mainStroke() override { return stroke; }
    TStroke* activeStroke(const TPaper&) override { return stroke; }
    bool copyLayerToClipboardWithMask(TPaper&, int32_t, int32_t) override {
        ++clipboardCopies;
        return true;
    }
};

struct SReplayStep {
    std::string name;
    std::function<bool()> op;
};

class ReplaySessionTest : public ::testing::Test {
protected:
    // Hashes taken under this name are compared only at the last of a run.
    static constexpr const char* kSetUp = "set-up";

    void SetUp() override {
        use = std::make_unique<CPutContextScope>(ctx);
        initPixelPutUnit();
        host.stroke = &stroke;
        prevHost = setPaperHost(&host);
        SPenParam pp{};
        initPenParam(pp, 6.0f);
        render4.changePenParam(pp);
        render5.changePenParam(pp);
        stroke.m_drawMode = DM_PEN;
        stroke.m_drawColor = 0x00E01030u;
    }
    void TearDown() override {
        A.reset();
        B.reset();
        setPaperHost(prevHost);
        use.reset();
    }

    TFlowImage* flow() const { return A->getActiveFlow(); }
    // A new text layer at idx, as typing makes one, with the text committed.
    bool typeNewText(int32_t idx, TFontList& list, const TPoint& pos) {
        const SEvLayerCreate r = makeTextLayerCreateRec(idx, A->paperSize().x, A->paperSize().y);
        if (!A->eventLayerAdd(flow(), idx, int32_t(r.width), int32_t(r.height), TLayerMode(r.mode), r.opacity,
                              true, false))
            return false;
        A->getLayerData(idx)->setLayerType(ltText);
        sBox box{0, 0, 0, 0};
        return A->eventDrawText(idx, &list, pos, box, true, true, false);
    }

    // A new document A of w x h recording from here on, with the default
    // rulers the main window gives a new picture, its recorder stating the
    // pen of every engine; the create and begin packets are hashed under the
    // given names.
    void openRecording(const char* title, int32_t w, int32_t h, const char* createName = "create",
                       const char* beginName = "begin") {
        A = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        A->recorder()->setOwnerRenderers(&render4, &render5);
        ASSERT_TRUE(A->LayerCreate(title, flow(), w, h));
        A->setInitialtRuler(TPaper::kCreateRulerVersion);
        ASSERT_TRUE(A->startPaintModeQS5());
        hashes.assign(2, doc_hash::documentHash(*A));
        names.assign({createName, beginName});
    }

    // Hashes A under name once for each event recorded since eventCnt was
    // `since` (operations that are not steps of their own).
    void hashEventsSince(uint32_t since, const char* name) {
        const uint32_t n = A->recorder()->eventCnt - since;
        hashes.insert(hashes.end(), n, doc_hash::documentHash(*A));
        names.insert(names.end(), n, name);
    }

    // Each step must succeed and record exactly one event.
    void recordSteps(const std::vector<SReplayStep>& steps) {
        CEventMngr& rec = *A->recorder();
        for (const SReplayStep& s : steps) {
            const uint32_t before = rec.eventCnt;
            const bool ok = s.op();
            EXPECT_TRUE(ok) << s.name;
            EXPECT_EQ(rec.eventCnt, before + (ok ? 1 : 0)) << s.name << " records one event";
            if (rec.eventCnt == before + 1) {
                hashes.push_back(doc_hash::documentHash(*A));
                names.push_back(s.name);
            }
        }
    }

    // P's player holds only the given bytes, the play position at their
    // start.
    void loadStream(TPaper& P, const std::vector<uint8_t>& bytes) {
        CEventMngr& m = *P.recorder();
        m.clearStore();
        ASSERT_EQ(m.writeDataEx(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        m.curStatus = esPlaying;
        m.playTopPos = 0;
        m.playStroke = &stroke;
    }
    // The same on a new document B.
    void loadPlayer(const std::vector<uint8_t>& bytes) {
        B = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        loadStream(*B, bytes);
    }

    // Plays A's whole stream into B, comparing after each event, then the
    // layers one by one. A replayed cut leaves the clipboard alone.
    void replay() {
        CEventMngr& src = *A->recorder();
        std::vector<uint8_t> bytes(src.curLength);
        ASSERT_EQ(src.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        const int32_t copies = host.clipboardCopies;
        loadPlayer(bytes);
        ASSERT_TRUE(B->startPaintModeQS5());
        ASSERT_EQ(B->paintLevel(), A->paintLevel());
        size_t i = 0;
        const SPlayDriverResult res = playAll(*B->recorder(), [&](const SEventHdr& h) {
            ASSERT_LT(i, hashes.size());
            const bool compare = names[i] != kSetUp || i + 1 == hashes.size() || names[i + 1] != kSetUp;
            if (compare) {
                EXPECT_EQ(doc_hash::documentHash(*B), hashes[i])
                    << "after " << names[i] << " (" << int(h.group) << "/" << int(h.code) << ")";
            }
            ++i;
        });
        EXPECT_TRUE(res.ok) << "stopped at " << int(res.failed.group) << "/" << int(res.failed.code);
        EXPECT_EQ(i, hashes.size());
        EXPECT_EQ(doc_hash::documentHash(*B), doc_hash::documentHash(*A));
        ASSERT_EQ(B->getLayerCount(), A->getLayerCount());
        for (int32_t k = 0; k < A->getLayerCount(); ++k) {
            const CLayerData &a = *A->getLayerData(k), &b = *B->getLayerData(k);
            EXPECT_EQ(b.title, a.title) << k;
            EXPECT_EQ(b.FLayerType, a.FLayerType) << k;
            if (a.imageTC && b.imageTC) {
                EXPECT_EQ(layerHash(b), layerHash(a)) << k;
            }
            // Every layer dissolves alike, once it is set to dissolve.
            EXPECT_EQ(b.dizRand.seed, a.dizRand.seed) << k;
        }
        EXPECT_EQ(host.clipboardCopies, copies);
    }

    // The end marker of A's topmost layer set, -1 without one.
    int32_t topSetEnd() const {
        for (int32_t i = A->getLayerCount() - 1; i >= 0; --i)
            if (A->getLayerData(i)->FLayerType == ltSetEnd) return i;
        return -1;
    }

    SPutContext ctx;
    std::unique_ptr<CPutContextScope> use;
    ScopedUiServices ui;
    ReplayHost host;
    IPaperHost* prevHost = nullptr;
    TStroke stroke{1};
    CPenRender render4{&stroke, false};
    CPenRender5 render5{&stroke, false};
    std::unique_ptr<TPaper> A, B;
    std::vector<uint64_t> hashes;
    std::vector<std::string> names;
};
