// An event file is held whole while it plays: a stream longer than the
// document's memory budget is refused before a byte of it is stored,
// however small the file that declares it.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "document/Paper_testSupport.h"
#include "document/readBudget.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "platform/blockFile.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

int64_t g_physical = 0;
SMachineMemory fakeMachine() {
    return {g_physical, 0};
}
class ScopedMachine {
public:
    explicit ScopedMachine(int64_t physical) : m_prev(setMachineMemoryFunc(&fakeMachine)) {
        g_physical = physical;
    }
    ~ScopedMachine() { setMachineMemoryFunc(m_prev); }

private:
    TMachineMemoryFunc m_prev;
};

// A segmented event file whose stream is n bytes of one value: it packs to
// a few hundred bytes a segment.
std::string savedStream(const TempDir& dir, uint32_t n) {
    auto doc = makeNewPicture(8, 8);
    CEventMngr& rec = *doc->recorder();
    std::vector<uint8_t> data(n, 0x11);
    rec.clearStore();
    EXPECT_TRUE(rec.addSegment());
    rec.curStatus = esRecording;
    EXPECT_EQ(rec.writeDataEx(0, data.data(), n), n);
    rec.topEventPos = n;
    rec.eventCnt = 1;
    const std::string path = dir.file("stream" + std::to_string(n) + ".fze");
    EXPECT_TRUE(SaveEventFile(path, *doc, false, -1, -1, true));
    return path;
}

} // namespace

TEST(EventFileBudget, AStreamPastTheBudgetIsRefusedAndNothingIsStored) {
    ScopedUiServices ui;
    TempDir dir;
    const std::string small = savedStream(dir, 200000), large = savedStream(dir, 600000);
    EXPECT_LT(std::filesystem::file_size(large), 8192u);
    // An 8 x 8 player: its paper images take 1 KiB; 400000 bytes remain.
    ScopedMachine machine(2 * (400000 + 8 * 8 * 16));
    {
        auto player = makeNewPicture(8, 8);
        const uint32_t before = player->recorder()->curLength;
        EXPECT_EQ(LoadEventFileForPlay(large, *player), BLK_MEMORY_BUDGET);
        EXPECT_EQ(player->recorder()->curLength, before);
        EXPECT_FALSE(player->recorder()->fileLoaded);
    }
    {
        auto player = makeNewPicture(8, 8);
        EXPECT_EQ(LoadEventFileForPlay(small, *player), BLK_OK);
        EXPECT_EQ(player->recorder()->curLength, 200000u + 2); // and the end packet
    }
}
