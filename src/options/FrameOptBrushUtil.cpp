// The brush option panel.
#include "options/FrameOptBrushUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "controls/AspectRotation.h"
#include "controls/BrushStrokePreview.h"
#include "controls/GlyphMngr.h"
#include "controls/Hint.h"
#include "controls/ItemPicker.h"
#include "controls/NumEdit.h"
#include "controls/NumMngr.h"
#include "controls/PressureGamma.h"
#include "paint/paintParam.h"
#include "settings/appPrf.h"

namespace {

// The captions and hints here are written as UTF-8 literals, so they go through fromUtf8 to become
// QString.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Where each panel's collapsed state lives in the settings.
bool& collapsedSetting(TFrameOptBrushUtil::TPanelIndex i) {
    // The result is a reference into the application profile, so assigning through it changes the
    // setting itself. panelCollapse() writes that way, and the panel constructor reads the same
    // field to restore the state.
    CAppProfile& p = appProfile();
    switch (i) {
    case TFrameOptBrushUtil::cpBrush:
        return p.OptBrushCollapsed;
    case TFrameOptBrushUtil::cpStrokeMethod:
        return p.OptStrokeMethodCollapsed;
    case TFrameOptBrushUtil::cpStroke:
        return p.OptStrokeCollapsed;
    case TFrameOptBrushUtil::cpGamma:
        return p.OptGammaCollapsed;
    case TFrameOptBrushUtil::cpDistribute:
    default:
        return p.OptDistributeCollapsed;
    }
}

// The strip with the save button and the name sits under the 90-pixel image frame, so layout()
// starts the panel group at y = 90 + 22 = 112.
constexpr int32_t kPanel1Height = 22;

} // namespace

// ---- panels ----

TCategoryPanel::TCategoryPanel(const QString& caption, QWidget* parent) : QWidget(parent), FCaption(caption) {
    setAutoFillBackground(true);
}

QRect TCategoryPanel::HeaderRect() const {
    return QRect(0, 0, width(), TCategoryPanelGroup::HeaderHeight);
}

// The frame becomes a child of the panel, so Qt deletes it together with the panel. Only the width
// is fitted here; the frame keeps its own height until resizeEvent() stretches it over the area
// under the header.
void TCategoryPanel::setFrame(QWidget* frame) {
    FFrame = frame;
    frame->setParent(this);
    frame->move(0, TCategoryPanelGroup::HeaderHeight);
    frame->resize(width(), frame->height());
}

// An unchanged state returns before the callbacks, so setting it twice neither stores nor realigns
// twice. The panel does not resize itself: its new height comes from the group's realign(), which
// the owner's OnCollapse and OnExpand handlers reach through panelCollapse(). The flag has to be
// stored before they run, because realign() reads Collapsed().
void TCategoryPanel::setCollapsed(bool v) {
    if (v == FCollapsed) return;
    FCollapsed = v;
    update();
    if (v && OnCollapse) OnCollapse(*this);
    if (!v && OnExpand) OnExpand(*this);
}

void TCategoryPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect h = HeaderRect();
    p.fillRect(h, QColor(0xE4, 0xE4, 0xE4));
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawLine(h.bottomLeft(), h.bottomRight());
    // A chevron that points down while the panel is open.
    const int32_t cx = h.right() - 10, cy = h.center().y();
    QPolygon arrow;
    if (FCollapsed)
        arrow << QPoint(cx - 3, cy - 3) << QPoint(cx + 3, cy - 3) << QPoint(cx, cy + 2);
    else
        arrow << QPoint(cx - 3, cy + 2) << QPoint(cx + 3, cy + 2) << QPoint(cx, cy - 3);
    p.setBrush(QColor(0x50, 0x50, 0x50));
    p.setPen(Qt::NoPen);
    p.drawPolygon(arrow);
    p.setPen(QColor(0x20, 0x20, 0x20));
    // The text starts 6 pixels in and ends 20 short of the right edge, which keeps it clear of the
    // arrow centred 10 pixels from that edge.
    p.drawText(h.adjusted(6, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft, FCaption);
}

