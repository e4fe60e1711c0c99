// Cut, copy and paste while a text is typed on the canvas: the characters
// travel as the system's plain text, so that they paste into another text
// of this program or into any other program, and text from elsewhere is
// typed in as if from the keyboard. Nothing here is recorded: the edited
// text is recorded whole when its editing is committed.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QString>

#include <string>

#include "platform/TextConv.h"
#include "platform/UiServices.h"
#include "platform/qt/Clipboard.h"
#include "text/fontTextEditor.h"
#include "text/ui/fontWin2.h"
#include "view/DrawWin.h"
#include "view/DrawWinHost.h"

namespace {

// A composition still open in the input method is taken into the text as
// it stands (one undo step of its own) and the input method forgets it, so
// that a cut or a paste never lands inside half-converted characters and
// the input method cannot type them a second time.
void closeComposition(TFontTextEditor& e) {
    if (!e.isImeInputState() && !e.checkImePrepared()) return;
    e.forceEndIME();
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->reset();
    e.endIME();
}

} // namespace

bool TDrawWindow::copyTextToClipboard() {
    if (!isTextEditing()) return false;
    TWaitCursor wait;
    const std::u16string text = paper->customTextEditor()->copyText();
    if (text.empty()) return true;
    return clipCopyText(this, QString::fromStdU16String(text).toStdString());
}

bool TDrawWindow::doCutText() {
    if (!isTextEditing()) return false;
    TFontTextEditor& e = *paper->customTextEditor();
    closeComposition(e);
    // Nothing leaves the text unless it is safely on the clipboard.
    if (e.getSelectCount() == 0 || !copyTextToClipboard()) return false;
    e.cutText();
    redrawEditedText();
    return true;
}

bool TDrawWindow::doPasteText() {
    if (!isTextEditing()) return false;
    std::string text;
    clipPasteText(this, text);
    if (text.empty()) return false;
    TFontTextEditor& e = *paper->customTextEditor();
    closeComposition(e);
    e.pasteText(utf8ToUtf16(text));
    redrawEditedText();
    // The font window shows the style at the caret, which now follows the
    // pasted characters.
    SFontWinInfo info;
    if (FDlgFont && FDlgFont->isVisible() && e.textList().Count() > 0 && e.getFontWinInfo(info))
        FDlgFont->setFonwWinInfo(info);
    return true;
}
