// The menu bar and the tool bar over the main window's actions, with the two
// lists they show: the recent files in the File menu and the open documents
// in the Window menu.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QAction>
#include <QActionGroup>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <algorithm>
#include <initializer_list>

#include "app/MainForm.h"
#include "app/recentFiles.h"
#include "app/toolBarIcons.h"
#include "platform/Registry.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// One past the last real action, so it cannot collide with one. It is no valid index into
// m_actions or kMainActionDefs: code that walks an item list has to test for it before looking the
// action up.
constexpr eMainAction kSep = kMainActionCount;
// In pixels, as measured with the font of the recent files submenu. It limits the path alone; the
// number in front of it comes on top.
constexpr int kMaxRecentCaptionWidth = 200;
// Load and Save are given the same key and subkey. Changing either name leaves the lists users
// have already stored behind.
const char* const kRecentKey = "Software\\hollowmere\\VELDRANEZUL";
const char* const kRecentSubKey = "fileMRU";

// The Japanese captions here are plain char literals, so this file has to be saved and compiled as
// UTF-8 or the menus show garbage.
QString qs(const char* utf8) {
    return QString::fromUtf8(utf8);
}

struct SToolButton {
    eMainAction action; // kSep: a separator
    const char* hint;
    int image;
};

// The order here is the order on the bar. The image number goes to toolBarIcon; separators carry
// -1 and no hint, which is harmless because the loop in createMenus skips them before reading
// either.
const SToolButton kToolButtons[] = {
    {ActFileNew, "新規作成", 0},
    {ActFileOpen, "開く", 1},
    {ActFileSave, "上書き保存", 2},
    {ActEventSaveAs, "イベントを保存", 3},
    {kSep, nullptr, -1},
    {ActEditUndo, "元に戻す", 4},
    {ActEditRedo, "やり直し", 5},
    {kSep, nullptr, -1},
    {ActEditCopyLayer, "コピー", 6},
    {ActEditPasteNew, "貼り付け", 7},
    {ActEditCut, "切り取り", 8},
    {ActEditFill, "塗りつぶし", 9},
    {ActEditDelete, "消去", 10},
    {ActLyrTrans, "自由変形", 11},
    {kSep, nullptr, -1},
    {ActSelAll, "すべて選択", 12},
    {ActSelCancel, "選択を解除", 13},
    {ActSelInvert, "選択範囲を反転", 14},
    {kSep, nullptr, -1},
    {ActViewZoomI, "拡大表示", 15},
    {ActViewZoomO, "縮小表示", 16},
    {ActViewReset, "表示をリセット", 17},
    {ActViewRotateCCW, "反時計回りに回転", 18},
    {ActViewRotateCW, "時計回りに回転", 19},
    {ActViewRot0, "表示角度をリセット", 20},
};

} // namespace

// What the menus keep beside the actions: the places the two lists go, the
// lists themselves and the tool bar. A child of the main window, so it goes
// with it; the recent files are stored as it goes.
class TMainMenus : public QObject {
public:
    explicit TMainMenus(QObject* parent) : QObject(parent) {}
    // Uses the list alone. The menus, actions and tool bar pointed to below belong to Qt's parent
    // tree and may already be gone when this runs.
    ~TMainMenus() override { fileMRUList.Save(userRegistry(), kRecentKey, kRecentSubKey); }

    TMRUFileList fileMRUList{9};
    QMenu* fileMenu = nullptr;
    QAction* fileAnchor = nullptr; // the separator after the event-open item
    // Null while the list is empty. It is a new menu after every change, so do not keep a copy of
    // the pointer.
    QMenu* recentMenu = nullptr;
    QMenu* documentMenu = nullptr;
    QAction* documentAnchor = nullptr; // the document submenu's last separator
    // What the last opening of the document submenu put in, its leading separator included;
    // Window1Click takes exactly these out again.
    QList<QAction*> windowEntries;
    QToolBar* toolBar = nullptr;
};

