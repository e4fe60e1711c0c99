// Transform packets a hostile sender crafts: a frame far larger than the
// paper, older whole-pixel corners at the ends of 32 bits, and a layers
// transform that names one layer twice. Each is refused with the document
// left as it was; a frame within reach still plays.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/paperTransform.h"
#include "document/readBudget.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"
#include "support/ReplaySession.h"
#include "transform/selectTransform.h"

namespace {

// A machine with 256 MB: half of it is what a transform may hold.
SMachineMemory smallMachine() {
    return SMachineMemory{int64_t(256) << 20, 0};
}

class ScopedSmallMachine {
public:
    ScopedSmallMachine() : m_prev(setMachineMemoryFunc(&smallMachine)) {}
    ~ScopedSmallMachine() { setMachineMemoryFunc(m_prev); }

private:
    TMachineMemoryFunc m_prev;
};

void add(std::vector<uint8_t>& out, std::initializer_list<uint8_t> b) {
    out.insert(out.end(), b.begin(), b.end());
}
void add16(std::vector<uint8_t>& out, uint16_t v) {
    add(out, {uint8_t(v), uint8_t(v >> 8)});
}
void add32(std::vector<uint8_t>& out, uint32_t v) {
    add(out, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
void addFloat(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    add32(out, u);
}

class HostileTransformPackets : public ReplaySessionTest {
protected:
    // 48 x 32: a painted background, layer 1 painted and active, a
    // selection over part of it.
    void openPicture() {
        hashes.clear();
        names.clear();
        openRecording("hostile", 48, 32, kSetUp, kSetUp);
        ASSERT_TRUE(A->eventFillAll(flow(), 0, 0x00335577u, false, true));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 48, 32, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillRect(flow(), 1, sFPos{4, 5}, sFPos{30, 20}, false, true));
        ASSERT_TRUE(A->eventSelectRect(flow(), 1, sFPos{6, 4}, sFPos{20, 14}, matNew, true));
        ASSERT_EQ(A->ActiveLayer(), 1);
    }
    // A 10/33 (or 4/80) packet body: the record, then the four corners of
    // the axis-aligned frame (x0, y0) - (x1, y1).
    static std::vector<uint8_t> freeTransform(uint8_t target, float x0, float y0, float x1, float y1) {
        std::vector<uint8_t> b;
        add16(b, 1);
        add(b, {uint8_t(tmHomography), 1, target, uint8_t(mmAnisotropic), 100, 2});
        add16(b, 4);
        add(b, {0, 0, 0, 0});
        for (float v : {x0, y0, x1, y0, x1, y1, x0, y1}) addFloat(b, v);
        return b;
    }
};

// A frame of 4000 x 4000 over a paper of 48 x 32 needs some 230 MB of
// records and work images: past what a 256 MB machine allows, so it is
// refused before anything of that size is made, and the player reports the
// failure (a render ends with its failure mark). The same frame kept near
// the paper plays.
TEST_F(HostileTransformPackets, aFrameBeyondTheBudgetIsRefusedAndOneWithinItPlays) {
    ScopedSmallMachine machine;
    struct SCase {
        const char* name;
        uint8_t group, code, target;
        float x1, y1;
        bool plays;
    } cases[] = {
        {"10/33 selection, huge frame", EVG_SELECT, 33, transTargetSelection, 4000, 4000, false},
        {"10/33 layer with selection, huge frame", EVG_SELECT, 33, transTargetBoth, 4000, 4000, false},
        {"4/80 layer, huge frame", EVG_LAYER, 80, transTargetLayer, 4000, 4000, false},
        {"10/33 selection, frame near the paper", EVG_SELECT, 33, transTargetSelection, 60, 40, true},
        {"4/80 layer, frame near the paper", EVG_LAYER, 80, transTargetLayer, 60, 40, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openPicture();
        if (c.target == transTargetLayer) {
            ASSERT_TRUE(A->eventSelectDelete(flow(), 1, true));
        }
        const uint64_t before = doc_hash::documentHash(*A);
        loadStream(*A, freeTransform(c.target, 2, 3, c.x1, c.y1));
        CEventMngr& m = *A->recorder();
        const bool played = c.group == EVG_LAYER ? m.playLayer(c.code) : m.playSelect(c.code);
        EXPECT_EQ(played, c.plays);
        if (c.plays) {
            EXPECT_NE(doc_hash::documentHash(*A), before);
        } else {
            EXPECT_EQ(doc_hash::documentHash(*A), before) << "the refused transform left traces";
        }
        EXPECT_EQ(A->freeTransformer(), nullptr);
    }
}

// A machine of the size the test sets; tests restore the real figures.
int64_t g_physical = 0;
SMachineMemory sizedMachine() {
    return SMachineMemory{g_physical, 0};
}
class ScopedMachine {
public:
    explicit ScopedMachine(int64_t physical) : m_prev(setMachineMemoryFunc(&sizedMachine)) {
        g_physical = physical;
    }
    ~ScopedMachine() { setMachineMemoryFunc(m_prev); }

private:
    TMachineMemoryFunc m_prev;
};

// A 16000 x 16000 frame over the small paper: its records and work image
// alone stay just inside what an 8 GB machine gives a document (4 GiB),
// but the new layer's image of the frame passes it. Counting the layer it
// makes, the apply is refused on an 8 GB and a 4 GB machine, nothing made
// and nothing recorded; the selection form is refused on the 4 GB one.
TEST_F(HostileTransformPackets, aFrameWhoseNewLayerPassesTheBudgetIsRefused) {
    constexpr int64_t GiB = int64_t(1) << 30;
    struct SCase {
        const char* name;
        int64_t machine;
        uint8_t group, code, target;
    } cases[] = {
        {"8 GB, 4/80 layer", 8 * GiB, EVG_LAYER, 80, transTargetLayer},
        {"4 GB, 4/80 layer", 4 * GiB, EVG_LAYER, 80, transTargetLayer},
        {"8 GB, 10/33 layer with selection", 8 * GiB, EVG_SELECT, 33, transTargetBoth},
        {"4 GB, 10/33 selection", 4 * GiB, EVG_SELECT, 33, transTargetSelection},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedMachine machine(c.machine);
        openPicture();
        if (c.target == transTargetLayer) {
            ASSERT_TRUE(A->eventSelectDelete(flow(), 1, true));
        }
        const uint64_t before = doc_hash::documentHash(*A);
        loadStream(*A, freeTransform(c.target, 0, 0, 16000, 16000));
        CEventMngr& m = *A->recorder();
        EXPECT_FALSE(c.group == EVG_LAYER ? m.playLayer(c.code) : m.playSelect(c.code));
        EXPECT_EQ(doc_hash::documentHash(*A), before) << "the refused transform left traces";
        EXPECT_EQ(A->freeTransformer(), nullptr);
    }
}

// Packets that each fit an empty machine but not together: a 1200 x 1200
// frame over a layer of noise needs some 31 MB while it applies and leaves
// a layer of 7.7 MB of pixels (the history keeps the layer it replaced). A
// 64 MB machine gives the document 32 MB: the first packet plays; the
// second, measured against what the document now holds, is refused and
// changes nothing.
TEST_F(HostileTransformPackets, eachTransformIsMeasuredAgainstWhatTheDocumentAlreadyHolds) {
    ScopedMachine machine(int64_t(64) << 20);
    openPicture();
    ASSERT_TRUE(A->eventSelectDelete(flow(), 1, true));
    // Pixels that no tile of the scaled layer can keep as one colour.
    TMTC noise(48, 32);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            seed = seed * 1103515245u + 12345u;
            noise.pixelAt(x, y)->all = 0xFF000000u | (seed >> 8);
        }
    ASSERT_TRUE(A->getLayerData(1)->bltFrom(noise, sPos{0, 0}, sBox{0, 0, 48, 32}, 255));
    CEventMngr& m = *A->recorder();
    loadStream(*A, freeTransform(transTargetLayer, 0, 0, 1200, 1200));
    ASSERT_TRUE(m.playLayer(80));
    const CLayerData* made = A->getLayerData(1);
    ASSERT_NE(made, nullptr);
    EXPECT_GE(made->imageTC->imageSize.x, 1200);
    const uint64_t before = doc_hash::documentHash(*A);
    loadStream(*A, freeTransform(transTargetLayer, 0, 0, 1200, 1200));
    EXPECT_FALSE(m.playLayer(80));
    EXPECT_EQ(doc_hash::documentHash(*A), before);
    EXPECT_EQ(A->freeTransformer(), nullptr);
}

// The older packets (10/32, 4/56, 4/57) carry whole-pixel corners; at the
// ends of 32 bits their pixel arithmetic would overflow. They are refused,
// the document untouched.
TEST_F(HostileTransformPackets, olderCornersAtTheEndsOf32BitsAreRefused) {
    struct SCase {
        const char* name;
        uint8_t group, code;
        int32_t x0, y0, x1, y1;
    } cases[] = {
        {"10/32 at INT_MAX", EVG_SELECT, 32, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {"10/32 from INT_MIN to INT_MAX", EVG_SELECT, 32, INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {"4/56 at INT_MAX", EVG_LAYER, 56, 4, 5, INT_MAX, INT_MAX},
        {"4/57 at INT_MIN", EVG_LAYER, 57, INT_MIN, 5, 20, 14},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openPicture();
        const uint64_t before = doc_hash::documentHash(*A);
        std::vector<uint8_t> body;
        for (int32_t v : {c.x0, c.y0, c.x1, c.y0, c.x1, c.y1, c.x0, c.y1}) add32(body, uint32_t(v));
        add(body, {0, 0});
        loadStream(*A, body);
        CEventMngr& m = *A->recorder();
        EXPECT_FALSE(c.group == EVG_LAYER ? m.playLayer(c.code) : m.playSelect(c.code));
        EXPECT_EQ(doc_hash::documentHash(*A), before);
    }
}

// 4/131 naming layer 1 twice: refused (two replacements of one slot would
// lose the layer the first took out), nothing changed. A list naming each
// layer once plays.
TEST_F(HostileTransformPackets, aLayersTransformNamingOneLayerTwiceIsRefused) {
    for (bool twice : {true, false}) {
        SCOPED_TRACE(twice ? "layer 1 twice" : "layers 0 and 1");
        openPicture();
        ASSERT_TRUE(A->eventSelectDelete(flow(), 1, true));
        const uint64_t before = doc_hash::documentHash(*A);
        std::vector<uint8_t> b;
        add16(b, 1);
        add(b, {uint8_t(tmHomography), 1, uint8_t(transTargetLayer), uint8_t(mmAnisotropic), 100, 2});
        add16(b, 4);
        add16(b, 2);
        add(b, {0, 0});
        add16(b, twice ? 1 : 0);
        add16(b, 1);
        for (float v : {3.0f, 4.0f, 40.0f, 4.0f, 40.0f, 28.0f, 3.0f, 28.0f}) addFloat(b, v);
        loadStream(*A, b);
        EXPECT_EQ(A->recorder()->playLayer(131), !twice);
        if (twice) {
            EXPECT_EQ(doc_hash::documentHash(*A), before);
        }
    }
}

} // namespace
