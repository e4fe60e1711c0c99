// Replay of filter packets: filters applied through their replay entries
// with recording on, played back into a new document, hash the same after
// every event at one and at several pixel threads; the lock reaches the
// filters only for recordings made since it was honoured; short packets,
// inconsistent blocks and unknown codes stop the replay with the document
// unchanged.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "events/EventPacket.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "filters/FilterReplay2.h"
#include "filters/FilterReplay4.h"
#include "filters/fltLighting.h"
#include "filters/fltObj.h"
#include "image/TrueCnvs.h"
#include "image/pixelThreads.h"
#include "platform/Bytes.h"
#include "support/LayerHash.h"
#include "support/ReplaySession.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

// Carries a float into a 32-bit value slot bit for bit, where a conversion to uint32_t would drop
// the fraction: bitsOf(0.5f) is 0x3F000000, while uint32_t(0.5f) is 0.
uint32_t bitsOf(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Computes each pixel from its coordinates alone, so equal sizes give equal images and a flip or
// turn moves recognisable pixels. Pixel (1, 4) has 1 * 3 + 4 = 7, which 7 divides, so its alpha is
// 90; with the colours 9, 20 and (1 ^ 4) * 3 = 15 it becomes 0x5A09140F. The pixels of alpha 90
// let a filter that keeps the alpha differ from one that does not.
std::unique_ptr<TMTC> patternImage(int32_t w, int32_t h) {
    auto tc = std::make_unique<TMTC>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t a = (x * 3 + y) % 7 == 0 ? 90u : 255u;
            const uint32_t px =
                a << 24 | uint32_t(x * 9) << 16 | uint32_t(y * 5) << 8 | uint32_t((x ^ y) * 3);
            std::memcpy(tc->seek(x, y), &px, 4);
        }
    return tc;
}

// One filter call of the session: group and code pick the filter, name labels the step. values may
// hold at most six entries, because recordFilterSession copies them into an array of six.
struct SFilterStep {
    const char* name;
    uint8_t group, code;
    std::vector<uint32_t> values;
};

