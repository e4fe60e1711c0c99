// The shortcut editor: a category tree, a grid of the shown group's commands
// with their keys, and the buttons that confirm, add, remove, reset, import
// and export bindings. It edits a working copy of the program's bindings;
// OK copies the copy back, Cancel leaves the program's bindings alone.
//
// A key is chosen by pressing it on the grid: the pressed key shows in the
// selected row's key cell, Enter binds it and Escape drops it. A key that
// another command holds is named with that command's place and can be moved
// here with Enter or the duplicate button.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/shortCutManager.h"
#include "controls/BaseForms.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDrawWindow;

enum TShortCutState : uint32_t {
    stEdit = 1, // a key is pending for the selected row
    stEditting = 2,
    stInsert = 4,       // a new row was added
    stDelete = 8,       // a removal is under way
    stDuplication = 16, // the pending key is used elsewhere
    stBtnAddClick = 32, // the add button is working
};

class TShortCutSetupForm : public TBaseForm {
public:
    // main: the program's bindings, copied into the working copy now and
    // written back only by OK.
    explicit TShortCutSetupForm(CShortCutMngr& main, QWidget* owner = nullptr);
    ~TShortCutSetupForm() override;

    QTreeWidget* TreeView;
    QTableWidget* valueListEditor;
    QPushButton* btnDecision;
    QPushButton* btnCancel1;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QLabel* lblMessage;
    QPushButton* btnDup;
    QPushButton* btnInit;
    QPushButton* btnImport;
    QPushButton* btnExport;
    QPushButton* btnOk;
    QPushButton* btnCancel2;

    const CShortCutMngr& working() const { return *FShortCutMngrEdit; }
    uint32_t state() const { return FState; }
    TShortCutErrorType errorType() const { return FErrType; }
    TShortCutMainType mainType() const { return FMainType; }
    TShortCutSubType subType() const { return FSubType; }

    // The command of the selected row, and the index of its binding in the
    // working copy (-1 when the row has no command above it).
    uint16_t selectedCommand() const;
    int32_t selectedIndex() const;
    // Shows a group as choosing its tree node does.
    void selectNode(TShortCutMainType mainType, TShortCutSubType subType);
    // Selects the row whose name is the command's (the first of its rows).
    bool selectCommandRow(uint16_t command);

    // A key pressed on the grid, as its virtual key and held modifiers;
    // true when the grid consumed it.
    bool gridKeyDown(uint16_t key, bool shift, bool ctrl, bool alt);

protected:
    bool eventFilter(QObject* target, QEvent* e) override;

private:
    void buildTree();
    void TreeViewChange(QTreeWidgetItem* node);
    void fillList();
    void valueListClick(int row);
    void clearState();
    void resetModifiers();
    void updateButtons();
    void applyEdit();
    void applyWithDuplicateRemoval();
    void cancelEdit();
    bool rowHasKey(int row) const;
    // The name row above row (row itself when named), -1 when none.
    int nameRowOf(int row) const;
    uint16_t commandOfName(const QString& name) const;
    CShortCutObj candidate(uint16_t key, bool shift, bool ctrl, bool alt) const;
    TShortCutErrorType validate(const CShortCutObj& c, int& duplicateIndex) const;
    void setKeyCell(const std::string& text);
    void focusGrid();

    void btnDecisionClick();
    void btnCancel1Click();
    void btnAddClick();
    void btnDeleteClick();
    void btnDupClick();
    void btnInitClick();
    void btnImportClick();
    void btnExportClick();
    void btnOkClick();

    CShortCutMngr& FMain;
    std::unique_ptr<CShortCutMngr> FShortCutMngrEdit;
    uint16_t FSetKey = 0;
    bool FPressShift = false, FPressCtrl = false, FPressAlt = false;
    bool FShift = false, FCtrl = false, FAlt = false;
    TShortCutMainType FMainType = smMenu;
    TShortCutSubType FSubType = sbFile;
    TShortCutErrorType FErrType = seNone;
    uint32_t FState = 0;
    int32_t FMinHeight = 0, FMinWidth = 0;
    bool FFilling = false;
};

// Runs the editor over the program's bindings through showModal (the main
// window's modal road); afterwards a document window re-reads the settings.
// The modal result (mrOK, mrCancelResult).
int32_t ShowShortCutSetup(TDrawWindow* window, CShortCutMngr& main,
                          const std::function<int32_t(QDialog&)>& showModal, QWidget* owner = nullptr);
