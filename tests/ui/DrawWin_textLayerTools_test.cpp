// What the other tools do over a text layer: the painting tools cannot
// paint it, and the pointer says so with the refusing cursor from the moment
// the tool is chosen; the press paints nothing. The tools that leave the
// layer's pixels alone keep their own cursors.
#include "document/Paper.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "app/MainForm.h"
#include "controls/cursors.h"
#include "document/Layer.h"
#include "mainWindowTest.h"
#include "palette/ToolForm.h"
#include "renderCheck.h"
#include "settings/appPrf.h"
#include "text/ui/fontWin2.h"
#include "view/DrawWin.h"

namespace {

class DrawWinTextLayerTools : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        CAppProfile& p = appProfile();
        p.mainWinMax = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        p.fontFace = "DejaVu Sans";
        p.fontPoint = 40;
        p.fontSpacing = p.fontLeading = 0;
        openForm();
    }

    // A new document whose active layer is a committed text "Ab".
    TDrawWindow* textDocument() {
        if (!form->createNewPaper(200, 120, "tools", false, 72)) return nullptr;
        TDrawWindow* w = form->AC();
        settle(w);
        useTool(tskFillText);
        w->updateEventProcs(false);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(w, 20, 60));
        if (!w->isTextEditing() || !w->FDlgFont) return nullptr;
        QTest::keyClicks(w, "Ab");
        w->FDlgFont->ButtonOK->click();
        settle(w);
        return w;
    }
};

} // namespace

TEST_F(DrawWinTextLayerTools, PaintingToolsShowTheRefusingCursorAndPaintNothing) {
    TDrawWindow* w = textDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.getActiveLayerData()->isTextLayer());
    BgrPicture before;
    ASSERT_TRUE(mergedPicture(P, before));

    const struct {
        TToolSubKind tool;
        bool refused;
    } cases[] = {
        {tskDrawLocus, true}, {tskDrawRectangle, true},    {tskFillRectangle, true},    {tskSeedFill, true},
        {tskGradient, true},  {tskSelectRectangle, false}, {tskSpuitForeground, false}, {tskFillText, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.tool));
        useTool(c.tool);
        // Chosen with the pointer already over the canvas: the cursor says
        // it before the pointer moves.
        if (c.refused) {
            EXPECT_EQ(w->FCursorNumber, int32_t(CR_NO));
        }
        move(w, at(w, 60, 50));
        if (c.refused) {
            EXPECT_EQ(w->FCursorNumber, int32_t(CR_NO));
            EXPECT_EQ(w->cursor().shape(), toolCursor(CR_NO).shape());
            drag(w, at(w, 30, 30), at(w, 150, 90));
            BgrPicture after;
            ASSERT_TRUE(mergedPicture(P, after));
            EXPECT_TRUE(after.bytes == before.bytes) << "nothing painted";
        } else {
            EXPECT_NE(w->FCursorNumber, int32_t(CR_NO));
        }
    }
}
