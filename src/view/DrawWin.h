// The window of one open document: a widget inside the main window's
// QMdiArea. It owns its document, shows it zoomed, rotated and mirrored
// (the view model is TViewGeom), names itself after the document and asks
// before a changed document is closed. What it needs of the main window and
// of the tool palette goes through DrawWinHost.h.
//
// The implementation is split by topic: DrawWin.cpp (the scroll bars and the
// widget's events), DrawWin_life.cpp (create, activate, close, destroy,
// caption, saving), DrawWin_view.cpp (zoom, centre, scrolling, fitting the
// window to the document), DrawWin_screen.cpp (drawing the view and the
// brush outline), DrawWin_merge.cpp (the merge thread), DrawWin_ants.cpp
// (the selection outline and the window's tick), DrawWin_input.cpp (mouse,
// wheel and keys routed to the handler set of the input mode),
// DrawWin_paint.cpp (freehand strokes from the mouse and the tablet) and
// DrawWin_undo.cpp (whether commands may run now, undo and redo).
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "events/eventCode.h"
#include "events/eventReport.h"
#include "events/evntPlayer.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "settings/printLayout.h"
#include "tools/mode.h"
#include "tools/viewGeom.h"
#include "transform/selectTransform.h"
#include "transform/transformPreview.h"
#include "view/DrawWinHost.h"
#include "view/figureGeom.h"
#include "view/mergeThread.h"
#include "view/viewAnts.h"
#include "view/viewCache.h"

class TMemoryGraphic;
class TGrabberControl;
class TFontList;
class TFontWindow2;
struct TImeComposition;
class QKeyEvent;

class QMdiArea;
class QPainter;
class QMdiSubWindow;
class QScrollBar;
class QSizeGrip;
class QMimeData;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class TQsListView;
class CEventMngr;
struct SQlyHeader;
class TEventPacket;
class TMTC;
class TFlowImage;
class TPaper;
class TStroke;
class TWinTab32;
struct SPutContext;
class CMaskData;
class TRulerData;
enum TLayerMode : uint8_t;
enum eMaskAddType : uint8_t;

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

// The keys and buttons held with a mouse event (TShiftState).
enum : uint16_t {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
using TShiftState = uint16_t;
enum TMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

class TDrawWindow;
class QTimer;
class QMenu;
// The handlers of one input mode (SEventProcs). A position is nullptr when
// an operation ends without one.
using TEventProc = void (TDrawWindow::*)(TShiftState shift, const sPos* pos);
using TKeyProc = void (TDrawWindow::*)(uint32_t vkey, uint32_t data);
using TShowProc = void (TDrawWindow::*)(QPainter& p);
using TExeProc = bool (TDrawWindow::*)(const sPos& p0, const sPos& p1);
using TForceEndProc = void (TDrawWindow::*)(const sPos* pos);
struct SEventProcs {
    TEventProc onLDown, onLHold, onLUp, onLDblClk;
    TEventProc onRDown, onRHold, onRUp, onRDblClk;
    TEventProc onMouseMove;
    TKeyProc onKeyDown;
    TShowProc showProc;
    TExeProc exeProc;
    TForceEndProc forceEnd;
};

// The preference choices of the middle button: input mode and sub code.
struct SMiddleButtonFunction {
    eSYSMODE mode;
    int32_t subCode;
};
inline constexpr int32_t kMiddleButtonFunctionCount = 11;
extern const std::array<SMiddleButtonFunction, kMiddleButtonFunctionCount> middleButtonFunctions;

// The whole-document and single-layer edit commands.
enum eEditCmd : uint8_t {
    cmdFlipTB = 0,
    cmdFlipLR = 1,
    cmdRot90 = 2,
    cmdRot180 = 3,
    cmdRot270 = 4,
    cmdNeg = 5,
    cmdFlipTBEx = 6,
    cmdFlipLREx = 7,
    cmdRot180Ex = 8,
};

enum eSnapType : uint8_t { sntSnapGrid = 0, sntSnapRuler = 1 };

// Per event code, how many events of it a window played: one slot for
// every code of the vocabulary.
inline constexpr int32_t kEventCodeCount = EVENT_CODE_COUNT;

// The kind of stream a window plays: the older family's or an event file.
enum eEventType : uint8_t { evtKME = 0, evtQES = 1 };
// The text of the question asked before a changed document closes.
std::string saveQuestionText(const std::string& path);
// The warning of a save that failed.
std::string saveFailedText(const std::string& path);
// Whether a save to path writes the native document (which then becomes the
// window's path) rather than a flat picture.
bool isNativeDocumentPath(const std::string& path);

class TDrawWindow : public QWidget, private IMergeThreadOwner {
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
    // The file the document stands for: its native path, else the picture
    // it was opened from (which keeps no path to save to); "" for a new one.
    std::string openedFrom() const;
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
    // Whatever the window still holds apart from the document (an open free
    // transform, a pending drag move) is applied and recorded, so that a
    // file, a recording or a print holds what the window shows. False, the
    // user told why, when it could not be applied.
    bool commitPending();

    // ---- form events ----
    void FormActivate();
    void FormDeactivate();
    // Whether the window may close now; may ask to save.
    void FormCloseQuery(bool& CanClose);

    // ---- playback state the close question respects ----
    bool m_eventPlaying = false;
    bool _insideEventPlay = false;
    bool FCloseAfterLastEventPlaying = false;

    // ---- playback (DrawWin_eventPlay.cpp, DrawWin_eventOld.cpp) ----
    eEventType eventType = evtQES;
    bool m_eventStop = false;                  // the next step asks to stop
    uint32_t m_eventThen = 0;                  // clock of the last step not held back
    uint32_t eventPlayStartTime = 0;           // when the playback of an event file began
    std::unique_ptr<TStroke> eventStroke;      // the older family's replay pen
    std::unique_ptr<TEventPacket> eventPacket; // the older family's stream
    TEventIndexImages FIndexImages;
    TEventReportParam FEventReport; // of the last playback that ended
    // How the last playback ended: epsEnd played to its end or stopped by the
    // user, epsError broke off (a damaged stream or a record the document
    // refused); epsContinue while none has ended.
    eEvPlayStat FPlayEndStat = epsContinue;
    std::unique_ptr<IEvPlayView> FPlayView; // shows replayed points
    // Starts playing an event file of the newer kind in this (new) window.
    bool openQES(const std::string& fname);
    // Starts playing an older-family stream; cnt: the open windows.
    bool openKME(const std::string& fname, int32_t cnt);
    // One playback step of each kind.
    eEvPlayStat playEventQES();
    void playEventKME();
    // True while the step at time now must wait for the pace.
    bool checkEventPlayWait(uint32_t time);
    float getEventPlayProgress() const;
    // The end of a render's playback: the document's picture and the report
    // of the events played, written as the switches ask and named after the
    // event file. The number of outputs that failed; -1 outside a render.
    int32_t renderEventEnd();
    // Fills the slot with a small picture of the document; false when none was made.
    bool makeIndexImage(std::unique_ptr<TMTC>& slot, const TPaper& P) const;
    // The image (cut to 10000 pixels a side) becomes the content of this
    // window's new document, recorded as its first event; lyr takes the
    // clipboard's layer attributes, clp the box the clipboard's copy showed
    // as the document's size. The document is named after path, else name,
    // else the default name of a new one. False when no document was made.
    bool attachFile(const std::string& path, const TMTC& tc, int32_t dpi, bool lyr, bool clp,
                    const std::string& name = {});
    // A picture file (BMP, PNG, JPEG, flat PSD, by its extension) becomes
    // this window's document as attachFile makes it; a PNG's document is
    // made while its rows are decoded. False when the file cannot be read
    // or no document was made: the window may then hold part of a document
    // and is to be thrown away.
    bool openPictureFile(const std::string& path);
    // The view after a document file was read into this window.
    void afterLoadFile();

