// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include "dialogs/DlgPref.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>

#include "controls/ColorCells.h"
#include "controls/ColorMngr.h"
#include "controls/GraphicTrackbar.h"
#include "dialogs/dlgCommon.h"
#include "image/Color32.h"
#include "image/Numeric.h"
#include "platform/qt/fileDialogs.h"

namespace {

constexpr int kPageX = 136, kPageY = 8, kPageW = 420, kPageH = 336;
constexpr int kPages = 6;
constexpr int kGridOpacityUnset = 50; // shown while the stored colour has no alpha

// Row i of the page list shows GrpPage[i], so these names, the group titles and the blocks that
// fill the pages in the constructor must keep one order.
constexpr const char* kPageNames[kPages] = {"ツール",     "パレット", "カーソル・グリッド",
                                            "キャンバス", "ファイル", "プリセット"};
// The index of an entry is what SaveProfile stores in mouseMBtnFunc, so reordering or inserting
// entries changes the meaning of settings already saved. New entries belong at the end.
constexpr const char* kMButtonItems[] = {"表示移動",       "表示回転",       "ペンのサイズ変更", "レイヤ移動",
                                         "グラデーション", "矩形塗りつぶし", "自由塗りつぶし",   "塗りつぶし",
                                         "矩形選択",       "自由選択",       "自動選択"};
// Stored by index in PresetSaveAsQuit, so the order matters here too; BtnInitializeClick picks
// entry 1.
constexpr const char* kSaveAsQuitItems[] = {"確認を表示", "上書き保存する", "何もしない"};

QCheckBox* check(QWidget* parent, const char* text, int x, int y, int w = 400) {
    auto* c = new QCheckBox(u8(text), parent);
    c->setGeometry(x, y, w, 20);
    return c;
}

QLabel* label(QWidget* parent, const char* text, int x, int y, int w) {
    auto* l = new QLabel(u8(text), parent);
    l->setGeometry(x, y + 2, w, 16);
    return l;
}

QGroupBox* group(QWidget* parent, const char* title, int x, int y, int w, int h) {
    auto* g = new QGroupBox(u8(title), parent);
    g->setGeometry(x, y, w, h);
    return g;
}

std::string text(const QLineEdit* e) {
    return e->text().toStdString();
}

void setText(QLineEdit* e, const std::string& s) {
    e->setText(QString::fromStdString(s));
}

// Gives the folder with a closing slash: "/a/b/c.cur" becomes "/a/b/", and "/c.cur" stays "/"
// without a second slash. A bare file name has no parent and gives an empty string.
std::string folderOf(const std::string& path) {
    if (path.empty()) return std::string();
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The error_code overload keeps an unreadable path from throwing; such a path counts as missing. A
// folder is not a regular file, so it gives false as well.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace

void normalisePresetPath(std::string& result, const std::string& path, TOpenFilterType kind) {
    // Nothing typed names no file (and must not find one beside the program).
    if (path.empty()) {
        result.clear();
        return;
    }
    // Works on a copy and assigns result last, so the caller may pass the same string as path and
    // result.
    std::string p = path;
    const std::string ext = std::filesystem::path(p).extension().string();
    if (!IsOpenFilterExt(ext, kind)) {
        std::string own;
        GetOpenFilterDefExt(kind, own);
        // extension() returns the dot with the extension, while the kind's default comes without
        // one, hence the added ".".
        p = changeFileExt(p, "." + own);
    }
    // The test runs on the path after its extension was replaced, so a file that exists only under
    // the extension as typed is dropped.
    result = fileExists(p) ? p : std::string();
}

// Creates every control, wires the handlers and then loads the settings, in that order, since
// loading writes to controls on all pages. FProfile is a reference, so the profile must outlive
// the form.
TFormPreference::TFormPreference(QWidget* owner, CAppProfile& profile)
    : TDialogBaseForm(owner), FProfile(profile) {
    setWindowTitle(u8("環境設定"));
    // Comes to 668 by 352; the last 104 pixels of width lie to the right of the pages.
    setFixedSize(kPageX + kPageW + 8 + 104, kPageY + kPageH + 8);

    LstPage = new QListWidget(this);
    LstPage->setGeometry(8, kPageY, 120, kPageH - 36);
    for (const char* name : kPageNames) LstPage->addItem(u8(name));
    BtnInitialize = new QPushButton(u8("初期化(&I)"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit could
    // then press this one. The browse buttons are treated the same way.
    BtnInitialize->setAutoDefault(false);
    BtnInitialize->setGeometry(8, kPageY + kPageH - 28, 120, 26);

    // All pages share the bounds of the first.
    const char* const groups[kPages] = {"ツール", "パレット", "", "キャンバス", "ファイル", ""};
    for (int i = 0; i < kPages; ++i) {
        GrpPage[i] = group(this, groups[i], kPageX, kPageY, kPageW, kPageH);
        // Pages without a title are flat because they hold framed groups of their own.
        GrpPage[i]->setFlat(!*groups[i]);
        GrpPage[i]->hide();
    }

    // ---- tools ----
    QWidget* p = GrpPage[0];
    QLabel* caption = label(p, "中ボタンの機能(&M)", 12, 22, 150);
    caption->setBuddy(CmbMButtonProc = new QComboBox(p));
    CmbMButtonProc->setGeometry(170, 20, 180, 22);
    for (const char* item : kMButtonItems) CmbMButtonProc->addItem(u8(item));
    caption = label(p, "アンドゥ回数(&N)", 12, 50, 150);
    NumUndo.SetValues(100, 1, 200);
    NumUndo.setValueDefault(100);
    caption->setBuddy(EdtUndo = makeNumEdit(p, NumUndo, "%1.0f", 170, 50, 48, 20));
    label(p, "回", 222, 50, 20);
    TrkUndo = new TGraphicTrackbar(p);
    TrkUndo->setGeometry(250, 54, 150, 12);
    // The table holds references to the member pointers, so the loop below both creates each box
    // and stores it in its member. A new box needs a row here and one in checkTable.
    const struct {
        QCheckBox*& box;
        const char* text;
    } toolChecks[] = {{ChkRightButton, "右クリックで色を拾う(&U)"},
                      {ChkUseGrabCtrl, "手のひらコントロールを使用する(&E)"},
                      {ChkToolFindNext, "グループ内のツールは Shift + ショートカットで切り替える(&H)"},
                      {ChkShortCut, "旧バージョンのショートカットキーを設定する(&S)"},
                      {ChkDrawToolAutoSave, "描画ツールの設定を自動的に保存する(&V)"},
                      {ChkAutoFreeHand, "描画ツールを変更したとき、フリーハンドに切り替える(&C)"},
                      {ChkExColor, "背景色を選択したとき、前景色と背景色を切り替える(&I)"},
                      {ChkGrabToolDblClk, "手のひらツールのダブルクリックで角度も変更(&G)"},
                      {ChkZoomToolDblClk, "ズームツールのダブルクリックで角度も変更(&A)"},
                      {ChkToolShift, "ツールシフトを有効にする(&O)"}};
    // Ten rows of 22 pixels run from 78 to 298, so the delay field below them starts at 300 and
    // still ends inside the 336-pixel page.
    int y = 78;
    for (const auto& c : toolChecks) {
        c.box = check(p, c.text, 12, y);
        y += 22;
    }
    caption = label(p, "ツールシフトを有効にするキー押下時間（&P）", 30, y + 2, 260);
    // This number has no trackbar, so it gets no bindNumber call further down; only its edit is
    // tied to it.
    NumToolShiftStartTime.SetValues(250, 0, 10000);
    NumToolShiftStartTime.setValueDefault(250);
    caption->setBuddy(EdtToolShiftStartTime =
                          makeNumEdit(p, NumToolShiftStartTime, "%1.0f", 294, y + 2, 56, 20));
    label(p, "ミリ秒", 354, y + 2, 50);

    // ---- palettes ----
    p = GrpPage[1];
    ChkVerticalPopup = check(p, "ポップアップスライダを縦表示(&O)", 12, 24);
    ChkUseOldOptionView = check(p, "旧バージョンのオプションウィンドウを使用する(&W)", 12, 48);

    // ---- cursors and grid ----
    p = GrpPage[2];
    QGroupBox* g = group(p, "描画カーソル", 8, 8, kPageW - 16, 106);
    RadDrawCursorS = new QRadioButton(u8("標準(&S)"), g);
    RadDrawCursorS->setGeometry(12, 22, 100, 20);
    RadDrawCursorP = new QRadioButton(u8("精細(&P)"), g);
    RadDrawCursorP->setGeometry(120, 22, 100, 20);
    EdtCursorPath = new QLineEdit(g);
    EdtCursorPath->setGeometry(12, 48, 290, 22);
    BtnCursorPath = new QPushButton(u8("参照(&B)..."), g);
    BtnCursorPath->setAutoDefault(false);
    BtnCursorPath->setGeometry(308, 46, 84, 26);
    ChkBrushGhost = check(g, "ブラシサイズ(&R)", 12, 78, 160);
    ChkGhostCenter = check(g, "中心にカーソルを表示(&C)", 180, 78, 200);
    g = group(p, "その他のカーソル", 8, 118, kPageW - 16, 50);
    RadOtherCursorT = new QRadioButton(u8("標準(&T)"), g);
    RadOtherCursorT->setGeometry(12, 22, 100, 20);
    RadOtherCursorE = new QRadioButton(u8("精細(&E)"), g);
    RadOtherCursorE->setGeometry(120, 22, 100, 20);
    g = group(p, "グリッド", 8, 172, kPageW - 16, 150);
    // One grid line: caption, edit, unit and trackbar, with the range and default put into num
    // before the edit is made for it. Captures g by reference, so it builds into whichever group g
    // names at the time of the call.
    auto gridRow = [&](const char* caption, const char* unit, int row, TNumMngr& num, float lo, float hi,
                       float def, QLineEdit*& edit, TGraphicTrackbar*& track) {
        // Row 0 lies at 22 and row 3 at 112; row 2, at 82, is left to the colour cell, which is
        // placed by hand.
        const int ry = 22 + row * 30;
        QLabel* rowCaption = label(g, caption, 12, ry, 90);
        num.SetValues(def, lo, hi);
        num.setValueDefault(def);
        rowCaption->setBuddy(edit = makeNumEdit(g, num, "%1.0f", 108, ry, 48, 20));
        label(g, unit, 160, ry, 24);
        track = new TGraphicTrackbar(g);
        track->setGeometry(190, ry + 4, 190, 12);
    };
    gridRow("幅(&W)", "px", 0, NumGridX, 2, 500, 32, EdtGridX, TrkGridX);
    gridRow("高さ(&H)", "px", 1, NumGridY, 2, 500, 32, EdtGridY, TrkGridY);
    label(g, "色", 12, 22 + 2 * 30, 90);
    CelGrid = new TPickerColorCell(g);
    CelGrid->setGeometry(108, 22 + 2 * 30, 48, 22);
    gridRow("不透明度(&O)", "%", 3, NumGridOpaque, 1, 100, kGridOpacityUnset, EdtGridOpaque, TrkGridOpaque);

    // ---- canvas ----
    p = GrpPage[3];
    ChkDispScrollBar = check(p, "スクロールバーを表示する(&H)", 12, 24);
    ChkDispFullPath = check(p, "タイトルバーにフルパスを表示する(&S)", 12, 48);
    ChkUseAutoScroll = check(p, "オートスクロールを有効にする(&U)", 12, 72);
    ChkForceDisp = check(p, "表示の回転・拡大縮小をアジャストする(&C)", 12, 96);
    ChkAutoSize = check(p, "画像サイズの変更後に表示をウィンドウに合わせる(&F)", 12, 120);
    ChkAutoSizeOnlyEvent = check(p, "イベント再生時のみ(&N)", 30, 144, 380);
    ChkAutoSizeOnlyZoomOut = check(p, "縮小方向のみ(&O)", 30, 168, 380);
    ChkPlayAntiOff = check(p, "再生開始時にアンチエイリアスを切る(&D)", 12, 192);

    // ---- files ----
    p = GrpPage[4];
    ChkSaveConfirm = check(p, "ファイル保存時に確認ダイアログを表示する(&W)", 12, 24);
    ChkImageIOOtherPath = check(p, "「開く」「名前を付けて保存」で別々のパスを使用する(&I)", 12, 48);
    ChkPriorityFilePath = check(p, "「名前を付けて保存」ではファイルのパスを優先する(&E)", 12, 72);
    ChkUseDateFilename = check(p, "新規作成時に年月日をファイル名にする(&A)", 12, 96);

    // ---- presets ----
    p = GrpPage[5];
    const char* const presetGroups[5] = {"ブラシ設定(&B)", "ペン先設定(&P)", "色見本(&A)",
                                         "グラデーション(&G)", "トーン(&T)"};
    // Pointers to the member pointers let one loop create all five rows. The order must match
    // presetGroups, or an edit would sit under the wrong title.
    QLineEdit** presetEdits[5] = {&EdtPMT, &EdtPSH, &EdtOPL, &EdtOGS, &EdtOTS};
    QPushButton** presetButtons[5] = {&BtnPMT, &BtnPSH, &BtnOPL, &BtnOGS, &BtnOTS};
    for (int i = 0; i < 5; ++i) {
        // Rows are 50 apart: the last starts at 206 and ends at 254, just above the check box at
        // 260.
        GrpPreset[i] = group(p, presetGroups[i], 8, 6 + i * 50, kPageW - 16, 48);
        *presetEdits[i] = new QLineEdit(GrpPreset[i]);
        (*presetEdits[i])->setGeometry(12, 20, 290, 22);
        *presetButtons[i] = new QPushButton(u8("参照..."), GrpPreset[i]);
        (*presetButtons[i])->setAutoDefault(false);
        (*presetButtons[i])->setGeometry(308, 18, 84, 26);
    }
    ChkUseLastFile = check(p, "終了時に使用しているファイルを起動ファイルにする(&F)", 12, 260);
    caption = label(p, "終了時ファイルに変更があった場合(&I)", 12, 290, 220);
    caption->setBuddy(CmbSaveAsQuit = new QComboBox(p));
    CmbSaveAsQuit->setGeometry(236, 290, 160, 22);
    for (const char* item : kSaveAsQuitItems) CmbSaveAsQuit->addItem(u8(item));

    // ---- behaviour ----
    bindNumber(NumUndo, TrkUndo);
    bindNumber(NumGridX, TrkGridX);
    bindNumber(NumGridY, TrkGridY);
    bindNumber(NumGridOpaque, TrkGridOpaque);
    connect(LstPage, &QListWidget::currentRowChanged, this, [this] { LstPageClick(); });
    connect(BtnInitialize, &QPushButton::clicked, this, [this] { BtnInitializeClick(); });
    // The handlers on toggled also run when LoadProfile or BtnInitializeClick changes a box, which
    // keeps the dependent controls right without extra calls there.
    connect(ChkUseLastFile, &QCheckBox::toggled, this, [this] { ChkUseLastFileClick(); });
    connect(ChkAutoSize, &QCheckBox::toggled, this, [this] { ChkAutoSizeClick(); });
    connect(RadDrawCursorS, &QRadioButton::toggled, this, [this] { RadDrawCursorClick(); });
    connect(ChkBrushGhost, &QCheckBox::toggled, this, [this] { RadDrawCursorClick(); });
    connect(BtnCursorPath, &QPushButton::clicked, this, [this] { BtnPathClick(); });
    // Brush sets and nibs share one start folder, penPath; the other three kinds have their own.
    connect(BtnPMT, &QPushButton::clicked, this,
            [this] { browsePreset(EdtPMT, ofPenMethodsR, FProfile.penPath); });
    connect(BtnPSH, &QPushButton::clicked, this,
            [this] { browsePreset(EdtPSH, ofPenShapesR, FProfile.penPath); });
    connect(BtnOPL, &QPushButton::clicked, this,
            [this] { browsePreset(EdtOPL, ofColorPalettesR, FProfile.palPath); });
    connect(BtnOGS, &QPushButton::clicked, this,
            [this] { browsePreset(EdtOGS, ofGradientsR, FProfile.gradPath); });
    connect(BtnOTS, &QPushButton::clicked, this,
            [this] { browsePreset(EdtOTS, ofScreenTonesR, FProfile.tonePath); });
    // After the base's own OK handling, which closes the dialog with OK.
    connect(ButtonOK, &QPushButton::clicked, this, [this] { SaveProfile(); });

    CmbMButtonProc->setCurrentIndex(0);
    CmbSaveAsQuit->setCurrentIndex(0);
    LoadProfile();
    LstPage->setCurrentRow(0);
    // currentRowChanged is emitted only when the row really changes, and every page was hidden
    // when it was made, so the first page is shown explicitly.
    LstPageClick();
}

// The numbers are members and die before the child widgets, which the QWidget destructor deletes.
// The edits are therefore untied from the numbers here, and the callbacks that capture the form
// are dropped.
TFormPreference::~TFormPreference() {
    for (TNumMngr* n : {&NumUndo, &NumGridX, &NumGridY, &NumGridOpaque, &NumToolShiftStartTime})
        n->OnChange = nullptr;
    for (QLineEdit* e : {EdtUndo, EdtGridX, EdtGridY, EdtGridOpaque, EdtToolShiftStartTime}) unbindNumEdit(e);
}

// Ties a number and a trackbar both ways. Each callback sets FUpdateValue while it writes to the
// other side, so the answering callback returns at once instead of bouncing the change back. The
// form has a single flag, so a callback of one pair also blocks those of the others while it runs.
// The number is captured by reference and must be a member, not a local.
void TFormPreference::bindNumber(TNumMngr& num, TGraphicTrackbar* track) {
    num.OnChange = [this, track](TNumMngr& n) {
        if (FUpdateValue) return;
        FUpdateValue = true;
        track->SetPosition(n.Position());
        FUpdateValue = false;
    };
    track->OnChange = [this, &num](TTrackbarBase& t) {
        if (FUpdateValue) return;
        FUpdateValue = true;
        num.setPosition(t.GetPosition());
        FUpdateValue = false;
    };
    // Brings the trackbar to the number's present position, since neither callback has run yet.
    track->SetPosition(num.Position());
}

void TFormPreference::LstPageClick() {
    const int page = LstPage->currentRow();
    // With no current row the index is -1, and every page is hidden.
    for (int i = 0; i < kPages; ++i) GrpPage[i]->setVisible(i == page);
}

// ---- the check boxes: one table loads, saves and resets them ----

std::vector<TFormPreference::TCheckBinding> TFormPreference::checkTable() const {
    // Columns are the box, the setting, whether the box shows the opposite, and the state after a
    // reset. The table is built on each call from the member pointers, so it can be used only once
    // the constructor has created the boxes. The auto-size and file-path boxes are missing on
    // purpose: they share bit fields and are handled one by one. initialChecked describes the box,
    // not the setting: ChkSaveConfirm resets to unticked, which saves silentFileIO as true.
    return {
        {ChkRightButton, &CAppProfile::UseRBtnPicker, false, true},
        {ChkUseGrabCtrl, &CAppProfile::UseGrabCtrl, false, true},
        {ChkToolFindNext, &CAppProfile::ToolFindNext, true, false},
        {ChkShortCut, &CAppProfile::UseOldShortCut, false, false},
        {ChkDrawToolAutoSave, &CAppProfile::DrawToolAutoSave, false, true},
        {ChkAutoFreeHand, &CAppProfile::AutoFreeHand, false, false},
        {ChkExColor, &CAppProfile::CellExchange, false, false},
        {ChkGrabToolDblClk, &CAppProfile::RotGrabDblClk, false, true},
        {ChkZoomToolDblClk, &CAppProfile::RotZoomDblClk, false, true},
        {ChkToolShift, &CAppProfile::UseToolShift, false, true},
        {ChkVerticalPopup, &CAppProfile::UseVertSlider, false, true},
        {ChkUseOldOptionView, &CAppProfile::UseOldOptionView, false, false},
        {ChkBrushGhost, &CAppProfile::BrushGhost, false, true},
        {ChkGhostCenter, &CAppProfile::ShowGhostCenter, false, false},
        {ChkDispScrollBar, &CAppProfile::showScrollBar, false, true},
        {ChkDispFullPath, &CAppProfile::titleFullpath, false, false},
        {ChkUseAutoScroll, &CAppProfile::useAutoScroll, false, true},
        {ChkForceDisp, &CAppProfile::ForceDispParam, false, false},
        {ChkPlayAntiOff, &CAppProfile::PlayAntiOff, false, false},
        {ChkSaveConfirm, &CAppProfile::silentFileIO, true, false},
        {ChkUseDateFilename, &CAppProfile::UseDateFileName, false, false},
        {ChkUseLastFile, &CAppProfile::UseLastFile, false, true},
    };
}

void TFormPreference::LoadProfile() {
    const CAppProfile& p = FProfile;
    // Comparing with inverted flips the value when needed: silentFileIO true with inverted true
    // gives an unticked box. SaveProfile applies the same comparison to the box and gets true
    // back.
    for (const TCheckBinding& c : checkTable()) c.box->setChecked((p.*c.field) != c.inverted);
    // A stored index outside the list is pulled to its nearest end: with 11 entries, 99 selects 10
    // and -1 selects 0. Without this, an index past the end would leave the list with nothing
    // selected.
    CmbMButtonProc->setCurrentIndex(std::clamp<int32_t>(p.mouseMBtnFunc, 0, CmbMButtonProc->count() - 1));
    NumUndo.setValue(float(p.undoMax));
    NumToolShiftStartTime.setValue(float(p.ToolShiftStartTime));
    (p.DrawToolCursor == 1 ? RadDrawCursorP : RadDrawCursorS)->setChecked(true);
    (p.OtherToolCursor == 1 ? RadOtherCursorE : RadOtherCursorT)->setChecked(true);
    setText(EdtCursorPath, p.CursorFile);
    // Set anew at each load, so browsing starts beside the stored cursor file; it stays empty when
    // no file is stored.
    FCursorFolder = folderOf(p.CursorFile);
    NumGridX.setValue(float(p.gridSize.cx));
    NumGridY.setValue(float(p.gridSize.cy));
    // The one stored word carries both colour and opacity, which the page shows in two controls;
    // SaveProfile joins them again.
    const TColor32 grid = color32(p.GridColor);
    CelGrid->SetSelectColor(color32ToPickerColor(grid));
    // An alpha of 0 is read as "never set" and shown as 50%. Pressing OK then stores that opacity
    // along with the colour.
    NumGridOpaque.setValue(grid.A == 0 ? float(kGridOpacityUnset) : byteToPercent(grid.A));
    // Three independent bits: 1 for the main switch, 2 for event playback only, 4 for zooming out
    // only. A stored 5 ticks the first and the last box.
    ChkAutoSize->setChecked(p.EnbAutoSize & 1);
    ChkAutoSizeOnlyEvent->setChecked(p.EnbAutoSize & 2);
    ChkAutoSizeOnlyZoomOut->setChecked(p.EnbAutoSize & 4);
    // Bit 1 puts the file's own path first and bit 2 keeps separate paths for open and save;
    // SaveProfile writes the same bits.
    ChkPriorityFilePath->setChecked(p.FileIODir & 1);
    ChkImageIOOtherPath->setChecked(p.FileIODir & 2);
    setText(EdtPMT, p.brushFile);
    setText(EdtPSH, p.nibFile);
    setText(EdtOPL, p.palFile);
    setText(EdtOGS, p.gradFile);
    setText(EdtOTS, p.toneFile);
    CmbSaveAsQuit->setCurrentIndex(std::clamp<int32_t>(p.PresetSaveAsQuit, 0, CmbSaveAsQuit->count() - 1));
    // The three handlers are called directly because toggled is not emitted when a box already has
    // the loaded state, and the dependent controls would then keep a stale enabled state.
    ChkUseLastFileClick();
    ChkAutoSizeClick();
    RadDrawCursorClick();
}

// Writes every control to the profile, disabled ones included, so a choice that is greyed out for
// now is kept for later. It changes only the object in memory; nothing here writes it to disk.
void TFormPreference::SaveProfile() {
    CAppProfile& p = FProfile;
    for (const TCheckBinding& c : checkTable()) p.*c.field = c.box->isChecked() != c.inverted;
    p.mouseMBtnFunc = CmbMButtonProc->currentIndex();
    // The settings are whole numbers, so a fraction is cut off: 32.7 is stored as 32.
    p.undoMax = int32_t(Trunc(NumUndo.Value()));
    p.ToolShiftStartTime = uint32_t(Trunc(NumToolShiftStartTime.Value()));
    p.gridSize = TSizeI{int32_t(Trunc(NumGridX.Value())), int32_t(Trunc(NumGridY.Value()))};
    p.GridColor = pickerColorToColor32(CelGrid->GetSelectColor(), percentToByte(NumGridOpaque.Value())).all;
    p.FileIODir = (ChkPriorityFilePath->isChecked() ? 1u : 0u) | (ChkImageIOOtherPath->isChecked() ? 2u : 0u);
    // The two sub-options are stored even with the main switch off, so a value such as 6 is
    // possible: both sub-options ticked, bit 1 clear. Code that reads the field must test bit 1
    // first.
    p.EnbAutoSize = (ChkAutoSize->isChecked() ? 1u : 0u) | (ChkAutoSizeOnlyEvent->isChecked() ? 2u : 0u) |
                    (ChkAutoSizeOnlyZoomOut->isChecked() ? 4u : 0u);
    // Only 0 and 1 are written; on loading, any value other than 1 counts as the standard cursor.
    p.DrawToolCursor = RadDrawCursorP->isChecked() ? 1 : 0;
    p.OtherToolCursor = RadOtherCursorE->isChecked() ? 1 : 0;
    // A path that names no existing file is stored empty, so a mistyped name clears the setting.
    // The edit itself keeps the typed text.
    normalisePresetPath(p.CursorFile, text(EdtCursorPath), ofCursorR);
    normalisePresetPath(p.brushFile, text(EdtPMT), ofPenMethodsR);
    normalisePresetPath(p.nibFile, text(EdtPSH), ofPenShapesR);
    normalisePresetPath(p.palFile, text(EdtOPL), ofColorPalettesR);
    normalisePresetPath(p.gradFile, text(EdtOGS), ofGradientsR);
    normalisePresetPath(p.toneFile, text(EdtOTS), ofScreenTonesR);
    p.PresetSaveAsQuit = CmbSaveAsQuit->currentIndex();
}

// Resets the controls only; the profile changes when SaveProfile runs. The numbers 100, 250, 32
// and 50 repeat the defaults given in the constructor and must be changed together with them.
void TFormPreference::BtnInitializeClick() {
    for (const TCheckBinding& c : checkTable()) c.box->setChecked(c.initialChecked);
    CmbMButtonProc->setCurrentIndex(0);
    NumUndo.setValue(100);
    NumToolShiftStartTime.setValue(250);
    RadDrawCursorS->setChecked(true);
    RadOtherCursorT->setChecked(true);
    EdtCursorPath->clear();
    NumGridX.setValue(32);
    NumGridY.setValue(32);
    // The alpha given here does not reach the settings: SaveProfile takes the opacity from
    // NumGridOpaque, which the next line sets to 50%.
    CelGrid->SetSelectColor(color32ToPickerColor(color32(0, 0, 0, 255)));
    NumGridOpaque.setValue(float(kGridOpacityUnset));
    for (QCheckBox* c : {ChkAutoSize, ChkAutoSizeOnlyEvent, ChkAutoSizeOnlyZoomOut, ChkImageIOOtherPath})
        c->setChecked(false);
    ChkPriorityFilePath->setChecked(true);
    // Ticking ChkUseLastFile above has disabled the preset groups, but a disabled edit can still
    // be cleared from code.
    for (QLineEdit* e : {EdtPMT, EdtPSH, EdtOPL, EdtOGS, EdtOTS}) e->clear();
    CmbSaveAsQuit->setCurrentIndex(1);
}

// ---- dependent controls ----

void TFormPreference::ChkUseLastFileClick() {
    // The files in use at exit become the start-up files: the five paths are
    // shown, and saved, but not chosen here.
    const bool own = !ChkUseLastFile->isChecked();
    for (QGroupBox* g : GrpPreset) g->setEnabled(own);
}

// Disabling leaves the two sub-options ticked as they were, so switching auto-size on again brings
// the earlier choice back.
void TFormPreference::ChkAutoSizeClick() {
    const bool on = ChkAutoSize->isChecked();
    ChkAutoSizeOnlyEvent->setEnabled(on);
    ChkAutoSizeOnlyZoomOut->setEnabled(on);
}

// Serves both the cursor radio buttons and the brush-size box. Listening to the standard button
// alone is enough: the two buttons exclude each other, so picking the precise one also toggles it.
void TFormPreference::RadDrawCursorClick() {
    const bool standard = RadDrawCursorS->isChecked();
    EdtCursorPath->setEnabled(standard);
    BtnCursorPath->setEnabled(standard);
    ChkGhostCenter->setEnabled(ChkBrushGhost->isChecked());
}

// ---- browsing ----

void TFormPreference::BtnPathClick() {
    const std::string current = text(EdtCursorPath);
    // Only the name of an existing file is proposed; otherwise the dialog opens with no name.
    const std::string initial = fileExists(current) ? std::filesystem::path(current).filename().string() : "";
    // The remembered folder wins over the folder of the typed path. The dialog works on a local
    // copy, so cancelling leaves FCursorFolder as it was.
    std::string path, folder = FCursorFolder.empty() ? folderOf(current) : FCursorFolder;
    if (!ExecOpenFilterDialog(path, ofCursorR, initial, nullptr, &folder, this)) return;
    setText(EdtCursorPath, path);
    FCursorFolder = folder;
}

// Offers the edit's text as the first name and changes the edit only when a file was chosen. The
// path is not checked here; normalisePresetPath does that on saving.
void TFormPreference::browsePreset(QLineEdit* edit, TOpenFilterType kind, std::string& folder) {
    std::string path;
    if (!ExecOpenFilterDialog(path, kind, text(edit), nullptr, &folder, this)) return;
    setText(edit, path);
}

bool showPreferenceDialog(const std::function<int32_t(QDialog&)>& showModal, QWidget* owner,
                          CAppProfile& profile) {
    // The form lives on the stack for the length of the modal run. It saves itself on OK, so the
    // modal result is not needed here.
    TFormPreference form(owner, profile);
    if (showModal)
        showModal(form);
    else
        form.exec();
    return true;
}
