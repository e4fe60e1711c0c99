// The enabling rules of the main window's actions: from what the program,
// the active document window and its document look like now, whether each
// action may run, whether a switch shows as checked, whether it is shown at
// all and, for a few, the caption that names what it would act on.
//
// The rules are plain functions over SActionGates, so they are checked
// without a window; the main window fills the gates from its live state
// (MainForm_enable.cpp) when the application is idle and again before an
// action runs.
#pragma once

#include <cstdint>
#include <string>

#include "app/mainActions.h"
#include "settings/appPrf.h"

// The tool palette's panes that the window menu shows or hides.
enum eActionPane : uint8_t {
    apCtrl,
    apPreview,
    apInfomation,
    apEvent,
    apColor,
    apPal,
    apPenMtd,
    apLayer,
    apSelect,
    apLoupe,
    apPenNib,
    apRuler,
    kActionPaneCount,
};

// What the rules read. Every field answers for the moment of the update;
// the window and document fields mean nothing while ac is false.
struct SActionGates {
    // ---- the program and its windows ----
    bool ac = false;         // a document window is active
    bool file = true;        // the main window accepts file commands
    int32_t windowCount = 0; // open document windows
    bool view = false;       // the active window may change its view: it is neither saving nor loading
    bool maximized = false;  // the active window is maximised
    // The active window accepts an editing command: edit[a][c], where a
    // allows a document in another paper mode and c refuses while a stroke
    // is drawn. mask[a][c] adds that the document has an active mask image.
    bool edit[2][2] = {};
    bool mask[2][2] = {};

    // ---- what holds the commands back: on-canvas text editing, free transform ----
    bool textEditing = false;
    int32_t textUndoCount = 0, textRedoCount = 0, textSelCount = 0;
    bool freeTransform = false;

    // ---- clipboard and printers ----
    bool clipImage = false;
    bool clipTextOrImageFile = false;
    bool printer = false;

    // ---- the active window ----
    bool canSave = false, hasFileName = false, modified = false;
    bool canUndo = false, canRedo = false;
    bool recording = false, canSaveEvent = false;
    bool playing = false, playPaused = false, supportPlayPause = false;
    bool canZoomAuto = false, flipHorizontal = false, smoothZoom = false;
    bool snap = false, snapGrid = false, snapRuler = false;

    // ---- its document ----
    bool networkMode = false;      // the paper mode is the network one
    bool single = true;            // one layer selected
    bool raster = false;           // the active layer is a raster layer
    bool alpha = false;            // ... whose transparency is not locked
    bool activeIsSet = false;      // the active layer is a layer set
    bool activeIsText = false;     // the active layer is a text layer
    bool activeVisible = false;    // the active layer is shown
    bool activeExtends = false;    // the active layer reaches beyond the paper
    bool canLayerAdd = false;      // room for one more layer
    bool canLayerDelete = false;   // a layer stays after the selected ones go
    bool canSplitWithMask = false; // the selected part may become a layer
    bool canDeleteWithSelect = false;
    bool selectedClipped = false;   // a selected layer is clipped
    bool clippingGroup = false;     // the active layer belongs to a clipping group
    bool canMaskProtect = false;    // the selected layers' transparency may be locked
    bool selectedProtected = false; // ... and it is
    bool canCombLower = false;      // the active layer may merge into the one below
    bool canGroupIn = false, canGroupOut = false, canGroupBind = false, canGroupDel = false;
    int32_t layerCount = 0, visibleLayerCount = 0;
    int32_t maskCount = 0;
    bool activeMask = false;        // the document has an active mask
    bool activeMaskExtends = false; // ... reaching beyond the paper
    bool maskEnabled = false;       // the selection is in use
    bool maskVisible = false;       // its edge is shown
    bool canvasColorShown = false;
    bool gridVisible = false;
    int32_t rulerCount = 0;
    bool canUseRuler = false; // an active, visible ruler

    // ---- filters ----
    bool lastFilter = false;
    std::string lastFilterName;

    // ---- settings ----
    int32_t eventWait = 0; // the playback delay

    // ---- the tool palette and the tool bar ----
    bool toolBoxVisible = false;
    bool paneShown[kActionPaneCount] = {};
    bool toolBarVisible = false;
};

// What a rule decides for one action.
struct SActionState {
    bool enabled = false;
    bool checkable = false; // the rule decides a checked state
    bool checked = false;
    bool visible = true;
    std::string caption; // empty: the caption stays as it is
};

// While a text layer is edited on the canvas only what the text editor can
// do stays allowed. command 0 stands for no action.
bool canTextAction(uint16_t command, const SActionGates& g);
// Neither the text editor nor a free transform holds the command back.
bool canModalAction(uint16_t command, const SActionGates& g);
// A filter may run on the active layer now.
bool canFilter(const SActionGates& g);

// The rule of one action, as if its command existed.
SActionState actionRule(eMainAction a, const SActionGates& g);

// Whether the program can run the action's command yet. An action whose
// command or dialog is not built stays disabled whatever its rule says.
bool mainCommandAvailable(eMainAction a);

// actionRule, disabled where the command is not available.
SActionState actionState(eMainAction a, const SActionGates& g);
