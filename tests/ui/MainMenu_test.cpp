// The main window's menus and tool bar offscreen: the whole menu tree with
// its captions, separators and switches; the tool bar's buttons; the recent
// files in the File menu through opening, clicking and the settings; the
// list of open documents in the Window menu.
#include "document/Paper.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/MainForm.h"
#include "app/recentFiles.h"
#include "app/toolBarIcons.h"
#include "platform/Registry.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {

// The menu tree as the user finds it: one line per item, indented by depth;
// "-" a separator, ">" a submenu, then "caption = action"; [v] a switch,
// [o] a playback speed of which one is checked, [hidden] never shown. The
// key text after a tab is not part of the tree.
const char* const kMenuTree = R"(ファイル(&F)
  新規作成(&N)... = ActFileNew
  クリップボードから新規作成(&B) = ActFileNewFromCB
  開く(&O)... = ActFileOpen
  イベントを開く(&E)... = ActEventOpen
  -
  閉じる(&C) = ActFileClose
  上書き保存(&S) = ActFileSave
  名前をつけて保存(&A)... = ActFileSaveAs
  イベントを保存(&V)... = ActEventSaveAs
  復帰(&T) = ActFileRevert
  -
  TWAIN32機器から入力(&I)... = ActFileNewFromTwain32
  -
  レイヤーを保存(&L)... = ActLyrSaveAs
  -
  用紙設定(&G)... = ActFilePrinterSetup
  印刷プレビュー(&W)... = ActFilePrintPreview
  印刷(&P)... = ActFilePrint
  -
  イベントをアップロード(&U)... = ActEventUpload
  -
  終了(&X) = ActFileExit
編集(&E)
  元に戻す(&U) = ActEditUndo
  やり直し(&R) = ActEditRedo
  -
  切り取り(&T) = ActEditCut
  コピー(&C) = ActEditCopyLayer
  画像全体をコピー(&Y) = ActEditCopyImage
  貼り付け(&P) = ActEditPasteNew
  -
  塗りつぶし(&F) = ActEditFill
  消去(&D) = ActEditDelete
  輝度->透明度(&L) = ActEditDens2A
  -
  メモリを解放(&M)... = ActEditUndoClear
  イベント記録の中止(&Q)... = ActEventRecStop
  -
  ショートカットキー設定(&S)... = ActEditShortCutOpt
  プリセットファイルの編集(&E)... = ActEditPresetFile
  環境設定(&N)... = ActEditOpt
画像(&I)
  画像サイズ(&S)... = ActImgSize
  切り抜き(&C) = ActImgTrim
  -
  画像解像度(&I)... = ActImgReso
  画像背景色(&B)... = ActImgCanvasCol
  -
  左右反転(&H) = ActImgFlipH
  上下反転(&V) = ActImgFlipV
  -
  90度回転(時計回り)(&9) = ActImgRot90
  90度回転(反時計回り)(&0) = ActImgRot270
  180度回転(&1) = ActImgRot180
  -
  色調反転(&N) = ActImgInvert
レイヤー(&L)
  新規レイヤー(&N)... = ActLyrNew
  新規レイヤーセット(&L) = ActLyrsetNew
  レイヤーを複製(&D) = ActLyrDup
  レイヤーを削除(&E) = ActLyrDel
  -
  選択部分を複製(&C) = ActLyrSelDup
  選択部分を分離(&W) = ActLyrSelNew
  -
  下のレイヤーでクリッピング(&G) = ActLyrClipUnder
  クリッピンググループの解除(&O) = ActLyrReleaseClipGroup
  クリッピンググループの結合(&U) = ActLyrMergeClipGroup
  -
  >透明部分(&A)
    すべて透明化(&H) = ActLyrClearA
    すべて不透明化(&R) = ActLyrFillA
    透明部分を反転(&I) = ActLyrInvertA
    選択範囲で置き換え(&S) = ActLyrSel2A
    -
    透明部分を保護(&L) = ActLyrProtectA [v]
  -
  下のレイヤーと結合(&M) = ActLyrMergeD
  表示レイヤーの結合(&S) = ActLyrMergeV2
  表示レイヤーと背景を統合(&F) = ActLyrMergeV
  -
  >変形(&T)
    左右反転(&H) = actLyrFlipLR
    上下反転(&V) = actLyrFlipTB
    -
    90度回転(時計回り)(&9) = ActLyrRot90
    90度回転(反時計回り)(&0) = ActLyrRot270
    180度回転(&1) = actLyrRot180
    回転(&R) = ActLyrRot
    -
    拡大縮小(&S) = ActLyrScale
    自由な形(&F) = ActLyrDistort
    -
    自由変形(&T) = ActLyrTrans
  >表示(&V)
    選択レイヤ以外隠す(&A) = ActViewCurLyr
    すべて表示(&S) = ActViewAllLyr
    すべて隠す(&H) = ActViewNoLyr
    表示状態を反転(&R) = ActViewFlipLyr
  レイヤーのラスタライズ(&I) = ActLyrRasterize
  表示範囲外を削除(&R) = ActLyrTrimOut
  プロパティ(&P)... = ActLyrOpt
