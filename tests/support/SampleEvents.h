// The bundled sample drawing: a short session recorded through the
// documents' own operations with recording on (fills, strokes at two paint
// levels, three layers), written as an event file. The same every run, so
// that the copy kept with the program can be checked against it.
#pragma once

#include <memory>
#include <string>

class TPaper;
class PlaySession;

// Where the program's copy lives in the source tree.
std::string bundledSampleEventPath();

// Records the session in s; nullptr when an operation was refused.
std::unique_ptr<TPaper> recordSampleSession(PlaySession& s);

// Records the session and writes it to path; false when recording or
// writing failed.
bool writeSampleEventFile(const std::string& path);
