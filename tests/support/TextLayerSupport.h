// A pasted text layer for tests: a character list of plain characters and
// the clipboard and text headers the pastes take.
#pragma once

#include <memory>
#include <string>

#include "document/Layer.h"
#include "document/layerEvents.h"
#include "document/qsiFile.h"
#include "text/fontDraw.h"
#include "text/fontUty2.h"

inline std::unique_ptr<TFontList> makeTextList(const std::u16string& chars) {
    auto list = std::make_unique<TFontList>();
    for (const char16_t c : chars) {
        TEditTextData d;
        d.FCharacter = c;
        list->add(d);
    }
    return list;
}

// Characters of the default face as the text editor makes them: measured
// and rendered, written down the page with vertical as the editor measures
// a vertical text. Null when they could not be rendered.
inline std::unique_ptr<TFontList> typedText(const std::u16string& s, int32_t points, uint32_t colour,
                                            bool vertical = false) {
    auto l = std::make_unique<TFontList>();
    l->FVert = vertical;
    for (char16_t ch : s) {
        TEditTextData d;
        d.FCharacter = ch;
        d.FFontData.faceName = FALLBACK_FACE;
        d.FFontData.size = points;
        d.FStyleData.color.all = colour;
        getFontTextMetrics(d.FFontData, ch, vertical, d.FFontData.FTextInfo);
        getCharGlyphMetrics(d.FFontData, ch, vertical, d.FFontData.FGlyphInfo);
        l->add(d);
    }
    if (!renderGlyphRange(*l, 0, l->Count() - 1, false)) return nullptr;
    return l;
}

// A text layer's header with opacity 200, and its text at 9, 8 in the box
// 5, 4, 30 x 12.
inline void makeTextPasteHeaders(SQlyHeader& hdr, SBlkTextData& text) {
    hdr.layerType = 1;
    hdr.opacity = 200;
    text.pos = {9, 8};
    text.box = {5, 4, 30, 12};
}
