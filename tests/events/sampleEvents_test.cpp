// The bundled sample event file is what the recorder makes of the sample
// session now, and it plays back to the recorded picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "events/evntFile.h"
#include "playSession.h"
#include "support/RecordingUiServices.h"
#include "support/SampleEvents.h"
#include "support/TempDir.h"

namespace {

// A file that cannot be opened gives an empty vector, because iterators over a failed stream equal
// the end iterator at once. The caller therefore checks the kept copy for emptiness before it
// compares.
std::vector<char> fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(SampleEvents, KeptCopyIsWhatTheRecorderMakesNow) {
    ScopedUiServices ui;
    TempDir dir;
    const std::string made = dir.file("sample.fze");
    ASSERT_TRUE(writeSampleEventFile(made));
    const std::vector<char> kept = fileBytes(bundledSampleEventPath());
    ASSERT_FALSE(kept.empty()) << bundledSampleEventPath();
    // The two vectors are compared inside EXPECT_TRUE, so a difference prints the hint below and
    // not the bytes of both files.
    EXPECT_TRUE(fileBytes(made) == kept)
        << "resources/samples/sample.fze is out of date: rebuild it with the zul_make_sample tool";
}

TEST(SampleEvents, KeptCopyPlaysToTheRecordedPicture) {
    ScopedUiServices ui;
    PlaySession s;
    auto A = recordSampleSession(s);
    ASSERT_TRUE(A);
    ASSERT_EQ(A->getLayerCount(), 3);

    auto B = s.newDocument();
    ASSERT_TRUE(B->startPaintModeQS5());
    ASSERT_EQ(LoadEventFileForPlay(bundledSampleEventPath(), *B), 0);
    CEventMngr& player = *B->recorder();
    // A refused start is turned into epsError, so the loop below is skipped and the check for
    // epsEnd fails.
    eEvPlayStat r = player.startPlaying() == ersOK ? epsContinue : epsError;
    // The step count bounds the loop: a player that never leaves epsContinue stops with that
    // status and fails the check instead of hanging the test.
    int32_t steps = 0;
    while (r == epsContinue && ++steps < 100000) r = player.playEventSingle();
    ASSERT_EQ(r, epsEnd);
    ASSERT_EQ(B->getLayerCount(), A->getLayerCount());
    for (int32_t i = 0; i < A->getLayerCount(); ++i)
        EXPECT_EQ(PlaySession::hashOf(*B, i), PlaySession::hashOf(*A, i)) << i;
}
