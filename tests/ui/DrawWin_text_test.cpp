// Text typed on the canvas through the main window: the text tool opens a
// new or an existing text layer, keys and input-method compositions go to
// the editor before any shortcut, the end of the editing writes, records,
// restores or removes, and what the window draws over the text goes away
// when drawn again.
#include "palette/ToolForm.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/Paper_testSupport.h"
#include "document/mask2.h"
#include "events/evntMngr.h"
#include "image/dibSection.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/PlayDriver.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "text/fontTextEditor.h"
#include "text/ui/fontWin2.h"
#include "view/DrawWin.h"

namespace {

// A text layer's pixels, box, place and characters as one number.
uint64_t textLayerHash(const CLayerData& l) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    add(uint64_t(uint32_t(l.FTextBox.x)) << 32 | uint32_t(l.FTextBox.y));
    add(uint64_t(uint32_t(l.FTextBox.w)) << 32 | uint32_t(l.FTextBox.h));
    add(uint64_t(uint32_t(l.FTextDstPos.x)) << 32 | uint32_t(l.FTextDstPos.y));
    if (l.FTextList)
        for (int32_t i = 0; i < l.FTextList->Count(); ++i) add(l.FTextList->getTextData(i)->FCharacter);
    if (const TMTC* img = l.getTextImage(0))
        for (int32_t y = 0; y < img->m_dwHeight; ++y)
            for (int32_t x = 0; x < img->m_dwWidth; ++x) add(img->getColor(x, y));
    return h;
}

std::u16string textOf(const CLayerData& l) {
    std::u16string s;
    if (l.FTextList)
        for (int32_t i = 0; i < l.FTextList->Count(); ++i)
            s.push_back(l.FTextList->getTextData(i)->FCharacter);
    return s;
}

// Pixels of the flow image (the edited layer as shown) that are not
// transparent white.
int32_t inkedPixels(const TFlowImage& flow, const sBox& b) {
    int32_t n = 0;
    for (int32_t y = std::max(b.y, 0); y < std::min(b.y + b.h, flow.m_image->m_dwHeight); ++y)
        for (int32_t x = std::max(b.x, 0); x < std::min(b.x + b.w, flow.m_image->m_dwWidth); ++x)
            n += (flow.m_image->getColor(x, y) >> 24) != 0;
    return n;
}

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

class DrawWinText : public ::testing::Test {
protected:
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.BrushGhost = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        p.fontFace = "IPAGothic";
        p.fontPoint = 24;
        p.fontSpacing = p.fontLeading = 0;
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        ASSERT_TRUE(form->createNewPaper(200, 150, "text", true, 72));
        w = form->AC();
        ASSERT_NE(w, nullptr);
        settle();
        use(tdFillText);
    }
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
    }
    void settle() {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    void use(TToolDetail d) {
        form->toolForm()->ChangeToolMode(d);
        w->updateEventProcs(false);
        ASSERT_EQ(form->toolForm()->ToolMode(), d);
    }
    QPoint at(sFPos p) const {
        const sPos v = w->view.PaperPos2ViewPosInt(p, 0);
        return QPoint(v.x, v.y);
    }
    void clickAt(sFPos p) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(p)); }
    TPaper& P() { return *w->paper; }
    TFontTextEditor* editor() { return P().customTextEditor(); }
    // A text typed at p and committed with Escape; the index of its layer.
    int32_t typeText(sFPos p, const char* keys) {
        clickAt(p);
        EXPECT_TRUE(w->isTextEditing());
        QTest::keyClicks(w, keys);
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isTextEditing());
        settle();
        return P().ActiveLayer();
    }
    // The document's merged picture, made now.
    TMTC mergedImage() {
        w->StopMergeThread();
        TMergeStopGuard hold(P(), false);
        P().makeMergedImage();
        return TMTC(*P().VRAM());
    }
    std::vector<uint8_t> recording() {
        CEventMngr& src = *P().recorder();
        std::vector<uint8_t> bytes(src.curLength);
        EXPECT_EQ(src.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        return bytes;
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    std::unique_ptr<TMainForm> form;
    TDrawWindow* w = nullptr;
};

} // namespace

