// The older family's stream may ask only for the work and memory its size
// and its document allow: a few bytes that would turn, fill or sweep a pen
// over whole layers again and again, or add layers no machine holds, end
// the playback as an error instead of running for hours.
#include "document/Paper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "document/readBudget.h"
#include "events/kmeReplay.h"
#include "events/oldEventPacket.h"
#include "image/layerModes.h"
#include "mainWindowTest.h"
#include "view/DrawWin.h"

namespace {

struct Stream {
    std::vector<uint8_t> b;
    void u8(int32_t v) { b.push_back(uint8_t(v)); }
    void u16(int32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(uint32_t(v) >> 8));
    }
    // A stroke of n points, dx apart, with a pen of radius (pixels).
    void stroke(int32_t x0, int32_t y0, int32_t n, int32_t dx, int32_t radius) {
        u16(0);
        u8(0);
        u8(0x20), u8(0x40), u8(0xC0);
        u8(0);
        for (int32_t v : {64, radius * 256, 256, 256, 0, 0}) u16(std::min(v, 0xFFFF));
        for (int32_t i = 0; i < n; ++i) {
            u16(x0 + dx * i);
            u16(y0);
            u16(600);
            if (i == 0) u16(n - 1);
        }
    }
};

// A 64 x 48 canvas, a fill and a small stroke, then tail, then the end.
std::vector<uint8_t> stream(const std::vector<uint8_t>& tail) {
    Stream s;
    s.u16(OEV_EDIT_CREATE);
    s.u16(64);
    s.u16(48);
    s.u16(OEV_LAYER_FILL);
    for (int32_t v : {0, 0xE0, 0xD0, 0xC0}) s.u8(v);
    s.stroke(6, 10, 6, 4, 3);
    s.b.insert(s.b.end(), tail.begin(), tail.end());
    s.u16(OEV_FIN);
    return s.b;
}

std::vector<uint8_t> repeated(uint16_t op, std::vector<uint8_t> operands, int32_t times) {
    Stream s;
    for (int32_t i = 0; i < times; ++i) {
        s.u16(op);
        s.b.insert(s.b.end(), operands.begin(), operands.end());
    }
    return s.b;
}

// Half of it is a document's share: room for the paper's own images and
// three layers of 64 x 48.
SMachineMemory threeLayerMachine() {
    return SMachineMemory{2 * (64 * 48 * 4 * 4 + 3 * 64 * 48 * 4), 0};
}

class KmeBudget : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().eventWait = 0;
        openForm();
        // Far more than the opening records take, far less than the tails.
        prevLimits = setKmeReplayLimits(SKmeReplayLimits{200000, 0});
    }
    void TearDown() override {
        setKmeReplayLimits(prevLimits);
        setMachineMemoryFunc(prevMemory);
        form.reset();
        MainWindowTest::TearDown();
    }
    // The stream played out in a window: how it ended and with how many layers.
    int32_t playEnd(const std::string& name, const std::vector<uint8_t>& bytes, int32_t* layers = nullptr) {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        TDrawWindow* w = form->openKmeFile(path);
        EXPECT_NE(w, nullptr);
        if (!w) return -1;
        services.ui.warnings.clear();
        EXPECT_TRUE(playOut(w));
        if (layers) *layers = w->paper->getLayerCount();
        return w->FPlayEndStat;
    }

    SKmeReplayLimits prevLimits;
    TMachineMemoryFunc prevMemory = nullptr;
};

TEST_F(KmeBudget, AStreamThatAsksForMoreWorkThanItsSizeAllowsEndsAsAnError) {
    const std::vector<uint8_t> flip{0};
    const struct {
        const char* name;
        std::vector<uint8_t> tail;
        int32_t end;
    } cases[] = {
        {"within.kme", repeated(OEV_LAYER_NEGAPOSI, flip, 3), epsEnd},
        {"flips.kme", repeated(OEV_LAYER_NEGAPOSI, flip, 40), epsError},
        {"turns.kme", repeated(OEV_EDIT_ROTATE_CW, {}, 40), epsError},
        {"fills.kme", repeated(OEV_LAYER_FILL, {0, 1, 2, 3}, 40), epsError},
        {"scales.kme", repeated(OEV_EDIT_RESO, {64, 0, 48, 0}, 40), epsError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(playEnd(c.name, stream(c.tail)), c.end);
        if (c.end == epsError) {
            ASSERT_EQ(services.ui.warnings.size(), 1u);
            EXPECT_EQ(services.ui.warnings[0], "イベントの再生中にエラーが発生したため、再生を終了しました");
        }
    }
    // The same flips are within what a larger allowance for the bytes gives.
    setKmeReplayLimits(SKmeReplayLimits{200000, 10000});
    EXPECT_EQ(playEnd("flipsAllowed.kme", stream(repeated(OEV_LAYER_NEGAPOSI, flip, 40))), epsEnd);
}

// A wide pen swept across the canvas is charged as it goes: the stroke
// breaks off at the point past the allowance, and the playback ends as an
// error, not as the stream's end; the widest pen is refused as it begins.
TEST_F(KmeBudget, AStrokePointPastTheAllowanceEndsThePlaybackAsAnError) {
    Stream wide;
    wide.stroke(0, 24, 12, 6, 40);
    EXPECT_EQ(playEnd("sweep.kme", stream(wide.b)), epsError);
    Stream widest;
    widest.stroke(0, 24, 12, 6, 255);
    EXPECT_EQ(playEnd("widest.kme", stream(widest.b)), epsError);
    Stream small;
    small.stroke(0, 24, 12, 6, 2);
    EXPECT_EQ(playEnd("small.kme", stream(small.b)), epsEnd);
}

TEST_F(KmeBudget, LayersBeyondTheDocumentsMemoryAreRefused) {
    prevMemory = setMachineMemoryFunc(&threeLayerMachine);
    int32_t layers = 0;
    EXPECT_EQ(playEnd("two.kme", stream(repeated(OEV_LAYER_ADD, {LM_STD}, 2)), &layers), epsEnd);
    EXPECT_EQ(layers, 3);
    EXPECT_EQ(playEnd("three.kme", stream(repeated(OEV_LAYER_ADD, {LM_STD}, 3)), &layers), epsError);
    EXPECT_EQ(layers, 3);
    EXPECT_EQ(playEnd("copies.kme", stream(repeated(OEV_LAYER_COPY, {0}, 5)), &layers), epsError);
    EXPECT_EQ(layers, 3);
    // A canvas whose one layer does not fit is never made.
    Stream huge;
    huge.u16(OEV_EDIT_CREATE);
    huge.u16(4000);
    huge.u16(4000);
    huge.u16(OEV_FIN);
    const std::string path = dir.file("huge.kme");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(huge.b.data()), std::streamsize(huge.b.size()));
    EXPECT_EQ(form->openKmeFile(path), nullptr);
}

} // namespace
