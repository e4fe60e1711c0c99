// Input dispatch of the document window: the window interprets no input by
// itself. Each input mode has a set of handlers; presses, drags, releases,
// double clicks, moves and keys go to the set of the current tool's mode.
// Held modifier keys (and the middle button) hook a temporary mode for one
// button operation; a forced end stops an operation from code.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

#include "image/TrueCnvs.h"
#include "image/layerModes.h"
#include "paint/Stroke.h"
#include "platform/UiServices.h"
#include "platform/qt/QtKeys.h"
#include "platform/qt/QtUiServices.h"
#include "platform/qt/winUty.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

constexpr uint32_t VK_RETURN_ = 0x0D, VK_SHIFT_ = 0x10, VK_CONTROL_ = 0x11, VK_MENU_ = 0x12,
                   VK_ESCAPE_ = 0x1B, VK_F4_ = 0x73, VK_F13_ = 0x7C, VK_F14_ = 0x7D;
// The key data bit of a key that was already down (auto-repeat).
constexpr uint32_t kKeyWasDown = 0x40000000u;

// Commands the window's own accelerators run.
enum : int32_t {
    cmdFillBackground = 62,
    cmdRepeatFilter = 1280,
    cmdNextDocument = 1312,
    cmdPrevDocument = 1313,
    cmdZoomInView = 1328,
    cmdZoomOutView = 1329,
    cmdFillCanvasBackground = 1330,
    cmdNewLayerNoDialog = 1364,
};

bool keyDown(int32_t vk) {
    return GetKeyState(vk) < 0;
}

TShiftState shiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

bool buttonOf(Qt::MouseButton b, TMouseButton& out) {
    switch (b) {
    case Qt::LeftButton:
        out = mbLeft;
        return true;
    case Qt::RightButton:
        out = mbRight;
        return true;
    case Qt::MiddleButton:
        out = mbMiddle;
        return true;
    default:
        return false;
    }
}

sPos posOf(const QMouseEvent& e) {
    const QPoint p = e.position().toPoint();
    return sPos{p.x(), p.y()};
}

// Key data as the window system gave it: bit 30 for a repeat.
uint32_t keyDataOf(const QKeyEvent& e) {
    return e.isAutoRepeat() ? kKeyWasDown : 0;
}

} // namespace

const std::array<SMiddleButtonFunction, kMiddleButtonFunctionCount> middleButtonFunctions{{
    {SYSMODE_GRABBER, GRABBER_POSITION},
    {SYSMODE_GRABBER, GRABBER_ROTATION},
    {SYSMODE_GRABBER, GRABBER_PEN_SIZE},
    {SYSMODE_DRAG, DRAGMODE_MOVE_LAYER},
    {SYSMODE_DRAG, DRAGMODE_GRADATION},
    {SYSMODE_FILL, SHAPE_RECTANGLE},
    {SYSMODE_FILL, SHAPE_LASSO},
    {SYSMODE_SINGLE, SINGLE_SEED_FILL},
    {SYSMODE_SELECT, SHAPE_RECTANGLE},
    {SYSMODE_SELECT, SHAPE_LASSO},
    {SYSMODE_SINGLE, SINGLE_MAGIC_WAND},
}};

