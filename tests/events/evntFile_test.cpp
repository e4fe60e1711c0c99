// Event files: saving a recording (both chunk forms, with its thumbnail),
// loading it for playback and for the open dialog's preview, and what a
// save that fails leaves behind: the earlier file, the recording as it was,
// the cursor and no open progress dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "document/Paper_testSupport.h"
#include "events/evntChunk.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"
#include "paint/presetBlock.h"
#include "platform/Bytes.h"
#include "platform/ProgressText.h"
#include "platform/Stream.h"
#include "support/BlockTestSupport.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

// Counts the progress dialogs opened and closed, and keeps the lines they
// showed.
class ProgressUi : public RecordingUiServices, public IProgressText {
public:
    int begun = 0, ended = 0;
    std::vector<std::string> lines;
    void beginProgress(const std::string&, int32_t) override { ++begun; }
    void endProgress() override { ++ended; }
    void progressMessage(const std::string& text) override { lines.push_back(text); }
};

class ScopedProgressUi {
public:
    ScopedProgressUi() : m_prev(setUiServices(&ui)) {}
    ~ScopedProgressUi() { setUiServices(m_prev); }
    ProgressUi ui;

private:
    IUiServices* m_prev;
};

std::vector<uint8_t> storeBytes(const CEventStore& rec, uint32_t n) {
    std::vector<uint8_t> b(n);
    if (n) rec.readData(0, b.data(), n);
    return b;
}

// The document's recording made n bytes long (not real packets: the file
// does not look inside), counted as `events` events.
void fillRecording(TPaper& doc, uint32_t n, uint32_t events) {
    CEventMngr& rec = *doc.recorder();
    ASSERT_TRUE(rec.isRecording());
    std::vector<uint8_t> data(n);
    for (uint32_t i = 0; i < n; ++i) data[i] = uint8_t((i * 7) ^ (i >> 8));
    rec.clearStore();
    ASSERT_TRUE(rec.addSegment());
    rec.curStatus = esRecording;
    ASSERT_EQ(rec.writeDataEx(0, data.data(), n), n);
    rec.topEventPos = n;
    rec.eventCnt = events;
}

// Offset of the event chunk: behind the thumbnail block when there is one.
size_t chunkAt(const std::vector<uint8_t>& f) {
    if (f.size() >= 8 && std::memcmp(f.data(), "QTNL", 4) == 0) return 8 + getLE32(&f[4]);
    return 0;
}

struct SavedFile {
    TempDir dir;
    std::string path = dir.file("drawing.fze");
};

TEST(EventFile, SegmentedSaveAndLoadGiveTheSameStream) {
    ScopedProgressUi ui;
    SavedFile f;
    auto doc = makeNewPicture(64, 48);
    fillRecording(*doc, 131080, 9);
    CEventMngr& rec = *doc->recorder();
    const std::vector<uint8_t> before = storeBytes(rec, rec.curLength);

    ASSERT_TRUE(SaveEventFile(f.path, *doc, true, -1, -1, true));
    // The recording is untouched.
    EXPECT_EQ(storeBytes(rec, rec.curLength), before);
    EXPECT_EQ(rec.eventCnt, 9u);
    EXPECT_EQ(rec.curStatus, esRecording);

    // Thumbnail, then the head and three segments: the stream with the end
    // packet is 131082 bytes.
    const std::vector<uint8_t> b = readFileBytes(f.path);
    ASSERT_EQ(std::memcmp(b.data(), "QTNL", 4), 0);
    size_t at = chunkAt(b);
    ASSERT_LE(at + 56, b.size());
    EXPECT_EQ(std::memcmp(&b[at], "QEVP", 4), 0);
    EXPECT_EQ(getLE32(&b[at + 8]), 64u);
    EXPECT_EQ(getLE32(&b[at + 12]), 48u);
    EXPECT_EQ(getLE16(&b[at + 16]), 71);
    EXPECT_EQ(getLE16(&b[at + 18]), 0x4000);
    EXPECT_EQ(getLE32(&b[at + 24]), 10u);
    EXPECT_EQ(getLE32(&b[at + 28]), 131082u);
    EXPECT_EQ(getLE32(&b[at + 40]), 3u);
    at += 56;
    const uint32_t offsets[] = {0, 65536, 131072}, raws[] = {65536, 65536, 10};
    for (int i = 0; i < 3; ++i) {
        ASSERT_LE(at + 28, b.size());
        EXPECT_EQ(std::memcmp(&b[at], "QBEV", 4), 0);
        EXPECT_EQ(getLE32(&b[at + 8]), offsets[i]);
        EXPECT_EQ(getLE32(&b[at + 12]), raws[i]);
        at += 8 + getLE32(&b[at + 4]);
    }
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(ui.ui.begun, 1);
    EXPECT_EQ(ui.ui.ended, 1);
    EXPECT_EQ(ui.ui.progressSteps, 4);
    EXPECT_EQ(ui.ui.cursor, IDC_ARROW_ID);

    auto player = makeNewPicture(8, 8);
    ASSERT_EQ(LoadEventFileForPlay(f.path, *player), BLK_OK);
    CEventMngr& back = *player->recorder();
    std::vector<uint8_t> expected = before;
    expected.insert(expected.end(), {EVG_PAPER, EVP_END});
    EXPECT_EQ(storeBytes(back, back.topEventPos), expected);
    EXPECT_EQ(back.curLength, 131082u);
    EXPECT_EQ(back.eventCnt, 10u);
    EXPECT_EQ(back.fileVersion, 71);
    EXPECT_EQ(back.fileExtFlags, 0x4000);
    EXPECT_TRUE(back.fileLoaded);
}

