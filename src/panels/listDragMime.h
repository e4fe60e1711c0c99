// The palette's layers, masks and rulers dragged onto a document window go
// as the window system's drag with a format of our own. The data names the
// drag, not the item: the receiver asks which live list started that very
// drag, so nothing from outside the process can make a window paste.
#pragma once

class QMimeData;
class TQsListView;

inline constexpr const char* kListDragMimeType = "application/x-zul-palette-item";

// New mime data for a drag from source (the caller or QDrag owns it); the
// drag is the live one until endListMimeDrag.
QMimeData* beginListMimeDrag(TQsListView& source);
// The list that started the live drag mime describes; null for any other
// data, a finished or foreign drag, or a list that is gone.
TQsListView* listMimeDragSource(const QMimeData* mime);
void endListMimeDrag();