選択範囲(&S)
  すべて選択(&A) = ActSelAll
  選択を解除(&D) = ActSelCancel
  選択範囲を反転(&I) = ActSelInvert
  -
  色域指定(&G)... = ActSelColorRange
  -
  1ピクセル拡張(&X) = ActSelExp1
  1ピクセル縮小(&C) = ActSelCol1
  -
  拡張(&P)... = ActSelExp
  縮小(&O)... = ActSelCol2
  自由変形(&F) = ActSelTrans
  -
  新規マスク(&N) = ActMaskNew
  レイヤーの濃度から新規作成(&E) = ActMaskNewFromLyrD
  レイヤーの透明部分から新規作成(&W) = ActMaskNewFromLyrA
  マスクを複製(&U) = ActMaskDup
  マスクを削除(&L) = ActMaskDel
  -
  選択範囲を使用(&B) = ActSelEnable [v]
  表示範囲外を削除(&T) = ActMaskTrimOut
  プロパティ(&M)... = ActMaskOption
フィルタ(&T)
  フィルタの再実行(&L) = ActFilterRepeat
  -
  >色調補正(&A)
    レベル補正(&L)... = actFilterLevels4
    カラーバランス(&B)... = actFilterGamma4
    明るさ・コントラスト(&C)... = actFilterContrast4
    色相・彩度(&H)... = actFilterHLS4
    グレースケール(&G) = actFilterMono
    -
    色調反転(&I) = actFilterNega
    ソラリゼーション(&S) = actFilterSolarization
    -
    モノクロ2階調(&T)... = actFilterMonotone
    ポスタリゼーション(&P)... = actFilterPoster4
    -
    グラデーションマップ(&M)... = actFilterGradateMap
  >ぼかし・シャープ(&B)
    ぼかし(&B) = actFilterBlur
    ぼかし(強)(&L) = actFilterBlurStrong
    ぼかし(移動)(&M)... = actFilterBlurMove4
    ぼかし(ズーム)(&R)... = actFilterBlurZoom
    ぼかし(ガウス)(&G)... = actFilterGauss
    -
    シャープ(&S) = actFilterSharp4
    シャープ(強)(&H) = actFilterSharpStrong4
    シャープ(詳細)(&C)... = actFilterSharpCustom4
  >描画(&R)
    雲模様(&C) = actFilterCloud
    雲模様2(&2) = actFilterCloud2
    雲模様・岩模様(&R)... = actFilterRock
    プラズマ(&P)... = actFilterPlasma
    -
    タイル(&T)... = actFilterTile
    -
    床(&F)... = actFilterFloor
    照明(&L)... = actFilterLighting
  >変形(&T)
    渦巻き(&T)... = actFilterTwist
    波(&W)... = actFilterWave
    極座標(&P)... = actFilterPolar
  -
  ノイズ(&N)... = actFilterNoise4
  拡散(&D)... = actFilterDifuse
  モザイク(&M)... = actFilterMosaic4
  明るさの中間値(&I)... = actFilterMedian4
  エンボス(&E)... = actFilterEmboss4
  輪郭検出(&F) = actFilterFindEdge
  カラーハーフトーン(&H)... = actFilterHalftone
  -
  カスタム(&C)... = actFilterCustom55