    // ---- event recording and playback commands (DrawWin_event.cpp) ----
    // The document records its drawing now (never while it plays).
    bool isEventRecording() const;
    // Ends the recording for good; with msg the user confirms (and may save
    // the events first). True when the document no longer records.
    bool eventStopRecording(bool msg);
    bool canSaveEvent() const;
    // Saves the recorded events as an event file the user names; false when
    // cancelled, refused or the write failed.
    bool exportEventDlg(bool lock);
    // Only newer event files pause and step.
    bool supportEventPlayPause() const;
    void pauseEventPlay(bool sw);
    // Replays one record of an older-family event stream, or one point of
    // the stroke in progress, onto the document (DrawWin_eventKME.cpp).
    // False at the stream's end or at a record it cannot replay; redraw asks
    // the caller to merge and show the last update rectangle; opcode is the
    // record's first opcode word (left alone for a stroke's points).
    bool EventAnalyze(TEventPacket& pkt, TStroke& strk, bool& redraw, uint16_t& opcode);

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
    // Takes changed settings: the undo limit and event buffer, the scroll
    // bars and the view they leave.
    void dispatchProfile(bool mk);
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

    // ---- screen output (DrawWin_screen.cpp) ----
    // The resampled document (FPaperViewImage) and the composed image
    // (FVRAMImage) a repaint copies to the screen.
    TViewCache FViewCache;
    // While set, repaints draw nothing (the merge is being stopped).
    bool FThroughWMPaint = false;
    bool FGhostVis = false;
    sRect FGhostRect{0, 0, 0, 0};
    // Composes box (nullptr: the viewport) and has it shown.
    void displayClientView(const sBox* ABox);
    // Resamples box (nullptr: the viewport) from the pyramid as it is.
    void BltPaperView(const sBox* AViewBox);
    // Merges that region of the level in view now, then resamples it.
    void UpdatePaperView(const sBox* AViewBox, bool AUpdateAnts);
    // After a view change: resampled now when the level is merged, else
    // when the merge thread reports it ready.
    void UpdateView(bool mk);
    void UpdateAll();
    // The active layer's blend mode, previewed through the merge thread.
    void UpdateBlendPreview(TLayerMode AMode);
    void StretchZoomRot(const sBox* AViewBox, bool AAntiAliasing);
    // The brush outline at client point (x, y).
    void DrawBrushGhost(int32_t X, int32_t Y, bool Erase);
    void EraseBrushGhost();

    // ---- merge thread (DrawWin_merge.cpp) ----
    // Merges the changed document rectangle (nullptr: all) in the background
    // (at once while events play); AUpdateList refreshes the palette panes.
    void StartMergeThread(const sRect* AUpdatePaperRect, bool AUpdateList, bool AForceUpdate = false);
    void StartMergeThread(const sBox* AUpdatePaperBox, bool AUpdateList, bool AForceUpdate = false);
    // Makes a running merge give up and waits for it, handling messages.
    void StopMergeThread();
    void SetThreadViewIndex();
    void SetThreadUpdateMode(TThreadUpdateMode AMode);
    void SetAllDoneMerge(bool AValue);
    void setDoneMerge(int32_t level, bool AValue);
    bool isDoneMerge(int32_t level) const;
    TUpdateMergedImageThread* mergeThread() const { return FMergeThread.get(); }
    // Playback starts or ends: merging then runs here, not on the thread.
    void setEventPlaying(bool on);

    // ---- selection outline and tick (DrawWin_ants.cpp) ----
    TAntsOutline FAnts;
    int32_t FAntsOffset = 0;
    TChannel FTmpChannel;
    bool bHasCaret = false;
    uint16_t FCaretInterval = 0;
    void UpdateAnts(const sBox* AViewBox, int32_t ADX, int32_t ADY);
    void ShiftAnts(int32_t AShiftX, int32_t AShiftY);
    void DrawAnts(const sBox& ABox);
    void SwitchSelectionEdgeVisibility();
    // The main window's 250 ms tick for the active window.
    void Timer1Timer();

    // ---- input dispatch (DrawWin_input.cpp) ----
    // The handler set of the current input mode (never null).
    const SEventProcs* eventProcs = nullptr;
    sPos FFirstPos{0, 0};   // where the button went down (view)
    sFPos FFirstFPos{0, 0}; // the same on the document
    sPos FLastpos{0, 0};    // last position of a scrolling drag
    bool m_bAutoScrolled = false;
    bool m_autoScrollTimer = false; // scrolling while dragging past the edge
    QTimer* m_autoScrollTick = nullptr;
    float FBeginRotRad = 0;   // the view angle a rotation drag started from
    float FOrgRadius = 0;     // the brush radius a pen-size drag started from
    bool bUnUpdateFlg = true; // the grabber's release was handled
    sPos tabletOfs{0, 0};
    // The table of handler sets, one per input mode.
    static const std::array<SEventProcs, SYSMODE_MAX_NUM>& eventProcsTable();
    // Installs the handler set of the palette's tool; with forceEnd the old
    // one first ends its operation at the cursor.
    void updateEventProcs(bool forceEnd);
    eSYSMODE currentSysMode() const;
    void FormMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void FormMouseMove(TShiftState Shift, int32_t X, int32_t Y);
    void FormMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // screenPos in screen coordinates; Handled is always set.
    void FormMouseWheel(TShiftState Shift, int32_t WheelDelta, const sPos& screenPos, bool& Handled);
    void FormKeyUp(uint32_t& Key, TShiftState Shift);
    void WMKeyDown(uint32_t vkey, uint32_t data);
    void WMSysKeyDown(uint32_t vkey, uint32_t data);
    void WMSysKeyUp(uint32_t vkey, uint32_t data);
    // True when the key was taken.
    bool checkKeyboardAccelarator(uint32_t vkey, uint32_t data);
    bool checkSysKeydownAccelarator(uint32_t vkey, uint32_t data);
    bool checkSysKeyupAccelarator(uint32_t vkey, uint32_t data);
    // Ends the running button operation as if released without a position.
    void stopCurrentEvent();
    // Warn with the failure's text (and an exception's message), then end
    // the running button operation.
    void stopOnException(const std::string& message = std::string());
    void stopOnOutOfMemory();
    bool inMultiSelect() const { return FDrawWindowState & stMultiSelect; }
    bool isHookSysMode() const { return FDrawWindowState & stHookSysMode; }
    bool isRotating() const { return FDrawWindowState & stRotate; }
    // The cursor in client coordinates.
    sPos cursorClientPos() const;
    bool canAcceptMaskCmd(bool netOK, bool playOK, bool needPause, bool ACheckStroking);
    bool canRefreshView() const;
    // Presses reach the handlers: always without playback, during it only
    // in the modes that change nothing.
    bool canRunEventProcs() const;
    // The grabber tools (hand, rotation, pen size by the palette's sub kind):
    // a hand drag scrolls the view with the pointer, with the right button
    // held or as the rotation tool it turns the view about its centre, and
    // the pen-size drag sets the brush radius by the distance from the press.
    void grabberLDown(TShiftState Shift, const sPos* pos);
    void grabberLHold(TShiftState Shift, const sPos* pos);
    void grabberLUp(TShiftState Shift, const sPos* pos);
    void grabberDblClk(TShiftState Shift, const sPos* pos);
    void rotateDrag(const sPos& pos);
    void penSizeDrag(const sPos& pos);
    // The zoom tool: a press zooms one step about the pointer (the right
    // button, or Alt (Ctrl in the older key scheme) without a temporary
    // tool, the other way); a double click zooms another step.
    void zoomLDown(TShiftState Shift, const sPos* pos);
    void zoomLDoubleClick(TShiftState Shift, const sPos* pos);
    void doZoom(const sPos& pos, bool zin, bool checkSpace);
    // A rotation drag draws the nearest-pixel view until it ends.
    void BeginRotate();
    void EndRotate();
    void BeginZoom();
    void EndZoom();
    // Scrolls by (dx, dy) view pixels within the scroll bars' reach; a
    // positive dx moves the picture right.
    void scrollView(int32_t dx, int32_t dy);
    // One automatic-scroll step for a drag at view point pos; true when the
    // view moved (the press point moves with the picture).
    bool doAutoScroll(const sPos& pos);
    // The 100 ms tick of the automatic scroll: a step at the cursor.
    void TimerAutoScrollTimer();
    // Drag handlers start the tick; the release stops it.
    void startAutoScroll();
    // The paint mode's right button: the merged picture's colour under the
    // pointer becomes the drawing colour (the background colour with Shift).
    void pickerRDown(TShiftState Shift, const sPos* pos);
    void pickerRHold(TShiftState Shift, const sPos* pos);
    void pickerRUp(TShiftState Shift, const sPos* pos);
    bool pickColorAt(const sPos& viewPos, bool background);
    bool m_pickBackground = false;

