// The per-user settings store: typed values (32-bit words, strings, binary
// blocks) under key paths such as "Software\hollowmere\VELDRANEZUL\config",
// kept in one text file that is replaced atomically when saved.
//
// Key paths and value names compare without regard to ASCII case and keep
// the spelling they were first written with. Reads and writes never throw:
// a read of a missing value, or of a value of another kind, answers false
// and leaves the caller's variable alone; a write without an open key
// answers false.
//
// The file lists one key per "[path]" line and one value per line below it:
//   "name"=dword:0000002a
//   "name"="text with \" \\ \n escaped"
//   "name"=expand:"text"
//   "name"=hex:00,00,f0,3f
// Lines that cannot be read are skipped (and counted), so one damaged line
// costs only its own value.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum TRegDataType : int32_t { rdUnknown = 0, rdString = 1, rdExpandString = 2, rdInteger = 3, rdBinary = 4 };

// Why a load or save of the store failed.
enum TRegStoreError : int32_t {
    rsOk = 0,
    rsUnreadable = 1, // the file exists but cannot be read
    rsTooLarge = 2,   // larger than any settings file this program writes
    rsNotLoaded = 3,  // the earlier load failed: saving would destroy the file
    rsWriteFailed = 4 // the folder or the new file cannot be written
};

struct TRegValue {
    TRegDataType type = rdUnknown;
    uint32_t dword = 0;
    std::string text;           // rdString, rdExpandString
    std::vector<uint8_t> bytes; // rdBinary
};

// ASCII case-insensitive order for key paths and value names.
struct TRegNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class TRegistryStore {
public:
    using TValues = std::map<std::string, TRegValue, TRegNameLess>;

    // A store kept in fileName; nothing is read until load().
    explicit TRegistryStore(std::string fileName);

    // $XDG_CONFIG_HOME/hollowmere/VELDRANEZUL/settings.ini ($HOME/.config
    // when XDG_CONFIG_HOME is unset or not absolute).
    static std::string defaultFileName();

    const std::string& fileName() const { return m_fileName; }
    // Reads the file; a missing file is an empty store. On failure the store
    // is empty and refuses to save over the file it could not read.
    bool load();
    // Writes the store to a new file and renames it over the old one; the
    // folder is created when missing. On failure the old file is untouched.
    // Like the registry it stands in for, the file changes value by value:
    // what this store wrote or deleted since it was loaded is laid over the
    // file as it is now, so another process's values written meanwhile stay.
    bool save();
    TRegStoreError lastError() const { return m_lastError; }
    // Lines of the last load that could not be read.
    int badLines() const { return m_badLines; }

    bool keyExists(const std::string& path) const;
    // The values of a key, or null when there is no such key (create: made).
    TValues* key(const std::string& path, bool create);
    const TValues* key(const std::string& path) const;

    // The whole store as file text, and the reverse (used by load and save).
    std::string serialise() const;
    void parse(const std::string& text);

    // Changes made through TRegistry; they are remembered for save().
    bool setValue(const std::string& path, const std::string& name, TRegValue v);
    bool deleteValue(const std::string& path, const std::string& name);

private:
    using TKeys = std::map<std::string, TValues, TRegNameLess>;
    // The file as it is now; false (and keys untouched) when it cannot be read.
    bool readFile(TKeys& keys, int& badLines);
    static TValues* keyIn(TKeys& keys, const std::string& path, bool create);

    struct TChange {
        std::string path, name;
        bool erase = false;
        TRegValue value;
    };
    std::vector<TChange> m_changes;
    std::string m_fileName;
    TKeys m_keys;
    TRegStoreError m_lastError = rsOk;
    bool m_loadFailed = false;
    int m_badLines = 0;
};

// The store of the current user, loaded on first use; tests install their
// own with setUserRegistry (null restores the default one).
TRegistryStore& userRegistry();
TRegistryStore* setUserRegistry(TRegistryStore* store);

// A view of one open key, named and shaped after the registry object the
// settings code was written for.
class TRegistry {
public:
    explicit TRegistry(TRegistryStore& store = userRegistry()) : m_store(store) {}

    // Opens a key path (relative to the user's root); canCreate makes it.
    bool OpenKey(const std::string& path, bool canCreate);
    void CloseKey() { m_open = false; }
    bool KeyOpen() const { return m_open; }

    bool ValueExists(const std::string& name) const;
    TRegDataType GetDataType(const std::string& name) const;
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetValueNames() const;

    // False when the value is missing or of another kind; out is then kept.
    bool ReadInteger(const std::string& name, int32_t& out) const;
    // rdString or rdExpandString, as stored.
    bool ReadString(const std::string& name, std::string& out) const;
    bool ReadBinaryData(const std::string& name, std::vector<uint8_t>& out) const;

    bool WriteInteger(const std::string& name, int32_t value);
    bool WriteString(const std::string& name, const std::string& value);
    bool WriteExpandString(const std::string& name, const std::string& value);
    bool WriteBinaryData(const std::string& name, const void* data, size_t size);

private:
    const TRegValue* find(const std::string& name) const;
    bool put(const std::string& name, TRegValue v);

    // The key is looked up on every call: a load or save of the store may
    // have replaced it meanwhile.
    const TRegistryStore::TValues* values() const;

    TRegistryStore& m_store;
    std::string m_path;
    bool m_open = false;
};