// Every filter of the current generation with fixed values and seeds, and
// the oldest generation's wrappers.
const std::vector<SFilterStep>& filterSteps() {
    // The rows run from top to bottom on the same layer, so each filter works on the result of
    // those before it, and a row moved or inserted changes the input of the later ones. The length
    // follows the group: no values for 32, two for 33, four for 34, six for 35. Negative values
    // are two's complement; going through uint16_t first keeps the upper half zero, so -90 is
    // stored as 0x0000FFA6 and not as 0xFFFFFFA6.
    static const std::vector<SFilterStep> steps = {
        {"invert", 32, 81, {}},
        {"blur", 32, 64, {}},
        {"blur more", 32, 65, {}},
        {"blur, older", 32, 0, {}},
        {"blur more, older", 32, 1, {}},
        {"sharpen", 32, 12, {}},
        {"sharpen more", 32, 13, {}},
        {"find edges", 32, 53, {}},
        {"solarize", 32, 56, {}},
        {"greyscale", 32, 87, {}},
        {"density to alpha", 32, 52, {}},
        {"motion blur", 33, 4, {0x00F30105u, bitsOf(0.5f)}},
        {"sharpen custom", 33, 14, {bitsOf(0.4f), 0}},
        {"mosaic", 33, 26, {3, 0}},
        {"posterize", 33, 27, {5, 0}},
        {"binarize", 33, 49, {100, 0}},
        {"radial blur", 33, 66, {0x00020003u, 6}},
        {"Gaussian, older", 33, 67, {bitsOf(1.2f), 0}},
        {"median", 33, 86, {1, 0}},
        {"Gaussian", 33, 112, {bitsOf(1.7f), 0}},
        {"colour balance", 34, 24, {10, uint32_t(-20), 5, 0}},
        {"noise", 34, 25, {25, 1, 4321, 0}},
        {"colour halftone", 34, 48, {4, 15, 45, 75}},
        {"emboss", 34, 50, {135, 2, 150, 0}},
        {"diffuse", 34, 59, {2, 1, 77, 0x0001u}},
        {"hue and saturation, older", 34, 61, {30, 15, uint32_t(-10), 0}},
        {"brightness and contrast", 34, 62, {15, 25, 1, 0}},
        {"hue and saturation", 34, 113, {uint32_t(-40), 20, 8, 0}},
        {"levels", 35, 60, {0x00FF1000u, 0x00F00800u, 0x00FF0000u, 0x00FF0000u, 0x78, 1}},
        {"flip horizontal", 32, 82, {}},
        {"flip vertical", 32, 83, {}},
        {"half turn", 32, 84, {}},
        {"polar coordinates, older", 33, 55, {0, 0}},
        {"polar coordinates back, older", 33, 55, {1, 0}},
        {"polar coordinates", 33, 98, {0, 0}},
        {"rotate, first generation", 33, 58, {bitsOf(30.f), 0}},
        {"rotate", 33, 58, {bitsOf(-17.5f), 0x0100u}},
        {"rotate, anti-aliased", 33, 97, {bitsOf(12.f), 0x0100u}},
        {"twirl", 33, 68, {0x00010000u | 120u, 0}},
        {"twirl, older sampling", 33, 68, {uint32_t(uint16_t(-90)), 0}},
        {"wave, generation 0", 33, 69, {0x04030201u, bitsOf(0.3f)}},
        {"wave, generation 1", 33, 80, {0x02050302u, bitsOf(1.1f)}},
        {"wave, generation 2", 33, 85, {0x03040102u, bitsOf(2.0f)}},
        {"scale", 34, 57, {30, 20, 0x0100u, 0}},
        {"scale, mirrored", 34, 57, {uint32_t(-36), 28, 0x0100u, 0}},
        {"scale, anti-aliased", 34, 96, {50, 40, 0x0100u, 0}},
        {"clouds", 34, 70, {0xFF2040C0u, 0xFFF0E010u, 987654, 0xFF010100u}},
        {"clouds 2", 34, 70, {0xFF000000u, 0xFFFFFFFFu, 13579, 0x80110180u}},
        {"plasma", 34, 71, {24680, 0x01800001u, 0x0000C000u, 0}},
        {"plasma, colour", 34, 71, {1357, 0x02000000u, 0x0000FF00u, 0}},
        {"tiles, triangles", 34, 73, {0x000C0100u, 0xFF3050A0u, 0x80C0A020u, 0xFF10F0F0u}},
        {"tiles, squares", 34, 73, {0x00090001u, 0xFFFF0000u, 0xC000FF00u, 0}},
        {"clouds", 35, 72, {0xFF102030u, 0xFFE0D0C0u, 4242, 0x00100010u, 0x00000050u, 0}},
        {"rocks", 35, 72, {0xFF402000u, 0xFF80C0FFu, 777, 0x00200018u, 0x00780030u, 0}},
        {"legacy sharpen", 32, 8, {}},
        {"legacy sharpen more", 32, 9, {}},
        {"legacy greyscale", 32, 20, {}},
        {"legacy motion blur", 33, 2, {3, bitsOf(0.7f)}},
        {"legacy brightness and contrast", 33, 18, {20, 10}},
        {"legacy posterize", 33, 21, {6, 0}},
        {"legacy noise", 33, 22, {0x0130u, 555}},
        {"legacy mosaic", 33, 23, {3, 0}},
        {"legacy radial blur", 34, 3, {4, 12, 9, 0}},
        {"legacy hue and saturation", 34, 19, {40, 20, 10, 0}},
        {"legacy levels", 35, 16, {10, 120, 240, 5, 250, 0}},
    };
    return steps;
}

class PlayFilters : public ReplaySessionTest {
protected:
    std::unique_ptr<TMTC> image = patternImage(36, 28);

    // Built anew for each step, so the flow and the stroke colour are those of the moment the
    // filter runs. Only the address of w is kept, so w must outlive the call.
    SFltReplayArgs argsOf(CFltPaperWindow& w, int32_t layer) {
        SFltReplayArgs a;
        a.drawWindow = &w;
        a.flow = flow();
        a.layerIndex = layer;
        // Makes the entry write its event to the recorder besides drawing; without it the session
        // would hold no filter events to replay.
        a.record = true;
        a.strokeColor = stroke.m_drawColor;
        return a;
    }

