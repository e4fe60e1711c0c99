// Cut, copy and paste while a text is typed on the canvas, through the main
// window's Edit menu: characters cut from one text paste into another as the
// same characters, text another program put on the clipboard pastes as if
// typed (one undo step), copy leaves the text alone, nothing of it is
// recorded until the text is committed, and the recording of the committed
// texts replays to the same document. The menu's items follow the editor
// while it lives and the layers again after.
#include "document/Paper.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/mainActions.h"
#include "document/Layer.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "mainWindowTest.h"
#include "platform/VirtualKeys.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "text/fontTextEditor.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t W = 160, H = 90;

std::string utf8(const std::u16string& s) {
    return QString::fromStdU16String(s).toStdString();
}

uint64_t imageHash(const TMTC* img) {
    uint64_t h = 1469598103934665603ull;
    if (!img || !img->isEnable()) return h;
    h = (h ^ (uint64_t(img->m_dwWidth) << 32 | uint32_t(img->m_dwHeight))) * 1099511628211ull;
    for (int32_t y = 0; y < img->m_dwHeight; ++y)
        for (int32_t x = 0; x < img->m_dwWidth; ++x) h = (h ^ img->getColor(x, y)) * 1099511628211ull;
    return h;
}

std::u16string textOf(const TFontList& l) {
    std::u16string s;
    for (int32_t i = 0; i < l.Count(); ++i) s += l.getTextData(i)->FCharacter;
    return s;
}

// Every layer as the list shows and stores it, with its text and pixels.
std::string describe(TPaper& P) {
    std::ostringstream s;
    for (int32_t i = 0; i < P.getLayerCount(); ++i) {
        const CLayerData& l = *P.getLayerData(i);
        s << i << " type " << int(l.FLayerType) << " '" << l.title << "' at " << l.viewPos.x << ","
          << l.viewPos.y;
        if (l.FTextList) s << " text '" << utf8(textOf(*l.FTextList)) << "'";
        if (l.imageTC) s << " px " << layerHash(l);
        if (l.FLayerType == ltText) s << " glyphs " << imageHash(l.getTextImage(0));
        s << "\n";
    }
    return s.str();
}

class TextClipTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        appProfile().eventWait = 0;
        appProfile().presetPath = dir.path().string();
        QApplication::clipboard()->clear();
        openForm();
        ASSERT_TRUE(form->createNewPaper(W, H, "t", true, 72));
        w = form->AC();
        ASSERT_NE(w, nullptr);
        settle(w);
    }
    void TearDown() override {
        if (w && w->paper && w->paper->hasCustomTextEditor()) w->paper->destroyCustomTextEditor(false);
        form.reset();
        QApplication::clipboard()->clear();
        MainWindowTest::TearDown();
    }
    TPaper& paper() { return *w->paper; }
    TFontTextEditor& editor() { return *paper().customTextEditor(); }
    // A new text layer, active, with the editor open on it at pos.
    void startNewText(sPos pos) {
        ASSERT_TRUE(w->createTextLayer(LM_STD));
        paper().createCustomTextEditor(w, pos, sBox{0, 0, W, H}, nullptr, false, true);
        ASSERT_TRUE(w->isTextEditing());
    }
    // Characters typed on the keyboard: letters, digits, spaces and Enter.
    void type(const std::u16string& s) {
        for (char16_t c : s) {
            const int32_t key = c == u'\r'                 ? vk::RETURN
                                : c == u' '                ? vk::SPACE
                                : (c >= u'a' && c <= u'z') ? c - 32
                                                           : c;
            editor().keyDown(key, 0);
            editor().keyPress(c);
            editor().keyUp(key, 0);
        }
    }
    // As committing the editing does: the text drawn into its layer and
    // recorded, the editor gone.
    void commit() {
        TFontTextEditor& e = editor();
        sBox box = paper().getActiveLayerData()->FTextBox;
        ASSERT_TRUE(paper().eventDrawText(paper().ActiveLayer(), &e.textList(), e.dstPos(), box, true,
                                          e.isMakeTextLayer(), false));
        paper().destroyCustomTextEditor(true);
        settle(w);
    }
    uint32_t events() { return paper().recorder()->eventCnt; }
    bool enabled(eMainAction a) {
        form->updateAction(a);
        return form->action(a)->isEnabled();
    }

    TDrawWindow* w = nullptr;
};

