/*
 * Keeps an ordered list of key bindings and searches it from the front, from key to command and
 * from command to key. A command may own several entries, and one with key 0 stands for a command
 * without a key, so list order decides which binding is found first. The built-in table becomes
 * one shared manager from which resets and repairs copy. On a version 1.0 list upgradeFromV1 has
 * to run before repairAfterLoad; setType fills in missing groups from the command table. A
 * candidate passes through checkError, whose code and duplicate index getErrorString turns into
 * text.
 */
#include "app/shortCutManager.h"

#include <algorithm>
#include <iterator>

#include "platform/VirtualKeys.h"

namespace {

bool isModifierKey(uint16_t key) {
    return key == vk::SHIFT || key == vk::CONTROL || key == vk::MENU;
}

// Keys that are never checked against the group rules or for duplicates: the
// playback keys and the bare modifiers the editor sees while keys are held.
bool isFreeKey(uint16_t key) {
    // Enter has to be exempt: the defaults bind it without modifiers to menu command 225, which
    // the menu rule in checkError would otherwise refuse.
    return key == vk::RETURN || isModifierKey(key) || key == vk::ESCAPE;
}

bool isLetter(uint16_t key) {
    return key >= 'A' && key <= 'Z';
}

struct DefaultKey {
    uint16_t command;
    uint16_t key;
    uint8_t shiftState; // ssShiftBit | ssAltBit | ssCtrlBit
};
struct DefaultGroup {
    TShortCutMainType mainType;
    TShortCutSubType subType;
    std::vector<DefaultKey> keys;
};

constexpr uint8_t S = ssShiftBit, A = ssAltBit, C = ssCtrlBit;

// Row order is behaviour here. getNextTool steps through a tool group in this order, and a
// command's first row is the key that lookups by command return: Delete for 55, with Backspace
// second. Function keys are offsets from F1, so vk::F1 + 4 is F5.
const std::vector<DefaultGroup>& defaultGroups() {
    static const std::vector<DefaultGroup> groups = {
        {smMenu,
         sbFile,
         {{16, 'N', C},
          {17, 'V', S | C},
          {18, 'O', C},
          {19, 'O', C | A},
          {20, 'W', C},
          {21, 'S', C},
          {22, 'S', S | C},
          {23, 'S', C | A},
          {28, 'P', S | C},
          {29, 'P', C},
          {30, 'P', C | A},
          {32, 'Q', C}}},
        {smMenu,
         sbEdit,
         {{48, 'Z', C},
          {49, 'Y', C},
          {50, 'X', C},
          {51, 'C', C},
          {52, 'C', S | C},
          {53, 'V', C},
          {54, vk::INSERT, 0},
          {62, vk::INSERT, S},
          {55, vk::DELETE_, 0},
          {55, vk::BACK, 0},
          {61, 'K', C}}},
        {smMenu, sbImage, {{64, 'C', C | A}, {66, 'I', C | A}, {68, 'R', C}}},
        {smMenu,
         sbLayer,
         {{80, 'N', S | C},
          {83, 'J', C},
          {84, 'J', S | C},
          {85, 'G', S | C},
          {93, 'E', C},
          {94, 'E', S | C},
          {103, 'T', C}}},
        {smMenu, sbSelect, {{128, 'A', C}, {129, 'D', C}, {130, 'I', S | C}}},
        {smMenu,
         sbFilter,
         {{160, 'F', C}, {161, 'L', C}, {162, 'B', C}, {164, 'U', C}, {165, 'U', S | C}, {166, 'I', C}}},
        {smMenu,
         sbView,
         {{208, vk::ADD, C},
          {208, vk::OEM_PLUS, C},
          {208, vk::F1 + 4, 0},
          {209, vk::SUBTRACT, C},
          {209, vk::OEM_MINUS, C},
          {209, vk::F1 + 5, 0},
          {210, vk::F1 + 6, 0},
          {239, vk::F1 + 11, 0},
          {240, vk::F1 + 10, 0},
          {211, vk::F1 + 7, 0},
          {217, vk::F1 + 9, 0},
          {221, 'H', C},
          {222, vk::F1 + 8, 0},
          {223, vk::OEM_1, C},
          {225, vk::RETURN, 0},
          {226, vk::RETURN, C},
          {237, vk::RETURN, S | C}}},
        {smMenu,
         sbWindow,
         {{261, '0', C},
          {262, '1', C},
          {263, '2', C},
          {264, '3', C},
          {265, '4', C},
          {266, '5', C},
          {267, '6', C},
          {268, '7', C},
          {269, '8', C},
          {270, '9', C}}},
        {smMenu, sbHelp, {{291, vk::F1, 0}}},
        {smTool, sbPencil, {{512, 'A', 0}, {513, 'A', 0}, {514, 'A', 0}}},
        {smTool, sbEraser, {{528, 'S', 0}, {531, 'S', 0}, {529, 'S', 0}, {530, 'S', 0}}},
        {smTool, sbWaterColor, {{544, 'D', 0}, {545, 'D', 0}, {547, 'D', 0}}},
        {smTool, sbAirBrush, {{560, 'F', 0}, {561, 'F', 0}, {562, 'F', 0}}},
        {smTool, sbBlur, {{576, 'G', 0}, {592, 'G', 0}, {608, 'G', 0}, {577, 'G', 0}, {593, 'G', 0}}},
        {smTool, sbBurn, {{624, 'H', 0}, {640, 'H', 0}, {625, 'H', 0}, {641, 'H', 0}}},
        {smTool, sbFillRect, {{656, 'P', 0}, {657, 'P', 0}, {658, 'P', 0}, {659, 'P', 0}}},
        {smTool, sbFill, {{672, 'K', 0}, {673, 'K', 0}}},
        {smTool, sbSelectRect, {{688, 'M', 0}, {689, 'M', 0}, {690, 'M', 0}, {691, 'M', 0}}},
        {smTool, sbMagicWand, {{704, 'W', 0}}},
        {smTool, sbMoveLayer, {{720, 'V', 0}, {721, 'V', 0}}},
        {smTool, sbType, {{736, 'T', 0}, {737, 'T', 0}}},
        {smTool, sbCrop, {{752, 'C', 0}}},
        {smTool, sbSpuit, {{768, 'I', 0}}},
        {smTool, sbExchange, {{816, 'X', 0}}},
        {smEtc,
         sbOther,
         {{1280, 'F', C | A},
          {1312, vk::F1 + 5, S | C},
          {1313, vk::F1 + 5, C},
          {1328, vk::ADD, C | A},
          {1328, vk::OEM_PLUS, C | A},
          {1329, vk::SUBTRACT, C | A},
          {1329, vk::OEM_MINUS, C | A},
          {1330, vk::INSERT, C},
          {1344, '1', 0},
          {1345, '2', 0},
          {1346, '3', 0},
          {1347, '4', 0},
          {1348, '5', 0},
          {1349, '6', 0},
          {1350, '7', 0},
          {1351, '8', 0},
          {1352, '9', 0},
          {1353, '0', 0},
          {1354, 'E', 0},
          {1355, 'R', 0},
          {1356, vk::OEM_6, 0},
          {1357, vk::OEM_4, 0},
          {1373, vk::OEM_6, S},
          {1374, vk::OEM_4, S},
          {1360, vk::OEM_6, C},
          {1361, vk::OEM_4, C},
          {1362, vk::OEM_6, A},
          {1363, vk::OEM_4, A},
          {1364, 'N', S | C | A}}},
    };
    return groups;
}

// The built-in bindings, one manager built once and read only.
const CShortCutMngr& defaultShortCuts() {
    // Callers must copy entries rather than change them: getObj hands out a writable pointer even
    // on a const manager, and a change would show up in later resets.
    static const CShortCutMngr defaults = [] {
        // m.count() as the index makes each setData an append, which keeps table order. The bit
        // tests become flags: S | C is 5, so 5 & 2 gives no Alt, 5 & 4 gives Ctrl and 5 & 1 gives
        // Shift.
        CShortCutMngr m;
        for (const DefaultGroup& g : defaultGroups())
            for (const DefaultKey& d : g.keys)
                m.setData(m.count(), g.mainType, false, d.shiftState & A, d.shiftState & C, d.shiftState & S,
                          d.key, d.command, g.subType);
        return m;
    }();
    return defaults;
}

// The entry has key 0 and stays untyped. It makes the command count as present for
// getObjByCommand, which keeps repairAfterLoad from handing out a default key.
std::unique_ptr<CShortCutObj> unbound(uint16_t command) {
    auto obj = std::make_unique<CShortCutObj>();
    obj->FCommand = command;
    return obj;
}

// The table rows that name a command within a shown group.
bool groupRows(TShortCutMainType mainType, TShortCutSubType subType, int& first, int& last) {
    // Menu groups are found by testing each row; tools and the rest return their whole main range
    // and ignore subType. The bounds are inclusive and must not be used after a false result.
    if (mainType == smMenu && subType <= sbHelp) {
        first = last = -1;
        for (int row = 1; row < SHORTCUT_ROWS; ++row)
            if (shortCutSubTypeOfRow(row) == subType) {
                if (first < 0) first = row;
                last = row;
            }
        return first > 0;
    }
    if (mainType == smTool) {
        // These bounds repeat kMainRanges of the command table: 186 + 44 - 1 = 229 and 230 + 37 -
        // 1 = 266. getCommandFromName holds a third copy, so all three change together.
        first = 186, last = 229;
        return true;
    }
    if (mainType == smEtc) {
        first = 230, last = 266;
        return true;
    }
    return false;
}

std::string commandNameInGroup(TShortCutMainType mainType, TShortCutSubType subType, uint16_t command) {
    int first = 0, last = -1;
    if (!groupRows(mainType, subType, first, last)) return std::string();
    for (int row = first; row <= last; ++row)
        if (ShortCutCommands[row].command == command) return ShortCutCommands[row].value;
    return std::string();
}

// Fills the leftmost placeholder only, so a text with two takes two calls in reading order.
std::string replaceFirst(std::string text, const std::string& value) {
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

} // namespace

uint8_t CShortCutObj::shiftState() const {
    return uint8_t((FShift ? ssShiftBit : 0) | (FAlt ? ssAltBit : 0) | (FCtrl ? ssCtrlBit : 0));
}

bool CShortCutObj::sameKey(const CShortCutObj& o) const {
    return FKey == o.FKey && FShift == o.FShift && FCtrl == o.FCtrl && FAlt == o.FAlt;
}

CShortCutMngr::CShortCutMngr(const std::string& presetFolder) {
    if (presetFolder.empty()) return;
    shortCutPath = presetFolder;
    if (shortCutPath.back() != '/') shortCutPath += '/';
    shortCutPath += "keyConfig.qsl";
}

// The list keeps ownership. The pointer survives insertions, which move just the unique_ptr, but
// not the erasing of its entry, clear or copyAll. An index out of range, such as the -1 of a
// failed search, gives null.
CShortCutObj* CShortCutMngr::getObj(int index) const {
    return index >= 0 && index < count() ? m_items[size_t(index)].get() : nullptr;
}

CShortCutObj* CShortCutMngr::getObjByCommand(uint16_t command) const {
    for (const auto& obj : m_items)
        if (obj->FCommand == command) return obj.get();
    return nullptr;
}

// index may equal count(), which appends. Entries from index on move up by one, so indices held
// elsewhere go stale. A refused object is destroyed.
int CShortCutMngr::insertObj(int index, std::unique_ptr<CShortCutObj> obj) {
    if (!obj || index < 0 || index > count()) return -1;
    m_items.insert(m_items.begin() + index, std::move(obj));
    return index;
}

bool CShortCutMngr::deleteObj(int index) {
    if (!getObj(index)) return false;
    m_items.erase(m_items.begin() + index);
    return true;
}

int CShortCutMngr::setData(int index, TShortCutMainType mainType, bool deleteFlag, bool alt, bool ctrl,
                           bool shift, uint16_t key, uint16_t command, TShortCutSubType subType) {
    // A modifier alone is refused as a key and the list stays as it was. Key 0 passes and makes a
    // keyless entry.
    if (isModifierKey(key)) return -1;
    auto obj = std::make_unique<CShortCutObj>();
    obj->FMainType = mainType;
    obj->FSubType = subType;
    obj->FCommand = command;
    obj->FKey = key;
    obj->FShift = shift;
    obj->FCtrl = ctrl;
    obj->FAlt = alt;
    obj->FDeleteFlag = deleteFlag;
    return insertObj(index, std::move(obj));
}

void CShortCutMngr::initShortCutAll() {
    copyAll(defaultShortCuts(), false);
}

void CShortCutMngr::copyAll(const CShortCutMngr& source, bool skipDeleted) {
    // The list is cleared before copying, so a copy onto itself would lose every entry.
    if (&source == this) return;
    m_items.clear();
    for (const auto& obj : source.m_items) {
        if (skipDeleted && obj->FDeleteFlag) continue;
        auto copy = std::make_unique<CShortCutObj>(*obj);
        // With skipDeleted false, flagged entries come along and lose their mark. The target's
        // path, version and active flag stay as they are.
        copy->FDeleteFlag = false;
        m_items.push_back(std::move(copy));
    }
}

bool CShortCutMngr::setKey(int index, uint16_t key, bool alt, bool ctrl, bool shift) {
    CShortCutObj* obj = getObj(index);
    if (!obj || isModifierKey(key)) return false;
    obj->FKey = key;
    obj->FAlt = alt;
    obj->FCtrl = ctrl;
    obj->FShift = shift;
    obj->FDeleteFlag = false;
    return true;
}

uint16_t CShortCutMngr::getCommand(int index) const {
    CShortCutObj* obj = getObj(index);
    return obj ? obj->FCommand : 0;
}

uint16_t CShortCutMngr::getKey(int index) const {
    CShortCutObj* obj = getObj(index);
    return obj ? obj->FKey : 0;
}

void CShortCutMngr::setDeleteFlag(int index, bool flag) {
    if (CShortCutObj* obj = getObj(index)) obj->FDeleteFlag = flag;
}

// Finds the first entry at or after index that is not marked deleted. A negative start counts as
// 0, and -1 means nothing unmarked is left.
int CShortCutMngr::getDeleteIndex(int index) const {
    for (int i = std::max(index, 0); i < count(); ++i)
        if (!m_items[size_t(i)]->FDeleteFlag) return i;
    return -1;
}

void CShortCutMngr::deleteKey(uint16_t command, uint16_t key, bool keepEntry, bool alt, bool ctrl,
                              bool shift) {
    // Changes one entry at most, the last match. After deleteObj the reference o is dead, so the
    // loop has to end there. With keepEntry the command stays listed with key 0.
    for (int i = count() - 1; i >= 0; --i) {
        CShortCutObj& o = *m_items[size_t(i)];
        if (o.FCommand != command || o.FKey != key || o.FAlt != alt || o.FCtrl != ctrl || o.FShift != shift)
            continue;
        if (keepEntry)
            o.FKey = 0, o.FAlt = o.FCtrl = o.FShift = false;
        else
            deleteObj(i);
        return;
    }
}

// Takes the combination from every entry that holds it. The backward walk matters: erasing index i
// shifts just the entries above i, which have been visited already, so none is skipped.
void CShortCutMngr::deleteSameKeys(uint16_t key, bool shift, bool keepEntry, bool alt, bool ctrl) {
    for (int i = count() - 1; i >= 0; --i) {
        CShortCutObj& o = *m_items[size_t(i)];
        if (o.FKey != key || o.FAlt != alt || o.FCtrl != ctrl || o.FShift != shift) continue;
        if (keepEntry)
            o.FKey = 0, o.FAlt = o.FCtrl = o.FShift = false;
        else
            deleteObj(i);
    }
}

bool CShortCutMngr::getCommandFromKey(uint16_t key, bool shift, uint16_t& command, bool alt,
                                      bool ctrl) const {
    int i = getIndexOfSameKey(key, shift, alt, ctrl);
    command = getCommand(i);
    return i >= 0;
}

int CShortCutMngr::getIndex(uint16_t command, uint16_t key, bool alt, bool ctrl, bool shift) const {
    for (int i = 0; i < count(); ++i) {
        const CShortCutObj& o = *m_items[size_t(i)];
        if (o.FCommand == command && o.FKey == key && o.FAlt == alt && o.FCtrl == ctrl && o.FShift == shift)
            return i;
    }
    return -1;
}

// The modifiers come as shift, alt, ctrl here but as alt, ctrl, shift in getIndex and setKey; all
// are plain bools, so a swap still compiles. Key 0 without modifiers matches a keyless entry, and
// flagged entries match too.
int CShortCutMngr::getIndexOfSameKey(uint16_t key, bool shift, bool alt, bool ctrl) const {
    for (int i = 0; i < count(); ++i) {
        const CShortCutObj& o = *m_items[size_t(i)];
        if (o.FKey == key && o.FAlt == alt && o.FCtrl == ctrl && o.FShift == shift) return i;
    }
    return -1;
}

// True with key 0 means an entry without a key; false means no entry. Only the first binding is
// reported: with the defaults, 208 gives Ctrl with the numpad plus and not F5.
bool CShortCutMngr::getKey(uint16_t command, uint16_t& key, uint8_t& shiftState) const {
    const CShortCutObj* obj = getObjByCommand(command);
    key = obj ? obj->FKey : 0;
    shiftState = obj ? obj->shiftState() : 0;
    return obj != nullptr;
}

int CShortCutMngr::getCount(uint16_t key) const {
    return int(std::count_if(m_items.begin(), m_items.end(), [&](const auto& o) { return o->FKey == key; }));
}

bool CShortCutMngr::existMultipleKeys(uint16_t command) const {
    return std::count_if(m_items.begin(), m_items.end(),
                         [&](const auto& o) { return o->FCommand == command; }) >= 2;
}

bool CShortCutMngr::checkSameShortCut(uint16_t key, uint8_t shiftState) const {
    return getIndexOfSameKey(key, shiftState & ssShiftBit, shiftState & ssAltBit, shiftState & ssCtrlBit) >=
           0;
}

uint16_t CShortCutMngr::getKeyByToolDetail(TToolDetail detail) const {
    const CShortCutObj* obj = getObjByCommand(commandOfToolDetail(detail));
    return obj ? obj->FKey : 0;
}

// Inverts commandOfToolDetail by trying details in order, so the lowest wins where two share a
// command. A result of tdPencil5 does not prove that the command is a tool.
TToolDetail CShortCutMngr::getToolDetail(uint16_t command) {
    for (int d = 0; d <= tdZoom; ++d)
        if (commandOfToolDetail(TToolDetail(d)) == command) return TToolDetail(d);
    return tdPencil5;
}

// Steps to the next tool on the same key, ignoring modifiers. With 512, 513 and 514 all on A, 512
// leads to 513 and 514 wraps to 512; once 513 has another key, 512 leads to 514.
TToolDetail CShortCutMngr::getNextTool(TToolKind kind, TToolDetail detail) const {
    if (m_items.empty()) return detail;
    const TShortCutSubType sub = subTypeOfToolKind(kind);
    const uint16_t current = commandOfToolDetail(detail);
    const CShortCutObj* cur = getObjByCommand(current);
    // The tools of one group lie together in the list as the defaults and the
    // editor leave it; the run is as long as the group has bindings.
    int start = -1, runLength = 0;
    for (int i = 0; i < count(); ++i)
        if (m_items[size_t(i)]->FSubType == sub) {
            if (start < 0) start = i;
            ++runLength;
        }
    if (runLength <= 1 || !cur) return detail;
    std::vector<const CShortCutObj*> sameKey;
    int position = -1;
    for (int i = start; i < start + runLength && i < count(); ++i) {
        const CShortCutObj* o = m_items[size_t(i)].get();
        if (o->FKey != cur->FKey) continue;
        if (o->FCommand == current) position = int(sameKey.size());
        sameKey.push_back(o);
    }
    if (sameKey.size() <= 1) return detail;
    // If the current command was not met in the run, position is still -1 and the sum picks the
    // first tool. The modulo makes the wrap: position 2 of 3 gives 3 % 3 = 0.
    const CShortCutObj* next = sameKey[size_t(position + 1) % sameKey.size()];
    return getToolDetail(next->FCommand);
}

// Names are not unique and the first row wins: 切り抜き gives 65, the image command, though tool 752
// has the same name. Starting at row 1 keeps an empty name from matching the sentinel.
uint16_t CShortCutMngr::getCommandFromName(std::string_view name) {
    for (int row = 1; row < SHORTCUT_ROWS; ++row)
        if (name == ShortCutCommands[row].value) return ShortCutCommands[row].command;
    return 0;
}

uint16_t CShortCutMngr::getCommandFromName(std::string_view name, TShortCutMainType mainType) {
    // Narrowing to one main type separates equal names: with smTool, 切り抜き gives 752. mainType
    // indexes these inclusive bounds, so smOther has to be turned away first.
    static constexpr int first[] = {1, 186, 230}, last[] = {185, 229, 266};
    if (mainType > smEtc) return 0;
    for (int row = first[mainType]; row <= last[mainType]; ++row)
        if (name == ShortCutCommands[row].value) return ShortCutCommands[row].command;
    return 0;
}

void CShortCutMngr::setType() {
    for (const auto& o : m_items) {
        // An entry is left alone only when both types are set; otherwise both come from the
        // command's row. Commands without a row keep the types they have.
        if (o->FMainType != smOther && o->FSubType != sbOther) continue;
        int row = shortCutRowOfCommand(o->FCommand);
        if (row < 0) continue;
        o->FMainType = shortCutMainTypeOfRow(row);
        o->FSubType = shortCutSubTypeOfRow(row);
    }
}

void CShortCutMngr::makeViewList(CShortCutMngr& target) const {
    if (&target == this) return;
    target.clear();
    // Walking the table rather than the list gives the editor's order, with the bindings of one
    // command side by side. A command without an entry gets a keyless one.
    for (int row = 1; row < SHORTCUT_ROWS; ++row) {
        const uint16_t command = ShortCutCommands[row].command;
        const auto mainType = shortCutMainTypeOfRow(row);
        const auto subType = shortCutSubTypeOfRow(row);
        bool any = false;
        for (const auto& o : m_items) {
            if (o->FCommand != command) continue;
            auto copy = std::make_unique<CShortCutObj>(*o);
            if (copy->FMainType == smOther || copy->FSubType == sbOther)
                copy->FMainType = mainType, copy->FSubType = subType;
            target.appendObj(std::move(copy));
            any = true;
        }
        if (!any) {
            auto entry = unbound(command);
            entry->FMainType = mainType;
            entry->FSubType = subType;
            target.appendObj(std::move(entry));
        }
    }
}

void CShortCutMngr::repairAfterLoad() {
    // One pass, so that a file full of unknown commands costs no more than
    // reading it.
    std::erase_if(m_items, [](const std::unique_ptr<CShortCutObj>& o) {
        return shortCutRowOfCommand(o->FCommand) < 0;
    });
    const CShortCutMngr& defaults = defaultShortCuts();
    // The key test also sees entries appended in earlier rounds, so a default is handed out only
    // while its key is free, and the user's own use of it wins. Just the first default returns: a
    // missing 208 gets Ctrl with the numpad plus, without F5.
    for (int row = 1; row < SHORTCUT_ROWS; ++row) {
        const uint16_t command = ShortCutCommands[row].command;
        if (getObjByCommand(command)) continue;
        const CShortCutObj* def = defaults.getObjByCommand(command);
        if (def && getIndexOfSameKey(def->FKey, def->FShift, def->FAlt, def->FCtrl) < 0) {
            auto copy = std::make_unique<CShortCutObj>(*def);
            // Left untyped so that setType, which passes over fully typed entries, assigns the
            // group.
            copy->FMainType = smOther;
            copy->FSubType = sbOther;
            appendObj(std::move(copy));
        } else {
            appendObj(unbound(command));
        }
    }
}

void CShortCutMngr::upgradeFromV1() {
    // An old command that the file left out gets a keyless entry, so the later repair gives it no
    // default key. Ids such as 27 and 288, which have no table row, are added too and dropped
    // again by repairAfterLoad; in the opposite order they would stay in the list.
    for (uint16_t command : shortCutCommandsV1()) {
        if (!getObjByCommand(command)) appendObj(unbound(command));
        // Delete gained Backspace after the first file version.
        if (command == 55 && getIndex(55, vk::BACK, false, false, false) < 0)
            setData(count(), smOther, false, false, false, false, vk::BACK, 55, sbOther);
    }
}

std::string CShortCutMngr::getKeyString(int index) const {
    const CShortCutObj* o = getObj(index);
    // keyName is used directly, so command 226 reads Ctrl+Enter where shortCutText would stop at
    // Ctrl+.
    if (!o || o->FKey == 0) return std::string();
    return shiftStateString(o->FShift, o->FCtrl, o->FAlt) + keyName(o->FKey);
}

// Only menu entries name their subgroup: command 18 reads [メニュー] - [ファイル] - [開く], tool 512 reads
// [ツール] - [鉛筆]. An entry still typed smOther gives empty brackets.
std::string CShortCutMngr::getDuplicateString(const CShortCutObj& b) const {
    const std::string name = commandNameInGroup(b.FMainType, b.FSubType, b.FCommand);
    std::string text = std::string("[") + mainTypeName(b.FMainType) + "] - ";
    if (b.FMainType == smMenu) text += std::string("[") + subTypeName(b.FSubType) + "] - ";
    return text + "[" + name + "]";
}

TShortCutErrorType CShortCutMngr::checkError(const CShortCutObj& c, int index, bool checkFixed,
                                             int& duplicateIndex) const {
    // 0 is also a valid index, so duplicateIndex means something only with seDuplication or
    // seSameGroup. index serves the fixed test alone and is not left out of the duplicate scan.
    duplicateIndex = 0;
    if (checkFixed && getKey(index) == vk::RETURN) return seFixed;
    if (!checkVirtualKey(c.FKey)) return seNotUseKey;

    if (!isFreeKey(c.FKey)) {
        // For a menu command a bare S is refused while a bare F5, Insert or Delete passes; for a
        // tool a bare S passes and Ctrl+S is refused.
        const bool bare = !c.FShift && !c.FCtrl && !c.FAlt;
        if (c.FMainType == smMenu && bare &&
            !((c.FKey >= vk::F1 && c.FKey <= vk::F12) || c.FKey == vk::INSERT || c.FKey == vk::DELETE_))
            return seNotMenuCombination;
        if (c.FMainType == smTool && !(bare && isLetter(c.FKey))) return seNotToolCombination;
        // Tools have returned by now, so this stops Shift with a letter for menu and other
        // commands.
        if (c.FShift && !c.FCtrl && !c.FAlt && isLetter(c.FKey)) return seToolChange;

        for (int i = 0; i < count(); ++i) {
            const CShortCutObj& o = *m_items[size_t(i)];
            // Only entries with the same delete state clash, so one marked deleted does not block
            // a live candidate.
            if (!o.sameKey(c) || o.FDeleteFlag != c.FDeleteFlag) continue;
            // The tools of one group share their key on purpose.
            if (c.FMainType == smTool && o.FSubType == c.FSubType) continue;
            duplicateIndex = i;
            return o.FCommand == c.FCommand ? seSameGroup : seDuplication;
        }
    }
    return seNone;
}

std::string CShortCutMngr::getErrorString(uint16_t key, bool shift, int duplicateIndex,
                                          TShortCutErrorType error, bool alt, bool ctrl) const {
    const std::string name = keyName(key);
    // A key without a name gives an empty text for every error, even those that do not mention the
    // key.
    if (name.empty()) return std::string();
    const std::string keyText = shiftStateString(shift, ctrl, alt) + name;
    switch (error) {
    case seNotUseKey:
        return "押されたキーはショートカットとして使用できません。";
    case seNotMenuCombination:
        return replaceFirst(
            "%s は無効です。\r\nこのキーには Ctrl / Shift / Alt が必要です。\r\nまた、このショート"
            "カットにはファンクションキー / Insert / Delete が使用できます。",
            keyText);
    case seNotToolCombination:
        return replaceFirst("%s は無効です。\r\nツールのショートカットはA～Zのみ使用可能です。", keyText);
    case seDuplication: {
        const CShortCutObj* other = getObj(duplicateIndex);
        // This call uses up the key's placeholder, which leaves the second %s as the leftmost one
        // for the clashing command.
        std::string text = replaceFirst("%s は既に使用されています。\r\n\r\n重複先：\r\n%s", keyText);
        return replaceFirst(text, other ? getDuplicateString(*other) : std::string());
    }
    case seFixed:
        return "このショートカットキーは変更できません。";
    case seSameGroup:
        return replaceFirst("%s は同じコマンドで既に使用されています。", keyText);
    case seToolChange:
        return "Shift + A-Z はツール切り替えで使用されています。";
    default:
        return std::string();
    }
}