// Needs m_actions filled for every index below kMainActionCount, and is meant to run once: a
// second call would append a second set of menus to the same bar. The order inside matters too:
// m_menus comes first because the rest stores into it, and the File menu and its anchor must exist
// before the recent files are loaded.
void TMainForm::createMenus() {
    m_menus = new TMainMenus(this);

    // The captions every action shows until its rule first runs.
    auto* speeds = new QActionGroup(this);
    for (uint16_t i = 0; i < kMainActionCount; ++i) {
        const auto a = eMainAction(i);
        QAction* act = m_actions[a];
        const uint8_t flags = kMainActionDefs[a].flags;
        act->setText(QString::fromStdString(mainActionCaption(a)));
        // Radio actions must be checkable as well, or the group below would have nothing to tick.
        act->setCheckable(flags & (kActCheck | kActRadio));
        // A QActionGroup is exclusive by default, so checking one radio action unchecks the
        // others. All actions with kActRadio share this one group: giving the flag to an unrelated
        // set would make the two sets switch each other off.
        if (flags & kActRadio) speeds->addAction(act);
        if (flags & kActHidden) act->setVisible(false);
    }

    QMenuBar* bar = menuBar();
    // Puts the shared QAction objects themselves into the menu, not copies. Text, tick and enabled
    // state set on an action therefore show wherever it appears, on the tool bar as well.
    auto add = [this](QMenu* m, std::initializer_list<eMainAction> items) {
        for (eMainAction a : items)
            if (a == kSep)
                m->addSeparator();
            else
                m->addAction(m_actions[a]);
    };
    auto menu = [bar](const char* caption) { return bar->addMenu(qs(caption)); };

    QMenu* m = menu("ファイル(&F)");
    m_menus->fileMenu = m;
    add(m, {ActFileNew, ActFileNewFromCB, ActFileOpen, ActEventOpen});
    // The recent files submenu is inserted before this separator, which places it directly under
    // the event-open item.
    m_menus->fileAnchor = m->addSeparator();
    add(m, {ActFileClose, ActFileSave, ActFileSaveAs, ActEventSaveAs, ActFileRevert, kSep,
            ActFileNewFromTwain32, kSep, ActLyrSaveAs, kSep, ActFilePrinterSetup, ActFilePrintPreview,
            ActFilePrint, kSep, ActEventUpload, kSep, ActFileExit});

    m = menu("編集(&E)");
    add(m, {ActEditUndo, ActEditRedo, kSep, ActEditCut, ActEditCopyLayer, ActEditCopyImage, ActEditPasteNew,
            kSep, ActEditFill, ActEditDelete, ActEditDens2A, kSep, ActEditUndoClear, ActEventRecStop, kSep,
            ActEditShortCutOpt, ActEditPresetFile, ActEditOpt});

    m = menu("画像(&I)");
    add(m, {ActImgSize, ActImgTrim, kSep, ActImgReso, ActImgCanvasCol, kSep, ActImgFlipH, ActImgFlipV, kSep,
            ActImgRot90, ActImgRot270, ActImgRot180, kSep, ActImgInvert});

    m = menu("レイヤー(&L)");
    add(m, {ActLyrNew, ActLyrsetNew, ActLyrDup, ActLyrDel, kSep, ActLyrSelDup, ActLyrSelNew, kSep,
            ActLyrClipUnder, ActLyrReleaseClipGroup, ActLyrMergeClipGroup, kSep});
    // A submenu lands where addMenu is called, so a menu with submenus in the middle is built from
    // several add calls, and their order is the order the user sees.
    add(m->addMenu(qs("透明部分(&A)")),
        {ActLyrClearA, ActLyrFillA, ActLyrInvertA, ActLyrSel2A, kSep, ActLyrProtectA});
    add(m, {kSep, ActLyrMergeD, ActLyrMergeV2, ActLyrMergeV, kSep});
    add(m->addMenu(qs("変形(&T)")),
        {actLyrFlipLR, actLyrFlipTB, kSep, ActLyrRot90, ActLyrRot270, actLyrRot180, ActLyrRot, kSep,
         ActLyrScale, ActLyrDistort, kSep, ActLyrTrans});
    add(m->addMenu(qs("表示(&V)")), {ActViewCurLyr, ActViewAllLyr, ActViewNoLyr, ActViewFlipLyr});
    add(m, {ActLyrRasterize, ActLyrTrimOut, ActLyrOpt});

    m = menu("選択範囲(&S)");
    add(m, {ActSelAll,
            ActSelCancel,
            ActSelInvert,
            kSep,
            ActSelColorRange,
            kSep,
            ActSelExp1,
            ActSelCol1,
            kSep,
            ActSelExp,
            ActSelCol2,
            ActSelTrans,
            kSep,
            ActMaskNew,
            ActMaskNewFromLyrD,
            ActMaskNewFromLyrA,
            ActMaskDup,
            ActMaskDel,
            kSep,
            ActSelEnable,
            ActMaskTrimOut,
            ActMaskOption});

    m = menu("フィルタ(&T)");
    add(m, {ActFilterRepeat, kSep});
    add(m->addMenu(qs("色調補正(&A)")), {actFilterLevels4, actFilterGamma4, actFilterContrast4, actFilterHLS4,
                                         actFilterMono, kSep, actFilterNega, actFilterSolarization, kSep,
                                         actFilterMonotone, actFilterPoster4, kSep, actFilterGradateMap});
    add(m->addMenu(qs("ぼかし・シャープ(&B)")),
        {actFilterBlur, actFilterBlurStrong, actFilterBlurMove4, actFilterBlurZoom, actFilterGauss, kSep,
         actFilterSharp4, actFilterSharpStrong4, actFilterSharpCustom4});
    add(m->addMenu(qs("描画(&R)")), {actFilterCloud, actFilterCloud2, actFilterRock, actFilterPlasma, kSep,
                                     actFilterTile, kSep, actFilterFloor, actFilterLighting});
    add(m->addMenu(qs("変形(&T)")), {actFilterTwist, actFilterWave, actFilterPolar});
    add(m, {kSep, actFilterNoise4, actFilterDifuse, actFilterMosaic4, actFilterMedian4, actFilterEmboss4,
            actFilterFindEdge, actFilterHalftone, kSep, actFilterCustom55});

    m = menu("表示(&V)");
    add(m, {ActViewZoomI,
            ActViewZoomO,
            ActViewZoomCancel,
            ActViewAtcualPixel,
            ActViewSizeFit,
            ActViewReset,
            kSep,
            ActViewRotateCW,
            ActViewRotateCCW,
            ActViewRot0,
            ActViewRot90,
            ActViewRot270,
            ActViewRot180,
            kSep,
            ActViewFlipHor,
            kSep,
            ActViewBGPat,
            ActViewSel,
            ActViewGrid,
            ActViewAA,
            kSep,
            ActViewSnap});
    add(m->addMenu(qs("スナップ先")), {ActViewSnapGrid, ActViewSnapRuler});
    add(m, {kSep, ActEventPause, ActEventStep});
    add(m->addMenu(qs("再生速度(&D)")),
        {ActEventWait0, ActEventWait1, ActEventWait2, ActEventWait3, ActEventWait4, ActEventWait5,
         ActEventWait6, ActEventWait7, ActEventWait8, ActEventWait9});
    add(m, {ActEventStop});

    m = menu("定規(&R)");
    add(m->addMenu(qs("新規定規(&R)")), {actRlrParallel, actRlrRadiant, actRlrCircle});
    add(m->addMenu(qs("新規パース(&P)")), {actRlrOnePointPers, actRlrTwoPointPers, actRlrThreePointPers});
    add(m, {kSep, actRlrDup, actRlrDel, actRlrProperty});

    m = menu("ウインドウ(&W)");
    QMenu* docs = m->addMenu(qs("ドキュメント(&D)"));
    m_menus->documentMenu = docs;
    add(docs, {actWindowCascade, actWindowTileVertical, actWindowTileHorizontal, actWindowArrange,
               actWindowMinimizeAll});
    // Document entries are inserted before this anchor, so it stays the last item. QMenu by
    // default does not draw a trailing separator, which is why the entries need one of their own
    // above them.
    m_menus->documentAnchor = docs->addSeparator();
    // The entries are rebuilt each time the submenu opens, so nothing has to update them when a
    // document is opened, closed, renamed or activated.
    connect(docs, &QMenu::aboutToShow, this, &TMainForm::Window1Click);
    add(m, {kSep,
            actShowToolBox,
            actShowCtrlWindow,
            kSep,
            actShowPreviewWindow,
            ActShowInfomationView,
            ActShowEventView,
            actShowToolBar,
            kSep,
            actShowColorWindow,
            actShowPalWindow,
            actShowPenMtdList,
            kSep,
            actShowLayerWindow,
            actShowSelectWindow,
            actShowRulerWindow,
            kSep,
            ActShowLoupeWindow,
            actShowQS5CtrlWindow,
            actShowPenNibList,
            kSep,
            actWindowInitAllPos,
            kSep});

    m = menu("ヘルプ(&H)");
    // The first item opens the local help; the web help it opened once
    // stays an action without a menu item.
    add(m, {actOpenHtmlHelp, actWebHomePage, kSep, actAboutBox});

    // While a menu of the bar is open the playback keeps its progress to
    // itself (a popup menu elsewhere does not count).
    for (QAction* top : bar->actions())
        if (QMenu* tm = top->menu()) {
            // Connected to the top menus only, so closing a submenu while its parent is still open
            // does not clear the flag. The loop sees the menus present now; one added to the bar
            // later would need the same two connections.
            connect(tm, &QMenu::aboutToShow, this, [this] { bMenuLoop = true; });
            connect(tm, &QMenu::aboutToHide, this, [this] { bMenuLoop = false; });
        }

    // The tool bar: the actions' own buttons, so a disabled action greys its
    // button as it greys its menu item.
    QToolBar* tb = new QToolBar(qs("ツールバー"), this);
    // QMainWindow's saveState and restoreState recognise a tool bar by its object name, so
    // renaming it loses a saved position.
    tb->setObjectName(QStringLiteral("ToolBar1"));
    tb->setIconSize(QSize(24, 24));
    tb->setFloatable(false);
    for (const SToolButton& b : kToolButtons) {
        // Has to come before the lookup in m_actions, since kSep lies past its end.
        if (b.action == kSep) {
            tb->addSeparator();
            continue;
        }
        QAction* act = m_actions[b.action];
        act->setIcon(toolBarIcon(b.image));
        // The icon belongs to the shared action, so without this it would appear beside the menu
        // item too.
        act->setIconVisibleInMenu(false);
        act->setToolTip(qs(b.hint));
        act->setStatusTip(qs(b.hint));
        tb->addAction(act);
    }
    // Shown and hidden through its action only, which keeps the setting.
    tb->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, tb);
    // The setting decides the first state, after the bar has been placed.
    tb->setVisible(appProfile().ToolBarView);
    m_menus->toolBar = tb;

    // The recent files come from the settings and are shown at once.
    m_menus->fileMRUList.OnChange = [this] {
        // Rebuilds the submenu from scratch on every change instead of patching it. Holding this
        // is fine, because the list that keeps the handler belongs to m_menus, a child of the
        // window.
        TMainMenus& mm = *m_menus;
        if (mm.recentMenu) {
            // Takes the old submenu out of the File menu at once, although the object itself lives
            // on until control returns to the event loop.
            mm.fileMenu->removeAction(mm.recentMenu->menuAction());
            // Not at once: a click on an entry of this very menu may be
            // what changed the list.
            mm.recentMenu->deleteLater();
            // Cleared before the early return below, so that an emptied list leaves no pointer to
            // a menu about to be deleted.
            mm.recentMenu = nullptr;
        }
        const std::vector<std::string>& items = mm.fileMRUList.items();
        // With no files there is no submenu at all, rather than an empty one.
        if (items.empty()) return;
        auto* sub = new QMenu(qs("最近使用したファイルを開く(&R)"), mm.fileMenu);
        sub->setObjectName(QStringLiteral("RecentFiles"));
        mm.fileMenu->insertMenu(mm.fileAnchor, sub);
        const QFontMetrics fm(sub->font());
        const auto measure = [&fm](const std::string& s) {
            return int32_t(fm.horizontalAdvance(QString::fromStdString(s)));
        };
        for (size_t k = 0; k < items.size(); ++k) {
            const std::string shown = shortenPathForMenu(items[k], kMaxRecentCaptionWidth, measure);
            // The ampersand makes the next character the access key: k = 0 gives "&1 " and k = 8
            // gives "&9 ". A tenth entry would read "&10 " and share the key 1 with the first.
            QAction* e = sub->addAction(QStringLiteral("&%1 ").arg(k + 1) + QString::fromStdString(shown));
            // The caption may be shortened, so the full path is kept here.
            e->setData(QString::fromStdString(items[k]));
            // Captures the position, not the path. That holds because every change of the list
            // replaces the whole submenu, so the entries on show match the current order.
            connect(e, &QAction::triggered, this, [this, k] { openRecentFile(int32_t(k)); });
        }
        mm.recentMenu = sub;
    };
    // Comes after OnChange is set, so that a change reported while loading already finds its
    // handler.
    m_menus->fileMRUList.Load(userRegistry(), kRecentKey, kRecentSubKey);
}

