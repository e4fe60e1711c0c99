// The palette's pieces reached through its own controls: the layer menu's
// hide-all item, the list display types kept in the settings, the older
// option layout's brush buttons, frames, confirm button and skew edits, the
// layer opacity reset and the nib popup of the brush option panel.
#include "document/Paper.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "controls/AspectRotation.h"
#include "controls/GlyphMngr.h"
#include "controls/ItemPicker.h"
#include "controls/NumPopup.h"
#include "document/Layer.h"
#include "events/evntMngr.h"
#include "options/FrameOptBrushUtil.h"
#include "options/FrameOptGradation.h"
#include "options/FrameOptSeedFill.h"
#include "palette/OldOptionView.h"
#include "paletteWindow.h"
#include "panels/LayerListView.h"
#include "panels/MaskListView.h"
#include "panels/PresetLV.h"
#include "panels/RulerListView.h"

namespace {

// The option pane beside the layer, mask and ruler lists.
class PaletteControls : public PaletteWindow {
protected:
    void openPanes() { open({tpOption, tpLayer, tpMask, tpRuler}); }
    // The older option layout, as the settings and the palette both choose
    // it; the document, when asked for, is made before the switch.
    void openOlderLayout(bool withDocument = false) {
        appProfile().UseOldOptionView = true;
        ASSERT_NO_FATAL_FAILURE(openPanes());
        if (withDocument) {
            ASSERT_NE(newDocument(), nullptr);
        }
        tf->setUseOldOptionView(true);
    }
};

// The layer menu's visibility submenu offers the View menu's hide-all
// action in place of the item, so it carries that action's caption and state.
TEST_F(PaletteControls, layerMenusHideAllIsTheViewMenusAction) {
    ASSERT_NO_FATAL_FAILURE(openPanes());
    ASSERT_NE(newDocument(), nullptr);
    QMenu* visible = nullptr;
    for (QMenu* m : tf->PopLayer->findChildren<QMenu*>())
        if (m->title() == QString::fromUtf8("表示(&V)")) visible = m;
    ASSERT_NE(visible, nullptr);
    QAction* hideAll = form->action(ActViewNoLyr);
    EXPECT_TRUE(visible->actions().contains(hideAll));
    for (QAction* a : visible->actions()) EXPECT_NE(a->text(), QStringLiteral("MenuLayerHideAll"));
    form->updateAction(ActViewNoLyr);
    EXPECT_TRUE(hideAll->isEnabled());
}

// The layer, mask and ruler lists take their display type from the settings
// and write it back.
TEST_F(PaletteControls, paperListsKeepTheirDisplayTypes) {
    appProfile().LayerListType = lvListS;
    appProfile().MaskListType = lvText;
    appProfile().RulerListType = lvListM;
    ASSERT_NO_FATAL_FAILURE(openPanes());
    EXPECT_EQ(tf->LstLayer()->ListType(), lvListS);
    EXPECT_EQ(tf->LstMask()->ListType(), lvText);
    EXPECT_EQ(tf->LstRuler()->ListType(), lvListM);
    tf->LstLayer()->setListType(lvListL);
    tf->LstMask()->setListType(lvIconS);
    tf->LstRuler()->setListType(lvIconM);
    CAppProfile p = appProfile();
    tf->SaveSettings(p);
    EXPECT_EQ(p.LayerListType, tf->LstLayer()->ListType());
    EXPECT_EQ(p.MaskListType, tf->LstMask()->ListType());
    EXPECT_EQ(p.RulerListType, tf->LstRuler()->ListType());
    EXPECT_NE(p.LayerListType, lvListS);
}

// The older layout's delete button asks unless Alt is held; its [+] adds a
// copy of the chosen brush at the end without opening an editor.
TEST_F(PaletteControls, olderLayoutsBrushButtonsAskAndCopy) {
    ASSERT_NO_FATAL_FAILURE(openOlderLayout());
    tf->ChangeToolMode(tdPencil4);
    QCoreApplication::processEvents();
    SOldOptionView& O = *tf->OldOptionView();
    TPenMethodListView& l = *tf->DrpPenMtd();
    const int32_t count = l.ItemCount();
    std::string name;
    l.GetItemName(l.SelectIndex(), name);

    click(O.FBtnToolNew);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(l.ItemCount(), count + 1);
    std::string copy;
    l.GetItemName(count, copy);
    EXPECT_EQ(copy, name);

    l.setSelectIndex(count);
    services.ui.answers = {mrNo};
    click(O.FBtnToolDel);
    EXPECT_EQ(services.ui.messages.size(), 1u) << "asked before deleting";
    EXPECT_EQ(l.ItemCount(), count + 1);
    services.ui.pressKey(VK_MENU);
    click(O.FBtnToolDel);
    services.ui.releaseKey(VK_MENU);
    EXPECT_EQ(services.ui.messages.size(), 1u) << "Alt deletes without asking";
    EXPECT_EQ(l.ItemCount(), count);
}

// Coming back to a painting tool in the older layout, no other tool's frame
// stays over the brush controls.
TEST_F(PaletteControls, olderLayoutHidesEveryOtherToolsFrame) {
    ASSERT_NO_FATAL_FAILURE(openOlderLayout(true));
    struct Case {
        TToolDetail tool;
        QWidget* frame;
    };
    for (const Case c :
         {Case{tdGradient, tf->FrameOptGradation()}, Case{tdGrabberPosition, tf->FrameOptGrabber()},
          Case{tdSpuit, tf->FrameOptEyedropper()}}) {
        SCOPED_TRACE(int(c.tool));
        ASSERT_NE(c.frame, nullptr);
        tf->ChangeToolMode(c.tool);
        QCoreApplication::processEvents();
        EXPECT_FALSE(c.frame->isHidden()) << "the tool shows its frame";
        tf->ChangeToolMode(tdPencil4);
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.frame->isHidden());
        EXPECT_FALSE(tf->OldOptionView()->host->isHidden());
    }
}