TEST_F(DrawWinText, AClickOnEmptyCanvasOpensANewTextLayerAndAClickOnATextOpensThatOne) {
    const int32_t before = P().getLayerCount();
    clickAt({40, 60});
    ASSERT_TRUE(w->isTextEditing());
    EXPECT_EQ(P().getLayerCount(), before + 1);
    EXPECT_TRUE(P().getActiveLayerData()->isTextLayer());
    ASSERT_NE(w->FDlgFont, nullptr);
    EXPECT_TRUE(w->FDlgFont->isVisible());
    EXPECT_EQ(editor()->dstPos(), (sPos{40, 60}));
    QTest::keyClicks(w, "Hi");
    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_FALSE(w->isTextEditing());
    EXPECT_EQ(w->FDlgFont, nullptr);
    settle();
    const int32_t idx = P().ActiveLayer();
    EXPECT_EQ(textOf(*P().getLayerData(idx)), u"Hi");

    // The bottom layer made active; a click inside the text's box opens
    // that layer, with no new one.
    P().EventLayerActive(w->getActiveFlow(), 0);
    const sBox b = P().getLayerData(idx)->FTextBox;
    clickAt({float(b.x + b.w / 2), float(b.y + b.h / 2)});
    ASSERT_TRUE(w->isTextEditing());
    EXPECT_EQ(P().getLayerCount(), before + 1);
    EXPECT_EQ(P().ActiveLayer(), idx);
    EXPECT_EQ(editor()->getText(), u"Hi");
    w->endTextEdit(false);
}

TEST_F(DrawWinText, AComposedCommitInsertsItsCharactersAndTheEndRecordsOneTextEvent) {
    clickAt({30, 50});
    ASSERT_TRUE(w->isTextEditing());
    sendComposition(w, QStringLiteral("あい"), QString());
    EXPECT_EQ(editor()->getText(), u"あい") << "the preedit is shown in the text itself";
    EXPECT_TRUE(editor()->checkImePrepared());
    sendComposition(w, QString(), QStringLiteral("あい"));
    EXPECT_EQ(editor()->getText(), u"あい");
    EXPECT_FALSE(editor()->checkImePrepared());
    EXPECT_EQ(editor()->textList().Count(), 2);

    const size_t beforeEnd = recording().size();
    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_FALSE(w->isTextEditing());
    settle();
    w->StopMergeThread();
    const std::vector<uint8_t> bytes = recording();
    EXPECT_GT(bytes.size(), beforeEnd);
    const int32_t idx = P().ActiveLayer();
    const uint64_t shown = textLayerHash(*P().getLayerData(idx));

    // Played into a fresh document: one text event, the same text layer.
    auto B = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    CEventMngr& m = *B->recorder();
    m.clearStore();
    ASSERT_EQ(m.writeDataEx(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
    m.curStatus = esPlaying;
    m.playTopPos = 0;
    ASSERT_TRUE(B->startPaintModeQS5());
    int32_t textEvents = 0;
    const SPlayDriverResult res =
        playAll(m, [&](const SEventHdr& h) { textEvents += h.group == 4 && h.code == 68; });
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(textEvents, 1);
    ASSERT_EQ(B->getLayerCount(), P().getLayerCount());
    ASSERT_TRUE(B->getLayerData(idx)->isTextLayer());
    EXPECT_EQ(textOf(*B->getLayerData(idx)), u"あい");
    EXPECT_EQ(textLayerHash(*B->getLayerData(idx)), shown);
}

TEST_F(DrawWinText, KeysGoToTheTextBeforeToolKeysButNotWithCtrlOrAlt) {
    // Without a text 'A' is the pencil's key.
    QTest::keyClick(w, Qt::Key_A);
    ASSERT_NE(form->toolForm()->ToolMode(), tdFillText);
    use(tdFillText);

    clickAt({20, 40});
    ASSERT_TRUE(w->isTextEditing());
    QTest::keyClicks(w, "aT");
    EXPECT_EQ(editor()->getText(), u"aT");
    EXPECT_EQ(form->toolForm()->ToolMode(), tdFillText);
    EXPECT_TRUE(w->isTextEditing());

    // Ctrl and Alt keys are left to the shortcuts.
    for (Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::AltModifier}) {
        QKeyEvent k(QEvent::KeyPress, Qt::Key_B, mod, QStringLiteral("b"));
        EXPECT_FALSE(w->textWndProc(k));
    }
    EXPECT_EQ(editor()->getText(), u"aT");

    // Delete draws the text again at once: the shown layer loses ink.
    QTest::keyClick(w, Qt::Key_Home);
    const TFlowImage& flow = *w->getActiveFlow();
    const sBox all{0, 0, 200, 150};
    const int32_t inked = inkedPixels(flow, all);
    ASSERT_GT(inked, 0);
    QTest::keyClick(w, Qt::Key_Delete);
    EXPECT_EQ(editor()->getText(), u"T");
    const int32_t after = inkedPixels(flow, all);
    EXPECT_GT(after, 0);
    EXPECT_LT(after, inked);

    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isTextEditing());
    EXPECT_EQ(textOf(*P().getActiveLayerData()), u"T");
}

