/*
 * Checks how a table of commands and a list of key bindings work together. The table fixes the
 * row, group and name of a command. A CShortCutMngr holds entries that tie a command to a key with
 * modifiers, and a command may have several entries or one whose key is 0. Many tests start from
 * the default list, edit it through the manager and read it back by command, key or text; the
 * repair tests fill an empty list the way a loaded file would. Expected ids, rows and counts are
 * written out, so changes to the table or the defaults must be carried into them.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/shortCutManager.h"
#include "platform/VirtualKeys.h"

namespace {

// The state argument combines ssShiftBit, ssCtrlBit and ssAltBit; left out, it means a bare key.
// The object belongs to no list, so checkError can judge a binding before it is stored.
CShortCutObj candidate(TShortCutMainType main, TShortCutSubType sub, uint16_t command, uint16_t key,
                       uint8_t state = 0) {
    CShortCutObj c;
    c.FMainType = main;
    c.FSubType = sub;
    c.FCommand = command;
    c.FKey = key;
    c.FShift = state & ssShiftBit;
    c.FCtrl = state & ssCtrlBit;
    c.FAlt = state & ssAltBit;
    return c;
}

// Each caller gets its own list by value, so the deletions one test makes cannot reach another.
CShortCutMngr defaults() {
    CShortCutMngr m;
    m.initShortCutAll();
    return m;
}

} // namespace

TEST(ShortCutTable, EveryCommandOnceAndTypedByItsRow) {
    std::set<uint16_t> seen;
    // Starts at 1 because row 0 is a placeholder with command 0, the value lookups return for "not
    // found".
    for (int row = 1; row < SHORTCUT_ROWS; ++row) {
        // insert reports false for an id already in the set, so a repeated command fails at its
        // second row.
        EXPECT_TRUE(seen.insert(ShortCutCommands[row].command).second) << row;
        EXPECT_EQ(shortCutRowOfCommand(ShortCutCommands[row].command), row);
    }
    struct Case {
        int row;
        TShortCutMainType main;
        TShortCutSubType sub;
        uint16_t command;
    };
    // Several rows sit in pairs on both sides of a group border: 16 and 17 part file from edit,
    // 185 and 186 menu from tool, 229 and 230 tool from etc. A row inserted in the table shifts
    // the borders after it.
    const Case cases[] = {
        {0, smMenu, sbOther, 0},     {1, smMenu, sbFile, 16},      {16, smMenu, sbFile, 32},
        {17, smMenu, sbEdit, 48},    {155, smMenu, sbView, 237},   {156, smMenu, sbRuler, 1536},
        {185, smMenu, sbHelp, 290},  {186, smTool, sbPencil, 512}, {228, smTool, sbExchange, 816},
        {229, smTool, sbOther, 817}, {230, smEtc, sbOther, 1280},  {266, smEtc, sbOther, 1364},
        {267, smOther, sbOther, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(shortCutMainTypeOfRow(c.row), c.main) << c.row;
        EXPECT_EQ(shortCutSubTypeOfRow(c.row), c.sub) << c.row;
        // Group lookups accept a row past the table and answer smOther, but the array itself must
        // not be read there.
        if (c.row < SHORTCUT_ROWS) {
            EXPECT_EQ(ShortCutCommands[c.row].command, c.command) << c.row;
        }
    }
}

TEST(ShortCutTable, NamesResolveWithinTheirGroup) {
    EXPECT_EQ(CShortCutMngr::getCommandFromName("左右反転"), 68);
    EXPECT_EQ(CShortCutMngr::getCommandFromName("上下反転", smMenu), 69);
    // The same name is a tool (576) and a menu command (171), so only the group argument tells
    // them apart.
    EXPECT_EQ(CShortCutMngr::getCommandFromName("ぼかし", smTool), 576);
    EXPECT_EQ(CShortCutMngr::getCommandFromName("ぼかし", smMenu), 171);
    EXPECT_EQ(CShortCutMngr::getCommandFromName("表示をリセット", smMenu), 0);
    EXPECT_EQ(CShortCutMngr::getCommandFromName("", smMenu), 0);
    EXPECT_EQ(CShortCutMngr::getCommandFromName(""), 0);
    EXPECT_EQ(CShortCutMngr::getCommandFromName("鉛筆", smOther), 0);
}

TEST(ShortCutTable, OlderFileCommandList) {
    const auto& v1 = shortCutCommandsV1();
    EXPECT_EQ(v1.size(), 254u);
    std::set<uint16_t> ids(v1.begin(), v1.end());
    // The older list is no plain subset of the table: it lacks 62 and 817, which the table has,
    // yet holds 27, which the table does not.
    for (uint16_t gone : {62, 111, 239, 240, 275, 291, 817, 1358, 1359, 1365, 1372, 1374})
        EXPECT_EQ(ids.count(gone), 0u) << gone;
    for (uint16_t added : {27, 189, 193, 288}) EXPECT_EQ(ids.count(added), 1u) << added;
    // The help group reads 288, 289, 290.
    auto at = std::find(v1.begin(), v1.end(), 288);
    // Stops the test here if 288 is absent, since the next lines read past the found position.
    ASSERT_NE(at, v1.end());
    EXPECT_EQ(*(at + 1), 289);
    EXPECT_EQ(*(at + 2), 290);
}

TEST(ShortCutTable, ToolDetailsAndCommands) {
    for (int d = 0; d <= tdZoom; ++d) {
        uint16_t command = commandOfToolDetail(TToolDetail(d));
        // Tool rows begin at 186, so a detail that mapped to a menu command would fail here.
        EXPECT_GT(shortCutRowOfCommand(command), 185) << d;
        if (d != tdGrabberRotation) {
            EXPECT_EQ(CShortCutMngr::getToolDetail(command), TToolDetail(d));
        }
    }
    EXPECT_EQ(CShortCutMngr::getToolDetail(784), tdGrabberPosition);
    // A file command also yields tdPencil5, so that answer alone does not prove that a command is
    // a tool.
    EXPECT_EQ(CShortCutMngr::getToolDetail(16), tdPencil5);
}

TEST(ShortCutDefaults, ListInOrder) {
    CShortCutMngr m = defaults();
    ASSERT_EQ(m.count(), 139);
    EXPECT_EQ(m.getCommand(0), 16);
    EXPECT_EQ(m.getKeyString(0), "Ctrl+N");
    EXPECT_EQ(m.getCommand(138), 1364);
    EXPECT_EQ(m.getKeyString(138), "Shift+Ctrl+Alt+N");
    uint16_t command = 0;
    ASSERT_TRUE(m.getCommandFromKey(vk::BACK, false, command, false, false));
    EXPECT_EQ(command, 55);
    ASSERT_TRUE(m.getCommandFromKey('Z', false, command, false, true));
    EXPECT_EQ(command, 48);
    // A failed lookup also clears the output: command still held 48 from the call before and must
    // now be 0.
    EXPECT_FALSE(m.getCommandFromKey('Z', true, command, false, true));
    EXPECT_EQ(command, 0);
    EXPECT_TRUE(m.existMultipleKeys(208));
    EXPECT_FALSE(m.existMultipleKeys(16));
    EXPECT_EQ(m.getKeyByToolDetail(tdSeedEraser), 'S');
    // Key 0 means the tool has no binding.
    EXPECT_EQ(m.getKeyByToolDetail(tdZoom), 0);
}

TEST(ShortCutBindings, ModifierKeysAreRefused) {
    CShortCutMngr m;
    for (uint16_t key : {vk::SHIFT, vk::CONTROL, vk::MENU})
        EXPECT_EQ(m.setData(0, smMenu, false, false, true, false, key, 16, sbFile), -1);
    EXPECT_EQ(m.count(), 0);
    // An index equal to the count appends and a larger one is refused. With an empty list, 1 fails
    // and 0 on the next line succeeds.
    EXPECT_EQ(m.setData(1, smMenu, false, false, true, false, 'N', 16, sbFile), -1); // past the end
    EXPECT_EQ(m.setData(0, smMenu, false, false, true, false, 'N', 16, sbFile), 0);
    EXPECT_FALSE(m.setKey(0, vk::SHIFT, false, false, false));
    EXPECT_EQ(m.getKey(0), 'N');
    EXPECT_EQ(m.getKey(5), 0);
    EXPECT_FALSE(m.deleteObj(1));
}

TEST(ShortCutBindings, DeleteKeepsOrDropsTheEntry) {
    CShortCutMngr m = defaults();
    const int before = m.count();
    // The true flag keeps the entry and only clears its key, so the count stays and the entry is
    // then found under key 0. F1 + 4 is F5.
    m.deleteKey(208, vk::F1 + 4, true, false, false, false);
    EXPECT_EQ(m.count(), before);
    EXPECT_EQ(m.getIndex(208, 0, false, false, false), 2 + m.getIndex(208, vk::ADD, false, true, false));
    m.deleteSameKeys('A', false, false, false, false); // the three pencils
    EXPECT_EQ(m.count(), before - 3);
    CShortCutMngr copy;
    m.setDeleteFlag(0, true);
    EXPECT_EQ(m.getDeleteIndex(0), 1);
    // With true, copyAll leaves out marked entries. Marking alone removes nothing from m, so the
    // copy is exactly one shorter.
    copy.copyAll(m, true);
    EXPECT_EQ(copy.count(), m.count() - 1);
    EXPECT_FALSE(copy.getObj(0)->FDeleteFlag);
}

TEST(ShortCutRules, CheckErrorCases) {
    CShortCutMngr m = defaults();
    // getIndex takes its modifiers as Alt, Ctrl, Shift, whereas shortCutText takes Shift, Ctrl,
    // Alt; swapping them compiles without complaint.
    const int pencil4 = m.getIndex(513, 'A', false, false, false);
    const int undo = m.getIndex(48, 'Z', false, true, false);
    const int pause = m.getIndex(225, vk::RETURN, false, false, false);
    struct Case {
        const char* what;
        CShortCutObj c;
        int index;
        bool checkFixed;
        TShortCutErrorType want;
    };
    // The cases also pin which rule wins. Bare F5 is already bound, so a menu command gets
    // seDuplication, but a tool gets seNotToolCombination because the combination rule is applied
    // first. Sharing depends on the sub type: pencil-4 may use the pencil's A, the eraser may not.
    const Case cases[] = {
        {"Enter on the pause key", candidate(smMenu, sbView, 225, vk::RETURN), pause, true, seFixed},
        {"pause key without the fixed check", candidate(smMenu, sbView, 225, vk::RETURN), pause, false,
         seNone},
        {"arrow", candidate(smMenu, sbEdit, 48, vk::LEFT, ssCtrlBit), undo, true, seNotUseKey},
        {"space", candidate(smTool, sbPencil, 512, vk::SPACE), 0, true, seNotUseKey},
        {"keypad decimal", candidate(smMenu, sbEdit, 48, vk::DECIMAL, ssCtrlBit), undo, true, seNotUseKey},
        {"F13", candidate(smMenu, sbEdit, 48, vk::F1 + 12), undo, true, seNotUseKey},
        {"tool on Shift+A", candidate(smTool, sbPencil, 512, 'A', ssShiftBit), 0, true, seNotToolCombination},
        {"tool on Ctrl+A", candidate(smTool, sbPencil, 512, 'A', ssCtrlBit), 0, true, seNotToolCombination},
        {"tool on F5", candidate(smTool, sbPencil, 512, vk::F1 + 4), 0, true, seNotToolCombination},
        {"menu on Shift+A", candidate(smMenu, sbFile, 24, 'A', ssShiftBit), 0, true, seToolChange},
        {"other on Shift+B", candidate(smEtc, sbOther, 1372, 'B', ssShiftBit), 0, true, seToolChange},
        {"menu on bare A", candidate(smMenu, sbFile, 24, 'A'), 0, true, seNotMenuCombination},
        {"menu on bare F4", candidate(smMenu, sbFile, 24, vk::F1 + 3), 0, true, seNone},
        {"menu on bare Delete", candidate(smMenu, sbFile, 24, vk::DELETE_), 0, true, seDuplication},
        {"menu on bare F5", candidate(smMenu, sbFile, 24, vk::F1 + 4), 0, true, seDuplication},
        {"pencil-4 on pencil's A", candidate(smTool, sbPencil, 513, 'A'), pencil4, true, seNone},
        {"eraser on pencil's A", candidate(smTool, sbEraser, 528, 'A'), 3, true, seDuplication},
        {"undo again on Ctrl+Z", candidate(smMenu, sbEdit, 48, 'Z', ssCtrlBit), undo, true, seSameGroup},
        {"Escape is never a duplicate", candidate(smMenu, sbEdit, 48, vk::ESCAPE), undo, true, seNone},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so finding 0 afterwards proves that checkError wrote
        // it even without a duplicate.
        int dup = -5;
        EXPECT_EQ(m.checkError(c.c, c.index, c.checkFixed, dup), c.want) << c.what;
        if (c.want == seDuplication || c.want == seSameGroup) {
            EXPECT_TRUE(m.getObj(dup)->sameKey(c.c)) << c.what;
        } else {
            EXPECT_EQ(dup, 0) << c.what;
        }
    }
}

TEST(ShortCutRules, MessagesNameTheKeyAndThePlace) {
    CShortCutMngr m = defaults();
    int dup = 0;
    CShortCutObj eraser = candidate(smTool, sbEraser, 528, 'A');
    // Must run first: it sets dup, the index from which the following texts take the place of the
    // conflict.
    ASSERT_EQ(m.checkError(eraser, 3, true, dup), seDuplication);
    EXPECT_EQ(m.getDuplicateString(*m.getObj(dup)), "[ツール] - [鉛筆]");
    EXPECT_EQ(m.getErrorString('A', false, dup, seDuplication, false, false),
              "A は既に使用されています。\r\n\r\n重複先：\r\n[ツール] - [鉛筆]");
    EXPECT_EQ(m.getDuplicateString(*m.getObj(0)), "[メニュー] - [ファイル] - [新規作成]");
    // A menu name that repeats elsewhere is taken from its own group.
    CShortCutObj layerFlip = candidate(smMenu, sbLayer, 96, 'A');
    EXPECT_EQ(m.getDuplicateString(layerFlip), "[メニュー] - [レイヤ] - [左右反転]");
    EXPECT_EQ(m.getErrorString('Z', false, 0, seSameGroup, false, true),
              "Ctrl+Z は同じコマンドで既に使用されています。");
    EXPECT_EQ(m.getErrorString(vk::ADD, true, 0, seNotToolCombination, true, true),
              "Shift+Ctrl+Alt+Num + は無効です。\r\nツールのショートカットはA～Zのみ使用可能です。");
    EXPECT_EQ(m.getErrorString(0xFF, false, 0, seNotUseKey, false, false), ""); // a key without a name
}

TEST(ShortCutTexts, PrefixOrderAndBareKeys) {
    EXPECT_EQ(shortCutText('S', true, true, false), "Shift+Ctrl+S");
    // shortCutText has no name for Enter here and leaves the bare prefix, while getKeyString below
    // does spell out Enter.
    EXPECT_EQ(shortCutText(vk::RETURN, false, true, false), "Ctrl+");
    EXPECT_EQ(shortCutText(vk::ESCAPE, false, false, false), "");
    EXPECT_EQ(shortCutText(vk::OEM_6, false, false, true), "Alt+]");
    EXPECT_EQ(shiftStateString(true, true, true), "Shift+Ctrl+Alt+");
    CShortCutMngr m = defaults();
    EXPECT_EQ(m.getKeyString(m.getIndex(237, vk::RETURN, false, true, true)), "Shift+Ctrl+Enter");
    // Clearing the key must clear the modifiers from the text as well, or "Ctrl+" would remain.
    m.deleteKey(16, 'N', true, false, true, false);
    EXPECT_EQ(m.getKeyString(0), "");
}

TEST(ShortCutCycling, ToolsSharingAKeyTakeTurns) {
    CShortCutMngr m = defaults();
    TToolDetail d = tdPencil5;
    std::vector<TToolDetail> seen;
    // Each result is fed back as the current tool, so three calls walk the ring 5, 4, 3 and return
    // to 5.
    for (int i = 0; i < 3; ++i) seen.push_back(d = m.getNextTool(tkPencil, d));
    EXPECT_EQ(seen, (std::vector<TToolDetail>{tdPencil4, tdPencil3, tdPencil5}));

    // Only pencil keeps 'A': the tool stays.
    m.deleteKey(513, 'A', true, false, false, false);
    m.deleteKey(514, 'A', true, false, false, false);
    EXPECT_EQ(m.getNextTool(tkPencil, tdPencil5), tdPencil5);
    EXPECT_EQ(m.getNextTool(tkMagicWand, tdMagicWand), tdMagicWand);
    // Without bindings there is no key to share, and the current tool comes back.
    CShortCutMngr empty;
    EXPECT_EQ(empty.getNextTool(tkEraser, tdEraser4), tdEraser4);
}

TEST(ShortCutRepair, UnknownCommandsGoAndEveryCommandGetsAnEntry) {
    CShortCutMngr m;
    m.setData(0, smOther, false, false, true, false, 'N', 27, sbOther);    // not in the table
    m.setData(1, smOther, false, false, true, false, 'Q', 16, sbOther);    // new document moved to Ctrl+Q
    m.setData(2, smOther, false, false, false, false, 'Z', 1372, sbOther); // a key nobody had
    // Drops entries whose command is unknown, then adds one entry for each missing command, with
    // its default key only if that key is still free.
    m.repairAfterLoad();
    EXPECT_EQ(m.getIndex(27, 'N', false, true, false), -1);
    for (int row = 1; row < SHORTCUT_ROWS; ++row)
        EXPECT_NE(m.getObjByCommand(ShortCutCommands[row].command), nullptr) << row;
    // Quit's default Ctrl+Q is taken, so quit gets an entry without a key.
    EXPECT_EQ(m.getObjByCommand(32)->FKey, 0);
    EXPECT_EQ(m.getObjByCommand(18)->FKey, 'O');
    EXPECT_EQ(m.getObjByCommand(18)->FMainType, smOther);
    EXPECT_EQ(m.count(), SHORTCUT_ROWS - 1);
    // The entries were loaded as smOther and repair leaves them so; setType fills in both groups
    // from the table.
    m.setType();
    EXPECT_EQ(m.getObjByCommand(18)->FSubType, sbFile);
    EXPECT_EQ(m.getObjByCommand(817)->FMainType, smTool);
    EXPECT_EQ(m.getObjByCommand(817)->FSubType, sbOther);
}

TEST(ShortCutRepair, OlderFilesKeepLaterCommandsUnbound) {
    CShortCutMngr m;
    m.setData(0, smOther, false, false, false, false, vk::DELETE_, 55, sbOther);
    // Has to run before repairAfterLoad, which by itself hands out free default keys, as 18 gets O
    // in the test above. Afterwards 16 keeps an entry without a key.
    m.upgradeFromV1();
    m.repairAfterLoad();
    EXPECT_GE(m.getIndex(55, vk::BACK, false, false, false), 0);
    EXPECT_EQ(m.getObjByCommand(16)->FKey, 0);          // known to the old file: stays unbound
    EXPECT_EQ(m.getObjByCommand(62)->FKey, vk::INSERT); // newer: its default
}

TEST(ShortCutViewList, TableOrderWithAnEntryPerRow) {
    CShortCutMngr m = defaults(), view;
    m.makeViewList(view);
    // The 139 default entries cover 132 commands, as some have several keys; each remaining
    // command adds one entry.
    EXPECT_EQ(view.count(), 139 + (SHORTCUT_ROWS - 1) - 132); // 132 commands have defaults
    EXPECT_EQ(view.getCommand(0), 16);
    int last = 0;
    for (int i = 0; i < view.count(); ++i) {
        int row = shortCutRowOfCommand(view.getCommand(i));
        // Equal rows are allowed, since a command with several keys fills neighbouring entries.
        EXPECT_GE(row, last);
        last = row;
    }
}

TEST(ShortCutDispatch, CandidateKeysAndCaptions) {
    for (uint16_t key : {vk::BACK, vk::RETURN, vk::INSERT, vk::DELETE_}) {
        EXPECT_FALSE(isShortCutCandidateKey(key, false, false, false)) << key;
        EXPECT_TRUE(isShortCutCandidateKey(key, false, true, false)) << key;
    }
    EXPECT_TRUE(isShortCutCandidateKey(vk::F1 + 9, false, false, false));
    CShortCutMngr m = defaults();
    using namespace std::string_literals;
    // Text after the tab is replaced, not extended. The s suffix keeps the trailing \0 in the
    // expected string; a plain literal would end before it.
    EXPECT_EQ(menuCaptionWithKey("拡大表示(&I)\told", m, 208), "拡大表示(&I)\tCtrl+Num +\0"s);
    EXPECT_EQ(menuCaptionWithKey("復帰", m, 24), "復帰\t\0"s);
    EXPECT_EQ(menuCaptionWithKey("x", m, 0), "x\t\0"s);
}