    // ---- eyedropper and single-click tools (DrawWin_spuit.cpp) ----
    enum TColorPickerSource : uint8_t { CPS_MERGEDIMAGE = 0, CPS_ACTIVELAYER = 1 };
    enum TColorPickerDst : uint8_t { CPD_FOREGROUND = 0, CPD_BACKGROUND = 1 };
    TColorPickerSource FColorPickerSource = CPS_MERGEDIMAGE;
    TColorPickerDst FColorPickerDst = CPD_FOREGROUND;
    // One single-click press waiting for its turn: where (layer pixels), the
    // selection combine mode of the keys held then, and the tool's code.
    struct SSingleDownInfo {
        sPos layerPos;
        eMaskAddType maskAddType;
        int32_t code;
    };
    std::vector<SSingleDownInfo> FSingleDownList;
    // A single click is waiting for the merge or running: later presses
    // queue behind it and commands are refused until it is done.
    bool m_singleBusy = false;
    // How long a single click waits for the merge before it gives up.
    uint32_t m_singleWaitLimit = 10000;
    // The paper pixel under the view point lies on the paper and no file is
    // being read or written.
    bool canPickupColor(const sPos& APos) const;
    // The colour there (0 when it cannot be picked).
    uint32_t pickUpColor(const sPos& pos, TColorPickerSource ASource) const;
    // The colour there becomes the foreground or background colour; a
    // colour with no alpha changes nothing. True when a colour was taken.
    bool doColorPicker(const sPos& pos, TColorPickerDst ADst, TColorPickerSource ASource);
    void ViewPos2LayerPos(sPos& dst, const sPos& src) const;
    void spuitLDown(TShiftState Shift, const sPos* pos);
    void spuitRDown(TShiftState Shift, const sPos* pos);
    void spuitLHold(TShiftState Shift, const sPos* pos);
    void spuitLUp(TShiftState Shift, const sPos* pos);
    void singleLDown(TShiftState Shift, const sPos* pos);
    void singleMouseMove(TShiftState Shift, const sPos* pos);
    // Runs one queued single click; false when it did nothing.
    bool singleExecute(const SSingleDownInfo& info);
    // Waits, handling messages, until the merge thread is idle; false
    // when it is still busy after the limit.
    bool waitMergeIdle(uint32_t limitMs);

    // ---- stroke input (DrawWin_paint.cpp) ----
    int32_t cntStroking = 0;
    uint32_t FLastStrokeAddTime = 0;
    sFPos FLastStrokePos{0, 0};
    bool FIsSnapping = false;
    // One input sample: tb for screen coordinates (the tablet), AConvert
    // for input positions to convert (else document positions). -1 when it
    // began or ended a stroke or was refused, 1 when a running stroke had it.
    int32_t doPaint(float x, float y, float prs, TStroke& strk, bool tb, bool AConvert);
    // Ends the running stroke; with add at (x, y) as its last point first.
    void chkStrokeEnd(float x, float y, TStroke& strk, bool tb, bool add, bool AConvert);
    // An input position to a document position in place; false drops it.
    bool correctPosition(float& x, float& y, float prs, bool tablet);
    bool isStrokingNow() const;
    uint32_t getStrokingCount() const;
    // Ends a running stroke at its last point, without a new one from the
    // user (the window loses the input, a forced end without a position);
    // the closing point flushes what the brush still smooths.
    void endStrokeHere();
    // A tablet packet the main window routes here: pressure paints, none
    // ends the stroke (and the palette takes the tool of the pen end).
    void tabletPacket(TWinTab32& tab);

    // ---- figures, figure fills and selections (DrawWin_figure.cpp) ----
    // The figure's point list: its vertices in document positions, the last
    // entry the rubber-band point that follows the mouse.
    std::vector<sFPos> fposList;
    int32_t fposNum = 0;
    // Points the curve flattening put into the list, less one.
    int32_t posNum = 0;
    bool FIsClosedLine = false;
    // The curve's line is placed and the mouse now bends it between these.
    bool FIsCurveMode = false;
    sFPos curveFPos0{0, 0}, curveFPos1{0, 0};
    sFPos FLastFPos{0, 0};
    // Start and current point the information pane shows.
    sFPos tmpFPos{0, 0}, tmpFPos2{0, 0};
    // Shift (Ctrl in the older key scheme) keeps lines at 15-degree steps
    // and boxes square; Ctrl (Shift) centres boxes on the press.
    bool isConstrainKey() const;
    bool isCenterKey() const;
    // Snaps the end of a segment to the grid and, with the constrain key,
    // to 15-degree steps; answers whether the key was held.
    bool correctLinePos(const sFPos& p0, sFPos& p1);
    bool correctLinePos(const sPos& p0, sPos& p1);
    // Paints the point list of the figure dm as one stroke that ignores
    // pressure; true when something was painted.
    bool eventDrawExecute(const sPos& p0, const sPos& p1, eDRAWMODE dm, bool rec);
    bool paintOpenPath(const sFPos* pts, int32_t n, float prs, bool AConvert);
    bool paintClosedPath(const sFPos* pts, int32_t n, float prs, bool AConvert);
    void figureLDown(TShiftState Shift, const sPos* pos);
    void figureLHold(TShiftState Shift, const sPos* pos);
    void figureLUp(TShiftState Shift, const sPos* pos);
    void figureDblClk(TShiftState Shift, const sPos* pos);
    void figureRDown(TShiftState Shift, const sPos* pos);
    void figureRHold(TShiftState Shift, const sPos* pos);
    void figureRUp(TShiftState Shift, const sPos* pos);
    void figureMouseMove(TShiftState Shift, const sPos* pos);
    void figureKeyDown(uint32_t vkey, uint32_t data);
    void figureForceEnd(const sPos* pos);
    void figureShow(QPainter& p);
    bool figureExe(const sPos& p0, const sPos& p1);
    void fillLDown(TShiftState Shift, const sPos* pos);
    void fillLHold(TShiftState Shift, const sPos* pos);
    void fillMouseMove(TShiftState Shift, const sPos* pos);
    void fillShow(QPainter& p);
    bool fillExe(const sPos& p0, const sPos& p1);
    void selectLDown(TShiftState Shift, const sPos* pos);
    void selectLHold(TShiftState Shift, const sPos* pos);
    void selectLUp(TShiftState Shift, const sPos* pos);
    void selectMouseMove(TShiftState Shift, const sPos* pos);
    void selectKeyDown(uint32_t vkey, uint32_t data);
    void selectShow(QPainter& p);
    bool selectExe(const sPos& p0, const sPos& p1);

