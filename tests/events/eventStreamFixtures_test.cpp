// The seed streams of the event stream fuzz target, laid out by hand from the
// stream format: the valid ones walk to their end packet by packet, the
// damaged ones are refused where the damage is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "events/EventPacket.h"
#include "events/evntStore.h"
#include "support/testPaths.h"

namespace {

std::vector<uint8_t> readFixture(const std::string& name) {
    std::ifstream in(std::string(zulFixturesDir()) + "/eventstream/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct FixtureCase {
    const char* file;
    bool valid;
    std::vector<std::pair<int, int>> headers; // packets walked before the end or the damage
};

TEST(EventStreamFixtures, walkAsLaidOut) {
    const FixtureCase k[] = {
        {"valid_recording.bin",
         true,
         {{0, 0}, {1, 17}, {2, 254}, {2, 8}, {0, 8}, {0, 16}, {80, 0}, {17, 16}, {18, 3}, {4, 14}, {2, 255}}},
        {"valid_empty_last_batch.bin", true, {{0, 8}, {48, 0}, {18, 0}}},
        {"valid_variable.bin", true, {{0, 33}, {4, 131}, {38, 99}, {10, 28}}},
        // Cut inside the first full batch of points.
        {"damaged_truncated.bin", false, {{0, 0}, {1, 17}, {2, 254}, {2, 8}, {0, 8}, {0, 16}, {80, 0}}},
        {"damaged_unknown_group.bin", false, {{0, 0}}},
        // A tone object too short to hold its length field.
        {"damaged_short_count.bin", false, {}},
        // A tone object whose length runs far past the stream.
        {"damaged_huge_length.bin", false, {}},
        {"damaged_header_only.bin", false, {}},
        // Filter code 2 belongs to the two-value group, not to group 32.
        {"damaged_filter_code.bin", false, {}},
    };
    size_t seen = 0;
    for (const auto& c : k) {
        SCOPED_TRACE(c.file);
        auto bytes = readFixture(c.file);
        ASSERT_FALSE(bytes.empty());
        CEvSpanWalker w(bytes.data(), bytes.size());
        SEvPacketView v;
        std::vector<std::pair<int, int>> got;
        while (w.next(v)) got.push_back({v.hdr.group, v.hdr.code});
        EXPECT_EQ(w.done(), c.valid);
        EXPECT_EQ(w.failed(), !c.valid);
        EXPECT_EQ(got, c.headers);
        ++seen;
    }
    // Every seed file is listed here.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(zulFixturesDir()) + "/eventstream"))
        files += e.is_regular_file();
    EXPECT_EQ(files, seen);
}

// The recording fixture, loaded into a store as one event, undoes as one.
TEST(EventStreamFixtures, recordingUndoesAsOneEvent) {
    auto bytes = readFixture("valid_recording.bin");
    ASSERT_FALSE(bytes.empty());
    CEventStore store(64, 1024);
    ASSERT_TRUE(store.evTopTable.alloc(8, 8));
    ASSERT_TRUE(store.addSegment());
    store.curStatus = esRecording;
    ASSERT_EQ(store.writeDataEx(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
    store.evTopTable.setValue(0);
    store.eventCnt = 1;
    store.topEventPos = store.curLength;
    store.evEnbStat.include(enbAppStat);
    store.evEnbStat.include(enbPenAttr);
    store.evEnbStat.include(enbPen5Map);
    ASSERT_TRUE(store.undoEvent());
    EXPECT_EQ(store.curLength, 0u);
    EXPECT_FALSE(store.evEnbStat.has(enbAppStat));
    EXPECT_FALSE(store.evEnbStat.has(enbPenAttr));
    EXPECT_TRUE(store.evEnbStat.has(enbPen5Map));
    ASSERT_TRUE(store.redoEvent());
    EXPECT_EQ(store.curLength, bytes.size());
}

} // namespace
