// Every file reader refuses what is not a regular file, at once: a FIFO
// with no writer (which would block an ordinary open for ever), a device
// that never ends (/dev/zero) and a folder. Each reader runs on a thread; a
// reader still waiting after the watchdog's time is released by opening the
// FIFO's other end, and fails the case.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../document/Paper_testSupport.h"
#include "app/shortCutFile.h"
#include "app/shortCutManager.h"
#include "document/kmbFile.h"
#include "document/psdLoad.h"
#include "document/qsiFile.h"
#include "events/MyMemory.h"
#include "events/evntFile.h"
#include "image/dibSection.h"
#include "image/vtc.h"
#include "paint/gradMngr.h"
#include "paint/gradSetFile.h"
#include "paint/paletteFile.h"
#include "paint/patMngr.h"
#include "paint/penMethod.h"
#include "paint/penShapeFile.h"
#include "paint/penShapeMngr.h"
#include "paint/presetBlock.h"
#include "paint/presetCollection.h"
#include "paint/toneSetFile.h"
#include "platform/FileStream.h"
#include "platform/Registry.h"
#include "platform/Stream.h"
#include "platform/vorsa/vorsa.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// Runs read on a thread; true when it returned within the watchdog's time.
// A reader blocked on the FIFO is let go (its open sees the other end come and
// go) so that the test itself ends either way.
bool returnsPromptly(const std::function<void()>& read, const std::string& fifo) {
    // The task keeps an exception thrown by read in its shared state instead of letting it end the
    // program. Nobody fetches it here, so a throwing reader only counts as having returned.
    std::packaged_task<void()> task(read);
    // Taken before the move below, since a task that has been moved from no longer has a shared
    // state to hand out.
    std::future<void> done = task.get_future();
    std::thread t(std::move(task));
    // Decided before the release loop, so a reader that returns only because it was let go still
    // counts as late.
    const bool prompt = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // A reader that has finished skips the loop. A blocked one is released again every 50 ms,
    // because it may open the FIFO more than once.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // On Linux O_RDWR opens a FIFO without waiting for a partner and wakes an open blocked on
        // either end. O_WRONLY with O_NONBLOCK would fail while no reader has it open.
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK); // both ends at once
        if (fd >= 0) ::close(fd);
    }
    // Destroying a thread that is still joinable ends the program. The join also lets read hold
    // references to the caller's locals.
    t.join();
    return prompt;
}

struct Reader {
    const char* name;
    // Reads path; true when the reader reported success.
    std::function<bool(const std::string&)> read;
};

// Turns each reader's own way of reporting success (a bool, a zero, a named code or a non-null
// stream) into one bool. The objects a reader fills are made anew inside each call, so nothing
// carries over from one path to the next.
std::vector<Reader> readers() {
    // Adapts the four decoders that share this signature. The inner lambda copies the function
    // pointer, as it outlives the call that made it.
    auto image = [](VDllErr (*get)(const std::string&, BITMAPINFOHEADER**, uint8_t**)) {
        return [get](const std::string& p) {
            // Null at the start, so a decoder that fails without setting them leaves no stray
            // pointer for the frees below.
            BITMAPINFOHEADER* h = nullptr;
            uint8_t* bits = nullptr;
            const VDllErr e = get(p, &h, &bits);
            vdllFree(h);
            vdllFree(bits);
            return e == VDLLERR_NOTHING;
        };
    };
    return {
        {"file stream, read",
         [](const std::string& p) { return createFileStream(p, fmOpenRead) != nullptr; }},
        {"file stream, read and write",
         [](const std::string& p) { return createFileStream(p, fmOpenReadWrite) != nullptr; }},
        {"file stream, write",
         [](const std::string& p) { return createFileStream(p, fmOpenWrite) != nullptr; }},
        {"memory stream", [](const std::string& p) { return TMemoryStream().LoadFromFile(p); }},
        {"BMP", image(bmpGetImage)},
        {"JPEG", image(jpegGetImage)},
        {"PNG", image(pngGetImage)},
        {"flat PSD", image(psdGetImage)},
        {"bitmap",
         [](const std::string& p) {
             TMTC img;
             return loadBitmap(img, p, nullptr);
         }},
        {"settings",
         [](const std::string& p) {
             TRegistryStore s(p);
             return s.load();
         }},
        {"key bindings",
         [](const std::string& p) {
             CShortCutMngr m;
             return ReadShortCutXml(p, m) == SHORTCUT_FILE_OK;
         }},
        {"native document",
         [](const std::string& p) {
             auto paper = makeTestPaper(8, 8);
             return loadDocumentFile(*paper, p) == 0;
         }},
        {"layered PSD",
         [](const std::string& p) {
             auto paper = makeTestPaper(8, 8);
             return loadPsdFile(p, *paper) == 0;
         }},
        {"old document",
         [](const std::string& p) {
             auto paper = makeTestPaper(8, 8);
             SKmbLoad out;
             return loadKmbFile(*paper, p, out) == KMB_OK;
         }},
        {"event file",
         [](const std::string& p) {
             auto paper = makeTestPaper(8, 8);
             return LoadEventFileForPlay(p, *paper) == 0;
         }},
        {"event file header",
         [](const std::string& p) {
             std::unique_ptr<TMTC> thumb;
             sSize size{};
             return ReadEventFileHeader(p, thumb, size) == 0;
         }},
        {"older event file", [](const std::string& p) { return TMyFile().OpenRead(p); }},
        {"gradient set",
         [](const std::string& p) {
             CGradMngr m(false, SGradAttr{});
             return loadGradientSetFile(p, m, false, 0, 0xFFFFFF) == 0;
         }},
        {"tone set",
         [](const std::string& p) {
             CToneMngr m;
             return loadToneCollection(p, m, false) == 0;
         }},
        {"palette",
         [](const std::string& p) {
             TPaletteKind kind{};
             std::vector<TColor32> colours;
             sSize repeat{}, item{};
             return loadPaletteFile(p, kind, colours, repeat, item) == 0;
         }},
        {"document thumbnail",
         [](const std::string& p) {
             std::unique_ptr<TMTC> img;
             sSize size{};
             return loadDocumentThumbnail(p, img, size) == 0;
         }},
        {"preset file",
         [](const std::string& p) {
             std::unique_ptr<TFileStream> f;
             // Success needs both the zero code and a stream.
             return openPresetFile(p, f) == 0 && f;
         }},
        {"pen nibs",
         [](const std::string& p) {
             CPenShapeMngr m;
             int32_t missing = 0;
             return m.loadPenNibCollection(p, false, missing) == PSH_OK;
         }},
        {"brushes",
         [](const std::string& p) {
             CPenMethodMngr m;
             int32_t missing = 0;
             return m.loadBrushCollection(p, false, missing) == PRESET_OK;
         }},
    };
}

} // namespace

