// The main block: the order in which the process starts and ends.
#pragma once

// Runs the program with its command line; the process's exit status.
int runApplication(int argc, char** argv);
// Saves the settings; a file that cannot be written is reported. True.
bool saveProfileAtExit();