    // ---- drag operations (DrawWin_drag.cpp) ----
    // A layer or selection move is not written into the document while the
    // mouse moves: the window keeps it pending, shows it at its new place
    // and records the whole offset as one operation when something else
    // needs the document (dragMoveObjectExecute).
    struct SLayerMoveInfo {
        int32_t idx;
        TPoint viewPos; // a raster layer's offset, a text layer's box origin
    };
    eDRAGMODE FDragObjectType = DRAGMODE_MOVE_LAYER;
    int32_t FDragMoveObjectOffsetX = 0, FDragMoveObjectOffsetY = 0;
    TPoint FOrgObjectPos{0, 0};
    sRect FDragObjectRect{0, 0, 0, 0}, FDragObjectHoldRect{0, 0, 0, 0};
    std::vector<SLayerMoveInfo> FLayerPosList;
    bool FCanDrag = true;
    sPos tmpPos{0, 0}, tmpPos2{0, 0};
    // Whether a drag-move object is pending.
    bool hasDragMoveObject() const { return FDrawWindowState & stMoveObject; }
    // Records a pending move as one operation; true when nothing is pending
    // or the move was recorded, false when the document refused it (the
    // layers then stay where they were).
    bool dragMoveObjectExecute();
    // Enter with a move pending (no button held) records it; true when the
    // key was taken so.
    bool enterCommitsMove(uint32_t vkey);
    // Snaps a view point to the zoom's pixel grid.
    void calcViewBound(sPos& pos, bool left) const;
    void dragLDown(TShiftState Shift, const sPos* pos);
    void dragLHold(TShiftState Shift, const sPos* pos);
    void dragLUp(TShiftState Shift, const sPos* pos);
    void dragDblClk(TShiftState Shift, const sPos* pos);
    void dragMouseMove(TShiftState Shift, const sPos* pos);
    void dragKeyDown(uint32_t vkey, uint32_t data);
    void dragShow(QPainter& p);
    // An arrow key of the selection tools; false when the key is not theirs.
    bool selectArrowKey(uint32_t vkey);

    // ---- free transform (DrawWin_transform.cpp) ----
    // The transform the user drives; the document holds only its preview.
    std::unique_ptr<TSelectTransform> FTransformer;
    // The marching ants of a transform that takes the selection along show
    // the selection where the frame puts it, drawn from a copy of the frame
    // of their own (the transformer's position records serve its apply).
    std::unique_ptr<TTransformPreview> FAntsFrame;
    // The transform moves the selection (alone or with layers).
    bool transformTakesSelection() const {
        return FTransformer && FTransformer->FTransformTarget != transTargetLayer;
    }
    // After a step of the frame: the merge shows the layers (merge false:
    // not yet), the ants the selection.
    void showTransformStep(bool merge);
    // The palette's sub kind to return to when the transform ends.
    TToolSubKind FLastToolSubKind = tskDrawLocus;
    // The right-click menu of a running transform (made by the first one).
    QMenu* PopupTransformMenu = nullptr;
    // A transform step waits for the merge: commands that would re-enter
    // the transform are refused meanwhile.
    bool m_transformBusy = false;
    // How long such a wait lasts at most.
    uint32_t m_transformWaitLimit = 10000;
    // The palette's tool is one of the transform's sub kinds.
    bool isFreeTransform() const;
    TSelectTransform* freeTransform() const { return FTransformer.get(); }
    // Starts a transform of the selection, or of the selected layers in
    // mode (a running one only changes its mode).
    void transformSelect();
    void transformLayer(eTransformMode mode);
    // Ends the running transform, applying it or not; false when it still
    // runs (a button held, a concave frame to apply, a step waiting).
    bool transformEnd(bool apply);
    // "Apply the transform?": 6 yes, 7 no, 2 cancel.
    int32_t showTransformEndDialog();
    // Asks whether to apply a running transform before something else
    // ends it; false when the user cancelled (or the apply was refused).
    bool queryTransformEnd();
    void PopupTransformMenuPopup();
    void PopupTransformMenuClick(int32_t tag);
    // Around an edit of the transform values: the merge draws the preview.
    void changeTransformParamStart();
    void changeTransformParamEnd();
    void setPerspectiveRatio(uint32_t ARatio);
    void TransformFlipLR();
    void TransformFlipTB();
    void TransformRotate90();
    void TransformRotate180();
    void TransformRotate270();
    // A typed value applied to the transform (move the anchor, scale,
    // rotate); merge restarts the merge for the change. False when no
    // transform runs or it refused the values.
    bool TransformParamChange(eTransformCommand cmd, float a, float b, float angle, bool merge);
    // The handles: press, drag, release, hover, keys and the frame.
    void transformLDown(TShiftState Shift, const sPos* pos);
    void transformLHold(TShiftState Shift, const sPos* pos);
    void transformLUp(TShiftState Shift, const sPos* pos);
    void transformMouseMove(TShiftState Shift, const sPos* pos);
    // An arrow key moves the transform; a modifier re-chooses the command
    // of a running drag. True when the key was the transform's.
    bool transformKeyDown(uint32_t vkey);
    void transformModifierChanged();
    void drawTransformFrame(QPainter& p);
    // The cursor for the transform at view point pos.
    int32_t transformCursor(const sPos& pos) const;
    eCommandShiftType transformShiftState() const;
    // The hint panel says whether the frame is convex (applicable).
    void showTransformConvexity();
    // The transform values on the palette follow the frame.
    void reportTransformValues();
    void applyTransformCursor(const sPos& pos);
    // The handles' reach in paper pixels at the present zoom.
    float transformHandleReach() const;

