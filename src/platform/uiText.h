// The texts of the program's messages, from its one table
// (resources/strings/uiText.inc), so that every message the user sees is in
// the program's language and in one place.
#pragma once

#include <cstdint>
#include <string>

enum TUiTextId : int32_t {
#define ZUL_TEXT(id, text) id,
#include "../../resources/strings/uiText.inc"
#undef ZUL_TEXT
    txCount
};

// The text of an id; an id outside the table gives an empty text.
const char* uiText(TUiTextId id);
// The text with its one "%s" replaced by arg (the text alone when it has none).
std::string uiText(TUiTextId id, const std::string& arg);
