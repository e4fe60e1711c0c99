// The list of nib presets the nib pane shows, and its collection files.
//
// The manager owns its nibs. The current index may be -1 (no nib). Loading
// reads the whole file first and changes the list only when at least one
// nib was read, so a broken file leaves the list as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "paint/penShp.h"
#include "paint/presetFolders.h"
#include "paint/presetList.h"

// Texts the manager shows (the application's string table holds the same).
inline constexpr char PSH_COLLECTION_NAME[] = "ペン先集";
inline constexpr char PRESET_LOAD_FAILED_FMT[] = "%sの読み込みに失敗しました (err=%d)";
inline constexpr char PRESET_NOT_ALL_READ_FMT[] = "%d個の%sが読み込めませんでした";
inline constexpr char PSH_DEFAULT_FILE[] = "default.psh";

// A preset manager's message: fmt holds "%s" and "%d" (in that order, or
// the number first with numberFirst), filled with the collection's name and n.
std::string presetMessage(const char* fmt, const char* collection, int32_t n, bool numberFirst);
class CPenShapeMngr : public CPresetList<CPenShapeObj> {
public:
    // -1 (no nib) counts as valid too.
    bool isValidEx(int32_t i) const { return i >= -1 && i < count(); }
    // The same as setCurIndex, accepting -1.
    bool setCurIndexEx(int32_t i);
    bool getCurData(SPenShapeData& d) const;
    bool getData(int32_t i, SPenShapeData& d) const;

    // -1 unless 0 <= i <= count; sets Modified; the index.
    int32_t insertShape(int32_t i, std::unique_ptr<CPenShapeObj> nib) { return insertAt(i, std::move(nib)); }
    int32_t appendShape(std::unique_ptr<CPenShapeObj> nib) { return insertShape(count(), std::move(nib)); }
    int32_t appendShape(const SPenShapeData& data);
    // A copy of source; -1 when the copy fails.
    int32_t appendShapeDup(const CPenShapeObj& source);
    // False for an invalid index; a current index past the end moves to the
    // new last nib; sets Modified.
    bool deleteShape(int32_t i) { return deleteAt(i); }

    // Appends the built-in nibs and makes index 0 current; the number appended.
    int32_t appendDefaultShapes();
    // appendDefaultShapes gave at least one; an invalid current index
    // becomes 0; Modified cleared without notification.
    bool makeDefault();

    // Reads a collection; on failure the warning PRESET_LOAD_FAILED_FMT is
    // shown and false returned. When some nibs could not be read the rest is
    // kept and PRESET_NOT_ALL_READ_FMT says how many were lost.
    bool load(const std::string& path, bool append);
    // The code of the read (0 on success) and, through missing, how many
    // nibs of the file were not read; shows nothing.
    int32_t loadPenNibCollection(const std::string& path, bool append, int32_t& missing);
    // Writes the collection beside path and renames it over path; Modified
    // cleared. The code of the write (0 on success).
    int32_t save(const std::string& path);

    // nibFile names the collection to load (resolveDefaultCollection with
    // "default.psh"). Success is a successful load. On failure the list is
    // built from the defaults when makeIfMissing is set, and nibFile and the
    // last path are cleared.
    bool loadDefault(bool makeIfMissing, std::string& nibFile, const SPresetFolders& folders);
};
