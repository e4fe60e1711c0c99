// A pasted text layer for tests: a character list of plain characters and
// the clipboard and text headers the pastes take.
#pragma once

#include <memory>
#include <string>

#include "document/Layer.h"
#include "document/layerEvents.h"
#include "document/qsiFile.h"

inline std::unique_ptr<TFontList> makeTextList(const std::u16string& chars) {
    auto list = std::make_unique<TFontList>();
    for (const char16_t c : chars) {
        TEditTextData d;
        d.FCharacter = c;
        list->add(d);
    }
    return list;
}

// A text layer's header with opacity 200, and its text at 9, 8 in the box
// 5, 4, 30 x 12.
inline void makeTextPasteHeaders(SQlyHeader& hdr, SBlkTextData& text) {
    hdr.layerType = 1;
    hdr.opacity = 200;
    text.pos = {9, 8};
    text.box = {5, 4, 30, 12};
}