const std::array<SEventProcs, SYSMODE_MAX_NUM>& TDrawWindow::eventProcsTable() {
    using W = TDrawWindow;
    // The modes whose tools live elsewhere keep the empty handlers until
    // those tools exist; paint mode draws freehand strokes.
    constexpr SEventProcs empty{&W::emptyProc,       &W::emptyProc,    &W::emptyProc,     &W::commonDblClk,
                                &W::emptyProc,       &W::emptyProc,    &W::emptyProc,     &W::emptyProc,
                                &W::commonMouseMove, &W::emptyKeyProc, &W::emptyShowProc, &W::emptyExeProc,
                                &W::defaultForceEnd};
    SEventProcs paint{&W::drawLDown,       &W::drawLHold,    &W::drawLUp,       &W::commonDblClk,
                      &W::emptyProc,       &W::emptyProc,    &W::emptyProc,     &W::emptyProc,
                      &W::commonMouseMove, &W::emptyKeyProc, &W::emptyShowProc, &W::emptyExeProc,
                      &W::defaultForceEnd};
    // The drag tools move layers and the selection, draw the gradient and
    // the crop box; the right button picks colours.
    SEventProcs drag{&W::dragLDown,   &W::dragLHold,    &W::dragLUp,     &W::dragDblClk,    &W::pickerRDown,
                     &W::pickerRHold, &W::pickerRUp,    &W::emptyProc,   &W::dragMouseMove, &W::dragKeyDown,
                     &W::dragShow,    &W::emptyExeProc, &W::dragForceEnd};
    // The paint mode's right button picks the colour under the pointer.
    paint.onRDown = &W::pickerRDown;
    paint.onRHold = &W::pickerRHold;
    paint.onRUp = &W::pickerRUp;
    SEventProcs grabber = empty;
    grabber.onLDown = grabber.onRDown = &W::grabberLDown;
    grabber.onLHold = grabber.onRHold = &W::grabberLHold;
    grabber.onLUp = grabber.onRUp = &W::grabberLUp;
    grabber.onLDblClk = &W::grabberDblClk;
    grabber.onRDblClk = &W::emptyProc;
    SEventProcs zoom = empty;
    zoom.onLDown = zoom.onRDown = &W::zoomLDown;
    zoom.onLDblClk = zoom.onRDblClk = &W::zoomLDoubleClick;
    // Figures, fills and selections share the figure point list and its
    // multi-click handling; their right button removes the last vertex of an
    // open figure and picks colours otherwise.
    SEventProcs draw{&W::figureLDown,     &W::figureLHold,   &W::figureLUp,  &W::figureDblClk,
                     &W::figureRDown,     &W::figureRHold,   &W::figureRUp,  &W::emptyProc,
                     &W::figureMouseMove, &W::figureKeyDown, &W::figureShow, &W::figureExe,
                     &W::figureForceEnd};
    SEventProcs fill = draw;
    fill.onLDown = &W::fillLDown;
    fill.onLHold = &W::fillLHold;
    fill.onMouseMove = &W::fillMouseMove;
    fill.showProc = &W::fillShow;
    fill.exeProc = &W::fillExe;
    SEventProcs select = draw;
    select.onLDown = &W::selectLDown;
    select.onLHold = &W::selectLHold;
    select.onLUp = &W::selectLUp;
    select.onMouseMove = &W::selectMouseMove;
    select.onKeyDown = &W::selectKeyDown;
    select.showProc = &W::selectShow;
    select.exeProc = &W::selectExe;
    // The eyedropper: the left button takes the foreground colour, the
    // right button the background colour.
    SEventProcs spuit = empty;
    spuit.onLDown = &W::spuitLDown;
    spuit.onRDown = &W::spuitRDown;
    spuit.onLHold = spuit.onRHold = &W::spuitLHold;
    spuit.onLUp = spuit.onRUp = &W::spuitLUp;
    // Seed fill, seed erase and the magic wand act once per click.
    SEventProcs single = empty;
    single.onLDown = &W::singleLDown;
    single.onRDown = &W::pickerRDown;
    single.onRHold = &W::pickerRHold;
    single.onRUp = &W::pickerRUp;
    single.onMouseMove = &W::singleMouseMove;
    // The ruler-edit tool hands everything to the active ruler's kind; the
    // right button picks colours.
    SEventProcs ruler{&W::rulerLDown,     &W::rulerLHold,   &W::rulerLUp,  &W::rulerDblClk,
                      &W::pickerRDown,    &W::pickerRHold,  &W::pickerRUp, &W::emptyProc,
                      &W::rulerMouseMove, &W::emptyKeyProc, &W::rulerShow, &W::emptyExeProc,
                      &W::defaultForceEnd};
    // The text tool opens texts, places the caret, selects characters and
    // moves the text box; the right button picks colours.
    SEventProcs text{&W::textLDown,      &W::textLHold,   &W::textLUp,       &W::textDblClk,
                     &W::pickerRDown,    &W::pickerRHold, &W::pickerRUp,     &W::emptyProc,
                     &W::textMouseMove,  &W::textKeyDown, &W::emptyShowProc, &W::emptyExeProc,
                     &W::defaultForceEnd};
    static const std::array<SEventProcs, SYSMODE_MAX_NUM> table{
        paint, zoom, spuit, grabber, single, drag, draw, fill, select, text, ruler,
    };
    return table;
}

eSYSMODE TDrawWindow::currentSysMode() const {
    const auto& t = eventProcsTable();
    return eventProcs ? eSYSMODE(eventProcs - t.data()) : SYSMODE_PAINT;
}

