// What the document window needs of the main window and of the tool palette,
// as two small interfaces. The main window and the palette fill them when
// they exist; until then the defaults below serve: a host that counts
// documents and keeps the status texts without showing them and that can
// neither ask for a path nor write a file, and a palette that holds the
// freehand tool with the default brush colour and points at one window.
#pragma once

#include <cstdint>
#include <string>

#include "image/exUtils.h"
#include "tools/mode.h"

class TDrawWindow;
class TPaintParam;
class TPaper;
struct TEventReportParam;
class TStroke;
class TWinTab32;

class IDrawWinPalette {
public:
    virtual ~IDrawWinPalette() = default;
    // The current tool's sub kind; the window picks its input mode from it.
    virtual TToolSubKind toolSubKind() const = 0;
    // The document window the palette works on (nullptr: none).
    virtual TDrawWindow* window() const = 0;
    virtual void SetWindow(TDrawWindow* w) = 0;
    // The navigator follows the view; the sender is skipped.
    virtual void SetDisplayCenter(const void* sender, const sPos& paperPos) = 0;
    virtual void SetDisplayScale(const void* sender, int32_t scale) = 0;
    // Whether a layer, selection or ruler drag waits in the active window.
    virtual void setDragObjectMode(bool waiting) = 0;
    // The palette's width: cascaded windows start to its right.
    virtual int32_t paletteWidth() const = 0;
    // The brush colour, 0x00RRGGBB.
    virtual uint32_t brushColor() const = 0;
    // The stroke's colours were changed outside the palette (the
    // eyedropper); the palette's colour pair follows them.
    virtual void strokeColorsChanged() {}
    // The navigator takes a changed document size, or redraws its preview.
    virtual void SetDisplaySize(const void* /*sender*/, const sSize& /*size*/) {}
    virtual void UpdateNavigatorView(const void* /*sender*/) {}
    // The layer, mask and ruler lists follow the document.
    virtual void UpdatePaperLists(const void* /*sender*/) {}
    // One pane follows the active document.
    virtual void UpdateLayerView() {}
    virtual void UpdateMaskView() {}
    virtual void UpdateRulerView() {}
    // The ruler option frame shows the active ruler's temporary record
    // (during an edit) or its stored one, or hides.
    virtual void updateOptionRuler(bool /*useEditData*/) {}
    // Playback: the palette only shows (on) or is the user's again (off);
    // the player button follows a pause.
    virtual void SetPlayMode(bool /*on*/) {}
    virtual void setPlayPaused(bool /*paused*/) {}
    // The event list gains a row for each event played (its TEventCode).
    virtual void AppendPlayEvent(int32_t /*code*/) {}
    // The brush of the stroke being replayed, after it changed, and its
    // draw colour (0x00RRGGBB) when that changed.
    virtual void SetPlayStroke(const TStroke& /*stroke*/) {}
    virtual void setPlayColor(uint32_t /*drawColor*/) {}
    // The replayed brush's values, after a brush or nib change was played.
    virtual void SetPlayPaintParam(const TPaintParam& /*param*/) {}
    // The playback's progress: pos of total events, started at start (ms).
    virtual void SetPlayProgress(int32_t /*pos*/, int32_t /*total*/, uint32_t /*start*/) {}
    // Half the size of the brush outline (the brush radius).
    virtual sSize ghostSize() const { return {0, 0}; }
    // A temporary tool of held modifier keys hides the brush outline (all
    // but the pen-size drag).
    virtual bool ghostHiddenByTemporaryTool() const { return false; }
    // The information pane follows a drag in window w: kind 2 a shape's
    // start (x, y in document pixels), 3 its size, 4 the offset of a move.
    virtual void updateInfomation(TDrawWindow* /*w*/, float /*x*/, float /*y*/, int32_t /*kind*/) {}

