/*
 * Describes the kinds of file dialog: which dialog class each uses, the filter lines it offers,
 * its default extension and the extensions it accepts. A kind is looked up in two places, the
 * constant table kKinds and the switch in openFilterEntries, which builds the visible filter
 * lines. Filter positions count from 1, and saveFilterExt turns a chosen position back into an
 * extension, so its lists have to follow the order in which openFilterEntries adds its lines. Two
 * helpers work on names alone, without a kind: one swaps an extension, the other maps it to a file
 * format. Nothing here keeps changing state between calls.
 */
#include "settings/fileDialogs_kinds.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace {

constexpr const char* kProductName = "Fennomar ZUL";
constexpr const char* kEventWord = "イベント";
// allImagesFilterIndex finds its line by comparing with this text, so the entry in
// openFilterEntries has to use this same constant.
constexpr const char* kAllImagesPatterns =
    "*.qsi;*.kmb;*.bmp;*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.png;*.psd";
constexpr const char* kAllEventsPatterns = "*.kme;*.qes;*.vd3;*.qe3;*.vd4;*.fze;*.qe4;*.qe5";
constexpr const char* kAllPalettesPatterns = "*.qpl;*.aco;*.pcs;*.txt";

using Entries = std::vector<std::pair<std::string, std::string>>;

// The parameter is unsigned char because std::tolower is undefined for negative values, which
// bytes of UTF-8 text become where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// "name (*.ext)", "*.ext"
void addF1(Entries& e, const std::string& name, const std::string& ext) {
    e.push_back({name + " (*" + ext + ")", "*" + ext});
}
// "product collection (*.ext)", "*.ext"
void addF2(Entries& e, const std::string& word, const std::string& ext) {
    e.push_back({std::string(kProductName) + " " + word + " (*" + ext + ")", "*" + ext});
}
// The current-generation events.
void addF3(Entries& e) {
    e.push_back({std::string(kProductName) + " " + kEventWord + " (*.fze *.qe5)", "*.fze;*.qe5"});
}
// The order BMP, JPEG, PNG is repeated in saveFilterExt; a line added or moved here shifts the
// positions there.
void addBmpJpegPng(Entries& e) {
    e.push_back({"BMP (*.bmp)", "*.bmp"});
    e.push_back({"JPEG (*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi)", "*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi"});
    e.push_back({"PNG (*.png)", "*.png"});
}

struct KindRow {
    TOpenDialogClass dialog;
    const char* defExt;
    const char* accepted; // extensions with their dots, parted by spaces
};

// IsOpenFilterExt lowers the asked extension but not these lists, so they have to stay in lower
// case, with exactly one space between entries.
constexpr const char* kImageExts = ".qsi .kmb .bmp .jpg .jpeg .jpe .jif .jfif .jfi .png .psd";
constexpr const char* kGeneralExts = ".bmp .jpg .jpeg .jpe .jif .jfif .jfi .png .psd";
// What a document can be saved as: every format the program writes, and
// only those (a Photoshop file is read, never written).
constexpr const char* kSaveImageExts = ".qsi .bmp .jpg .jpeg .jpe .jif .jfif .jfi .png";
constexpr const char* kPaletteExts = ".qpl .aco .pcs .txt";

// Indexed directly by the kind's number, so rows have to stand in the order of TOpenFilterType. A
// row too many does not compile, but a missing one would leave null pointers at the end, which
// IsOpenFilterExt would turn into a std::string.
constexpr KindRow kKinds[kOpenFilterTypeCount] = {
    {odcPreviewOpen, "qsi", kImageExts},                      // ofAllImagesR
    {odcPreviewOpen, "bmp", kGeneralExts},                    // ofGeneralImagesR
    {odcPreviewOpen, "vd4", ".kme .qes .vd3 .qe3 .vd4 .qe4"}, // ofEventsR
    {odcPlainOpen, "pmt", ".pmt"},                            // ofPenMethodsR
    {odcPlainOpen, "psh", ".psh"},                            // ofPenShapesR
    {odcPlainOpen, "qpl", kPaletteExts},                      // ofColorPalettesR
    {odcPlainOpen, "qgs", ".qgs"},                            // ofGradientsR
    {odcPlainOpen, "qts", ".qts"},                            // ofScreenTonesR
    {odcPlainOpen, "qsl", ".qsl"},                            // ofShortCutR
    {odcPreviewSave, "qsi", kSaveImageExts},                  // ofAllImagesW
    {odcPreviewSave, "bmp", kGeneralExts},                    // ofGeneralImagesW
    {odcPreviewSave, "vd4", ".vd4"},                          // ofEventsW
    {odcPlainSave, "pmt", ".pmt"},                            // ofPenMethodsW
    {odcPlainSave, "psh", ".psh"},                            // ofPenShapesW
    {odcPlainSave, "qpl", kPaletteExts},                      // ofColorPalettesW
    {odcPlainSave, "qgs", ".qgs"},                            // ofGradientsW
    {odcPlainSave, "qts", ".qts"},                            // ofScreenTonesW
    {odcPlainSave, "qsl", ".qsl"},                            // ofShortCutW
    {odcPlainOpen, "qpl", ".qpl"},                            // ofDefaultPaletteR
    {odcPreviewSave, "bmp", ".bmp .png"},                     // ofLayerImagesW
    {odcPlainOpen, "cur", ".cur .ani"},                       // ofCursorR
};

