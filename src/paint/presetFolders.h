// Where the default preset collections live, and how a manager finds its
// default file: the settings' own file when it exists, else the default name
// in the user's preset folder, seeded once from the program's "preset"
// folder when the program was installed.
#pragma once

#include <string>

struct SPresetFolders {
    std::string presetPath; // the user's preset folder
    std::string appPath;    // the program's folder (its "preset" folder seeds the user's)
    bool useInstaller = false;
};

// Leaves in file the collection to load and answers whether it is a regular
// file. A file that is missing gives way to defaultName in the preset folder;
// when that is missing too and the program was installed, the seed is copied
// there, never over a file the user already has. Without a preset folder
// nothing is looked up (a bare default name would resolve against the
// working directory) and file comes back empty.
bool resolveDefaultCollection(std::string& file, const char* defaultName, const SPresetFolders& folders);
