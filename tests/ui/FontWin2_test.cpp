// The font window beside a text typed on the canvas: remembered values,
// the size model, what it shows of a selection, its alignment buttons and
// the keys of its cancel and default buttons.
#include "text/ui/fontWin2.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <vector>

#include "controls/ItemPicker.h"
#include "settings/appPrf.h"
#include "text/FontContext.h"
#include "text/fontUty2.h"

namespace {

// The font settings of the process-wide profile, put back after each test.
class FontWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const CAppProfile& p = appProfile();
        // The braces fill Saved in its declaration order. Point, charset, spacing and leading
        // share one type, so swapping two of them here would still compile and put back wrong
        // settings.
        saved = {p.fontFace,    p.fontPoint, p.fontCharset, p.fontSpacing,
                 p.fontLeading, p.fontBold,  p.fontItalic};
        savedPos = p.fontDlgPos;
        savedSize = p.fontDlgSize;
    }
    void TearDown() override {
        CAppProfile& p = appProfile();
        p.fontFace = saved.face;
        p.fontPoint = saved.point;
        p.fontCharset = saved.charset;
        p.fontSpacing = saved.spacing;
        p.fontLeading = saved.leading;
        p.fontBold = saved.bold;
        p.fontItalic = saved.italic;
        p.fontDlgPos = savedPos;
        p.fontDlgSize = savedSize;
    }
    // Call this before building a window, because the window takes these values when it is
    // constructed. Spacing 3, leading -4 and bold without italic are distinct enough for a
    // mixed-up field to show in the checks.
    void remember(const char* face, int32_t point) {
        CAppProfile& p = appProfile();
        p.fontFace = face;
        p.fontPoint = point;
        p.fontCharset = 1;
        p.fontSpacing = 3;
        p.fontLeading = -4;
        p.fontBold = true;
        p.fontItalic = false;
    }
    struct Saved {
        std::string face;
        int32_t point, charset, spacing, leading;
        bool bold, italic;
    } saved;
    TPointI savedPos;
    TSizeI savedSize;
};

struct Typed {
    TFontTextEditor e{nullptr, true, false, nullptr, sBox{0, 0, 500, 500}, sPos{10, 50}};
    int redraws = 0;
    // Both callbacks hold the address of this object, so it must stay where it is for as long as
    // the window may call them.
    void bind(TFontWindow2& w) {
        w.EditorOf = [this] { return &e; };
        w.OnRedraw = [this] { ++redraws; };
    }
};

TEST_F(FontWindow, AFaceNoLongerInstalledOpensWithTheFallback) {
    remember("No Such Face 77", 20);
    TFontWindow2 w;
    // The expected name goes through resolvedFamily because the system may serve the fallback
    // under another family name. Only the face is replaced: size, spacing and bold still come from
    // the remembered values.
    EXPECT_EQ(w.faceName(), fontContext::resolvedFamily(FALLBACK_FACE));
    EXPECT_EQ(w.pointNum(), 20);
    EXPECT_EQ(w.spacing(), 3);
    EXPECT_TRUE(w.FBtnBold->GetDown());
    remember("DejaVu Sans", 20);
    TFontWindow2 w2;
    EXPECT_EQ(w2.faceName(), "DejaVu Sans");
    EXPECT_EQ(w2.cmbBoxFaceName->currentText().toStdString(), "DejaVu Sans");
}

TEST_F(FontWindow, SizesAreWholePointsFrom1To999) {
    remember("DejaVu Sans", 12);
    TFontWindow2 w;
    Typed t;
    t.bind(w);
    // The fraction is cut, not rounded: 12.7 gives 12 where rounding would give 13, and the editor
    // gets the same whole number.
    w.NumMngrSize.SetString(nullptr, "12.7");
    EXPECT_EQ(w.pointNum(), 12);
    EXPECT_EQ(t.e.fontSize(), 12);
    // Values outside the range are clamped rather than refused, so 5000 becomes 999 and -3 becomes
    // 1.
    w.NumMngrSize.setValue(5000);
    EXPECT_EQ(w.pointNum(), 999);
    w.NumMngrSize.setValue(-3);
    EXPECT_EQ(w.pointNum(), 1);
    EXPECT_GT(t.redraws, 0);
}