// The end packet split by a segment's end: its first byte closes the first
// segment, its second is the whole second one.
TEST(EventFile, TheProgressDialogSaysWhichPartIsBeingSaved) {
    for (const bool thumbnail : {true, false}) {
        SCOPED_TRACE(thumbnail);
        ScopedProgressUi ui;
        SavedFile f;
        auto doc = makeNewPicture(32, 24);
        fillRecording(*doc, 300, 2);
        ASSERT_TRUE(SaveEventFile(f.path, *doc, thumbnail, -1, -1, true));
        std::vector<std::string> want;
        if (thumbnail) want.push_back("サムネイルを保存しています...");
        want.push_back("イベントデータを保存しています...");
        EXPECT_EQ(ui.ui.lines, want);
    }
}

TEST(EventFile, EndPacketAcrossASegmentEnd) {
    ScopedProgressUi ui;
    SavedFile f;
    auto doc = makeNewPicture(16, 16);
    fillRecording(*doc, 65535, 3);
    const std::vector<uint8_t> before = storeBytes(*doc->recorder(), 65535);
    ASSERT_TRUE(SaveEventFile(f.path, *doc, false, -1, -1, true));
    const std::vector<uint8_t> b = readFileBytes(f.path);
    ASSERT_GE(b.size(), 56u);
    EXPECT_EQ(getLE32(&b[40]), 2u);
    auto player = makeNewPicture(8, 8);
    ASSERT_EQ(LoadEventFileForPlay(f.path, *player), BLK_OK);
    std::vector<uint8_t> expected = before;
    expected.insert(expected.end(), {EVG_PAPER, EVP_END});
    EXPECT_EQ(storeBytes(*player->recorder(), player->recorder()->topEventPos), expected);
    EXPECT_EQ(player->recorder()->eventCnt, 4u);
}

TEST(EventFile, RawSaveAndLoadGiveTheSameStream) {
    ScopedProgressUi ui;
    SavedFile f;
    auto doc = makeNewPicture(30, 20);
    fillRecording(*doc, 1001, 4);
    CEventMngr& rec = *doc->recorder();
    const std::vector<uint8_t> before = storeBytes(rec, rec.curLength);
    ASSERT_TRUE(SaveEventFile(f.path, *doc, false, 5, 3, false));
    const std::vector<uint8_t> b = readFileBytes(f.path);
    ASSERT_EQ(b.size(), 40u + 1004);
    EXPECT_EQ(std::memcmp(b.data(), "QEVS", 4), 0);
    EXPECT_EQ(getLE32(&b[4]), 1004u + 32);
    // The raw form always states version 71 and no flags.
    EXPECT_EQ(getLE16(&b[16]), 71);
    EXPECT_EQ(getLE16(&b[18]), 0);
    EXPECT_EQ(getLE32(&b[24]), 5u);
    EXPECT_EQ(getLE32(&b[28]), 1003u);
    EXPECT_EQ(b[40 + 1001], EVG_PAPER);
    EXPECT_EQ(b[40 + 1002], EVP_END);
    EXPECT_EQ(b[40 + 1003], 0);

    auto player = makeNewPicture(8, 8);
    ASSERT_EQ(LoadEventFileForPlay(f.path, *player), BLK_OK);
    std::vector<uint8_t> expected = before;
    expected.insert(expected.end(), {EVG_PAPER, EVP_END});
    EXPECT_EQ(storeBytes(*player->recorder(), player->recorder()->topEventPos), expected);
    EXPECT_EQ(player->recorder()->eventCnt, 5u);
}

