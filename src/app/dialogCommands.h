// The document window's commands that ask through a dialog first: a new
// layer, layer and mask properties, growing and shrinking the selection by a
// width, the canvas size and the image resolution. Each asks, applies the
// answer through the document's recorded operation and refreshes the
// window; each answers whether the document changed (false on Cancel, on an
// answer that changes nothing, and when the document refuses).
#pragma once

class TDrawWindow;

bool runNewLayerCommand(TDrawWindow& w);
bool runLayerOptionCommand(TDrawWindow& w);
bool runMaskOptionCommand(TDrawWindow& w);
bool runSelectWidthCommand(TDrawWindow& w, bool grow);
bool runCanvasSizeCommand(TDrawWindow& w);
bool runResolutionCommand(TDrawWindow& w);
