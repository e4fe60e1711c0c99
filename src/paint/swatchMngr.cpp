/*
 * Keeps an owned list of colours, fills it from palette files or a built-in set, and writes it
 * back as a palette file. Additions go through InsertItem, which marks the list modified and calls
 * the change handler for each swatch, so bulk fills settle the flag at the end. Load adds a
 * warning to loadSwatchFile, and LoadDefault falls back to MakeDefault.
 */
#include "paint/swatchMngr.h"

#include <cstdio>
#include <filesystem>
#include <new>

#include "paint/paletteFile.h"
#include "platform/FileStream.h"
#include "platform/UiServices.h"
#include "platform/blockFile.h"

bool TSwatchMngr::InsertItem(int32_t index, TColor32 color) {
    return InsertItem(index, TSwatchItem(color, kSwatchUndefinedName));
}

bool TSwatchMngr::InsertItem(int32_t index, const TSwatchItem& item) {
    const size_t before = FList.size();
    try {
        // Copied before the list moves, so item may itself be a swatch of this list. If memory
        // runs out the list stays as it was, yet the modified flag is still set.
        auto copy = std::make_unique<TSwatchItem>(item);
        if (IsValidIndex(index))
            FList.insert(FList.begin() + index, std::move(copy));
        else
            FList.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
    }
    const bool grew = FList.size() > before;
    setModified(true);
    return grew;
}

bool TSwatchMngr::DeleteItem(int32_t index) {
    if (!IsValidIndex(index)) return false;
    FList.erase(FList.begin() + index);
    setModified(true);
    return true;
}

bool TSwatchMngr::MakeDefault() {
    // Spreads 3 bits over 8 by repeating them: 5 becomes 160 + 20 + 2 = 182, and 7 reaches 255.
    const auto level8 = [](int32_t v) { return uint8_t((v << 5) | (v << 2) | (v >> 1)); };
    for (int32_t b = 0; b < 4; ++b)
        for (int32_t g = 0; g < 8; ++g)
            for (int32_t r = 0; r < 8; ++r) {
                TColor32 c{};
                c.B = uint8_t(85 * b);
                c.G = level8(g);
                c.R = level8(r);
                if (!InsertItem(-1, c)) return false;
            }
    FModified = false;
    return true;
}

void TSwatchMngr::setModified(bool v) {
    FModified = v;
    change();
}

void TSwatchMngr::setLastPath(const std::string& path) {
    if (path == FLastPath) return;
    FLastPath = path;
    change();
}

bool TSwatchMngr::Load(const std::string& path, bool append) {
    const int32_t r = loadSwatchFile(path, *this, append);
    if (r != 0) {
        char text[512];
        std::snprintf(text, sizeof text, kLoadFailedText, kSwatchWord, r);
        showWarning(text);
    }
    return r == 0;
}

bool TSwatchMngr::LoadDefault(bool makeDefault, std::string& palFile, const SPresetFolders& folders) {
    if (resolveDefaultCollection(palFile, kDefaultPaletteName, folders) && Load(palFile, false)) return true;
    const bool r = makeDefault && MakeDefault();
    palFile.clear();
    setLastPath("");
    return r;
}

// Names are not written, so a reloaded swatch is called "Undefined". Commit runs only after a
// complete write, and the modified flag is left to the caller.
bool TSwatchMngr::Save(const std::string& path) const {
    std::vector<TColor32> colours;
    colours.reserve(FList.size());
    for (const auto& item : FList) colours.push_back(item->FColor);
    const std::vector<uint8_t> bytes = makeQplData(colours, FItemSize, FRepeatSize);
    TSafeFileStream f(path);
    return f.isOpen() && f.WriteBuffer(bytes.data(), int64_t(bytes.size())) && f.Commit();
}

int32_t loadSwatchFile(const std::string& path, TSwatchMngr& mngr, bool append) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return BLK_NO_FILE;
    if (paletteKindOf(path) == pkNone) return SWATCH_ERR_NOT_PALETTE;
    TPaletteKind kind = pkNone;
    std::vector<TColor32> colours;
    const int32_t n = loadPaletteFile(path, kind, colours, mngr.FRepeatSize, mngr.FItemSize);
    if (n <= 0) return SWATCH_ERR_NO_COLOUR;
    // Cleared only once colours have been read, so the earlier error returns keep the old
    // swatches.
    if (!append) mngr.FList.clear();
    for (const TColor32& c : colours)
        if (!mngr.InsertItem(-1, c)) return SWATCH_ERR_ADD;
    // Set directly, so that the handler's last call, from setModified, sees both the new path and
    // the final flag.
    mngr.FLastPath = path;
    mngr.setModified(append);
    return 0;
}
