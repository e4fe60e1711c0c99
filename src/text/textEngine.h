#pragma once
// The text engine layers draw their text with: glyphs from the installed
// fonts, laid out and painted by the routines of fontDraw.h.

#include "text/layerTextEngine.h"

class TFontTextEngine : public ILayerTextEngine {
public:
    bool renderGlyphRange(TFontList& list, int32_t first, int32_t last) override;
    bool refreshMetrics(TFontList& list) override;
    bool calcTextBox(const TFontList& list, const sPos& pos, sBox& box) override;
    bool drawText(const TFontList& list, const sPos& pos, sRect& rect, TMTC& img) override;
};

// The engine every layer uses unless a test installs another.
TFontTextEngine& fontTextEngine();