void TCategoryPanel::mousePressEvent(QMouseEvent* e) {
    // Just a left press inside the header toggles the panel. Any other press goes to QWidget,
    // which ignores it so that Qt can offer it to the parent.
    if (e->button() == Qt::LeftButton && HeaderRect().contains(e->position().toPoint())) {
        setCollapsed(!FCollapsed);
        return;
    }
    QWidget::mousePressEvent(e);
}

// Reopening works because setCollapsed() clears the flag before realign() grows the panel: the
// resize that follows then passes the test below and fits the frame to the current width. The
// frame gets at least one pixel of height.
void TCategoryPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The frame fills the panel under its header; a collapsed panel keeps
    // the frame's size for when it opens again.
    if (FFrame && !FCollapsed)
        FFrame->setGeometry(0, TCategoryPanelGroup::HeaderHeight, width(),
                            std::max(1, height() - TCategoryPanelGroup::HeaderHeight));
}

TCategoryPanelGroup::TCategoryPanelGroup(QWidget* parent) : QScrollArea(parent), FInner(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // realign() sizes the inner widget itself. With a resizable widget the scroll area would fit
    // it to the viewport and interfere with that.
    setWidgetResizable(false);
    setWidget(FInner);
    // One step is one header, 18 pixels. groupWheel() reads this value back as the distance for a
    // wheel turn.
    verticalScrollBar()->setSingleStep(TCategoryPanelGroup::HeaderHeight);
    verticalScrollBar()->setTracking(true);
}

// Panels stack in the order they are added, and a new one has no place until the next realign().
// FInner owns them as Qt children; FPanels just points to them.
TCategoryPanel* TCategoryPanelGroup::addPanel(const QString& caption) {
    auto* p = new TCategoryPanel(caption, FInner);
    // Wheel turns over any child come to the group first.
    p->installEventFilter(this);
    FPanels.push_back(p);
    return p;
}

// Walks the panels from the top with a running y. With one collapsed panel followed by an open one
// 100 high, they land at y = 0 and y = 18, and the inner widget becomes 118 high. That height is
// what gives the scroll bar its range, so this must run after any change to a panel's visibility,
// state or expanded height.
void TCategoryPanelGroup::realign() {
    const int32_t w = viewport()->width();
    int32_t y = 0;
    for (TCategoryPanel* p : FPanels) {
        // isHidden() tells whether the panel itself was hidden, not whether it is on screen, so
        // the stack also comes out right before the window is shown.
        if (p->isHidden()) continue;
        const int32_t h = p->Collapsed() ? HeaderHeight : std::max(HeaderHeight, p->ExpandedHeight());
        p->setGeometry(0, y, w, h);
        y += h;
    }
    FInner->resize(w, std::max(y, 1));
}

int32_t TCategoryPanelGroup::scrollPosition() const {
    return verticalScrollBar()->value();
}

void TCategoryPanelGroup::setScrollPosition(int32_t v) {
    verticalScrollBar()->setValue(v);
}

// The base class handler is not called, so a wheel turn scrolls the group only if OnWheel does it.
// A turn left unhandled stays unaccepted, and Qt can pass it on to the parent.
void TCategoryPanelGroup::wheelEvent(QWheelEvent* e) {
    bool handled = false;
    if (OnWheel) OnWheel(e->angleDelta().y(), e->globalPosition().toPoint(), handled);
    e->setAccepted(handled);
}

// Returning true keeps the turn from the panel's own handler; by then wheelEvent() has set the
// accepted flag that decides whether it travels on.
bool TCategoryPanelGroup::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(e));
        return true;
    }
    return QScrollArea::eventFilter(o, e);
}

// A scroll area receives this event for its viewport, so the panels are also refitted when the
// vertical bar appears or goes and changes the width left for them.
void TCategoryPanelGroup::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    realign();
}

// ---- nib and sample stroke ----

