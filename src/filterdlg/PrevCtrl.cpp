/*
 * Shows part of a layer in a small pan-and-zoom view, either straight from the flow image or, in
 * the derived frame, after running a filter on just the visible part. The zoom number and the
 * slider both lead to ValueChange, which sizes the bitmap shown, derives how much of the source
 * that covers and redraws. Drawing fills FSrcTC, scales it into FDstTC and composes that into
 * FViewTC, which the paint box copies to the screen. Panning only moves FSrcPos; a timer draws
 * while the drag lasts. Drag and Scale mark an unfinished gesture and select the plain stretched
 * drawing, so they must be cleared before the final draw.
 */
#include "filterdlg/PrevCtrl.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "controls/GraphicTrackbar.h"
#include "controls/NumLabel.h"
#include "controls/ScreenImage.h"
#include "document/FlowImage.h"
#include "filterdlg/fltDlgParams.h"
#include "filters/FilterUtil4.h"
#include "image/scaleImage.h"
#include "image/strokePut.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"
#include "platform/UiServices.h"

// The paint box: shows the frame's view and hands the mouse to the frame.
class TPreviewPaintBox : public QWidget {
public:
    explicit TPreviewPaintBox(TPreviewFrame* frame) : QWidget(frame), F(frame) {
        // Qt then skips erasing the background; paintEvent draws from the view bitmap, which
        // resizeEvent keeps as large as the box.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Flip2HWND(F->ViewTC(), *this, p, 0, 0, false);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            F->PaintBox1MouseDown(int32_t(e->position().x()), int32_t(e->position().y()));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // A move event names no button of its own, so the held state is taken from buttons().
        F->PaintBox1MouseMove(int32_t(e->position().x()), int32_t(e->position().y()),
                              (e->buttons() & Qt::LeftButton) != 0);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) F->PaintBox1MouseUp();
    }

private:
    TPreviewFrame* F;
};

namespace {

// The window frame and button face of the classic scheme, as BGRA.
constexpr uint32_t kFrameColour = 0xFF000000u;
constexpr uint32_t kFaceColour = 0xFFF0F0F0u;
constexpr uint32_t kCheckLight = 0xFFE0E0E0u, kCheckDark = 0xFFC8C8C8u;
// The paint box takes 208 of the 230 rows; the other 22 hold the zoom controls, the same 22 that
// resizeEvent subtracts.
constexpr int32_t kFrameW = 208, kFrameH = 230;

// Division toward zero, as the layout arithmetic expects.
int32_t divTrunc(int32_t a, int32_t b) {
    return a / b;
}

} // namespace

TPreviewFrame::TPreviewFrame(QWidget* parent) : QWidget(parent) {
    // Qt holds back the resize event of a widget not yet shown, so resizeEvent does not run here,
    // before PaintBox1 exists.
    resize(kFrameW, kFrameH);
    PaintBox1 = new TPreviewPaintBox(this);
    PaintBox1->setGeometry(0, 0, 208, 208);
    Track1 = new TGraphicTrackbar(this);
    Track1->setGeometry(28, 214, 129, 12);
    Track1->setCenterLine(true);
    Label1 = new TCustomNumLabel(this);
    Label1->setGeometry(158, 212, 36, 16);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->FormatString = "%1.1f";
    Static1 = new QLabel(QString::fromUtf8("倍率"), this);
    Static1->setGeometry(0, 212, 28, 16);
    Static1Unit = new QLabel(QStringLiteral("%"), this);
    Static1Unit->setGeometry(196, 212, 12, 16);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    QObject::connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    Num1.SetValues(1600, 6.25f, 1600);
    Num1.setValueDefault(100);
    Num1.Amount = 1;
    Label1->setAssociate(&Num1);

    FViewTC.Resize(208, 208);
    FViewTC.PixelFill(kFaceColour);
    FSrcTC.Resize(206, 206);
    FDstTC.Resize(206, 206);
    FZoomPos = 8;

    Track1->OnInFilter = [this](TTrackbarBase&, float& p) { p = Track1InFilter(p); };
    Track1->OnOutFilter = [this](TTrackbarBase&, float& p) { p = Track1OutFilter(p); };
    // The position is set before OnChange is assigned, so this cannot start ValueChange during
    // construction.
    Track1->SetPosition(0.5f);
    Track1->OnChange = [this](TTrackbarBase&) { ValueChange(true); };
    Num1.OnChange = [this](TNumMngr&) { ValueChange(false); };
    Track1->installEventFilter(this);
}