void TDrawWindow::updateEventProcs(bool forceEnd) {
    if (forceEnd && eventProcs) runForceEnd();
    const eSYSMODE m = toolSubKindToSysMode(drawWinPalette().toolSubKind());
    eventProcs = &eventProcsTable()[m < SYSMODE_MAX_NUM ? m : SYSMODE_PAINT];
    // Another tool writes the edited text; the two text tools, and a tool
    // held for one button press, keep it open.
    if (m != SYSMODE_TEXT && !m_hookingSysMode && !(FDrawWindowState & stHookSysMode) && isTextEditing())
        endTextEdit(true);
}

void TDrawWindow::runForceEnd() {
    FDrawWindowState |= stForceEnd;
    const sPos pos = cursorClientPos();
    (this->*eventProcs->forceEnd)(&pos);
    FDrawWindowState &= ~stForceEnd;
}

sPos TDrawWindow::cursorClientPos() const {
    const QPoint p = mapFromGlobal(QCursor::pos());
    return sPos{p.x(), p.y()};
}

void TDrawWindow::storeFirstPos(const sPos& pos) {
    if (FDrawWindowState & stMultiSelect) return;
    FFirstPos = pos;
    FFirstFPos = view.ViewPos2PaperPos(pos, 0);
}

bool TDrawWindow::canRunEventProcs() const {
    return !m_eventPlaying || !isEditingSysMode(currentSysMode());
}

// ---- temporary input modes ----

void TDrawWindow::checkHookSysMode(bool allModes, const sPos& /*pos*/) {
    eSYSMODE mode;
    int32_t sub;
    if (!drawWinPalette().CheckSysMode(mode, sub)) return;
    if (allModes || mode == SYSMODE_GRABBER || mode == SYSMODE_ZOOM || mode == SYSMODE_SPUIT ||
        mode == SYSMODE_DRAG)
        hookSysMode(mode, sub);
}

void TDrawWindow::hookSysMode(eSYSMODE mode, int32_t subCode) {
    if (FDrawWindowState & stHookSysMode) return;
    m_hookingSysMode = true;
    drawWinPalette().HookSysMode(mode, subCode);
    m_hookingSysMode = false;
    FDrawWindowState |= stHookSysMode;
}

void TDrawWindow::unhookSysMode() {
    if (!(FDrawWindowState & stHookSysMode)) return;
    m_hookingSysMode = true;
    drawWinPalette().UnhookSysMode();
    m_hookingSysMode = false;
    FDrawWindowState &= ~(stShowGlyph | stHookSysMode);
}

void TDrawWindow::hookMiddleButton() {
    const int32_t i = appProfile().mouseMBtnFunc;
    if (i < 0 || i >= kMiddleButtonFunctionCount) return;
    hookSysMode(middleButtonFunctions[size_t(i)].mode, middleButtonFunctions[size_t(i)].subCode);
}

// ---- presses, moves and releases ----

