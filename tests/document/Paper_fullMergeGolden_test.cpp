// The whole merge of a large document gives the same bytes on every level,
// on one thread and on eight, as the merge did when these hashes were taken
// (each merge of the kind was held to the naive composite by the merge
// tests when it was written).
#include <gtest/gtest.h>

#include "fullMergeDocument.h"
#include "image/pixelThreads.h"

namespace {

constexpr uint64_t kGoldenHash = 0x6b2b97ac81e79669ull;

TEST(PaperFullMergeGolden, EveryLevelMatchesItsHashOnOneAndEightThreads) {
    for (int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        CPixelThreadsScope use(threads);
        std::unique_ptr<TPaper> P = fullmerge::makeDocument();
        ASSERT_NE(P, nullptr);
        P->UpdateMergedImages(nullptr);
        EXPECT_EQ(fullmerge::mergedHash(*P), kGoldenHash) << std::hex << fullmerge::mergedHash(*P);
    }
}

} // namespace