    // A point light through the replay entry, which records its block.
    bool playLightingStep(CFltPaperWindow& w) {
        // The empty braces zero the fields not set below, so the recorded block does not depend on
        // leftover memory.
        SFltLight light{};
        light.kind = flkSpot, light.power = 140, light.color.all = 0x00FF8040u, light.range = 60;
        light.posx = 0.4f, light.posy = 0.6f, light.posz = 12, light.theta = -1.f, light.phi = 0.8f,
        light.wide = 40;
        // The head announces one entry of sizeof light bytes for layer 1 and must agree with the
        // block handed over beside it: blocks whose count, entry size and length contradict each
        // other are refused.
        SEvFilterComplex head = CEventMngr::makeFilterComplex(1, A->getActiveMaskIndex(), sizeof light, 1);
        head.data[0] = 0x00406080u, head.data[1] = 90;
        uint8_t block[sizeof light];
        std::memcpy(block, &light, sizeof light);
        return playFilterComplexBlock(74, head, block, argsOf(w, 1));
    }

    // The later floor generations replay but never record: the step runs
    // the entry with the images staged, then records the event itself.
    bool playFloorStep(CFltPaperWindow& w, uint8_t version) {
        SFltFloorParam f{};
        f.x = 20, f.z = 20, f.y = 40.f, f.head = 0.25f, f.pitch = 0.05f, f.eye2scr = 60, f.skyheight = 80,
        f.alpha = 60, f.farcol.all = 0xFF406080u, f.drawfar = 1, f.maxfar = 40, f.texEnbFlag = 3,
        f.texTypeFlag = 3, f.version = version;
        // These are the sizes of the two images made on the next line; change them together.
        f.tex0w = f.tex0h = f.tex1w = f.tex1h = 16;
        auto tex0 = patternImage(16, 16), tex1 = patternImage(16, 16);
        SEvFilterComplex head = CEventMngr::makeFilterComplex(1, A->getActiveMaskIndex(), sizeof f, 1);
        uint8_t block[sizeof f];
        std::memcpy(block, &f, sizeof f);
        SFltReplayArgs a = argsOf(w, 1);
        // Lends both images as plain pointers. tex0 and tex1 keep the ownership, since the
        // recorder needs the same images after the drawing.
        a.stagedTexture[0] = tex0.get(), a.stagedTexture[1] = tex1.get();
        A->SetFlow(*flow(), 1, false);
        // Leaving here when the entry refuses keeps the recording free of an event for a floor
        // that was not drawn.
        if (!playFilterComplexBlock(99, head, block, a)) return false;
        // The recorder's span type fixes the parameters at 63 bytes, so the first 63 bytes of f
        // are copied. SFltFloorParam must not become smaller than that, or the copy would read
        // past f.
        std::array<uint8_t, 63> param{};
        std::memcpy(param.data(), &f, param.size());
        // Both images go into the event with the parameters, because the player has to stage them
        // itself before it can draw the same floor.
        return A->recorder()->pushEventFilterFloor(1, A->getActiveMaskIndex(),
                                                   std::span<const uint8_t, 63>(param), 0, tex0.get(), "t0",
                                                   tex1.get(), "t1");
    }

    // Starts over with openRecording on each call, which lets a test record the same session once
    // per thread count. The filters run first on the layer without a selection and at the end,
    // twice, inside one.
    void recordFilterSession() {
        openRecording("filters", 40, 32);
        // Made after openRecording, so that it wraps the document being recorded. The steps hold
        // it by reference, so it has to stay in scope until recordSteps has run them.
        CFltPaperWindow w(A.get());
        std::vector<SReplayStep> steps = {
            {"add", [&] { return A->eventLayerAdd(flow(), 1, 40, 32, LM_STD, 255, true, true); }},
            {"paste", [&] { return A->eventLayerPaste(flow(), 1, *image, nullptr, "", true); }},
        };
        // This only builds the list; nothing is drawn before recordSteps runs it. Each lambda owns
        // a copy of its row.
        for (const SFilterStep& f : filterSteps())
            steps.push_back({f.name, [&, f] {
                                 // Zero-filled, so a shorter row leaves the remaining slots zero:
                                 // the mosaic's {3, 0} is passed as 3, 0, 0, 0, 0, 0.
                                 uint32_t v[6] = {};
                                 for (size_t i = 0; i < f.values.size(); ++i) v[i] = f.values[i];
                                 return playFilterValues(f.group, f.code, v, argsOf(w, 1));
                             }});
        steps.push_back({"lighting", [&] { return playLightingStep(w); }});
        // version is captured by value because the steps run after this loop has ended, when a
        // reference to its variable would dangle.
        for (uint8_t version : {uint8_t(1), uint8_t(3)})
            steps.push_back({version == 1 ? "floor, version 1" : "floor, version 3",
                             [&, version] { return playFloorStep(w, version); }});
        // Placed after the other filters, so that only the invert and the Gaussian below run
        // through the selection. The rectangle from (4, 3) to (27, 22) leaves pixels of the 40 x
        // 32 layer outside it on every side.
        steps.push_back({"select", [&] {
                             return A->eventSelectRect(flow(), 1, sFPos{4, 3}, sFPos{27, 22}, matNew, true);
                         }});
        steps.push_back({"invert in the selection", [&] {
                             const uint32_t v[6] = {};
                             return playFilterValues(32, 81, v, argsOf(w, 1));
                         }});
        steps.push_back({"Gaussian in the selection", [&] {
                             const uint32_t v[6] = {bitsOf(2.5f)};
                             return playFilterValues(33, 112, v, argsOf(w, 1));
                         }});
        recordSteps(steps);
    }
};