    // ---- on-canvas text (DrawWin_text.cpp, DrawWin_textOverlay.cpp) ----
    // The composition font handed to the input method: the fields of the
    // platform's font record this window sets (the others are 0).
    struct SImeFontRecord {
        int32_t height = 0;
        int32_t escapement = 0; // tenths of a degree
        uint8_t quality = 0;
        std::u16string faceName;
        bool operator==(const SImeFontRecord&) const = default;
    };
    // The font window beside the edited text (owned by this window).
    TFontWindow2* FDlgFont = nullptr;
    // The composition font in force, and the one it replaced.
    SImeFontRecord FImeFont, FOldLogFont;
    // The layer that was active before the editing began.
    int32_t FOldLayerIdx = -1;
    // The caret is drawn in the view (it blinks by being toggled).
    bool m_caretShown = true;
    // A key event already handed to the editor (the main window hands it
    // first; the window sees the same event when it is passed on).
    const QKeyEvent* m_textKeySeen = nullptr;
    // The palette is switching to a temporary tool for one button press.
    bool m_hookingSysMode = false;
    // A text is being edited on the canvas.
    bool isTextEditing() const;
    // Keys for the edited text; true when the key was consumed (a key with
    // Ctrl or Alt never is, so that it reaches the shortcuts).
    bool textWndProc(QKeyEvent& e);
    // A composition of the input method: the preedit shown in the text, a
    // commit inserted. True when the editor took it.
    bool imeComposition(const TImeComposition& c);
    // The composition font for the text's direction ("@" face for vertical
    // text) and back to the one before.
    void changeImmCompositionFont(bool vert);
    void initImmCompositionFont();
    // Ends a running composition, dropping its uncommitted characters.
    void closeImeWindow();
    // Ends the editing: commit writes and records the text (an empty new
    // text removes its layer), cancel restores the text as it was.
    void endTextEdit(bool isComplete);
    void textUndo();
    void textRedo();
    // The edited text drawn into layer idx (not recorded unless undo).
    bool doFontDraw2(int32_t idx, TFontList* list, const TPoint& pos, sBox& box, bool makeTextLayer,
                     bool undo, bool isEvenPlay);
    // A selection text as it is typed: the flow image shaded red, lighter
    // where the glyph masks in its alpha lie; old and box are the text's
    // document boxes before and after the change.
    bool shadeSelectText(const sBox& old, const sBox& box);
    // The view point lies in the edited text's box (true when none is edited).
    bool isPosInTextBox(const sPos& viewPos) const;
    // The visible text layer under a document point; a layer inside a hidden
    // set is not found, and the active layer wins among several.
    bool findTextLayerAt(const sPos& paperPos, int32_t& idx) const;
    // The pointer's movement since the press in document pixels; false when
    // it has not moved a whole pixel.
    bool viewDeltaToPaperDelta(const sPos& viewPos, sPos& delta) const;
    // The active text layer's text moved live, or recorded.
    bool dragLHold_moveText(int32_t dx, int32_t dy);
    bool drag_exeMoveText(int32_t idx, int32_t dx, int32_t dy, bool undo);
    // A document vector as view pixels (turned, mirrored and zoomed).
    void convToCanvasScale(sPos& dst, const sPos& src) const;
    void openFontWindow();
    // The caret, selection, clause underlines and text box drawn
    // exclusive-or into the composed image over box: drawn twice they are gone.
    void drawTextOverlays(const sBox& box);
    void drawCaret(QPainter& p);
    void drawFontSelectRgn(QPainter& p);
    void drawImeClauseLine(QPainter& p);
    void drawTextBoundingBox(QPainter& p);
    void drawBoundingBox(QPainter& p, const sRect& rect);
    // The text tool's handlers.
    void textLDown(TShiftState Shift, const sPos* pos);
    void textLHold(TShiftState Shift, const sPos* pos);
    void textLUp(TShiftState Shift, const sPos* pos);
    void textDblClk(TShiftState Shift, const sPos* pos);
    void textMouseMove(TShiftState Shift, const sPos* pos);
    void textKeyDown(uint32_t vkey, uint32_t data);
    // The caret blink of the window's tick.
    void textCaretTick();
    // The cursor of the text tool at a view point: 27 over the edited text, else 26.
    int32_t textCursor(const sPos& viewPos) const;

    // ---- grid (DrawWin_grid.cpp) ----
    // Grid lines left out between two drawn ones at the present zoom.
    int32_t FCroppingXCnt = 0, FCroppingYCnt = 0;
    // The stroke lock: where the stroke begins and its line (the other -1).
    sFPos FSnapBeginPos{0, 0};
    int32_t FSnapX = -1, FSnapY = -1;
    // The grid is shown and points snap to it.
    bool canSnapGrid() const;
    SGridGeom gridGeom() const;
    void snapGrid(sFPos& pos, bool onlyNear, bool isViewPos);
    void snapGridPoint(sPos& pos, bool onlyNear, bool isViewPos);
    // The grid over box of the composed image.
    void drawGrid(const sBox& box);
    // A freehand sample locked to its grid line; false drops it.
    bool snapStrokeToGrid(sFPos& paperPos, const sFPos& viewPos);
    void setSnapEnd();

    // ---- rulers on the canvas (DrawWin_ruler.cpp) ----
    // The active ruler drawn for the present view; blended over the
    // composed image at the ruler's density.
    std::unique_ptr<TMTC> FRulerImage;
    // What the overlay was drawn from (view and ruler record): a repaint
    // redraws it only when that changed.
    std::vector<uint8_t> m_rulerImageKey;
    // A drag, a frame edit or the options dialog is changing the active
    // ruler: its temporary record and temporary density are shown.
    bool FIsRulerEditing = false;
    // The pointer was over a handle at the last hover.
    bool FIsActiveRulerPoint = false;
    int32_t FPersEditIdx = -1, FPersEditCmd = 0;
    TShiftState FPersEditShift = 0;
    // The document has an active ruler that is shown.
    bool canUseRuler() const;
    bool isShowRuler() const;
    void setIsRulerEditing(bool flag) { FIsRulerEditing = flag; }
    // The overlay redrawn for the present view; false when nothing is drawn.
    bool makeRulerImage();
    // The view or the ruler's stored record changed since the overlay was drawn.
    bool rulerImageStale() const;
    // The overlay laid over the composed image (all of the viewport, or a
    // box of it); false when nothing was blended.
    bool mixRulerImage();
    bool mixRulerImage(const sBox& box);
    // After a change of the active ruler: overlay, view and repaint.
    void rulerRedraw();
    // The Ruler menu: a new ruler of a kind over the window's area, made
    // active, with snapping switched to rulers; a copy of the active ruler;
    // the active ruler removed. Each is recorded; false when refused.
    bool createOnePointPers();
    bool createTwoPointPers();
    bool createThreePointPers();
    bool createParallelRuler();
    bool createRadiantRuler();
    bool createCircleRuler();
    bool duplicateRuler(bool undo);
    bool removeRuler(bool undo);
    // The ruler-edit tool's handlers: each hands the event to the handlers
    // of the active ruler's kind, and does nothing without a shown ruler.
    void rulerLDown(TShiftState Shift, const sPos* pos);
    void rulerLHold(TShiftState Shift, const sPos* pos);
    void rulerLUp(TShiftState Shift, const sPos* pos);
    void rulerDblClk(TShiftState Shift, const sPos* pos);
    void rulerMouseMove(TShiftState Shift, const sPos* pos);
    void rulerShow(QPainter& p);
    void persLDown(TShiftState Shift, const sPos& pos);
    void persLHold(TShiftState Shift, const sPos& pos);
    void persLUp(TShiftState Shift, const sPos& pos);
    void persDblClk(TShiftState Shift, const sPos& pos);
    void pers_cursorHover(const sPos& pos);
    void parallelLDown(const sPos& pos);
    void parallelLHold(TShiftState Shift, const sPos& pos);
    void parallelLUp(TShiftState Shift, const sPos& pos);
    void parallelDblClk(TShiftState Shift, const sPos& pos);
    // With the constrain key, pos1 turned about pos0 to the nearest
    // 15-degree step at its distance.
    void parallelCorrectPos(const sFPos& pos0, sFPos& pos1) const;
    void radiantLDown(const sPos& pos);
    void radiantLHold(TShiftState Shift, const sPos& pos);
    void radiantLUp(TShiftState Shift, const sPos& pos);
    void circleLDown(const sPos& pos);
    void circleLHold(TShiftState Shift, const sPos& pos);
    void circleLUp(TShiftState Shift, const sPos& pos);
    void circle_cursorHover(const sPos& pos);

