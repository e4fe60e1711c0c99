// How a preset manager finds its default collection: the settings' file,
// the user's folder, the installed seed, and never the working directory.
#include "paint/presetFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* what;
    bool settingsFileExists; // the file the settings name is there
    bool userDefault;        // default.qpl already in the user's folder
    bool seed;               // the program's preset folder holds one
    bool installed;
    bool emptyPresetPath;
    const char* expect; // "settings", "user" or "" (nothing found)
    bool seededCopy;    // the seed was copied into the user's folder
};

const Case kCases[] = {
    {"the settings' own file wins", true, true, true, true, false, "settings", false},
    {"the user's default comes next", false, true, true, true, false, "user", false},
    {"an installed program seeds the user's folder", false, false, true, true, false, "user", true},
    {"a portable program does not seed", false, false, true, false, false, "", false},
    {"no seed, nothing found", false, false, false, true, false, "", false},
    {"no preset folder looks nowhere else", false, false, true, true, true, "", false},
};

} // namespace

TEST(PresetFolders, ResolveDefaultCollection) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path user = dir.path() / "user";
        const fs::path app = dir.path() / "app";
        fs::create_directories(app / "preset");
        if (c.seed) writeFileBytes((app / "preset" / "default.qpl").string(), {1, 2, 3});
        if (c.userDefault) {
            fs::create_directories(user);
            writeFileBytes((user / "default.qpl").string(), {4});
        }
        std::string file = dir.file("mine.qpl");
        if (c.settingsFileExists) writeFileBytes(file, {5});

        // A default-named file in the working directory must never be taken.
        const fs::path cwd = fs::current_path();
        fs::current_path(dir.path());
        writeFileBytes("default.qpl", {6});

        const SPresetFolders folders{c.emptyPresetPath ? std::string() : user.string(), app.string(),
                                     c.installed};
        const bool found = resolveDefaultCollection(file, "default.qpl", folders);
        fs::current_path(cwd);

        const std::string expect = std::string(c.expect) == "settings" ? dir.file("mine.qpl")
                                   : std::string(c.expect) == "user"   ? (user / "default.qpl").string()
                                                                       : std::string();
        EXPECT_EQ(found, !expect.empty());
        EXPECT_EQ(file, expect);
        if (c.seededCopy) {
            EXPECT_EQ(readFileBytes(file), (std::vector<uint8_t>{1, 2, 3}));
        }
        if (c.userDefault) {
            EXPECT_EQ(readFileBytes((user / "default.qpl").string()), std::vector<uint8_t>{4});
        }
    }
}