// Null until createMenus has finished the bar, so callers that may run earlier must check.
QToolBar* TMainForm::toolBar() const {
    return m_menus ? m_menus->toolBar : nullptr;
}

// Unlike toolBar and addRecentFile this does not test m_menus, so it may be called only after
// createMenus.
TMRUFileList& TMainForm::recentFiles() {
    return m_menus->fileMRUList;
}

// Position 0 is the top of the menu. An empty path, or a call before the menus exist, is ignored.
void TMainForm::addRecentFile(const std::string& path) {
    if (m_menus && !path.empty()) m_menus->fileMRUList.InsertItem(0, path);
}

TDrawWindow* TMainForm::openRecentFile(int32_t index) {
    const std::vector<std::string>& items = m_menus->fileMRUList.items();
    if (index < 0 || index >= int32_t(items.size())) return nullptr;
    // A copy, because opening a file may reorder the list, and RemoveItem below alters it while
    // still needing the path.
    const std::string path = items[size_t(index)];
    TDrawWindow* w = openFile(path);
    // Removed by path and not by index, which may have shifted during the open. Any null result
    // drops the entry, whatever the reason for the failure.
    if (!w) m_menus->fileMRUList.RemoveItem(path);
    return w;
}

void TMainForm::Window1Click() {
    TMainMenus& mm = *m_menus;
    for (QAction* e : mm.windowEntries) {
        mm.documentMenu->removeAction(e);
        e->deleteLater();
    }
    // Emptied before the early return, so the next opening does not touch entries already handed
    // to deleteLater.
    mm.windowEntries.clear();
    const std::vector<TDrawWindow*> windows = drawWindows();
    if (windows.empty()) return;
    // The entries stand between a separator of their own and the anchor.
    QAction* sep = new QAction(mm.documentMenu);
    sep->setSeparator(true);
    // Every insertion goes directly before the anchor, so the separator comes first and the
    // documents follow in the order of drawWindows.
    mm.documentMenu->insertAction(mm.documentAnchor, sep);
    mm.windowEntries.append(sep);
    const TDrawWindow* active = AC();
    // Nine at most, to keep the access keys single digits: with 12 documents open the first nine
    // are listed and the last three are not.
    const size_t shown = std::min<size_t>(windows.size(), 9);
    for (size_t k = 0; k < shown; ++k) {
        TDrawWindow* w = windows[k];
        auto* e = new QAction(QStringLiteral("&%1 ").arg(k + 1) + w->windowTitle(), mm.documentMenu);
        e->setCheckable(true);
        // A click toggles the tick of the entry by itself, but that does not last: the next
        // opening builds new entries and ticks the active document again.
        e->setChecked(w == active);
        // The entry names its window by place, so that two documents of one
        // name each get their own entry.
        connect(e, &QAction::triggered, this, [this, k] {
            const std::vector<TDrawWindow*> now = drawWindows();
            // The windows are asked for again at the click, as the set may have shrunk since the
            // menu was built. With three entries, the last has k = 2; if two windows remain, it
            // does nothing.
            if (k >= now.size()) return;
            QMdiSubWindow* f = now[k]->frame();
            if (!f) return;
            // Restored before it is activated, so that the chosen document is really seen and not
            // just selected as a minimised title.
            if (f->isMinimized()) f->showNormal();
            m_area->setActiveSubWindow(f);
            // Activating the frame is followed by giving the document itself the keyboard focus.
            now[k]->setFocus();
        });
        mm.documentMenu->insertAction(mm.documentAnchor, e);
        mm.windowEntries.append(e);
    }
}