// Characters cut from one text go into another as the same characters;
// neither the cut nor the paste is recorded, each committed text is one
// event, and the recording replays to the same texts and pixels.
TEST_F(TextClipTest, CutCharactersPasteIntoAnotherTextAndTheRecordingReplays) {
    const uint32_t start = events();
    startNewText({8, 30});
    type(u"Hello World");
    editor().setSelect(1, 7); // "ello Wo"
    const int32_t layers = paper().getLayerCount();
    form->action(ActEditCut)->trigger();
    EXPECT_EQ(editor().getText(), u"Hrld");
    EXPECT_EQ(QApplication::clipboard()->text().toStdU16String(), u"ello Wo");
    EXPECT_EQ(editor().getSelectCount(), 0);
    EXPECT_EQ(events(), start) << "the cut waits for the commit";
    EXPECT_EQ(paper().getLayerCount(), layers);
    commit();
    EXPECT_EQ(events(), start + 1);

    startNewText({8, 70});
    type(u"ab");
    editor().keyDown(vk::LEFT, 0); // the caret between a and b
    editor().keyUp(vk::LEFT, 0);
    form->action(ActEditPasteNew)->trigger();
    EXPECT_EQ(editor().getText(), u"aello Wob");
    EXPECT_EQ(events(), start + 1) << "the paste waits for the commit";
    EXPECT_EQ(paper().getLayerCount(), layers + 1) << "a paste into the text makes no layer";
    commit();
    EXPECT_EQ(events(), start + 2);
    ASSERT_EQ(paper().getLayerData(1)->FLayerType, ltText);
    ASSERT_EQ(paper().getLayerData(2)->FLayerType, ltText);
    EXPECT_EQ(textOf(*paper().getLayerData(1)->FTextList), u"Hrld");
    EXPECT_EQ(textOf(*paper().getLayerData(2)->FTextList), u"aello Wob");
    settle(w);
    w->StopMergeThread();

    const std::string recorded = describe(paper());
    const std::string file = dir.file("textclip.fze");
    ASSERT_TRUE(SaveEventFile(file, paper(), false, -1, -1, true));
    TDrawWindow* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, v, 200000));
    EXPECT_EQ(describe(*v->paper), recorded);
}