表示(&V)
  拡大表示(&Z) = ActViewZoomI
  縮小表示(&M) = ActViewZoomO
  等倍表示(&A) = ActViewZoomCancel
  ウィンドウサイズに合わせる(&F) = ActViewAtcualPixel
  ウインドウサイズの調整(&R) = ActViewSizeFit
  表示をリセット(&V) = ActViewReset
  -
  時計回りに回転(&C) = ActViewRotateCW
  反時計回りに回転(&W) = ActViewRotateCCW
  表示角度をリセット(&E) = ActViewRot0
  表示角90度(時計回り)(&9) = ActViewRot90
  表示角90度(反時計回り)(&0) = ActViewRot270
  表示角180度(&1) = ActViewRot180
  -
  左右反転表示(&2) = ActViewFlipHor [v]
  -
  画像透明部分(&T) = ActViewBGPat [v]
  選択範囲の境界線(&L) = ActViewSel [v]
  グリッド(&G) = ActViewGrid [v]
  アンチエイリアス表示(&N) = ActViewAA [v]
  -
  スナップ(&N) = ActViewSnap [v]
  >スナップ先
    グリッド(&G) = ActViewSnapGrid [v]
    定規(&R) = ActViewSnapRuler [v]
  -
  イベント再生の一時停止(&P) = ActEventPause [v]
  ステップ再生(&S) = ActEventStep
  >再生速度(&D)
    ウェイトなし(&N) = ActEventWait0 [o]
    &1 = ActEventWait1 [o]
    &2 = ActEventWait2 [o]
    &3 = ActEventWait3 [o]
    &4 = ActEventWait4 [o]
    &5 = ActEventWait5 [o]
    &6 = ActEventWait6 [hidden]
    &7 = ActEventWait7 [hidden]
    &8 = ActEventWait8 [hidden]
    &9 = ActEventWait9 [hidden]
  イベント再生の中止(&O)... = ActEventStop
定規(&R)
  >新規定規(&R)
    平行線(&R) = actRlrParallel
    放射線(&A) = actRlrRadiant
    同心円(&C) = actRlrCircle
  >新規パース(&P)
    1点透視(&O) = actRlrOnePointPers
    2点透視(&T) = actRlrTwoPointPers
    3点透視(&H) = actRlrThreePointPers
  -
  複製(&D) = actRlrDup
  削除(&E) = actRlrDel
  プロパティ(&O)... = actRlrProperty
ウインドウ(&W)
  >ドキュメント(&D)
    重ねて表示(&C) = actWindowCascade
    左右に並べて表示(&V) = actWindowTileVertical
    上下に並べて表示(&H) = actWindowTileHorizontal
    アイコンの整列(&A) = actWindowArrange
    すべてを最小化(&M) = actWindowMinimizeAll
    -
  -
  ツール(&T) = actShowToolBox [v]
  オプション(&O) = actShowCtrlWindow [v]
  -
  ナビゲータ(&N) = actShowPreviewWindow [v]
  情報(&I) = ActShowInfomationView [v]
  イベントログ(&E) = ActShowEventView [v]
  ツールバー(&A) = actShowToolBar [v]
  -
  カラー(&C) = actShowColorWindow [v]
  色見本(&S) = actShowPalWindow [v]
  ブラシリスト(&B) = actShowPenMtdList [v]
  -
  レイヤー(&L) = actShowLayerWindow [v]
  マスク(&M) = actShowSelectWindow [v]
  定規(&R) = actShowRulerWindow [v]
  -
  ルーペ(&U) = ActShowLoupeWindow [v]
  ストロークオプション(&K) = actShowQS5CtrlWindow [hidden]
  ペン先リスト(&P) = actShowPenNibList [v]
  -
  パレット位置を初期化(&P) = actWindowInitAllPos
  -
ヘルプ(&H)
  ヘルプ(&H)... = actOpenHtmlHelp
  %DOMAIN% &Online... = actWebHomePage
  -
  Fennomar ZUL について(&A)... = actAboutBox
)";

// Cuts the text at the first tab, so "X(&X)" followed by a tab and a key gives "X(&X)". Text
// without a tab comes back whole, ampersand and dots included.
std::string caption(const QAction* a) {
    return a->text().section(QLatin1Char('\t'), 0, 0).toStdString();
}

// Appends one line per action to out and calls itself for each submenu, so the lines come out in
// the order the menus hold them, a submenu's items straight after its caption.
void walk(const QMenu* m, int depth, std::string& out) {
    for (const QAction* a : m->actions()) {
        // Two spaces for each level: items right under a top menu are at depth 1 and get two,
        // those of a submenu at depth 2 get four.
        out += std::string(size_t(depth) * 2, ' ');
        if (a->isSeparator()) {
            out += "-\n";
        } else if (a->menu()) {
            // A submenu's line carries only its caption. Its own visibility and object name do not
            // enter the tree, so a change of either would go unnoticed here.
            out += ">" + caption(a) + "\n";
            walk(a->menu(), depth + 1, out);
        } else {
            out += caption(a) + " = " + a->objectName().toStdString();
            // Being in a group decides between the two marks: a checkable action in a group gets
            // [o] and not [v]. ActEventWait6 has neither a group nor a check, so its line ends in
            // [hidden] alone.
            if (a->isCheckable() && !a->actionGroup()) out += " [v]";
            if (a->actionGroup()) out += " [o]";
            if (!a->isVisible()) out += " [hidden]";
            out += "\n";
        }
    }
}

