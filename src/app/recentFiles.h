// A short list of file names, most recent first, as the recent-files menu
// and the window list show them, and its form in the settings store: one
// string value per entry named "path" and the entry's index (path0, path1 ...).
//
// Names are compared without regard to letter case, as the file system the
// lists were first kept for did: opening "A.QSI" after "a.qsi" moves the
// entry instead of adding a second one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TRegistryStore;

// True when a and b differ at most in the case of their letters (ASCII,
// Latin-1, Greek, Cyrillic and the full-width Latin letters).
bool sameTextNoCase(const std::string& a, const std::string& b);

// A file name shortened for a menu to at most maxWidth as measure counts:
// the folders after the root give way to "..." from the left, then the name
// stands alone, and when even that is too wide it is cut and ends in "...".
// A width of 0 or less keeps the whole name.
std::string shortenPathForMenu(const std::string& path, int32_t maxWidth,
                               const std::function<int32_t(const std::string&)>& measure);

class TMRUFileList {
public:
    // The longest stored path read back; anything longer is no path of this
    // system and is dropped.
    static constexpr size_t kMaxStoredPath = 4096;

    explicit TMRUFileList(uint8_t maximum = 5) : FMaximum(maximum) {}

    uint8_t maximum() const { return FMaximum; }
    const std::vector<std::string>& items() const { return FMenuItems; }
    int32_t count() const { return int32_t(FMenuItems.size()); }
    // The entry's index, or -1 (letters compared without case).
    int32_t indexOf(const std::string& name) const;

    // A name not yet listed goes in at index (clamped to the list), and the
    // oldest entries fall off while more than the maximum remain; a listed
    // one moves to the top instead.
    void InsertItem(int32_t index, const std::string& name);
    // The same, but a new name is appended at the end.
    void AddItem(const std::string& name);
    void ReplaceItem(const std::string& oldName, const std::string& newName);
    // AddItem for each name, with one change notice at the end.
    void AddStrings(const std::vector<std::string>& names);
    void RemoveItem(const std::string& name);
    void Clear();

    // The entries from the string values of key\subKey: the values named
    // "path" and a decimal index, in the order of their indices, gaps
    // skipped; empty, overlong or repeated names and values of another kind
    // are dropped, and at most the maximum is kept. False when a name is
    // empty; a missing key gives an empty list.
    bool Load(TRegistryStore& store, const std::string& key, const std::string& subKey);
    // Replaces every value of key\subKey by the entries as path0 .. pathN-1.
    bool Save(TRegistryStore& store, const std::string& key, const std::string& subKey) const;

    // Called after every change of the entries (the menu rebuilds on it).
    std::function<void()> OnChange;

private:
    void changed();
    void trim();

    uint8_t FMaximum;
    bool FInhibitUpdate = false;
    std::vector<std::string> FMenuItems;
};
