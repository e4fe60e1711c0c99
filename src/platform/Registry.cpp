/*
 * Keeps typed settings in memory as a map of keys, each holding a map of values, and moves them to
 * and from a line-based text file. A TRegistry holds just a path and looks its key up in a
 * TRegistryStore on each call; its writes and deletions alter the store's map and are also
 * appended to m_changes. load() replaces the map and drops the pending changes. save() rereads the
 * file, replays m_changes over it and writes the merged result, which then becomes the store's own
 * map.
 */
#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/FileStream.h"

namespace {

// No settings file of ours comes near this; a larger one is not ours.
constexpr int64_t kMaxFileSize = 16 << 20;

// Folds A to Z alone, whatever the locale, so the order of keys does not depend on language
// settings.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Key paths are kept without leading or trailing delimiters.
std::string trimPath(const std::string& path) {
    size_t b = path.find_first_not_of('\\');
    if (b == std::string::npos) return {};
    size_t e = path.find_last_not_of('\\');
    return path.substr(b, e - b + 1);
}

// Writes the form readQuoted reads back. The loop variable is unsigned so that bytes from 0x80 up
// are not taken for control characters; they are written as they are, while 0x1F becomes \x1f.
// Escaping line ends keeps a value on one line, which parse() relies on.
void appendQuoted(std::string& out, const std::string& s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted text at pos; pos moves past the closing quote.
bool readQuoted(const std::string& line, size_t& pos, std::string& out) {
    // After a failure further on, out may hold the part read so far, so callers must drop it.
    if (pos >= line.size() || line[pos] != '"') return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size()) return false;
        switch (line[pos]) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // Both digits must lie inside the line. With pos on the x, \x1f gives 1 * 16 + 15 =
            // 31, and the loop's own ++pos then steps past the f.
            if (pos + 2 >= line.size()) return false;
            int h = hexDigit(line[pos + 1]), l = hexDigit(line[pos + 2]);
            if (h < 0 || l < 0) return false;
            out += char(h * 16 + l);
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false; // no closing quote
}

bool startsWith(const std::string& s, size_t pos, const char* prefix) {
    return s.compare(pos, std::char_traits<char>::length(prefix), prefix) == 0;
}

// One value line: "name"=<data>. False when any part is malformed.
bool parseValueLine(const std::string& line, std::string& name, TRegValue& v) {
    size_t pos = 0;
    if (!readQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    if (startsWith(line, pos, "dword:")) {
        pos += 6;
        // Exactly eight digits, so the shifts below fill 32 bits and lose none: 0000002a ends as 2
        // * 16 + 10 = 42.
        if (line.size() - pos != 8) return false;
        uint32_t value = 0;
        for (; pos < line.size(); ++pos) {
            int d = hexDigit(line[pos]);
            if (d < 0) return false;
            value = value << 4 | uint32_t(d);
        }
        v.type = rdInteger;
        v.dword = value;
        return true;
    }
    if (startsWith(line, pos, "hex:")) {
        pos += 4;
        v.type = rdBinary;
        // Pairs are joined by single commas: 00,f0 gives two bytes, nothing at all gives an empty
        // block, and a trailing comma is refused.
        while (pos < line.size()) {
            if (pos + 2 > line.size()) return false;
            int h = hexDigit(line[pos]), l = hexDigit(line[pos + 1]);
            if (h < 0 || l < 0) return false;
            v.bytes.push_back(uint8_t(h * 16 + l));
            pos += 2;
            if (pos == line.size()) break;
            if (line[pos] != ',' || pos + 1 == line.size()) return false;
            ++pos;
        }
        return true;
    }
    // Without a known prefix the rest must be one quoted text that ends the line; anything after
    // its closing quote makes the line malformed.
    v.type = rdString;
    if (startsWith(line, pos, "expand:")) {
        pos += 7;
        v.type = rdExpandString;
    }
    return readQuoted(line, pos, v.text) && pos == line.size();
}

// Not owned: whoever installs a store must keep it alive while it is installed.
TRegistryStore* g_installed = nullptr;

} // namespace

// Folded bytes are compared as unsigned, and when one name begins the other the shorter comes
// first. Names that differ in case alone, such as Width and WIDTH, are one map entry.
bool TRegNameLess::operator()(const std::string& a, const std::string& b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = lowerAscii(a[i]), y = lowerAscii(b[i]);
        if (x != y) return (unsigned char)x < (unsigned char)y;
    }
    return a.size() < b.size();
}

TRegistryStore::TRegistryStore(std::string fileName) : m_fileName(std::move(fileName)) {}

std::string TRegistryStore::defaultFileName() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    return base + "/hollowmere/VELDRANEZUL/settings.ini";
}

