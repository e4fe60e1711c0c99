// A text typed on the canvas, saved as a native document and opened again:
// the reopened document shows exactly what was saved, byte for byte, for
// horizontal and for vertical text, and opening it leaves it unmodified.
#include "document/Paper.h"

#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>
#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/MainForm.h"
#include "controls/ItemPicker.h"
#include "document/Layer.h"
#include "mainWindowTest.h"
#include "palette/ToolForm.h"
#include "renderCheck.h"
#include "settings/appPrf.h"
#include "text/fontTextEditor.h"
#include "text/ui/fontWin2.h"
#include "view/DrawWin.h"

namespace {

void compose(QWidget* w, const QString& text) {
    QList<QInputMethodEvent::Attribute> attrs;
    QTextCharFormat f;
    f.setFontUnderline(true);
    attrs << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, int(text.size()), f);
    QInputMethodEvent pre(text, attrs);
    QCoreApplication::sendEvent(w, &pre);
    QInputMethodEvent done(QString(), {});
    done.setCommitString(text);
    QCoreApplication::sendEvent(w, &done);
}

// Pixels of the picture that are not paper white.
size_t inked(const BgrPicture& p) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < p.bytes.size(); i += 3)
        n += p.bytes[i] != 255 || p.bytes[i + 1] != 255 || p.bytes[i + 2] != 255;
    return n;
}

class DrawWinTextReopen : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        CAppProfile& p = appProfile();
        p.mainWinMax = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        p.fontFace = "IPAGothic";
        p.fontPoint = 72;
        p.fontSpacing = p.fontLeading = 0;
        p.fontBold = p.fontItalic = false;
        openForm();
    }
};

} // namespace

TEST_F(DrawWinTextReopen, ASavedTextLayerOpensAsItWasSaved) {
    struct Case {
        const char* name;
        bool vertical;
        int32_t x, y; // where the text is placed
    } cases[] = {{"horizontal", false, 10, 90}, {"vertical", true, 250, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(form->createNewPaper(320, 420, "reopen", false, 72));
        TDrawWindow* w = form->AC();
        ASSERT_NE(w, nullptr);
        settle(w);
        TPaper& P = *w->paper;

        useTool(tskFillText);
        w->updateEventProcs(false);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(w, float(c.x), float(c.y)));
        ASSERT_TRUE(w->isTextEditing());
        ASSERT_NE(w->FDlgFont, nullptr);
        if (c.vertical) {
            w->FDlgFont->FBtnVert->SetDown(true);
            w->FDlgFont->StyleClick(w->FDlgFont->FBtnVert);
        }
        compose(w, QStringLiteral("こんにちは漫画"));
        ASSERT_EQ(P.customTextEditor()->getText(), u"こんにちは漫画");
        w->FDlgFont->ButtonOK->click();
        ASSERT_FALSE(w->isTextEditing());
        settle(w);
        const CLayerData& text = *P.getActiveLayerData();
        ASSERT_TRUE(text.isTextLayer());
        ASSERT_EQ(text.FTextList->FVert, c.vertical);

        BgrPicture saved;
        ASSERT_TRUE(mergedPicture(P, saved));
        // Seven glyphs of a 96-pixel em leave a good deal of ink.
        ASSERT_GT(inked(saved), 7u * 400u);

        const std::string path = dir.file(std::string(c.name) + ".qsi");
        ASSERT_TRUE(w->savePaper(path, true));
        const std::string copy = dir.file(std::string("copy-") + c.name + ".qsi");
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        TDrawWindow* back = form->openFile(copy);
        ASSERT_NE(back, nullptr);
        settle(back);
        TPaper& B = *back->paper;
        EXPECT_FALSE(B.isModified());
        const CLayerData& reopened = *B.getLayerData(B.getLayerCount() - 1);
        ASSERT_TRUE(reopened.isTextLayer());
        EXPECT_EQ(reopened.FTextBox.x, text.FTextBox.x);
        EXPECT_EQ(reopened.FTextBox.y, text.FTextBox.y);
        EXPECT_EQ(reopened.FTextBox.w, text.FTextBox.w);
        EXPECT_EQ(reopened.FTextBox.h, text.FTextBox.h);

        BgrPicture opened;
        ASSERT_TRUE(mergedPicture(B, opened));
        ASSERT_EQ(opened.w, saved.w);
        ASSERT_EQ(opened.h, saved.h);
        EXPECT_TRUE(opened.bytes == saved.bytes) << inked(opened) << " inked pixels against " << inked(saved);
    }
}

// A size in points is one of the font's own pixels per inch (the platform's
// 96), whatever the document's resolution: 72 points give a 96-pixel em in
// a 72-dpi and in a 350-dpi document alike, as stored texts and recordings
// measured it.
TEST_F(DrawWinTextReopen, PointsDoNotFollowTheDocumentsResolution) {
    for (const int32_t dpi : {72, 350}) {
        SCOPED_TRACE(dpi);
        ASSERT_TRUE(form->createNewPaper(200, 160, "size", false, dpi));
        TDrawWindow* w = form->AC();
        ASSERT_NE(w, nullptr);
        settle(w);
        ASSERT_EQ(w->paper->paperDPI(), dpi);
        useTool(tskFillText);
        w->updateEventProcs(false);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(w, 20, 100));
        ASSERT_TRUE(w->isTextEditing());
        compose(w, QStringLiteral("漫"));
        const TFontList& list = w->paper->customTextEditor()->textList();
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.getTextData(0)->FFontData.size, 72);
        const TEXTMETRICW& tm = list.getTextData(0)->FFontData.FTextInfo;
        EXPECT_EQ(tm.tmAscent + tm.tmDescent - tm.tmInternalLeading, 96) << "the em";
        w->FDlgFont->ButtonCancel->click();
        ASSERT_FALSE(w->isTextEditing());
    }
}
