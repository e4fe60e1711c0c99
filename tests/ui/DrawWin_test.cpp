// The document window: its caption, the question before a changed document
// closes, the memory a closed document gives back, and the view inside a
// real widget.
#include "document/Paper.h"

#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "app/Main.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "image/blocks.h"
#include "image/tileMemory.h"
#include "image/vtc.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "view/DrawWin.h"

namespace {

// A main window stand-in that records save requests.
struct TestHost : TDefaultDrawWinHost {
    std::string pathToGive; // "" answers like a cancelled dialog
    bool writeSucceeds = true;
    std::vector<std::string> written;
    int asked = 0;
    std::string askSaveAsPath(const TPaper&, const std::string&) override {
        ++asked;
        return pathToGive;
    }
    bool writeDocument(TPaper&, const std::string& path) override {
        written.push_back(path);
        return writeSucceeds;
    }
};

struct ScopedHost {
    ScopedHost() : prev(setDrawWinHost(&host)), prevPalette(setDrawWinPalette(&palette)) {}
    ~ScopedHost() {
        setDrawWinHost(prev);
        setDrawWinPalette(prevPalette);
    }
    TestHost host;
    TMinimalDrawWinPalette palette;
    IDrawWinHost* prev;
    IDrawWinPalette* prevPalette;
};

class DrawWin : public ::testing::Test {
protected:
    void SetUp() override {
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().UseDateFileName = false;
        area.resize(1200, 900);
        area.show();
    }
    void TearDown() override {
        area.closeAllSubWindows();
        for (QMdiSubWindow* s : area.subWindowList()) delete s;
        appProfile() = savedProfile;
    }
    // A window on a document of the given name and size.
    TDrawWindow* open(const std::string& name, int32_t w = 301, int32_t h = 201) {
        auto* win = new TDrawWindow;
        win->paper->setFileName(name);
        win->paper->changePaperSize(win->paper->getActiveFlow(), w, h);
        QMdiSubWindow* sub = addDrawWindow(area, win);
        sub->show();
        return win;
    }
    std::string caption(TDrawWindow* w) { return w->windowTitle().toStdString(); }

    ScopedHost scope;
    ScopedUiServices ui;
    CAppProfile savedProfile;
    QMdiArea area;
};

TEST_F(DrawWin, NewWindowAndDefaultNames) {
    const int32_t savedCounter = untitledDocumentCounter();
    untitledDocumentCounter() = 0;
    EXPECT_EQ(makeDefaultDocumentName(), "名称未設定 1");
    EXPECT_EQ(makeDefaultDocumentName(), "名称未設定 2");
    untitledDocumentCounter() = savedCounter;
    appProfile().UseDateFileName = true;
    const std::string date = makeDefaultDocumentName();
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[7], '-');

    TDrawWindow* w = open("a.zul");
    EXPECT_EQ(w->view.FViewScale, 36000);
    EXPECT_EQ(w->view.FViewDegree, 0.0f);
    EXPECT_FLOAT_EQ(scope.host.statusZoom, 100.0f);
    EXPECT_EQ(caption(w), "a.zul");
    // Each window raised the host's document counter once.
    EXPECT_EQ(scope.host.documentCounter, 1);
}

TEST_F(DrawWin, SameNameWindowsAreNumbered) {
    TDrawWindow* a = open("/home/u/pic.zul");
    TDrawWindow* b = open("/other/pic.zul");
    TDrawWindow* c = open("/home/u/else.zul");
    a->updateCaption(false);
    EXPECT_EQ(caption(a), "pic.zul (1)");
    EXPECT_EQ(caption(b), "pic.zul (2)");
    EXPECT_EQ(caption(c), "else.zul");
    // The sub-window's frame carries the same caption.
    EXPECT_EQ(b->frame()->windowTitle().toStdString(), "pic.zul (2)");
    b->paper->setModifiedFlag(true);
    a->updateCaption(false);
    EXPECT_EQ(caption(b), "pic.zul * (2)");
    // When the other one goes, the number goes too.
    b->paper->setModifiedFlag(false);
    b->frame()->close();
    QCoreApplication::processEvents();
    a->updateCaption(false);
    EXPECT_EQ(caption(a), "pic.zul");
}

TEST_F(DrawWin, UnchangedDocumentClosesWithoutAsking) {
    TDrawWindow* w = open("a.zul");
    bool can = false;
    w->FormCloseQuery(can);
    EXPECT_TRUE(can);
    EXPECT_TRUE(ui.ui.messages.empty());
}

