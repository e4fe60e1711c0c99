// The window of one open document: a widget inside the main window's
// QMdiArea. It owns its document, shows it zoomed, rotated and mirrored
// (the view model is TViewGeom), names itself after the document and asks
// before a changed document is closed. What it needs of the main window and
// of the tool palette goes through DrawWinHost.h.
//
// The implementation is split by topic: DrawWin.cpp (the scroll bars and the
// widget's events), DrawWin_life.cpp (create, activate, close, destroy,
// caption, saving), DrawWin_view.cpp (zoom, centre, scrolling, fitting the
// window to the document).
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "image/exUtils.h"
#include "tools/mode.h"
#include "view/DrawWinHost.h"
#include "view/viewGeom.h"

class QMdiArea;
class QMdiSubWindow;
class QScrollBar;
class TFlowImage;
class TPaper;

// Operation bits of a document window (TDrawWindowState, 16 bits).
enum : uint16_t {
    stLBtn = 0x0001,
    stRBtn = 0x0002,
    stMBtn = 0x0004,
    stFirst = 0x0008,
    stDirty = 0x0010,
    stIgnore = 0x0020,
    stMultiSelect = 0x0040,
    stMoveObject = 0x0080,
    stForceEnd = 0x0100,
    stHookSysMode = 0x0200,
    stShowGlyph = 0x0400,
    stRotate = 0x0800,
    stZoom = 0x1000,
    stSnap = 0x2000,
    stSnapFigure = 0x4000,
};
using TDrawWindowState = uint16_t;

enum eSnapType : uint8_t { sntSnapGrid = 0, sntSnapRuler = 1 };

// Per event code, how many events of it a window played.
inline constexpr int32_t kEventCodeCount = 186;

// The text of the question asked before a changed document closes.
std::string saveQuestionText(const std::string& path);

class TDrawWindow : public QWidget {
    Q_OBJECT
public:
    // Creates the window and its empty document, numbered by the host.
    explicit TDrawWindow(QWidget* parent = nullptr);
    ~TDrawWindow() override;

    // ---- document ----
    std::unique_ptr<TPaper> paper;
    std::string filePath;  // empty for a new document
    std::string eventPath; // the event file being played

    // Frees the present document and takes the given one.
    void AttachPaper(std::unique_ptr<TPaper> APaper);
    // Sets the document's modified flag and refreshes the caption; answers
    // the previous value.
    bool setModified(bool sw);
    bool isModified() const;
    // Caption and status bar; with clr only the status panels are cleared.
    void updateCaption(bool clr);
    bool hasFileName() const { return !filePath.empty(); }
    // The target of recorded painting operations (nullptr without a document).
    TFlowImage* getActiveFlow() const;
    // No file is being loaded or saved, so the view may change.
    bool canChangeView() const { return !FSavingToFile && !FLoadingFromFile; }
    // The palette points at this window while its document is ready.
    void PaperChangeReadyState(bool AValue);

    // ---- saving ----
    bool canSave() const;
    // Writes the document to path; false when writing fails.
    bool savePaper(const std::string& path, bool dlg);
    // Asks for a path and writes there; false when cancelled or failed.
    bool doSaveAs();

    // ---- form events ----
    void FormActivate();
    void FormDeactivate();
    // Whether the window may close now; may ask to save.
    void FormCloseQuery(bool& CanClose);

    // ---- playback state the close question respects ----
    bool m_eventPlaying = false;
    bool _insideEventPlay = false;
    bool FCloseAfterLastEventPlaying = false;

    TDrawWindowState FDrawWindowState = 0;
    bool FSavingToFile = false, FLoadingFromFile = false, FStroking = false;
    int32_t FKmeCount = 0;
    std::array<int32_t, kEventCodeCount> m_info{};
    bool bSnap = true;
    eSnapType FSnapType = sntSnapRuler;
    uint32_t FBackgroundColor = 0xCCCCCC;
    std::array<uint32_t, 2> FCheckerColors{0xC8C8C8, 0xE0E0E0};
    sSize FCheckerSize{8, 8};

    // ---- view (see TViewGeom) ----
    TViewGeom view;
    bool m_bMasterSmoothZoom = false, m_bSmoothZoom = false;
    bool FCalcFormSize = false;

    int32_t GetImageIndex() const { return view.GetImageIndex(); }
    float GetZoomLevel() const { return view.GetZoomLevel(); }
    bool CanZoomIn() const { return view.CanZoomIn(); }
    bool CanZoomOut() const { return view.CanZoomOut(); }
    void ZoomIn(bool alt, int32_t cx, int32_t cy);
    void ZoomOut(bool alt, int32_t cx, int32_t cy);
    void ChangeZoom(int32_t AScale, bool alt, bool AUpdateView = true);
    void ZoomReset(bool alt);
    // Fits the rotated document into the window; false without a document size.
    bool ZoomAuto(bool alt, bool zin, bool AUpdateView);
    bool CanZoomAuto() const;
    bool CheckZoomAuto() const;
    void SetViewRad(float ARad);
    void SetViewDegree(float ADegree);
    void SetViewFlipHorizontal(bool AValue);
    void MoveToCenter();
    void ShiftPaperView(int32_t AShiftX, int32_t AShiftY);
    // Viewport and scroll bars for the client size and the present view.
    void resetScrollBars();
    void initScrollPos();
    void HorzScrollBarScroll(int32_t& ScrollPos);
    void VertScrollBarScroll(int32_t& ScrollPos);
    bool switchSmoothZoom(bool sw);
    bool restoreSmoothZoom();
    // Sizes (and with mv cascades) the window for the document.
    void formSizeCorrect(bool mv, bool AForce);
    void moveInsideWorkspace();
    QScrollBar* horzScrollBar() const { return m_horz; }
    QScrollBar* vertScrollBar() const { return m_vert; }

    // The sub-window that frames this window in an MDI area, if any.
    QMdiSubWindow* frame() const;

Q_SIGNALS:
    // The view needs drawing again (zoom, scroll, rotation, size).
    void viewChanged();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The view model learns the document's present size.
    void syncPaperSize();
    // The common tail of every zoom change.
    void zoomChanged(bool alt, bool AUpdateView);
    void scrollBy(QScrollBar* bar, int32_t& ScrollPos, bool horizontal);
    // The other document windows of the same MDI area, in creation order.
    std::vector<TDrawWindow*> siblings() const;

    QScrollBar* m_horz = nullptr;
    QScrollBar* m_vert = nullptr;
    int32_t m_documentNumber = 0;
    // The scroll bars' settings and positions as the view model sees them
    // (a QScrollBar's maximum leaves out the page).
    TScrollBarParams m_hBar, m_vBar;
};

// Puts a document window into an MDI area as a sub-window that is freed when
// it closes, and activates/deactivates windows as the area switches them.
QMdiSubWindow* addDrawWindow(QMdiArea& area, TDrawWindow* w);
// The name of a new document: today's date when the settings ask for it,
// else "名称未設定 n" with the program-wide untitled counter raised by one.
std::string makeDefaultDocumentName();
// The untitled counter (tests restore it).
int32_t& untitledDocumentCounter();