// Builds the whole text to compare: top captions without indent or mark, each followed by its
// menu's lines.
std::string menuTree(const QMenuBar* bar) {
    std::string out;
    for (const QAction* top : bar->actions()) {
        out += caption(top) + "\n";
        // The menu is used without a null check, so every entry of the bar must own a menu. A
        // plain command placed on the bar would crash here instead of failing the comparison.
        walk(top->menu(), 1, out);
    }
    return out;
}

// Finds by the exact text, access key included, and returns null when there is no match. Changing
// a caption in the program therefore also breaks the tests that look the menu up here.
QMenu* topMenu(const QMenuBar* bar, const char* title) {
    for (const QAction* a : bar->actions())
        if (a->text() == QString::fromUtf8(title)) return a->menu();
    return nullptr;
}

// Searches one level only and passes over plain commands, even those with the same caption. Null
// is a useful answer: the recent-files test uses it to show that the submenu is absent.
QMenu* subMenu(const QMenu* m, const char* title) {
    for (const QAction* a : m->actions())
        if (a->menu() && a->text() == QString::fromUtf8(title)) return a->menu();
    return nullptr;
}

// Unlike caption(), keeps the text as it is, with any key text after a tab. A separator becomes
// "-", so positions in the result match those in m->actions() and can be used as indexes into
// both.
std::vector<std::string> texts(const QMenu* m) {
    std::vector<std::string> out;
    for (const QAction* a : m->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}

// Gives each test its own settings file and known profile values, and puts back the global state
// afterwards. The window is not made in SetUp, so that a test can first change the profile or fill
// the store.
class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A copy of the whole profile, taken before the first change, so that TearDown undoes both
        // the values set below and whatever the window or a test changes later.
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().childWinMax = false;
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        appProfile().ToolBarView = true;
        // The store must be installed before a window is made, since the window takes its recent
        // files from it. Its file lies in the temporary folder, away from the user's real
        // settings.
        store = std::make_unique<TRegistryStore>(dir.file("settings.ini"));
        prevStore = setUserRegistry(store.get());
    }
    // Can be called again after form.reset() to start a second window on the same store, as the
    // recent-files test does.
    void makeForm() {
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
    }
    // The order matters: the closing window still writes its recent files, so the test's store
    // must be in place until it is gone. The profile comes last, which also wipes what the window
    // did to it.
    void TearDown() override {
        form.reset();
        setUserRegistry(prevStore);
        appProfile() = savedProfile;
    }
    // Writes a small white PNG and returns its full path. The images are all alike, so tests tell
    // them apart by path only. A failed save marks the test as failed but does not stop it.
    std::string picture(const char* name) {
        const std::string path = dir.file(name);
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(Qt::white);
        EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    QMenu* fileMenu() const { return topMenu(form->menuBar(), "ファイル(&F)"); }
    // Looks the submenu up anew on every call and gives null while the File menu has none, so a
    // test must check for null before it uses the result.
    QMenu* recentMenu() const { return subMenu(fileMenu(), "最近使用したファイルを開く(&R)"); }

    CAppProfile savedProfile;
    ScopedUiServices services;
    // Declared before store and form, so it is destroyed after them and the settings file's folder
    // outlives both.
    TempDir dir;
    std::unique_ptr<TRegistryStore> store;
    TRegistryStore* prevStore = nullptr;
    std::unique_ptr<TMainForm> form;
};