    // ---- snapping to rulers (DrawWin_rulerSnap.cpp) ----
    bool FIsSnapBegin = false;
    sPos FSnapFirstPos{0, 0}; // the snapped stroke's start, view pixels
    float FSnpaLastPressure = 0;
    // The stroke's last sample is being placed (no pressure, the end).
    bool m_snapEnding = false;
    void changeSnap();
    void setSnapGrid(bool snap);
    void setSnapRuler(bool flag);
    // The ruler pane's snap button: on with rulers as the target, or off.
    void changeSnapRuler();
    bool isSnapGrid() const { return FSnapType == sntSnapGrid; }
    bool isSnapRuler() const { return FSnapType == sntSnapRuler; }
    // Strokes of the palette's tool are pulled onto the active ruler now.
    bool canSnapRuler() const;
    bool canSnap() const { return canSnapGrid() || canSnapRuler(); }
    // The running snapped stroke follows an ellipse ruler.
    bool isSnapFigure() const;
    void initRulerSnap() { FIsSnapping = false; }
    // A snapped stroke begins at view point (x, y).
    void setRulerSnapBegin(float x, float y);
    // The snapped stroke ends: the stroke manager's interpolation back.
    void setRulerSnapEnd();
    // pos1 pulled onto the active ruler from the stroke's start pos0
    // (document pixels); false while the ruler cannot tell the stroke's way
    // yet (the point is dropped). prs goes to the ellipse stroke.
    bool snapPaint(const sFPos& pos0, sFPos& pos1, float prs, bool isFixVanish);
    bool snapPaint(const sPos& pos0, sPos& pos1, float prs, bool isFixVanish, bool convViewPos2PaperPos);
    // The stroke along an ellipse ruler, painted through its snap points.
    void snapCircle(const sFPos& cursorPos, float pressure, bool strokeEnd);
    // A box dragged in a perspective plane: its four corners. Always false.
    bool snapBox(const sFPos& pos1, const sFPos& pos2, sFPos& p1, sFPos& p2, sFPos& p3, sFPos& p4);
    // The perspective and ellipse rulers' view copies from their records,
    // and the screen-placed handles back into the document.
    void setPersViewPos(bool isEditing);
    void setPersRelativePos();
    void setCircleRulerViewPos(bool isEditing);

    // ---- edit gating, undo and redo (DrawWin_undo.cpp) ----
    bool m_eventPlayPaused = false;
    // The cursor number the window shows; -1 for none (the brush outline alone).
    int32_t FCursorNumber = 0;
    // Whether a command may change the document now (see DrawWin_undo.cpp).
    bool canAcceptEditCmd(bool netOK, bool playOK, bool needPause, bool ACheckStroking);
    bool syncObjects();
    bool isInKeyOnly() const { return false; }
    bool isEventPlayPaused() const { return m_eventPlaying && m_eventPlayPaused; }
    // The tool sub kind in force: a temporary one of held keys, else the palette's.
    TToolSubKind toolSubKindInForce() const;
    bool canUseTools() const;
    bool isMaskEnable(int32_t midx) const;
    bool canEditActiveLayerAlpha() const;
    bool canMaskProtect() const;
    bool SelectedLayersIsProtectedMask() const;
    bool canUndo() const;
    bool canRedo() const;
    bool Undo(uint16_t& ut);
    bool Redo(uint16_t& ut);
    bool disposeUndoAll();
    void UpdateControls(int32_t X, int32_t Y);
    void UpdateControls();

    // ---- the frame: moving and sizing, the size grip ----
    // The user is moving or sizing the window's frame.
    bool FNowResizeWindow = false;
    // Hooks the frame holding this window: a press on its border or caption
    // begins a move or size and the release ends it; the size grip fills the
    // square between the two scroll bars' ends.
    void attachFrameHooks(QMdiSubWindow& sub);
    void frameSizeMoveBegin();
    // The end of a move or size: the tablet's queued packets are dropped,
    // so a pen that rested while the frame moved paints nothing stale.
    void frameSizeMoveEnd();
    // The grip shows in the square between the scroll bars when both are
    // shown and hides otherwise.
    void placeSizeGrip();
    QSizeGrip* sizeGrip() const { return m_sizeGrip; }

    // ---- drops from the palette's lists ----
    // The palette list a drag carries an item of that this window takes
    // (none while events play, for a mask without an image, a list with
    // nothing selected, or this window's own layers); null for none.
    TQsListView* acceptableListDrop(const QMimeData* mime) const;
    // The palette's view dial when it floats over this window; nullptr when
    // it floats over another one or over none.
    TGrabberControl* viewDial() const;
    // Shows the view dial for the hand tool (centred in the window, or on p
    // when the hand is a temporary tool), hides it for any other tool, the
    // middle button's hand and playback.
    void updateViewDial(const sPos& p);
    // The information pane's shape start (kind 2), size (3) or move offset
    // (4), in document pixels.
    void showInfomation(float x, float y, int32_t kind);

    // ---- document edits of the main window's menus (DrawWin_cmd.cpp) ----
    // Each answers whether the document changed; a refused precondition
    // changes nothing and answers false.
    // The whole document flipped, turned or inverted; with resize the view
    // follows a changed paper size.
    bool doPaperCmd(eEditCmd cmd, bool resize);
    // The active layer (idx -1) filled with color inside the selection.
    bool doSelectFill(int32_t idx, uint32_t color, bool undo, bool rec);
    // A new empty layer above the active one with blend mode lm, recorded.
    bool createLayer(TLayerMode lm);
    // A selection exists that delete can clear through.
    bool canDeleteWithSelect() const;
    bool doSelectDelete(int32_t idx, bool undo);
    bool doAllDelete();
    // The document cut to the selection's set pixels inside the paper.
    bool doCrop();
    // Copy Layer: the active layer (within the selection when there is one)
    // as the program's layer block and a bitmap.
    bool copyToClipboard(int32_t idx);
    // Copy Image: the merged picture as a plain bitmap.
    bool copyVramToClipboard();

    // ---- layers and layer sets (DrawWin_layerCmd.cpp) ----
    // Each runs one recorded operation of the document and answers its
    // result; a refused precondition changes nothing and answers false. A
    // pending layer or selection move is recorded first.
    // Where a new layer or set goes: above the active layer, or at the top
    // inside an open set whose end marker is active.
    int32_t layerInsertIndex() const;
    // A new empty text layer at the insert position (not recorded: the text
    // tool records the text it makes).
    bool createTextLayer(TLayerMode lm);
    // A new layer as the new-layer dialog describes it.
    bool createLayerDlg();
    // The selected layers, or the active layer or set with its members.
    bool duplicateSelectedLayer();
    bool duplicateLayer();
    bool deleteSelectedLayer();
    bool deleteCurLayer();
    // Layer AIndex, its group, or a whole set by its end marker; the last
    // layer stays.
    bool deleteLayer(int32_t AIndex);
    // The active layer's transparency: taken from the selection, inverted,
    // or filled with one alpha value.
    bool doLayerMask();
    bool notLayerMask();
    bool fillLayerMask(uint32_t cc);
    // Every shown layer merged: ATp 0 onto the canvas colour, 1 as layers.
    bool doBindAll(int32_t ATp, int32_t AVersion);
    bool bindLayerLower(int32_t ver);
    bool mergeLayerset(int32_t ver);
    // Visibility is what the view shows: the eye column's toggles leave the
    // document unmarked unless recorded.
    bool doLayerVisible(int32_t AIndex, bool AVisible, bool AMouseDown, bool AUndo);
    bool doLayersVisible(bool AVisible, std::span<const uint8_t> ATargetList, std::vector<uint8_t>& ABackup,
                         bool AUndo);
    bool doVisibleOnlyActiveLayer();
    bool doVisibleOnlyOneLayer(int32_t AIndex);
    void doFlipVisibleAllLayer();
    bool doLayerVisAll(bool vis);
    bool doLayerRasterize();
    bool doLayerTrimPaperSize();
    // The selected part moved (copy false) or copied to a new layer.
    bool doLayerSplit(bool copy);
    // The active layer flipped, turned half round or inverted.
    bool doLayerCmd(eEditCmd cmd);
    bool doSelectedLayersMaskProtected(bool AProtect);
    bool doSelectedLayersOpacity(uint8_t AOpacity, bool AUndo);
    bool doLayerOpacity(int32_t ALayerIndex, uint8_t AOpacity, bool AUndo);
    // Around a live opacity drag of the layer pane.
    void BackupOpacity();
    void RestoreOpacity();
    bool doLayerClipping();
    bool doReleaseClippingGroup();
    bool doBindClippingGroup();
    // The layer and mask property dialogs; true when confirmed with a change
    // that the document took (the mask dialog: when confirmed).
    bool doLayerInfoWin();
    bool DoMaskInfoWin();
    bool doLayersetCreate(bool AShowDialog);
    bool doLayersetCreateFromSelectedLayers(bool AShowDialog);
    bool doLayersetDelete();
    bool doLayersetDuplicate(bool AChangeCaption);
    // The selected layers flipped or turned; with a selection they would go
    // through a free transform instead.
    bool FlipLayersHorizontally();
    bool FlipLayersVertically();
    bool RotateLayers90();
    bool RotateLayers180();
    bool RotateLayers270();
    bool SelectedMultipleLayers() const;
    bool ActiveLayerIsLayerset() const;
    bool ActiveLayerIsRasterLayer() const;
    bool ActiveLayerIsTextLayer() const;
    bool SelectedLayersIsClipped() const;
    // Layer links are not kept by this program's documents.
    void doLink(int32_t ALinkParentIndex, int32_t ALinkTargetIndex, bool AUndo);
    void doUnlink(int32_t ALinkParentIndex, int32_t ALinkTargetIndex, bool AUndo);
    // The integer and float point lists of figure input, of at least four
    // points; false (with a warning) without memory.
    std::vector<sPos> posList;
    bool setupPosList(int32_t n);
    bool setupFPosList(int32_t a_num);
    sPos* posListData() { return posList.data(); }
    sFPos* fposListData() { return fposList.data(); }
    bool isPosListValid() const { return !posList.empty(); }
    void freePosList();
    void freeFPosList();