// Text from another program is typed in at the caret: line ends become the
// text's own, a tab a space, and a selection is replaced. One undo takes the
// whole paste back and nothing typed before it.
TEST_F(TextClipTest, PlainTextFromAnotherProgramPastesAsTypedTextInOneUndoStep) {
    struct Case {
        const char* what;
        QString clip;
        std::u16string typed;
        int32_t selFirst, selLast; // -1: no selection
        std::u16string after;
    };
    const std::vector<Case> cases{
        {"latin at the caret", "pq r", u"xy", -1, -1, u"xypq r"},
        {"Japanese", QString::fromUtf8("あい"), u"xy", -1, -1, u"xyあい"},
        {"Windows line ends", "a\r\nb", u"x", -1, -1, u"xa\r\nb"},
        {"Unix line ends", "a\nb", u"x", -1, -1, u"xa\r\nb"},
        {"a tab", "a\tb", u"", -1, -1, u"a b"},
        {"over a selection", "Q", u"abc", 1, 1, u"aQc"},
        {"several over a selection", "QRS", u"abcd", 1, 2, u"aQRSd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startNewText({6, 30});
        type(c.typed);
        if (c.selFirst >= 0) editor().setSelect(c.selFirst, c.selLast);
        QApplication::clipboard()->setText(c.clip);
        const int32_t undo = editor().getUndoCount();
        const uint32_t before = events();
        ASSERT_TRUE(enabled(ActEditPasteNew));
        form->action(ActEditPasteNew)->trigger();
        EXPECT_EQ(editor().getText(), c.after);
        EXPECT_EQ(events(), before);
        EXPECT_GT(editor().getUndoCount(), undo);
        ASSERT_TRUE(editor().undo());
        EXPECT_EQ(editor().getText(), c.typed);
        EXPECT_EQ(editor().getUndoCount(), undo) << "one step";
        paper().destroyCustomTextEditor(false);
    }
}

// What is pasted is typed: each character takes the editor's style and
// glyphs, so the committed text draws exactly as the same keys typed.
TEST_F(TextClipTest, PastedTextDrawsAsTheSameKeysTyped) {
    startNewText({10, 40});
    type(u"Ab 7");
    commit();
    const CLayerData& typed = *paper().getActiveLayerData();

    startNewText({10, 40});
    QApplication::clipboard()->setText("Ab 7");
    ASSERT_TRUE(w->doPasteText());
    commit();
    const CLayerData& pasted = *paper().getActiveLayerData();
    ASSERT_NE(&typed, &pasted);
    EXPECT_EQ(textOf(*pasted.FTextList), u"Ab 7");
    EXPECT_EQ(imageHash(pasted.getTextImage(0)), imageHash(typed.getTextImage(0)));
    EXPECT_EQ(layerHash(pasted), layerHash(typed));
    const TMTC* glyphs = pasted.getTextImage(0);
    ASSERT_NE(glyphs, nullptr);
    int32_t inked = 0;
    for (int32_t y = 0; y < glyphs->m_dwHeight; ++y)
        for (int32_t x = 0; x < glyphs->m_dwWidth; ++x) inked += glyphs->getColor(x, y) >> 24 ? 1 : 0;
    EXPECT_GT(inked, 20) << "the glyphs drew something";
}

// Copy puts the selected characters on the clipboard and leaves the text,
// its undo and the recording as they were; with nothing selected it leaves
// the clipboard alone.
TEST_F(TextClipTest, CopyLeavesTheTextAsItWas) {
    startNewText({6, 30});
    type(u"copy me");
    QApplication::clipboard()->setText("kept");
    ASSERT_TRUE(w->copyTextToClipboard());
    EXPECT_EQ(QApplication::clipboard()->text(), QString("kept")) << "nothing selected";

    editor().setSelect(5, 6);
    const int32_t undo = editor().getUndoCount();
    const uint32_t before = events();
    const int32_t layers = paper().getLayerCount();
    ASSERT_TRUE(enabled(ActEditCopyLayer));
    form->action(ActEditCopyLayer)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString("me"));
    EXPECT_EQ(editor().getText(), u"copy me");
    EXPECT_EQ(editor().getSelectCount(), 2) << "the selection stays";
    EXPECT_EQ(editor().getUndoCount(), undo);
    EXPECT_EQ(events(), before);
    EXPECT_EQ(paper().getLayerCount(), layers);
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasImage()) << "text only, no layer";
}

// A composition still being converted is taken into the text as it stands
// before the paste goes in after it, neither lost nor typed twice.
TEST_F(TextClipTest, APasteDuringACompositionKeepsTheComposedCharacters) {
    startNewText({6, 30});
    type(u"a");
    editor().startIME();
    editor().inputIME(u"かな");
    QApplication::clipboard()->setText("z");
    form->action(ActEditPasteNew)->trigger();
    EXPECT_EQ(editor().getText(), u"aかなz");
    EXPECT_FALSE(editor().isImeInputState());
    ASSERT_TRUE(editor().undo());
    EXPECT_EQ(editor().getText(), u"aかな") << "the paste is its own step";
}