// Compares the tree as one text, then checks the other way round: from the window's list of
// actions, which of them have no place in any menu.
TEST_F(MainMenuTest, TheMenuTreeHasEveryItemCaptionSeparatorAndSubmenu) {
    makeForm();
    std::string expected = kMenuTree;
    const std::string domain = "%DOMAIN%";
    // Only the first placeholder is replaced. If it were missing from the expected text, find
    // would give npos and replace would throw, so the tree has to keep it.
    expected.replace(expected.find(domain), domain.size(), webDomain);
    EXPECT_EQ(menuTree(form->menuBar()), expected);

    // Every action stands in the tree except those the tool palette's menus
    // serve, those never shown and the web help, whose place the local help
    // took.
    std::set<std::string> inTree;
    // findChildren goes down through nested menus too, so one loop covers submenus without
    // recursion. Separators and submenu headings are left out, as they are not commands.
    for (QMenu* m : form->menuBar()->findChildren<QMenu*>())
        for (const QAction* a : m->actions())
            if (!a->isSeparator() && !a->menu()) inTree.insert(a->objectName().toStdString());
    // Compared as an exact set: an action dropped from the menus fails the test as an extra name,
    // and one of the listed actions put into a menu fails it as a missing name.
    std::set<std::string> outside;
    for (const QAction* a : form->actionList())
        if (!inTree.count(a->objectName().toStdString())) outside.insert(a->objectName().toStdString());
    EXPECT_EQ(outside,
              (std::set<std::string>{"ActLyrGroupI", "ActLyrGroupO", "ActLyrMergeG", "ActLyrGroupDel",
                                     "actFilterFlipLR", "actFilterFlipTB", "actFilterRot180",
                                     "actFilterRotate4", "actFilterZoom4", "actShowPenMethodWin",
                                     "actShowPenShapeWin", "actShowPenWindow", "actWebHelp"}));
    // Having no menu item is not enough for these three; they must be hidden as well, so that they
    // would not show up even if added to a menu or a tool bar.
    for (eMainAction a : {actShowPenMethodWin, actShowPenShapeWin, actShowPenWindow})
        EXPECT_FALSE(form->action(a)->isVisible()) << kMainActionDefs[a].name;
}

// Checks the group behind the [o] marks: exactly one speed can be on, and choosing another one
// turns the former off.
TEST_F(MainMenuTest, ThePlaybackSpeedsAreOneChoice) {
    makeForm();
    QActionGroup* g = form->action(ActEventWait0)->actionGroup();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isExclusive());
    // Speeds 0 to 5 only. The hidden items 6 to 9 stay out of the group.
    EXPECT_EQ(g->actions().size(), 6);
    // Two choices in a row, 3 and then 1. The loop below then expects only index 1 to be on, so 3
    // must have been switched off by the group. It also relies on the six enum values being
    // consecutive.
    form->action(ActEventWait3)->setChecked(true);
    form->action(ActEventWait1)->setChecked(true);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form->action(eMainAction(ActEventWait0 + i))->isChecked(), i == 1) << i;
}

// Checks the buttons' order and tool tips, then their pictures, and last that one QAction drives
// both the button and the menu item.
TEST_F(MainMenuTest, TheToolBarHasItsButtonsInOrderAndADisabledActionGreysBothPlaces) {
    makeForm();
    QToolBar* tb = form->toolBar();
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->objectName(), "ToolBar1");
    EXPECT_TRUE(tb->isVisible());
    std::vector<std::string> shown;
    // Name and tool tip go into one string, so a mismatch shows both. The tip is the caption
    // without access key and dots: 新規作成(&N)... is expected as 新規作成.
    for (const QAction* a : tb->actions())
        shown.push_back(a->isSeparator() ? "|"
                                         : a->objectName().toStdString() + " " + a->toolTip().toStdString());
    const std::vector<std::string> expected = {
        "ActFileNew 新規作成",
        "ActFileOpen 開く",
        "ActFileSave 上書き保存",
        "ActEventSaveAs イベントを保存",
        "|",
        "ActEditUndo 元に戻す",
        "ActEditRedo やり直し",
        "|",
        "ActEditCopyLayer コピー",
        "ActEditPasteNew 貼り付け",
        "ActEditCut 切り取り",
        "ActEditFill 塗りつぶし",
        "ActEditDelete 消去",
        "ActLyrTrans 自由変形",
        "|",
        "ActSelAll すべて選択",
        "ActSelCancel 選択を解除",
        "ActSelInvert 選択範囲を反転",
        "|",
        "ActViewZoomI 拡大表示",
        "ActViewZoomO 縮小表示",
        "ActViewReset 表示をリセット",
        "ActViewRotateCCW 反時計回りに回転",
        "ActViewRotateCW 時計回りに回転",
        "ActViewRot0 表示角度をリセット",
    };
    EXPECT_EQ(shown, expected);

    // Each button has a picture of its own, and the menu shows none.
    for (QAction* a : tb->actions()) {
        // Separators have no picture and would fail the icon check.
        if (a->isSeparator()) continue;
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        // The menus share these very actions, so without this flag being off the tool bar's icons
        // would turn up beside the menu captions too.
        EXPECT_FALSE(a->isIconVisibleInMenu());
    }
    // Two icons with the same pixels give the same hash and fall together in the set, so its size
    // reaches kToolBarIconCount only if all pictures differ. This catches an icon cut from the
    // wrong place or used twice.
    std::set<uint64_t> distinct;
    for (int i = 0; i < kToolBarIconCount; ++i) {
        const QImage img = toolBarIcon(i).pixmap(QSize(24, 24)).toImage();
        distinct.insert(qHashBits(img.constBits(), size_t(img.sizeInBytes())));
    }
    EXPECT_EQ(distinct.size(), size_t(kToolBarIconCount));
    // Valid indexes run from 0 to kToolBarIconCount - 1; the first one past the end must give an
    // empty icon.
    EXPECT_TRUE(toolBarIcon(kToolBarIconCount).isNull());

    QAction* save = form->action(ActFileSave);
    // widgetForAction gives a plain QWidget, or null if the action is not on this bar; the cast
    // also fails if the widget is no tool button.
    auto* button = qobject_cast<QToolButton*>(tb->widgetForAction(save));
    ASSERT_NE(button, nullptr);
    // Enabled by hand first, since no document is open here and the action's starting state should
    // not matter. The disabling below is then a real change.
    save->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    save->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(save->isEnabled()) << "the menu item is the action itself";
    // Both pictures are asked for at the same size, so that a difference comes from the greying
    // and not from scaling.
    const QImage normal = save->icon().pixmap(QSize(24, 24), QIcon::Normal).toImage();
    const QImage grey = save->icon().pixmap(QSize(24, 24), QIcon::Disabled).toImage();
    EXPECT_NE(normal, grey);
}