    // ---- input (the palette's key and mouse hooks) ----
    // The tool detail in force (TToolDetail).
    virtual uint8_t toolDetail() const { return 0; }
    // A temporary input mode the held keys ask for now, with its sub code;
    // false when none. skipSelectionMove leaves out the move of a selection
    // under the cursor.
    virtual bool CheckSysMode(eSYSMODE& /*mode*/, int32_t& /*subCode*/,
                              bool /*skipSelectionMove*/ = false) const {
        return false;
    }
    // Switches to a temporary input mode for one button operation (the
    // palette then calls the window's updateEventProcs) and back.
    virtual void HookSysMode(eSYSMODE /*mode*/, int32_t /*subCode*/) {}
    virtual void UnhookSysMode() {}
    // A button operation on the canvas begins and ends.
    virtual void HookMouse() {}
    virtual void UnhookMouse() {}
    // The brush radius a pen-size drag starts from, the range of the brush's
    // radius, and the radius the drag sets.
    virtual float SelectNibRadius() const { return 0; }
    virtual void penRadiusRange(float& lo, float& hi) const {
        lo = 0.1f;
        hi = 500.0f;
    }
    virtual void SetPenRadius(float /*radius*/) {}
    // The pen end just lifted: the palette takes the tool kept for it.
    virtual void switchStylus(TStylusSwitch /*end*/) {}
    // The cursor numbers of a painting tool (by TPaintMode) and of a tool sub kind.
    virtual int32_t brushCursor(uint8_t /*paintMode*/) const { return 0; }
    virtual int32_t toolCursor(TToolSubKind /*subKind*/) const { return 0; }

    // ---- free transform ----
    // Sets the sub kind alone, without the side effects of a tool change:
    // the transform commands enter and leave their temporary tool with it.
    virtual void SetToolSubMode(TToolSubKind /*subKind*/) {}
    // A transform begins over a document of w x h with its anchor at (x, y).
    virtual void InitTransformParam(int32_t /*w*/, int32_t /*h*/, float /*x*/, float /*y*/) {}
    // A handle drag reports the transform's values (percent, degrees, paper).
    virtual void setTransScale(float /*w*/, float /*h*/) {}
    virtual void setTransAngle(float /*degrees*/) {}
    virtual void setTransDat(float /*x*/, float /*y*/) {}
    // The rotation the transform values show, and a new one applied as if
    // typed (the quarter turns go through it).
    virtual float transAngle() const { return 0; }
    virtual void changeTransAngle(float /*degrees*/) {}
    // A transform began or ended: the tool buttons, the option pane, the
    // layer pane, the brush and nib lists and the ruler pane follow.
    virtual void transformStateChanged() {}

    // ---- text on the canvas ----
    // Off while a text is typed on the canvas (the panes whose commands
    // would change the document under the editor), on again when it ends.
    virtual void initTextEdit(bool /*controlEnabled*/) {}
};

class TMinimalDrawWinPalette : public IDrawWinPalette {
public:
    // Free-hand painting, or the tool a button operation hooked for itself
    // (the middle button's hand tool) until the operation ends.
    TToolSubKind toolSubKind() const override { return m_hooked ? m_hookedKind : m_subKind; }
    void SetToolSubMode(TToolSubKind s) override { m_subKind = s; }
    void HookSysMode(eSYSMODE mode, int32_t subCode) override;
    void UnhookSysMode() override;
    TDrawWindow* window() const override { return m_window; }
    void SetWindow(TDrawWindow* w) override { m_window = w; }
    void SetDisplayCenter(const void*, const sPos& p) override { displayCenter = p; }
    void SetDisplayScale(const void*, int32_t s) override { displayScale = s; }
    void setDragObjectMode(bool) override {}
    int32_t paletteWidth() const override { return 0; }
    uint32_t brushColor() const override { return 0x000000; }

    sPos displayCenter{0, 0};
    int32_t displayScale = 36000;

private:
    TDrawWindow* m_window = nullptr;
    bool m_hooked = false;
    TToolSubKind m_hookedKind = tskDrawLocus;
    TToolSubKind m_subKind = tskDrawLocus;
};

