// What the engine asks of the user interface, answered by the application:
// message boxes with the product caption, the wait cursor, the keyboard and
// mouse-button state by virtual-key code, the event pump and the progress
// dialog.
//
// In batch rendering (no display, or the batch switch) the same object
// answers without ever opening a window: a warning ends the rendering
// instead of waiting for a click, questions take the answer that changes
// nothing, progress goes nowhere.
#pragma once

#include <QEvent>
#include <QObject>

#include <memory>
#include <set>
#include <string>

#include "platform/ProgressText.h"
#include "platform/UiServices.h"

class TProgressDlg;
class QWidget;

class TQtUiServices : public QObject, public IUiServices, public IProgressText {
public:
    explicit TQtUiServices(bool batch = false);
    ~TQtUiServices() override;

    bool batch() const { return m_batch; }
    // A warning arrived during batch rendering: the renderer stops.
    bool renderAborted() const { return m_aborted; }
    // The window message boxes and the progress dialog centre on.
    void setMainWindow(QWidget* w) { m_main = w; }

    void showWarningBox(const std::string& text, uintptr_t owner) override;
    TMsgBoxResult messageBox(const std::string& text, TMsgBoxButtons buttons, TMsgBoxIcon icon) override;
    int32_t setCursor(int32_t id) override;
    int16_t getKeyState(int32_t virtualKey) override;
    bool getInputState() override;
    void outputDebugString(const std::string& text) override;
    void processMessages() override;
    void beginProgress(const std::string& caption, int32_t max) override;
    bool stepProgress(int32_t position) override;
    void endProgress() override;
    void progressMessage(const std::string& text) override;

    TProgressDlg* progressDialog() const { return m_progress.get(); }

protected:
    // Follows keys and mouse input for getKeyState and getInputState.
    bool eventFilter(QObject* target, QEvent* e) override;

private:
    bool m_batch;
    bool m_aborted = false;
    QWidget* m_main = nullptr;
    HeadlessUiServices m_headless;
    int32_t m_cursor = IDC_ARROW_ID;
    bool m_overridden = false;
    std::set<int32_t> m_down;    // virtual keys held down
    std::set<int32_t> m_toggled; // toggle keys switched on
    bool m_inputSeen = false;
    std::unique_ptr<TProgressDlg> m_progress;
};

// True when the application runs without a display the user can see (the
// offscreen or minimal platform): batch rendering then answers for the user.
bool windowlessPlatform();

// The virtual-key code of a Qt key, 0 when it has none here.
int32_t virtualKeyOfQtKey(int key);