    // ---- selection commands (DrawWin_selectCmd.cpp) ----
    bool doSelectAll();
    bool doDeselectAll();
    bool doSelectInvert();
    // A new selection from the active layer (or ALayerIndex): its
    // transparency, or with AInvert its density; a set's end marker gives
    // the set's merged transparency.
    bool doSelectLayerOpacity(bool AInvert);
    bool doSelectLayerOpacity(int32_t ALayerIndex, bool AInvert);
    // By an amount the dialog asks, or by one pixel.
    bool doSelectExpand();
    bool doSelectContract();
    bool doSelectExpand1();
    bool doSelectContract1();

    // ---- paper commands (DrawWin_paperCmd.cpp) ----
    void changePaperColor(uint32_t cc);
    // The canvas size dialog; true when the size changed.
    bool resizePaper();
    // The resolution dialog; true when confirmed.
    bool changeReso();

    // ---- printing (DrawWin_print.cpp) ----
    // The print dialog with its live preview over the full-size merged
    // picture; prints when it is confirmed. False when nothing printed.
    bool PrintPreview();
    // The printer choice, then the copies of the merged picture at the
    // kept layout; false when cancelled or the job failed.
    bool PrintPaper();
    // The preview callback: repeat copies of the merged picture into rect,
    // each pixel the mean of quality x quality samples.
    void DrawPrintFormPreview(TMemoryGraphic& image, const sRect& rect, sSize repeat, int32_t quality);
    // The layout of this window's prints, kept for its life.
    TPrintValue FPrintValue;
    // The part of layer idx that mask midx selects (-1: the active ones).
    bool copyLayerToClipboardWithMask(int32_t idx, int32_t midx);
    bool doCutLayer();
    // Paste as a new layer: a pending move is placed first.
    bool doPasteNew();
    // The clipboard's layer (its picture with the copied header and name,
    // a text layer with its characters, or a plain bitmap with default
    // attributes) as a new layer above the active one, recorded.
    bool doPasteLayer();
    // The clipboard's bitmap over the active layer from its top-left
    // corner; false (with a warning) without a bitmap.
    bool pasteStd();
    // Copy Layer of a whole layer (-1: the active one).
    bool copyLayerToClipboard(int32_t idx);
    // ---- text through the clipboard (DrawWin_textClip.cpp) ----
    // While a text is typed on the canvas (isTextEditing) the Edit menu's
    // cut, copy and paste work on its characters instead of the layers.
    // The edited text's selected characters onto the clipboard as plain
    // text; an empty selection leaves the clipboard alone. False when no
    // text is edited or the clipboard refused.
    bool copyTextToClipboard();
    // The selected characters copied, then taken out of the edited text.
    bool doCutText();
    // The clipboard's text typed at the caret (replacing a selection) as
    // one step of the editor's undo; false without text on the clipboard.
    bool doPasteText();
    // The edited text drawn into its layer again after a change, not
    // recorded: the text is recorded once, when its editing is committed.
    bool redrawEditedText();

