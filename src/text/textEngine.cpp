/*
 * Adapts the layout and drawing routines of fontDraw.h to the layers' engine interface: rendering
 * passes list.FMask along, the text rectangle becomes a box, and layout and drawing answer true,
 * as those routines give no status.
 */
#include "text/textEngine.h"

#include "text/fontDraw.h"

bool TFontTextEngine::renderGlyphRange(TFontList& list, int32_t first, int32_t last) {
    return ::renderGlyphRange(list, first, last, list.FMask);
}

bool TFontTextEngine::refreshMetrics(TFontList& list) {
    return refreshTextMetrics(list);
}

bool TFontTextEngine::calcTextBox(const TFontList& list, const sPos& pos, sBox& box) {
    box = rectToBox(::calcTextBox(list, pos));
    return true;
}

bool TFontTextEngine::drawText(const TFontList& list, const sPos& pos, sRect& rect, TMTC& img) {
    ::drawText(list, pos, pos, rect, &img);
    return true;
}

TFontTextEngine& fontTextEngine() {
    static TFontTextEngine engine;
    return engine;
}
