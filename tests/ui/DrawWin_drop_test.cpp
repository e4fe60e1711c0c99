// Layers, masks and rulers dragged from the palette's lists onto another
// document window: the window system's drop reaches the window, which
// pastes a copy, records it and can undo it; drops it must not take are
// refused before anything changes.
#include "document/Paper.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

#include "app/MainForm.h"
#include "document/Layer.h"
#include "document/mask2.h"
#include "events/evntMngr.h"
#include "image/vch.h"
#include "mainWindowTest.h"
#include "palette/ToolForm.h"
#include "panels/LayerListView.h"
#include "panels/MaskListView.h"
#include "panels/RulerListView.h"
#include "panels/listDragMime.h"
#include "rulers/rulerMngr.h"
#include "support/LayerHash.h"
#include "view/DrawWin.h"

namespace {

// Both papers get this one size, so the selection from (3, 4) to (30, 20) lies inside the source.
constexpr int32_t W = 48, H = 32;

// Folds the pixels into the hash row by row, so swapped pixels normally change the result. Neither
// the size nor viewPos goes in: two masks with equal pixels at different offsets hash the same.
uint64_t maskHash(const CMaskData& m) {
    uint64_t h = 1469598103934665603ull;
    // Must come before maskTC is dereferenced. A mask without an image yields the bare start
    // value.
    if (!m.hasMask()) return h;
    const CBlockVCH& img = *m.maskTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) h = (h ^ img.getColor(x, y)) * 1099511628211ull;
    return h;
}

// Serves as a before and after measure. Without a recorder it is 0, so a test expecting growth
// then fails instead of crashing.
uint32_t recorded(TDrawWindow* w) {
    return w->paper->recorder() ? w->paper->recorder()->curLength : 0;
}

// Each test starts with two papers open, src holding a selection and a fill, dst freshly made, and
// src active. The windows come from form->AC() and are not deleted here.
class DropTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        openForm();
        ASSERT_TRUE(form->createNewPaper(W, H, "source", true, 72));
        src = form->AC();
        ASSERT_TRUE(src->paper->eventSelectRect(nullptr, 0, sFPos{3, 4}, sFPos{30, 20}, matNew, true));
        ASSERT_TRUE(src->paper->eventFillAll(nullptr, 0, 0xC0408020u, true, true));
        settle(src);
        ASSERT_TRUE(form->createNewPaper(W, H, "target", true, 72));
        dst = form->AC();
        ASSERT_NE(src, dst);
        settle(dst);
        // Creating the target made it the current window, so the source has to be activated again
        // before any test asks the lists for drag data.
        activate(src); // the palette's lists show the source
    }
    void TearDown() override {
        // Ends a drag that a test left open before the base class tears down, so its data no
        // longer names anything in these windows.
        endListMimeDrag();
        MainWindowTest::TearDown();
    }
    void activate(TDrawWindow* w) {
        form->mdiArea()->setActiveSubWindow(w->frame());
        settle(w);
    }
    TToolForm& palette() { return *form->toolForm(); }
    // The enter and the drop as the window system sends them; whether each
    // was accepted.
    std::pair<bool, bool> dropOn(TDrawWindow* w, const QMimeData* mime) {
        // Qt's drag events start out ignored, so true means a handler accepted. sendEvent is
        // synchronous, which lets the flags be read right after it. The drop is sent even when the
        // enter was refused, and the mime data stays the caller's.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &drop);
        return {enter.isAccepted(), drop.isAccepted()};
    }
    TDrawWindow* src = nullptr;
    TDrawWindow* dst = nullptr;
};

TEST_F(DropTest, ALayerDroppedArrivesByteForByteRecordedAndUndoable) {
    TLayerListView* list = palette().LstLayer();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->DrawWindow(), src);
    // Leaves one layer selected, since the checks below expect exactly one more layer, matching
    // the active layer's hash.
    src->paper->deselectLayersExceptActive();
    const uint64_t want = layerHash(*src->paper->getLayerData(src->paper->ActiveLayer()));
    std::unique_ptr<QMimeData> mime(list->CreateDragMimeData());
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat(kListDragMimeType));

    const int32_t before = dst->paper->getLayerCount();
    const uint32_t events = recorded(dst);
    const auto [entered, dropped] = dropOn(dst, mime.get());
    EXPECT_TRUE(entered);
    EXPECT_TRUE(dropped);
    ASSERT_EQ(dst->paper->getLayerCount(), before + 1);
    // The pasted layer is looked up as the target's active one, so this also relies on the paste
    // activating it.
    const CLayerData& got = *dst->paper->getLayerData(dst->paper->ActiveLayer());
    EXPECT_EQ(layerHash(got), want);
    EXPECT_GT(recorded(dst), events) << "the paste is recorded";
    EXPECT_TRUE(dst->isModified());

    uint16_t ut = 0;
    ASSERT_TRUE(dst->Undo(ut));
    EXPECT_EQ(dst->paper->getLayerCount(), before);
    ASSERT_TRUE(dst->Redo(ut));
    ASSERT_EQ(dst->paper->getLayerCount(), before + 1);
    // Hashing again after the redo shows that the pixels came back, not merely the layer count.
    EXPECT_EQ(layerHash(*dst->paper->getLayerData(dst->paper->ActiveLayer())), want);
}