    // Drops from another document's lists: the selected layers of the
    // document of ASrcWindow (sets whole, their markers paired again), a
    // mask, or a ruler, each inserted above the active one, recorded.
    void doPasteLayers(const TDrawWindow* ASrcWindow);
    void doPasteMask(const CMaskData& ASrcMask);
    void doPasteRuler(const TRulerData& ASrcRuler);
    // After the paper changed size: scroll bars, fit and merge levels.
    void paperResized();
    // After an edit: marked modified, the changed box (or the whole view)
    // drawn and merged in the background; answers true.
    bool editDone(bool changedBoxOnly);
    // The view turned to degree (clockwise turns are negative), or by one
    // step of the settings; mirrored, a step turns the other way round.
    void dispatchRotate(float degree);
    // The same for a drag: with first the angle the drag starts from is kept.
    void dispatchRotate(float degree, bool first);
    // Within -180 inclusive to 180 exclusive.
    void doRotate(bool clockwise);
    // The view mirrored or not.
    void dispatchReverse(bool flip);

Q_SIGNALS:
    // The view needs drawing again (zoom, scroll, rotation, size).
    void viewChanged();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void tabletEvent(QTabletEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // The merge thread's merge-ready message (WM_MERGE_READY).
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

public:
    // The document ended a hold on its merge: the changed rectangle is
    // merged in the background, all of it (the view was not merged by us).
    void mergeRestarted(const sRect& r);

private:
    // attachFile's two halves: the new document of doc's size with its one
    // layer of layer's size, then the picture recorded and pasted into that
    // layer and the view fitted.
    bool createAttachedDocument(const std::string& docName, const sSize& doc, const sSize& layer,
                                int32_t dpi);
    bool fillAttachedDocument(const std::string& path, const TMTC& img, const SQlyHeader* hdr,
                              const std::string& layerName);
    // IMergeThreadOwner: called on the merge thread, queued to this one.
    void postMergeReady() override;
    void postNavigatorUpdate(bool resize) override;
    void postMergeFailure(TPaperFailure failure, const std::string& message) override;
    // The merge thread stopped on failure: the user is told once, the
    // running operation ends, the document stays to be saved.
    void mergeFailed(TPaperFailure failure, const std::string& message);
    // The merge-ready message: the level in view is resampled and shown.
    void mergeReady();
    void createMergeThread();
    // The composition steps of a repaint into the composed image.
    void composeView(const sBox& box);
    // The palette's view dial, when it floats over this window, painted into
    // the composed image over box: only while it is shown, this window is the
    // palette's and no recording plays.
    void paintViewDial(const sBox& box);
    // The outline ellipse on the widget (exclusive-or, so twice removes it).
    void xorGhost(QPainter& p, const sRect& r) const;
    // The view image follows a scroll of (dx, dy) view pixels.
    void scrollPaperView(int32_t dx, int32_t dy);

    // ---- playback steps ----
    void showPlaybackStart();
    // A render without an output folder writes beside the event file.
    void keepRenderOutputsBesideEventFile() const;
    void refreshAfterPlayStep(uint32_t updt);
    void takeIndexImage(const CEventMngr& rec);
    // The player shows the replayed stroke's colour when it changed.
    void showPlayColor(const TStroke& stroke);
    // The end of a playback (epsEnd, or epsError when the stream broke off):
    // the report, then the document records on.
    void endEventPlay(eEvPlayStat stat, uint32_t now, int32_t played, bool stopped = false);
    // The older family's stream ended (whole: at its end code), or was stopped.
    void endEventPlayKME(bool stopped, bool whole = true);
    // A close asked while a step ran is carried out when it ends.
    void closeAfterPlayStep();

    std::unique_ptr<TUpdateMergedImageThread> FMergeThread;
    // Our own holds of the merge (merging the view here) restart nothing.
    bool m_quietHold = false;
    bool m_restarting = false;
    friend class TViewMergeHold;

    // The view model learns the document's present size.
    void syncPaperSize();
    // The common tail of every zoom change.
    void zoomChanged(bool alt, bool AUpdateView);
    void scrollBy(QScrollBar* bar, int32_t& ScrollPos, bool horizontal);
    // The other document windows of the same MDI area, in creation order.
    std::vector<TDrawWindow*> siblings() const;

    // ---- input handlers ----
    void emptyProc(TShiftState, const sPos*) {}
    void emptyKeyProc(uint32_t, uint32_t) {}
    void emptyShowProc(QPainter&) {}
    bool emptyExeProc(const sPos&, const sPos&) { return false; }
    void defaultForceEnd(const sPos* pos);
    // A change of tool leaves a pending move for the next command to record.
    void dragForceEnd(const sPos*) {}
    void commonMouseMove(TShiftState Shift, const sPos* pos);
    void commonDblClk(TShiftState Shift, const sPos* pos);
    void drawLDown(TShiftState Shift, const sPos* pos);
    void drawLHold(TShiftState Shift, const sPos* pos);
    void drawLUp(TShiftState Shift, const sPos* pos);
    // The press, release and hook steps behind the form events.
    void mouseUpEvent(TMouseButton Button, TShiftState Shift, const sPos* pos);
    void endMouseEvent(TMouseButton Button, TShiftState Shift, const sPos* pos);
    void cancelButton(TMouseButton Button);
    void checkHookSysMode(bool allModes, const sPos& pos);
    void hookSysMode(eSYSMODE mode, int32_t subCode);
    void unhookSysMode();
    void hookMiddleButton();
    void stopAutoScroll();
    void runForceEnd();
    // Stores the press position (unless a multi-click figure is open).
    void storeFirstPos(const sPos& pos);

    // ---- drag internals ----
    bool dragMode(eDRAGMODE& dm) const;
    // Starts a pending object of kind dm; false when there is nothing to move.
    bool createDragObject(eDRAGMODE dm);
    // Shows the pending object moved by total from where it was created.
    void placeDragObject(int32_t dx, int32_t dy);
    // The movement from the press to pos in paper pixels (Shift: one axis).
    sPos dragDelta(TShiftState Shift, const sPos& pos) const;
    // Adds a finished step (a release or an arrow key) to the pending object.
    void addDragStep(int32_t dx, int32_t dy);
    bool layerMoveKey(uint32_t vkey);
    int32_t m_dragShownX = 0, m_dragShownY = 0;

    // ---- figure internals ----
    bool figureMode(eDRAWMODE& dm) const;
    int32_t figureShape() const;
    bool startPointList(const sFPos& p);
    void setPointList(const std::vector<sFPos>& pts);
    void addFigureVertex(const sFPos& at);
    void refreshGlyph();
    void finishFigure(const sPos& pos);
    void figureBox(sFPos a, sFPos b, bool square, bool centre, sFPos out[4]);
    bool figureEllipse(sFPos a, sFPos b, bool square, bool centre, std::vector<sFPos>& out);
    std::vector<sFPos> clickedPoints(const sFPos& release, bool dropRubberBand) const;
    void shapeLDown(const sPos* pos, bool select);
    void shapeLHold(TShiftState Shift, const sPos* pos, bool select);
    void shapeShow(QPainter& p, bool filled);
    bool shapeSquare(bool select) const;
    bool shapeCentre(bool select) const;
    sFPos layerOffset() const;
    bool fillRectExecute(const sPos& p0, const sPos& p1);
    bool fillEllipseExecute(const sPos& p1);
    bool shapePolygonExecute(const sPos& p1, bool select);
    bool selectRectExecute(const sPos& p0, const sPos& p1);
    bool selectEllipseExecute(const sPos& p1);
    bool gridVisiblePart(sRect& r) const;
    sFPos m_snapFirstView{0, 0};
    bool m_snapLockFresh = false;

    // ---- stroke input ----
    void beginStroke(TStroke& strk, float x, float y, float p);
    void addStrokePoint(TStroke& strk, float x, float y, float p);
    // Ends the running stroke; box receives its document box. False when a
    // running stroke could not be written into its layer (it is then gone).
    bool endStroke(TStroke& strk, sBox& box);
    // Merges the document box of the stroke's last step in view and shows it.
    void showStrokeBox(const sBox& paperBox);
    // After a stroke ended: modified, merged in the background, noted. A
    // stroke that did not land is merged away and the user told instead.
    void finishStroke(const sBox& box, bool landed);
    void finishStroke(TStroke& strk) {
        sBox box;
        const bool landed = endStroke(strk, box);
        m_strokeTouchedLayer = strokeBoxTouchesLayer(strk, box);
        finishStroke(box, landed);
    }
    bool m_strokeTouchedLayer = true;
    // The paint context of the running stroke, built when it begins.
    std::unique_ptr<SPutContext> FPutContext;
    // The document position of the last point the running stroke took.
    sFPos m_lastStrokePaperPos{0, 0};
    // A press that has not moved yet: the stroke begins in the document only
    // with the first sample that moves, so that a click records nothing and
    // leaves the history (its redo steps included) as it was.
    bool m_strokePending = false;
    sFPos m_pendingStrokePaperPos{0, 0};
    // Whether the running stroke's box reaches its layer's pixels.
    bool strokeBoxTouchesLayer(const TStroke& strk, const sBox& box) const;
    // Undo and redo: the history's step and the refresh after it.
    bool stepUndo(bool redo, uint16_t& ut);

    QScrollBar* m_horz = nullptr;
    QSizeGrip* m_sizeGrip = nullptr;
    QScrollBar* m_vert = nullptr;
    int32_t m_documentNumber = 0;
    // The scroll bars' settings and positions as the view model sees them
    // (a QScrollBar's maximum leaves out the page).
    TScrollBarParams m_hBar, m_vBar;
};

// The transform cursor of a scale handle pointing at degrees (view), and
// of the rotation with the pointer at degrees from the anchor.
int32_t transformScaleCursor(float degrees);
int32_t transformRotateCursor(float degrees);

// Puts a document window into an MDI area as a sub-window that is freed when
// it closes, and activates/deactivates windows as the area switches them.
QMdiSubWindow* addDrawWindow(QMdiArea& area, TDrawWindow* w);
// The name of a new document: today's date when the settings ask for it,
// else "名称未設定 n" with the program-wide untitled counter raised by one.
std::string makeDefaultDocumentName();
// The untitled counter (tests restore it).
int32_t& untitledDocumentCounter();