TEST_F(FontWindow, AMixedBoldSelectionShowsBoldUpAndChangesNothing) {
    remember("DejaVu Sans", 12);
    TFontWindow2 w;
    Typed t;
    t.bind(w);
    w.initParam();
    for (char16_t c : std::u16string(u"ab")) {
        t.e.keyDown('A', 0);
        t.e.keyPress(c);
    }
    // Both ends of a selection are included: (0, 0) is the first character, (1, 1) the second and
    // (0, 1) both. That leaves "a" bold and "b" plain.
    t.e.setSelect(0, 0);
    t.e.changeBold(true, true);
    t.e.setSelect(1, 1);
    t.e.changeBold(false, true);
    t.e.setSelect(0, 1);
    // Counted after the bold edits, so a higher count later could only come from showing the
    // selection.
    const int32_t steps = t.e.getUndoCount();
    SFontWinInfo info;
    ASSERT_TRUE(t.e.getFontWinInfo(info));
    // The button is pressed first, so finding it up afterwards proves that setFonwWinInfo moved
    // it.
    w.FBtnBold->SetDown(true);
    w.setFonwWinInfo(info);
    EXPECT_FALSE(w.FBtnBold->GetDown());
    // Showing applies nothing.
    EXPECT_EQ(t.e.getUndoCount(), steps);
    EXPECT_TRUE(t.e.textList().getTextData(0)->FFontData.style & FONT_BOLD);
}

TEST_F(FontWindow, TheCentreButtonReleasesTheLeftOneAndCentresTheText) {
    TFontWindow2 w;
    Typed t;
    t.bind(w);
    t.e.keyDown('A', 0);
    t.e.keyPress(u'a');
    // The left button has to start down, otherwise its release after the click below would prove
    // nothing.
    ASSERT_TRUE(w.FBtnAlignLeft->GetDown());
    w.show();
    QTest::mouseClick(w.FBtnAlignCenter, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(w.FBtnAlignCenter->GetDown());
    EXPECT_FALSE(w.FBtnAlignLeft->GetDown());
    EXPECT_FALSE(w.FBtnAlignRight->GetDown());
    EXPECT_EQ(t.e.textList().FAlign, taCenter);
}

TEST_F(FontWindow, SettingsRoundTrip) {
    remember("DejaVu Sans", 30);
    {
        // The window lives in its own block, so the profile is read only once it is closed and
        // gone. Bold goes from on to off and italic from off to on, which covers both directions,
        // while face, spacing and leading must pass through untouched.
        TFontWindow2 w;
        w.NumMngrSize.setValue(44);
        w.FBtnItalic->SetDown(true);
        w.FBtnBold->SetDown(false);
        w.close();
    }
    const CAppProfile& p = appProfile();
    EXPECT_EQ(p.fontPoint, 44);
    EXPECT_TRUE(p.fontItalic);
    EXPECT_FALSE(p.fontBold);
    EXPECT_EQ(p.fontFace, "DejaVu Sans");
    EXPECT_EQ(p.fontSpacing, 3);
    EXPECT_EQ(p.fontLeading, -4);
    TFontWindow2 again;
    EXPECT_EQ(again.pointNum(), 44);
    EXPECT_TRUE(again.FBtnItalic->GetDown());
    EXPECT_EQ(again.faceName(), "DejaVu Sans");
}

// Escape and Enter in the window are its cancel and default buttons: the
// editing ends, discarded or confirmed, wherever the focus is; the window is
// left for the editing's owner to close. Unbound, Escape only hides it.
TEST_F(FontWindow, EscapeCancelsAndEnterConfirmsTheEditing) {
    const struct {
        const char* name;
        Qt::Key key;
        bool confirm;
    } cases[] = {{"escape", Qt::Key_Escape, false}, {"enter", Qt::Key_Return, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFontWindow2 w;
        std::vector<bool> ends;
        w.OnEndEdit = [&ends](bool confirm) { ends.push_back(confirm); };
        w.show();
        // The second target is the face list, a combo box with key handling of its own, so this
        // shows that the keys still reach the window from there.
        for (QWidget* target : {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.cmbBoxFaceName)}) {
            ends.clear();
            target->setFocus();
            QTest::keyClick(target, c.key);
            // The braces make a vector of one element holding the flag. Comparing the whole vector
            // also fails if a key ended the editing twice or not at all.
            EXPECT_EQ(ends, std::vector<bool>{c.confirm});
            EXPECT_TRUE(w.isVisible());
        }
    }
    TFontWindow2 alone;
    alone.show();
    QTest::keyClick(&alone, Qt::Key_Escape);
    EXPECT_FALSE(alone.isVisible());
}

} // namespace