void TDrawWindow::FormMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    // The status bar's refresh would interleave with the drag.
    drawWinHost().UpdateEnable(false);
    if ((FDrawWindowState & stIgnore) || !canUseTools()) return;
    const sPos pos{X, Y};
    const bool dbl = Shift & ssDouble;
    IDrawWinHost& host = drawWinHost();
    if (!dbl) {
        // A second button during an operation is ignored.
        if (FDrawWindowState & (stLBtn | stRBtn)) return;
        if (FDrawWindowState & stMBtn) {
            // Another button ends the middle button's operation, hook and all.
            endMouseEvent(mbMiddle, ssMiddle, nullptr);
            host.warningBeep();
        }
    }
    switch (Button) {
    case mbLeft:
        if (dbl && !(Shift & ssCtrl)) {
            FDrawWindowState |= stLBtn;
            checkHookSysMode(true, pos);
            if (canRunEventProcs()) {
                (this->*eventProcs->onLDblClk)(Shift, &pos);
            } else {
                mouseUpEvent(mbLeft, ssLeft | ssDouble, nullptr);
                host.warningBeep();
            }
            return;
        }
        if (FDrawWindowState & stRBtn) return;
        FDrawWindowState = (FDrawWindowState | stLBtn | stFirst) & ~stDirty;
        storeFirstPos(pos);
        checkHookSysMode(true, pos);
        if (canRunEventProcs()) {
            (this->*eventProcs->onLDown)(Shift, &pos);
            drawWinPalette().HookMouse();
        } else {
            mouseUpEvent(mbLeft, ssLeft, nullptr);
            host.warningBeep();
        }
        return;
    case mbRight:
        if (dbl) {
            FDrawWindowState |= stRBtn;
            checkHookSysMode(true, pos);
            if (canRunEventProcs())
                (this->*eventProcs->onRDblClk)(Shift, &pos);
            else
                host.warningBeep();
            return;
        }
        if (FDrawWindowState & stLBtn) return;
        FDrawWindowState = (FDrawWindowState | stRBtn | stFirst) & ~stDirty;
        storeFirstPos(pos);
        checkHookSysMode(false, pos);
        if (canRunEventProcs()) {
            (this->*eventProcs->onRDown)(Shift, &pos);
        } else {
            mouseUpEvent(mbRight, ssRight, nullptr);
            host.warningBeep();
        }
        return;
    case mbMiddle:
        if (FDrawWindowState & stMBtn) return;
        FDrawWindowState = (FDrawWindowState | stMBtn | stFirst) & ~stDirty;
        storeFirstPos(pos);
        hookMiddleButton();
        // The middle button acts as the left button of the hooked mode.
        if (canRunEventProcs()) {
            (this->*eventProcs->onLDown)(Shift, &pos);
        } else {
            mouseUpEvent(mbMiddle, ssMiddle, nullptr);
            host.warningBeep();
        }
        return;
    }
}

void TDrawWindow::FormMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (FDrawWindowState & stIgnore) return;
    const sPos pos{X, Y};
    if (!canUseTools()) {
        commonMouseMove(Shift, &pos);
        return;
    }
    if (FDrawWindowState & stRBtn) {
        (this->*eventProcs->onRHold)(Shift, &pos);
    } else if (FDrawWindowState & stLBtn) {
        (this->*eventProcs->onLHold)(Shift, &pos);
    } else if (!(Shift & ssMiddle)) {
        if (!(Shift & ssDouble)) (this->*eventProcs->onMouseMove)(Shift, &pos);
    } else if ((FDrawWindowState & stMBtn) && (FDrawWindowState & stHookSysMode)) {
        (this->*eventProcs->onLHold)(Shift, &pos);
    }
}

void TDrawWindow::FormMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    drawWinHost().UpdateEnable(true);
    if (!canUseTools()) return;
    const sPos pos{X, Y};
    mouseUpEvent(Button, Shift, &pos);
}

void TDrawWindow::mouseUpEvent(TMouseButton Button, TShiftState Shift, const sPos* pos) {
    switch (Button) {
    case mbLeft:
        if (FDrawWindowState & stLBtn) {
            if (pos) (this->*eventProcs->onLUp)(Shift, pos);
            unhookSysMode();
            drawWinPalette().UnhookMouse();
            FDrawWindowState &= ~(stLBtn | stFirst | stIgnore);
        }
        break;
    case mbRight:
        if (FDrawWindowState & stRBtn) {
            if (pos) (this->*eventProcs->onRUp)(Shift, pos);
            unhookSysMode();
            FDrawWindowState &= ~(stRBtn | stFirst | stIgnore);
        }
        break;
    case mbMiddle:
        if (FDrawWindowState & stMBtn) {
            if (pos) (this->*eventProcs->onLUp)(Shift, pos);
            unhookSysMode();
            FDrawWindowState &= ~(stMBtn | stFirst | stIgnore);
        }
        break;
    }
    stopAutoScroll();
}

void TDrawWindow::stopAutoScroll() {
    m_bAutoScrolled = false;
    m_autoScrollTimer = false;
    if (m_autoScrollTick) m_autoScrollTick->stop();
    tabletOfs = {0, 0};
}

void TDrawWindow::endMouseEvent(TMouseButton Button, TShiftState Shift, const sPos* pos) {
    const bool glyph = FDrawWindowState & stShowGlyph;
    mouseUpEvent(Button, Shift, pos);
    FDrawWindowState &= ~(stIgnore | stMultiSelect | stShowGlyph);
    if (glyph) UpdateView(true);
}

void TDrawWindow::cancelButton(TMouseButton Button) {
    endMouseEvent(Button, Button == mbRight ? ssRight : ssLeft, nullptr);
}

