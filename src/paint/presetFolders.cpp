/*
 * Tries the caller's file, then the user's copy, then a copy seeded from the program's folder,
 * testing the disk at each step.
 */
#include "paint/presetFolders.h"

#include <filesystem>
#include <system_error>

bool resolveDefaultCollection(std::string& file, const char* defaultName, const SPresetFolders& folders) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!file.empty() && fs::is_regular_file(file, ec)) return true;
    file.clear();
    if (folders.presetPath.empty()) return false;
    const fs::path target = fs::path(folders.presetPath) / defaultName;
    if (!fs::is_regular_file(target, ec) && folders.useInstaller) {
        const fs::path seed = fs::path(folders.appPath) / "preset" / defaultName;
        if (fs::is_regular_file(seed, ec)) {
            fs::create_directories(folders.presetPath, ec);
            // Errors here only land in ec; the test of target below decides, so a failed copy ends
            // as a missing file.
            fs::copy_file(seed, target, fs::copy_options::skip_existing, ec);
        }
    }
    if (!fs::is_regular_file(target, ec)) return false;
    file = target.string();
    return true;
}
