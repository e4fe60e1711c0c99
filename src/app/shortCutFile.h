// The bindings file "keyConfig.qsl" (XML): read into and written from a
// manager; the result codes are the SHORTCUT_FILE_* values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CShortCutMngr;

// Appends the file's bindings to the list and sets its version. A file that
// cannot be read or parsed appends nothing.
int32_t ReadShortCutXml(const std::string& path, CShortCutMngr& list);
// The same for the bytes of such a file held in memory.
int32_t ReadShortCutXmlData(const uint8_t* data, size_t size, CShortCutMngr& list);
int32_t WriteShortCutXml(const std::string& path, const CShortCutMngr& list);