TEST_F(DrawWin, ChangedDocumentAsksAndCancelKeepsTheWindow) {
    TDrawWindow* w = open("/tmp/a.zul");
    w->filePath = "/tmp/a.zul";
    w->setModified(true);
    EXPECT_EQ(caption(w), "a.zul *");
    ui.ui.answers = {mrCancel};
    QMdiSubWindow* sub = w->frame();
    EXPECT_FALSE(sub->close());
    ASSERT_EQ(ui.ui.messages.size(), 1u);
    EXPECT_EQ(ui.ui.messages[0], "\"/tmp/a.zul\" は変更されています。\r保存しますか？");
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_TRUE(w->isModified());
    EXPECT_TRUE(scope.host.written.empty());
}

TEST_F(DrawWin, ChangedDocumentAnswers) {
    struct Case {
        TMsgBoxResult answer;
        std::string dialogPath;
        bool writeOk, closes;
    };
    const Case cases[] = {
        {mrNo, "", true, true},              // close without saving
        {mrYes, "", true, false},            // the Save As dialog was cancelled
        {mrYes, "/tmp/b.qsi", false, false}, // writing failed
        {mrYes, "/tmp/b.qsi", true, true},   // saved
    };
    for (const Case& c : cases) {
        TDrawWindow* w = open("a.zul");
        w->setModified(true);
        ui.ui.answers = {c.answer};
        scope.host.pathToGive = c.dialogPath;
        scope.host.writeSucceeds = c.writeOk;
        bool can = false;
        w->FormCloseQuery(can);
        EXPECT_EQ(can, c.closes) << c.answer << " " << c.dialogPath;
        if (c.answer == mrYes && !c.dialogPath.empty() && c.writeOk) {
            EXPECT_FALSE(w->isModified());
            EXPECT_EQ(w->filePath, "/tmp/b.qsi");
            EXPECT_EQ(caption(w), "b.qsi");
        } else {
            EXPECT_TRUE(w->isModified());
            EXPECT_EQ(w->filePath, "");
        }
        // A write that failed is reported, never a silent close refused.
        const bool failed = c.answer == mrYes && !c.dialogPath.empty() && !c.writeOk;
        EXPECT_EQ(!ui.ui.warnings.empty() && ui.ui.warnings.back() == saveFailedText(c.dialogPath), failed)
            << c.dialogPath;
        ui.ui.warnings.clear();
        // A new document names itself in the question.
        EXPECT_EQ(ui.ui.messages.back(), saveQuestionText("a.zul"));
        w->paper->setModifiedFlag(false);
        delete w->frame();
    }
}

TEST_F(DrawWin, CloseWithoutQuestion) {
    TDrawWindow* w = open("a.zul");
    w->setModified(true);
    // Rendering never asks.
    const bool savedRender = renderMode;
    renderMode = true;
    bool can = false;
    w->FormCloseQuery(can);
    renderMode = savedRender;
    EXPECT_TRUE(can);
    EXPECT_TRUE(ui.ui.messages.empty());
    // A temporary tool hooked, or a file being saved: refused without asking.
    w->FDrawWindowState |= stHookSysMode;
    w->FormCloseQuery(can);
    EXPECT_FALSE(can);
    w->FDrawWindowState = 0;
    w->FSavingToFile = true;
    w->FormCloseQuery(can);
    EXPECT_FALSE(can);
    w->FSavingToFile = false;
    // A playback step running: refused once, closed after the step.
    w->m_eventPlaying = true;
    w->_insideEventPlay = true;
    w->FormCloseQuery(can);
    EXPECT_FALSE(can);
    EXPECT_TRUE(w->FCloseAfterLastEventPlaying);
    w->_insideEventPlay = false;
    w->FormCloseQuery(can);
    EXPECT_TRUE(can);
    EXPECT_TRUE(ui.ui.messages.empty());
    w->m_eventPlaying = false;
    w->paper->setModifiedFlag(false);
}