// Has to pass before kKinds is indexed, because an enum variable can hold a number outside the
// table.
bool validKind(TOpenFilterType kind) {
    return kind >= 0 && kind < kOpenFilterTypeCount;
}

} // namespace

// An out-of-range kind counts as a plain open dialog, which also makes isSaveFilterKind answer
// false for it.
TOpenDialogClass openFilterDialogClass(TOpenFilterType kind) {
    return validKind(kind) ? kKinds[kind].dialog : odcPlainOpen;
}

// Searches the list instead of fixing a number, so the result follows when lines are added. At
// present the lines are qsi, kmb, BMP, JPEG, PNG, psd, all images, all files, which gives 7.
int32_t allImagesFilterIndex() {
    const Entries e = openFilterEntries(ofAllImagesR);
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i].second == kAllImagesPatterns) return int32_t(i) + 1;
    return 1;
}

bool isSaveFilterKind(TOpenFilterType kind) {
    const TOpenDialogClass c = openFilterDialogClass(kind);
    return c == odcPlainSave || c == odcPreviewSave;
}

// The order of the lines is part of the result, since dialogs and saveFilterExt refer to them by
// position. A kind without a case yields an empty list.
Entries openFilterEntries(TOpenFilterType kind) {
    Entries e;
    switch (kind) {
    case ofAllImagesR:
    case ofAllImagesW:
        addF1(e, kProductName, ".qsi");
        // Left out for saving, so the save positions are qsi 1, BMP 2, JPEG 3, PNG 4, as
        // saveFilterExt expects.
        if (kind == ofAllImagesR) e.push_back({"Qastrel1.1 (*.kmb)", "*.kmb"});
        addBmpJpegPng(e);
        if (kind == ofAllImagesR) {
            e.push_back({"Photoshop (*.psd)", "*.psd"});
            e.push_back({"すべての画像", kAllImagesPatterns});
            e.push_back({"すべてのファイル", "*.*"});
        }
        break;
    case ofGeneralImagesR:
    case ofGeneralImagesW:
        addBmpJpegPng(e);
        break;
    case ofEventsR:
        addF3(e);
        e.push_back({std::string(kProductName) + "4 " + kEventWord + " (*.vd4/*.qe4)", "*.vd4;*.qe4"});
        e.push_back({std::string(kProductName) + "3 " + kEventWord + " (*.vd3/*.qe3)", "*.vd3;*.qe3"});
        e.push_back({std::string(kProductName) + "2.2 " + kEventWord + " (*.qes)", "*.qes"});
        e.push_back({std::string("Qastrel1.1 ") + kEventWord + " (*.kme)", "*.kme"});
        e.push_back({"すべてのイベント", kAllEventsPatterns});
        break;
    case ofEventsW:
        addF3(e);
        break;
    case ofPenMethodsR:
    case ofPenMethodsW:
        addF2(e, "ブラシ集", ".pmt");
        break;
    case ofPenShapesR:
    case ofPenShapesW:
        addF2(e, "ペン先集", ".psh");
        break;
    case ofGradientsR:
    case ofGradientsW:
        addF2(e, "グラデーション集", ".qgs");
        break;
    case ofScreenTonesR:
    case ofScreenTonesW:
        addF2(e, "トーン集", ".qts");
        break;
    case ofShortCutR:
    case ofShortCutW:
        addF2(e, "ショートカット集", ".qsl");
        break;
    case ofDefaultPaletteR:
        addF2(e, "パレット", ".qpl");
        break;
    case ofColorPalettesR:
    case ofColorPalettesW:
        addF2(e, "パレット", ".qpl");
        addF1(e, "Adobe 色見本", ".aco");
        // One line with two patterns; saving through it, position 3, gives ".pcs".
        e.push_back({"Painter カラーセット (*.pcs/*.txt)", "*.pcs;*.txt"});
        // Added last and just for reading, so positions 1 to 3 mean the same in both palette
        // dialogs.
        if (kind == ofColorPalettesR) e.push_back({"すべてのパレット", kAllPalettesPatterns});
        break;
    case ofLayerImagesW:
        e.push_back({"BMP (*.bmp)", "*.bmp"});
        e.push_back({"PNG (*.png)", "*.png"});
        break;
    case ofCursorR:
        e.push_back({"カーソル (*.cur)", "*.cur"});
        break;
    }
    return e;
}