// The older layout's layer move shows its confirm button, enabled while a
// move waits.
TEST_F(PaletteControls, olderLayoutsLayerMoveHasItsConfirmButton) {
    ASSERT_NO_FATAL_FAILURE(openOlderLayout(true));
    tf->ChangeToolMode(tdLayerMove);
    QCoreApplication::processEvents();
    SOldOptionView& O = *tf->OldOptionView();
    ASSERT_FALSE(O.BtnMoveOK->isHidden());
    EXPECT_FALSE(O.host->isHidden());
    EXPECT_TRUE(tf->FrameOptLayerMove()->isHidden());
    EXPECT_FALSE(O.BtnMoveOK->isEnabled());
    tf->setDragObjectMode(true);
    EXPECT_TRUE(O.BtnMoveOK->isEnabled());
    click(O.BtnMoveOK);
    tf->setDragObjectMode(false);
    tf->ChangeToolMode(tdPencil4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(O.BtnMoveOK->isHidden());
}

// The older layout's skew edits show what the window reports.
TEST_F(PaletteControls, olderLayoutsSkewEditsTakeTheWindowsSkews) {
    ASSERT_NO_FATAL_FAILURE(openOlderLayout());
    SOldOptionView& O = *tf->OldOptionView();
    tf->setTransDist(12, -30);
    EXPECT_FLOAT_EQ(O.NumShr[0].Value(), 12);
    EXPECT_FLOAT_EQ(O.NumShr[1].Value(), -30);
    EXPECT_EQ(O.shrEdit[0]->objectName(), QStringLiteral("EdtOptShrHRange"));
    EXPECT_EQ(O.shrEdit[1]->objectName(), QStringLiteral("EdtOptShrVRange"));
}

// A double click on the layer pane's opacity glyph puts the opacity back to
// 100 % as one recorded change.
TEST_F(PaletteControls, layerOpacityGlyphResetsOnDoubleClick) {
    ASSERT_NO_FATAL_FAILURE(openPanes());
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.EventLayerTrans(P.ActiveLayer(), 128, true));
    tf->UpdateLayerView();
    QCoreApplication::processEvents();
    ASSERT_NE(B().FLblLyrDens, nullptr);
    EXPECT_NEAR(B().NumLyrDens.Value(), 50, 1);
    const uint32_t events = P.recorder()->eventCnt;
    ASSERT_TRUE(B().FLblLyrDens->isVisible());
    QTest::mouseDClick(B().FLblLyrDens.data(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    QCoreApplication::processEvents();
    EXPECT_EQ(P.getActiveLayerData()->Opacity(), 255);
    EXPECT_FLOAT_EQ(B().NumLyrDens.Value(), 100);
    EXPECT_GT(P.recorder()->eventCnt, events);
}

// A press on the nib view's drop arrow opens the nib popup.
TEST_F(PaletteControls, nibViewsDropArrowOpensTheNibPopup) {
    ASSERT_NO_FATAL_FAILURE(open({tpOption}));
    tf->ChangeToolMode(tdPencil4);
    tf->UpdateOptionView(true);
    QCoreApplication::processEvents();
    TAspectRotation* v = tf->FrameOptBrush()->FrameOptBrushImage()->AspRot();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->SupportDrop());
    const TRect& r = v->DropArrowRect();
    ASSERT_EQ(tf->PenNibPopup(), nullptr);
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, QPoint((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2));
    QCoreApplication::processEvents();
    EXPECT_NE(tf->PenNibPopup(), nullptr);
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, QPoint((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2));
    if (QWidget* m = QApplication::activePopupWidget()) m->close();
    QCoreApplication::processEvents();
}

} // namespace
