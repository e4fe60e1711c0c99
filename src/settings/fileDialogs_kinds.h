// The kinds of file the program's file dialogs choose, and the kinds of file
// the program opens. A dialog kind fixes the dialog (plain, or with the
// preview frame; open or save), its filter list, its default extension and
// the extension a save dialog puts on the name for each filter. Plain text,
// without the window system, so the tables are checked on their own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum TOpenFilterType : int32_t {
    ofAllImagesR,
    ofGeneralImagesR,
    ofEventsR,
    ofPenMethodsR,
    ofPenShapesR,
    ofColorPalettesR,
    ofGradientsR,
    ofScreenTonesR,
    ofShortCutR,
    ofAllImagesW,
    ofGeneralImagesW,
    ofEventsW,
    ofPenMethodsW,
    ofPenShapesW,
    ofColorPalettesW,
    ofGradientsW,
    ofScreenTonesW,
    ofShortCutW,
    ofDefaultPaletteR,
    ofLayerImagesW,
    ofCursorR,
};
inline constexpr int32_t kOpenFilterTypeCount = 21;

// Which dialog a kind runs.
enum TOpenDialogClass : int32_t { odcPlainOpen, odcPlainSave, odcPreviewOpen, odcPreviewSave };
TOpenDialogClass openFilterDialogClass(TOpenFilterType kind);
// The 1-based filter index of the image open dialog's "all images" entry:
// where the dialog starts until the user chooses another filter.
int32_t allImagesFilterIndex();
bool isSaveFilterKind(TOpenFilterType kind);

// The filter list as "description|patterns|description|patterns...", the
// patterns parted by ";".
void GetOpenFilterText(TOpenFilterType kind, std::string& text);
// The same as pairs of description and patterns.
std::vector<std::pair<std::string, std::string>> openFilterEntries(TOpenFilterType kind);
// Without the dot ("qsi").
void GetOpenFilterDefExt(TOpenFilterType kind, std::string& ext);
// ext with its dot, compared after lower-casing.
bool IsOpenFilterExt(const std::string& ext, TOpenFilterType kind);
// The extension (with its dot) a save kind puts on the name while the
// filter of that 1-based index is chosen; "" for an open kind or an index
// the kind does not have.
std::string saveFilterExt(TOpenFilterType kind, int32_t filterIndex);

// name with its extension (from the last "." of its last component) replaced
// by ext ("" removes it).
std::string changeFileExt(const std::string& name, const std::string& ext);

// The kinds of file the program opens, by extension.
enum frmtType : int32_t {
    frmtUnknown = 0,
    frmtKMB = 1,
    frmtKME = 2,
    frmtQSI = 3,
    frmtQES = 4,
    frmtQE3 = 5,
    frmtQE4 = 6,
    frmtQE5 = 7,
    frmtBMP = 8,
    frmtJPEG = 9,
    frmtPNG = 10,
    frmtPSD = 11,
};
// The extension is the text from the last "." of the name, letters compared
// ignoring case; none, or one not listed, is frmtUnknown.
frmtType getFileFormatType(const std::string& path);
