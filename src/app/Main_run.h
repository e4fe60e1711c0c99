// The main block: the order in which the process starts and ends.
#pragma once

class TInstanceServer;
class TMainForm;

// Lets a second instance's hand-over reach the main window: its files open
// there, and the window comes forward as it was.
void attachInstanceServer(TInstanceServer& server, TMainForm& form);

// Runs the program with its command line; the process's exit status.
int runApplication(int argc, char** argv);
// Saves the settings; a file that cannot be written is reported. True.
bool saveProfileAtExit();
