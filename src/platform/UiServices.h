// The rule for failures: engine code returns failure to the operation that
// failed and shows nothing; the operation, or the application above it,
// decides what to show (the texts it shows are constants beside the engine
// code). What the engine needs from outside is a small interface with a
// default that answers failure, and a scoped installer for tests.
//
// What core code asks of the user interface, without knowing there is one.
//
// The engine shows warnings, asks yes/no questions, switches to the wait
// cursor, reads the keyboard state, pumps pending window messages during long
// work and reports progress. The application installs its Qt implementation at
// start-up; batch rendering installs one that answers without a window; tests
// install a recording double. With nothing installed a headless default is
// used: warnings go to stderr and questions take their default answer.
#pragma once

#include <cstdint>
#include <string>

// Answers and button sets of a message box, numbered as the stored settings
// and the callers expect them.
enum TMsgBoxButtons : int32_t { mbOK = 0, mbOKCancel = 1, mbYesNoCancel = 3, mbYesNo = 4 };
enum TMsgBoxIcon : int32_t {
    miNone = 0,
    miError = 0x10,
    miQuestion = 0x20,
    miWarning = 0x30,
    miInformation = 0x40
};
enum TMsgBoxResult : int32_t { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Cursor ids of the platform's stock cursors that core code uses.
inline constexpr int32_t IDC_ARROW_ID = 32512;
inline constexpr int32_t IDC_WAIT_ID = 32514;

class IUiServices {
public:
    virtual ~IUiServices() = default;

    // Modal warning with the exclamation icon; owner 0 picks the active window.
    // In batch rendering no box is shown and rendering is ended instead.
    virtual void showWarningBox(const std::string& text, uintptr_t owner) = 0;
    // A general message box with the product caption; returns the button pressed.
    virtual TMsgBoxResult messageBox(const std::string& text, TMsgBoxButtons buttons, TMsgBoxIcon icon) = 0;
    // Makes the stock cursor with this id current and returns the previous id.
    virtual int32_t setCursor(int32_t id) = 0;
    // The key state word of a virtual key, as the platform reports it: the
    // high bits (0xFF80, so bit 0x80 too) set while the key is down, bit 1
    // when a toggle key is on.
    virtual int16_t getKeyState(int32_t virtualKey) = 0;
    // True when mouse or keyboard input waits in the queue.
    virtual bool getInputState() = 0;
    // Text for a developer watching the process (the debugger channel).
    virtual void outputDebugString(const std::string& text) = 0;
    // Lets the window system handle pending messages during long work.
    virtual void processMessages() = 0;
    // Progress of a long operation; stepProgress returns false when the user
    // asked to cancel.
    virtual void beginProgress(const std::string& caption, int32_t max) = 0;
    virtual bool stepProgress(int32_t position) = 0;
    virtual void endProgress() = 0;
};

// The installed services (never null). setUiServices(nullptr) restores the
// headless default. The pointer is read by the user-interface thread only.
IUiServices& uiServices();
IUiServices* setUiServices(IUiServices* services);

// The headless default, usable as a base for partial doubles.
class HeadlessUiServices : public IUiServices {
public:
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

private:
    int32_t m_cursor = IDC_ARROW_ID;
};

// The calls core code makes, by the names the engine uses.
inline void showWarning(const std::string& text) {
    uiServices().showWarningBox(text, 0);
}
inline void showWarningBox(const std::string& text, uintptr_t owner = 0) {
    uiServices().showWarningBox(text, owner);
}
inline void OutputDebugStringW(const std::string& text) {
    uiServices().outputDebugString(text);
}
inline int16_t GetKeyState(int32_t virtualKey) {
    return uiServices().getKeyState(virtualKey);
}
inline bool getInputState() {
    return uiServices().getInputState();
}
inline void ProcessMessages() {
    uiServices().processMessages();
}

// Shows the wait cursor for the lifetime of the object and restores the
// previous cursor on every path out.
class TWaitCursor {
public:
    TWaitCursor() : m_prev(uiServices().setCursor(IDC_WAIT_ID)) {}
    ~TWaitCursor() { uiServices().setCursor(m_prev); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    int32_t m_prev;
};

// Product caption and the warning caption built from it ("警告 (product)").
extern const char* const PRODUCT_CAPTION;
std::string warningCaption();