// Starts with the bar off and goes through off, on and off again, checking the bar, the setting
// and the menu's check mark at each stage.
TEST_F(MainMenuTest, TheToolBarFollowsItsSetting) {
    // Must come before makeForm, because the new window takes the bar's visibility from the
    // profile.
    appProfile().ToolBarView = false;
    makeForm();
    EXPECT_FALSE(form->toolBar()->isVisible());

    // Its Window menu item shows and hides it, checked while it is shown,
    // and the setting keeps the choice.
    QAction* show = form->action(actShowToolBar);
    form->updateActions();
    EXPECT_TRUE(show->isEnabled());
    EXPECT_FALSE(show->isChecked());
    // One trigger has to change both the bar and the profile value. The bar alone would look right
    // now but come back wrong in the next window.
    show->trigger();
    EXPECT_TRUE(form->toolBar()->isVisible());
    EXPECT_TRUE(appProfile().ToolBarView);
    // trigger already flips a checkable action by itself, so the mark is read after updateActions,
    // where it must still agree with the bar.
    form->updateActions();
    EXPECT_TRUE(show->isChecked());
    show->trigger();
    EXPECT_FALSE(form->toolBar()->isVisible());
    EXPECT_FALSE(appProfile().ToolBarView);
    form->updateActions();
    EXPECT_FALSE(show->isChecked());
}

