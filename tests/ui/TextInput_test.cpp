// Keys and input-method events of the window, turned into what the canvas
// text editor reads, with synthesised Qt events.
#include "platform/qt/TextInput.h"

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextCharFormat>

#include "platform/VirtualKeys.h"
#include "text/fontTextEditor.h"

namespace {

// The event is built in the return expression itself, so the caller gets it without a copy or move
// of a QKeyEvent.
QKeyEvent press(int key, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
    return QKeyEvent(QEvent::KeyPress, key, m, text);
}

// A fresh editor for each test, so text, caret, undo steps and a running composition never carry
// over from one test to the next.
struct Ed {
    TFontTextEditor e{nullptr, true, false, nullptr, sBox{0, 0, 500, 500}, sPos{10, 50}};
    Ed() {
        e.changeFaceName("DejaVu Sans", CHARSET_DEFAULT, false);
        e.changeFontSize(12, false);
    }
    // One whole keystroke, press and then release, both carrying the same text. Only the press may
    // type it: a single call with "a" has to leave one "a" in the editor, not two.
    void key(int k, Qt::KeyboardModifiers m, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, k, m, text);
        sendKeyPress(e, down);
        QKeyEvent up(QEvent::KeyRelease, k, m, text);
        sendKeyRelease(e, up);
    }
};

TEST(TextInputKeys, EveryKeyTheEditorReadsHasItsVirtualKey) {
    struct Row {
        int qt;
        bool keypad;
        int32_t vk;
    };
    // Several Qt keys stand here twice because Qt gives the keypad and the main block the same key
    // code; only KeypadModifier tells them apart. Qt::Key_Minus is 189 on the main block and 109
    // on the keypad, while Return and Enter both end up as 13.
    std::vector<Row> rows = {
        {Qt::Key_Backspace, false, 8},      {Qt::Key_Return, false, 13},
        {Qt::Key_Enter, true, 13},          {Qt::Key_Space, false, 32},
        {Qt::Key_End, false, 35},           {Qt::Key_Home, false, 36},
        {Qt::Key_Left, false, 37},          {Qt::Key_Up, false, 38},
        {Qt::Key_Right, false, 39},         {Qt::Key_Down, false, 40},
        {Qt::Key_Delete, false, 46},        {Qt::Key_Asterisk, true, 106},
        {Qt::Key_Plus, true, 107},          {Qt::Key_Minus, true, 109},
        {Qt::Key_Slash, true, 111},         {Qt::Key_Period, true, 110},
        {Qt::Key_Comma, true, 108},         {Qt::Key_Semicolon, false, 186},
        {Qt::Key_Equal, false, 187},        {Qt::Key_Comma, false, 188},
        {Qt::Key_Minus, false, 189},        {Qt::Key_Period, false, 190},
        {Qt::Key_Slash, false, 191},        {Qt::Key_QuoteLeft, false, 192},
        {Qt::Key_BracketLeft, false, 219},  {Qt::Key_Backslash, false, 220},
        {Qt::Key_BracketRight, false, 221}, {Qt::Key_Apostrophe, false, 222},
    };
    // Digits follow the same split: 7 is 48 + 7 = 55 in the main row and 96 + 7 = 103 on the
    // keypad.
    for (int d = 0; d <= 9; ++d) {
        rows.push_back({Qt::Key_0 + d, false, 48 + d});
        rows.push_back({Qt::Key_0 + d, true, 96 + d});
    }
    for (int l = 0; l < 26; ++l) rows.push_back({Qt::Key_A + l, false, 65 + l});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.vk);
        const QKeyEvent ev = press(r.qt, r.keypad ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(textKeyOf(ev).virtualKey, r.vk);
    }
    // Modifiers join as flags in one value, and the event's text is passed on beside the key even
    // with Ctrl held.
    const TTextKey k = textKeyOf(press(Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier, "A"));
    EXPECT_EQ(k.shift, textShift::Shift | textShift::Ctrl);
    EXPECT_EQ(k.text, u"A");
}

