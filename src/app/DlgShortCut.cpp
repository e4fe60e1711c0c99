// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include "app/DlgShortCut.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>

#include "dialogs/dlgCommon.h"
#include "platform/UiServices.h"
#include "platform/VirtualKeys.h"
#include "platform/qt/QtKeys.h"
#include "platform/qt/msgBox.h"
#include "view/DrawWin.h"

namespace {

// Turns key presses on a grid into changes to a working copy of the shortcut bindings. fillList
// writes the shown group's bindings into the grid as plain text, and selectedCommand and
// selectedIndex find the way back from a row to its binding. gridKeyDown checks a pressed key and
// holds it as pending, with FState and FErrType telling what may follow; applyEdit then puts it
// into the working copy. Most handlers end with clearState, fillList and updateButtons, which drop
// what is pending and show the working copy again. FFilling keeps the grid's own selection signals
// from starting that cycle while code changes the selection.
constexpr int kNameColumn = 0, kKeyColumn = 1;
constexpr int kDesignWidth = 650, kDesignHeight = 353;

bool isArrowKey(uint16_t key) {
    return key == vk::LEFT || key == vk::UP || key == vk::RIGHT || key == vk::DOWN;
}

// The tree node's group: main type and sub type.
constexpr int kMainRole = Qt::UserRole, kSubRole = Qt::UserRole + 1;

// Qt makes push buttons in a dialog auto-default, so Enter could press one of them. Here Enter
// confirms a key, so that is switched off.
QPushButton* button(const char* text, QWidget* parent) {
    auto* b = new QPushButton(u8(text), parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TShortCutSetupForm::TShortCutSetupForm(CShortCutMngr& main, QWidget* owner)
    : TBaseForm(owner), FMain(main), FShortCutMngrEdit(std::make_unique<CShortCutMngr>()) {
    setWindowTitle(u8("ショートカットキー設定"));
    FShortCutMngrEdit->shortCutPath = main.shortCutPath;
    // The grid relies on the entries of one command standing next to each other in this list:
    // fillList names only the first of them, and selectedIndex counts on from it.
    main.makeViewList(*FShortCutMngrEdit);

    TreeView = new QTreeWidget(this);
    TreeView->setHeaderHidden(true);
    TreeView->setRootIsDecorated(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setFixedWidth(120);

    valueListEditor = new QTableWidget(0, 2, this);
    valueListEditor->setHorizontalHeaderLabels({u8("コマンド名"), u8("現在の割り当て")});
    valueListEditor->setColumnWidth(kNameColumn, 184);
    valueListEditor->setColumnWidth(kKeyColumn, 134);
    valueListEditor->horizontalHeader()->setStretchLastSection(true);
    valueListEditor->verticalHeader()->hide();
    valueListEditor->verticalHeader()->setDefaultSectionSize(20);
    // With no edit triggers a typed key never opens a cell editor; it reaches gridKeyDown through
    // the event filter instead.
    valueListEditor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    valueListEditor->setSelectionBehavior(QAbstractItemView::SelectRows);
    valueListEditor->setSelectionMode(QAbstractItemView::SingleSelection);
    valueListEditor->setTabKeyNavigation(false);
    valueListEditor->installEventFilter(this);

    btnDecision = button("編集の確定", this);
    btnCancel1 = button("編集の取り消し", this);
    btnAdd = button("ショートカットキーの追加", this);
    btnDelete = button("ショートカットーキーの削除", this);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    lblMessage = new QLabel(panel);
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMessage->setStyleSheet("color: red");
    btnDup = button("重複先を削除して確定", panel);
    btnDup->hide();
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(lblMessage, 1);
    panelLayout->addWidget(btnDup);

    btnInit = button("初期設定に戻す", this);
    btnImport = button("インポート", this);
    btnExport = button("エクスポート", this);
    btnOk = button("OK", this);
    btnCancel2 = button("キャンセル", this);

    // The grid keeps room for both columns; the buttons take what is left.
    valueListEditor->setMinimumWidth(184 + 134 + 4);
    auto* right = new QVBoxLayout;
    for (QPushButton* b : {btnDecision, btnCancel1, btnAdd, btnDelete}) right->addWidget(b);
    right->addWidget(panel, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(TreeView);
    top->addWidget(valueListEditor, 1);
    top->addLayout(right);
    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : {btnInit, btnImport, btnExport}) bottom->addWidget(b);
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(bottom);

    connect(btnDecision, &QPushButton::clicked, this, [this] { btnDecisionClick(); });
    connect(btnCancel1, &QPushButton::clicked, this, [this] { btnCancel1Click(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnDup, &QPushButton::clicked, this, [this] { btnDupClick(); });
    connect(btnInit, &QPushButton::clicked, this, [this] { btnInitClick(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel2, &QPushButton::clicked, this, [this] { reject(); });
    // Only a change of row counts. A move between the two columns of one row must not refill the
    // grid, since that would drop the pending key.
    connect(valueListEditor, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) {
                if (row != previous) valueListClick(row);
            });

    for (QPushButton* b : {btnDecision, btnCancel1, btnAdd, btnDelete}) b->setEnabled(false);
    buildTree();
    FFilling = true;
    TreeView->setCurrentItem(TreeView->topLevelItem(0)->child(0));
    FFilling = false;
    // Connected after the first node is selected, so the group fields and the first fill below are
    // set up directly and not by TreeViewChange.
    connect(TreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node, QTreeWidgetItem*) { TreeViewChange(node); });
    FMainType = smMenu;
    FSubType = sbFile;
    fillList();
    if (valueListEditor->rowCount() > 0) valueListEditor->setCurrentCell(0, kKeyColumn);

    resize(kDesignWidth, kDesignHeight);
    FMinWidth = kDesignWidth;
    FMinHeight = kDesignHeight;
    setMinimumSize(FMinWidth, FMinHeight);
    clearState();
    resetModifiers();
    updateButtons();
}

TShortCutSetupForm::~TShortCutSetupForm() = default;

// The order here is relied on elsewhere: selectNode finds the top nodes by position (menu 0, tools
// 1, the rest 2) and the menu's children by their sub type.
void TShortCutSetupForm::buildTree() {
    auto node = [](const char* text, TShortCutMainType m, TShortCutSubType s) {
        auto* item = new QTreeWidgetItem(QStringList{u8(text)});
        item->setData(0, kMainRole, int(m));
        item->setData(0, kSubRole, int(s));
        return item;
    };
    QTreeWidgetItem* menu = node(mainTypeName(smMenu), smMenu, sbFile);
    for (int s = sbFile; s <= sbHelp; ++s)
        menu->addChild(node(subTypeName(TShortCutSubType(s)), smMenu, TShortCutSubType(s)));
    TreeView->addTopLevelItem(menu);
    // The sub type of this node and the next is only a filler, because outside the menu group the
    // rows are chosen by main type alone.
    TreeView->addTopLevelItem(node(mainTypeName(smTool), smTool, sbFile));
    TreeView->addTopLevelItem(node(mainTypeName(smEtc), smEtc, sbFile));
    menu->setExpanded(true);
}

void TShortCutSetupForm::TreeViewChange(QTreeWidgetItem* node) {
    if (!node || FFilling) return;
    const auto m = TShortCutMainType(node->data(0, kMainRole).toInt());
    const auto s = TShortCutSubType(node->data(0, kSubRole).toInt());
    // Choosing the group already shown changes nothing, so a pending key survives it.
    if (m == FMainType && s == FSubType) return;
    FMainType = m;
    FSubType = s;
    clearState();
    resetModifiers();
    fillList();
    if (valueListEditor->rowCount() > 0) {
        // The selection is made silently and valueListClick is then called by hand, so it runs
        // once whether or not row 0 was already current.
        FFilling = true;
        valueListEditor->setCurrentCell(0, kKeyColumn);
        FFilling = false;
        valueListClick(0);
    }
    updateButtons();
}

void TShortCutSetupForm::selectNode(TShortCutMainType mainType, TShortCutSubType subType) {
    QTreeWidgetItem* node = nullptr;
    // The sub type serves directly as the child index. This holds while sbFile is 0 and buildTree
    // adds the children in enum order.
    if (mainType == smMenu)
        node = TreeView->topLevelItem(0)->child(int(subType));
    else
        node = TreeView->topLevelItem(mainType == smTool ? 1 : 2);
    if (node) TreeView->setCurrentItem(node);
}

// ---- the grid ----

namespace {

// The rows of the command table that make up a shown group.
bool tableRowInGroup(int row, TShortCutMainType mainType, TShortCutSubType subType) {
    // Menu commands are split by sub type as well; the other main types show all their rows in one
    // list.
    if (mainType == smMenu)
        return shortCutMainTypeOfRow(row) == smMenu && shortCutSubTypeOfRow(row) == subType;
    return shortCutMainTypeOfRow(row) == mainType;
}

} // namespace

// The name cell's text is the only link from a grid row back to its command. The group test must
// therefore match the one fillList uses to pick the name.
uint16_t TShortCutSetupForm::commandOfName(const QString& name) const {
    // A name can stand in several groups ("左右反転" for the image and for the
    // layer): the shown group's command is meant.
    for (int row = 1; row < SHORTCUT_ROWS; ++row)
        if (tableRowInGroup(row, FMainType, FSubType) && name == u8(ShortCutCommands[row].value))
            return ShortCutCommands[row].command;
    // 0 stands for no command; applyEdit refuses to insert a binding for it.
    return 0;
}

// Rebuilds the rows from the working copy, which also removes an added row and any key text not
// yet applied. The selected row number is kept where possible, but not the command: after a
// removal the same number can belong to another command.
void TShortCutSetupForm::fillList() {
    // The old value is put back at the end, so a call made while FFilling is already set does not
    // end that section early.
    const bool wasFilling = FFilling;
    FFilling = true;
    // Read before the rows are removed, because emptying the table loses the current row.
    const int keepRow = valueListEditor->currentRow();
    valueListEditor->setRowCount(0);
    const CShortCutMngr& edit = *FShortCutMngrEdit;
    // -1 lies outside the range of a 16-bit command, so the first shown entry always looks up its
    // name.
    int previousCommand = -1;
    for (int i = 0; i < edit.count(); ++i) {
        const CShortCutObj& o = *edit.getObj(i);
        const bool shown = FMainType == smMenu ? (o.FMainType == smMenu && o.FSubType == FSubType)
                                               : o.FMainType == FMainType;
        if (!shown) continue;
        QString name;
        // Only the first entry of a run gets a name. A command with keys at entries 12, 13 and 14
        // fills three rows, the last two with an empty name cell, and nameRowOf reads that blank
        // as "same command as above".
        if (o.FCommand != previousCommand) {
            for (int row = 1; row < SHORTCUT_ROWS; ++row)
                if (ShortCutCommands[row].command == o.FCommand &&
                    tableRowInGroup(row, FMainType, FSubType)) {
                    name = u8(ShortCutCommands[row].value);
                    break;
                }
        }
        previousCommand = o.FCommand;
        const int r = valueListEditor->rowCount();
        valueListEditor->insertRow(r);
        valueListEditor->setItem(r, kNameColumn, new QTableWidgetItem(name));
        valueListEditor->setItem(r, kKeyColumn,
                                 new QTableWidgetItem(QString::fromStdString(edit.getKeyString(i))));
    }
    const int rows = valueListEditor->rowCount();
    // With no current row keepRow is -1 and becomes 0; if the list shrank from 8 rows to 6, row 7
    // becomes row 5. The check for rows is needed because std::clamp must not get an upper bound
    // below the lower one.
    if (rows > 0) valueListEditor->setCurrentCell(std::clamp(keepRow, 0, rows - 1), kKeyColumn);
    FFilling = wasFilling;
}

// Climbs from the row to the nearest filled name cell. With a name in row 5 and blanks in rows 6
// and 7, row 7 gives 5; a start at -1 gives -1 at once.
int TShortCutSetupForm::nameRowOf(int row) const {
    for (; row >= 0; --row) {
        const QTableWidgetItem* it = valueListEditor->item(row, kNameColumn);
        if (it && !it->text().isEmpty()) return row;
    }
    return -1;
}

uint16_t TShortCutSetupForm::selectedCommand() const {
    const int nameRow = nameRowOf(valueListEditor->currentRow());
    if (nameRow < 0) return 0;
    return commandOfName(valueListEditor->item(nameRow, kNameColumn)->text());
}

// Finds the command's first entry and adds the row's distance from its name row. If the command
// starts at entry 12 and its name is in row 5, row 7 means entry 14. For a row just added below
// row 5 the result is 13, the place where the new entry belongs, not an existing binding of this
// command.
int32_t TShortCutSetupForm::selectedIndex() const {
    const int row = valueListEditor->currentRow();
    const int nameRow = nameRowOf(row);
    if (nameRow < 0) return -1;
    const uint16_t command = commandOfName(valueListEditor->item(nameRow, kNameColumn)->text());
    const CShortCutMngr& edit = *FShortCutMngrEdit;
    for (int i = 0; i < edit.count(); ++i)
        if (edit.getObj(i)->FCommand == command) return i + (row - nameRow);
    return -1;
}

// Searches only the shown group, as commandOfName does, so selectNode has to show the command's
// group first.
bool TShortCutSetupForm::selectCommandRow(uint16_t command) {
    for (int row = 0; row < valueListEditor->rowCount(); ++row) {
        const QTableWidgetItem* it = valueListEditor->item(row, kNameColumn);
        if (it && !it->text().isEmpty() && commandOfName(it->text()) == command) {
            valueListEditor->setCurrentCell(row, kKeyColumn);
            return true;
        }
    }
    return false;
}

bool TShortCutSetupForm::rowHasKey(int row) const {
    const QTableWidgetItem* it = valueListEditor->item(row, kKeyColumn);
    return it && !it->text().isEmpty();
}

// Changes the shown text only. The working copy stays as it was, and the next fillList brings the
// bound key back.
void TShortCutSetupForm::setKeyCell(const std::string& text) {
    const int row = valueListEditor->currentRow();
    if (row < 0) return;
    QTableWidgetItem* it = valueListEditor->item(row, kKeyColumn);
    if (!it) valueListEditor->setItem(row, kKeyColumn, it = new QTableWidgetItem);
    it->setText(QString::fromStdString(text));
}

// Keys are heard through the filter on the grid alone, so the button handlers return the focus
// here to let the next key press count.
void TShortCutSetupForm::focusGrid() {
    valueListEditor->setFocus();
}

void TShortCutSetupForm::valueListClick(int row) {
    // The add button's own insertion also changes the current row; without the stBtnAddClick test
    // the refill below would remove the new row at once.
    if (FFilling || (FState & stBtnAddClick) || row < 0) return;
    // In the tool group the row's own tool group decides what counts as a
    // duplicate: the tools of one group share their key.
    if (FMainType == smTool)
        if (const CShortCutObj* o = FShortCutMngrEdit->getObj(selectedIndex())) FSubType = o->FSubType;
    clearState();
    resetModifiers();
    // A refill drops a row the add button made and a key not confirmed.
    fillList();
    updateButtons();
}

// ---- state ----

void TShortCutSetupForm::clearState() {
    // This also ends an insertion, yet leaves the grid untouched: the added row and the
    // unconfirmed key text stay visible until fillList runs.
    FState = 0;
    // A key not confirmed by now is dropped with the state.
    FSetKey = 0;
    FErrType = seNone;
    lblMessage->clear();
}

// Resets the modifiers of the pending key. The FPress fields need no reset, as each checked key
// press overwrites them.
void TShortCutSetupForm::resetModifiers() {
    FShift = FCtrl = FAlt = false;
}

// Derives the buttons from the current row, FState and FErrType, so it has to run after these
// change. A key already used in the same group blocks confirming, while a duplicate elsewhere does
// not.
void TShortCutSetupForm::updateButtons() {
    const int row = valueListEditor->currentRow();
    const bool hasKey = valueListEditor->rowCount() > 0 && row >= 0 && rowHasKey(row);
    const bool base = valueListEditor->rowCount() > 0 && FErrType != seSameGroup && hasKey;
    const bool editing = FState & stEdit;
    btnDecision->setEnabled(base && editing);
    btnCancel1->setEnabled(base && editing);
    // A further key can be added only below a row that has one, outside the tool group, and with
    // no other edit or insertion open.
    btnAdd->setEnabled(base && FMainType != smTool && !editing && !(FState & stInsert));
    btnDelete->setEnabled(hasKey && !editing);
    btnDup->setVisible(FErrType == seDuplication);
}

// Builds the binding the selected row would get. In the tool group FSubType is the row's own tool
// group, which valueListClick stored there.
CShortCutObj TShortCutSetupForm::candidate(uint16_t key, bool shift, bool ctrl, bool alt) const {
    CShortCutObj c;
    c.FMainType = FMainType;
    c.FSubType = FSubType;
    c.FCommand = selectedCommand();
    c.FKey = key;
    c.FShift = shift;
    c.FCtrl = ctrl;
    c.FAlt = alt;
    return c;
}

TShortCutErrorType TShortCutSetupForm::validate(const CShortCutObj& c, int& duplicateIndex) const {
    // The third argument is false for a new row, whose index is only a place to insert at and not
    // an entry being replaced.
    return FShortCutMngrEdit->checkError(c, selectedIndex(), !(FState & stInsert), duplicateIndex);
}

// ---- keys ----

bool TShortCutSetupForm::eventFilter(QObject* target, QEvent* e) {
    if (target == valueListEditor && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Left to Qt, so that Tab moves the focus out of the grid and the dialog stays usable by
        // keyboard.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) return false;
        const Qt::KeyboardModifiers m = k->modifiers();
        const int32_t key = virtualKeyOfKeyEvent(*k);
        // A consumed key goes no further, so Escape pressed on the grid drops the pending key and
        // does not close the dialog.
        return gridKeyDown(uint16_t(key), m & Qt::ShiftModifier, m & Qt::ControlModifier,
                           m & Qt::AltModifier);
    }
    return TBaseForm::eventFilter(target, e);
}

// Checks a key, shows it, and holds it in FSetKey with FShift, FCtrl and FAlt; Enter then applies
// what is held. The FPress fields describe the key just pressed, and they are copied to the held
// ones only when the key is accepted or is a duplicate.
bool TShortCutSetupForm::gridKeyDown(uint16_t key, bool shift, bool ctrl, bool alt) {
    if (isArrowKey(key)) {
        // The pending key is dropped before the selection moves, so it cannot end up on the next
        // row.
        clearState();
        updateButtons();
        return false; // the grid moves its selection
    }
    if (key == 0 || valueListEditor->currentRow() < 0) return true;
    lblMessage->clear();
    btnDup->hide();
    // A modifier key pressed alone holds its own modifier.
    FPressShift = shift || key == vk::SHIFT;
    FPressCtrl = ctrl || key == vk::CONTROL;
    FPressAlt = alt || key == vk::MENU;

    int duplicate = 0;
    TShortCutErrorType error = validate(candidate(key, FPressShift, FPressCtrl, FPressAlt), duplicate);
    const std::string text = shortCutText(key, FPressShift, FPressCtrl, FPressAlt);
    // The row's own key pressed again is no error. The cell may already show
    // a modifier pressed on the way, so the row's binding is asked.
    if (error == seSameGroup) {
        // A new row has no binding yet. Its index may point at the entry that follows, whose key
        // must not be taken for the row's own.
        const std::string own =
            (FState & stInsert) ? std::string() : FShortCutMngrEdit->getKeyString(selectedIndex());
        if (own == text) error = seNone;
    }
    std::string message;
    if (error != seNone) {
        // After seFixed the cell keeps its text; with other errors the refused key is shown beside
        // its message.
        if (error != seFixed) setKeyCell(text);
        message =
            FShortCutMngrEdit->getErrorString(key, FPressShift, duplicate, error, FPressAlt, FPressCtrl);
    }
    FErrType = error;

    if (error == seNone && key != vk::RETURN) {
        FSetKey = key;
        FShift = FPressShift;
        FCtrl = FPressCtrl;
        FAlt = FPressAlt;
        setKeyCell(text);
        // Escape has just been stored as the pending key itself, so clearState must wipe it again
        // and the refill must restore the cell.
        if (key == vk::ESCAPE) {
            fillList();
            clearState();
            resetModifiers();
            updateButtons();
            return true;
        }
        FState |= stEdit;
    }

    if (key == vk::RETURN) {
        int ignored = 0;
        // Enter confirms the key held before it, so that key is checked again with its own
        // modifiers, not those held with Enter.
        const TShortCutErrorType pending = validate(candidate(FSetKey, FShift, FCtrl, FAlt), ignored);
        if (pending != seNone && pending != seDuplication) {
            fillList();
            clearState();
            resetModifiers();
        } else {
            // A duplicate key sets stDuplication but not stEdit. Without this an existing row
            // would have no branch to take in applyEdit.
            if (!(FState & stInsert)) FState |= stEdit;
            // FErrType now holds the verdict on Enter itself, and applyEdit would refuse to work
            // if that were an error.
            FErrType = seNone;
            if (FState & stDuplication)
                applyWithDuplicateRemoval();
            else
                applyEdit();
            fillList();
            clearState();
            resetModifiers();
        }
    } else if (error == seDuplication) {
        // The key the message names is the one a confirmation moves here.
        FSetKey = key;
        FShift = FPressShift;
        FCtrl = FPressCtrl;
        FAlt = FPressAlt;
        btnDup->show();
        FState |= stDuplication;
    } else {
        FState &= ~stDuplication;
    }
    if (!message.empty()) lblMessage->setText(QString::fromStdString(message));
    updateButtons();
    return true;
}

// ---- edits ----

void TShortCutSetupForm::applyEdit() {
    // Any other error means the pending key may not be bound, so nothing is changed and the state
    // flags stay.
    if (FErrType != seNone && FErrType != seDuplication) return;
    CShortCutMngr& edit = *FShortCutMngrEdit;
    const uint16_t command = selectedCommand();
    // The order of the branches matters: stDelete can be set together with stInsert or stEdit and
    // has to win, and a new row with a key carries both stInsert and stEdit but must be inserted.
    if (FState & stDelete) {
        // The command that loses the key keeps an unbound entry when that
        // key was its only one (and a tool always keeps its entry), so that
        // every command stays listed.
        uint16_t owner = command;
        // In a takeover the key belongs to another command than the selected one, so that command
        // decides whether an unbound entry stays.
        if (FState & stDuplication) {
            const int at = edit.getIndexOfSameKey(FSetKey, FShift, FAlt, FCtrl);
            if (at >= 0) owner = edit.getCommand(at);
        }
        const bool keep = FMainType == smTool || !edit.existMultipleKeys(owner);
        if (FState & stDuplication)
            edit.deleteSameKeys(FSetKey, FShift, keep, FAlt, FCtrl);
        else
            edit.deleteKey(command, FSetKey, keep, FAlt, FCtrl, FShift);
        // FSetKey and the modifiers are kept, unlike in the branches below, because the second
        // pass of applyWithDuplicateRemoval still has to bind them.
        FState &= ~stDelete;
    } else if (FState & stInsert) {
        const int index = selectedIndex();
        if (command != 0 && index >= 0)
            edit.setData(index, FMainType, false, FAlt, FCtrl, FShift, FSetKey, command, FSubType);
        resetModifiers();
        FState &= ~stInsert;
    } else if (FState & stEdit) {
        edit.setKey(selectedIndex(), FSetKey, FAlt, FCtrl, FShift);
        resetModifiers();
        FState &= ~stEdit;
    }
}

// Runs applyEdit twice with the same held key. If Ctrl+K belongs to another command, the first
// pass removes it there and the second binds it to the selected row. The removal may shift
// entries, so the second pass works out selectedIndex anew; an index kept from before could be off
// by one.
void TShortCutSetupForm::applyWithDuplicateRemoval() {
    FState |= stDelete;
    applyEdit(); // the key leaves the other command
    if (!(FState & stInsert)) FState |= stEdit;
    applyEdit(); // and comes to this row
    updateButtons();
    // Cleared last, since the first pass needs it to look up the key's owner instead of removing a
    // key from the selected command.
    FState &= ~stDuplication;
}

void TShortCutSetupForm::btnDecisionClick() {
    if (FErrType == seDuplication)
        applyWithDuplicateRemoval();
    else
        applyEdit();
    clearState();
    fillList();
    updateButtons();
    focusGrid();
}

void TShortCutSetupForm::btnCancel1Click() {
    clearState();
    fillList();
    updateButtons();
    focusGrid();
}

// Opens an empty row right below the selected one. Its blank name cell makes it count as a further
// key of the command above; the working copy gets the entry only when a key is confirmed.
void TShortCutSetupForm::btnAddClick() {
    FState |= stBtnAddClick;
    const int row = valueListEditor->currentRow();
    const int at = row < 0 ? valueListEditor->rowCount() : row + 1;
    valueListEditor->insertRow(at);
    valueListEditor->setItem(at, kNameColumn, new QTableWidgetItem);
    valueListEditor->setItem(at, kKeyColumn, new QTableWidgetItem);
    valueListEditor->setCurrentCell(at, kKeyColumn);
    FState &= ~stBtnAddClick;
    FState |= stInsert;
    updateButtons();
    focusGrid();
}

void TShortCutSetupForm::btnDeleteClick() {
    // A removal stands on its own: no key edit or duplicate is pending.
    FState = stDelete;
    // An error left from an earlier key press would make applyEdit refuse the removal.
    FErrType = seNone;
    const int row = valueListEditor->currentRow();
    if (row >= 0 && rowHasKey(row)) {
        if (const CShortCutObj* o = FShortCutMngrEdit->getObj(selectedIndex())) {
            FSetKey = o->FKey;
            FShift = o->FShift;
            FCtrl = o->FCtrl;
            FAlt = o->FAlt;
            applyEdit();
        }
        // The last extra key of a command goes with its row: select the one above.
        const QTableWidgetItem* name = valueListEditor->item(row, kNameColumn);
        const QTableWidgetItem* next = valueListEditor->item(row + 1, kNameColumn);
        // With a name in row 4 and further keys in rows 5 and 6, removing row 6 would let the next
        // command move up into the selection, so row 5 is chosen. Removing row 5 needs no such
        // step, as row 6 moves up and belongs to the same command.
        if (name && name->text().isEmpty() && (!next || !next->text().isEmpty())) {
            // Without this the change of row would run valueListClick and refill the grid in the
            // middle of the removal. The later fillList picks up the new row as the one to keep.
            FFilling = true;
            valueListEditor->setCurrentCell(row - 1, kKeyColumn);
            FFilling = false;
        }
    }
    clearState();
    resetModifiers();
    fillList();
    updateButtons();
    focusGrid();
}

void TShortCutSetupForm::btnDupClick() {
    applyWithDuplicateRemoval();
    clearState();
    resetModifiers();
    fillList();
    updateButtons();
    focusGrid();
}

// The defaults go into the working copy only, so Cancel still discards them.
void TShortCutSetupForm::btnInitClick() {
    if (askConfirmation("ショートカット設定を初期化しますか?", mbYesNo) != mrYes) return;
    CShortCutMngr defaults;
    defaults.initShortCutAll();
    defaults.makeViewList(*FShortCutMngrEdit);
    clearState();
    resetModifiers();
    fillList();
    updateButtons();
}

void TShortCutSetupForm::btnImportClick() {
    CShortCutMngr imported;
    // A failed import leaves the working copy as it was, though a pending key is dropped either
    // way.
    if (FMain.doImport(imported)) imported.makeViewList(*FShortCutMngrEdit);
    clearState();
    resetModifiers();
    fillList();
    updateButtons();
}

void TShortCutSetupForm::btnExportClick() {
    // Writes the working copy, so changes already applied here are included even before OK, but a
    // key that is still pending is not.
    FShortCutMngrEdit->doExport();
}

void TShortCutSetupForm::btnOkClick() {
    // A key typed but not confirmed is applied first. If it was refused, applyEdit skips it and
    // the dialog still closes with the other changes. A duplicate pressed on an existing row with
    // no earlier edit sets neither flag, so it is not taken over.
    if (FState & (stEdit | stInsert)) {
        if (FState & stDuplication)
            applyWithDuplicateRemoval();
        else
            applyEdit();
    }
    FMain.copyAll(*FShortCutMngrEdit, true);
    accept();
}

int32_t ShowShortCutSetup(TDrawWindow* window, CShortCutMngr& main,
                          const std::function<int32_t(QDialog&)>& showModal, QWidget* owner) {
    int32_t result = mrCancelResult;
    {
        // The inner block destroys the form before the window is told to read its settings again.
        TShortCutSetupForm form(main, owner);
        result = showModal ? showModal(form) : (form.exec() == QDialog::Accepted ? mrOK : mrCancelResult);
    }
    // Runs after Cancel as well as after OK.
    if (window) window->dispatchProfile(false);
    return result == mrOK ? mrOK : mrCancelResult;
}
