// Rulers in the native document: a document holding every ruler kind saves,
// loads and saves again to the same bytes with equal rulers; a ruler chunk
// that fails is passed over with its uncounted record, so the blocks behind
// it still read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/qsiFile.h"
#include "platform/Bytes.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerMngr.h"
#include "support/RulerTestSupport.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {} // namespace

TEST(QsiRulers, SaveLoadSaveKeepsEveryRulerKind) {
    TempDir dir;
    auto a = makeNewPicture(120, 80);
    TRulerMngr& m = *a->rulers();
    const sRect r = a->paperRect();
    addEveryRulerKind(m, r, true);
    static_cast<TParallelData*>(m.getRulerData(0))->setSnapWay(proWay2, false);
    static_cast<TCircleRulerData*>(m.getRulerData(2))->setRadius(sFSize{30, 12.5f}, false);
    m.getRulerData(1)->setVisible(true);
    m.getRulerData(4)->setDens(200);
    m.getRulerData(5)->setTitle("3点透視");
    m.setActiveIndex(2);

    const std::string f1 = dir.file("a.qsi"), f2 = dir.file("b.qsi");
    ASSERT_EQ(saveDocumentFile(*a, f1), BLK_OK);
    ScopedUiServices scope;
    auto b = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    int32_t blockCode = -1;
    ASSERT_EQ(loadDocumentFile(*b, f1, &blockCode), BLK_OK);
    EXPECT_EQ(blockCode, BLK_OK);
    EXPECT_TRUE(scope.ui.warnings.empty());
    EXPECT_EQ(b->fileName(), f1);
    expectSameRulers(m, *b->rulers());
    ASSERT_EQ(saveDocumentFile(*b, f2), BLK_OK);
    EXPECT_EQ(readFileBytes(f1), readFileBytes(f2));
}

TEST(QsiRulers, FailedChunkIsPassedOverWithItsRecord) {
    TempDir dir;
    auto a = makeNewPicture(64, 32);
    TRulerMngr& m = *a->rulers();
    m.createParallelRuler(false);
    m.createCircleRuler(a->paperRect(), false);
    const std::string f = dir.file("a.qsi");
    ASSERT_EQ(saveDocumentFile(*a, f), BLK_OK);
    std::vector<uint8_t> bytes = readFileBytes(f);
    // The first ruler chunk names the older version, whose record is shorter
    // than the 14 bytes it carries.
    size_t at = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::equal(bytes.begin() + i, bytes.begin() + i + 4, "QRLR")) {
            at = i;
            break;
        }
    ASSERT_NE(at, 0u);
    ASSERT_EQ(getLE32(bytes.data() + at + 12), uint32_t(typeRulerParallel));
    putLE16(bytes.data() + at + 8 + 14, 1);
    writeFileBytes(f, bytes);

    ScopedUiServices scope;
    auto b = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    int32_t blockCode = -1;
    ASSERT_EQ(loadDocumentFile(*b, f, &blockCode), BLK_OK);
    EXPECT_NE(blockCode, BLK_OK);
    const std::vector<std::string> want = {"定規の読み込みに失敗しました (err=9)",
                                           "定規の読み込みに失敗しました (err=68)",
                                           "読み込み中にエラーが検出されました (err=68)"};
    EXPECT_EQ(scope.ui.warnings, want);
    // One ruler read, the list record then finds one ruler short; nothing
    // of the skipped record is taken for a block.
    ASSERT_EQ(b->rulers()->Count(), 1);
    EXPECT_EQ(b->rulers()->getRulerData(0)->rulerType(), typeRulerCircle);
    // A partial document keeps no name.
    EXPECT_TRUE(b->fileName().empty());
}

TEST(QsiRulers, FuzzSeedWithRulersLoadsWhole) {
    // The seed of the reader's fuzz target holds every kind, the older
    // parallel record among them; it must load without a block error, or
    // the target would never reach its round trip.
    ScopedUiServices scope;
    auto p = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    int32_t blockCode = -1;
    ASSERT_EQ(loadDocumentFile(*p, std::string(zulFixturesDir()) + "/qsi/rulers.qsi", &blockCode), BLK_OK);
    EXPECT_EQ(blockCode, BLK_OK);
    EXPECT_TRUE(scope.ui.warnings.empty());
    const TRulerMngr& m = *p->rulers();
    ASSERT_EQ(m.Count(), 7);
    EXPECT_EQ(m.activeIndex(), 5);
    EXPECT_EQ(m.getRulerData(0)->title(), "平行線");
    EXPECT_EQ(rulerAs<TParallelData>(m, 1).rulerData().snapWay, proWay1);
    EXPECT_EQ(rulerAs<TPerspectiveData>(m, 6).vanishingPoints().size(), 3u);
}