void TDrawWindow::stopCurrentEvent() {
    endMouseEvent(mbLeft, ssLeft, nullptr);
    endMouseEvent(mbMiddle, ssMiddle, nullptr);
    endMouseEvent(mbRight, ssRight, nullptr);
}

void TDrawWindow::stopOnException(const std::string& message) {
    showWarningBox(message.empty() ? std::string(kPaperStdErrorText) : kPaperStdErrorText + ("\r" + message));
    stopCurrentEvent();
}

void TDrawWindow::stopOnOutOfMemory() {
    showWarningBox(kPaperMemErrorText);
    stopCurrentEvent();
}

void TDrawWindow::defaultForceEnd(const sPos* pos) {
    const bool glyph = FDrawWindowState & stShowGlyph;
    if (FDrawWindowState & stLBtn) {
        (this->*eventProcs->onLUp)(ssLeft, pos);
        FDrawWindowState &= ~stLBtn;
    } else if (FDrawWindowState & stRBtn) {
        (this->*eventProcs->onRUp)(ssRight, pos);
        FDrawWindowState &= ~stRBtn;
    } else if (FDrawWindowState & stMBtn) {
        (this->*eventProcs->onLUp)(ssLeft, pos);
        FDrawWindowState &= ~stMBtn;
    }
    unhookSysMode();
    FDrawWindowState &= ~(stFirst | stDirty | stIgnore | stMultiSelect | stShowGlyph);
    stopAutoScroll();
    if (glyph) UpdateView(true);
    if (pos)
        UpdateControls(pos->x, pos->y);
    else
        UpdateControls();
}

// ---- small questions and shared handlers ----

bool TDrawWindow::canAcceptMaskCmd(bool netOK, bool playOK, bool needPause, bool ACheckStroking) {
    return canAcceptEditCmd(netOK, playOK, needPause, ACheckStroking) && paper->hasActiveMaskImage() &&
           !isInKeyOnly();
}

bool TDrawWindow::canRefreshView() const {
    const eSYSMODE m = currentSysMode();
    return !((m == SYSMODE_DRAG || m == SYSMODE_DRAW || m == SYSMODE_FILL) && (FDrawWindowState & stDirty));
}

void TDrawWindow::commonMouseMove(TShiftState, const sPos* pos) {
    if (!pos || !paper || !paper->isReady()) return;
    const sFPos p = view.ViewPos2PaperPos(*pos, 0);
    drawWinHost().setCursorPos(sPos{int32_t(p.x), int32_t(p.y)});
}

void TDrawWindow::commonDblClk(TShiftState Shift, const sPos* pos) {
    // A temporary hand or rotation tool keeps its double click.
    int32_t code;
    if (toolSubKindToGrabberMode(code, drawWinPalette().toolSubKind())) grabberDblClk(Shift, pos);
}

// ---- wheel and keys ----

void TDrawWindow::FormMouseWheel(TShiftState Shift, int32_t WheelDelta, const sPos& screenPos,
                                 bool& Handled) {
    Handled = true;
    // Away from the user zooms in, with Ctrl or without, as Ctrl+wheel does
    // in every program; the setting reverses the plain wheel only. A wheel
    // turned sideways zooms neither way.
    if (WheelDelta == 0) return;
    bool zoomIn = WheelDelta > 0;
    if (appProfile().WheelZoomReverse && !(Shift & ssCtrl)) zoomIn = !zoomIn;
    const QPoint c = mapFromGlobal(QPoint(screenPos.x, screenPos.y));
    if (c.x() < 0 || c.y() < 0 || c.x() >= view.FViewportSize.x || c.y() >= view.FViewportSize.y) return;
    if (zoomIn)
        ZoomIn(false, c.x(), c.y());
    else
        ZoomOut(false, c.x(), c.y());
}

void TDrawWindow::WMKeyDown(uint32_t vkey, uint32_t data) {
    if (!checkKeyboardAccelarator(vkey, data) && !(FDrawWindowState & stForceEnd))
        (this->*eventProcs->onKeyDown)(vkey, data);
    UpdateControls();
}

void TDrawWindow::WMSysKeyDown(uint32_t vkey, uint32_t data) {
    checkSysKeydownAccelarator(vkey, data);
    if (!(data & kKeyWasDown)) UpdateControls();
}

void TDrawWindow::WMSysKeyUp(uint32_t vkey, uint32_t data) {
    checkSysKeyupAccelarator(vkey, data);
    UpdateControls();
}

