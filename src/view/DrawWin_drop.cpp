// Layers, masks and rulers dragged from the palette's lists onto a document
// window are pasted into that window's document.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include "document/Paper.h"
#include "document/mask2.h"
#include "panels/LayerListView.h"
#include "panels/MaskListView.h"
#include "panels/RulerListView.h"
#include "panels/listDragMime.h"
#include "view/DrawWin.h"

// One check serves both hovering and dropping: it returns the list the drag came from if this
// window can paste its selection now, else null. Enter and move only turn that answer into accept
// or ignore. The drop asks again, then picks the paste by the list's type and reads the selection
// from the list itself.
TQsListView* TDrawWindow::acceptableListDrop(const QMimeData* mime) const {
    if (!paper || m_eventPlaying || !canChangeView()) return nullptr;
    TQsListView* src = listMimeDragSource(mime);
    // A null source fails all three casts and ends at the final null return.
    if (auto* l = dynamic_cast<TLayerListView*>(src)) {
        // A window's own layers are already there.
        const TDrawWindow* from = l->DrawWindow();
        return from && from != this && from->paper && !from->paper->selectedLayerIndexList().empty()
                   ? src
                   : nullptr;
    }
    if (auto* m = dynamic_cast<TMaskListView*>(src)) {
        const CMaskData* md = m->GetSelectItemRef();
        return md && md->hasMask() ? src : nullptr;
    }
    if (auto* r = dynamic_cast<TRulerListView*>(src)) return r->GetSelectItemRef() ? src : nullptr;
    return nullptr;
}

// An enter is a move that arrives: the same answer.
void TDrawWindow::dragEnterEvent(QDragEnterEvent* e) {
    dragMoveEvent(e);
}

void TDrawWindow::dragMoveEvent(QDragMoveEvent* e) {
    if (acceptableListDrop(e->mimeData())) {
        // Set before accept(), which keeps this action, so a proposed move is still answered as a
        // copy.
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TDrawWindow::dropEvent(QDropEvent* e) {
    TQsListView* src = acceptableListDrop(e->mimeData());
    if (!src) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    if (auto* l = dynamic_cast<TLayerListView*>(src)) {
        // The check above has already refused a null source window and this window itself.
        doPasteLayers(l->DrawWindow());
    } else if (auto* m = dynamic_cast<TMaskListView*>(src)) {
        if (const CMaskData* md = m->GetSelectItemRef()) doPasteMask(*md);
    } else if (auto* r = dynamic_cast<TRulerListView*>(src)) {
        if (const TRulerData* rd = r->GetSelectItemRef()) doPasteRuler(*rd);
    }
}