TEST_F(DrawWinText, EndingRemovesAnEmptyNewTextAndCancelGivesTheOldTextBack) {
    const int32_t count = P().getLayerCount();
    const int32_t active = P().ActiveLayer();
    clickAt({50, 50});
    ASSERT_EQ(P().getLayerCount(), count + 1);
    w->endTextEdit(true);
    EXPECT_FALSE(w->isTextEditing());
    EXPECT_EQ(P().getLayerCount(), count);
    EXPECT_EQ(P().ActiveLayer(), active);

    // Cancelling a new text removes its layer as well.
    clickAt({50, 50});
    QTest::keyClicks(w, "xy");
    w->endTextEdit(false);
    EXPECT_EQ(P().getLayerCount(), count);

    const int32_t idx = typeText({30, 60}, "old");
    const uint64_t was = textLayerHash(*P().getLayerData(idx));
    const sBox b = P().getLayerData(idx)->FTextBox;
    clickAt({float(b.x + 2), float(b.y + b.h / 2)});
    ASSERT_TRUE(w->isTextEditing());
    QTest::keyClicks(w, "new");
    ASSERT_NE(editor()->getText(), u"old");
    w->endTextEdit(false);
    settle();
    EXPECT_EQ(P().getLayerCount(), count + 1);
    EXPECT_EQ(textOf(*P().getLayerData(idx)), u"old");
    EXPECT_EQ(textLayerHash(*P().getLayerData(idx)), was);
}

// An empty text whose layer may not go (here the only layer left) ends
// whole: the editor is freed, the font window closes and the panes are the
// user's again, and the empty layer stays.
TEST_F(DrawWinText, AnEmptyTextWhoseLayerMayNotBeRemovedStillEndsTheEditing) {
    clickAt({50, 50});
    ASSERT_TRUE(w->isTextEditing());
    const int32_t text = P().ActiveLayer();
    // The other layer goes from under the text, unrecorded.
    ASSERT_TRUE(P().EventLayerDelete(w->getActiveFlow(), text == 0 ? 1 : 0, false));
    P().EventLayerActive(w->getActiveFlow(), 0);
    ASSERT_EQ(P().getLayerCount(), 1);
    ASSERT_FALSE(P().CanLayerDelete());
    w->endTextEdit(true);
    EXPECT_FALSE(w->isTextEditing());
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(w->FDlgFont, nullptr);
    EXPECT_EQ(P().getLayerCount(), 1);
    // Keys are not swallowed any more: 'A' switches to the pencil again.
    QTest::keyClick(w, Qt::Key_A);
    EXPECT_NE(form->toolForm()->ToolMode(), tdFillText);
}

TEST_F(DrawWinText, TheOtherTextToolKeepsTheEditingAndAnyOtherToolWritesTheText) {
    clickAt({30, 40});
    QTest::keyClicks(w, "ab");
    use(tdSelectText);
    EXPECT_TRUE(w->isTextEditing());
    use(tdFillText);
    EXPECT_TRUE(w->isTextEditing());
    EXPECT_EQ(editor()->getText(), u"ab");
    use(tdPencil5);
    EXPECT_FALSE(w->isTextEditing());
    settle();
    EXPECT_TRUE(P().getActiveLayerData()->isTextLayer());
    EXPECT_EQ(textOf(*P().getActiveLayerData()), u"ab");
}