// Recording and replay share a thread count here. The old count is put back because the setting is
// global and later tests would inherit it. A failed ASSERT inside the helpers returns only from
// the helper, so the last line is still reached.
TEST_F(PlayFilters, everyFilterRecordedThroughItsEntryReplaysToTheSameDocument) {
    const int32_t threads = pixelThreadCount();
    for (int32_t n : {1, 8}) {
        SCOPED_TRACE(n);
        setPixelThreadCount(n);
        recordFilterSession();
        replay();
    }
    setPixelThreadCount(threads);
}

// Compares two recordings without a replay. If a filter gave other pixels when split among
// threads, recording and replay at one count could still agree with each other, and only this
// comparison would show it.
TEST_F(PlayFilters, oneAndEightThreadsRecordTheSameLayers) {
    const int32_t threads = pixelThreadCount();
    std::vector<uint64_t> hash;
    for (int32_t n : {1, 8}) {
        setPixelThreadCount(n);
        recordFilterSession();
        // The hash is kept rather than the document, because the next pass records into a new A.
        hash.push_back(layerHash(*A->getLayerData(1)));
    }
    setPixelThreadCount(threads);
    EXPECT_EQ(hash[0], hash[1]);
}

// Draws through playGen2Floor with a filled SFltFloor, where playFloorStep hands a raw block to
// playFilterComplexBlock. The images have different sizes, 16 x 16 and 12 x 20, so the two
// textures are not interchangeable.
TEST_F(PlayFilters, aFloorEventDrawsWithItsStagedImagesAndFreesThem) {
    openRecording("floor", 40, 32);
    auto tex0 = patternImage(16, 16), tex1 = patternImage(12, 20);
    SFltFloorParam f{};
    f.x = 0, f.y = 25.0f, f.z = 0, f.head = 0.2f, f.pitch = 0.1f, f.eye2scr = 50, f.skyheight = 60,
    f.alpha = 80;
    f.farcol.all = 0xFF808080u, f.drawfar = 1, f.maxfar = 40, f.texEnbFlag = 3, f.texTypeFlag = 3,
    f.version = 0;
    // Counted before the recording, so the check after the replay sees only what this test adds.
    const size_t warnings = ui.ui.warnings.size();
    CFltPaperWindow w(A.get());
    recordSteps({
        {"add", [&] { return A->eventLayerAdd(flow(), 1, 40, 32, LM_STD, 255, true, true); }},
        {"paste", [&] { return A->eventLayerPaste(flow(), 1, *image, nullptr, "", true); }},
        {"floor",
         [&] {
             SFltFloor floor;
             // Runs before the fields are filled, since an initialiser called later could
             // overwrite the parameters and the texture pointers.
             initFltFloor(floor);
             floor.sfloor = f;
             floor.stex[0].tc = tex0.get();
             floor.stex[1].tc = tex1.get();
             SFltReplayArgs a = argsOf(w, 1);
             A->SetFlow(*flow(), 1, false);
             if (!playGen2Floor(a, floor)) return false;
             std::array<uint8_t, 63> param{};
             std::memcpy(param.data(), &f, param.size());
             return A->recorder()->pushEventFilterFloor(1, A->getActiveMaskIndex(),
                                                        std::span<const uint8_t, 63>(param), 0, tex0.get(),
                                                        "t0", tex1.get(), "t1");
         }},
    });
    replay();
    EXPECT_EQ(ui.ui.warnings.size(), warnings) << "both images were staged";
    // Once the event is played the player must hold neither image, or a later floor event could
    // draw with the textures of an earlier one.
    EXPECT_EQ(B->recorder()->playTC0, nullptr);
    EXPECT_EQ(B->recorder()->playTC1, nullptr);
}

