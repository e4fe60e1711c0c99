// The preset collections as whole sets, asked through the list view that
// shows one: the words the menus use for its kind, its file, and reading,
// adding and writing the set. The popup panels, the preset editors and the
// set editor share these, so that every place names, opens and saves a set
// of one kind the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "panels/PresetLV.h"
#include "settings/fileDialogs_kinds.h"

class QWidget;

struct TPresetKindText {
    const char* item; // "ブラシ" ...
    const char* set;  // "ブラシ集" ...
    TOpenFilterType openKind, saveKind;
};

// The kind of preset a view shows; false for any other view.
bool presetKindOf(const TQsListView* view, TPresetKind& kind);
// The words of a kind; "アイテム" and "セット" for a view of no preset kind.
TPresetKindText presetKindText(const TQsListView* view);
TPresetKindText presetKindText(TPresetKind kind);

// The file the view's set came from (empty: none), and whether it still
// exists as a file.
std::string presetSetPath(const TQsListView& view);
bool presetSetFileExists(const TQsListView& view);

// Reads the file into the view's set, in place of it or after it; a file
// that cannot be read is reported by a warning and leaves the set as it was.
// False then, and for a view of no preset kind.
bool loadPresetSet(TQsListView& view, const std::string& path, bool append);
// Writes every item of the view's set to path; on success the file is the
// set's file and the set is no longer modified. A failure is reported by a
// warning and answers false.
bool writePresetSet(TQsListView& view, const std::string& path);

// Asks for a set file of the kind, starting at start: an open dialog with
// save false, else a save dialog. False when the user cancels. Tests and
// hosts may replace the dialog through presetSetDialogHook.
using TPresetSetDialog =
    std::function<bool(TOpenFilterType kind, const std::string& start, std::string& path)>;
TPresetSetDialog& presetSetDialogHook();
bool askPresetSetPath(TPresetKind kind, bool save, const std::string& start, std::string& path,
                      QWidget* parent = nullptr);

// The open dialog, then loadPresetSet; false when cancelled or not read.
bool openPresetSet(TQsListView& view, bool append, QWidget* parent = nullptr);
// The save dialog, then writePresetSet; false when cancelled or not written.
bool savePresetSetAs(TQsListView& view, QWidget* parent = nullptr);
