// The bases of every window of the program.
//
// TBaseForm picks the interface font when it is made. TDialogBaseForm carries
// the OK and Cancel buttons of the dialogs and a mode that offers OK alone.
// TPopupBaseForm is the base of the popup panels: a borderless, topmost
// window shown at a screen position that closes itself on Return, Tab,
// Space (OK), Escape (Cancel), a click outside it (OK), a long drag-release
// (OK) or when the application loses the focus (OK), and tells its owner how
// it closed. While shown it watches every event of the application, as the
// program's popups always have, so a click anywhere else closes it and still
// reaches its target.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

#include "image/exUtils.h"

class QPushButton;

// Modal results, numbered as the callers expect.
inline constexpr int32_t mrNoneResult = 0, mrOK = 1, mrCancelResult = 2;

class TBaseForm : public QDialog {
public:
    explicit TBaseForm(QWidget* owner = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
};

enum TDialogMode : int32_t { dmOK, dmOKCancel };

class TDialogBaseForm : public TBaseForm {
public:
    explicit TDialogBaseForm(QWidget* owner = nullptr);

    TDialogMode DialogMode() const { return FDialogMode; }
    void setDialogMode(TDialogMode mode);

    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

protected:
    // Escape: Cancel, or OK when OK is the only button.
    void reject() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ButtonOKClick();
    void placeButtons();
    TDialogMode FDialogMode = dmOKCancel;
};

class TPopupBaseForm : public TBaseForm {
public:
    explicit TPopupBaseForm(QWidget* owner = nullptr);
    ~TPopupBaseForm() override;

    // Shows the popup at (x, y) (screen pixels), inside the monitor and, with
    // an anchor, off it. Nothing while already shown.
    virtual void ShowPopUp(int32_t x, int32_t y, std::optional<TRect> anchor = std::nullopt);
    virtual void LoadSettings() {}
    virtual void SaveSettings() {}
    // Stops watching the application, hides the form and tells the owner.
    virtual void ClosePopUp();

    bool Down() const { return FDown; }
    int32_t PopupResult() const { return FPopupResult; }
    bool DragClose() const { return FDragClose; }
    void setDragClose(bool v) { FDragClose = v; }
    uint32_t DragCloseTime() const { return FDragCloseTime; }
    void setDragCloseTime(uint32_t ms) { FDragCloseTime = ms; }

    std::function<void(TPopupBaseForm&)> OnPopupOpen;
    std::function<void(TPopupBaseForm&)> OnPopupClose;

protected:
    virtual void DoPopupOpen();
    virtual void DoPopupClose();
    // The application lost the focus.
    virtual void AppDeactivate();
    // Every event of the application while shown; never consumes it.
    virtual void AppMessage(QObject* target, QEvent* e);
    // Shortcuts are swallowed while shown, unless a modal window is up.
    virtual bool AppShortCut();

    bool eventFilter(QObject* target, QEvent* e) override;
    // Closing is the popup's own business (ClosePopUp), never the dialog's.
    void reject() override {}

private:
    void closeWith(int32_t result);
    bool modalUp();

    bool FInModal = false;
    int32_t FPopupResult = 0;
    bool FDown = false;
    bool FDragClose = false;
    bool FDragging = false;
    uint32_t FDragCloseTime = 1000;
    TPoint FLastPos{0, 0};
    uint32_t FLastTime = 0xFFFFFFFFu;
    QMetaObject::Connection FStateWatch;
};