// The File menu shows no recent-files submenu while the list is empty; an
// opened file goes first; a file opened again moves up; the list comes from
// the settings and goes back into them when the window closes.
TEST_F(MainMenuTest, RecentFilesFollowTheOpenRoadAndTheSettings) {
    const std::string a = picture("a.png"), b = picture("b.png");
    makeForm();
    // Null, not an empty submenu: with no entries the File menu has no such item at all.
    EXPECT_EQ(recentMenu(), nullptr);
    const std::vector<std::string> top = {
        "新規作成(&N)...", "クリップボードから新規作成(&B)", "開く(&O)...", "イベントを開く(&E)...", "-",
        "閉じる(&C)"};
    std::vector<std::string> head = texts(fileMenu());
    // Only the first six items matter here. If the menu had fewer, resize would fill up with empty
    // strings and the comparison would fail rather than read past the end.
    head.resize(6);
    EXPECT_EQ(head, top);

    ASSERT_NE(form->openFile(a), nullptr);
    ASSERT_NE(form->openFile(b), nullptr);
    QMenu* r = recentMenu();
    ASSERT_NE(r, nullptr);
    // The number is the position in the list and not part of the entry: b was opened last and
    // becomes &1, pushing a to &2.
    EXPECT_EQ(texts(r), (std::vector<std::string>{"&1 " + b, "&2 " + a}));
    head = texts(fileMenu());
    // The submenu takes index 4, where the separator stood before, and moves the separator to 5.
    EXPECT_EQ(head[4], "最近使用したファイルを開く(&R)") << "after the event-open item, before the separator";
    EXPECT_EQ(head[5], "-");

    // Opened again while open: it only moves to the top.
    ASSERT_NE(form->openFile(a), nullptr);
    // Still two windows after three calls: opening a file that is already open returns a window
    // without making another.
    EXPECT_EQ(form->drawWindows().size(), 2u);
    EXPECT_EQ(form->recentFiles().items(), (std::vector<std::string>{a, b}));

    // Closing the window is what writes the list, so the store can be read only after this.
    form.reset();
    TRegistry reg(*store);
    // The false means the key is not created, so this fails if the closing window wrote nothing
    // there.
    ASSERT_TRUE(reg.OpenKey("Software\\hollowmere\\VELDRANEZUL\\fileMRU", false));
    std::string v0, v1;
    EXPECT_TRUE(reg.ReadString("path0", v0));
    EXPECT_TRUE(reg.ReadString("path1", v1));
    EXPECT_EQ(v0, a);
    EXPECT_EQ(v1, b);
    // Two files give path0 and path1 and nothing more; the newest is path0.
    EXPECT_FALSE(reg.ValueExists("path2"));

    // A second window on the same store must show the same order. Loading by adding path0 and then
    // path1 to the top would turn the list round and fail here.
    makeForm();
    EXPECT_EQ(texts(recentMenu()), (std::vector<std::string>{"&1 " + a, "&2 " + b}));
}

TEST_F(MainMenuTest, ClickingARecentFileOpensItAndAMissingOneLeavesTheList) {
    const std::string a = picture("a.png");
    const std::string gone = dir.file("gone.png");
    {
        // Fills the store by hand as a closing window would, in a block of its own so that the key
        // is released before the window reads it.
        TRegistry reg(*store);
        ASSERT_TRUE(reg.OpenKey("Software\\hollowmere\\VELDRANEZUL\\fileMRU", true));
        reg.WriteString("path0", gone);
        reg.WriteString("path1", a);
    }
    makeForm();
    QMenu* r = recentMenu();
    ASSERT_NE(r, nullptr);
    // Both entries are listed although gone.png does not exist: a missing file is found out on the
    // click, not on loading.
    ASSERT_EQ(r->actions().size(), 2);

    // Index 1 is a, the second entry. Opening it moves it to the front, which pushes gone to index
    // 1 for the next click.
    r->actions()[1]->trigger();
    ASSERT_EQ(form->drawWindows().size(), 1u);
    EXPECT_EQ(form->AC()->paper->fileName(), a);
    EXPECT_EQ(form->recentFiles().items(), (std::vector<std::string>{a, gone}));
    // Pending events run before the submenu is fetched again. The old pointer r is not used any
    // more, as the list behind it has changed.
    QCoreApplication::processEvents();

    // Now the missing file: no window is added, one warning names the path, and the entry leaves
    // the list while a stays.
    recentMenu()->actions()[1]->trigger();
    EXPECT_EQ(form->drawWindows().size(), 1u);
    ASSERT_EQ(services.ui.warnings.size(), 1u);
    EXPECT_EQ(services.ui.warnings[0], "ファイルが見つかりません\r    path = " + gone);
    EXPECT_EQ(form->recentFiles().items(), (std::vector<std::string>{a}));
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(recentMenu()), (std::vector<std::string>{"&1 " + a}));
}

// A long path is shortened in the menu but opens whole.
TEST_F(MainMenuTest, ALongRecentPathIsShortenedOnlyInItsCaption) {
    std::string deep = dir.path().string();
    // Each folder adds 26 characters, the last two 27, so the path grows by 314 in all, whatever
    // the length of the temporary folder's own path.
    for (int i = 0; i < 12; ++i) deep += "/folder-with-a-long-name-" + std::to_string(i);
    makeForm();
    // Added directly instead of being opened, because neither the folders nor the picture exist on
    // disk.
    form->addRecentFile(deep + "/picture.png");
    const std::string shown = texts(recentMenu())[0];
    EXPECT_NE(shown, "&1 " + deep + "/picture.png");
    EXPECT_NE(shown.find("..."), std::string::npos);
    // "/picture.png" is 12 characters long: the file name must survive whole, with the cut made
    // somewhere before it.
    EXPECT_EQ(shown.substr(shown.size() - 12), "/picture.png");
    // The full path travels in the action's data, so the click does not depend on the shortened
    // caption.
    EXPECT_EQ(recentMenu()->actions()[0]->data().toString().toStdString(), deep + "/picture.png");
}

