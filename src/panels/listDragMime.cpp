/*
 * Ties a palette drag to the list that started it through one shared record of source and serial.
 * The CreateDragMimeData methods overwrite that record by way of beginListMimeDrag and put its
 * process id and serial into the mime data. listMimeDragSource rebuilds the same text and hands
 * out the list only on an exact match.
 */
#include "panels/listDragMime.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMimeData>
#include <QPointer>

#include <cstdint>

#include "document/Paper.h"
#include "document/mask2.h"
#include "panels/LayerListView.h"
#include "panels/MaskListView.h"
#include "panels/QsLV.h"
#include "panels/RulerListView.h"

namespace {

struct TLiveDrag {
    // Turns null by itself when the list is destroyed in mid-drag.
    QPointer<TQsListView> source;
    uint64_t serial = 0;
};
TLiveDrag g_live;
// Outlives the reset in endListMimeDrag, so a finished drag's payload can't match a later one.
uint64_t g_lastSerial = 0;

QByteArray payloadOf(uint64_t serial) {
    // Process 4120 and serial 7 give "4120 7".
    return QByteArray::number(QCoreApplication::applicationPid()) + ' ' + QByteArray::number(quint64(serial));
}

} // namespace

QMimeData* beginListMimeDrag(TQsListView& source) {
    g_live = {&source, ++g_lastSerial};
    auto* m = new QMimeData;
    m->setData(kListDragMimeType, payloadOf(g_live.serial));
    return m;
}

TQsListView* listMimeDragSource(const QMimeData* mime) {
    if (!mime || !g_live.source || g_live.serial == 0 || !mime->hasFormat(kListDragMimeType)) return nullptr;
    return mime->data(kListDragMimeType) == payloadOf(g_live.serial) ? g_live.source.data() : nullptr;
}

void endListMimeDrag() {
    g_live = {};
}

// Each list hands out a drag only when it shows a document and has
// something selected to carry.

QMimeData* TLayerListView::CreateDragMimeData() {
    if (!FDrawWindow || !FPaper || FPaper->selectedLayerIndexList().empty()) return nullptr;
    return beginListMimeDrag(*this);
}

QMimeData* TMaskListView::CreateDragMimeData() {
    if (!FDrawWindow || !GetSelectItemRef()) return nullptr;
    return beginListMimeDrag(*this);
}

QMimeData* TRulerListView::CreateDragMimeData() {
    if (!FDrawWindow || !GetSelectItemRef()) return nullptr;
    return beginListMimeDrag(*this);
}