TFrameOptBrushImage::TFrameOptBrushImage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameOptBrushImage"));
    FAspRot = new TAspectRotation(this);
    FAspRot->setGeometry(2, 2, 86, 86);
    FAspRot->OnDrawPreview = [this](TAspectRotation& v) { drawNib(v); };
    FStrokePreview = new TBrushStrokePreview(this);
    FStrokePreview->SetFrameColor(0xF0F0F0u);
    resize(200, DesignHeight);
}

// The child views are deleted by the QWidget destructor, after this object's own members are gone.
// Their callbacks capture this, so they are emptied first.
TFrameOptBrushImage::~TFrameOptBrushImage() {
    FAspRot->OnChange = nullptr;
    FAspRot->OnDrawPreview = nullptr;
    FAspRot->OnShowPopupForm = nullptr;
}

// The nib view is a fixed square ending at x = 88. The sample stroke starts at 90 and leaves 2
// pixels on the right: a width of 200 gives it 108.
void TFrameOptBrushImage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FStrokePreview->setGeometry(90, 2, std::max(1, width() - 92), 86);
}

// The lambdas look up FOnChange and FOnAspRotShowPopup when they fire, so the owner may set those
// before or after this call. The sender handed on is the nib view, not this frame.
void TFrameOptBrushImage::init() {
    FAspRot->OnChange = [this](TAspectRotation& v) {
        if (FOnChange) FOnChange(&v);
    };
    FAspRot->OnShowPopupForm = [this](TAspectRotation& v, int32_t X, int32_t Y) {
        if (FOnAspRotShowPopup) FOnAspRotShowPopup(&v, X, Y);
    };
}

void TFrameOptBrushImage::drawNib(TAspectRotation& view) {
    if (FPaintParam) drawNibPreview(view, *FPaintParam);
}

void drawNibPreview(TAspectRotation& view, const TPaintParam& param) {
    TMemoryGraphic& g = view.Preview();
    if (!g.Prepared()) return;
    const int32_t W = g.Width(), H = g.Height();
    // The bitmap has exactly the preview's size, so the blend at the end goes pixel for pixel with
    // no offset.
    TMTC nib(W, H);
    if (!nib.isEnable()) return;
    // A nib larger than the view is drawn scaled down to fit.
    const float r = param.RealRadius();
    // Half the shorter side less a 2-pixel margin, and never below 1 so that the scale stays
    // positive. In an 86-pixel square the room is 41: a radius of 82 is drawn at scale 0.5, and
    // one of 20 at its real size.
    const float room = std::max(1.0f, float(std::min(W, H)) / 2 - 2);
    const float scale = r > room ? room / r : 1.0f;
    param.DrawShape(nib, view.BodyHeavy, scale, false, view.BodyLight);
    // The nib comes on a transparent ground: mixed onto the view's white by
    // its coverage.
    g.BlendImage(0, 0, W, H, reinterpret_cast<const TColor32*>(nib.pixelAt(0, 0)), 0, 0, W, H, lerpChannel,
                 blendKeep);
}

// This sets only which features the nib view offers; the values themselves arrive through
// setShapeImage().
void TFrameOptBrushImage::changePaintParam(const TPaintParam& param) {
    FAspRot->setSupportAspect(hasPaintParam(param.FSupportParams, ppAspect));
    FAspRot->setSupportDrop(!isLegacyPaintLevel(param.FPaintLevel));
}

void TFrameOptBrushImage::changePaintMode(TPaintMode pm) {
    // The variable is read only when nibViewMaxRadius() returns true. For other modes the view
    // keeps the limit it had.
    float maxRadius;
    if (nibViewMaxRadius(pm, maxRadius)) FAspRot->setMaxRadius(maxRadius);
}

void TFrameOptBrushImage::setShapeImage(const TPaintParam& param, bool AUpdatePreview) {
    FAspRot->SetShapeImage(param.FUseShapeImage, param.FShapeImageSize, param.FShapeImageScale * 100);
    // The view takes percents where the parameters hold fractions, and the aspect is turned round:
    // FAspect 0.75 becomes (1 - 0.75) * 100 = 25, and 1 becomes 0.
    FAspRot->SetParams(param.Radius(), param.FMinRadius * 100, (1 - param.FAspect) * 100, param.FRotation,
                       param.FFlat * 100, param.FAdd * 100, !param.FDigitize);
    if (AUpdatePreview && PreviewReady) FStrokePreview->SetPaintParam(param);
}

