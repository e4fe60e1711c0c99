// The main window: the multiple-document frame that holds one document
// window per open document, the status bar and the timers, and that routes
// keys and wheel turns to the active document. It is also the document
// windows' host (DrawWinHost.h) and the documents' host (PaperServices.h).
// At its first activation it makes the tool palette at the left of its client
// area, whose brush the documents paint with from then on; until then it
// keeps a plain brush of its own.
//
// The implementation is split by topic: MainForm.cpp (creation, first
// activation, closing, child windows, placement), MainForm_route.cpp (keys,
// wheel, dropped and handed-over files, the tablet with the application's
// activation), MainForm_status.cpp (status bar, timers, playback pacing) and
// MainForm_file.cpp (opening, creating, closing and saving documents).
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/mainActions.h"
#include "document/PaperServices.h"
#include "settings/fileDialogs_kinds.h"
#include "view/DrawWinHost.h"

class QAction;
class QDialog;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;
class TMainMenus;
class TMRUFileList;
class TDrawWindow;
class TPaper;
class TMTC;
class CPenRender;
class CPenRender5;
class CAppProfile;
class CShortCutMngr;
class CGradMngr;
class CPutContextScope;
class TDockFloatManager;
class TQsDockView;
class TToolForm;
class IToolFormHost;
struct SPutContext;

// ---- file kinds by extension: frmtType, getFileFormatType (fileDialogs_kinds.h) ----
// True when the file exists; else, with showMessage, a warning names it.
bool checkFileExists(const std::string& path, bool showMessage);

// ---- status bar ----
enum TStatusType : uint8_t { stSize = 0, stAll = 1, stLayer = 2, stUndo = 3 };
enum eStatusItem : uint8_t {
    stiZoom = 0,
    stiRot = 1,
    stiReso = 2,
    stiHint = 3,
    stiTabletEnabled = 4,
    stiTabletType = 5,
    stiTabletMode = 6,
};
inline constexpr int32_t kStatusPanelCount = 7;
// The six fixed panels take 480 pixels together; the hint panel the rest.
int32_t statusPanelWidth(int32_t index, int32_t barWidth);
// The panel under x of a status bar barWidth wide, and its left edge and
// width; 255 beyond the seven panels.
uint8_t findStatusPart(int32_t barWidth, int32_t x, int32_t& left, int32_t& width);
std::string formatStatusZoom(float percent);
// A filter command's name as the repeat command shows it: its caption
// without the access key and the dots ("ノイズ(&N)..." gives "ノイズ").
std::string filterNameOfAction(eMainAction a);
// The view scale of the zoom menu's item tag (36000 is 100 %); 0 outside
// the 23 items.
int32_t statusZoomTableValue(int32_t tag);
std::string formatStatusRot(float angle);
std::string formatStatusReso(int32_t width, int32_t height);
// "%s : %d Bytes" up to 1024, then KB, MB and GB with two decimals.
std::string formatStatusMemory(const char* label, uint64_t bytes);

// ---- what the main window asks of dialogs built elsewhere ----

// The new-document dialog's record.
struct TNewPaperRecord {
    std::string name;
    int32_t width = 1000, height = 800, dpi = 350;
    bool transparent = false;
};

class IMainFormDialogs {
public:
    virtual ~IMainFormDialogs() = default;
    // Fills rec from the user; false when cancelled.
    virtual bool showNewDocumentDialog(TNewPaperRecord& rec) = 0;
    // The image open dialog of all readable kinds; the chosen path, or "".
    virtual std::string execOpenImageDialog(int32_t& filterIndex, const std::string& folder) = 0;
    // The event open dialog; openPaused gets its check box.
    virtual std::string execEventOpenDialog(int32_t& filterIndex, const std::string& folder,
                                            bool& openPaused) = 0;
    // Where to save a document; "" when cancelled.
    virtual std::string execSaveDialog(const TPaper& paper, const std::string& current) = 0;
    // The report at the end of a playback; false when this set of dialogs
    // has none (the window then says it in one message).
    virtual bool showEventReport(const TEventReportParam&) { return false; }
    // Where to write one layer as a picture (layerName proposed); "" when
    // cancelled or when this set of dialogs has none.
    virtual std::string execSaveLayerDialog(const TPaper&, const std::string& /*current*/,
                                            const std::string& /*layerName*/) {
        return "";
    }
};

