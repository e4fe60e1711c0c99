/*
 * Runs a two-sided editor dialog on preset collections that the form itself owns, one per kind and
 * side. Choosing a page row leads to SetPresetType, which builds a list and a preview for both
 * sides, attaches the lists to that side's collections and frees the previous page. Changes in a
 * list come back through OnChange to refreshSides, which copies the state of both lists into the
 * path labels and previews. The two menu buttons share one popup: PopupPopup has to run first,
 * because it records in FLastMenu the list that MenuClick then works on.
 */
#include "panels/DlgPrsFile.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QWheelEvent>

#include "controls/BrushStrokePreview.h"
#include "controls/PresetPreview.h"
#include "controls/TabControl.h"
#include "paint/nibDraw.h"
#include "panels/PresetSets.h"
#include "settings/appPrf.h"

namespace {

// PopupPopup and MenuClick pair this table by index with their own arrays of menu actions, so the
// order must match in all three places: index 4 is lvListS here and MenuDispListS there.
constexpr TListViewType kDispTypes[] = {lvText, lvIconS, lvIconM, lvIconL, lvListS, lvListM, lvListL};
// The row number is cast straight to TPresetType, so the captions must keep the order of that
// enum: row 2 becomes ptSwatch.
constexpr const char* kPages[] = {"ブラシ", "ペン先", "色見本", "グラデーション", "トーン"};

} // namespace

