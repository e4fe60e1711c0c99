// What a text layer asks of the engine that lays its text out and draws it,
// and the slot that holds the engine in use. The font engine of textEngine.h
// fills the slot; tests install others.
#pragma once

#include "image/TrueCnvs.h"
#include "image/exUtils.h"
#include "platform/ScopedInstall.h"
#include "text/fontUty.h"

// What the layer asks of the text engine. Each call answers false when it
// could not do its work. Layers use the font engine of text/textEngine.h
// unless another is installed (tests); NoLayerTextEngine answers false to
// every call and leaves its outputs alone, so a text is laid out as an empty
// box at its position and nothing is drawn.
class ILayerTextEngine {
public:
    virtual ~ILayerTextEngine() = default;
    // Renders the glyphs of characters first..last; false at the first failure.
    virtual bool renderGlyphRange(TFontList& list, int32_t first, int32_t last) = 0;
    // Refreshes every character's metrics after its font size changed.
    virtual bool refreshMetrics(TFontList& list) = 0;
    // The box of the text laid out at pos, nothing drawn.
    virtual bool calcTextBox(const TFontList& list, const sPos& pos, sBox& box) = 0;
    // Lays the text out from pos and draws it into img; rect receives the
    // rectangle of the laid-out text.
    virtual bool drawText(const TFontList& list, const sPos& pos, sRect& rect, TMTC& img) = 0;
};

// No text engine: every call fails.
class NoLayerTextEngine : public ILayerTextEngine {
public:
    bool renderGlyphRange(TFontList&, int32_t, int32_t) override { return false; }
    bool refreshMetrics(TFontList&) override { return false; }
    bool calcTextBox(const TFontList&, const sPos&, sBox&) override { return false; }
    bool drawText(const TFontList&, const sPos&, sRect&, TMTC&) override { return false; }
};

// The installed engine (never null). setLayerTextEngine(nullptr) restores
// the font engine; returns the previous engine (nullptr for the default).
ILayerTextEngine& layerTextEngine();
ILayerTextEngine* setLayerTextEngine(ILayerTextEngine* engine);

// Installs an engine for its lifetime and restores the previous one (tests).
using TScopedLayerTextEngine = TScopedInstall<ILayerTextEngine, setLayerTextEngine>;
