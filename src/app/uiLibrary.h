// The process-wide objects of the control library (the appearance manager
// with the system colours, the glyph manager and the two shared capture
// edits) and Qt's own texts in the program's language. The main window makes
// the objects when it starts and frees them when it goes; a set-up that was
// already there (a test's own) is left to whoever made it.
#pragma once

class QCoreApplication;

// Makes whatever of the control library's objects is missing; nested calls
// count, and the last release frees what the first acquire made.
void acquireUiLibrary();
void releaseUiLibrary();

// Loads Qt's Japanese translations (standard buttons, file dialogs) into the
// application. False when the translation files are not installed.
bool installQtTranslations(QCoreApplication& app);
// Takes them out again.
void removeQtTranslations(QCoreApplication& app);
