#include "platform/qt/TextInput.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <algorithm>
#include <set>

#include "platform/VirtualKeys.h"
#include "platform/qt/QtKeys.h"
#include "text/fontTextEditor.h"

namespace {

std::u16string u16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

// A segment an input method marks as the one being converted: fcitx5
// paints it highlighted and ibus engines give it a background of its own;
// the other segments are only underlined.
bool isTargetFormat(const QTextCharFormat& f) {
    return f.background().style() != Qt::NoBrush;
}

} // namespace

TTextKey textKeyOf(const QKeyEvent& event) {
    TTextKey k;
    k.virtualKey = virtualKeyOfKeyEvent(event);
    const Qt::KeyboardModifiers m = event.modifiers();
    if (m & Qt::ShiftModifier) k.shift |= textShift::Shift;
    if (m & Qt::ControlModifier) k.shift |= textShift::Ctrl;
    if (m & Qt::AltModifier) k.shift |= textShift::Alt;
    k.text = u16(event.text());
    return k;
}

bool sendKeyPress(TFontTextEditor& editor, const QKeyEvent& event) {
    const TTextKey k = textKeyOf(event);
    bool took = editor.keyDown(k.virtualKey, k.shift);
    if (k.shift & (textShift::Ctrl | textShift::Alt)) return took;
    std::u16string text = k.text;
    // Backspace and Enter perform on their character; a platform that sends
    // them without one still gets it.
    if (text.empty() && k.virtualKey == vk::BACK) text = u"\b";
    if (text.empty() && k.virtualKey == vk::RETURN) text = u"\r";
    for (char16_t ch : text) {
        // Control characters come with their own keys (Enter types a
        // carriage return, Backspace deletes); others are dropped.
        if (ch < 0x20 && ch != u'\r' && ch != u'\b') continue;
        if (ch == 0x7F) continue;
        // A layout may type a letter the key table has no virtual key for
        // (Cyrillic, Greek, dead-key results): it is typed all the same.
        if (!took && ch >= 0x20) {
            editor.addInputAble();
            took = true;
        }
        if (!editor.canInputChar()) continue;
        editor.keyPress(ch);
    }
    return took;
}

void sendKeyRelease(TFontTextEditor& editor, const QKeyEvent& event) {
    const TTextKey k = textKeyOf(event);
    editor.keyUp(k.virtualKey, k.shift);
}

TImeComposition imeCompositionOf(const QInputMethodEvent& event) {
    TImeComposition c;
    c.preedit = u16(event.preeditString());
    c.commit = u16(event.commitString());
    const int32_t n = int32_t(c.preedit.size());
    c.attr.assign(size_t(n), 0);
    std::set<int32_t> cuts{0, n};
    bool anyTarget = false;
    for (const QInputMethodEvent::Attribute& a : event.attributes()) {
        if (a.type != QInputMethodEvent::TextFormat) continue;
        const int32_t from = std::clamp(int32_t(a.start), 0, n);
        const int32_t to = std::clamp(int32_t(a.start + a.length), 0, n);
        if (from >= to) continue;
        cuts.insert(from);
        cuts.insert(to);
        const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
        if (isTargetFormat(f)) {
            anyTarget = true;
            for (int32_t i = from; i < to; ++i) c.attr[size_t(i)] = 1;
        }
    }
    // Beside a clause being converted the others are converted already.
    if (anyTarget)
        for (uint8_t& a : c.attr)
            if (a == 0) a = 2;
    if (n > 0) c.clause.assign(cuts.begin(), cuts.end());
    return c;
}

void sendComposition(TFontTextEditor& editor, const TImeComposition& c) {
    if (!c.commit.empty()) {
        if (!editor.checkImePrepared()) editor.startIME();
        editor.inputIME(c.commit);
        // Nothing repeats a commit as characters here, so nothing is
        // skipped after it: the next key typed is inserted.
        editor.endIME(int32_t(c.commit.size()), false);
    }
    if (!c.preedit.empty()) {
        if (!editor.checkImePrepared()) editor.startIME();
        editor.inputIME(c.preedit);
        editor.setImeCharAttr(c.attr);
        editor.setImeClause(c.clause);
    } else if (editor.checkImePrepared()) {
        // The composition was emptied or cancelled.
        editor.inputIME(u"");
        editor.endIME(0, false);
    }
}

void sendInputMethod(TFontTextEditor& editor, const QInputMethodEvent& event) {
    sendComposition(editor, imeCompositionOf(event));
}

QRect textCaretRect(const TFontTextEditor& editor) {
    sPos a{}, b{};
    editor.getCaretPos(a, b);
    return QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                 QPoint(std::max(a.x, b.x), std::max(a.y, b.y)));
}

QRect textCandidateRect(const TFontTextEditor& editor) {
    const QRect caret = textCaretRect(editor);
    sPos p{};
    if (!editor.getImeCandidatePos(p)) return caret;
    if (editor.textList().FVert) return QRect(p.x, p.y, caret.width(), 1);
    // The clause's line: as tall as the caret, from the clause's start.
    const int32_t up = editor.caretPos().y - caret.top();
    return QRect(p.x, p.y - up, 1, caret.height());
}

QVariant textInputMethodQuery(const TFontTextEditor& editor, Qt::InputMethodQuery query) {
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return textCandidateRect(editor);
    case Qt::ImAnchorRectangle:
        return textCaretRect(editor);
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return editor.curIdx();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return {};
    }
}
