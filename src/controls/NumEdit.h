// Single-line edits of the controls: the aligned base, the number edit bound
// to a TNumMngr, and the two capture edits that the label edits borrow for
// in-place editing.
//
// A capture edit, while it has the focus, watches every event of the
// application (an event filter on it): Return, Space, Tab, Escape, a click
// anywhere outside the edit or the application losing the focus end the
// editing, and the program's Ctrl and Alt shortcuts stay quiet meanwhile.
#pragma once

#include <QLineEdit>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

#include "controls/NumMngr.h"

enum TAlignment : int32_t { taLeftJustify, taRightJustify, taCenterJustify };

class TCustomEditEx : public QLineEdit {
public:
    explicit TCustomEditEx(QWidget* parent = nullptr);
    TAlignment Alignment() const { return FAlignment; }
    void setAlignmentEx(TAlignment a);

    // Fired by DoExit, the edit's "leaving" processing.
    std::function<void(TCustomEditEx&)> OnExit;

protected:
    void focusOutEvent(QFocusEvent* e) override;
    virtual void DoExit();

private:
    TAlignment FAlignment = taLeftJustify;
};

class TCustomNumEdit : public TCustomEditEx, public TNumAssociate {
public:
    explicit TCustomNumEdit(QWidget* parent = nullptr);
    ~TCustomNumEdit() override;

    TNumMngr* Associate() const { return FAssociate; }
    void setAssociate(TNumMngr* model);
    const std::string& FormatString() const { return FFormatString; }
    void setFormatString(const std::string& f);

    void UpdateValues() override;
    void AssociateDetached(TNumMngr* model) override;

    // Fired after typing changed the text (and the model followed).
    std::function<void(TCustomNumEdit&)> OnChange;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void DoExit() override;
    // Writes the text to the model.
    void commitText();

private:
    void textEditedByUser(const QString& text);

    std::string FFormatString = "%1.0f";
    TNumMngr* FAssociate = nullptr;
};
using TNumEdit = TCustomNumEdit;

// How a capture ended.
enum TCaptureAction : int32_t { caReturn, caEscape, caTab, caClickOutside, caDeactivate };

// The application hooks of a capture edit: installed on focus entry, taken
// away when the editing ends.
class TEditCapture : public QObject {
public:
    TEditCapture(QLineEdit* edit, std::function<void(TCaptureAction, bool shift)> action);
    ~TEditCapture() override;
    bool Down() const { return FDown; }
    // False when already capturing.
    bool install();
    void uninstall();

protected:
    bool eventFilter(QObject* target, QEvent* e) override;

private:
    QLineEdit* FEdit;
    std::function<void(TCaptureAction, bool)> FAction;
    bool FDown = false;
    QMetaObject::Connection FStateWatch;
};

// A capture edit over either edit: the text one and the number one differ
// only in that the number edit hands the focus to its parent when the
// editing ends, so that the commit sees the editing as over, and that its
// owner usually takes Tab through OnTabExit.
template <class Base> class TCaptureEditOf : public Base {
public:
    explicit TCaptureEditOf(QWidget* parent = nullptr);
    ~TCaptureEditOf() override;
    // 0 while editing, mrOK (1) accepted, mrCancel (2) cancelled.
    int32_t EditResult() const { return FEditResult; }
    bool Down() const { return FCapture.Down(); }
    // The focus-entry processing: installs the capture.
    void EnterCapture();

    // Tab ended the editing (shift: Shift+Tab). Without it Tab ends the
    // editing as Return does.
    std::function<void(TCaptureEditOf&, bool shift)> OnTabExit;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void DoExit() override;

private:
    void captured(TCaptureAction a, bool shift);
    void endCapture();
    int32_t FEditResult = 0;
    TEditCapture FCapture;
};
using TCaptureEdit = TCaptureEditOf<TCustomEditEx>;
using TCaptureNumEdit = TCaptureEditOf<TCustomNumEdit>;
extern template class TCaptureEditOf<TCustomEditEx>;
extern template class TCaptureEditOf<TCustomNumEdit>;

// The two hidden edits every label edit borrows, made on first use (a
// QApplication must exist) and freed by freeGlobalCaptureEdits at exit.
TCaptureEdit* GlobalCaptureEdit();
TCaptureNumEdit* GlobalCaptureNumEdit();
void freeGlobalCaptureEdits();