TPreviewFrame::~TPreviewFrame() {
    // Num1 is a member and dies before the base class deletes the child widgets, so the label must
    // let go of it here and no handler may reach this half-destroyed frame.
    Num1.OnChange = nullptr;
    Track1->OnChange = nullptr;
    Label1->setAssociate(nullptr);
}

QWidget* TPreviewFrame::PaintBoxWidget() const {
    return PaintBox1;
}

float TPreviewFrame::Track1InFilter(float p) const {
    return previewTrackIn(p, Num1.ValueMin(), Num1.ValueMax());
}

float TPreviewFrame::Track1OutFilter(float p) const {
    return previewTrackOut(p, Num1.ValueMin(), Num1.ValueMax());
}

int32_t TPreviewFrame::DstLeft() const {
    // Centres the picture in the box: 206 wide in 208 starts at 1, 100 wide starts at 54.
    return std::max(0, divTrunc(PaintBox1->width() - DstWidth(), 2));
}

int32_t TPreviewFrame::DstTop() const {
    return std::max(0, divTrunc(PaintBox1->height() - DstHeight(), 2));
}

void TPreviewFrame::setDstWidth(int32_t v) {
    // Two pixels are held back for the one-pixel frame that composeView draws on each side.
    v = std::clamp(v, 1, std::max(1, PaintBox1->width() - 2));
    FDstTC.Resize(v, std::max(1, FDstTC.m_dwHeight));
}

void TPreviewFrame::setDstHeight(int32_t v) {
    v = std::clamp(v, 1, std::max(1, PaintBox1->height() - 2));
    FDstTC.Resize(std::max(1, FDstTC.m_dwWidth), v);
}

// The upper bound wins over the lower one: content narrower than the shown
// part settles at a negative position, which centres it.
void TPreviewFrame::setSrcLeft(int32_t v) {
    FSrcPos.x = LayerData ? std::min(std::max(v, 0), GetContentWidth() - SrcAdjWidth()) : 0;
}

void TPreviewFrame::setSrcTop(int32_t v) {
    FSrcPos.y = LayerData ? std::min(std::max(v, 0), GetContentHeight() - SrcAdjHeight()) : 0;
}

int32_t TPreviewFrame::GetContentWidth() const {
    if (LayerData) return fltDlgLayerSize(*LayerData).x;
    return PaintBox1->width() - 2;
}

int32_t TPreviewFrame::GetContentHeight() const {
    if (LayerData) return fltDlgLayerSize(*LayerData).y;
    return PaintBox1->height() - 2;
}

bool TPreviewFrame::Attach(IFltDrawWindow* drawWindow, TFlowImage* flow, int32_t layerIndex) {
    CLayerData* layer = fltDlgLayerOf(drawWindow, layerIndex);
    // Checked before anything is stored, so a refused call leaves the earlier attachment as it
    // was.
    if (!flow || !flow->m_image || !layer) return false;
    DrawWindow = drawWindow;
    FlowImage = flow;
    LayerData = layer;

    const long double fit = previewFitPercent(DstWidth(), DstHeight(), GetContentWidth(), GetContentHeight());
    // Blocks ValueChange while range, value and slider are set one after another; the single call
    // below then does the work once.
    UpdateValue = true;
    Num1.SetValues(100, float(fit), 1600);
    Track1->setCenterLine(Num1.ValueMin() != 100);
    Track1->SetPosition(Num1.Position());
    UpdateValue = false;
    ValueChange(false);

    sRect rect{};
    const bool ok = fltDlgOperationRect(drawWindow, *layer, rect);
    // Needs the source size ValueChange has just set. An area from 300 to 500 with 206 pixels
    // visible gives (800 - 206) / 2 = 297, so 297 to 503 is shown.
    setSrcLeft(divTrunc(rect.x0 + rect.x1 - SrcAdjWidth(), 2));
    setSrcTop(divTrunc(rect.y0 + rect.y1 - SrcAdjHeight(), 2));
    return ok;
}