// ---- the panel ----

TFrameOptBrushUtil::TFrameOptBrushUtil(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameOptBrushUtil"));
    // A click on the panel takes the focus away from a number edit, which matters to groupWheel():
    // it leaves the wheel alone while such an edit has the focus.
    setFocusPolicy(Qt::ClickFocus);
    FImage = new TFrameOptBrushImage(this);

    FPanel1 = new QWidget(this);
    FBtnToolSave = new TQsGlyphButton(FPanel1);
    FBtnToolSave->setObjectName(QStringLiteral("FBtnToolSave"));
    FBtnToolSave->setGeometry(2, 2, 18, 18);
    FBtnToolSave->setGlyphType(ogSave);
    setControlHint(FBtnToolSave, "設定を保存");
    FLblToolName = new QLabel(FPanel1);
    FLblToolName->setObjectName(QStringLiteral("lblToolName"));
    FLblToolName->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);

    FGroup = new TCategoryPanelGroup(this);
    FGroup->setObjectName(QStringLiteral("CategoryPanelGroupBrush"));
    FGroup->OnWheel = [this](int32_t d, const QPoint& g, bool& h) { groupWheel(d, g, h); };
    // The captions, the frames array below and TPanelIndex share one order, so an index picks the
    // same panel in all of them. Adding or moving a panel means changing them together.
    static const char* const kCaptions[5] = {"ブラシ設定", "描画方法", "ストローク設定", "筆圧", "濃度分布"};
    for (int32_t i = 0; i < 5; ++i) FPanels[size_t(i)] = FGroup->addPanel(u8(kCaptions[i]));
    FBrush = new TFrameOptBrush(FPanels[cpBrush]);
    FStrokeMethod = new TFrameOptStrokeMethod(FPanels[cpStrokeMethod]);
    FStroke = new TFrameOptStroke(FPanels[cpStroke]);
    FGamma = new TFrameOptGamma(FPanels[cpGamma]);
    FDistribute = new TFrameOptDistribute(FPanels[cpDistribute]);
    const std::array<QWidget*, 5> frames{FBrush, FStrokeMethod, FStroke, FGamma, FDistribute};
    for (int32_t i = 0; i < 5; ++i) {
        TCategoryPanel* p = FPanels[size_t(i)];
        p->setFrame(frames[size_t(i)]);
        p->setExpandedHeight(frameHeight(TPanelIndex(i)) + TCategoryPanelGroup::HeaderHeight);
        // The saved state is applied before the two handlers are assigned, so restoring it does
        // not write the setting back or realign a half-built group.
        p->setCollapsed(collapsedSetting(TPanelIndex(i)));
        p->OnCollapse = [this, i](TCategoryPanel&) { panelCollapse(TPanelIndex(i), true); };
        p->OnExpand = [this, i](TCategoryPanel&) { panelCollapse(TPanelIndex(i), false); };
    }
    // The stroke-method panel keeps its designed height.
    FPanels[cpStrokeMethod]->setExpandedHeight(kFrameOptStrokeMethodHeight +
                                               TCategoryPanelGroup::HeaderHeight);
    // Qt holds back the resize event of a widget that is not shown yet, so layout() is called
    // directly to place the children now.
    resize(210, 340);
    layout();
}

TFrameOptBrushUtil::~TFrameOptBrushUtil() {
    // Nothing reports into a half-freed panel.
    FBtnToolSave->OnClick = nullptr;
    for (TOptFrameBase* f :
         std::initializer_list<TOptFrameBase*>{FBrush, FStrokeMethod, FStroke, FGamma, FDistribute})
        f->FOnChange = nullptr;
    FImage->FOnChange = nullptr;
    FImage->FOnAspRotShowPopup = nullptr;
    for (TCategoryPanel* p : FPanels) p->OnCollapse = p->OnExpand = nullptr;
    FGroup->OnWheel = nullptr;
}

