/*
 * Keeps a bounded list of names without case duplicates, shortens names for display and moves the
 * list to and from the settings store. Every lookup goes through indexOf and so through
 * sameTextNoCase, which makes case folding decide what counts as the same entry. Methods that edit
 * the list end in changed(), which calls OnChange unless a batch is running. Load filters and
 * sorts the stored values before it replaces the list, and Save writes the entries back under
 * fresh indices.
 */
#include "app/recentFiles.h"

#include <algorithm>
#include <utility>

#include "platform/Registry.h"
#include "platform/TextConv.h"

namespace {

// Folds one UTF-16 unit to one unit, so text never changes length. 0xD7 is the multiplication sign
// and 0x3A2 is unassigned, so both stay out of their ranges. Surrogates pass through unchanged.
char16_t foldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);    // Latin-1
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return char16_t(c + 32); // Greek
    if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);               // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);               // Cyrillic with marks
    if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 32);             // full-width Latin
    return c;
}

// The length of the longest prefix of s of at most n bytes that ends on a
// whole UTF-8 character.
size_t wholeCharPrefix(const std::string& s, size_t n) {
    // With n at the full length there is no byte s[n] to test, and the whole string is kept.
    // Otherwise n steps back while s[n] is a continuation byte: a three-byte character cut at 2
    // gives 0.
    n = std::min(n, s.size());
    while (n > 0 && n < s.size() && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

// The index of a value named "path" and up to six decimal digits, or -1.
int32_t storedIndex(const std::string& name) {
    // At most six digits keep the value at 999999 or below, so the sum below cannot overflow.
    if (name.size() < 5 || name.size() > 10 || !sameTextNoCase(name.substr(0, 4), "path")) return -1;
    int32_t v = 0;
    for (size_t i = 4; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        v = v * 10 + (name[i] - '0');
    }
    return v;
}

} // namespace

bool sameTextNoCase(const std::string& a, const std::string& b) {
    if (a.size() == b.size() && a == b) return true;
    const std::u16string ua = utf8ToUtf16(a), ub = utf8ToUtf16(b);
    // Folding keeps the unit count, so different lengths already mean different text.
    if (ua.size() != ub.size()) return false;
    for (size_t i = 0; i < ua.size(); ++i)
        if (foldCase(ua[i]) != foldCase(ub[i])) return false;
    return true;
}

std::string shortenPathForMenu(const std::string& path, int32_t maxWidth,
                               const std::function<int32_t(const std::string&)>& measure) {
    if (maxWidth <= 0 || measure(path) <= maxWidth) return path;
    const size_t lastSlash = path.rfind('/');
    const std::string name = lastSlash == std::string::npos ? path : path.substr(lastSlash + 1);
    if (lastSlash != std::string::npos) {
        // The root stays; folders give way from the left.
        const std::string root = path[0] == '/' ? "/" : "";
        std::vector<std::string> folders;
        size_t from = root.size();
        while (from < lastSlash) {
            const size_t to = path.find('/', from);
            folders.push_back(path.substr(from, to - from));
            from = to + 1;
        }
        // Each round drops one more leading folder. "/a/b/c/x.qsi" is tried as "/.../b/c/x.qsi",
        // "/.../c/x.qsi" and "/.../x.qsi", and the first that fits wins.
        for (size_t drop = 1; drop <= folders.size(); ++drop) {
            std::string c = root + "...";
            for (size_t k = drop; k < folders.size(); ++k) c += "/" + folders[k];
            c += "/" + name;
            if (measure(c) <= maxWidth) return c;
        }
    }
    if (measure(name) <= maxWidth) return name;
    // Even the name alone is too wide: cut it.
    for (size_t n = wholeCharPrefix(name, name.size() - 1);; n = wholeCharPrefix(name, n - 1)) {
        const std::string c = name.substr(0, n) + "...";
        // The test for n == 0 ends the loop before n - 1 could wrap around; the bare dots are then
        // returned whatever they measure.
        if (n == 0 || measure(c) <= maxWidth) return c;
    }
}

int32_t TMRUFileList::indexOf(const std::string& name) const {
    for (size_t i = 0; i < FMenuItems.size(); ++i)
        if (sameTextNoCase(FMenuItems[i], name)) return int32_t(i);
    return -1;
}

void TMRUFileList::changed() {
    // Calling an empty std::function throws, so a list without a listener needs this test.
    if (!FInhibitUpdate && OnChange) OnChange();
}

void TMRUFileList::trim() {
    while (FMenuItems.size() > FMaximum) FMenuItems.pop_back();
}

// For a listed name index is ignored: the rotation takes c in a, b, c, d to the front, giving c,
// a, b, d. A new d put at 0 into a full a, b, c leaves d, a, b.
void TMRUFileList::InsertItem(int32_t index, const std::string& name) {
    const int32_t at = indexOf(name);
    if (at < 0) {
        // An iterator beyond the end would be undefined, so a negative index becomes 0 and a large
        // one appends.
        index = std::clamp(index, 0, count());
        FMenuItems.insert(FMenuItems.begin() + index, name);
        trim();
    } else {
        // The entry keeps the spelling it was listed with.
        std::rotate(FMenuItems.begin(), FMenuItems.begin() + at, FMenuItems.begin() + at + 1);
    }
    changed();
}

// On a full list the appended name lies past the maximum and trim takes it off again, so the
// earlier entries stay.
void TMRUFileList::AddItem(const std::string& name) {
    InsertItem(count(), name);
}

void TMRUFileList::ReplaceItem(const std::string& oldName, const std::string& newName) {
    const int32_t at = indexOf(oldName);
    if (at < 0) return;
    FMenuItems[size_t(at)] = newName;
    changed();
}

void TMRUFileList::AddStrings(const std::vector<std::string>& names) {
    // Silences the notice from each AddItem; the flag must be cleared before the changed() below,
    // or that one would be lost as well.
    FInhibitUpdate = true;
    for (const std::string& n : names) AddItem(n);
    FInhibitUpdate = false;
    changed();
}

void TMRUFileList::RemoveItem(const std::string& name) {
    const int32_t at = indexOf(name);
    if (at < 0) return;
    FMenuItems.erase(FMenuItems.begin() + at);
    changed();
}

void TMRUFileList::Clear() {
    FMenuItems.clear();
    changed();
}

bool TMRUFileList::Load(TRegistryStore& store, const std::string& key, const std::string& subKey) {
    // Leaves the present entries untouched and sends no notice, unlike a missing key, which
    // empties the list.
    if (key.empty() || subKey.empty()) return false;
    std::vector<std::pair<int32_t, std::string>> stored;
    if (const TRegistryStore::TValues* values = store.key(key + "\\" + subKey)) {
        for (const auto& [name, v] : *values) {
            const int32_t index = storedIndex(name);
            if (index < 0 || (v.type != rdString && v.type != rdExpandString)) continue;
            if (v.text.empty() || v.text.size() > kMaxStoredPath || v.text.find('\0') != std::string::npos)
                continue;
            stored.emplace_back(index, v.text);
        }
    }
    // "path2" after "path10" in the store's own order: the index decides.
    std::stable_sort(stored.begin(), stored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Of names that differ only in case the lowest index wins: path0 "a.qsi", path3 "A.QSI" and
    // path10 "b.qsi" load as "a.qsi", "b.qsi".
    FMenuItems.clear();
    for (const auto& [index, path] : stored)
        if (count() < FMaximum && indexOf(path) < 0) FMenuItems.push_back(path);
    changed();
    return true;
}

bool TMRUFileList::Save(TRegistryStore& store, const std::string& key, const std::string& subKey) const {
    if (key.empty() || subKey.empty()) return false;
    TRegistry reg(store);
    if (!reg.OpenKey(key + "\\" + subKey, true)) return false;
    // Old values go first; otherwise a shorter list would leave higher indices behind, and the
    // next Load would bring them back.
    for (const std::string& name : reg.GetValueNames()) reg.DeleteValue(name);
    // The write stands before && ok, so a failed entry does not stop the later ones from being
    // written, yet the result stays false.
    bool ok = true;
    for (size_t i = 0; i < FMenuItems.size(); ++i)
        ok = reg.WriteString("path" + std::to_string(i), FMenuItems[i]) && ok;
    return ok;
}
