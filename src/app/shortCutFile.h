// The bindings file "keyConfig.qsl" (XML): read into and written from a
// manager; the result codes are the SHORTCUT_FILE_* values.
#pragma once

#include <cstdint>
#include <string>

class CShortCutMngr;

// Appends the file's bindings to the list and sets its version. A file that
// cannot be read or parsed appends nothing.
int32_t ReadShortCutXml(const std::string& path, CShortCutMngr& list);
int32_t WriteShortCutXml(const std::string& path, const CShortCutMngr& list);