TEST_F(DrawWinText, ADragOffTheTextMovesTheBoxAndOverItSelectsCharacters) {
    clickAt({30, 60});
    QTest::keyClicks(w, "abcd");
    const sRect r = editor()->displayRect();
    ASSERT_GT(r.x1, r.x0);
    const sPos origin = editor()->dstPos();

    // Over the characters: the text caret, and a drag selects.
    const QPoint in = at({float(r.x0 + 1), float((r.y0 + r.y1) / 2)});
    QTest::mouseMove(w, in);
    EXPECT_EQ(w->FCursorNumber, 27);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, in);
    QTest::mouseMove(w, at({float(r.x1 - 1), float((r.y0 + r.y1) / 2)}));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at({float(r.x1 - 1), float((r.y0 + r.y1) / 2)}));
    EXPECT_GE(editor()->getSelectCount(), 2);
    EXPECT_EQ(editor()->dstPos(), origin);

    // Off them: the arrow cursor, and a drag carries the whole box.
    const QPoint out = at({float(r.x1 + 20), float(r.y1 + 20)});
    QTest::mouseMove(w, out);
    EXPECT_EQ(w->FCursorNumber, 26);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, out);
    QTest::mouseMove(w, out + QPoint(7, 5));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, out + QPoint(7, 5));
    const float z = w->view.GetZoomLevel();
    EXPECT_EQ(editor()->dstPos(), (sPos{origin.x + int32_t(7 / z), origin.y + int32_t(5 / z)}));

    // A double click off the box selects nothing; on it, everything.
    editor()->selectClear();
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, out);
    EXPECT_EQ(editor()->getSelectCount(), 0);
    const sRect moved = editor()->displayRect();
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier,
                       at({float(moved.x0 + 1), float((moved.y0 + moved.y1) / 2)}));
    EXPECT_EQ(editor()->getSelectCount(), 4);
    w->endTextEdit(true);
}

TEST_F(DrawWinText, ATextLayerInsideAHiddenSetIsNotFound) {
    const int32_t idx = typeText({30, 60}, "set");
    const sBox b = P().getLayerData(idx)->FTextBox;
    const sPos inside{b.x + b.w / 2, b.y + b.h / 2};
    int32_t found = -1;
    ASSERT_TRUE(w->findTextLayerAt(inside, found));
    EXPECT_EQ(found, idx);
    EXPECT_FALSE(w->findTextLayerAt(sPos{b.x + b.w, b.y}, found)) << "the right edge is outside";

    ASSERT_TRUE(w->doLayersetCreateFromSelectedLayers(false));
    int32_t end = -1;
    for (int32_t i = 0; i < P().getLayerCount(); ++i)
        if (P().getLayerData(i)->FLayerType == ltSetEnd) end = i;
    ASSERT_GE(end, 0);
    ASSERT_TRUE(w->findTextLayerAt(inside, found)) << "a shown set shows its text";
    ASSERT_TRUE(w->doLayerVisible(end, false, false, false));
    EXPECT_FALSE(w->findTextLayerAt(inside, found));
}

TEST_F(DrawWinText, OverlaysDrawnTwiceLeaveTheViewAsItWas) {
    clickAt({30, 60});
    QTest::keyClicks(w, "abc");
    editor()->setSelect(0, 1);
    sendComposition(w, QStringLiteral("か"), QString());
    QCoreApplication::processEvents();
    const sBox all{0, 0, w->view.FViewportSize.x, w->view.FViewportSize.y};
    TTC& vram = w->FViewCache.vram();
    const TMTC before(vram);
    w->drawTextOverlays(all);
    int32_t changed = 0;
    for (int32_t y = 0; y < vram.m_dwHeight; ++y)
        for (int32_t x = 0; x < vram.m_dwWidth; ++x) {
            const uint32_t a = before.getColor(x, y), b = vram.getColor(x, y);
            if (a == b) continue;
            ++changed;
            // Colour only, alpha never.
            ASSERT_EQ(a >> 24, b >> 24);
        }
    EXPECT_GT(changed, 0);
    w->drawTextOverlays(all);
    for (int32_t y = 0; y < vram.m_dwHeight; ++y)
        for (int32_t x = 0; x < vram.m_dwWidth; ++x) ASSERT_EQ(vram.getColor(x, y), before.getColor(x, y));
    w->endTextEdit(false);
}