void TPreviewFrame::ValueChange(bool fromTrack) {
    // Setting the slider changes the number's side and the reverse; the flag stops that echo from
    // re-entering.
    if (UpdateValue) return;
    UpdateValue = true;
    if (fromTrack)
        Num1.setPosition(Track1->GetPosition());
    else
        Track1->SetPosition(Num1.Position());
    // Taken before FSrcTC is resized, because the recentring below needs the old extent.
    const int32_t oldW = SrcAdjWidth(), oldH = SrcAdjHeight();
    const float z = Num1.Value() / 100.0f;
    // Content smaller than the box shrinks the picture itself: 100 pixels at 50% give 50. Larger
    // results stop at the box less its frame.
    setDstWidth(std::min(int32_t(std::trunc(float(GetContentWidth()) * z + 0.5f)), PaintBox1->width() - 2));
    setDstHeight(
        std::min(int32_t(std::trunc(float(GetContentHeight()) * z + 0.5f)), PaintBox1->height() - 2));
    // The inverse zoom tells how many source pixels fill the picture: 206 at 1600% need 12.875,
    // rounded to 13.
    const float r = 100.0f / Num1.Value();
    FSrcTC.Resize(std::max(1, int32_t(std::trunc(float(DstWidth()) * r + 0.5f))),
                  std::max(1, int32_t(std::trunc(float(DstHeight()) * r + 0.5f))));
    // The view keeps its centre.
    setSrcLeft(FSrcPos.x - divTrunc(SrcAdjWidth() - oldW, 2));
    // Going from 412 to 206 visible rows moves a top of 100 to 203, and the middle stays at 306.
    setSrcTop(FSrcPos.y - divTrunc(SrcAdjHeight() - oldH, 2));
    DrawViewTC();
    UpdateValue = false;
}

void TPreviewFrame::sourceFromFlow() {
    // Areas the layer does not cover stay transparent, so the checkerboard shows there.
    FSrcTC.PixelFill(0);
    const TMTC& img = *FlowImage->m_image;
    // A negative position becomes an offset in the target: at -3 the copy starts at source column
    // 0 and target column 3.
    FSrcTC.copyArea(img, sPos{std::max(0, -FSrcPos.x), std::max(0, -FSrcPos.y)},
                    sBox{std::max(0, FSrcPos.x), std::max(0, FSrcPos.y), SrcAdjWidth(), SrcAdjHeight()});
}

void TPreviewFrame::composeView(uint32_t) {
    if (!Drag && !Scale && SmoothZoom)
        scaleTMTCToFit(FDstTC, FSrcTC, false, 0);
    else
        FDstTC.stretchImage(FSrcTC, sBox{0, 0, DstWidth(), DstHeight()},
                            sBox{0, 0, SrcAdjWidth(), SrcAdjHeight()});
    FViewTC.PixelFill(kFaceColour);
    // The frame lies one pixel outside the picture: a picture 100 wide at 54 gets its sides at 53
    // and 154.
    const int32_t L = DstLeft() - 1, T = DstTop() - 1, W = DstWidth() + 2, H = DstHeight() + 2;
    FViewTC.fillBoxC(sBox{L, T, W, 1}, kFrameColour);
    FViewTC.fillBoxC(sBox{L, T + H - 1, W, 1}, kFrameColour);
    FViewTC.fillBoxC(sBox{L, T, 1, H}, kFrameColour);
    FViewTC.fillBoxC(sBox{L + W - 1, T, 1, H}, kFrameColour);
    // Must come before the pixels are blended, since it is what shows through their transparency.
    FViewTC.fillCheckBoard(sBox{L + 1, T + 1, W - 2, H - 2}, sSize{8, 8}, kCheckLight, kCheckDark);
    const int32_t dl = DstLeft(), dt = DstTop();
    for (int32_t y = 0; y < DstHeight(); ++y) {
        if (dt + y >= FViewTC.m_dwHeight) break;
        for (int32_t x = 0; x < DstWidth() && dl + x < FViewTC.m_dwWidth; ++x)
            putPixelColorAlpha(FViewTC.pixelAt(dl + x, dt + y), FDstTC.getColor(x, y), 255);
    }
    PaintBox1->update();
}

void TPreviewFrame::DrawViewTC() {
    // Lets resizing and value changes arrive before an image is attached.
    if (!FlowImage || !FlowImage->m_image) return;
    sourceFromFlow();
    composeView(0);
}

void TPreviewFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The box comes first because the size setters below clamp against it.
    PaintBox1->setGeometry(0, 0, width(), std::max(1, height() - 22));
    FViewTC.Resize(std::max(1, PaintBox1->width()), std::max(1, PaintBox1->height()));
    setDstWidth(FViewTC.m_dwWidth - 2);
    setDstHeight(FViewTC.m_dwHeight - 2);
    DrawViewTC();
}

