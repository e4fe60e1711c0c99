// The main window offscreen: a new document of the dialog's size, a drag that
// paints it, Save, and the reopened file with the same pixels; the open road
// for every kind of file with its messages; the window placement through the
// settings; the status texts.
#include "document/Paper.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "app/Main.h"
#include "app/MainForm.h"
#include "controls/cursors.h"
#include "document/Layer.h"
#include "image/strokePut.h"
#include "platform/Clock.h"
#include "platform/RegUty.h"
#include "rulers/rulerMngr.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"
#include "view/WinTab32.h"
#include "windowDrag.h"

namespace {

// Answers the main window's dialogs from a script.
struct ScriptedDialogs : IMainFormDialogs {
    TNewPaperRecord next;
    bool acceptNew = true;
    bool emptyName = false;
    std::string openPath, savePath;
    std::string preparedName;
    int saveAsked = 0;
    bool showNewDocumentDialog(TNewPaperRecord& rec) override {
        preparedName = rec.name;
        if (!acceptNew) return false;
        const std::string name = emptyName ? std::string() : next.name.empty() ? rec.name : next.name;
        rec = next;
        rec.name = name;
        return true;
    }
    std::string execOpenImageDialog(int32_t&, const std::string&) override { return openPath; }
    std::string execEventOpenDialog(int32_t&, const std::string&, bool& paused) override {
        paused = false;
        return openPath;
    }
    std::string execSaveDialog(const TPaper&, const std::string&) override {
        ++saveAsked;
        return savePath;
    }
};

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedProfile = appProfile();
        savedUntitled = untitledDocumentCounter();
        appProfile().showScrollBar = false;
        appProfile().BrushGhost = false;
        appProfile().childWinMax = false;
        appProfile().silentFileIO = false;
        appProfile().UseDateFileName = false;
        appProfile().mainWinMax = false;
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>(&dialogs);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = savedProfile;
        untitledDocumentCounter() = savedUntitled;
    }
    void settle(TDrawWindow* w) {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    size_t windows() const { return form->drawWindows().size(); }
    std::vector<std::string>& warnings() { return services.ui.warnings; }

    CAppProfile savedProfile;
    int32_t savedUntitled = 0;
    ScopedUiServices services;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    ScriptedDialogs dialogs;
    std::unique_ptr<TMainForm> form;
    TempDir dir;
};

TEST_F(MainFormTest, ANewDocumentTakesADragAndComesBackFromItsFileWithTheSamePixels) {
    dialogs.next = TNewPaperRecord{"", 300, 200, 300, false};
    ASSERT_TRUE(form->newFileDialog());
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(dialogs.preparedName, "名称未設定 " + std::to_string(savedUntitled + 1));
    TPaper& P = *w->paper;
    EXPECT_EQ(P.paperSize(), (sSize{300, 200}));
    EXPECT_EQ(P.fileName(), dialogs.preparedName) << "the default name went through the dialog";
    ASSERT_NE(P.rulers(), nullptr);
    ASSERT_EQ(P.rulers()->Count(), 6);
    const char* titles[] = {"平行線", "放射線", "同心円", "1点透視", "2点透視", "3点透視"};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(P.rulers()->getRulerData(i)->title(), titles[i]) << i;
    EXPECT_EQ(P.rulers()->activeIndex(), 5);
    EXPECT_EQ(form->statusText(stiReso), "300 × 200 px");
    settle(w);

    // A drag with the mouse paints the first layer.
    const uint64_t blank = layerHash(*P.getLayerData(0));
    w->updateEventProcs(false);
    dragThrough(w, clock, sFPos{60, 50}, QPoint(8, 4), 10);
    settle(w);
    const uint64_t painted = layerHash(*P.getLayerData(0));
    ASSERT_NE(painted, blank);
    EXPECT_TRUE(w->isModified());

    // Save without a path asks where, writes the file and clears the mark.
    dialogs.savePath = dir.file("drawn.qsi");
    ASSERT_TRUE(form->saveActiveDocument());
    EXPECT_EQ(dialogs.saveAsked, 1);
    ASSERT_TRUE(std::filesystem::exists(dialogs.savePath));
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(w->filePath, dialogs.savePath);

    ASSERT_TRUE(form->closeActiveDocument());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows(), 0u);
    EXPECT_TRUE(services.ui.messages.empty()) << "an unmodified document closes without a question";

    TDrawWindow* back = form->openFile(dialogs.savePath);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(warnings().empty()) << warnings().front();
    EXPECT_EQ(back->filePath, dialogs.savePath);
    EXPECT_EQ(back->paper->paperSize(), (sSize{300, 200}));
    ASSERT_EQ(back->paper->getLayerCount(), 1);
    EXPECT_EQ(layerHash(*back->paper->getLayerData(0)), painted);
    EXPECT_FALSE(back->isModified());

    // Opening it again only brings the open window forward.
    EXPECT_EQ(form->openFile(dialogs.savePath), back);
    EXPECT_EQ(windows(), 1u);

    // A modified window asks before it is read again; No keeps it.
    back->setModified(true);
    services.ui.answers.push_back(mrNo);
    EXPECT_EQ(form->openFile(dialogs.savePath), back);
    ASSERT_EQ(services.ui.messages.size(), 1u);
    EXPECT_EQ(services.ui.messages[0],
              dialogs.savePath + "\rに加えられた変更を破棄して再読込していいですか?");
    back->setModified(false);
}