void TDrawWindow::FormKeyUp(uint32_t& Key, TShiftState /*Shift*/) {
    // A released modifier re-chooses what a transform handle does.
    if ((Key == 0x10 || Key == 0x11 || Key == 0x12) && FTransformer && isFreeTransform())
        transformModifierChanged();
    UpdateControls();
}

bool TDrawWindow::checkKeyboardAccelarator(uint32_t vkey, uint32_t data) {
    bool done = false;
    if (vkey >= uint32_t(VK_LEFT_) && vkey <= uint32_t(VK_DOWN_) && !(FDrawWindowState & stForceEnd) &&
        !hasFocus()) {
        // With the focus elsewhere the arrows still move what the tool holds;
        // with it here the key arrives through WMKeyDown.
        (this->*eventProcs->onKeyDown)(vkey, data);
        done = true;
    }
    if ((vkey == VK_SHIFT_ || vkey == VK_CONTROL_) && FTransformer && isFreeTransform() && !hasFocus()) {
        // A modifier re-chooses what the held transform handle does; the
        // palette still sees the key for its temporary tools.
        transformModifierChanged();
    }
    if (data & kKeyWasDown) return done;
    const bool ctrl = keyDown(VK_CONTROL_), shift = keyDown(VK_SHIFT_), alt = keyDown(VK_MENU_);
    const sSize vp = view.FViewportSize;
    const sPos centre{vp.x / 2, vp.y / 2};
    syncObjects();
    if ((vkey == VK_RETURN_ || vkey == VK_ESCAPE_) && m_eventPlaying && !ctrl) {
        // Through the play control, so that the recorder, the palette and
        // the window agree; playbacks that cannot pause stay as they are.
        pauseEventPlay(!isEventPlayPaused());
        done = true;
    } else if ((vkey == VK_RETURN_ || vkey == VK_ESCAPE_) && FTransformer && isFreeTransform()) {
        // Whichever window has the focus, Enter applies the transform and
        // Escape throws it away.
        transformEnd(vkey == VK_RETURN_);
        done = true;
    } else if (vkey == VK_RETURN_ && !inMultiSelect() && enterCommitsMove(vkey)) {
        done = true;
    } else if (vkey == VK_ESCAPE_ && inMultiSelect() && !hasFocus() && !(FDrawWindowState & stForceEnd)) {
        // An open polygon or curve is dropped as it is over the canvas.
        (this->*eventProcs->onKeyDown)(vkey, data);
        done = true;
    }
    if (done) return true;
    const int32_t cmd = drawWinHost().commandFromKey(int32_t(vkey), shift, alt, ctrl);
    switch (cmd) {
    case cmdFillBackground:
    case cmdFillCanvasBackground: {
        const TStroke* strk = drawWinHost().GetStroke();
        if (!strk || !canAcceptEditCmd(true, false, true, true)) return false;
        return doSelectFill(-1, strk->m_bgCol, true, true);
    }
    case cmdNewLayerNoDialog:
        createLayer(LM_STD);
        return true;
    case cmdRepeatFilter:
        drawWinHost().repeatFilter();
        return true;
    case cmdNextDocument:
    case cmdPrevDocument: {
        QMdiSubWindow* f = frame();
        QMdiArea* area = f ? f->mdiArea() : nullptr;
        if (!area) return false;
        if (cmd == cmdNextDocument)
            area->activatePreviousSubWindow();
        else
            area->activateNextSubWindow();
        return true;
    }
    case cmdZoomInView:
    case cmdZoomOutView: {
        const QMdiSubWindow* f = frame();
        if (f && f->isMinimized()) return false;
        if (cmd == cmdZoomInView)
            ZoomIn(false, centre.x, centre.y);
        else
            ZoomOut(false, centre.x, centre.y);
        return true;
    }
    default:
        return false;
    }
}

bool TDrawWindow::checkSysKeydownAccelarator(uint32_t vkey, uint32_t /*data*/) {
    // Alt re-chooses what a transform handle does.
    if (vkey == 0x12 && FTransformer && isFreeTransform()) {
        transformModifierChanged();
        return true;
    }
    switch (vkey) {
    case VK_F4_:
        if (QWidget* main = window(); main && main != this)
            QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection);
        return true;
    case VK_F13_:
    case VK_F14_:
        doRotate(vkey == VK_F13_);
        return true;
    default:
        return false;
    }
}