// Sets m_lastError on success too, so save() must put its own code there after calling this.
bool TRegistryStore::readFile(TKeys& keys, int& badLines) {
    m_lastError = rsOk;
    std::error_code ec;
    // Just a definite answer that nothing is there counts as a fresh profile. When the check
    // itself fails, ec is set and the code goes on to try the open, so an unreachable file is not
    // taken for an empty store.
    if (!std::filesystem::exists(m_fileName, ec) && !ec) {
        keys.clear(); // a fresh profile
        badLines = 0;
        return true;
    }
    std::unique_ptr<TFileStream> f = createFileStream(m_fileName, fmOpenRead);
    int64_t size = f ? f->Size() : -1;
    if (size > kMaxFileSize) {
        m_lastError = rsTooLarge;
        return false;
    }
    std::string text(size_t(std::max<int64_t>(size, 0)), '\0');
    if (!f || size < 0 || !f->ReadBuffer(text.data(), size)) {
        m_lastError = rsUnreadable;
        return false;
    }
    // parse() adds to the keys and the bad-line count it finds, so a separate store gives it a
    // fresh start and leaves this one's keys alone.
    TRegistryStore parsed(m_fileName);
    parsed.parse(text);
    keys = std::move(parsed.m_keys);
    badLines = parsed.m_badLines;
    return true;
}

bool TRegistryStore::load() {
    m_changes.clear();
    m_loadFailed = !readFile(m_keys, m_badLines);
    if (m_loadFailed) {
        m_keys.clear();
        m_badLines = 0;
    }
    return !m_loadFailed;
}

bool TRegistryStore::save() {
    if (m_loadFailed) {
        m_lastError = rsNotLoaded;
        return false;
    }
    TKeys now;
    int bad = 0;
    if (!readFile(now, bad)) {
        // The file went bad meanwhile: keep it rather than write over it.
        m_lastError = rsNotLoaded;
        return false;
    }
    // Replayed oldest first, so the last change to a value wins. A write creates its key if the
    // file lacks it; a deletion does not.
    for (const TChange& c : m_changes) {
        TValues* values = keyIn(now, c.path, !c.erase);
        if (!values) continue;
        if (c.erase)
            values->erase(c.name);
        else
            (*values)[c.name] = c.value;
    }
    // Set ahead so that the early returns below report it; rsOk is put back at the end.
    m_lastError = rsWriteFailed;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(m_fileName).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    TSafeFileStream out(m_fileName);
    if (!out.isOpen()) return false;
    // serialise() writes m_keys, so the merged map is swapped in first. If writing fails, the
    // second swap restores the old map, and m_changes is still there for another save(). On
    // success the old map dies with now, and so do pointers taken earlier from key().
    std::swap(now, m_keys);
    std::string text = serialise();
    if (!out.WriteBuffer(text.data(), int64_t(text.size())) || !out.Commit()) {
        std::swap(now, m_keys);
        return false;
    }
    m_changes.clear();
    m_lastError = rsOk;
    return true;
}

std::string TRegistryStore::serialise() const {
    std::string out = "; settings of MARUSKA Fennomar ZUL\n";
    static const char hex[] = "0123456789abcdef";
    for (const auto& [path, values] : m_keys) {
        out += "\n[" + path + "]\n";
        for (const auto& [name, v] : values) {
            appendQuoted(out, name);
            out += '=';
            switch (v.type) {
            case rdInteger: {
                char buf[16];
                // The prefix, eight digits and the terminator take 15 of the 16 bytes.
                std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
                out += buf;
                break;
            }
            case rdBinary:
                out += "hex:";
                for (size_t i = 0; i < v.bytes.size(); ++i) {
                    if (i) out += ',';
                    out += hex[v.bytes[i] >> 4];
                    out += hex[v.bytes[i] & 15];
                }
                break;
            case rdExpandString:
                out += "expand:";
                appendQuoted(out, v.text);
                break;
            default:
                appendQuoted(out, v.text);
                break;
            }
            out += '\n';
        }
    }
    return out;
}

// A key listed twice gathers the values of both places, and for a repeated name the later value
// wins. Blank lines and lines starting with a semicolon are not counted as bad.
void TRegistryStore::parse(const std::string& text) {
    TValues* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Just the outer brackets are cut, so a path may itself hold one: [a]b] names a]b.
            std::string path =
                line.size() > 2 && line.back() == ']' ? trimPath(line.substr(1, line.size() - 2)) : "";
            // A bad header leaves current null, so the value lines below it count as bad until the
            // next good header instead of landing in the previous key.
            current = path.empty() ? nullptr : key(path, true);
            if (!current) ++m_badLines;
            continue;
        }
        std::string name;
        TRegValue v;
        if (current && parseValueLine(line, name, v))
            (*current)[name] = std::move(v);
        else
            ++m_badLines;
    }
}

bool TRegistryStore::keyExists(const std::string& path) const {
    return m_keys.count(trimPath(path)) > 0;
}

// An existing key is returned under its first spelling; the checks on the path matter just for a
// new one.
TRegistryStore::TValues* TRegistryStore::keyIn(TKeys& keys, const std::string& path, bool create) {
    std::string p = trimPath(path);
    auto it = keys.find(p);
    if (it != keys.end()) return &it->second;
    if (!create || p.empty()) return nullptr;
    // A path must fit on its one line of the file.
    for (unsigned char c : p)
        if (c < 0x20) return nullptr;
    return &keys[p];
}

