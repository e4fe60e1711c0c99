// The document window as an object: creation, activation, the close
// question, destruction, the caption and the save entry points.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>

#include <cctype>
#include <cstdio>

#include "document/PaperServices.h"
#include "document/freedMemory.h"
#include "events/evntMngr.h"
#include "events/oldEventPacket.h"
#include "image/TrueCnvs.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "platform/processInfo.h"
#include "platform/qt/msgBox.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

int32_t& untitledDocumentCounter() {
    static int32_t counter = 0;
    return counter;
}

std::string makeDefaultDocumentName() {
    char buf[64];
    if (appProfile().UseDateFileName) {
        const QDate d = QDate::currentDate();
        std::snprintf(buf, sizeof buf, "%4d-%.2d-%.2d", d.year(), d.month(), d.day());
    } else {
        std::snprintf(buf, sizeof buf, "名称未設定 %d", ++untitledDocumentCounter());
    }
    return buf;
}

std::string saveQuestionText(const std::string& path) {
    return "\"" + path + "\" は変更されています。\r保存しますか？";
}

std::string saveFailedText(const std::string& path) {
    return path + "\rへの保存に失敗しました\r書き込めるフォルダーか、空き容量を確かめてください";
}

bool isNativeDocumentPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".qsi";
}

namespace {

// A closed document's tiles, pyramids and undo copies stay on the free
// lists of the tile stores and the heap, kept for the next drawing; a large
// picture closed would hold the process at its size for good. They go back
// to the system once the window is gone, after the close has been handled
// and in one pass for all the windows closed together (closing all,
// quitting), since the pass walks every free list and trims the heap.
void releaseMemoryOfClosedDocuments() {
    static bool pending = false;
    if (pending) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        releaseFreedMemory();
        return;
    }
    pending = true;
    QMetaObject::invokeMethod(
        app,
        [] {
            pending = false;
            releaseFreedMemory();
        },
        Qt::QueuedConnection);
}

} // namespace

TDrawWindow::TDrawWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("DrawWindow"));
    resize(345, 352);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A press on the canvas gives it the keys, so that Enter and Escape end
    // a transform or a move the pointer started (the pen's press arrives as
    // the mouse press Qt makes of it).
    setFocusPolicy(Qt::ClickFocus);

    m_horz = new QScrollBar(Qt::Horizontal, this);
    m_vert = new QScrollBar(Qt::Vertical, this);
    m_horz->hide();
    m_vert->hide();
    m_horz->setFocusPolicy(Qt::NoFocus);
    m_vert->setFocusPolicy(Qt::NoFocus);
    connect(m_horz, &QScrollBar::sliderMoved, this, [this](int pos) {
        int32_t p = pos;
        HorzScrollBarScroll(p);
    });
    connect(m_vert, &QScrollBar::sliderMoved, this, [this](int pos) {
        int32_t p = pos;
        VertScrollBarScroll(p);
    });
    connect(m_horz, &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) return;
        int32_t p = m_horz->sliderPosition();
        HorzScrollBarScroll(p);
    });
    connect(m_vert, &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) return;
        int32_t p = m_vert->sliderPosition();
        VertScrollBarScroll(p);
    });

    m_documentNumber = drawWinHost().nextDocumentNumber();
    paper = std::make_unique<TPaper>(this, m_documentNumber);
    paper->setOnChangeReadyState([this](TPaper&, bool ready) { PaperChangeReadyState(ready); });
    // The recorder writes the brush of the renderers the user paints with;
    // without them no painting event could be recorded.
    if (CEventMngr* rec = paper->recorder())
        rec->setOwnerRenderers(paperHost().activePenRender(*paper), paperHost().activePenRender5(*paper));
    setModified(false);

    m_bMasterSmoothZoom = appProfile().useZoomAntialias;
    restoreSmoothZoom();
    FDrawWindowState = 0;
    bSnap = true;
    FSnapType = sntSnapRuler;
    view = TViewGeom();
    createMergeThread();
    updateEventProcs(false);
}

