// Replay identity over random sessions of document operations: whatever a
// session does on one document, its recording played into a fresh one (from
// the recorder and from a saved event file, at one and at eight pixel
// threads, and from the file as a render plays it) gives the same layers,
// attributes and masks after every event and the same picture, and undo and
// the recorder never part ways. Every kind of operation must succeed in some
// session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/ReplayProperty.h"
#include "support/TempDir.h"

namespace {

// The operation's name: the log entry up to its first argument.
std::string opName(const std::string& entry) {
    std::string name;
    for (size_t i = 0; i < entry.size(); ++i) {
        if (entry[i] == ' ' && i + 1 < entry.size() &&
            (entry[i + 1] == '-' || entry[i + 1] == '(' || (entry[i + 1] >= '0' && entry[i + 1] <= '9')))
            break;
        name += entry[i];
    }
    return name;
}

// A number from the environment, or fallback when unset or not a number.
uint64_t envNumber(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    return end && *end == 0 ? uint64_t(n) : fallback;
}

// ZUL_REPLAY_FIRST_SEED, ZUL_REPLAY_LAST_SEED and ZUL_REPLAY_OPS widen the
// run by hand (many more seeds, longer sessions); the defaults are the
// everyday run. ZUL_REPLAY_DUMP names a file that gets every session's log
// appended: two builds (two compilers) must write the same file.
TEST(ReplayProperty, RandomSessionsReplayToTheSameDocument) {
    TempDir dir;
    SReplayPropertyConfig cfg;
    cfg.tempDir = dir.path().string();
    cfg.maxOps = int32_t(envNumber("ZUL_REPLAY_OPS", uint64_t(cfg.maxOps)));
    const uint64_t firstSeed = envNumber("ZUL_REPLAY_FIRST_SEED", 1);
    const uint64_t lastSeed = envNumber("ZUL_REPLAY_LAST_SEED", 240);
    // Every operation must have done something in some session, or the
    // property would hold over sessions that change nothing.
    std::map<std::string, int> done;
    for (uint64_t seed = firstSeed; seed <= lastSeed; ++seed) {
        CReplayChoices choices(seed);
        cfg.viaFile = seed % 4 == 0;
        const SReplayPropertyResult r = runReplayProperty(choices, cfg);
        EXPECT_TRUE(r.ok) << "seed " << seed << ": " << r.describe();
        if (const char* dump = std::getenv("ZUL_REPLAY_DUMP")) {
            std::ofstream f(dump, std::ios::app);
            f << "seed " << seed << "\n";
            for (const std::string& e : r.log) f << e << "\n";
        }
        for (size_t i = 1; i < r.log.size(); ++i)
            if (r.log[i].find("(refused)") == std::string::npos) ++done[opName(r.log[i])];
    }
    // A few seeds picked by hand need not meet every operation.
    if (lastSeed < firstSeed + 239) return;
    std::vector<std::string> kinds = replayPropertyOperations();
    kinds.push_back("undo");
    kinds.push_back("redo");
    for (const std::string& op : kinds) EXPECT_GT(done[op], 0) << op << " never succeeded";
}

// The fuzz target's inputs drive the same choices every time: a failing
// input found by the fuzzer repeats here.
TEST(ReplayProperty, ByteChoicesRepeatAndEndWhenTheBytesDo) {
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
    SReplayPropertyConfig cfg;
    cfg.viaFile = false;
    cfg.maxOps = 1000;
    CReplayChoices a(bytes.data(), bytes.size()), b(bytes.data(), bytes.size());
    const SReplayPropertyResult ra = runReplayProperty(a, cfg), rb = runReplayProperty(b, cfg);
    ASSERT_TRUE(ra.ok) << ra.describe();
    EXPECT_EQ(ra.log, rb.log);
    EXPECT_TRUE(a.exhausted());
    EXPECT_LT(ra.log.size(), 300u);

    CReplayChoices none(nullptr, 0);
    EXPECT_EQ(none.below(7), 0u);
    EXPECT_TRUE(none.exhausted());
}

} // namespace