TEST_F(DropTest, AMaskAndARulerDropAsCopies) {
    // The selection made in SetUp is the source's active mask.
    const CMaskData* m = palette().LstMask()->GetSelectItemRef();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->hasMask());
    const uint64_t want = maskHash(*m);
    std::unique_ptr<QMimeData> maskMime(palette().LstMask()->CreateDragMimeData());
    ASSERT_NE(maskMime, nullptr);
    const int32_t masks = dst->paper->getMaskCount();
    EXPECT_EQ(dropOn(dst, maskMime.get()), std::make_pair(true, true));
    ASSERT_EQ(dst->paper->getMaskCount(), masks + 1);
    EXPECT_EQ(maskHash(*dst->paper->getActiveMaskData()), want);
    uint16_t ut = 0;
    // Takes the mask paste back before the ruler part, where the next Undo has to meet the ruler
    // paste.
    ASSERT_TRUE(dst->Undo(ut));
    EXPECT_EQ(dst->paper->getMaskCount(), masks);

    ASSERT_TRUE(src->createParallelRuler());
    // The ruler was created directly on the window, so the list is refreshed before its selected
    // item is read and dragged.
    palette().UpdateRulerView();
    ASSERT_NE(palette().LstRuler()->GetSelectItemRef(), nullptr);
    std::unique_ptr<QMimeData> rulerMime(palette().LstRuler()->CreateDragMimeData());
    ASSERT_NE(rulerMime, nullptr);
    const int32_t rulers = dst->paper->rulers()->Count();
    EXPECT_EQ(dropOn(dst, rulerMime.get()), std::make_pair(true, true));
    EXPECT_EQ(dst->paper->rulers()->Count(), rulers + 1);
    ASSERT_TRUE(dst->Undo(ut));
    EXPECT_EQ(dst->paper->rulers()->Count(), rulers);
}

// Refused drops change nothing: a window's own layers, data of an older or
// a forged drag, a drop while the target plays events, a mask without an
// image.
TEST_F(DropTest, DropsTheWindowMustNotTakeAreRefused) {
    // dstLayers is compared only after the forged, playing and ended cases, so that one check
    // covers all three.
    const int32_t srcLayers = src->paper->getLayerCount(), dstLayers = dst->paper->getLayerCount();
    std::unique_ptr<QMimeData> own(palette().LstLayer()->CreateDragMimeData());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(dropOn(src, own.get()), std::make_pair(false, false));
    EXPECT_EQ(src->paper->getLayerCount(), srcLayers);

    QMimeData forged;
    // One extra character on data whose drag is still open: the refusal comes from the content,
    // not from a finished drag.
    forged.setData(kListDragMimeType, own->data(kListDragMimeType) + "0");
    EXPECT_EQ(dropOn(dst, &forged), std::make_pair(false, false));

    dst->m_eventPlaying = true;
    EXPECT_EQ(dropOn(dst, own.get()), std::make_pair(false, false));
    // Reset so that the next refusal is due to the ended drag alone.
    dst->m_eventPlaying = false;

    endListMimeDrag(); // the drag is over: its data names nothing now
    EXPECT_EQ(dropOn(dst, own.get()), std::make_pair(false, false));
    EXPECT_EQ(dst->paper->getLayerCount(), dstLayers);

    ASSERT_TRUE(src->doDeselectAll());
    palette().UpdateMaskView();
    const CMaskData* m = palette().LstMask()->GetSelectItemRef();
    // Runs only if the list still offers a mask item after deselecting and that item has no image;
    // otherwise this case is passed over.
    if (m && !m->hasMask()) {
        std::unique_ptr<QMimeData> empty(palette().LstMask()->CreateDragMimeData());
        const int32_t masks = dst->paper->getMaskCount();
        EXPECT_EQ(dropOn(dst, empty.get()), std::make_pair(false, false));
        EXPECT_EQ(dst->paper->getMaskCount(), masks);
    }
}

} // namespace