// The program's own dialogs: the new-document dialog, the open dialogs with
// their preview, and a save dialog for the native file.
class TMainFormDialogs : public IMainFormDialogs {
public:
    bool showNewDocumentDialog(TNewPaperRecord& rec) override;
    std::string execOpenImageDialog(int32_t& filterIndex, const std::string& folder) override;
    std::string execEventOpenDialog(int32_t& filterIndex, const std::string& folder,
                                    bool& openPaused) override;
    std::string execSaveDialog(const TPaper& paper, const std::string& current) override;
    bool showEventReport(const TEventReportParam& report) override;
    std::string execSaveLayerDialog(const TPaper& paper, const std::string& current,
                                    const std::string& layerName) override;
};

// Event-file playback of a document window.
class IEventPlayback {
public:
    virtual ~IEventPlayback() = default;
    // Opens an event file into the window and starts playing; false when it
    // cannot be played, the user having been told why (a render is not).
    virtual bool openQES(TDrawWindow& w, const std::string& path) = 0;
    virtual bool openKME(TDrawWindow& w, const std::string& path, int32_t windowCount) = 0;
    // One playback step of a playing window.
    virtual void step(TDrawWindow& w) = 0;
    virtual void pause(TDrawWindow& w) = 0;
};

// Without a player every event file is refused: the stream kind says so,
// the older kind leaves it to its opener, which says so for any failure.
class TNoEventPlayback : public IEventPlayback {
public:
    bool openQES(TDrawWindow&, const std::string&) override;
    bool openKME(TDrawWindow&, const std::string&, int32_t) override { return false; }
    void step(TDrawWindow&) override {}
    void pause(TDrawWindow&) override {}
};

class TMainForm : public QMainWindow, public IDrawWinHost, public IPaperHost {
public:
    // FormCreate: installs itself as the document windows' and documents'
    // host, restores its placement and starts the status timer. dialogs and
    // playback may be null (the plain stand-ins serve).
    explicit TMainForm(IMainFormDialogs* dialogs = nullptr, IEventPlayback* playback = nullptr);
    ~TMainForm() override;

    // ---- state ----
    bool firstActivate = true;
    bool bMenuLoop = false;
    bool fastUpdt = false;
    bool bDisableTablet = false;
    bool bModalShow = false;
    // The filter the repeat command runs again: the last one applied.
    bool m_hasLastFilter = false;
    eMainAction m_lastFilter = ActFilterRepeat;
    bool FMoveControlBand = false;
    uint32_t eventCapTime = 0;
    uint32_t m_lastStroke = 0;
    uint32_t m_thenColor = 0;
    sPos csrPos{0, 0};
    TStatusType FStatusType = stSize;
    // The files of the command line, opened at the first activation.
    std::vector<std::string> commandLineFiles;

    QMdiArea* mdiArea() const { return m_area; }
    // The active document window, or nullptr.
    TDrawWindow* AC() const;
    std::vector<TDrawWindow*> drawWindows() const;
    TDrawWindow* CreateMDIChild(const std::string& caption);
    TDrawWindow* findDrawWindow(const std::string& path) const;
    bool canAcceptFileCmd() const;
    bool canAcceptOpenFile() const;
    void CalcMDIChildrenFormSize();
    // A document window's frame changed state: maximising it stores
    // childWinMax, restoring it from maximised clears it (not while the
    // window reads or writes a file); back to a normal frame, the children
    // are fitted again.
    void childWindowStateChanged(TDrawWindow& w, Qt::WindowStates before, Qt::WindowStates now);
    // The placement into the settings.
    void savePosition(CAppProfile& prf) const;
    // The placement from the settings, moved back on screen when it lies off it.
    void restorePosition(const CAppProfile& prf);
    // Shows a dialog modally; mrCancel (2) while another one is up.
    int32_t doShowModal(QDialog& form);
    void setMainCaption(const std::string& text);
    void firstActivateSetup();
    // The tool palette, nullptr before the first activation (and in render
    // mode, which needs none).
    TToolForm* toolForm() const { return m_toolForm; }
    // The palette window and every floating pane window (nil before the
    // palette is made).
    TDockFloatManager* floatManager() const { return m_floatManager.get(); }
    // The palette pane a Window menu item shows and hides (nil for any other
    // action or without a palette).
    TQsDockView* paletteView(eMainAction a) const;
    // The paint level new strokes use; passed on to the active document.
    void switchPaintLevel(ePaintLevel level);
    // Tab: the palette's windows hidden when shown, shown again when hidden.
    void toggleToolWindows();
    void AppActivate();
    void AppDeactivate();

