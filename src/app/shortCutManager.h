// Keyboard shortcuts: the command table that names every command a key can
// reach, the user's key bindings with their rules, and the texts shown for
// keys. Plain code: the document window and the tool palette ask the same
// bindings as the main window, and the rules are tested without a window.
// Reading and writing the bindings file is window-system code beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mode.h"

enum TShortCutMainType : uint8_t { smMenu = 0, smTool = 1, smEtc = 2, smOther = 3 };

enum TShortCutSubType : uint8_t {
    sbFile = 0,
    sbEdit,
    sbImage,
    sbLayer,
    sbSelect,
    sbFilter,
    sbView,
    sbRuler,
    sbWindow,
    sbHelp,
    sbPencil,
    sbEraser,
    sbWaterColor,
    sbAirBrush,
    sbBlur,
    sbBurn,
    sbFillRect,
    sbFill,
    sbSelectRect,
    sbMagicWand,
    sbMoveLayer,
    sbType,
    sbRulerEdit,
    sbCrop,
    sbSpuit,
    sbHand,
    sbZoom,
    sbExchange,
    sbOther,
};

enum TShortCutErrorType : uint8_t {
    seNone = 0,
    seNotUseKey,
    seNotMenuCombination,
    seNotToolCombination,
    seDuplication,
    seFixed,
    seSameGroup,
    seToolChange,
};

// Modifier bits of a shift-state set.
inline constexpr uint8_t ssShiftBit = 1, ssAltBit = 2, ssCtrlBit = 4;

struct SShortCutSet {
    uint16_t command;
    const char* value;
};

// The command table: row 0 is an empty sentinel; rows 1..SHORTCUT_ROWS-1
// name every command once, in the order the shortcut editor shows them.
inline constexpr int SHORTCUT_ROWS = 267;
extern const SShortCutSet ShortCutCommands[SHORTCUT_ROWS];
// The command ids a version 1.0 shortcut file knew, in its table order.
const std::vector<uint16_t>& shortCutCommandsV1();

const char* mainTypeName(TShortCutMainType type); // "" for smOther
const char* subTypeName(TShortCutSubType type);   // "" for sbOther
TShortCutMainType shortCutMainTypeOfRow(int row);
TShortCutSubType shortCutSubTypeOfRow(int row);
// The table row of a command (rows 1..266), -1 when the table lacks it.
int shortCutRowOfCommand(uint16_t command);
// The command id of a tool, and the tool of a command (tdPencil5 when none).
uint16_t commandOfToolDetail(TToolDetail detail);
TShortCutSubType subTypeOfToolKind(TToolKind kind);

// The key's name on the keyboard, as menus and the editor show it; "" when
// the key has none.
std::string keyName(uint16_t key);
// "Shift+", "Ctrl+", "Alt+" for the held modifiers, in that order.
std::string shiftStateString(bool shift, bool ctrl, bool alt);
// The modifier prefix and the key name; for Enter, Escape and the modifier
// keys themselves the prefix alone.
std::string shortCutText(uint16_t key, bool shift, bool ctrl, bool alt);
// Whether a key may carry a shortcut at all.
bool checkVirtualKey(uint16_t key);

class CShortCutObj {
public:
    TShortCutMainType FMainType = smOther;
    TShortCutSubType FSubType = sbOther;
    uint16_t FCommand = 0;
    uint16_t FKey = 0; // 0: the command has an entry but no key
    bool FShift = false, FCtrl = false, FAlt = false;
    bool FDeleteFlag = false;

    uint8_t shiftState() const;
    bool sameKey(const CShortCutObj& other) const;
};

class CShortCutMngr {
public:
    // The bindings file is kept in the preset folder.
    explicit CShortCutMngr(const std::string& presetFolder = std::string());

    std::string shortCutPath;
    bool active = false; // the shortcut editor is open
    float FVersion = 1.01f;

