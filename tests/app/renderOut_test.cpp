// The names, the report and the mark of a batch render's end.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "app/renderOut.h"
#include "events/eventCode.h"
#include "support/TempDir.h"

TEST(RenderOut, OutputBaseIsTheFolderAndTheEventFilesStem) {
    const struct {
        const char *folder, *path, *base;
    } cases[] = {
        {"/tmp/out", "/data/a/session.fze", "/tmp/out/session"},
        {"/tmp/out/", "session.fze", "/tmp/out/session"},
        {"", "/data/a/b.c.qe5", "b.c"},
        {"o", "noext", "o/noext"},
        {"o", "/x/.hidden", "o/.hidden"},
    };
    for (const auto& c : cases) EXPECT_EQ(renderOutputBase(c.folder, c.path), c.base) << c.path;
}

TEST(RenderOut, ReportListsPlayedKindsInCodeOrder) {
    std::array<int32_t, 186> counts{};
    // Played in any order; the report follows the codes.
    counts[ecLayer_Delete] = 2;
    counts[ecEvent_Begin] = 1;
    counts[ecNop] = 7; // no kind: never reported
    std::string expected;
    for (int32_t c : {int32_t(ecEvent_Begin), int32_t(ecLayer_Delete)})
        expected += eventCodeIdent(c) + "\t" + std::to_string(counts[size_t(c)]) + "\r\n";
    EXPECT_LT(ecEvent_Begin, ecLayer_Delete);
    EXPECT_EQ(renderReportText(counts), expected);
    EXPECT_EQ(eventCodeIdent(ecLayer_Delete), "layer.delete");
    EXPECT_EQ(renderReportText(std::array<int32_t, 186>{}), "");
}

TEST(RenderOut, ARunLeavesOneMarkAtMost) {
    TempDir dir;
    const int32_t saved = eventFileMarkCount();
    eventFileMarkCount() = 0;
    EXPECT_TRUE(markEventFile(dir.path().string(), "/in/first.fze", ".bad"));
    EXPECT_FALSE(markEventFile(dir.path().string(), "/in/second.fze", ".bad"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("first.bad")));
    EXPECT_EQ(std::filesystem::file_size(dir.file("first.bad")), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("second.bad")));
    // A mark already there is never written over, and counts for nothing.
    eventFileMarkCount() = 0;
    std::ofstream(dir.file("third.bad")) << "kept";
    EXPECT_FALSE(markEventFile(dir.path().string(), "third.fze", ".bad"));
    EXPECT_EQ(std::filesystem::file_size(dir.file("third.bad")), 4u);
    eventFileMarkCount() = saved;
}