    // ---- routing (MainForm_route.cpp) ----
    bool openTablet();
    void closeTablet();
    TWinTab32* tabletWrapper() const { return m_tablet.get(); }
    // Opens files dropped on the window or handed over, in order.
    void openDroppedFiles(const std::vector<std::string>& paths);

    // ---- status (MainForm_status.cpp) ----
    void outputStatusText(const std::string& text, int32_t panel);
    std::string statusText(int32_t panel) const;
    void outputStatusReso(int32_t w, int32_t h);
    void outputStatusTabletType(int32_t type);
    void outputStatusTabletMode(bool tabletCoordinates);
    // Panel 2 for the active document by FStatusType.
    void outputStatus();
    void updateStatusPanels();
    void Timer1Timer();
    void EventTimerTimer();
    bool AppIdle();
    // The application's hint: its long part (after a "|", else all of it)
    // goes into the hint panel of the status bar.
    void AppHint(const QString& hint);
    void stepEventPlay(TDrawWindow* w);
    bool updateEventPlayCaption(TDrawWindow* w, uint32_t now, int32_t total, int32_t pos) override;
    bool takePlayColor(uint32_t colour) override;
    // A click of the left button at x on the status bar; the panel it hit.
    uint8_t StatusBarMouseDown(int32_t x);
    void StatusBarResize();

    // ---- status-bar menus (MainForm_statusMenus.cpp) ----
    // Zoom, rotation, size-or-memory display, tablet type and tablet mode;
    // each is checked and enabled as it opens.
    QMenu *PopZoom = nullptr, *PopRotate = nullptr, *PopReso = nullptr, *PopTabletType = nullptr,
          *PopTabletMode = nullptr;
    void PopZoomPopup();
    void PopRotatePopup();
    void PopResoPopup();
    void PopTabletTypePopup();
    void PopTabletModePopup();
    void MenuZoomClick(int32_t tag);
    void MenuRotClick(int32_t index);
    void MenuStatusClick(int32_t type);
    void MenuTabletTypeClick(int32_t type);
    void MenuTabletModeClick(bool tabletCoordinates);
    // Opens a menu centred over the panel from left to left + width.
    void popupStatusMenu(QMenu* menu, int32_t left, int32_t width);
    void createStatusMenus();

    // ---- documents (MainForm_file.cpp) ----
    TDrawWindow* openFile(const std::string& path);
    bool openFileDialog();
    TDrawWindow* openNativeFile(const std::string& path);
    TDrawWindow* openPsdFile(const std::string& path);
    TDrawWindow* openKmbFile(const std::string& path);
    TDrawWindow* openImageFile(const std::string& path);
    TDrawWindow* openKmeFile(const std::string& path);
    TDrawWindow* openEventFile(const std::string& path, bool paused);
    bool openEventDialog();
    // ask false: the dialog's prepared values, without showing it (nobody
    // could answer it without a display).
    bool newFileDialog(bool ask = true);
    bool createNewPaper(int32_t width, int32_t height, const std::string& name, bool transparent,
                        int32_t dpi);
    // A new document of the clipboard's image; false without one.
    bool newFromClipboard();
    // File > scanner import: one image from a device chosen by the user as a
    // new document; false (and nothing made or said) when there is no device,
    // the choice or the scan is cancelled, or the device's frame is unusable.
    bool newDocumentFromScanner();
    bool closeActiveDocument();
    bool saveActiveDocument();