TDrawWindow::~TDrawWindow() {
    updateCaption(true);
    // A transform left running goes with its document; the palette gets
    // its tool back.
    if (FTransformer && drawWinPalette().window() == this) drawWinPalette().SetToolSubMode(FLastToolSubKind);
    FTransformer.reset();
    // The thread reads the document: it ends first.
    FMergeThread.reset();
    if (paper) {
        paper.reset();
        drawWinHost().UpdateEnable(false);
        releaseMemoryOfClosedDocuments();
    }
    if (drawWinPalette().window() == this) drawWinPalette().SetWindow(nullptr);
}

void TDrawWindow::AttachPaper(std::unique_ptr<TPaper> APaper) {
    FMergeThread.reset();
    paper = std::move(APaper);
    if (!paper) return;
    createMergeThread();
    paper->setOwner(this);
    paper->setOnChangeReadyState([this](TPaper&, bool ready) { PaperChangeReadyState(ready); });
    syncPaperSize();
}

TFlowImage* TDrawWindow::getActiveFlow() const {
    return paper ? paper->getActiveFlow() : nullptr;
}

bool TDrawWindow::isModified() const {
    return paper && paper->isModified();
}

bool TDrawWindow::setModified(bool sw) {
    if (!paper) return false;
    const bool prev = paper->isModified();
    paper->setModifiedFlag(sw);
    updateCaption(false);
    return prev;
}

void TDrawWindow::PaperChangeReadyState(bool AValue) {
    IDrawWinPalette& pal = drawWinPalette();
    if (AValue)
        pal.SetWindow(this);
    else if (pal.window() == this)
        pal.SetWindow(nullptr);
}

QMdiSubWindow* TDrawWindow::frame() const {
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

std::vector<TDrawWindow*> TDrawWindow::siblings() const {
    std::vector<TDrawWindow*> out;
    QMdiSubWindow* f = frame();
    QMdiArea* area = f ? f->mdiArea() : nullptr;
    if (!area) return out;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        auto* w = qobject_cast<TDrawWindow*>(sub->widget());
        if (w && w != this && w->paper) out.push_back(w);
    }
    return out;
}

namespace {
void setCaptionOf(TDrawWindow& w, const std::string& caption) {
    const QString text = QString::fromStdString(caption);
    w.setWindowTitle(text);
    if (QMdiSubWindow* f = w.frame()) f->setWindowTitle(text);
}
} // namespace

void TDrawWindow::updateCaption(bool clr) {
    IDrawWinHost& host = drawWinHost();
    if (clr) {
        host.clearStatus();
        return;
    }
    if (!paper) return;
    const std::string base = paper->GetCaption();
    // Windows on documents of the same caption are told apart by number:
    // this one is (1), the others 2, 3, ... in the order they were made.
    int32_t n = 1;
    for (TDrawWindow* w : siblings()) {
        if (w->paper->GetCaption() != base) continue;
        std::string own = base;
        if (w->isModified()) own += " *";
        setCaptionOf(*w, own + " (" + std::to_string(++n) + ")");
    }
    std::string caption = base;
    if (isModified()) caption += " *";
    if (n > 1) caption += " (1)";
    setCaptionOf(*this, caption);

    host.outputStatusZoom(GetZoomLevel() * 100.0f);
    host.outputStatusRot(view.FViewDegree);
    host.outputStatus(caption);
}

void TDrawWindow::FormActivate() {
    // The palette's transform tool belongs to the window it was left on:
    // that transform is dropped before this window takes the palette.
    if (TDrawWindow* other = drawWinPalette().window(); other && other != this && other->freeTransform())
        other->transformEnd(false);
    drawWinHost().UpdateEnable(true);
    drawWinPalette().setDragObjectMode((FDrawWindowState & stMoveObject) != 0);
    // The window takes up the current tool's handlers and the main window's
    // paint level and brush; a playback keeps the levels of its recording.
    updateEventProcs(true);
    if (paper && !m_eventPlaying && !isStrokingNow() && paper->paintLevel() != PAINT_LEVEL_Qs1) {
        paper->switchPaintLevel(paperHost().mainPaintLevel());
        paper->dispatchStrokeMngr(true);
    }
    if (drawWinPalette().window() != this && paper) PaperChangeReadyState(paper->isReady());
    updateCaption(false);
    UpdateControls();
}