    int count() const { return int(m_items.size()); }
    CShortCutObj* getObj(int index) const;
    CShortCutObj* getObjByCommand(uint16_t command) const;
    int insertObj(int index, std::unique_ptr<CShortCutObj> obj);
    int appendObj(std::unique_ptr<CShortCutObj> obj) { return insertObj(count(), std::move(obj)); }
    bool deleteObj(int index);
    void clear() { m_items.clear(); }
    int setData(int index, TShortCutMainType mainType, bool deleteFlag, bool alt, bool ctrl, bool shift,
                uint16_t key, uint16_t command, TShortCutSubType subType);
    void initShortCutAll();
    void copyAll(const CShortCutMngr& source, bool skipDeleted);
    bool setKey(int index, uint16_t key, bool alt, bool ctrl, bool shift);
    uint16_t getCommand(int index) const;
    uint16_t getKey(int index) const;
    void setDeleteFlag(int index, bool flag);
    int getDeleteIndex(int index) const;
    void deleteKey(uint16_t command, uint16_t key, bool keepEntry, bool alt, bool ctrl, bool shift);
    void deleteSameKeys(uint16_t key, bool shift, bool keepEntry, bool alt, bool ctrl);

    bool getCommandFromKey(uint16_t key, bool shift, uint16_t& command, bool alt, bool ctrl) const;
    int getIndex(uint16_t command, uint16_t key, bool alt, bool ctrl, bool shift) const;
    int getIndexOfSameKey(uint16_t key, bool shift, bool alt, bool ctrl) const;
    bool getKey(uint16_t command, uint16_t& key, uint8_t& shiftState) const;
    int getCount(uint16_t key) const;
    bool existMultipleKeys(uint16_t command) const;
    bool checkSameShortCut(uint16_t key, uint8_t shiftState) const;
    uint16_t getKeyByToolDetail(TToolDetail detail) const;
    static TToolDetail getToolDetail(uint16_t command);
    TToolDetail getNextTool(TToolKind kind, TToolDetail detail) const;
    static uint16_t getCommandFromName(std::string_view name);
    static uint16_t getCommandFromName(std::string_view name, TShortCutMainType mainType);

    void setType();
    void makeViewList(CShortCutMngr& target) const;
    // After a file is read: unknown commands go, every command gets an entry.
    void repairAfterLoad();
    // A version 1.0 file left later commands unbound on purpose.
    void upgradeFromV1();

    std::string getKeyString(int index) const;
    std::string getDuplicateString(const CShortCutObj& binding) const;
    TShortCutErrorType checkError(const CShortCutObj& candidate, int index, bool checkFixed,
                                  int& duplicateIndex) const;
    std::string getErrorString(uint16_t key, bool shift, int duplicateIndex, TShortCutErrorType error,
                               bool alt, bool ctrl) const;

    // The bindings file (window-system code): read, repair and report; write.
    void load();
    // Reads path into list and warns as its result code says; the code.
    int32_t load(const std::string& path, CShortCutMngr& list);
    // Writes the file; a failed write is reported and leaves the bindings
    // and the previous file as they were. True when written.
    bool save();
    bool save(const std::string& path, CShortCutMngr& list);
    // The file dialogs of the editor: a chosen file read into target
    // (cleared first), upgraded and repaired; true when a file was read.
    bool doImport(CShortCutMngr& target);
    // This manager written to a chosen file; true when written.
    bool doExport();

private:
    std::vector<std::unique_ptr<CShortCutObj>> m_items;
};

// Result codes of the bindings file.
inline constexpr int32_t SHORTCUT_FILE_OK = 0, SHORTCUT_FILE_UNREADABLE = 9, SHORTCUT_FILE_BAD_ENTRY = 72,
                         SHORTCUT_FILE_NOT_WRITTEN = 8;
// A bindings file lists a few hundred entries in some tens of kilobytes; a
// larger one is refused as unreadable rather than read without end.
inline constexpr int64_t kMaxShortCutFileBytes = int64_t(1) << 20;
// What the markup of a bindings file may hold, far above what the program
// writes (five attributes on an element, an element per binding): a file past
// them is refused as unreadable. The XML reader's time grows with the square
// of an element's attribute count, so that count must be bounded before it
// parses.
inline constexpr int kMaxShortCutAttributes = 64;
inline constexpr int kMaxShortCutElements = 4096;

// Keys that the Alt road may turn into a command: Backspace, Enter, Insert
// and Delete alone belong to the focused control.
bool isShortCutCandidateKey(uint16_t key, bool shift, bool alt, bool ctrl);
// A menu caption with the command's first bound key in its key column: the
// text up to the first tab, a tab, the key text and one NUL that ends the
// text handed to the window system. Unbound commands keep the tab and NUL.
std::string menuCaptionWithKey(const std::string& caption, const CShortCutMngr& keys, uint16_t command);