// The list is made when the menu is about to show, so each check of the captions first sends that
// signal by hand; no menu pops up.
TEST_F(MainMenuTest, TheWindowListShowsTheOpenDocumentsAndActivatesTheChosenOne) {
    makeForm();
    QMenu* docs = subMenu(topMenu(form->menuBar(), "ウインドウ(&W)"), "ドキュメント(&D)");
    ASSERT_NE(docs, nullptr);
    // The last separator is an anchor: the documents go in before it, so it stays at the end with
    // or without a list.
    const std::vector<std::string> fixed = {"重ねて表示(&C)",       "左右に並べて表示(&V)",
                                            "上下に並べて表示(&H)", "アイコンの整列(&A)",
                                            "すべてを最小化(&M)",   "-"};
    Q_EMIT docs->aboutToShow();
    EXPECT_EQ(texts(docs), fixed) << "no documents, no list";

    // Two documents share a name on purpose, so that an entry tied to its document by name would
    // activate the wrong one.
    ASSERT_TRUE(form->createNewPaper(64, 48, "first", false, 72));
    ASSERT_TRUE(form->createNewPaper(64, 48, "second", false, 72));
    ASSERT_TRUE(form->createNewPaper(64, 48, "second", false, 72));
    const std::vector<TDrawWindow*> w = form->drawWindows();
    ASSERT_EQ(w.size(), 3u);
    ASSERT_EQ(form->AC(), w[2]);
    // The fixed items, then a separator and the documents by their titles.
    const auto listed = [&] {
        // Inserting before the last element keeps the anchor at the end. With three documents this
        // gives five commands, a separator, three entries and the anchor, ten in all, with the
        // documents at indexes 6 to 8. Titles are read at each call, so a changed title is
        // expected as it now stands.
        std::vector<std::string> out = fixed;
        out.insert(out.end() - 1, "-");
        for (size_t k = 0; k < w.size(); ++k)
            out.insert(out.end() - 1, "&" + std::to_string(k + 1) + " " + w[k]->windowTitle().toStdString());
        return out;
    };
    Q_EMIT docs->aboutToShow();
    EXPECT_EQ(texts(docs), listed());
    // This copy of the actions stays usable until the next aboutToShow, when the entries are made
    // anew; after that they must be fetched again.
    const QList<QAction*> items = docs->actions();
    EXPECT_FALSE(items[6]->isChecked());
    EXPECT_FALSE(items[7]->isChecked());
    EXPECT_TRUE(items[8]->isChecked()) << "the active document";

    // Two documents of one name each have their own entry.
    items[7]->trigger();
    EXPECT_EQ(form->AC(), w[1]);
    // A minimised document comes back.
    w[0]->frame()->showMinimized();
    // Choosing the entry has to restore the window as well as activate it; activation alone would
    // leave it minimised.
    items[6]->trigger();
    EXPECT_EQ(form->AC(), w[0]);
    EXPECT_FALSE(w[0]->frame()->isMinimized());

    // Made anew, not added to (the titles of documents of one name may have
    // changed with the activation).
    Q_EMIT docs->aboutToShow();
    EXPECT_EQ(texts(docs), listed());
    // The check mark has moved from index 8 to 6 along with the active document.
    EXPECT_TRUE(docs->actions()[6]->isChecked());
    QCoreApplication::processEvents();
}

// Like the recent files, the window list shows nine entries at most.
TEST_F(MainMenuTest, TheWindowListShowsNineDocumentsAtMost) {
    makeForm();
    QMenu* docs = subMenu(topMenu(form->menuBar(), "ウインドウ(&W)"), "ドキュメント(&D)");
    ASSERT_NE(docs, nullptr);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(form->createNewPaper(16, 16, "d" + std::to_string(i), false, 72));
    Q_EMIT docs->aboutToShow();
    const std::vector<std::string> t = texts(docs);
    // Five commands, the list's separator, nine entries, the anchor.
    ASSERT_EQ(t.size(), 5u + 1u + 9u + 1u);
    EXPECT_EQ(t[5], "-");
    EXPECT_EQ(t[6], "&1 d0");
    EXPECT_EQ(t[14], "&9 d8");
    EXPECT_EQ(t.back(), "-") << "the anchor stays last";
}

} // namespace