    // ---- actions (MainForm_actions.cpp) ----
    // Every action exists from creation on, named and tagged with its command.
    QAction* action(eMainAction a) const { return m_actions[a]; }
    const QList<QAction*>& actionList() const { return m_actionList; }
    // The menu bar and the tool bar over the actions (MainForm_menu.cpp).
    void createMenus();
    QToolBar* toolBar() const;
    // The recent files, loaded at creation and stored when the window goes.
    TMRUFileList& recentFiles();
    // Puts a path first in the recent files.
    void addRecentFile(const std::string& path);
    // Opens a recent file; an entry that opens no document leaves the list.
    TDrawWindow* openRecentFile(int32_t index);
    // Lists the open documents in the Window menu's document submenu, the
    // active one checked; the menu does it whenever it opens.
    void Window1Click();
    // The idle update of every action: enabled, checked, caption
    // (MainForm_enable.cpp); updateAction runs one action's rule.
    void updateActions();
    void updateAction(eMainAction a);
    // The idle handler's share: updateActions, at most once every 10 ms.
    void idleUpdateActions();
    // From the first activation on, AppIdle runs whenever the loop would wait.
    void installIdleHandler();
    // Runs an action's command (MainForm_cmd.cpp); its rule was run first.
    void executeAction(eMainAction a);
    // A Window menu pane item: the pane hidden when shown, else shown (alone
    // in a window of its own when no window holds it).
    void togglePane(eMainAction a);
    // The tool palette's panes follow the active document (paneLayers ...).
    void refreshPanes(uint8_t panes);

    // ---- shortcuts ----
    // The key bindings; nullptr only while the window is being made.
    CShortCutMngr* shortCutMngr() const { return m_shortCuts.get(); }
    // Reads the bindings file, groups the bindings and puts each command's
    // key on its menu item.
    void loadShortCuts();
    // The shortcut editor; on OK the menus show the new keys at once, the
    // palette takes its tool keys again and the file is written. Keys are not
    // dispatched while it is open.
    void doShortCutSetup();
    // The preferences dialog, after which the palette applies the settings.
    bool doPreferences();
    // The Image menu's canvas size and resolution of the active document,
    // each through its dialog; true when the document changed. Without a
    // window that may change now nothing happens and the answer is false.
    bool doImageSize();
    bool doImageResolution();
    // The colour becomes the active document's canvas colour, recorded;
    // false when no window may change now or the canvas colour is hidden.
    bool doCanvasColor(uint32_t color);

    // ---- gradient presets (MainForm_grad.cpp) ----
    // Loads the user's gradient set at start-up: the settings' file, else
    // the default set of the preset folder, else the built-in gradients.
    // A set that fails to load gives one warning and the built-in gradients.
    void loadGradientPresets();

    // ---- IDrawWinHost ----
    int32_t nextDocumentNumber() override { return ++m_documentCounter; }
    void outputStatusZoom(float percent) override;
    void outputStatusRot(float degree) override;
    void outputStatus(const std::string& text) override;
    void outputStatusHint(const std::string& text) override;
    bool documentRoom(sRect& free) const override;
    void clearStatus() override;
    void UpdateEnable(bool on) override;
    std::string askSaveAsPath(const TPaper& paper, const std::string& current) override;
    bool writeDocument(TPaper& paper, const std::string& path) override;
    TStroke* GetStroke() override;
    TWinTab32* tablet() override;
    void setLastStroke(uint32_t time) override { m_lastStroke = time; }
    void setCursorPos(const sPos& p) override { csrPos = p; }
    int32_t commandFromKey(int32_t vkey, bool shift, bool alt, bool ctrl) override;
    void showEventReport(const TEventReportParam& report) override;