// A closed document's tiles (its layer and the layer's pyramid) go back to
// the system once its window is gone, as soon as the event loop runs: they
// do not wait on the tile store's free lists for a drawing that may never
// come. The layer's tiles are taken from the store on this thread in every
// build (an address-checked one would keep them on the heap).
TEST_F(DrawWin, ClosingADocumentGivesItsTileRegionsBack) {
    struct StoreTiles {
        static void* take(size_t bytes) { return allocTileMemory(bytes); }
    };
    const TBlockAllocFunc prevAlloc = setBlockAllocFunc(&StoreTiles::take);
    constexpr size_t kRegion = size_t(2) << 20;
    const auto openPaintedAndClose = [&] {
        TDrawWindow* w = open("big.zul", 1600, 1200);
        TPaper& P = *w->paper;
        {
            TMergeStopGuard hold(P, false);
            const int32_t idx = P.CreateLayer(P.getLayerCount(), 1600, 1200, LM_STD, 255, true);
            EXPECT_GE(idx, 0);
            if (idx < 0) return size_t(0);
            CLayerData& layer = *P.layers().getLayer(idx);
            // Two colours, so that no tile is one value throughout.
            for (int32_t y = 0; y < 1200; y += 2) layer.imageTC->fillImage(sBox{0, y, 1600, 1}, 0xFF336699u);
            for (int32_t y = 1; y < 1200; y += 2) layer.imageTC->fillImage(sBox{0, y, 1600, 1}, 0xFF996633u);
            layer.updateMipmapCaches();
        }
        const size_t held = tileMemoryStats().reserved;
        w->frame()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return held;
    };
    // The first round leaves what windows keep for good (caches made on
    // first use). Had its document's regions stayed with the store, the
    // second document would find its tiles on the free lists and take no
    // region; as they went, it takes its own and gives them back in turn.
    openPaintedAndClose();
    const size_t before = tileMemoryStats().reserved;
    const size_t whileOpen = openPaintedAndClose();
    setBlockAllocFunc(prevAlloc);
    // 1600 x 1200 x 4 bytes is 7.3 MiB of layer tiles alone.
    EXPECT_GE(whileOpen, before + 3 * kRegion);
    EXPECT_LE(tileMemoryStats().reserved, before);
}

// Yes on a document that has a path saves in place, as Save does: no dialog.
TEST_F(DrawWin, ClosingADocumentWithAPathSavesItInPlace) {
    for (const bool writeOk : {true, false}) {
        TDrawWindow* w = open("a.zul");
        w->filePath = "/tmp/here.qsi";
        w->setModified(true);
        ui.ui.answers = {mrYes};
        scope.host.pathToGive = "/tmp/elsewhere.qsi";
        scope.host.writeSucceeds = writeOk;
        scope.host.written.clear();
        scope.host.asked = 0;
        ui.ui.warnings.clear();
        bool can = false;
        w->FormCloseQuery(can);
        EXPECT_EQ(can, writeOk);
        EXPECT_EQ(scope.host.asked, 0) << "no save dialog for a document with a path";
        EXPECT_EQ(scope.host.written, (std::vector<std::string>{"/tmp/here.qsi"}));
        EXPECT_EQ(ui.ui.messages.back(), saveQuestionText("/tmp/here.qsi"));
        EXPECT_EQ(w->filePath, "/tmp/here.qsi");
        EXPECT_EQ(w->isModified(), !writeOk);
        if (writeOk)
            EXPECT_TRUE(ui.ui.warnings.empty());
        else
            EXPECT_EQ(ui.ui.warnings, (std::vector<std::string>{saveFailedText("/tmp/here.qsi")}));
        w->paper->setModifiedFlag(false);
        delete w->frame();
    }
}

// Save As reports a failed write; a flat picture is an export that leaves
// the document's path and modified mark alone.
TEST_F(DrawWin, SaveAsReportsFailureAndAFlatPictureIsAnExport) {
    TDrawWindow* w = open("a.zul");
    w->setModified(true);
    scope.host.pathToGive = "/ro/b.qsi";
    scope.host.writeSucceeds = false;
    EXPECT_FALSE(w->doSaveAs());
    EXPECT_EQ(ui.ui.warnings, (std::vector<std::string>{saveFailedText("/ro/b.qsi")}));
    EXPECT_TRUE(w->isModified());
    EXPECT_EQ(w->filePath, "");
    EXPECT_EQ(w->paper->fileName(), "a.zul");

    ui.ui.warnings.clear();
    scope.host.writeSucceeds = true;
    for (const char* flat : {"/tmp/b.png", "/tmp/b.JPG", "/tmp/b.bmp"}) {
        scope.host.pathToGive = flat;
        EXPECT_TRUE(w->doSaveAs()) << flat;
        EXPECT_EQ(scope.host.written.back(), flat);
        EXPECT_TRUE(w->isModified()) << flat;
        EXPECT_FALSE(w->hasFileName()) << flat;
    }
    EXPECT_TRUE(ui.ui.warnings.empty());
    scope.host.pathToGive = "/tmp/b.QSI";
    EXPECT_TRUE(w->doSaveAs());
    EXPECT_EQ(w->filePath, "/tmp/b.QSI");
    EXPECT_FALSE(w->isModified());
}

