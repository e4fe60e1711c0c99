// The list of colour swatches that the swatch view shows and edits: colours
// with names, and the cell size and grid size that palette files may give.
// The tool palette owns one, the preset-set editor two.
//
// Edits mark the list modified and tell the change handler. Loading reads
// any palette kind (paletteFile.h); the own palette file is also written.
// Failures are reported by result; the warnings of a failed load go through
// the UI services like every other preset collection's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/exUtils.h"
#include "image/pixelOps.h"
#include "paint/presetFolders.h"

class TSwatchItem {
public:
    TSwatchItem() = default;
    TSwatchItem(TColor32 color, std::string name) : FColor(color), FName(std::move(name)) {}

    TColor32 FColor{};
    std::string FName;
};

// Codes of loadSwatchFile beside the shared block-file ones.
inline constexpr int32_t SWATCH_ERR_NOT_PALETTE = 15;
inline constexpr int32_t SWATCH_ERR_NO_COLOUR = 37;
inline constexpr int32_t SWATCH_ERR_ADD = 48;

inline constexpr const char* kSwatchUndefinedName = "Undefined";
inline constexpr const char* kSwatchWord = "色見本";
inline constexpr const char* kLoadFailedText = "%sの読み込みに失敗しました (err=%d)";
inline constexpr const char* kDefaultPaletteName = "default.qpl";

class TSwatchMngr {
public:
    using ChangeHandler = std::function<void(TSwatchMngr&)>;

    TSwatchMngr() = default;
    ~TSwatchMngr() { FOnChange = nullptr; }
    TSwatchMngr(const TSwatchMngr&) = delete;
    TSwatchMngr& operator=(const TSwatchMngr&) = delete;

    int32_t ItemCount() const { return int32_t(FList.size()); }
    bool IsValidIndex(int32_t i) const { return i >= 0 && i < ItemCount(); }
    // nullptr for an invalid index.
    TSwatchItem* GetItem(int32_t i) const { return IsValidIndex(i) ? FList[size_t(i)].get() : nullptr; }

    // A swatch of the colour named "Undefined".
    bool InsertItem(int32_t index, TColor32 color);
    // A copy of item before a valid index, else at the end; Modified is set.
    bool InsertItem(int32_t index, const TSwatchItem& item);
    // False for an invalid index; Modified is set.
    bool DeleteItem(int32_t index);
    // Appends the 256 default colours (4 levels of blue, 8 of green, 8 of
    // red, red changing fastest); on success the list is not modified.
    bool MakeDefault();

    // Reads a palette file (loadSwatchFile); a failure shows the load
    // warning with its code. True for code 0.
    bool Load(const std::string& path, bool append);
    // The default palette: the file palFile names; else "default.qpl" in the
    // preset folder (palFile then names it); else, for an installed program,
    // that file copied (never over an existing one) from the "preset" folder
    // beside the program. When nothing loads, MakeDefault (with
    // makeDefault) gives the result, palFile is cleared and LastPath
    // emptied.
    bool LoadDefault(bool makeDefault, std::string& palFile, const SPresetFolders& folders);
    // Writes the own palette file (the colours, cell and grid size) through
    // a temporary file renamed over path. False when it cannot be written.
    bool Save(const std::string& path) const;

    bool Modified() const { return FModified; }
    // Stores the flag and always tells the handler.
    void setModified(bool v);
    const std::string& LastPath() const { return FLastPath; }
    // Tells the handler only when the path changes.
    void setLastPath(const std::string& path);
    void setOnChange(ChangeHandler h) { FOnChange = std::move(h); }

    sSize FItemSize{0, 0};
    sSize FRepeatSize{0, 0};

private:
    friend int32_t loadSwatchFile(const std::string& path, TSwatchMngr& mngr, bool append);
    void change() {
        if (FOnChange) FOnChange(*this);
    }

    std::vector<std::unique_ptr<TSwatchItem>> FList;
    bool FModified = false;
    std::string FLastPath;
    ChangeHandler FOnChange;
};

// 0, BLK_NO_FILE (4), SWATCH_ERR_NOT_PALETTE, SWATCH_ERR_NO_COLOUR (the
// list is then as it was), SWATCH_ERR_ADD. Unless appending, the colours
// replace the list; LastPath becomes path and Modified = append.
int32_t loadSwatchFile(const std::string& path, TSwatchMngr& mngr, bool append);
