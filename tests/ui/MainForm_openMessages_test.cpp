// What the user hears when a file does not open: one warning a refusal,
// with its reason. A file refused for the memory it would claim says so
// once, on the open road and on the event road alike; a document larger than
// any document may be is named too large, as the picture readers name it.
#include "document/Paper.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/eventPlayer.h"
#include "document/readBudget.h"
#include "events/evntFile.h"
#include "platform/Bytes.h"
#include "platform/blockFile.h"
#include "settings/appPrf.h"
#include "support/PsdTestWriter.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {

struct OpenDialogs : IMainFormDialogs {
    std::string openPath;
    bool showNewDocumentDialog(TNewPaperRecord&) override { return false; }
    std::string execOpenImageDialog(int32_t&, const std::string&) override { return openPath; }
    std::string execEventOpenDialog(int32_t&, const std::string&, bool& paused) override {
        paused = false;
        return openPath;
    }
    std::string execSaveDialog(const TPaper&, const std::string&) override { return {}; }
};

// A machine with no room for anything a file holds: every read is refused
// by its budget.
SMachineMemory noRoomMachine() {
    return {2, 0};
}

// A 64 x 64 file of the older layered kind with one layer of one colour.
std::vector<uint8_t> smallKmb() {
    ByteWriter b;
    b.bytes("KMB2", 4);
    b.u32(0);
    b.s32(64);
    b.s32(64);
    b.u32(0x00FFFFFF);
    b.u8(0); // one layer
    b.zeros(3);
    b.u32(0); // no events
    b.u32(0);
    ByteWriter run;
    for (int32_t at = 0; at < 64 * 64; at += 128) {
        run.u8(128);
        run.bytes(std::vector<uint8_t>{0x20, 0x40, 0x60}.data(), 3);
    }
    b.u8(3); // LM_STD
    b.u8(255);
    b.u8(1);
    b.zeros(5);
    b.u32(uint32_t(run.size()));
    b.bytes(run.data().data(), run.size());
    return b.data();
}

// The head of a document of w x h with nothing behind it.
std::vector<uint8_t> qsiHead(int32_t w, int32_t h) {
    ByteWriter b;
    b.bytes("QPIM", 4);
    b.u32(48);
    b.s32(w);
    b.s32(h);
    b.s32(2);
    b.zeros(36);
    return b.data();
}

class OpenMessages : public ::testing::Test {
protected:
    void SetUp() override {
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().childWinMax = false;
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        appProfile().eventWait = 0;
        form = std::make_unique<TMainForm>(&dialogs, &player);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    void TearDown() override {
        form.reset();
        appProfile() = savedProfile;
    }
    // Every warning shown while path was opened through the open command,
    // which must open no window.
    std::vector<std::string> openFails(const std::string& path, bool eventDialog = false) {
        services.ui.warnings.clear();
        const size_t before = form->drawWindows().size();
        dialogs.openPath = path;
        EXPECT_FALSE(eventDialog ? form->openEventDialog() : form->openFileDialog()) << path;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(form->drawWindows().size(), before) << path;
        return services.ui.warnings;
    }
    // A 64 x 48 document with a painted layer saved as path, and its
    // recording beside it as an event file; the window is closed after.
    void makeDocument(const std::string& qsi, const std::string& fze) {
        ASSERT_TRUE(form->createNewPaper(64, 48, "doc", false, 72));
        TDrawWindow* w = form->AC();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->savePaper(qsi, false));
        ASSERT_TRUE(SaveEventFile(fze, *w->paper, false, -1, -1, true));
        w->setModified(false);
        ASSERT_TRUE(form->closeActiveDocument());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CAppProfile savedProfile;
    ScopedUiServices services;
    OpenDialogs dialogs;
    TEventPlayer player;
    std::unique_ptr<TMainForm> form;
    TempDir dir;
};

TEST_F(OpenMessages, AFileRefusedForItsMemoryIsReportedOnce) {
    const std::string qsi = dir.file("doc.qsi"), fze = dir.file("doc.fze"), kmb = dir.file("old.kmb"),
                      psd = dir.file("pic.psd");
    makeDocument(qsi, fze);
    writeFileBytes(kmb, smallKmb());
    PsdDocSpec doc;
    doc.w = 64;
    doc.h = 48;
    PsdLayerSpec layer;
    layer.right = 64;
    layer.bottom = 48;
    for (int16_t id : {0, 1, 2}) layer.channels.push_back({id, psdPlane(64, 48, uint8_t(40 * id)), 0});
    doc.layers.push_back(layer);
    writeFileBytes(psd, psdLayeredFile(doc));

    // Each opens on this machine.
    for (const std::string& path : {qsi, kmb, psd}) {
        ASSERT_NE(form->openFile(path), nullptr) << path;
        form->AC()->setModified(false);
        ASSERT_TRUE(form->closeActiveDocument());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    struct Restore {
        TMachineMemoryFunc prev = setMachineMemoryFunc(&noRoomMachine);
        ~Restore() { setMachineMemoryFunc(prev); }
    } restore;
    const std::vector<std::string> once{kMemoryBudgetText};
    for (const std::string& path : {qsi, kmb, psd, fze}) EXPECT_EQ(openFails(path), once) << path;
    EXPECT_EQ(openFails(fze, true), once) << "event dialog";
}

TEST_F(OpenMessages, ADocumentLargerThanADocumentMayBeIsTooLarge) {
    const std::string psd = dir.file("huge.psd"), qsi = dir.file("huge.qsi"), wide = dir.file("wide.qsi");
    PsdDocSpec doc;
    doc.w = 60000;
    doc.h = 60000;
    writeFileBytes(psd, psdLayeredFile(doc));
    writeFileBytes(qsi, qsiHead(60000, 60000));
    writeFileBytes(wide, qsiHead(10001, 30));
    const auto tooLarge = [](const std::string& path, const char* size) {
        return std::vector<std::string>{
            path + "\rを開くことができません\r画像が大きすぎるため、読み込むことができません (" + size +
            " ピクセル)"};
    };
    EXPECT_EQ(openFails(psd), tooLarge(psd, "60000 x 60000"));
    EXPECT_EQ(openFails(qsi), tooLarge(qsi, "60000 x 60000"));
    EXPECT_EQ(openFails(wide), tooLarge(wide, "10001 x 30"));

    // A broken document within the limits keeps its reader's code.
    const std::string broken = dir.file("broken.psd");
    doc.w = 64;
    doc.h = 48;
    PsdBytes bytes = psdLayeredFile(doc);
    bytes.resize(30);
    writeFileBytes(broken, bytes);
    const std::vector<std::string> got = openFails(broken);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind(broken + "\rのオープンに失敗しました  (err=", 0), 0u) << got[0];
}

// The event dialog and the open command each say once why an event file
// did not open.
TEST_F(OpenMessages, AnEventFileThatDoesNotOpenIsReportedOnce) {
    const std::string junk = dir.file("junk.fze"), kme = dir.file("junk.kme");
    writeFileBytes(junk, {'n', 'o', 't', ' ', 'e', 'v', 'e', 'n', 't', 's'});
    writeFileBytes(kme, {1, 2, 3});
    const std::vector<std::string> fileError{"ファイルエラーによりイベント再生の開始に失敗しました"};
    EXPECT_EQ(openFails(junk), fileError);
    EXPECT_EQ(openFails(junk, true), fileError);
    const std::vector<std::string> notEvents{"イベントファイルとして開くことができません"};
    EXPECT_EQ(openFails(kme, true), notEvents);
}

} // namespace