TEST_F(DrawWin, SavingNeedsAWriter) {
    TDrawWindow* w = open("a.zul");
    w->setModified(true);
    scope.host.writeSucceeds = false;
    EXPECT_FALSE(w->savePaper("/tmp/x.qsi", false));
    EXPECT_TRUE(w->isModified());
    EXPECT_FALSE(w->hasFileName());
    EXPECT_FALSE(w->savePaper("", false));
    scope.host.writeSucceeds = true;
    EXPECT_TRUE(w->savePaper("/tmp/x.qsi", false));
    EXPECT_TRUE(w->hasFileName());
    EXPECT_FALSE(w->isModified());
}

// In a real window the point under the mouse stays there, and the scroll
// bars move the view by whole pixels.
TEST_F(DrawWin, ViewInTheWindow) {
    TDrawWindow* w = open("a.zul");
    w->frame()->resize(400, 300);
    w->resize(200, 150);
    w->resetScrollBars();
    EXPECT_EQ(w->view.FViewportSize, (sSize{200, 150}));
    EXPECT_FALSE(w->horzScrollBar()->isVisible());
    w->MoveToCenter();
    w->ChangeZoom(18000, false);
    for (bool flip : {false, true}) {
        w->SetViewFlipHorizontal(flip);
        while (w->CanZoomIn()) {
            const sFPos before = w->view.ViewPos2PaperPos(sPos{37, 50}, 0);
            w->ZoomIn(false, 37, 50);
            const sFPos after = w->view.ViewPos2PaperPos(sPos{37, 50}, 0);
            // The centre may snap to a whole view pixel afterwards.
            const float onePixel = 1.0f / w->GetZoomLevel();
            EXPECT_NEAR(after.x, before.x, onePixel) << w->view.FViewScale;
            EXPECT_NEAR(after.y, before.y, onePixel) << w->view.FViewScale;
        }
        w->ChangeZoom(18000, false);
    }
    EXPECT_EQ(scope.palette.displayScale, 18000);

    w->SetViewFlipHorizontal(false);
    w->ZoomReset(false);
    w->MoveToCenter();
    w->resetScrollBars();
    const sPos c0 = w->view.GetViewCenterPaperPos();
    int32_t pos = w->horzScrollBar()->value() + 30;
    w->HorzScrollBarScroll(pos);
    EXPECT_EQ(w->view.GetViewCenterPaperPos().x - c0.x, 30);
    EXPECT_EQ(scope.palette.displayCenter, w->view.GetViewCenterPaperPos());
    // The position is limited to the bar's range.
    pos = 1 << 20;
    w->HorzScrollBarScroll(pos);
    EXPECT_EQ(pos, w->horzScrollBar()->maximum());

    // With scroll bars the viewport is the client less the bars.
    appProfile().showScrollBar = true;
    w->resetScrollBars();
    EXPECT_TRUE(w->horzScrollBar()->isVisible());
    EXPECT_EQ(w->view.FViewportSize.x, 200 - w->vertScrollBar()->width());
    EXPECT_EQ(w->view.FViewportSize.y, 150 - w->horzScrollBar()->height());
}

TEST_F(DrawWin, FittingTheZoom) {
    TDrawWindow* w = open("a.zul", 100, 100);
    w->frame()->resize(1000, 800);
    w->frame()->layout()->activate();
    w->resetScrollBars();
    EXPECT_TRUE(w->ZoomAuto(false, false, true));
    EXPECT_EQ(w->view.FViewScale, 36000);
    EXPECT_TRUE(w->ZoomAuto(false, true, true));
    EXPECT_EQ(w->view.FViewScale, (w->height() - 24) * 36000 / 100);
    // The fit with the wider margin differs from the present scale.
    EXPECT_TRUE(w->CanZoomAuto());
    w->FSavingToFile = true;
    EXPECT_FALSE(w->CanZoomAuto());
    w->FSavingToFile = false;
    // Fitting by itself: always (bit 0), or only while events play (bit 1 too).
    const std::pair<uint32_t, bool> autoCases[] = {{0, false}, {1, true}, {2, false}, {3, false}};
    for (const auto& [bits, fits] : autoCases) {
        appProfile().EnbAutoSize = bits;
        EXPECT_EQ(w->CheckZoomAuto(), fits) << bits;
    }
    w->m_eventPlaying = true;
    EXPECT_TRUE(w->CheckZoomAuto());
    w->m_eventPlaying = false;
    EXPECT_EQ(w->getActiveFlow(), w->paper->getActiveFlow());

    TDrawWindow* empty = open("b.zul", 0, 0);
    EXPECT_FALSE(empty->ZoomAuto(false, true, true));
    // Fitting the window to a small document at 100 %.
    w->ChangeZoom(36000, false);
    w->formSizeCorrect(false, true);
    EXPECT_EQ(w->width(), 124);
    EXPECT_EQ(w->height(), 124);
    EXPECT_TRUE(w->FCalcFormSize);
}

} // namespace