TFormPresetFile::TFormPresetFile(QWidget* owner)
    : TDialogBaseForm(owner), GradMngrL(false, SGradAttr{}), GradMngrR(false, SGradAttr{}) {
    setWindowTitle(QString::fromUtf8("プリセットファイルの編集"));
    setDialogMode(dmOK);
    ButtonOK->setText(QString::fromUtf8("閉じる"));
    ButtonCancel->hide();

    LstPage = new QListWidget(this);
    LstPage->setGeometry(16, 8, 104, 400);
    LstPage->setUniformItemSizes(true);
    for (const char* p : kPages) {
        auto* item = new QListWidgetItem(QString::fromUtf8(p), LstPage);
        item->setSizeHint(QSize(100, 18));
    }
    // Connected after the rows were added and before one is chosen. The range test drops the row
    // -1 that Qt reports when no row is current.
    connect(LstPage, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= ptPenMtd && row <= ptTone) SetPresetType(TPresetType(row));
    });

    LblPathL = new TPathLabel(this);
    LblPathL->setGeometry(128, 8, 196, 16);
    MenuL = new TDropDownMenu(this);
    MenuL->setGeometry(327, 11, 11, 11);
    // The four boxes stay hidden and serve as placeholders: makeList and makePreview copy their
    // rectangles, so moving a box here moves the control that takes its place.
    BoxListViewL = new QWidget(this);
    BoxListViewL->setGeometry(128, 30, 210, 291);
    BoxListViewL->hide();
    BoxPreviewL = new QWidget(this);
    BoxPreviewL->setGeometry(128, 328, 210, 80);
    BoxPreviewL->hide();
    LblPathR = new TPathLabel(this);
    LblPathR->setGeometry(350, 8, 196, 16);
    MenuR = new TDropDownMenu(this);
    MenuR->setGeometry(549, 11, 11, 11);
    BoxListViewR = new QWidget(this);
    BoxListViewR->setGeometry(350, 30, 210, 291);
    BoxListViewR->hide();
    BoxPreviewR = new QWidget(this);
    BoxPreviewR->setGeometry(350, 328, 210, 80);
    BoxPreviewR->hide();

    Popup = new QMenu(this);
    // One menu serves both sides, so an action does not tell which list it is meant for;
    // PopupPopup finds that out from the button that is down.
    MenuL->PopupMenu = Popup;
    MenuR->PopupMenu = Popup;
    // Actions are appended in the order of the calls, separators included, so the calls below lay
    // out the menu.
    auto add = [this](const char* caption, bool enabled) {
        QAction* a = Popup->addAction(QString::fromUtf8(caption));
        a->setEnabled(enabled);
        return a;
    };
    // Actions that depend on the state of a set start disabled. PopupPopup decides about them each
    // time a list's menu opens.
    MenuItemDuplicate = add("アイテムを複製(&D)", false);
    MenuItemDelete = add("アイテムを削除(&R)", false);
    Popup->addSeparator();
    MenuDispText = add("テキストを表示(&1)", true);
    MenuDispIconS = add("アイコン(小)を表示(&2)", true);
    MenuDispIconM = add("アイコンを表示(&3)", true);
    MenuDispIconL = add("アイコン(大)を表示(&4)", true);
    MenuDispListS = add("リスト(小)を表示(&5)", true);
    MenuDispListM = add("リストを表示(&6)", true);
    MenuDispListL = add("リスト(大)を表示(&7)", true);
    // Qt toggles a checkable action when it is clicked. The mark is therefore set again from the
    // list's real type at the next opening.
    for (QAction* a : {MenuDispText, MenuDispIconS, MenuDispIconM, MenuDispIconL, MenuDispListS,
                       MenuDispListM, MenuDispListL})
        a->setCheckable(true);
    Popup->addSeparator();
    MenuSetRevert = add("セットを復帰(&V)...", false);
    MenuSetAppend = add("セットを追加(&A)...", false);
    MenuSetSave = add("セットを保存(S)...", false);
    MenuSetOpen = add("セットの置き換え(&O)...", false);
    // aboutToShow arrives before the menu is visible, so the states are up to date when it
    // appears.
    connect(Popup, &QMenu::aboutToShow, this, [this] { PopupPopup(); });
    connect(Popup, &QMenu::triggered, this, [this](QAction* a) { MenuClick(a); });

    // The left side starts with the start-up set of each kind; the right
    // side starts empty. The settings' file names are read, never changed.
    const CAppProfile& prf = appProfile();
    const SPresetFolders folders{prf.presetPath, prf.appPath, prf.UseInstaller};
    std::string file = prf.brushFile;
    PenMtdMngrL.loadDefault(true, file, folders);
    file = prf.nibFile;
    PenNibMngrL.loadDefault(true, file, folders);
    file = prf.palFile;
    SwatchMngrL.LoadDefault(true, file, folders);
    SGradDefaultPaths gp{prf.gradFile, prf.presetPath, prf.appPath, prf.UseInstaller};
    GradMngrL.loadDefault(gp, true);
    SToneDefaultPaths tp{prf.toneFile, prf.presetPath, prf.appPath, prf.UseInstaller};
    ToneMngrL.loadDefault(tp, true);

    resize(576, 448);
    // Comes after the loading above, because it builds the lists and attaches them to the
    // collections.
    LstPage->setCurrentRow(0); // shows the brushes
    // If row 0 was current already, Qt sends no change signal and no page is built, so the first
    // page is then set directly.
    if (!FHasType) SetPresetType(ptPenMtd);
}

// The collections are members and are gone before the base class deletes the remaining child
// widgets. The lists point into them, so they are detached and deleted here first.
TFormPresetFile::~TFormPresetFile() {
    freeSide(FListViewL, FPreviewL);
    freeSide(FListViewR, FPreviewR);
}

void TFormPresetFile::resizeEvent(QResizeEvent* e) {
    TDialogBaseForm::resizeEvent(e);
    // Anchored to the bottom right corner.
    ButtonOK->setGeometry(width() - (576 - 472), height() - (448 - 420), 88, 20);
}

// ---- pages ----

