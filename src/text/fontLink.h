#pragma once
// Font links: a face whose glyphs do not cover a script can name further
// faces that draw it, so that text typed in it is never shown as boxes.

#include "text/FontContext.h"

namespace fontContext {

// The face that draws ch for a request: the request itself, unless the face
// opened for it lacks ch and its name links further faces for such
// characters (the fallback face does); then the request names the first
// linked face that has ch, "@" kept, or the face fontconfig matches for ch.
// Measure, outline and place such a character all in the face returned.
TFontRequest linkedFace(const TFontRequest& font, char16_t ch);

} // namespace fontContext