// Joins descriptions and patterns alternately with bars and puts none at the end: ofLayerImagesW
// gives "BMP (*.bmp)|*.bmp|PNG (*.png)|*.png". A kind without entries leaves the text empty.
void GetOpenFilterText(TOpenFilterType kind, std::string& text) {
    text.clear();
    for (const auto& [description, patterns] : openFilterEntries(kind)) {
        if (!text.empty()) text += '|';
        text += description + '|' + patterns;
    }
}

// The result has no leading dot, unlike that of saveFilterExt; an out-of-range kind gives an empty
// string.
void GetOpenFilterDefExt(TOpenFilterType kind, std::string& ext) {
    ext = validKind(kind) ? kKinds[kind].defExt : "";
}

// The extension has to come with its dot; upper or lower case does not matter.
bool IsOpenFilterExt(const std::string& ext, TOpenFilterType kind) {
    if (!validKind(kind) || ext.empty()) return false;
    const std::string want = lower(ext);
    // The added space closes the last entry, so the loop needs no special case for it. Whole
    // entries are compared, so ".jp" does not match ".jpg". For ".PNG" in ".bmp .png " the first
    // piece spans 0 to 4 and fails, the second spans 5 to 9 and matches.
    const std::string list = std::string(kKinds[kind].accepted) + ' ';
    for (size_t at = 0, space; (space = list.find(' ', at)) != std::string::npos; at = space + 1)
        if (list.compare(at, space - at, want) == 0) return true;
    return false;
}

std::string saveFilterExt(TOpenFilterType kind, int32_t filterIndex) {
    // Positions start at 1, so with three extensions 3 picks the last, while 0 and 4 give an empty
    // string.
    auto pick = [filterIndex](std::initializer_list<const char*> exts) -> std::string {
        if (filterIndex < 1 || filterIndex > int32_t(exts.size())) return "";
        return exts.begin()[filterIndex - 1];
    };
    // Kinds with a single save format ignore filterIndex; kinds for opening fall to the default
    // and give an empty string.
    switch (kind) {
    case ofAllImagesW:
        return pick({".qsi", ".bmp", ".jpg", ".png"});
    case ofGeneralImagesW:
        return pick({".bmp", ".jpg", ".png"});
    case ofColorPalettesW:
        return pick({".qpl", ".aco", ".pcs"});
    case ofLayerImagesW:
        return pick({".bmp", ".png"});
    case ofEventsW:
        return ".vd4";
    case ofPenMethodsW:
        return ".pmt";
    case ofPenShapesW:
        return ".psh";
    case ofGradientsW:
        return ".qgs";
    case ofScreenTonesW:
        return ".qts";
    case ofShortCutW:
        return ".qsl";
    default:
        return "";
    }
}

std::string changeFileExt(const std::string& name, const std::string& ext) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/pic" with ".png" becomes
    // "/a.b/pic.png", while "/a/pic.jpg" becomes "/a/pic.png".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? name.substr(0, dot) : name) + ext;
}

frmtType getFileFormatType(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return frmtUnknown;
    // When the only dot is in a folder name, this text contains the slash, as ".b/pic" from
    // "/a.b/pic", and matches no entry, so the answer is frmtUnknown.
    const std::string ext = lower(path.substr(dot));
    // Several extensions may share one format, such as ".fze" and ".qe5". Entries are compared
    // whole, so their order does not matter, but they have to be in lower case.
    static const std::pair<const char*, frmtType> kExts[] = {
        {".kmb", frmtKMB},   {".kme", frmtKME},  {".qsi", frmtQSI}, {".qes", frmtQES},
        {".qe5", frmtQE5},   {".fze", frmtQE5},  {".qe4", frmtQE4}, {".vd4", frmtQE4},
        {".qe3", frmtQE3},   {".vd3", frmtQE3},  {".bmp", frmtBMP}, {".jpg", frmtJPEG},
        {".jpeg", frmtJPEG}, {".jpe", frmtJPEG}, {".png", frmtPNG}, {".psd", frmtPSD},
    };
    for (const auto& [e, f] : kExts)
        if (ext == e) return f;
    return frmtUnknown;
}