TQsListView* TFormPresetFile::makeList(TPresetType kind, bool right) {
    QWidget* box = right ? BoxListViewR : BoxListViewL;
    TQsListView* list = nullptr;
    // The list is used without a null test after the switch, so a new kind needs a case of its own
    // here.
    switch (kind) {
    case ptPenMtd: {
        auto* v = new TPenMethodListView(this);
        v->setShowAll(true);
        v->Attach(right ? &PenMtdMngrR : &PenMtdMngrL, nullptr);
        list = v;
        break;
    }
    case ptPenNib: {
        auto* v = new TPenNibListView(this);
        v->setUseAlias(false);
        v->Attach(right ? &PenNibMngrR : &PenNibMngrL, false);
        list = v;
        break;
    }
    case ptSwatch: {
        auto* v = new TSwatchListView(this);
        v->AttachShared(right ? &SwatchMngrR : &SwatchMngrL);
        list = v;
        break;
    }
    case ptGrad: {
        auto* v = new TGradientListView(this);
        v->Attach(right ? &GradMngrR : &GradMngrL);
        list = v;
        break;
    }
    case ptTone: {
        auto* v = new TToneListView(this);
        v->Attach(right ? &ToneMngrR : &ToneMngrL);
        list = v;
        break;
    }
    }
    list->setSupportCommand({lvcSelect, lvcDrag, lvcDrop});
    // A starting type; SetPresetType replaces it with the one remembered for the side.
    list->setListType(lvListM);
    list->SetBounds(box->x(), box->y(), box->width(), box->height());
    // Set after attaching and choosing the type, so those steps do not call back while the form
    // still holds the lists of the old page. The sender is ignored and both sides are refreshed.
    list->OnChange = [this](TQsListView&) { refreshSides(); };
    list->show();
    return list;
}

// Returns null for brushes, whose stroke previews are made in SetPresetType and kept in separate
// members.
TPresetPreview* TFormPresetFile::makePreview(TPresetType kind, QWidget* box) {
    TPresetPreview* p = nullptr;
    switch (kind) {
    case ptPenNib:
        p = new TPenNibPreview(this);
        break;
    case ptSwatch:
        p = new TSwatchPreview(this);
        break;
    case ptGrad:
        p = new TGradientPreview(this);
        break;
    case ptTone:
        p = new TTonePreview(this);
        break;
    default:
        return nullptr;
    }
    p->setGeometry(box->geometry());
    p->show();
    return p;
}

// Takes the pointers by reference so that the form's members become null along with the deletion.
// Calling it on an empty side does nothing.
void TFormPresetFile::freeSide(TQsListView*& list, TPresetPreview*& preview) {
    if (list) {
        // Cleared first, so that nothing done while detaching or deleting can call refreshSides on
        // a side that is half gone.
        list->OnChange = nullptr;
        // Detaching goes through the concrete view types. The collections belong to the form, so
        // nothing is deleted for them here.
        if (auto* v = dynamic_cast<TPenMethodListView*>(list)) v->Detach();
        if (auto* v = dynamic_cast<TPenNibListView*>(list)) v->Detach();
        if (auto* v = dynamic_cast<TGradientListView*>(list)) v->Detach();
        if (auto* v = dynamic_cast<TToneListView*>(list)) v->Detach();
        if (auto* v = dynamic_cast<TSwatchListView*>(list)) v->Detach();
        delete list;
        list = nullptr;
    }
    delete preview;
    preview = nullptr;
}

void TFormPresetFile::SetPresetType(TPresetType Kind) {
    // FType starts as ptPenMtd, so without FHasType the first request for brushes would be taken
    // for a page already shown.
    if (FHasType && Kind == FType) return;
    FType = Kind;
    TQsListView* l = makeList(Kind, false);
    TQsListView* r = makeList(Kind, true);
    freeSide(FListViewL, FPreviewL);
    freeSide(FListViewR, FPreviewR);
    // It would point to a list that was just deleted. With null, MenuClick returns until a menu is
    // opened again.
    if (FLastMenu) FLastMenu = nullptr;
    FListViewL = l;
    FListViewR = r;
    // Deleted and nulled for every kind, since the new page may have no stroke previews and
    // refreshSide tests these pointers.
    delete FBrushPreviewL;
    delete FBrushPreviewR;
    FBrushPreviewL = FBrushPreviewR = nullptr;
    if (Kind == ptPenMtd) {
        for (QWidget* box : {BoxPreviewL, BoxPreviewR}) {
            auto* b = new TBrushStrokePreview(this);
            b->setGeometry(box->geometry());
            b->show();
            (box == BoxPreviewL ? FBrushPreviewL : FBrushPreviewR) = b;
        }
    } else {
        FPreviewL = makePreview(Kind, BoxPreviewL);
        FPreviewR = makePreview(Kind, BoxPreviewR);
    }
    for (int side = 0; side < 2; ++side) {
        TQsListView* list = side ? FListViewR : FListViewL;
        // The remembered type belongs to the side and outlives page changes. Replacements are made
        // on the local copy: with lvIconS chosen for gradients, the nib page shows lvListM, and
        // going back to gradients shows lvIconS again.
        TListViewType t = FLastListTypes[size_t(side)];
        if (Kind == ptPenNib && t == lvIconS) t = lvListM;
        if (Kind == ptSwatch && (t == lvIconS || t == lvIconM)) t = lvListL;
        list->setListType(t);
        list->SelectItem(0, true);
    }
    // Must be set before the row is changed. When code asks for ptGrad, setCurrentRow(3) signals
    // back into SetPresetType, which then returns at once because the kind is already shown.
    FHasType = true;
    if (LstPage->currentRow() != Kind) LstPage->setCurrentRow(Kind);
    refreshSides();
}