bool TPreviewFrame::eventFilter(QObject* target, QEvent* e) {
    if (target == Track1) {
        if (e->type() == QEvent::MouseButtonPress) {
            // The filter sees the press before the slider does, so the first value change already
            // draws in the quick mode.
            Scale = true;
        } else if (e->type() == QEvent::MouseButtonRelease) {
            Scale = false;
            Timer1->stop();
            // After the release has moved the slider for the last time.
            QTimer::singleShot(0, this, [this] { DrawViewTC(); });
        }
    }
    return QWidget::eventFilter(target, e);
}

void TPreviewFrame::PaintBox1MouseDown(int32_t x, int32_t y) {
    FLastX = x;
    FLastY = y;
    // The timer starts with the press, but its ticks draw nothing until a move sets Drag.
    Timer1->start();
}

void TPreviewFrame::PaintBox1MouseMove(int32_t x, int32_t y, bool leftHeld) {
    if (!leftHeld) return;
    Drag = true;
    const int32_t oldX = FSrcPos.x, oldY = FSrcPos.y;
    // The picture follows the mouse: with 412 source pixels shown in 206, moving 5 to the left
    // advances the position by 10.
    setSrcLeft(FSrcPos.x + divTrunc(SrcAdjWidth() * (FLastX - x), std::max(1, DstWidth())));
    setSrcTop(FSrcPos.y + divTrunc(SrcAdjHeight() * (FLastY - y), std::max(1, DstHeight())));
    // The reference point moves only when the position did, so small steps add up. With 13 source
    // pixels in 206, a 10-pixel move gives 130 / 206 = 0, and at 16 pixels 208 / 206 gives 1.
    if (FSrcPos.x != oldX) FLastX = x;
    if (FSrcPos.y != oldY) FLastY = y;
}

void TPreviewFrame::PaintBox1MouseUp() {
    // Cleared first, so this draw may scale smoothly and, in the derived frame, run the filter.
    Drag = false;
    Timer1->stop();
    DrawViewTC();
}

// A drag redraws at most every 100 ms.
void TPreviewFrame::Timer1Timer() {
    if (Drag) DrawViewTC();
}

// ---------------------------------------------------------------------------

TPreviewFilter::TPreviewFilter(QWidget* parent) : TPreviewFrame(parent) {}

TPreviewFilter::~TPreviewFilter() {
    FltMngr = nullptr;
    ArgPtr = nullptr;
    ArgSize = 0;
}

bool TPreviewFilter::Attach(CFlt4Core* core, const void* record, int32_t size) {
    FltMngr = core;
    if (!core || !core->CheckParams()) return false;
    if (!TPreviewFrame::Attach(core->FDrawWindow, core->FFlowImage, core->FLayerIndex)) return false;
    // Replaces the centring of the base class with the middle of the core's mask rectangle.
    setSrcLeft(divTrunc(core->FMaskRect.x0 + core->FMaskRect.x1 - SrcAdjWidth(), 2));
    setSrcTop(divTrunc(core->FMaskRect.y0 + core->FMaskRect.y1 - SrcAdjHeight(), 2));
    // Only the pointer is kept, so the record must outlive its use here; later draws read its
    // current contents.
    ArgPtr = record;
    ArgSize = size;
    return true;
}

void TPreviewFilter::DrawViewTC() {
    if (!FltMngr || !FltMngr->CheckParams() || !FlowImage || !FlowImage->m_image) return;
    // The filter is not run during a gesture; the unfiltered layer is shown until release.
    if (Drag || Scale) {
        TPreviewFrame::DrawViewTC();
        return;
    }
    CFlt4Core& core = *FltMngr;
    // Right and bottom are exclusive: position 100 with 206 visible gives 100 to 306, matching
    // FSrcTC's extent.
    const sRect rect{FSrcPos.x, FSrcPos.y, FSrcPos.x + SrcAdjWidth(), FSrcPos.y + SrcAdjHeight()};
    {
        TWaitCursor wait;
        // The routine runs beside the layer, never on it: the canvas keeps
        // whatever its own preview shows.
        const bool ok = ArgPtr && core.FilterPart(ArgPtr, ArgSize, rect, [&](const CBlockVMTC& img) {
            fltDlgReadImage(img, rect, FSrcTC);
        });
        // On failure the view keeps its last picture.
        if (!ok) return;
    }
    composeView(0);
}