TEST(EventFile, SavingKeepsTheRedoHistory) {
    ScopedProgressUi ui;
    SavedFile f;
    auto doc = makeNewPicture(16, 16);
    CEventMngr& rec = *doc->recorder();
    const uint8_t payload[4] = {1, 0, 2, 0};
    const uint32_t start = rec.eventCnt;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rec.writeEventPacket(EVG_LAYER, 3, payload, 4));
    const std::vector<uint8_t> all = storeBytes(rec, rec.curLength);
    ASSERT_TRUE(rec.undoEvent());
    ASSERT_EQ(rec.getRedoCnt(), 1);

    ASSERT_TRUE(SaveEventFile(f.path, *doc, false, -1, -1, true));
    EXPECT_EQ(rec.getRedoCnt(), 1);
    // The file holds what was done, undone events left out.
    auto player = makeNewPicture(8, 8);
    ASSERT_EQ(LoadEventFileForPlay(f.path, *player), BLK_OK);
    EXPECT_EQ(player->recorder()->eventCnt, start + 3);
    std::vector<uint8_t> expected(all.begin(), all.end() - 6);
    expected.insert(expected.end(), {EVG_PAPER, EVP_END});
    EXPECT_EQ(storeBytes(*player->recorder(), player->recorder()->topEventPos), expected);
    // And the undone event comes back.
    ASSERT_TRUE(rec.redoEvent());
    EXPECT_EQ(storeBytes(rec, rec.curLength), all);
}

TEST(EventFile, AFailedSaveKeepsTheEarlierFileAndTheRecording) {
    ScopedProgressUi ui;
    SavedFile f;
    writeFileBytes(f.path, {'o', 'l', 'd'});
    auto doc = makeNewPicture(16, 16);
    fillRecording(*doc, 300, 2);
    CEventMngr& rec = *doc->recorder();
    const std::vector<uint8_t> before = storeBytes(rec, rec.curLength);

    // A folder that does not exist: the file cannot be created.
    EXPECT_FALSE(SaveEventFile(f.dir.file("none/x.fze"), *doc, true, -1, -1, true));
    // The stream cannot be read whole: the chunk write fails half way.
    const uint32_t length = rec.curLength;
    rec.curLength = rec.limitLen + 10;
    EXPECT_FALSE(SaveEventFile(f.path, *doc, true, -1, -1, true));
    rec.curLength = length;

    EXPECT_EQ(readFileBytes(f.path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(f.dir.path())) ++files;
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(storeBytes(rec, rec.curLength), before);
    EXPECT_EQ(rec.eventCnt, 2u);
    EXPECT_EQ(rec.curStatus, esRecording);
    EXPECT_EQ(ui.ui.begun, ui.ui.ended);
    EXPECT_EQ(ui.ui.cursor, IDC_ARROW_ID);
    // Recording goes on: the next event is recorded.
    const uint8_t payload[4] = {1, 0, 2, 0};
    EXPECT_TRUE(rec.writeEventPacket(EVG_LAYER, 3, payload, 4));
    EXPECT_EQ(rec.eventCnt, 3u);

    // Without a running recording nothing is written.
    rec.curStatus = esEnd;
    EXPECT_FALSE(SaveEventFile(f.dir.file("stopped.fze"), *doc, false, -1, -1, true));
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("stopped.fze")));
    rec.curStatus = esRecording;
}

TEST(EventFile, LoadForPlayCodes) {
    ScopedProgressUi ui;
    SavedFile f;
    auto doc = makeNewPicture(16, 16);
    fillRecording(*doc, 100, 1);
    ASSERT_TRUE(SaveEventFile(f.path, *doc, false, -1, 72, true));
    auto player = makeNewPicture(8, 8);
    EXPECT_EQ(LoadEventFileForPlay(f.dir.file("none.fze"), *player), BLK_NO_FILE);
    EXPECT_EQ(LoadEventFileForPlay(f.dir.path().string(), *player), BLK_NO_FILE);
    // Version 72 is refused for playback; the version written is the
    // recorder's (71) since 72 lies outside 0..71.
    std::vector<uint8_t> b = readFileBytes(f.path);
    EXPECT_EQ(getLE16(&b[16]), 71);
    putLE16(&b[16], 72);
    writeFileBytes(f.path, b);
    EXPECT_EQ(LoadEventFileForPlay(f.path, *player), BLK_BAD_VERSION);
    // The same chunk inside a document loads.
    TMemoryStream s;
    loadBytes(s, b);
    EXPECT_EQ(LoadDocumentEvents(s, *player, nullptr), BLK_OK);
    EXPECT_EQ(player->recorder()->topEventPos, 102u);
    writeFileBytes(f.path, {'J', 'U', 'N', 'K'});
    EXPECT_EQ(LoadEventFileForPlay(f.path, *player), BLK_SHORT_READ);
}