TEST_F(DrawWinText, VerticalTextComposesInTheAtFaceTurned270Degrees) {
    const std::u16string face = w->font().family().toStdU16String();
    for (bool vert : {false, true}) {
        SCOPED_TRACE(vert);
        clickAt({60, 40});
        ASSERT_TRUE(w->isTextEditing());
        editor()->changeVert(vert, true);
        sendComposition(w, QStringLiteral("た"), QString());
        EXPECT_EQ(w->FImeFont.faceName, vert ? u"@" + face : face);
        EXPECT_EQ(w->FImeFont.escapement, vert ? 2700 : 0);
        EXPECT_EQ(w->FImeFont.height, -21);
        EXPECT_EQ(w->FImeFont.quality, 4);
        const QFont asked = static_cast<QWidget*>(w)->inputMethodQuery(Qt::ImFont).value<QFont>();
        EXPECT_EQ(asked.family().toStdU16String(), w->FImeFont.faceName);
        sendComposition(w, QString(), QStringLiteral("た"));
        EXPECT_EQ(w->FImeFont.escapement, 0) << "the composition font is given back";
        w->endTextEdit(false);
    }
}

// Key T chooses the text tool and, pressed again, its selection variant. A
// click with that opens the editor for a text that ends as a selection:
// while it is typed the paper lies under a red shade with the characters
// lighter through it, and the commit makes the selection from the glyphs,
// with no layer, and gives the view back.
TEST_F(DrawWinText, KeyTAgainTypesATextThatBecomesASelection) {
    appProfile().ToolFindNext = true;
    use(tdPencil5);
    QTest::keyClick(w, Qt::Key_T);
    EXPECT_EQ(form->toolForm()->ToolMode(), tdFillText);
    QTest::keyClick(w, Qt::Key_T);
    ASSERT_EQ(form->toolForm()->ToolMode(), tdSelectText);

    const int32_t layers = P().getLayerCount(), active = P().ActiveLayer();
    const sPos far{180, 135};
    const uint32_t farBefore = mergedImage().getColor(far.x, far.y);
    clickAt({40, 60});
    ASSERT_TRUE(w->isTextEditing());
    EXPECT_TRUE(editor()->textList().FMask);
    EXPECT_EQ(P().getLayerCount(), layers) << "a selection text makes no layer";
    ASSERT_NE(w->FDlgFont, nullptr);
    QTest::keyClicks(w, "Hi");
    EXPECT_EQ(editor()->getText(), u"Hi");
    settle();

    // The shade, checked against the glyph masks the text was drawn into:
    // red at 0x88 where no glyph lies, white at the glyph's coverage over it.
    const TFlowImage& flow = *w->getActiveFlow();
    const TMTC shown = mergedImage();
    const sRect r = editor()->displayRect();
    ASSERT_GT(r.x1, r.x0);
    std::vector<sPos> solid;
    int32_t glyphPixels = 0;
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const uint32_t m = flow.m_alpha->getColor(x + flow.viewPos.x, y + flow.viewPos.y);
            // White over red by the coverage: green and blue rise from 0.
            const uint32_t g = (0 * (255 - m) + 255 * m) / 255;
            ASSERT_EQ(shown.getColor(x, y), 0x88FF0000u | g << 8 | g) << x << "," << y;
            glyphPixels += m > 0;
            if (m == 255) solid.push_back(sPos{x, y});
        }
    EXPECT_GT(glyphPixels, 20);
    ASSERT_FALSE(solid.empty());
    EXPECT_EQ(shown.getColor(far.x, far.y), 0x88FF0000u);

    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_FALSE(w->isTextEditing());
    settle();
    EXPECT_EQ(P().getLayerCount(), layers);
    EXPECT_EQ(P().ActiveLayer(), active);
    EXPECT_FALSE(P().getActiveLayerData()->isTextLayer());
    EXPECT_EQ(mergedImage().getColor(far.x, far.y), farBefore) << "the shade goes with the editing";
    ASSERT_TRUE(P().hasActiveMaskImage());
    const CMaskData& mask = *P().getActiveMaskData();
    auto selected = [&](sPos p) {
        return mask.maskTC->pixelGet2(p.x + mask.viewPos.x, p.y + mask.viewPos.y);
    };
    for (const sPos& p : solid) ASSERT_EQ(selected(p), 255u) << p.x << "," << p.y;
    EXPECT_EQ(selected(far), 0u);
}

