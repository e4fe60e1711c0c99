// Text typed on the canvas end to end: the text tool chosen by its key, a
// click, typed letters and an input-method composition, the commit; the
// saved event file rendered by the program in another process gives the
// document's own merged picture, byte for byte.
#include "document/Paper.h"

#include <QInputMethodEvent>
#include <QTest>
#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "app/renderRun.h"
#include "document/Layer.h"
#include "events/evntFile.h"
#include "events/renderOut.h"
#include "mainWindowTest.h"
#include "palette/ToolForm.h"
#include "renderCheck.h"
#include "settings/appPrf.h"
#include "text/fontTextEditor.h"
#include "view/DrawWin.h"

namespace {

void sendComposition(QWidget* w, const QString& preedit, const QString& commit) {
    QList<QInputMethodEvent::Attribute> attrs;
    if (!preedit.isEmpty()) {
        QTextCharFormat f;
        f.setFontUnderline(true);
        attrs << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, int(preedit.size()), f);
    }
    QInputMethodEvent e(preedit, attrs);
    if (!commit.isEmpty()) e.setCommitString(commit);
    QCoreApplication::sendEvent(w, &e);
}

class DrawWinTextRender : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        CAppProfile& p = appProfile();
        p.mainWinMax = false;
        p.eventWait = 0;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        p.fontFace = "IPAGothic";
        p.fontPoint = 20;
        p.fontSpacing = p.fontLeading = 0;
        openForm();
    }
};

} // namespace

TEST_F(DrawWinTextRender, TypedAndComposedTextRendersToTheSameBytes) {
    ASSERT_TRUE(form->createNewPaper(160, 90, "typed", false, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    settle(w);
    TPaper& P = *w->paper;
    const int32_t layers = P.getLayerCount();

    QTest::keyClick(w, Qt::Key_T);
    ASSERT_EQ(form->toolForm()->ToolMode(), tdFillText);
    w->updateEventProcs(false);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(w, 12, 30));
    ASSERT_TRUE(w->isTextEditing());
    QTest::keyClicks(w, "Hello");
    sendComposition(w, QStringLiteral("あい"), QString());
    sendComposition(w, QString(), QStringLiteral("あい"));
    ASSERT_EQ(P.customTextEditor()->getText(), u"Helloあい");
    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_FALSE(w->isTextEditing());
    settle(w);
    w->StopMergeThread();
    ASSERT_EQ(P.getLayerCount(), layers + 1);
    ASSERT_TRUE(P.getActiveLayerData()->isTextLayer());

    BgrPicture expected;
    ASSERT_TRUE(mergedPicture(P, expected));
    // Paper white and the black glyphs with their smoothed edges.
    EXPECT_GE(colourCount(expected), 3u);

    const std::string file = dir.file("typed.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    expectRenderedPicture(dir, file, expected);
}