bool TDrawWindow::checkSysKeyupAccelarator(uint32_t vkey, uint32_t /*data*/) {
    // A modifier released over another window re-chooses what the held
    // transform handle does, as FormKeyUp does over the canvas.
    if ((vkey == VK_SHIFT_ || vkey == VK_CONTROL_ || vkey == VK_MENU_) && FTransformer && isFreeTransform() &&
        !hasFocus()) {
        transformModifierChanged();
        return true;
    }
    return false;
}

// ---- Qt's events ----

namespace {

// The brush outline follows the pointer for the tools that paint along it
// (when the preferences show it) and, with penSize, during the pen-size
// drag, whose only feedback it is.
bool outlineFollows(const TDrawWindow& w, bool penSize) {
    const TToolSubKind k = w.toolSubKindInForce();
    return (k == tskDrawLocus && appProfile().BrushGhost) || (penSize && k == tskChangePenSize);
}

} // namespace

void TDrawWindow::mousePressEvent(QMouseEvent* e) {
    TMouseButton b;
    if (!buttonOf(e->button(), b)) return;
    // While a transform runs the right button opens its menu.
    if (b == mbRight && PopupTransformMenu && FTransformer &&
        !(FDrawWindowState & (stLBtn | stRBtn | stMBtn))) {
        PopupTransformMenu->popup(e->globalPosition().toPoint());
        return;
    }
    const sPos p = posOf(*e);
    FormMouseDown(b, shiftOf(e->modifiers(), e->buttons()), p.x, p.y);
    if (outlineFollows(*this, false)) DrawBrushGhost(p.x, p.y, true);
}

void TDrawWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    TMouseButton b;
    if (!buttonOf(e->button(), b)) return;
    const sPos p = posOf(*e);
    FormMouseDown(b, shiftOf(e->modifiers(), e->buttons()) | ssDouble, p.x, p.y);
}

void TDrawWindow::mouseMoveEvent(QMouseEvent* e) {
    const sPos p = posOf(*e);
    FormMouseMove(shiftOf(e->modifiers(), e->buttons()), p.x, p.y);
    if (outlineFollows(*this, true))
        DrawBrushGhost(p.x, p.y, true);
    else
        EraseBrushGhost();
}

void TDrawWindow::mouseReleaseEvent(QMouseEvent* e) {
    TMouseButton b;
    if (!buttonOf(e->button(), b)) return;
    const sPos p = posOf(*e);
    FormMouseUp(b, shiftOf(e->modifiers(), e->buttons()), p.x, p.y);
    if (outlineFollows(*this, false))
        DrawBrushGhost(p.x, p.y, true);
    else
        EraseBrushGhost();
}

void TDrawWindow::wheelEvent(QWheelEvent* e) {
    const QPoint g = e->globalPosition().toPoint();
    bool handled = false;
    FormMouseWheel(shiftOf(e->modifiers(), e->buttons()), e->angleDelta().y(), sPos{g.x(), g.y()}, handled);
    e->setAccepted(handled);
}

void TDrawWindow::keyPressEvent(QKeyEvent* e) {
    const bool seen = m_textKeySeen == e;
    m_textKeySeen = nullptr;
    if (!seen && isTextEditing() && textWndProc(*e)) {
        m_textKeySeen = nullptr;
        return;
    }
    const int32_t vk = virtualKeyOfKeyEvent(*e);
    if (vk == 0) return QWidget::keyPressEvent(e);
    if (e->modifiers() & Qt::AltModifier)
        WMSysKeyDown(uint32_t(vk), keyDataOf(*e));
    else
        WMKeyDown(uint32_t(vk), keyDataOf(*e));
}

void TDrawWindow::keyReleaseEvent(QKeyEvent* e) {
    const bool seen = m_textKeySeen == e;
    m_textKeySeen = nullptr;
    if (!seen && isTextEditing() && textWndProc(*e)) {
        m_textKeySeen = nullptr;
        return;
    }
    const int32_t vk = virtualKeyOfKeyEvent(*e);
    if (vk == 0) return QWidget::keyReleaseEvent(e);
    if (e->modifiers() & Qt::AltModifier || vk == int32_t(VK_MENU_)) WMSysKeyUp(uint32_t(vk), keyDataOf(*e));
    uint32_t key = uint32_t(vk);
    FormKeyUp(key, shiftOf(e->modifiers(), Qt::NoButton));
}