TEST(EventFile, HeaderForThePreview) {
    ScopedProgressUi ui;
    SavedFile f;
    auto doc = makeNewPicture(64, 48);
    fillRecording(*doc, 100, 1);
    ASSERT_TRUE(SaveEventFile(f.path, *doc, true, -1, -1, true));
    std::unique_ptr<TMTC> thumb;
    sSize size{0, 0};
    ASSERT_EQ(ReadEventFileHeader(f.path, thumb, size), BLK_OK);
    EXPECT_EQ(size, (sSize{64, 48}));
    ASSERT_NE(thumb, nullptr);
    const sSize t = thumbnailSize(sSize{64, 48});
    EXPECT_EQ(thumb->m_dwWidth, t.x);
    EXPECT_EQ(thumb->m_dwHeight, t.y);

    // Without a thumbnail: the size, no image.
    const std::string bare = f.dir.file("bare.fze");
    ASSERT_TRUE(SaveEventFile(bare, *doc, false, -1, -1, false));
    ASSERT_EQ(ReadEventFileHeader(bare, thumb, size), BLK_OK);
    EXPECT_EQ(thumb, nullptr);

    EXPECT_EQ(ReadEventFileHeader(f.dir.file("none.fze"), thumb, size), BLK_NO_FILE);
    writeFileBytes(bare, std::vector<uint8_t>(40, 'x'));
    EXPECT_EQ(ReadEventFileHeader(bare, thumb, size), BLK_BAD_TAG);
    writeFileBytes(bare, std::vector<uint8_t>(12, 0));
    EXPECT_EQ(ReadEventFileHeader(bare, thumb, size), BLK_SHORT_READ);
}

} // namespace

// Files laid out by hand from the record tables (tests/fixtures/eventfile,
// packed with the zstd tool): 40 times a layer event, a stroke batch and a
// last batch, then the end packet; 1362 bytes, 81 events.
TEST(EventFile, HandBuiltFilesLoad) {
    const std::string dir = std::string(zulFixturesDir()) + "/eventfile/";
    struct Case {
        const char* name;
        int32_t code;
    } cases[] = {
        {"valid_segmented.fze", BLK_OK},
        {"valid_raw.fze", BLK_OK},
        {"valid_thumbnail_first.fze", BLK_OK},
        // Segments of 256 bytes do not fit a document's recorder.
        {"valid_small_segments.fze", EVC_ERR_SEGMENT_SIZE},
        {"damaged_version72.fze", BLK_BAD_VERSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = makeNewPicture(8, 8);
        ASSERT_EQ(LoadEventFileForPlay(dir + c.name, *doc), c.code);
        if (c.code != BLK_OK) continue;
        const CEventMngr& rec = *doc->recorder();
        ASSERT_EQ(rec.topEventPos, 1362u);
        EXPECT_EQ(rec.eventCnt, 81u);
        const std::vector<uint8_t> b = storeBytes(rec, rec.topEventPos);
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 6), (std::vector<uint8_t>{4, 3, 0, 0, 1, 0}));
        EXPECT_EQ(std::vector<uint8_t>(b.end() - 2, b.end()), (std::vector<uint8_t>{EVG_PAPER, EVP_END}));
    }
}

// A file that breaks off inside its third segment: playback gets the two
// whole segments that arrived, byte for byte, with the player at their
// start; the load still reports the short read. A document's chunk broken
// the same way is dropped whole, since the document's recording must not
// go on behind half a stream that no longer matches its pixels.
TEST(EventFile, ABrokenOffFileKeepsTheSegmentsThatArrivedForPlayback) {
    ScopedProgressUi ui;
    SavedFile f;
    auto doc = makeNewPicture(64, 48);
    fillRecording(*doc, 131080, 9);
    const std::vector<uint8_t> before = storeBytes(*doc->recorder(), 131072);
    ASSERT_TRUE(SaveEventFile(f.path, *doc, false, -1, -1, true));
    std::vector<uint8_t> b = readFileBytes(f.path);
    size_t third = chunkAt(b) + 56;
    for (int i = 0; i < 2; ++i) third += 8 + getLE32(&b[third + 4]);
    b.resize(third + 28 + 3);
    writeFileBytes(f.path, b);

    auto player = makeNewPicture(8, 8);
    CEventMngr& back = *player->recorder();
    EXPECT_EQ(LoadEventFileForPlay(f.path, *player), BLK_SHORT_READ);
    EXPECT_EQ(back.topEventPos, 131072u);
    EXPECT_EQ(back.curLength, 131072u);
    EXPECT_EQ(storeBytes(back, back.topEventPos), before);
    EXPECT_EQ(back.playTopPos, 0u);
    EXPECT_EQ(back.playEventCnt, 0u);
    EXPECT_FALSE(back.fileLoaded);

    TMemoryStream s;
    loadBytes(s, std::vector<uint8_t>(b.begin() + long(chunkAt(b)), b.end()));
    EXPECT_EQ(LoadDocumentEvents(s, *player, nullptr), BLK_SHORT_READ);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(back.topEventPos, 0u);
}