// Changes from the image and the five frames all end in FOnChange with the sender untouched, so
// the owner can tell by that pointer which control changed. An unset owner callback is skipped.
void TFrameOptBrushUtil::init() {
    FBtnToolSave->OnClick = [this](TItemPicker&) {
        if (FOnToolSave) FOnToolSave();
    };
    FImage->FOnChange = [this](const void* s) {
        if (FOnChange) FOnChange(s);
    };
    FImage->FOnAspRotShowPopup = [this](const void* s, int32_t X, int32_t Y) {
        if (FOnAspRotShowPopup) FOnAspRotShowPopup(s, X, Y);
    };
    FImage->init();
    for (TOptFrameBase* f :
         std::initializer_list<TOptFrameBase*>{FBrush, FStrokeMethod, FStroke, FGamma, FDistribute})
        f->FOnChange = [this](const void* s) {
            if (FOnChange) FOnChange(s);
        };
}

void TFrameOptBrushUtil::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layout();
}

void TFrameOptBrushUtil::layout() {
    const int32_t W = width();
    FImage->setGeometry(0, 0, W, TFrameOptBrushImage::DesignHeight);
    FPanel1->setGeometry(0, TFrameOptBrushImage::DesignHeight, W, kPanel1Height);
    FLblToolName->setGeometry(26, 2, std::max(1, W - 28), 18);
    const int32_t top = TFrameOptBrushImage::DesignHeight + kPanel1Height;
    FGroup->setGeometry(0, top, W, std::max(1, height() - top));
    // setGeometry() brings no resize event when the size stays the same, so the group is asked to
    // realign in any case.
    FGroup->realign();
}

// The result leaves out the panel header; callers add HeaderHeight to get the expanded height.
int32_t TFrameOptBrushUtil::frameHeight(TPanelIndex i) const {
    switch (i) {
    case cpBrush:
        return FBrush->getOptHeight();
    case cpStrokeMethod:
        return FStrokeMethod->getOptHeight();
    case cpStroke:
        return FStroke->getOptHeight();
    case cpGamma:
        return FGamma->getOptHeight();
    case cpDistribute:
    default:
        return FDistribute->getOptHeight();
    }
}

// Runs after the panel's flag has changed. On opening, the height is asked from the frame again,
// except for the stroke-method panel with its constant height. realign() comes last because it
// uses both the flag and the height.
void TFrameOptBrushUtil::panelCollapse(TPanelIndex i, bool collapsed) {
    TCategoryPanel* p = FPanels[size_t(i)];
    if (!collapsed && i != cpStrokeMethod)
        p->setExpandedHeight(frameHeight(i) + TCategoryPanelGroup::HeaderHeight);
    collapsedSetting(i) = collapsed;
    FGroup->realign();
}

void TFrameOptBrushUtil::initView(TPaintMode pm, TToolSubKind sk, const TPaintParam& param) {
    // Read before the panels change, because realign() can shorten the scrolled area and so move
    // the bar. It is put back at the end, where the bar limits it to its new range.
    const int32_t scroll = FGroup->scrollPosition();
    FImage->changePaintMode(pm);
    FBtnToolSave->setEnabled(!appProfile().DrawToolAutoSave);
    FLblToolName->setText(QString::fromStdString(param.FItemName));
    FPaintMode = pm;
    const int32_t header = TCategoryPanelGroup::HeaderHeight;
    FBrush->initView(pm, param);
    FPanels[cpBrush]->setExpandedHeight(FBrush->getOptHeight() + header);
    FStrokeMethod->setSubmode(sk);
    FStroke->initView(pm);
    FPanels[cpStroke]->setExpandedHeight(FStroke->getOptHeight() + header);
    FDistribute->initView(pm, param);
    FPanels[cpDistribute]->setExpandedHeight(FDistribute->getOptHeight() + header);
    FPanels[cpGamma]->setExpandedHeight(FGamma->getOptHeight() + header);

    // The stroke-method panel is not in this list, so its visibility is left alone. Brush and
    // gamma come back in each mode, the other two only if their frame's canShow() agrees.
    for (TPanelIndex i : {cpBrush, cpStroke, cpGamma, cpDistribute}) FPanels[size_t(i)]->hide();
    if (FDistribute->canShow(pm)) FPanels[cpDistribute]->show();
    FPanels[cpGamma]->show();
    if (FStroke->canShow(pm)) FPanels[cpStroke]->show();
    FPanels[cpBrush]->show();

    FGroup->realign();
    FGroup->setScrollPosition(scroll);
}