TEST(TextInputKeys, ScriptedTypingReachesTheEditor) {
    Ed d;
    d.key(Qt::Key_A, Qt::NoModifier, "a");
    d.key(Qt::Key_Return, Qt::NoModifier, "\r");
    d.key(Qt::Key_B, Qt::ShiftModifier, "B");
    d.key(Qt::Key_C, Qt::ControlModifier, QString(QChar(3))); // Ctrl+C types nothing
    d.key(Qt::Key_Tab, Qt::NoModifier, "\t");
    // Return is stored as the pair \r\n, and neither Ctrl+C nor Tab has left a character behind.
    EXPECT_EQ(d.e.getText(), u"a\r\nB");
    // Left puts the caret between the line break and B, so one Backspace has to remove \r and \n
    // together; half a pair must not stay.
    d.key(Qt::Key_Left, Qt::NoModifier, {});
    d.key(Qt::Key_Backspace, Qt::NoModifier, "\b");
    EXPECT_EQ(d.e.getText(), u"aB");
    // The caret goes from index 1 to 0, so Delete takes the "a" after it. The 0x7F that comes with
    // the key must not be typed.
    d.key(Qt::Key_Left, Qt::NoModifier, {});
    d.key(Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F)));
    EXPECT_EQ(d.e.getText(), u"B");
    // Backspace and Enter without their characters still act.
    d.key(Qt::Key_End, Qt::NoModifier, {});
    d.key(Qt::Key_Return, Qt::NoModifier, {});
    EXPECT_EQ(d.e.getText(), u"B\r\n");
    d.key(Qt::Key_Backspace, Qt::NoModifier, {});
    EXPECT_EQ(d.e.getText(), u"B");
}

TEST(TextInputKeys, ALetterWithoutAVirtualKeyIsTypedAsText) {
    Ed d;
    d.key(0x0416, Qt::NoModifier, QString(QChar(0x0436)));
    d.key(Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x00E9)));
    EXPECT_EQ(d.e.getText(), u"\u0436\u00e9");
    // The same key and text with Alt held add nothing, so the text stays as it was.
    d.key(0x0416, Qt::AltModifier, QString(QChar(0x0436)));
    EXPECT_EQ(d.e.getText(), u"\u0436\u00e9");
}

// Both kinds of format are underlined; the colours alone mark a highlighted one, so they decide
// which attribute values the tests expect.
QInputMethodEvent::Attribute fmt(int start, int len, bool highlighted) {
    QTextCharFormat f;
    f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    if (highlighted) {
        f.setBackground(QColor(48, 140, 198));
        f.setForeground(Qt::white);
    }
    return {QInputMethodEvent::TextFormat, start, len, f};
}

