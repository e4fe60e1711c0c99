// Glyphs drawn from the outlines a document's text records carry. Input: a
// byte of flags (bit 0: record version 1, bit 1: vertical text, bits 2-3:
// alignment), then character records, each followed by its outline, as a
// text block stores them behind their heads. Whatever the stored metrics,
// spacing and curves say, rendering the glyphs and laying the text out must
// stay inside its images and its integer ranges, and a text the document
// reader refuses (its reach) is never drawn.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/qsiFile.h"
#include "document/textReach.h"
#include "image/TrueCnvs.h"
#include "text/fontDraw.h"
#include "text/fontUty.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t flags = data[0];
    const uint32_t version = (flags & 1) ? 1 : 0;
    const size_t recSize = characterRecordSize(version);
    TFontList list;
    list.FVert = (flags & 2) != 0;
    list.FAlign = TTextAlignType(((flags >> 2) & 3) % 3);
    size_t at = 1;
    // A few characters reach every path; many only slow the search down.
    while (at + recSize <= size && list.Count() < 16) {
        TEditTextData c;
        uint32_t outlineLen = 0;
        if (parseCharacterRecord(data + at, recSize, version, c, outlineLen) != 0) return 0;
        at += recSize;
        if (outlineLen > size - at) return 0;
        parseCharacterOutline(data + at, outlineLen, c);
        at += outlineLen;
        list.add(std::move(c));
    }
    // What the document reader lets through: glyph sizes and pen steps
    // that a layer could show.
    if (!textLayoutWithinReach(list)) return 0;
    renderGlyphs(list, false);
    const sRect box = calcTextBox(list, sPos{0, 0});
    const int64_t w = int64_t(box.x1) - box.x0, h = int64_t(box.y1) - box.y0;
    if (w > 0 && h > 0 && w <= 512 && h <= 512) {
        TMTC target;
        if (target.Resize(int32_t(w), int32_t(h))) {
            sRect r{};
            drawText(list, sPos{-box.x0, -box.y0}, sPos{-box.x0, -box.y0}, r, &target);
        }
    }
    return 0;
}