    // ---- IPaperHost ----
    int32_t undoMax() override;
    bool titleFullpath() override;
    TStroke* mainStroke() override { return GetStroke(); }
    CToneMngr* mainToneMngr() override { return nullptr; }
    // The gradient presets documents paint with, until a tool palette keeps them.
    CGradMngr* gradMngr() override { return m_gradMngr.get(); }
    // A document that plays events paints with the player's pen and renderers.
    TStroke* activeStroke(const TPaper& p) override;
    bool renderDrawsCoverage(const TPaper& p, ePaintLevel level) override;
    IToolPalette* toolPalette() override;
    ePaintLevel mainPaintLevel() override { return paintLevel; }
    CPenRender* activePenRender(const TPaper& p) override;
    CPenRender5* activePenRender5(const TPaper& p) override;
    bool copyLayerToClipboardWithMask(TPaper& paper, int32_t layer, int32_t mask) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    // Minimised, the palette's windows hide with the main window; restored,
    // those that were shown come back.
    void changeEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Common frame of the document readers: a window, the read, the fit.
    template <class Read> TDrawWindow* openDocumentWith(const std::string& path, Read read);
    void afterLoadFile(TDrawWindow& w);
    void createStatusBar();
    void createActions();
    void createBrush();
    void createGradients();
    // Makes the tool palette, docks it at the left and chooses its first tool.
    void createToolForm();
    void destroyToolForm();
    // Keys: true when consumed.
    bool routeKey(QObject* target, QKeyEvent& e);
    bool routeKeyToTargets(QObject* target, QKeyEvent& e);
    // True when e reaches target after a child of target had it.
    bool isPropagatedKey(QObject* target, const QKeyEvent& e);
    bool routeWheel(QObject* target, QWheelEvent& e);
    bool isDrawTargetWindow(QObject* o) const;

    // The user-interface thread's painting state while the window lives:
    // making and painting documents choose their puts on it.
    std::unique_ptr<SPutContext> m_putContext;
    std::unique_ptr<CPutContextScope> m_putScope;
    QMdiArea* m_area = nullptr;
    std::array<QLabel*, kStatusPanelCount> m_panels{};
    std::array<QAction*, kMainActionCount> m_actions{};
    TMainMenus* m_menus = nullptr; // a child object: goes with the window
    QList<QAction*> m_actionList;
    QTimer* m_timer1 = nullptr;
    QTimer* m_eventTimer = nullptr;
    std::unique_ptr<TWinTab32> m_tablet;
    std::unique_ptr<CShortCutMngr> m_shortCuts;
    std::unique_ptr<CGradMngr> m_gradMngr;
    // The key event routed last (compared, never read).
    struct SRoutedKey {
        const QKeyEvent* event = nullptr;
        int type = 0;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        QPointer<QWidget> target;
    } m_routedKey;
    std::unique_ptr<TStroke> m_stroke;
    std::unique_ptr<CPenRender> m_render4;
    std::unique_ptr<CPenRender5> m_render5;
    // The palette lives in a dock of its own at the left of the client area.
    // Owns the palette (its window 0) and every floating pane window.
    std::unique_ptr<TDockFloatManager> m_floatManager;
    TToolForm* m_toolForm = nullptr;
    std::unique_ptr<IToolFormHost> m_toolHost;
    IDrawWinPalette* m_prevPalette = nullptr;
    bool m_ownsPaletteSlot = false;
    std::unique_ptr<IMainFormDialogs> m_ownDialogs;
    std::unique_ptr<IEventPlayback> m_ownPlayback;
    IMainFormDialogs* m_dialogs = nullptr;
    IEventPlayback* m_playback = nullptr;
    IDrawWinHost* m_prevHost = nullptr;
    IPaperHost* m_prevPaperHost = nullptr;
    int32_t m_documentCounter = 0;
    bool m_destroying = false;
    bool m_tabletOpen = false;
    // The idle update of the actions: when it last ran (ms of a monotonic
    // clock, -1 never) and the timer that brings an update it skipped.
    QTimer* m_actionTimer = nullptr;
    int64_t m_actionsUpdatedAt = -1;
    bool m_actionsCaughtUp = false;
    bool m_idleHandlerInstalled = false;
    ePaintLevel paintLevel = PAINT_LEVEL_Qs5;
};

// The main window of the process, nullptr when there is none.
TMainForm* mainForm();