TEST(TextInputIme, PreeditFormatsGiveAttributesAndClauses) {
    const QString pre = QString::fromUtf8("かんじへん");
    struct Case {
        const char* name;
        QList<QInputMethodEvent::Attribute> attrs;
        // One value per UTF-16 unit of the preedit: 1 under a highlighted format, 2 for the other
        // units when some part is highlighted, and 0 throughout when none is.
        std::vector<uint8_t> attr;
        // Clause borders, from 0 up to the preedit's length, so there is one entry more than there
        // are clauses: {0, 2, 5} means units 0 to 1 and 2 to 4. In the last case the format 3 + 40
        // is cut to 5, and the units before it, which no format covers, form a clause of their
        // own.
        std::vector<int32_t> clause;
    } cases[] = {
        // fcitx5: one format per segment, the converted one highlighted.
        {"fcitx5 segments", {fmt(0, 2, false), fmt(2, 3, true)}, {2, 2, 1, 1, 1}, {0, 2, 5}},
        // ibus: an underline over all, a background over the converted clause.
        {"ibus underline and background", {fmt(0, 5, false), fmt(2, 3, true)}, {2, 2, 1, 1, 1}, {0, 2, 5}},
        {"typing, not converted yet", {fmt(0, 5, false)}, {0, 0, 0, 0, 0}, {0, 5}},
        {"a cursor attribute only", {{QInputMethodEvent::Cursor, 5, 1, QVariant()}}, {0, 0, 0, 0, 0}, {0, 5}},
        {"a format past the end is held", {fmt(3, 40, true)}, {2, 2, 2, 1, 1}, {0, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QInputMethodEvent ev(pre, c.attrs);
        const TImeComposition comp = imeCompositionOf(ev);
        EXPECT_EQ(comp.preedit, u"かんじへん");
        EXPECT_EQ(comp.attr, c.attr);
        EXPECT_EQ(comp.clause, c.clause);
        EXPECT_TRUE(comp.commit.empty());
    }
}

TEST(TextInputIme, AfterACommitTheNextTypedCharacterIsInserted) {
    Ed d;
    d.key(Qt::Key_A, Qt::NoModifier, "a");
    QInputMethodEvent pre(QString::fromUtf8("かな"), {fmt(0, 2, false)});
    sendInputMethod(d.e, pre);
    EXPECT_TRUE(d.e.isImeInputState());
    // The preedit already counts as part of the text while it is being composed; the commit below
    // replaces it instead of following it.
    EXPECT_EQ(d.e.getText(), u"aかな");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("仮名"));
    sendInputMethod(d.e, commit);
    EXPECT_FALSE(d.e.isImeInputState());
    EXPECT_EQ(d.e.getText(), u"a仮名");
    d.key(Qt::Key_X, Qt::NoModifier, "x");
    d.key(Qt::Key_Y, Qt::NoModifier, "y");
    EXPECT_EQ(d.e.getText(), u"a仮名xy");
    // The commit undoes in one step.
    ASSERT_TRUE(d.e.undo());
    // Two undos take off four characters, so x and y must go together in the first; undone key by
    // key, the text would still hold the commit here.
    ASSERT_TRUE(d.e.undo());
    EXPECT_EQ(d.e.getText(), u"a");
}

// A release that ended the composition would fix the first か in the text, and the second preedit
// would then give "aかかな" instead of replacing it.
TEST(TextInputIme, AKeyReleaseDuringACompositionKeepsItWhole) {
    Ed d;
    d.key(Qt::Key_A, Qt::NoModifier, "a");
    QInputMethodEvent first(QString::fromUtf8("か"), {});
    sendInputMethod(d.e, first);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    sendKeyRelease(d.e, up);
    QInputMethodEvent second(QString::fromUtf8("かな"), {});
    sendInputMethod(d.e, second);
    EXPECT_EQ(d.e.getText(), u"aかな");
    // An event with neither preedit nor commit string drops the composition, leaving only what was
    // typed before it.
    QInputMethodEvent none;
    sendInputMethod(d.e, none);
    EXPECT_EQ(d.e.getText(), u"a");
}

TEST(TextInputIme, AnEmptiedCompositionLeavesTheTextAsItWas) {
    Ed d;
    d.key(Qt::Key_A, Qt::NoModifier, "a");
    QInputMethodEvent pre(QString::fromUtf8("か"), {});
    sendInputMethod(d.e, pre);
    QInputMethodEvent none;
    sendInputMethod(d.e, none);
    EXPECT_EQ(d.e.getText(), u"a");
    EXPECT_FALSE(d.e.isImeInputState());
    // The caret must also return to just behind the "a", where the composition began.
    EXPECT_EQ(d.e.curIdx(), 1);
}

TEST(TextInputIme, QueriesAnswerTheCaretAndTheConvertedClause) {
    Ed d;
    d.key(Qt::Key_A, Qt::NoModifier, "a");
    const QRect caret = textInputMethodQuery(d.e, Qt::ImCursorRectangle).toRect();
    sPos a{}, b{};
    d.e.getCaretPos(a, b);
    EXPECT_EQ(caret.left(), a.x);
    EXPECT_EQ(caret.top(), a.y);
    // QRect::bottom() is top + height - 1, so the caret's lower point is the last row inside the
    // rectangle, not the one below it.
    EXPECT_EQ(caret.bottom(), b.y);
    EXPECT_TRUE(textInputMethodQuery(d.e, Qt::ImEnabled).toBool());
    // A query the editor has no answer for yields an invalid QVariant rather than a made-up value.
    EXPECT_FALSE(textInputMethodQuery(d.e, Qt::ImFont).isValid());
    QInputMethodEvent pre(QString::fromUtf8("かんじ"), {fmt(0, 1, false), fmt(1, 2, true)});
    sendInputMethod(d.e, pre);
    sPos p{};
    ASSERT_TRUE(d.e.getImeCandidatePos(p));
    // During a composition the same query gives the candidate position in place of the plain
    // caret.
    const QRect cand = textInputMethodQuery(d.e, Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(cand.left(), p.x);
    // The composition starts at a.x and its highlighted clause one character later, so the
    // position must lie strictly to the right; equality would mean it was taken from the start of
    // the preedit.
    EXPECT_GT(p.x, a.x);
}

} // namespace