// Sends the session through a file and changes the thread count between recording and playing, so
// a result that depends on either shows in the hashes.
TEST_F(PlayFilters, anEventFileRecordedAtEightThreadsPlaysAtOneToTheSameLayers) {
    const int32_t threads = pixelThreadCount();
    setPixelThreadCount(8);
    recordFilterSession();
    TempDir dir;
    const std::string path = dir.file("filters.fze");
    ASSERT_TRUE(SaveEventFile(path, *A, false, -1, -1, true));
    setPixelThreadCount(1);
    auto C = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    C->recorder()->setOwnerRenderers(&render4, &render5);
    ASSERT_TRUE(C->startPaintModeQS5());
    ASSERT_EQ(LoadEventFileForPlay(path, *C), 0);
    CEventMngr& player = *C->recorder();
    // The start result is turned into a play status, so the loop runs only after a successful
    // start. Each call plays one event, and the loop ends with epsEnd after the last one or with
    // another status where playing stopped.
    eEvPlayStat r = player.startPlaying() == ersOK ? epsContinue : epsError;
    while (r == epsContinue) r = player.playEventSingle();
    // Put back before the checks, because a failing ASSERT leaves the test at once.
    setPixelThreadCount(threads);
    ASSERT_EQ(int(r), int(epsEnd)) << "at " << int(player.playEventHdr.group) << "/"
                                   << int(player.playEventHdr.code) << " after " << player.playEventCnt;
    // Has to hold before the loop, which uses A's count to index the layers of C.
    ASSERT_EQ(C->getLayerCount(), A->getLayerCount());
    for (int32_t k = 0; k < A->getLayerCount(); ++k)
        EXPECT_EQ(layerHash(*C->getLayerData(k)), layerHash(*A->getLayerData(k))) << k;
    EXPECT_EQ(doc_hash::documentHash(*C), doc_hash::documentHash(*A));
}

