// Ruler edits and snapped strokes made through the main window with the
// tool palette, recorded, and played into a fresh document: the layers come
// out pixel for pixel alike and the ruler records byte for byte.
#include "palette/ToolForm.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/MainForm.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/Paper_testSupport.h"
#include "events/evntMngr.h"
#include "paint/Stroke.h"
#include "platform/Clock.h"
#include "platform/Stream.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/rulerMngr.h"
#include "rulers/rulerRecord.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "support/PlayDriver.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"
#include "windowDrag.h"

namespace {

// Serialises the ruler list through the ruler writer, so two papers can be compared field by field
// as plain bytes. The bytes are copied into the returned vector because the stream is destroyed on
// return.
std::vector<uint8_t> rulerChunks(const TPaper& P) {
    TMemoryStream s;
    EXPECT_EQ(writeRulerList(s, *P.rulers()), RULER_OK);
    return {s.Memory(), s.Memory() + s.Size()};
}

class RulerReplay : public ::testing::Test {
protected:
    // The profile is shared by the whole process, so it is saved before being changed, and both
    // the settings and the manual clock are in place before the form is built.
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.BrushGhost = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    // Undoes SetUp in reverse: the form goes first, while the manual clock and the test profile it
    // was built with are still installed.
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
    }
    // Waits for the merge thread, then lets Qt deliver pending events. A failed ASSERT here leaves
    // this helper only; the calling test runs on.
    void settle(TDrawWindow* w) {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    // The tool kind is unnamed and ignored; the detail alone selects the tool. The window's event
    // handlers are refreshed after the palette changes.
    void use(TToolKind, TToolDetail d, TDrawWindow* w) {
        form->toolForm()->ChangeToolMode(d);
        w->updateEventProcs(false);
        ASSERT_EQ(form->toolForm()->ToolMode(), d);
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(RulerReplay, EditsAndSnappedStrokesReplayIntoTheSameRulersAndPixels) {
    ASSERT_TRUE(form->createNewPaper(200, 150, "rulers", true, 72));
    TDrawWindow* a = form->AC();
    ASSERT_NE(a, nullptr);
    settle(a);
    TPaper& A = *a->paper;

    // A parallel ruler turned by a drag with the ruler-edit tool.
    ASSERT_TRUE(a->createParallelRuler());
    auto* l = dynamic_cast<TParallelData*>(A.getActiveRulerData());
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->visible());
    use(tkRuler, tdRuler, a);
    dragThrough(a, clock, sFPos{40, 40}, QPoint(6, 3), 8);
    settle(a);
    // Guards the replay comparison: if the drag had turned nothing, both papers could agree
    // without an edit having been played.
    ASSERT_NE(l->rulerData().angle, 0.0f);

    // Strokes with the pencil pulled onto it.
    use(tkPencil, tdPencil5, a);
    ASSERT_TRUE(a->canSnapRuler());
    dragThrough(a, clock, sFPos{30, 90}, QPoint(5, -2), 12);
    settle(a);
    dragThrough(a, clock, sFPos{60, 20}, QPoint(-3, 6), 10);
    settle(a);

    // A perspective ruler's eye level moved by a drag.
    ASSERT_TRUE(a->createTwoPointPers());
    // The cast succeeds only if the new perspective ruler has replaced the parallel one as the
    // active ruler.
    auto* p = dynamic_cast<TPerspectiveData*>(A.getActiveRulerData());
    ASSERT_NE(p, nullptr);
    use(tkRuler, tdRuler, a);
    // The position is copied before the drag, so the check below compares old with new.
    const sFPos eye = p->eyeLevel().movePoint.pos;
    const sPos ev = a->view.PaperPos2ViewPosInt(eye, 0);
    QTest::mouseMove(a, QPoint(ev.x, ev.y));
    dragThrough(a, clock, eye, QPoint(2, 3), 5);
    settle(a);
    EXPECT_NE(p->eyeLevel().movePoint.pos, eye);
    use(tkPencil, tdPencil5, a);
    dragThrough(a, clock, sFPos{100, 60}, QPoint(6, 1), 10);
    settle(a);
    a->StopMergeThread();

    // Hash and ruler bytes are taken after the merge thread has stopped and before anything is
    // played.
    const uint64_t painted = layerHash(*A.getLayerData(0));
    const std::vector<uint8_t> rulers = rulerChunks(A);

    CEventMngr& src = *A.recorder();
    std::vector<uint8_t> bytes(src.curLength);
    ASSERT_EQ(src.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
    auto B = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    CEventMngr& m = *B->recorder();
    // Empties the new recorder first, so that the events written from offset 0 are the ones the
    // playback finds.
    m.clearStore();
    ASSERT_EQ(m.writeDataEx(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
    // Playback begins at offset 0 of the copied bytes; the status and position are set before the
    // paper enters paint mode and playAll runs.
    m.curStatus = esPlaying;
    m.playTopPos = 0;
    ASSERT_TRUE(B->startPaintModeQS5());
    const SPlayDriverResult res = playAll(m);
    ASSERT_TRUE(res.ok);
    // Checked before layer 0 is fetched, and fatal, so a paper with a different layer count is not
    // compared further.
    ASSERT_EQ(B->getLayerCount(), A.getLayerCount());
    EXPECT_EQ(layerHash(*B->getLayerData(0)), painted);
    EXPECT_EQ(rulerChunks(*B), rulers);
}