void TDrawWindow::FormDeactivate() {
    // A stroke left running would keep the layer in the flow image: it ends
    // here, where it was.
    endStrokeHere();
    FStroking = false;
    if (paper) paper->dispatchStrokeMngr(false);
    EraseBrushGhost();
}

void TDrawWindow::FormCloseQuery(bool& CanClose) {
    CanClose = canChangeView() && !(FDrawWindowState & stHookSysMode) && !m_singleBusy;
    if (!CanClose) return;
    if (m_eventPlaying) {
        // A running playback step finishes first and closes the window then.
        FCloseAfterLastEventPlaying = _insideEventPlay;
        CanClose = !_insideEventPlay;
        return;
    }
    if (FTransformer) {
        // An unchanged document drops its transform; a changed one asks.
        if (!isModified() || renderMode || viewerMode) {
            transformEnd(false);
        } else if (!queryTransformEnd()) {
            CanClose = false;
            return;
        }
    }
    if (!isModified() || renderMode || viewerMode) return;
    // A new document has no path yet; its name stands in the question.
    const std::string name = filePath.empty() ? paper->fileName() : filePath;
    switch (askConfirmation(saveQuestionText(name), mbYesNoCancel)) {
    case mrYes:
        // A document with a path saves in place, as Save does; only one
        // without asks where.
        if (hasFileName()) {
            CanClose = savePaper(filePath, false);
            if (!CanClose) showWarning(saveFailedText(filePath));
        } else {
            CanClose = doSaveAs();
        }
        break;
    case mrNo:
        break;
    default:
        CanClose = false;
        break;
    }
}

void TDrawWindow::closeEvent(QCloseEvent* e) {
    bool can = true;
    FormCloseQuery(can);
    if (can)
        e->accept();
    else
        e->ignore();
}

// ---- saving ----

bool TDrawWindow::canSave() const {
    return paper && paper->isReady() && canChangeView() && !m_eventPlaying;
}

std::string TDrawWindow::openedFrom() const {
    if (!filePath.empty()) return filePath;
    const std::string& name = paper ? paper->fileName() : filePath;
    return !name.empty() && name.front() == '/' ? name : std::string();
}

bool TDrawWindow::commitPending() {
    if (!paper) return false;
    if (FTransformer && !transformEnd(true)) return false;
    return dragMoveObjectExecute();
}

bool TDrawWindow::savePaper(const std::string& path, bool /*dlg*/) {
    if (!paper || path.empty() || FSavingToFile) return false;
    // The file (and the recording it carries) holds what the window shows.
    if (!commitPending()) return false;
    FSavingToFile = true;
    const bool ok = drawWinHost().writeDocument(*paper, path);
    FSavingToFile = false;
    if (!ok) return false;
    // A flat picture holds the merged image only: it is an export, so the
    // document keeps its path and its modified mark, and Save never writes
    // a flat file in place.
    if (!isNativeDocumentPath(path)) return true;
    filePath = path;
    paper->setFileName(path);
    setModified(false);
    return true;
}

bool TDrawWindow::doSaveAs() {
    if (!paper) return false;
    const std::string path = drawWinHost().askSaveAsPath(*paper, filePath);
    if (path.empty()) return false;
    if (savePaper(path, true)) return true;
    // The document keeps its name and its modified mark; the user is told.
    showWarning(saveFailedText(path));
    return false;
}

QMdiSubWindow* addDrawWindow(QMdiArea& area, TDrawWindow* w) {
    QMdiSubWindow* sub = area.addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (!area.property("zulDrawWinConnected").toBool()) {
        area.setProperty("zulDrawWinConnected", true);
        auto last = std::make_shared<QPointer<TDrawWindow>>();
        QObject::connect(&area, &QMdiArea::subWindowActivated, &area, [last](QMdiSubWindow* s) {
            TDrawWindow* now = s ? qobject_cast<TDrawWindow*>(s->widget()) : nullptr;
            if (*last == now) return;
            if (*last) (*last)->FormDeactivate();
            *last = now;
            if (now) now->FormActivate();
        });
    }
    w->updateCaption(false);
    return sub;
}