// The concrete type of the list decides which preview is filled and how its selected item is read;
// the label is the same for all kinds.
void TFormPresetFile::refreshSide(TQsListView* list, TPresetPreview* preview, TPathLabel* label) {
    if (!list) return;
    label->setPath(QString::fromStdString(presetSetPath(*list)));
    label->setModified(list->Modified());
    const int32_t n = list->ItemCount();
    if (auto* v = dynamic_cast<TPenMethodListView*>(list)) {
        TBrushStrokePreview* b = list == FListViewL ? FBrushPreviewL : FBrushPreviewR;
        // With an empty set the stroke preview is left as it was.
        if (b && n > 0) b->SetPaintParam(v->AliasRef());
    } else if (auto* v = dynamic_cast<TPenNibListView*>(list)) {
        // The parameters are initialised even for an empty set, so the preview gets a defined
        // value, and they are released at the end whether or not an item filled them.
        TShapeImageParam param;
        initShapeImageParam(param);
        if (n > 0) shapeImageParamFromPenShape(v->GetSelectItemRef(), param);
        if (auto* p = dynamic_cast<TPenNibPreview*>(preview)) p->SetShapeImageParam(param);
        freeShapeImageParam(param);
    } else if (auto* v = dynamic_cast<TSwatchListView*>(list)) {
        // An empty set shows white.
        if (auto* p = dynamic_cast<TSwatchPreview*>(preview))
            p->SetColor(n > 0 ? v->SelectColor() : color32(255, 255, 255, 255));
    } else if (auto* v = dynamic_cast<TGradientListView*>(list)) {
        if (auto* p = dynamic_cast<TGradientPreview*>(preview)) {
            // There may be no gradient at all. The preview then gets null together with default
            // attributes, so nothing is read through the null pointer.
            CGradObj* g = n > 0 ? v->GetSelectItemRef() : nullptr;
            SGradAttr attr;
            initGradAttr(attr);
            p->SetGradient(g, g ? g->attr : attr);
        }
    } else if (auto* v = dynamic_cast<TToneListView*>(list)) {
        if (auto* p = dynamic_cast<TTonePreview*>(preview))
            p->SetTone(n > 0 ? v->GetSelectItemRef() : nullptr);
    }
}

void TFormPresetFile::refreshSides() {
    refreshSide(FListViewL, FPreviewL, LblPathL);
    refreshSide(FListViewR, FPreviewR, LblPathR);
}

// ---- menu ----

