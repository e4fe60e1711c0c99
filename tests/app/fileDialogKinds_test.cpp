// The file-dialog kinds: filter lists, default and save extensions, the
// accepted extensions and the kinds of file the program opens.
#include <gtest/gtest.h>

#include "settings/fileDialogs_kinds.h"

namespace {

// Pins the per-kind tables of the file dialogs to literal results: filter text, entry count,
// dialog class, default extension and accepted extensions. These answers do not follow from one
// another, since a kind can accept an extension its filter does not show and refuse one it does,
// so a change to one table needs a look at the others. The remaining tests cover the step from a
// chosen filter to an extension, replacing the extension of a path, and telling the format from a
// file name.
TEST(FileDialogKinds, FilterTexts) {
    std::string t;
    GetOpenFilterText(ofAllImagesR, t);
    // The text is a chain of description|pattern pairs, with several patterns joined by
    // semicolons. The entry for all images gathers the patterns of the entries before it, in the
    // same order.
    EXPECT_EQ(t, "Fennomar ZUL (*.qsi)|*.qsi|Qastrel1.1 (*.kmb)|*.kmb|BMP (*.bmp)|*.bmp|"
                 "JPEG (*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi)|*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi|"
                 "PNG (*.png)|*.png|Photoshop (*.psd)|*.psd|"
                 "すべての画像|*.qsi;*.kmb;*.bmp;*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.png;*.psd|"
                 "すべてのファイル|*.*");
    // The product name once in the first event entry; the older ones put
    // the generation right after it.
    GetOpenFilterText(ofEventsR, t);
    // The order inside the last entry is its own, starting with *.kme and placing *.fze between
    // *.vd4 and *.qe4; the comparison is exact, so reordering fails.
    EXPECT_EQ(t, "Fennomar ZUL イベント (*.fze *.qe5)|*.fze;*.qe5|"
                 "Fennomar ZUL4 イベント (*.vd4/*.qe4)|*.vd4;*.qe4|"
                 "Fennomar ZUL3 イベント (*.vd3/*.qe3)|*.vd3;*.qe3|"
                 "Fennomar ZUL2.2 イベント (*.qes)|*.qes|"
                 "Qastrel1.1 イベント (*.kme)|*.kme|"
                 "すべてのイベント|*.kme;*.qes;*.vd3;*.qe3;*.vd4;*.fze;*.qe4;*.qe5");
    GetOpenFilterText(ofEventsW, t);
    EXPECT_EQ(t, "Fennomar ZUL イベント (*.fze *.qe5)|*.fze;*.qe5");
    GetOpenFilterText(ofColorPalettesW, t);
    EXPECT_EQ(t, "Fennomar ZUL パレット (*.qpl)|*.qpl|Adobe 色見本 (*.aco)|*.aco|"
                 "Painter カラーセット (*.pcs/*.txt)|*.pcs;*.txt");
    GetOpenFilterText(ofPenMethodsW, t);
    EXPECT_EQ(t, "Fennomar ZUL ブラシ集 (*.pmt)|*.pmt");
    GetOpenFilterText(ofCursorR, t);
    EXPECT_EQ(t, "カーソル (*.cur)|*.cur");
}

TEST(FileDialogKinds, EntryCounts) {
    // Counts description|pattern pairs, not extensions: ofAllImagesR has six formats plus the
    // entries for all images and all files, which makes 8.
    const std::pair<TOpenFilterType, size_t> counts[] = {
        {ofAllImagesR, 8},   {ofGeneralImagesR, 3}, {ofGeneralImagesW, 3},  {ofEventsR, 6},
        {ofEventsW, 1},      {ofColorPalettesR, 4}, {ofColorPalettesW, 3},  {ofAllImagesW, 4},
        {ofLayerImagesW, 2}, {ofShortCutW, 1},      {ofDefaultPaletteR, 1},
    };
    for (auto [kind, n] : counts) EXPECT_EQ(openFilterEntries(kind).size(), n) << kind;
}

TEST(FileDialogKinds, ClassesAndDefaultExtensions) {
    // Indexed by the numeric value of the kind, so the order must follow the enum. If the count
    // grows, the list must grow too, because elements without an initialiser are null pointers.
    const char* defExt[kOpenFilterTypeCount] = {"qsi", "bmp", "vd4", "pmt", "psh", "qpl", "qgs",
                                                "qts", "qsl", "qsi", "bmp", "vd4", "pmt", "psh",
                                                "qpl", "qgs", "qts", "qsl", "qpl", "bmp", "cur"};
    for (int k = 0; k < kOpenFilterTypeCount; ++k) {
        std::string ext;
        GetOpenFilterDefExt(TOpenFilterType(k), ext);
        EXPECT_EQ(ext, defExt[k]) << k;
        // Relies on the enum keeping the save kinds from ofAllImagesW to ofShortCutW together;
        // ofLayerImagesW is named separately.
        const bool save = (k >= ofAllImagesW && k <= ofShortCutW) || k == ofLayerImagesW;
        EXPECT_EQ(isSaveFilterKind(TOpenFilterType(k)), save) << k;
        const bool preview = k == ofAllImagesR || k == ofGeneralImagesR || k == ofEventsR ||
                             k == ofAllImagesW || k == ofGeneralImagesW || k == ofEventsW ||
                             k == ofLayerImagesW;
        const TOpenDialogClass c = openFilterDialogClass(TOpenFilterType(k));
        // Comparing two truth values catches both a missing preview and one given to a kind that
        // should have none.
        EXPECT_EQ(c == odcPreviewOpen || c == odcPreviewSave, preview) << k;
    }
}

TEST(FileDialogKinds, AcceptedExtensions) {
    EXPECT_TRUE(IsOpenFilterExt(".PSD", ofGeneralImagesR)); // lower-cased first
    EXPECT_TRUE(IsOpenFilterExt(".jfif", ofAllImagesR));
    EXPECT_FALSE(IsOpenFilterExt(".qsi", ofGeneralImagesR));
    EXPECT_FALSE(IsOpenFilterExt(".jp", ofAllImagesR)); // a prefix of an entry is no entry
    EXPECT_FALSE(IsOpenFilterExt("", ofAllImagesR));
    // Accepted although the filter text of this kind does not list it; it is also the kind's
    // default extension.
    EXPECT_TRUE(IsOpenFilterExt(".vd4", ofEventsW));
    EXPECT_FALSE(IsOpenFilterExt(".fze", ofEventsW)); // although the filter names it
    // The cursor filter shows only *.cur, yet .ani is accepted as well.
    EXPECT_TRUE(IsOpenFilterExt(".ani", ofCursorR));
    EXPECT_TRUE(IsOpenFilterExt(".png", ofLayerImagesW));
    EXPECT_FALSE(IsOpenFilterExt(".jpg", ofLayerImagesW));
    EXPECT_TRUE(IsOpenFilterExt(".JPEG", ofAllImagesW));
    EXPECT_FALSE(IsOpenFilterExt(".psd", ofAllImagesW)); // read, never written
    EXPECT_FALSE(IsOpenFilterExt(".kmb", ofAllImagesW));
}

// The index counts from 1, and the result is the first pattern of that entry with its dot. For
// ofAllImagesW, 0 and anything past the last entry give an empty string.
TEST(FileDialogKinds, SaveExtensionByFilterIndex) {
    EXPECT_EQ(saveFilterExt(ofAllImagesW, 1), ".qsi");
    EXPECT_EQ(saveFilterExt(ofAllImagesW, 4), ".png");
    // Only formats the program writes are offered: no Photoshop entry.
    EXPECT_EQ(saveFilterExt(ofAllImagesW, 5), "");
    EXPECT_EQ(saveFilterExt(ofAllImagesW, 0), "");
    EXPECT_EQ(saveFilterExt(ofGeneralImagesW, 2), ".jpg");
    // The third entry holds *.pcs;*.txt, and its first pattern is taken.
    EXPECT_EQ(saveFilterExt(ofColorPalettesW, 3), ".pcs");
    EXPECT_EQ(saveFilterExt(ofLayerImagesW, 2), ".png");
    // This kind has a single entry, yet index 7 still gives .vd4 instead of an empty string.
    EXPECT_EQ(saveFilterExt(ofEventsW, 7), ".vd4");
    EXPECT_EQ(saveFilterExt(ofShortCutW, 1), ".qsl");
    EXPECT_EQ(saveFilterExt(ofAllImagesR, 1), ""); // open kinds put nothing on the name
}

// Only the last dot after the last slash starts an extension, so the dot in "a.b/pic" belongs to
// the folder and the new extension is appended. An empty extension strips just ".gz" from
// "pic.tar.gz".
TEST(FileDialogKinds, ChangeFileExt) {
    EXPECT_EQ(changeFileExt("pic.qsi", ".png"), "pic.png");
    EXPECT_EQ(changeFileExt("pic", ".png"), "pic.png");
    EXPECT_EQ(changeFileExt("a.b/pic", ".png"), "a.b/pic.png");
    EXPECT_EQ(changeFileExt("a/pic.tar.gz", ""), "a/pic.tar");
}

TEST(FileDialogKinds, FileFormatType) {
    // Old and new extensions of a generation share one type, as .fze and .qe5 do. The name after
    // the last slash decides: "dir.qsi/" has none and stays unknown, while "a.b.png" goes by its
    // last dot.
    const std::pair<const char*, frmtType> cases[] = {
        {"a.kmb", frmtKMB},     {"a.KME", frmtKME},  {"a.qsi", frmtQSI},        {"a.qes", frmtQES},
        {"a.qe5", frmtQE5},     {"a.fze", frmtQE5},  {"a.qe4", frmtQE4},        {"a.vd4", frmtQE4},
        {"a.qe3", frmtQE3},     {"a.vd3", frmtQE3},  {"a.bmp", frmtBMP},        {"a.jpg", frmtJPEG},
        {"a.JPEG", frmtJPEG},   {"a.jpe", frmtJPEG}, {"a.png", frmtPNG},        {"a.psd", frmtPSD},
        {"a.jif", frmtUnknown}, {"a", frmtUnknown},  {"dir.qsi/", frmtUnknown}, {"a.b.png", frmtPNG},
    };
    for (auto [path, f] : cases) EXPECT_EQ(getFileFormatType(path), f) << path;
}

} // namespace