class IDrawWinHost {
public:
    virtual ~IDrawWinHost() = default;
    // Raises the main window's document counter and answers it: the number
    // of the window about to be made, which names its merge events.
    virtual int32_t nextDocumentNumber() = 0;
    // Status bar panels 0 (zoom in %), 1 (angle in degrees) and 2 (document).
    virtual void outputStatusZoom(float percent) = 0;
    virtual void outputStatusRot(float degree) = 0;
    virtual void outputStatus(const std::string& text) = 0;
    virtual void clearStatus() = 0;
    // Status bar panel 3, the hint ("" clears it).
    virtual void outputStatusHint(const std::string& /*text*/) {}
    // The part of the document area, in its viewport's coordinates, that no
    // pane window covers; false when the whole area serves.
    virtual bool documentRoom(sRect& /*free*/) const { return false; }
    // The status timer follows the active window.
    virtual void UpdateEnable(bool on) = 0;
    // A path to save the document to; "" when the user cancels.
    virtual std::string askSaveAsPath(const TPaper& paper, const std::string& current) = 0;
    // Writes the document; false (with the reason shown by the caller) on failure.
    virtual bool writeDocument(TPaper& paper, const std::string& path) = 0;

    // ---- input ----
    // The brush the user paints with; nullptr before there is one.
    virtual TStroke* GetStroke() { return nullptr; }
    // The tablet; nullptr without one.
    virtual TWinTab32* tablet() { return nullptr; }
    // Status bar: the time of the last stroke begin or end, and the document
    // position under the pen.
    virtual void setLastStroke(uint32_t /*time*/) {}
    virtual void setCursorPos(const sPos& /*paperPos*/) {}
    // The exclamation sound of a refused press.
    virtual void warningBeep() {}
    // The command a key with its modifiers is bound to; 0 for none.
    virtual int32_t commandFromKey(int32_t /*vkey*/, bool /*shift*/, bool /*alt*/, bool /*ctrl*/) {
        return 0;
    }
    // Runs the main window's repeat-filter action.
    virtual void repeatFilter() {}

    // ---- playback ----
    // The playback caption with the progress (pos of total events at now);
    // true when it was redrawn.
    virtual bool updateEventPlayCaption(TDrawWindow* /*w*/, uint32_t /*now*/, int32_t /*total*/,
                                        int32_t /*pos*/) {
        return false;
    }
    // Remembers the draw colour the player shows; true when it differs from
    // the one remembered before.
    virtual bool takePlayColor(uint32_t /*colour*/) { return false; }
    // The report of a playback that ended (an information box unless the
    // host has a report window of its own).
    virtual void showEventReport(const TEventReportParam& report);
};

class TDefaultDrawWinHost : public IDrawWinHost {
public:
    int32_t nextDocumentNumber() override { return ++documentCounter; }
    void outputStatusZoom(float p) override { statusZoom = p; }
    void outputStatusRot(float d) override { statusRot = d; }
    void outputStatus(const std::string& t) override { status = t; }
    void outputStatusHint(const std::string& t) override { hint = t; }
    void clearStatus() override {
        statusZoom = statusRot = 0;
        status.clear();
    }
    void UpdateEnable(bool on) override { enabled = on; }
    std::string askSaveAsPath(const TPaper&, const std::string&) override { return {}; }
    bool writeDocument(TPaper&, const std::string&) override { return false; }
    void setLastStroke(uint32_t t) override { lastStroke = t; }
    void setCursorPos(const sPos& p) override { csrPos = p; }
    void warningBeep() override { ++beeps; }

    int32_t documentCounter = 0;
    uint32_t lastStroke = 0;
    sPos csrPos{0, 0};
    int32_t beeps = 0;
    float statusZoom = 0, statusRot = 0;
    std::string status;
    std::string hint;
    bool enabled = false;
};

// The installed host and palette (never null); passing nullptr restores the
// default. User-interface thread only.
IDrawWinHost& drawWinHost();
IDrawWinHost* setDrawWinHost(IDrawWinHost* host);
IDrawWinPalette& drawWinPalette();
IDrawWinPalette* setDrawWinPalette(IDrawWinPalette* palette);
