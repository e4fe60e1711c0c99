/*
 * Looks up messages in a table built from the same list as the enum, so an id doubles as the index
 * of its text.
 */
#include "platform/uiText.h"

namespace {

const char* const kTexts[] = {
#define ZUL_TEXT(id, text) text,
#include "../../resources/strings/uiText.inc"
#undef ZUL_TEXT
};
static_assert(sizeof kTexts / sizeof kTexts[0] == txCount);

} // namespace

const char* uiText(TUiTextId id) {
    return id >= 0 && id < txCount ? kTexts[id] : "";
}

std::string uiText(TUiTextId id, const std::string& arg) {
    std::string s = uiText(id);
    const size_t at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, arg);
    return s;
}