TRegistryStore::TValues* TRegistryStore::key(const std::string& path, bool create) {
    return keyIn(m_keys, path, create);
}

bool TRegistryStore::setValue(const std::string& path, const std::string& name, TRegValue v) {
    TValues* values = key(path, false);
    if (!values) return false;
    // v must be copied into the change before it is moved into the map; the other way round,
    // save() would replay an emptied value.
    m_changes.push_back({path, name, false, v});
    auto it = values->find(name);
    if (it != values->end())
        it->second = std::move(v); // keeps the name as first written
    else
        values->emplace(name, std::move(v));
    return true;
}

bool TRegistryStore::deleteValue(const std::string& path, const std::string& name) {
    TValues* values = key(path, false);
    if (!values) return false;
    // Remembered even when this store never saw the value: another process
    // may have written it to the file meanwhile, and it must go there too.
    m_changes.push_back({path, name, true, {}});
    // Tells whether this store held the value; on false the deletion is still queued for save().
    return values->erase(name) > 0;
}

const TRegistryStore::TValues* TRegistryStore::key(const std::string& path) const {
    auto it = m_keys.find(trimPath(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

TRegistryStore& userRegistry() {
    if (g_installed) return *g_installed;
    // Built and loaded once, on the first call that finds no installed store. If that load fails,
    // the program goes on with an empty store.
    static TRegistryStore store = [] {
        TRegistryStore s(TRegistryStore::defaultFileName());
        s.load();
        return s;
    }();
    return store;
}

// Returns the previous store so that a caller can put it back. TRegistry objects made earlier stay
// bound to the store they were given.
TRegistryStore* setUserRegistry(TRegistryStore* store) {
    TRegistryStore* prev = g_installed;
    g_installed = store;
    return prev;
}

// A failed open also closes the key that was open before. The path is kept as given, since the
// store trims it at each lookup.
bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
    m_open = m_store.key(path, canCreate) != nullptr;
    m_path = m_open ? path : std::string();
    return m_open;
}

// Null when no key is open or when the key has gone from the store since OpenKey; find() treats
// both as a missing value.
const TRegistryStore::TValues* TRegistry::values() const {
    return m_open ? static_cast<const TRegistryStore&>(m_store).key(m_path) : nullptr;
}

// The pointer leads into the store's map, so use it at once and do not keep it across a write,
// load or save.
const TRegValue* TRegistry::find(const std::string& name) const {
    const TRegistryStore::TValues* v = values();
    if (!v) return nullptr;
    auto it = v->find(name);
    return it == v->end() ? nullptr : &it->second;
}

bool TRegistry::ValueExists(const std::string& name) const {
    return find(name) != nullptr;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
    const TRegValue* v = find(name);
    return v ? v->type : rdUnknown;
}

bool TRegistry::DeleteValue(const std::string& name) {
    return m_open && m_store.deleteValue(m_path, name);
}

std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> names;
    if (const TRegistryStore::TValues* v = values())
        for (const auto& kv : *v) names.push_back(kv.first);
    return names;
}

bool TRegistry::ReadInteger(const std::string& name, int32_t& out) const {
    const TRegValue* v = find(name);
    if (!v || v->type != rdInteger) return false;
    // The stored bits are taken as signed: ffffffff reads as -1, and WriteInteger reverses this.
    out = int32_t(v->dword);
    return true;
}

bool TRegistry::ReadString(const std::string& name, std::string& out) const {
    const TRegValue* v = find(name);
    if (!v || (v->type != rdString && v->type != rdExpandString)) return false;
    out = v->text;
    return true;
}

bool TRegistry::ReadBinaryData(const std::string& name, std::vector<uint8_t>& out) const {
    const TRegValue* v = find(name);
    if (!v || v->type != rdBinary) return false;
    out = v->bytes;
    return true;
}

// The four writers end here. The answer is also false when the open key no longer exists in the
// store, because setValue does not create it.
bool TRegistry::put(const std::string& name, TRegValue v) {
    return m_open && m_store.setValue(m_path, name, std::move(v));
}
bool TRegistry::WriteInteger(const std::string& name, int32_t value) {
    TRegValue v;
    v.type = rdInteger;
    v.dword = uint32_t(value);
    return put(name, std::move(v));
}

bool TRegistry::WriteString(const std::string& name, const std::string& value) {
    TRegValue v;
    v.type = rdString;
    v.text = value;
    return put(name, std::move(v));
}

bool TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    TRegValue v;
    v.type = rdExpandString;
    v.text = value;
    return put(name, std::move(v));
}

bool TRegistry::WriteBinaryData(const std::string& name, const void* data, size_t size) {
    TRegValue v;
    v.type = rdBinary;
    const auto* p = static_cast<const uint8_t*>(data);
    v.bytes.assign(p, p + size);
    return put(name, std::move(v));
}