// Cancelling a selection text leaves the selection as it was and the view
// without its shade.
TEST_F(DrawWinText, ACancelledSelectionTextLeavesNoTrace) {
    use(tdSelectText);
    const TMTC before = mergedImage();
    const bool hadMask = P().hasActiveMaskImage();
    clickAt({30, 40});
    ASSERT_TRUE(w->isTextEditing());
    QTest::keyClicks(w, "xy");
    w->endTextEdit(false);
    settle();
    EXPECT_EQ(P().hasActiveMaskImage(), hadMask);
    const TMTC after = mergedImage();
    for (int32_t y = 0; y < after.m_dwHeight; ++y)
        for (int32_t x = 0; x < after.m_dwWidth; ++x) ASSERT_EQ(after.getColor(x, y), before.getColor(x, y));
}

// The editor keeps the box its text was last drawn in: once an opened text
// has grown, a drag across it reaches the characters it grew by.
TEST_F(DrawWinText, ADragReachesTheCharactersAnOpenedTextGrewBy) {
    const int32_t idx = typeText({20, 60}, "ab");
    const sBox old = P().getLayerData(idx)->FTextBox;
    clickAt({float(old.x + 1), float(old.y + old.h / 2)});
    ASSERT_TRUE(w->isTextEditing());
    QTest::keyClick(w, Qt::Key_End);
    QTest::keyClicks(w, "cdefgh");
    ASSERT_EQ(editor()->getText(), u"abcdefgh");
    const sRect r = editor()->displayRect();
    const sBox kept = editor()->renderBox();
    ASSERT_GT(r.x1, old.x + old.w + 20) << "the text grew to the right";
    EXPECT_GE(kept.x + kept.w, r.x1);

    const float mid = float((r.y0 + r.y1) / 2);
    const QPoint from = at({float(r.x0), mid}), to = at({float(r.x1 - 1), mid});
    QTest::mouseMove(w, from);
    ASSERT_EQ(w->FCursorNumber, 27);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(editor()->getSelectCount(), 8);

    QTest::keyClick(w, Qt::Key_Escape);
    settle();
    int32_t found = -1;
    EXPECT_TRUE(w->findTextLayerAt(sPos{r.x1 - 2, int32_t(mid)}, found));
    EXPECT_EQ(found, idx);
}

// After a paste the font window shows the style at the caret, the pasted
// characters' own, and typing goes on in it, as after typed characters.
TEST_F(DrawWinText, APasteShowsTheStyleAtTheCaretInTheFontWindow) {
    clickAt({20, 60});
    ASSERT_TRUE(w->isTextEditing());
    TFontWindow2& fw = *w->FDlgFont;
    fw.NumMngrSize.setValue(40);
    QTest::keyClicks(w, "ab");
    editor()->selectAll();
    ASSERT_TRUE(w->copyTextToClipboard());
    QTest::keyClick(w, Qt::Key_End);
    fw.NumMngrSize.setValue(12);
    QTest::keyClicks(w, "c");
    ASSERT_EQ(editor()->textList().getTextData(2)->FFontData.size, 12);
    ASSERT_EQ(int32_t(fw.NumMngrSize.Value()), 12);

    ASSERT_TRUE(w->doPasteText());
    ASSERT_EQ(editor()->getText(), u"abcab");
    EXPECT_EQ(int32_t(fw.NumMngrSize.Value()), 40);
    QTest::keyClicks(w, "d");
    EXPECT_EQ(editor()->textList().getTextData(5)->FFontData.size, 40);
    w->endTextEdit(false);
    QApplication::clipboard()->clear();
}