// Without a text being edited the text commands refuse; with an empty
// clipboard or an empty selection cut and paste change nothing.
TEST_F(TextClipTest, TheTextCommandsRefuseWhatTheyCannotDo) {
    EXPECT_FALSE(w->isTextEditing());
    QApplication::clipboard()->setText("x");
    EXPECT_FALSE(w->doPasteText());
    EXPECT_FALSE(w->doCutText());
    EXPECT_FALSE(w->copyTextToClipboard());
    EXPECT_FALSE(w->redrawEditedText());

    startNewText({6, 30});
    type(u"abc");
    QApplication::clipboard()->setText("kept");
    EXPECT_FALSE(w->doCutText()) << "nothing selected";
    EXPECT_EQ(editor().getText(), u"abc");
    EXPECT_EQ(QApplication::clipboard()->text(), QString("kept"));
    QApplication::clipboard()->clear();
    EXPECT_FALSE(w->doPasteText());
    EXPECT_EQ(editor().getText(), u"abc");
}

// The Edit menu follows the editor while it lives: cut and copy with a
// selection, paste with text on the clipboard (an image alone pastes no
// layer), copy image not at all; once the editing ends the items act on
// the layers again.
TEST_F(TextClipTest, TheEditMenuFollowsTheEditorAndTheLayersAfter) {
    QImage img(5, 4, QImage::Format_ARGB32);
    img.fill(QColor(10, 200, 30, 255));
    QApplication::clipboard()->setImage(img);
    EXPECT_TRUE(enabled(ActEditCut));
    EXPECT_TRUE(enabled(ActEditCopyLayer));
    EXPECT_TRUE(enabled(ActEditCopyImage));
    EXPECT_TRUE(enabled(ActEditPasteNew));

    startNewText({6, 30});
    type(u"abc");
    struct State {
        const char* what;
        bool select, clipText;
        bool cut, copy, paste;
    };
    for (const State& s : std::vector<State>{{"no selection, an image", false, false, false, false, false},
                                             {"a selection, an image", true, false, true, true, false},
                                             {"no selection, text", false, true, false, false, true},
                                             {"a selection, text", true, true, true, true, true}}) {
        SCOPED_TRACE(s.what);
        if (s.select)
            editor().setSelect(0, 1);
        else
            editor().selectClear();
        if (s.clipText)
            QApplication::clipboard()->setText("t");
        else
            QApplication::clipboard()->setImage(img);
        EXPECT_EQ(enabled(ActEditCut), s.cut);
        EXPECT_EQ(enabled(ActEditCopyLayer), s.copy);
        EXPECT_EQ(enabled(ActEditPasteNew), s.paste);
        EXPECT_FALSE(enabled(ActEditCopyImage));
    }
    // An image alone pastes nothing while the text is typed.
    editor().selectClear();
    QApplication::clipboard()->setImage(img);
    const int32_t layers = paper().getLayerCount();
    form->executeAction(ActEditPasteNew);
    EXPECT_EQ(paper().getLayerCount(), layers);
    EXPECT_EQ(editor().getText(), u"abc");
    commit();

    // The layers again: paste makes a layer, cut clears the active one.
    EXPECT_TRUE(enabled(ActEditCopyImage));
    ASSERT_TRUE(enabled(ActEditPasteNew));
    form->action(ActEditPasteNew)->trigger();
    settle(w);
    EXPECT_EQ(paper().getLayerCount(), layers + 1);
    EXPECT_EQ(paper().getActiveLayerData()->FLayerType, ltRaster);
    form->executeAction(ActSelAll);
    const uint32_t before = events();
    ASSERT_TRUE(enabled(ActEditCut));
    form->action(ActEditCut)->trigger();
    settle(w);
    EXPECT_EQ(events(), before + 1) << "the layer cut is recorded";
    EXPECT_EQ(QApplication::clipboard()->text(), QString()) << "a layer, not text";
}

} // namespace
