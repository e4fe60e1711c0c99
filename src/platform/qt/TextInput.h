// What the document window's text entry hands the canvas text editor: key
// events as a virtual key followed by the characters it types, and
// input-method events as a composition with its attributes and clauses,
// or a committed result. The input method is answered where the caret and
// the candidate window go.
#pragma once

#include <QRect>
#include <QVariant>
#include <Qt>
#include <cstdint>
#include <string>
#include <vector>

class QKeyEvent;
class QInputMethodEvent;
class TFontTextEditor;

// A key event as the editor reads it.
struct TTextKey {
    int32_t virtualKey = 0; // 0 for a key without a virtual key here
    uint16_t shift = 0;     // textShift bits
    std::u16string text;    // the characters the key types
};
TTextKey textKeyOf(const QKeyEvent& event);

// A composition as the editor reads it: one attribute per character (0
// input, 1 the clause being converted, 2 converted), the clause offsets
// from 0 to the length, and what was committed.
struct TImeComposition {
    std::u16string preedit;
    std::vector<uint8_t> attr;
    std::vector<int32_t> clause;
    std::u16string commit;
};
TImeComposition imeCompositionOf(const QInputMethodEvent& event);

// Feeds a key press: keyDown, then one keyPress per character the key
// types. A character a layout types without a virtual key of its own is
// typed as text. True when the editor took the key.
bool sendKeyPress(TFontTextEditor& editor, const QKeyEvent& event);
void sendKeyRelease(TFontTextEditor& editor, const QKeyEvent& event);
// Feeds a composition: a commit is inserted and recorded at once (no
// characters follow it here), the preedit replaces the composition shown.
void sendInputMethod(TFontTextEditor& editor, const QInputMethodEvent& event);
void sendComposition(TFontTextEditor& editor, const TImeComposition& c);

// The caret as a rectangle, and where the candidate window goes: under
// the clause being converted, else under the caret. Document pixels.
QRect textCaretRect(const TFontTextEditor& editor);
QRect textCandidateRect(const TFontTextEditor& editor);
// The answer to an input-method query; an invalid variant for what the
// editor does not answer.
QVariant textInputMethodQuery(const TFontTextEditor& editor, Qt::InputMethodQuery query);
