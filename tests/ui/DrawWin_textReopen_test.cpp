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
#include <vector>

#include "app/MainForm.h"
#include "controls/ItemPicker.h"
#include "document/Layer.h"
#include "events/evntFile.h"
#include "events/renderOut.h"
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

// The ink of a picture and the column its ink leans on in the upper and
// the lower half of the rows that have ink.
struct SInk {
    double sum = 0, lean = 0;
};

SInk inkOf(const BgrPicture& p) {
    SInk ink;
    int32_t top = p.h, bottom = -1;
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x)
            if (p.bytes[size_t(y * p.w + x) * 3] != 255) top = std::min(top, y), bottom = std::max(bottom, y);
    double upper = 0, lower = 0, upperX = 0, lowerX = 0;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = 0; x < p.w; ++x) {
            const double v = 255 - p.bytes[size_t(y * p.w + x) * 3];
            ink.sum += v;
            (y < (top + bottom) / 2 ? upper : lower) += v;
            (y < (top + bottom) / 2 ? upperX : lowerX) += v * x;
        }
    ink.lean = upper > 0 && lower > 0 ? upperX / upper - lowerX / lower : 0;
    return ink;
}

} // namespace

// Bold and italic chosen with the font window's buttons for a face that has
// neither (the IPA gothic): bold is visibly bolder, italic leans right with
// the same ink. The saved document opens to the same bytes, and the batch
// render of its recording gives them too.
TEST_F(DrawWinTextReopen, SyntheticBoldAndItalicSurviveTheReopenAndTheRender) {
    const struct {
        const char* name;
        bool bold, italic;
    } styles[] = {{"plain", false, false}, {"bold", true, false}, {"italic", false, true}};
    std::vector<SInk> inks;
    for (const auto& st : styles) {
        SCOPED_TRACE(st.name);
        ASSERT_TRUE(form->createNewPaper(360, 220, st.name, false, 72));
        TDrawWindow* w = form->AC();
        ASSERT_NE(w, nullptr);
        settle(w);
        TPaper& P = *w->paper;
        useTool(tskFillText);
        w->updateEventProcs(false);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(w, 20.0f, 110.0f));
        ASSERT_TRUE(w->isTextEditing());
        TFontWindow2& fw = *w->FDlgFont;
        // The window opens with the style it was left with.
        if (fw.FBtnBold->GetDown() != st.bold) QTest::mouseClick(fw.FBtnBold, Qt::LeftButton);
        if (fw.FBtnItalic->GetDown() != st.italic) QTest::mouseClick(fw.FBtnItalic, Qt::LeftButton);
        ASSERT_EQ(fw.FBtnBold->GetDown(), st.bold);
        ASSERT_EQ(fw.FBtnItalic->GetDown(), st.italic);
        compose(w, QStringLiteral("漫画あ"));
        fw.ButtonOK->click();
        ASSERT_FALSE(w->isTextEditing());
        settle(w);
        const CLayerData& text = *P.getActiveLayerData();
        ASSERT_TRUE(text.isTextLayer());
        ASSERT_GT(text.FTextList->Count(), 0);
        EXPECT_EQ((text.FTextList->getTextData(0)->FFontData.style & FONT_BOLD) != 0, st.bold);
        EXPECT_EQ((text.FTextList->getTextData(0)->FFontData.style & FONT_ITALIC) != 0, st.italic);

        BgrPicture saved;
        ASSERT_TRUE(mergedPicture(P, saved));
        inks.push_back(inkOf(saved));

        const std::string path = dir.file(std::string(st.name) + ".qsi");
        ASSERT_TRUE(w->savePaper(path, true));
        TDrawWindow* back = form->openFile(path);
        ASSERT_NE(back, nullptr);
        settle(back);
        BgrPicture opened;
        ASSERT_TRUE(mergedPicture(*back->paper, opened));
        EXPECT_TRUE(opened.bytes == saved.bytes) << "the reopened document differs";

        const std::string fze = dir.file(std::string(st.name) + ".fze");
        ASSERT_TRUE(SaveEventFile(fze, P, false, -1, -1, true));
        expectRenderedPicture(dir, fze, saved);
    }
    ASSERT_EQ(inks.size(), 3u);
    EXPECT_GT(inks[1].sum, inks[0].sum * 1.2) << "bold is visibly bolder";
    EXPECT_NEAR(inks[2].sum / inks[0].sum, 1.0, 0.03) << "italic has the same ink";
    EXPECT_GT(inks[2].lean - inks[0].lean, 3.0) << "italic leans to the right";
}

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