void TFrameOptBrushUtil::setParam(const TPaintParam& param) {
    // A call that comes back here while the controls are being filled returns at once. The flag is
    // cleared only on the last line, so an early return added in between would block later calls.
    if (FUpdate) return;
    FUpdate = true;
    // Only the address is kept, and drawNib() reads through it at later repaints, so param has to
    // live until another call replaces it.
    FImage->FPaintParam = &param;
    TAspectRotation& nib = *FImage->AspRot();
    nib.setShapeScale(param.FShapeImageScale * 100);
    FImage->setShapeImage(param, true);

    // Fractions go in as percents, so a density of 0.5 shows as 50, while the radius and the
    // effects go in as they are. FEffect1 feeds extend, blur strength and exposure alike; these
    // rows are filled whatever the mode.
    auto set = [this](TBrushOptRow r, float v) { FBrush->Num(r).setValue(v); };
    set(borMaxRadius, param.Radius());
    set(borBrushScale, param.FShapeImageScale * 100);
    set(borMinRadius, param.FMinRadius * 100);
    set(borDensity, param.FDensity * 100);
    set(borSpace, param.FSpace * 100);
    set(borExtend, param.FEffect1);
    set(borBlur, param.FEffect2);
    set(borReach, param.FEffect3);
    set(borBlurStrength, param.FEffect1);
    set(borExposure, param.FEffect1);

    FStroke->NumSmoothLevel().setValue(float(param.FSmoothLevel));
    FStroke->chkAntiAlias()->setChecked(!param.FDigitize);
    FGamma->NumGamma().setValue(param.FPrsGamma);
    FGamma->chkDens()->setChecked(param.FPrsDensity);
    FGamma->chkSize()->setChecked(param.FPrsRadius);
    FDistribute->NumFlat().setValue(param.FFlat * 100);
    FDistribute->NumAdd().setValue(param.FAdd * 100);
    FUpdate = false;
}

void TFrameOptBrushUtil::changePaintParam(const TPaintParam& param) {
    FImage->changePaintParam(param);
}

void TFrameOptBrushUtil::setToolName(const QString& str) {
    FLblToolName->setText(str);
}

void TFrameOptBrushUtil::setToolDens(int32_t value) {
    FBrush->setToolDens(value);
}

// The turn is offered in order to a focused number edit, to the document window and then to the
// scroll bar. Where this returns with handled still false, wheelEvent() leaves the event
// unaccepted.
void TFrameOptBrushUtil::groupWheel(int32_t delta, const QPoint& global, bool& handled) {
    // A number edit being typed in or dragged takes the wheel itself.
    if (dynamic_cast<TCaptureNumEdit*>(QApplication::focusWidget())) return;
    // The document window is offered a full notch whatever the size of the turn: a delta of -30
    // arrives as -120.
    if (FOnDocumentWheel && FOnDocumentWheel(delta < 0 ? -120 : 120, global)) {
        handled = true;
        return;
    }
    QScrollBar* bar = FGroup->verticalScrollBar();
    // The bar shows exactly while the panels are taller than the group.
    if (bar->maximum() <= bar->minimum() || delta == 0) return;
    // Each event moves one step however large the delta is. Turning down raises the value, so 40
    // becomes 58, and the bar itself stops at its ends.
    const int32_t step = bar->singleStep();
    bar->setValue(bar->value() + (delta < 0 ? step : -step));
    if (delta < 0) update();
    // This also holds at the end of the range, so a turn that moves nothing does not go on to the
    // parent.
    handled = true;
}