// Runs 24 readers on three paths, 72 runs in all, each under its own watchdog, and expects each
// one to return in time and to report failure.
TEST(SpecialFiles, EveryReaderRefusesFifosDevicesAndFoldersAtOnce) {
    TempDir dir;
    const std::string fifo = dir.file("fifo.png");
    // Asserted because without the FIFO the path would merely be missing; readers would refuse it
    // for that reason and the case would prove nothing. Mode 0600 keeps permissions from being the
    // cause.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ScopedUiServices ui;
    for (const Reader& r : readers()) {
        // The elements must share one type for the list to be deduced, hence the std::string
        // around the literal.
        for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path().string()}) {
            SCOPED_TRACE(std::string(r.name) + " on " + path);
            // Starts as true so that a reader which throws, and so never assigns it, fails the
            // check below.
            bool ok = true;
            EXPECT_TRUE(returnsPromptly([&] { ok = r.read(path); }, fifo));
            // Read only after returnsPromptly has joined the thread, so the two threads never
            // touch ok at once.
            EXPECT_FALSE(ok);
        }
    }
}

TEST(SpecialFiles, TheOpenSaysWhyAndAFileStillOpens) {
    TempDir dir;
    const std::string fifo = dir.file("f"), plain = dir.file("plain");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writeFileBytes(plain, {1, 2, 3});
    // The foeNone row is the one that must yield a stream. It opens for reading, which leaves the
    // three bytes in place for the checks after the loop.
    struct Case {
        std::string path;
        uint32_t mode;
        TFileOpenError why;
    } cases[] = {
        {fifo, fmOpenRead, foeNotRegular},
        {fifo, fmOpenReadWrite, foeNotRegular},
        {fifo, fmOpenWrite, foeNotRegular},
        {fifo, fmCreate, foeNotRegular},
        {"/dev/zero", fmOpenRead, foeNotRegular},
        {"/dev/null", fmCreate, foeNotRegular},
        {dir.path().string(), fmOpenRead, foeNotRegular},
        {dir.file("missing"), fmOpenRead, foeMissing},
        {plain, fmOpenRead, foeNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " mode " + std::to_string(c.mode));
        // No row expects foeOther, so a call that leaves the reason unset fails.
        TFileOpenError why = foeOther;
        const std::unique_ptr<TFileStream> f = createFileStream(c.path, c.mode, &why);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(f != nullptr, c.why == foeNone);
    }
    // Compares the characters, not the pointers, so a change of wording has to be made here as
    // well.
    EXPECT_STREQ(fileOpenErrorText(foeNotRegular), "通常のファイルではありません");

    // A regular file reads as before: blocking, whole, to its end.
    const std::unique_ptr<TFileStream> f = createFileStream(plain, fmOpenRead);
    ASSERT_TRUE(f);
    // An open that used O_NONBLOCK to get past a FIFO would leave the flag on the descriptor
    // unless it was cleared afterwards.
    EXPECT_EQ(::fcntl(f->Handle(), F_GETFL) & O_NONBLOCK, 0);
    // One byte larger than the file: asking for 4 must give 3, and the zero fill would expose a
    // third byte that was counted but not copied.
    uint8_t b[4] = {};
    EXPECT_EQ(f->Read(b, 4), 3);
    EXPECT_EQ(b[2], 3);
}