void TFormPresetFile::PopupPopup() {
    // If neither button is down, the target becomes null, the actions keep their earlier states
    // and MenuClick ignores them.
    FLastMenu = MenuL->Down() ? FListViewL : MenuR->Down() ? FListViewR : nullptr;
    TQsListView* L = FLastMenu;
    if (!L) return;
    const int32_t n = L->ItemCount(), s = L->SelectIndex();
    // Asks about the same place MenuClick uses, the end of the list: with 5 items and item 2
    // selected, a copy of item 2 at index 5.
    MenuItemDuplicate->setEnabled(L->CanDuplicateItem(n, *L, s));
    MenuItemDelete->setEnabled(L->CanDeleteItem(s));
    const bool swatch = FType == ptSwatch;
    QAction* disp[] = {MenuDispText,  MenuDispIconS, MenuDispIconM, MenuDispIconL,
                       MenuDispListS, MenuDispListM, MenuDispListL};
    for (size_t i = 0; i < std::size(kDispTypes); ++i) {
        bool on = L->SupportType().contains(kDispTypes[i]);
        // Matches SetPresetType, which replaces these two types with lvListL for swatches.
        if (swatch && (kDispTypes[i] == lvIconS || kDispTypes[i] == lvIconM)) on = false;
        disp[i]->setEnabled(on);
        disp[i]->setVisible(on);
        disp[i]->setChecked(L->ListType() == kDispTypes[i]);
    }
    // Reverting needs both a file to read back and changes to drop.
    MenuSetRevert->setEnabled(presetSetFileExists(*L) && L->Modified());
    MenuSetAppend->setEnabled(true);
    MenuSetOpen->setEnabled(true);
    MenuSetSave->setEnabled(n > 0);
}

void TFormPresetFile::MenuClick(QAction* item) {
    TQsListView* L = FLastMenu;
    // The target must still be one of the two lists on show. Disabled actions are refused here
    // too, so a direct call obeys the states set by PopupPopup.
    if (!L || (L != FListViewL && L != FListViewR) || !item || !item->isEnabled()) return;
    const size_t side = L == FListViewR ? 1 : 0;
    const int32_t n = L->ItemCount(), s = L->SelectIndex();
    if (item == MenuItemDuplicate) {
        L->DuplicateItem(n, s, true);
    } else if (item == MenuItemDelete) {
        L->DeleteItem(s, true);
    } else if (item == MenuSetRevert) {
        // The first item is selected after a successful load; otherwise the selection is left
        // alone.
        if (loadPresetSet(*L, presetSetPath(*L), false)) L->SelectItem(0, true);
    } else if (item == MenuSetOpen || item == MenuSetAppend) {
        // Opening and appending differ just in the flag. A false result leaves selection and
        // scroll position untouched.
        if (openPresetSet(*L, item == MenuSetAppend, this)) {
            L->setSelectIndex(0);
            L->UpdateDisplayPosition(true);
        }
    } else if (item == MenuSetSave) {
        if (savePresetSetAs(*L, this)) {
            L->setSelectIndex(L->SelectIndex());
            L->UpdateDisplayPosition(true);
        }
    } else {
        const QAction* disp[] = {MenuDispText,  MenuDispIconS, MenuDispIconM, MenuDispIconL,
                                 MenuDispListS, MenuDispListM, MenuDispListL};
        for (size_t i = 0; i < std::size(kDispTypes); ++i)
            if (disp[i] == item) {
                L->setListType(kDispTypes[i]);
                // Remembered per side, so the next page opens with the same type where its kind
                // allows it.
                FLastListTypes[side] = kDispTypes[i];
            }
    }
    // Needed after opening, reverting or saving, which can change the path, the modified mark and
    // the previewed item.
    refreshSides();
}

void TFormPresetFile::wheelEvent(QWheelEvent* e) {
    // The list under the pointer scrolls, whichever has the focus.
    const QPoint at = e->position().toPoint();
    // The lists are direct children of the form, so their geometry and the event position share
    // one coordinate system. If no list scrolls, the event is ignored and Qt can offer it to the
    // parent.
    for (TQsListView* L : {FListViewL, FListViewR})
        if (L && L->geometry().contains(at) &&
            L->Scroll(e->modifiers(), e->angleDelta().y(), e->globalPosition().toPoint())) {
            e->accept();
            return;
        }
    e->ignore();
}

// The result of exec is dropped, so the caller gets true however the dialog was closed.
bool showPresetFileDialog(QWidget* owner) {
    auto dlg = std::make_unique<TFormPresetFile>(owner);
    dlg->exec();
    return true;
}