// A packet: its two header bytes and the payload.
std::vector<uint8_t> packetBytes(uint8_t group, uint8_t code, const std::vector<uint8_t>& payload) {
    // No length is written, so the reader must work out the size from the group, the code and the
    // payload. Packets can therefore be joined end to end, and one cut short runs into the end of
    // the stream.
    std::vector<uint8_t> b{group, code};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A recording of one filter event on layer 1, after an application status
// stating version major.minor (none at all when major is 0).
std::vector<uint8_t> lockedStream(uint16_t major, uint16_t minor, uint8_t group, uint8_t code,
                                  std::vector<uint32_t> values) {
    std::vector<uint8_t> bytes;
    // Version 2.7 is written as 02 00 07 00 at the start of a status record that is otherwise
    // zero.
    if (major) {
        std::vector<uint8_t> st(sizeof(SEvAppStat), 0);
        putLE16(st.data(), major);
        putLE16(st.data() + 2, minor);
        bytes = packetBytes(EVG_STATUS, EVS_APP_STAT, st);
    }
    // The payload is the layer index 1, a 16-bit zero and the values as 32-bit words, all
    // little-endian. The mosaic's {3, 0} takes 4 + 4 * 2 = 12 bytes, or 14 with the packet header.
    std::vector<uint8_t> p(4 + 4 * values.size());
    putLE16(p.data(), 1);
    putLE16(p.data() + 2, 0);
    for (size_t i = 0; i < values.size(); ++i) putLE32(p.data() + 4 + 4 * i, values[i]);
    const auto ev = packetBytes(group, code, p);
    bytes.insert(bytes.end(), ev.begin(), ev.end());
    return bytes;
}

class PlayFilterPackets : public ReplaySessionTest {
protected:
    std::unique_ptr<TMTC> image = patternImage(36, 28);
    // B: a picture with the pattern in layer 1, locked or not, and the
    // stream loaded after it.
    void prepare(const std::vector<uint8_t>& bytes, bool locked) {
        B = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        ASSERT_TRUE(B->LayerCreate("b", B->getActiveFlow(), 40, 32));
        ASSERT_TRUE(B->startPaintModeQS5());
        // The last argument is false here and in the paste: the set-up is not recorded, so the
        // player gets nothing but the stream.
        ASSERT_TRUE(B->eventLayerAdd(B->getActiveFlow(), 1, 40, 32, LM_STD, 255, true, false));
        ASSERT_TRUE(B->eventLayerPaste(B->getActiveFlow(), 1, *image, nullptr, "", false));
        // Locked only after the paste, so the layer receives the same pattern either way.
        B->getLayerData(1)->setMaskProtected(locked);
        loadStream(*B, bytes);
    }
    bool playAllOfB() { return playAllPackets(*B->recorder(), {}).ok; }
    // The same filter through the driver on a copy made like B, with the
    // lock given explicitly.
    uint64_t expected(uint8_t group, uint8_t code, std::vector<uint32_t> values, bool keep) {
        // EXPECT is used throughout because ASSERT returns without a value and does not compile in
        // a function that returns one.
        auto C = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        EXPECT_TRUE(C->LayerCreate("c", C->getActiveFlow(), 40, 32));
        EXPECT_TRUE(C->startPaintModeQS5());
        EXPECT_TRUE(C->eventLayerAdd(C->getActiveFlow(), 1, 40, 32, LM_STD, 255, true, false));
        EXPECT_TRUE(C->eventLayerPaste(C->getActiveFlow(), 1, *image, nullptr, "", false));
        // Locked for both values of keep, as B is in the lock test, so the two references can
        // differ only through a.keep.
        C->getLayerData(1)->setMaskProtected(true);
        CFltPaperWindow w(C.get());
        SFltReplayArgs a;
        a.drawWindow = &w;
        a.flow = C->getActiveFlow();
        a.layerIndex = 1;
        a.keep = keep;
        uint32_t v[6] = {};
        for (size_t i = 0; i < values.size(); ++i) v[i] = values[i];
        C->SetFlow(*C->getActiveFlow(), 1, false);
        EXPECT_TRUE(playFilterValues(group, code, v, a));
        return layerHash(*C->getLayerData(1));
    }
};

TEST_F(PlayFilterPackets, theLockIsHonouredOnlyForRecordingsFrom207On) {
    // The oldest mosaic keeps the alpha by the lock the player hands it
    // alone, so its pixels show which lock the player computed.
    struct {
        uint16_t major, minor;
        // 2.6 and 2.7 sit on the two sides of the limit. 3.0 has a minor below 7 and shows that
        // the major number is compared first; 0.0 makes a stream without a status packet.
        bool keep;
    } const cases[] = {{0, 0, false}, {2, 6, false}, {2, 7, true}, {3, 0, true}};
    const uint64_t withLock = expected(33, 23, {3, 0}, true);
    const uint64_t without = expected(33, 23, {3, 0}, false);
    // With equal hashes every case below would pass whatever lock the player computed.
    ASSERT_NE(withLock, without) << "the fixture must show the lock";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        prepare(lockedStream(c.major, c.minor, 33, 23, {3, 0}), true);
        ASSERT_TRUE(playAllOfB());
        EXPECT_EQ(layerHash(*B->getLayerData(1)), c.keep ? withLock : without);
        EXPECT_TRUE(B->recorder()->playUpdt & updtRefresh);
    }
}

