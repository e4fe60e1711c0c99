// The document's side of a free transform shown while it is dragged: the
// merge composes the moving layers from a preview, and every change of the
// frame reaches that preview while the merge is held.
#pragma once

class TPaper;
class TSelectTransform;

// Installs a preview of live as the document's free transform. False, with
// nothing installed, when the preview cannot be made.
bool beginTransformPreview(TPaper& paper, const TSelectTransform& live);
// Hands the frame of live to the installed preview with the merge held.
// False when no preview of ours is installed.
bool handOverTransformPreview(TPaper& paper, const TSelectTransform& live);
// Marks the handles as dragged (nearest sampling everywhere) or let go.
bool setTransformPreviewDragging(TPaper& paper, bool dragging);
// Removes the preview with the merge held.
void endTransformPreview(TPaper& paper);