TEST_F(MainFormTest, SavingOverTheFileAsksUnlessSilentAndReportsWhereItSays) {
    ASSERT_TRUE(form->createNewPaper(40, 30, "s", false, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    const std::string path = dir.file("s.qsi");
    dialogs.savePath = path;
    ASSERT_TRUE(form->saveActiveDocument());
    const auto first = readFileBytes(path);
    ASSERT_FALSE(first.empty());

    // Refused: nothing is written, the answer is still true.
    std::filesystem::remove(path);
    services.ui.answers.push_back(mrNo);
    EXPECT_TRUE(form->saveActiveDocument());
    EXPECT_EQ(services.ui.messages.back(), "上書き保存してよろしいですか？\r    path = " + path);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Yes: written, then an information box.
    services.ui.answers.push_back(mrYes);
    services.ui.answers.push_back(mrOk);
    EXPECT_TRUE(form->saveActiveDocument());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(services.ui.messages.back(), "上書き保存しました (" + path + ")");

    // Silent: no question, no box, the text in the hint panel.
    appProfile().silentFileIO = true;
    const size_t asked = services.ui.messages.size();
    EXPECT_TRUE(form->saveActiveDocument());
    EXPECT_EQ(services.ui.messages.size(), asked);
    EXPECT_EQ(form->statusText(stiHint), "上書き保存しました (" + path + ")");

    // A file that cannot be written: one warning naming where and why, as
    // Save As words it; false, no path changed.
    w->filePath = dir.file("no/such/folder/s.qsi");
    warnings().clear();
    EXPECT_FALSE(form->saveActiveDocument());
    EXPECT_EQ(warnings(), std::vector<std::string>{saveFailedText(w->filePath)});
    EXPECT_EQ(w->filePath, dir.file("no/such/folder/s.qsi"));
    w->setModified(false);
}

TEST_F(MainFormTest, FileNewWithTheNameEmptiedKeepsTheDefaultNameAndCancelMakesNothing) {
    dialogs.next = TNewPaperRecord{"", 64, 48, 96, true};
    dialogs.emptyName = true;
    ASSERT_TRUE(form->newFileDialog());
    EXPECT_EQ(form->AC()->paper->fileName(), dialogs.preparedName);
    dialogs.acceptNew = false;
    EXPECT_FALSE(form->newFileDialog());
    EXPECT_EQ(windows(), 1u);
}

// Each kind of file either opens or is refused with its own message, and a
// refused file leaves no window behind.
TEST_F(MainFormTest, FilesOfEachKindOpenOrAreRefusedWithTheirMessages) {
    QImage img(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) img.setPixel(x, y, qRgba(30 * x, 40 * y, 200 - 10 * x, 255));
    const std::string png = dir.file("pic.png"), jpgUpper = dir.file("pic.JPG");
    ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
    ASSERT_TRUE(img.save(QString::fromStdString(jpgUpper), "JPG"));
    writeBytes(dir.file("two.kmb"), "KM");
    writeBytes(dir.file("other.kmb"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    writeBytes(dir.file("short.kmb"), "KMB2\x01\x02");
    writeBytes(dir.file("bad.qsi"), "this is not a document at all");
    writeBytes(dir.file("bad.psd"), "8BPS\x00");
    writeBytes(dir.file("bad.png"), "not a png");
    writeBytes(dir.file("a.jpeg.bak"), "x");
    writeBytes(dir.file("rec.fze"), "x");
    // Named pipes with no writer: opened the ordinary way they would wait for ever.
    for (const char* fifo : {"fifo.png", "fifo.bmp", "fifo.kmb"})
        ASSERT_EQ(::mkfifo(dir.file(fifo).c_str(), 0600), 0);
    struct Case {
        std::string file;
        bool opens;
        std::string warning; // "" none; a prefix is enough for reader codes
    } cases[] = {
        {"pic.png", true, ""},
        {"pic.JPG", true, ""},
        {"missing.png", false, "ファイルが見つかりません\r    path = " + dir.file("missing.png")},
        {"a.jpeg.bak", false, dir.file("a.jpeg.bak") + " は未対応の形式です"},
        {"two.kmb", false, dir.file("two.kmb") + "\rを開くことができません"},
        {"other.kmb", false, "未知の形式です"},
        {"short.kmb", false, dir.file("short.kmb") + "\rのオープンに失敗しました  (err=1)"},
        {"bad.qsi", false, dir.file("bad.qsi") + "\rのオープンに失敗しました  (err="},
        {"bad.psd", false, dir.file("bad.psd") + "\rのオープンに失敗しました  (err="},
        {"bad.png", false,
         dir.file("bad.png") + "\rを開くことができません\rPNG 形式のファイルではありません"},
        {"rec.fze", false, "イベントファイルとして開くことができません"}, // no player: refused
        {"fifo.png", false, dir.file("fifo.png") + "\rを開くことができません\r通常のファイルではありません"},
        {"fifo.bmp", false, dir.file("fifo.bmp") + "\rを開くことができません\r通常のファイルではありません"},
        {"fifo.kmb", false, dir.file("fifo.kmb") + "\rを開くことができません\r通常のファイルではありません"},
    };
    for (const Case& c : cases) {
        warnings().clear();
        const size_t before = windows();
        TDrawWindow* w = form->openFile(dir.file(c.file));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(w != nullptr, c.opens) << c.file;
        EXPECT_EQ(windows(), before + (c.opens ? 1 : 0)) << c.file;
        if (c.warning.empty()) {
            // The kmb reader adds its own words to a short file; the others say nothing here.
            if (c.file != "short.kmb") {
                EXPECT_TRUE(warnings().empty()) << c.file << ": " << warnings().front();
            }
        } else {
            ASSERT_FALSE(warnings().empty()) << c.file;
            EXPECT_EQ(warnings().back().rfind(c.warning, 0), 0u) << c.file << ": " << warnings().back();
        }
        if (c.file == "pic.png") {
            ASSERT_NE(w, nullptr);
            // A flat picture keeps its name but no path to save over.
            EXPECT_EQ(w->filePath, "");
            EXPECT_EQ(w->paper->fileName(), dir.file(c.file));
            EXPECT_EQ(w->paper->paperSize(), (sSize{7, 5}));
            const CLayerData& l = *w->paper->getLayerData(0);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x)
                    EXPECT_EQ(l.imageTC->getColor(x, y), img.pixel(x, y)) << x << "," << y;
        }
    }

    // Dropped files that give no window add the drop's own warning.
    warnings().clear();
    form->openDroppedFiles({dir.file("bad.png"), dir.file("bad.qsi")});
    ASSERT_EQ(warnings().size(), 4u);
    EXPECT_EQ(warnings()[1], "画像ファイルを開くことができませんでした\r    path = " + dir.file("bad.png"));
    EXPECT_EQ(warnings()[3], "画像ファイルを開くことができませんでした\r    path = " + dir.file("bad.qsi"));

    // The event dialog adds nothing to what the open road said.
    warnings().clear();
    dialogs.openPath = dir.file("rec.fze");
    EXPECT_FALSE(form->openEventDialog());
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0], "イベントファイルとして開くことができません");
}

// A document read only in part keeps no path, so that Save asks where to go
// instead of writing the partial document over the good file.
TEST_F(MainFormTest, APartlyReadDocumentIsNeverSavedOverItsFileWithoutAsking) {
    ASSERT_TRUE(form->createNewPaper(64, 48, "p", false, 72));
    const std::string path = dir.file("p.qsi");
    dialogs.savePath = path;
    ASSERT_TRUE(form->saveActiveDocument());
    ASSERT_TRUE(form->closeActiveDocument());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<uint8_t> bytes = readFileBytes(path);
    ASSERT_GT(bytes.size(), 40u);
    bytes.resize(bytes.size() - 6);
    writeBytes(path, std::string(bytes.begin(), bytes.end()));

    TDrawWindow* w = form->openFile(path);
    ASSERT_NE(w, nullptr) << "the blocks that were read make a document";
    EXPECT_FALSE(warnings().empty()) << "the broken block is reported";
    EXPECT_TRUE(w->filePath.empty());
    dialogs.savePath.clear();
    dialogs.saveAsked = 0;
    EXPECT_FALSE(form->saveActiveDocument()) << "Save asks where to go; cancelled, nothing is written";
    EXPECT_EQ(dialogs.saveAsked, 1);
    EXPECT_EQ(readFileBytes(path), bytes);
    w->setModified(false);
}

TEST_F(MainFormTest, NewFromClipboardMakesADocumentOfThePictureOrNothing) {
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(form->newFromClipboard());
    EXPECT_EQ(windows(), 0u);
    QImage pic(6, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) pic.setPixel(x, y, qRgb(40 * x, 60 * y, 90));
    QGuiApplication::clipboard()->setImage(pic);
    ASSERT_TRUE(form->newFromClipboard());
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->paper->fileName(), "PASTE" + std::to_string(savedUntitled + 1));
    EXPECT_EQ(w->paper->paperSize(), (sSize{6, 4}));
    const CLayerData& l = *w->paper->getLayerData(0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(l.imageTC->getColor(x, y), pic.pixel(x, y)) << x << "," << y;
    QGuiApplication::clipboard()->clear();
}

TEST_F(MainFormTest, InRenderModeASecondFileIsRefusedOnceADocumentIsOpen) {
    ASSERT_TRUE(form->createNewPaper(20, 20, "r", false, 72));
    const bool old = renderMode;
    renderMode = true;
    EXPECT_FALSE(form->canAcceptOpenFile());
    renderMode = old;
    EXPECT_TRUE(form->canAcceptOpenFile());
}

TEST(MainFormFormats, KindsFollowTheLastExtensionWhateverItsCase) {
    struct {
        const char* path;
        frmtType type;
    } cases[] = {
        {"a.kmb", frmtKMB},          {"a.KME", frmtKME},     {"d/a.qsi", frmtQSI}, {"a.qes", frmtQES},
        {"a.qe5", frmtQE5},          {"a.fze", frmtQE5},     {"a.qe4", frmtQE4},   {"a.vd4", frmtQE4},
        {"a.qe3", frmtQE3},          {"a.Vd3", frmtQE3},     {"a.bmp", frmtBMP},   {"a.JPG", frmtJPEG},
        {"a.jpeg", frmtJPEG},        {"a.jpe", frmtJPEG},    {"a.png", frmtPNG},   {"a.psd", frmtPSD},
        {"a.jpeg.bak", frmtUnknown}, {"noext", frmtUnknown}, {"a.", frmtUnknown},  {"", frmtUnknown},
    };
    for (const auto& c : cases) EXPECT_EQ(getFileFormatType(c.path), c.type) << c.path;
}

TEST(MainFormStatus, MemoryFiguresChangeUnitOnlyAboveEachPowerOf1024) {
    EXPECT_EQ(formatStatusMemory("使用メモリ", 1024), "使用メモリ : 1024 Bytes");
    EXPECT_EQ(formatStatusMemory("使用メモリ", 1025), "使用メモリ : 1.00 KB");
    EXPECT_EQ(formatStatusMemory("レイヤー", 1048576), "レイヤー : 1024.00 KB");
    EXPECT_EQ(formatStatusMemory("レイヤー", 1048577), "レイヤー : 1.00 MB");
    EXPECT_EQ(formatStatusMemory("アンドゥ", 1073741824), "アンドゥ : 1024.00 MB");
    EXPECT_EQ(formatStatusMemory("アンドゥ", 3221225472ull), "アンドゥ : 3.00 GB");
    EXPECT_EQ(formatStatusMemory("アンドゥ", 0), "アンドゥ : 0 Bytes");
    EXPECT_EQ(formatStatusRot(30.0f), "-30.0 °");
    EXPECT_EQ(formatStatusRot(-12.25f), "12.2 °");
    EXPECT_EQ(formatStatusRot(0.0f), "0.0 °");
    EXPECT_EQ(formatStatusZoom(66.66f), "66.7 %");
}

TEST(MainFormStatus, PanelsAreFoundByTheirAccumulatedWidths) {
    // 64, 64, 128, then the hint panel of width - 480, then 32, 80, 112.
    struct {
        int32_t x;
        uint8_t part;
        int32_t left, width;
    } cases[] = {
        {0, stiZoom, 0, 64},
        {63, stiZoom, 0, 64},
        {64, stiRot, 64, 64},
        {128, stiReso, 128, 128},
        {256, stiHint, 256, 320},
        {575, stiHint, 256, 320},
        {576, stiTabletEnabled, 576, 32},
        {608, stiTabletType, 608, 80},
        {799, stiTabletMode, 688, 112},
    };
    for (const auto& c : cases) {
        int32_t left = -1, width = -1;
        EXPECT_EQ(findStatusPart(800, c.x, left, width), c.part) << c.x;
        EXPECT_EQ(left, c.left) << c.x;
        EXPECT_EQ(width, c.width) << c.x;
    }
    int32_t left = 0, width = 0;
    EXPECT_EQ(findStatusPart(800, 800, left, width), 255);
}

TEST_F(MainFormTest, TheStatusRefreshShowsTheTabletAndWhatPanel2IsSetTo) {
    form->updateStatusPanels();
    EXPECT_EQ(form->statusText(stiTabletEnabled), "") << "nothing is refreshed without a document";
    ASSERT_TRUE(form->createNewPaper(40, 30, "m", false, 72));
    form->updateStatusPanels();
    EXPECT_EQ(form->statusText(stiTabletEnabled), "On");
    EXPECT_EQ(form->statusText(stiReso), "40 × 30 px");
    form->FStatusType = stAll;
    form->AppDeactivate();
    form->updateStatusPanels();
    EXPECT_EQ(form->statusText(stiTabletEnabled), "Off");
    EXPECT_EQ(form->statusText(stiReso).rfind("使用メモリ : ", 0), 0u) << form->statusText(stiReso);
    form->FStatusType = stUndo;
    form->outputStatus();
    EXPECT_EQ(form->statusText(stiReso).rfind("アンドゥ : ", 0), 0u) << form->statusText(stiReso);
    EXPECT_EQ(form->statusText(stiTabletType), "タブレット " + std::to_string(appProfile().tabletType + 1));
}

TEST_F(MainFormTest, TheTabletIsOpenOnlyWhileTheProgramIsActive) {
    ASSERT_NE(form->tablet(), nullptr);
    form->AppDeactivate();
    EXPECT_EQ(form->tablet(), nullptr);
    form->AppActivate();
    EXPECT_NE(form->tablet(), nullptr);
    form->bDisableTablet = true;
    form->AppDeactivate();
    form->AppActivate();
    EXPECT_EQ(form->tablet(), nullptr);
    form->bDisableTablet = false;
    // A click on the tablet panel reopens it.
    form->AppDeactivate();
    EXPECT_EQ(form->StatusBarMouseDown(form->statusBar()->width() - 224 + 1), stiTabletEnabled);
    EXPECT_NE(form->tablet(), nullptr);
}

// Keys pressed over the frame reach the active document window; a first
// press with an edit focused stays with the edit, its auto-repeats do not.
TEST_F(MainFormTest, KeysOverTheFrameGoToTheActiveDocumentUnlessAnEditHasThem) {
    ASSERT_TRUE(form->createNewPaper(40, 30, "k", false, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    // Return pauses and resumes a playback: a key the window answers at once.
    w->m_eventPlaying = true;
    QWidget* viewport = form->mdiArea()->viewport();
    QTest::keyPress(viewport, Qt::Key_Return);
    EXPECT_TRUE(w->isEventPlayPaused());
    QTest::keyPress(viewport, Qt::Key_Return);
    EXPECT_FALSE(w->isEventPlayPaused());

    auto* edit = new QLineEdit(form.get());
    edit->show();
    edit->setFocus();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QTest::keyPress(viewport, Qt::Key_Return);
    EXPECT_FALSE(w->isEventPlayPaused()) << "the edit keeps its first press";
    // A key of another window is not routed.
    QWidget other;
    QTest::keyPress(&other, Qt::Key_Return);
    EXPECT_FALSE(w->isEventPlayPaused());
    w->m_eventPlaying = false;
}

TEST_F(MainFormTest, ASecondModalDialogIsRefusedWhileOneIsUp) {
    form->bModalShow = true;
    QDialog d;
    EXPECT_EQ(form->doShowModal(d), 2);
    form->bModalShow = false;
}

// The placement goes into the settings file when they are saved and comes
// back from it; a place off every screen is moved back onto the desktop, and
// the layout of floating forms no longer there is removed from the file.
TEST_F(MainFormTest, ThePlacementIsWrittenRestoredAndBroughtBackOnScreen) {
    form->move(40, 30);
    form->resize(640, 480);
    TRegistryStore store(dir.file("settings.ini"));
    ASSERT_TRUE(store.load());
    {
        TRegistry reg(store);
        ASSERT_TRUE(reg.OpenKey(appRegKey("window"), true));
        reg.WriteInteger("FloatForm7X", 5);
        reg.WriteInteger("FloatPane9Collapse", 1);
    }
    appProfile().FloatFormCount = 0;
    ASSERT_TRUE(appProfile().saveAppProfile(store));
    {
        TRegistry reg(store);
        ASSERT_TRUE(reg.OpenKey(appRegKey("window"), false));
        int32_t v = 0;
        EXPECT_TRUE(reg.ReadInteger("mainWinX", v));
        EXPECT_EQ(v, form->pos().x());
        EXPECT_TRUE(reg.ReadInteger("mainWinW", v));
        EXPECT_EQ(v, 640);
        EXPECT_TRUE(reg.ReadInteger("mainWinH", v));
        EXPECT_EQ(v, 480);
        EXPECT_FALSE(reg.ValueExists("FloatForm7X"));
        EXPECT_FALSE(reg.ValueExists("FloatPane9Collapse"));
    }
    form.reset();

    CAppProfile restored = appProfile();
    restored.loadAppProfile(TSystemFacts{}, store);
    EXPECT_EQ(restored.mainWinSize, (TSizeI{640, 480}));
    appProfile() = restored;
    form = std::make_unique<TMainForm>(&dialogs);
    EXPECT_EQ(form->size(), QSize(640, 480));

    // Stored far off every screen: moved back inside the desktop.
    form.reset();
    appProfile().mainWinPos = {50000, 40000};
    appProfile().mainWinSize = {-1, -1};
    form = std::make_unique<TMainForm>(&dialogs);
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_TRUE(desk.contains(form->frameGeometry().topLeft())) << form->x() << "," << form->y();
    EXPECT_LE(form->frameGeometry().right(), desk.right());
}

// A settings file with every window and tablet value at the end of 32 bits
// starts the main window as any other: the values are held to their ranges
// when read, so no placement or status sum overflows (the sanitizer would
// stop the test), and the window lands on the desktop.
TEST_F(MainFormTest, ASettingsFileOfExtremeValuesStartsTheWindowOnTheDesktop) {
    form.reset();
    const std::string path = dir.file("settings.ini");
    {
        TRegistryStore store(path);
        TRegistry reg(store);
        ASSERT_TRUE(reg.OpenKey(appRegKey("window"), true));
        reg.WriteInteger("mainWinX", INT32_MIN);
        reg.WriteInteger("mainWinY", INT32_MAX);
        reg.WriteInteger("mainWinW", INT32_MAX);
        reg.WriteInteger("mainWinH", INT32_MAX);
        reg.WriteInteger("mainWinMax", 0);
        ASSERT_TRUE(reg.OpenKey(appRegKey("config"), true));
        reg.WriteInteger("tabletType", INT32_MAX);
        reg.WriteInteger("eventWait", INT32_MAX);
        reg.WriteInteger("undoMax", INT32_MAX);
        ASSERT_TRUE(store.save());
    }
    TRegistryStore store(path);
    ASSERT_TRUE(store.load());
    CAppProfile read = appProfile();
    read.loadAppProfile(systemFacts(), store);
    appProfile() = read;
    EXPECT_EQ(appProfile().tabletType, 1);
    form = std::make_unique<TMainForm>(&dialogs);
    form->show();
    form->firstActivateSetup();
    form->outputStatus();
    QCoreApplication::processEvents();
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_TRUE(desk.contains(form->frameGeometry().topLeft())) << form->x() << "," << form->y();
    EXPECT_EQ(form->statusText(stiTabletType), "タブレット 2");
}

// Fifty cursors, each a picture of its own with its hot spot on it; the two
// unused numbers give the arrow.
TEST(MainFormCursors, EveryToolCursorIsDrawnAndNoTwoLookAlike) {
    std::map<QByteArray, int32_t> seen;
    int32_t count = 0;
    for (int32_t id = 0; id <= 60; ++id) {
        const QCursor c = toolCursor(id);
        if (!isToolCursor(id)) {
            EXPECT_EQ(c.shape(), Qt::ArrowCursor) << id;
            continue;
        }
        ++count;
        ASSERT_EQ(c.shape(), Qt::BitmapCursor) << id;
        const QImage img = c.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(img.size(), QSize(32, 32)) << id;
        int32_t dark = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (qAlpha(img.pixel(x, y)) == 255 && qGray(img.pixel(x, y)) < 64) ++dark;
        EXPECT_GT(dark, 8) << id;
        EXPECT_TRUE(QRect(0, 0, 32, 32).contains(c.hotSpot())) << id;
        const QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
        const auto [it, fresh] = seen.emplace(bytes, id);
        EXPECT_TRUE(fresh) << id << " looks like " << it->second;
    }
    EXPECT_EQ(count, 50);
}

} // namespace

// A hovered tool button or menu item puts its hint into the hint panel, and
// an item without one clears it; the rest of the status bar stays. A menu of
// the bar marks the menu loop while it is open.
TEST_F(MainFormTest, HintsGoToTheHintPanelAndAnOpenMenuIsTheMenuLoop) {
    QToolBar* tb = form->findChild<QToolBar*>("ToolBar1");
    ASSERT_NE(tb, nullptr);
    QWidget* button = tb->widgetForAction(form->action(ActFileNew));
    ASSERT_NE(button, nullptr);
    form->outputStatusText("64 x 48", stiReso);
    form->action(ActFileNew)->showStatusText(button);
    EXPECT_EQ(form->statusText(stiHint), "新規作成");
    EXPECT_EQ(form->statusText(stiReso), "64 x 48");
    form->AppHint("短い|長いヒント");
    EXPECT_EQ(form->statusText(stiHint), "長いヒント");
    QMenu* file = form->menuBar()->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    // A hovered menu item reports through the bar that opened its menu.
    form->action(ActFileExit)->showStatusText(form->menuBar());
    EXPECT_EQ(form->statusText(stiHint), "");

    EXPECT_FALSE(form->bMenuLoop);
    file->popup(form->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(form->bMenuLoop);
    file->hide();
    EXPECT_FALSE(form->bMenuLoop);
}

// A document window that becomes active takes up the main window's paint
// level again, whatever its document was left at.
TEST_F(MainFormTest, AnActivatedWindowTakesUpTheMainPaintLevel) {
    ASSERT_TRUE(form->createNewPaper(64, 48, "a", true, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
    const ePaintLevel main = form->mainPaintLevel();
    const ePaintLevel other = main == PAINT_LEVEL_Qs4 ? PAINT_LEVEL_Qs5 : PAINT_LEVEL_Qs4;
    ASSERT_TRUE(w->paper->switchPaintLevel(other));
    ASSERT_EQ(w->paper->paintLevel(), other);
    w->FormDeactivate();
    w->FormActivate();
    EXPECT_EQ(w->paper->paintLevel(), main);
}