TEST_F(PlayFilterPackets, shortPacketsUnknownCodesAndBadBlocksStopWithTheDocumentUnchanged) {
    std::vector<std::vector<uint8_t>> bad;
    // Every filter group cut short: a packet header claiming fewer bytes
    // than the group's record cannot be written, so the stream ends early.
    for (uint8_t g : {uint8_t(32), uint8_t(33), uint8_t(34), uint8_t(35), uint8_t(38)}) {
        // A complete packet of zero values with a code its group knows. For group 33 it has 4 + 4
        // * 2 = 12 payload bytes and 14 in all; dropping the last one leaves the second value a
        // byte short.
        auto full = lockedStream(0, 0, g,
                                 g == 38   ? 51
                                 : g == 32 ? 81
                                 : g == 33 ? 26
                                 : g == 34 ? 25
                                           : 60,
                                 std::vector<uint32_t>(g == 38 ? 12 : size_t(filterGroupValueCount(g)), 0));
        full.pop_back();
        bad.push_back(full);
    }
    // Codes no filter has.
    bad.push_back(lockedStream(0, 0, 32, 90, {}));
    bad.push_back(lockedStream(0, 0, 33, 70, {1, 1}));
    // A custom block whose counts disagree, and a lighting block with two
    // records.
    const auto complex = [](uint8_t code, uint16_t all, uint16_t count, uint16_t each) {
        // A fixed head of 50 bytes is followed by as many zero bytes as the head claims, so these
        // packets are refused for their contents and not for ending early.
        std::vector<uint8_t> head(50 + all, 0);
        putLE16(head.data(), 1);
        putLE16(head.data() + 4, all);
        putLE16(head.data() + 6, count);
        putLE16(head.data() + 8, each);
        return packetBytes(EVG_FILTER_COMPLEX, code, head);
    };
    // In the first three, count times size matches the length: 2 * 54 = 108, 1 * 104 = 104, 2 * 56
    // = 112. Their refusal must rest on the number or size of the records. In the fourth, 1 * 52
    // is not 56.
    bad.push_back(complex(51, 108, 2, 54));
    bad.push_back(complex(51, 104, 1, 104));
    bad.push_back(complex(39, 112, 2, 56));
    bad.push_back(complex(39, 56, 1, 52));
    // Lighting blocks whose entries are not lights or whose length
    // disagrees with the count.
    bad.push_back(complex(74, 52, 1, 52));
    // Two entries of 56 bytes would need 112, not 56.
    bad.push_back(complex(74, 56, 2, 56));
    // Zero entries and zero bytes agree with each other, so this one is refused for holding no
    // light at all.
    bad.push_back(complex(74, 0, 0, 56));
    // One byte less than the 63 the recorder takes for a floor.
    bad.push_back(complex(99, 62, 1, 62));
    bad.push_back(complex(77, 8, 1, 8));
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        prepare(bad[i], false);
        // The false answer alone would not show a filter that drew before it stopped; comparing
        // with the hash taken just after the set-up does.
        const uint64_t before = doc_hash::documentHash(*B);
        EXPECT_FALSE(playAllOfB());
        EXPECT_EQ(doc_hash::documentHash(*B), before);
    }
}

} // namespace

namespace {

std::vector<uint8_t> readFixture(const std::string& name) {
    std::vector<uint8_t> b;
    FILE* f = std::fopen((std::string(zulFixturesDir()) + "/playpackets/" + name).c_str(), "rb");
    if (!f) return b;
    // An int, because fgetc returns EOF outside the range of a byte; in a char, the byte 0xFF
    // could be taken for the end of the file.
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
}

// The seeds of the packet fuzz target reach every filter group: the sound
// ones play to their end, the damaged ones stop.
TEST_F(PlayFilterPackets, theFuzzSeedsOfTheFilterGroupsPlayOrStopAsMeant) {
    const struct {
        const char* name;
        bool plays;
    } seeds[] = {{"filter_group32.bin", true},        {"filter_group33.bin", true},
                 {"filter_group34.bin", true},        {"filter_group35.bin", true},
                 {"filter_complex.bin", true},        {"damaged_filter_blocks.bin", false},
                 {"damaged_filter_short.bin", false}, {"damaged_filter_tiles_count.bin", false}};
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.name);
        const auto bytes = readFixture(s.name);
        // readFixture gives an empty vector when the file cannot be opened; this keeps a missing
        // seed from being tested as an empty stream.
        ASSERT_FALSE(bytes.empty());
        prepare(bytes, false);
        const uint64_t before = doc_hash::documentHash(*B);
        EXPECT_EQ(playAllOfB(), s.plays);
        if (s.plays) {
            // A player that skipped the events and still reported success would fail here.
            EXPECT_NE(doc_hash::documentHash(*B), before);
        } else {
            EXPECT_EQ(doc_hash::documentHash(*B), before);
        }
    }
}

} // namespace
