// The tool palette's navigator and loupe panes: their controls, the view
// values (centre, zoom, angle) passed between the navigator, the view dial
// and the bound document window, the slider curves of the palette's edits,
// and the settings of these panes.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "controls/ColPicks.h"
#include "controls/ColorCells.h"
#include "controls/EditCurves.h"
#include "controls/GlyphMngr.h"
#include "controls/GrabberCtrl.h"
#include "controls/Hint.h"
#include "controls/ItemPicker.h"
#include "controls/LoupeCtrl.h"
#include "controls/NumLabel.h"
#include "controls/NumPopup.h"
#include "image/Numeric.h"
#include "paint/paintParam.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "panels/PresetLV.h"
#include "platform/UiServices.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t VK_SHIFT_ = 0x10;
// Single precision like the angles it converts: the palette's number model and the dial count in
// degrees, while the window and the navigator's picture report radians.
constexpr float kPi = 3.14159265358979323846f;
// The loupe never grows past this side, however large its pane.
constexpr int32_t kLoupeMaxSide = 320;
// A group of its own, so that the flip button can show its state pressed.
constexpr int32_t kFlipButtonGroup = 71;

// Forwards a host's events to the palette: the navigator pane's wheel, the
// loupe pane's size, the information pane's separators, and the bound
// window's pointer.
class TEventHook : public QObject {
public:
    // The parent owns the hook. A hook on a pane is the pane's child and goes with it; the one on
    // the document window is the palette's child and has to be removed by hand.
    TEventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> f)
        : QObject(parent), m_f(std::move(f)) {}

protected:
    // A callback that returns true swallows the event. On false the base class answers, which
    // filters nothing, so the target still gets its event.
    bool eventFilter(QObject* target, QEvent* e) override {
        return m_f(target, e) || QObject::eventFilter(target, e);
    }

private:
    std::function<bool(QObject*, QEvent*)> m_f;
};

// A width of 0 sizes the label to its text; a positive width gives a fixed box 16 high. The
// explicit show is needed because Qt leaves a child hidden when it is added to a parent that is
// already visible.
QLabel* makeLabel(QWidget* pane, const char* text, int32_t left, int32_t top, int32_t width = 0) {
    auto* l = new QLabel(QString::fromUtf8(text), pane);
    l->move(left, top);
    if (width > 0)
        l->resize(width, 16);
    else
        l->adjustSize();
    l->show();
    return l;
}

TQsGlyphButton* makeGlyphButton(QWidget* pane, TQsGlyphType glyph, int32_t left, int32_t top, int32_t w,
                                int32_t h) {
    auto* b = new TQsGlyphButton(pane);
    b->setGlyphType(glyph);
    b->setGeometry(left, top, w, h);
    b->show();
    return b;
}

// The document point (x, y) at the centre of the window's view, as far as
// the window can scroll there.
void scrollWindowTo(TDrawWindow& w, const sPos& p) {
    // The centre is stored in fixed point with 12 fraction bits at image index 0 and one bit less
    // for each higher index. For x = 100 that is 409600 at index 0 and 204800 at index 1. The
    // multiplication runs in 64 bits and is narrowed only at the end, and it takes negative
    // coordinates as well.
    TViewGeom& v = w.view;
    const int32_t sh = 12 - v.GetImageIndex();
    v.FViewCenter = {int32_t(int64_t(p.x) * (int64_t(1) << sh)), int32_t(int64_t(p.y) * (int64_t(1) << sh))};
    v.CalcViewCenterPos();
    v.adjustViewCenter();
    w.resetScrollBars();
    w.UpdateView(true);
    w.update();
    // For the bound window this signal leads back into viewOfWindowChanged. When the navigator
    // started the scroll, SetDisplayCenter still holds its flag, so the centre is not processed a
    // second time.
    Q_EMIT w.viewChanged();
}

} // namespace

// ---- the panes' state ----

SViewPanes::SViewPanes(TToolForm* owner) : QObject(owner) {
    // The angle wraps into one turn.
    NumDispRot.SetValues(0, -180, 180);
    NumDispRot.SetWraps(true, -180, 180);
    NumDispRot.Amount = 1;
    // The model counts in degrees and the setter takes radians: 90 becomes about 1.571. Passing
    // the model as the sender keeps the setter from writing the value back into it.
    NumDispRot.OnChange = [owner](TNumMngr& m) { owner->SetDisplayRotation(&m, m.Value() * kPi / 180); };
    // The model holds percent and the setter takes a factor, so 150 goes on as 1.5. With no window
    // bound, a change stays in the model and goes no further.
    owner->NumDispScale().OnChange = [owner](TNumMngr& m) {
        if (owner->window()) owner->SetDisplayScale(&m, m.Value() / 100);
    };
    // Clicking the other part of the tool cell is a change of its colours
    // too (the exchange rule).
    owner->ToolCell()->OnActivePartChange = [owner](TTwinColorCell& c) { owner->ChangeColor(&c); };
    // A swatch chosen becomes the current colour; a new swatch takes it.
    owner->LstSwt()->OnChange = [owner](TQsListView&) { owner->FLstSwtChangeIndex(); };
    owner->LstSwt()->OnPutItem = [owner](TSwatchListView&, TColor32& c) {
        c = owner->FLstSwtPutItem();
        return true;
    };
    // The range is set before the handler is attached, so setting it up cannot count as a colour
    // edit.
    for (TNumMngr* m : {&NumCol1, &NumCol2, &NumCol3}) {
        m->SetValues(0, 0, 255);
        m->OnChange = [owner](TNumMngr& n) { owner->ChangeColor(&n); };
    }
}

SViewPanes::~SViewPanes() {
    // The controls may outlive the palette in their hosts: nothing of theirs
    // may call it any more.
    QObject::disconnect(FViewConn);
    // The filter sits on a window that may live longer than the palette, and its callback uses the
    // palette.
    if (FWatched && FWatcher) FWatched->removeEventFilter(FWatcher);
    if (FPreview) {
        FPreview->OnDrawImage = nullptr;
        FPreview->OnResize = nullptr;
        FPreview->OnDisplayCenterChange = nullptr;
        FPreview->OnDisplayRotationChange = nullptr;
        FPreview->OnMoueWheel = nullptr;
    }
    if (FGrbCtrl) FGrbCtrl->OnChange = FGrbCtrl->OnGrabberEnter = FGrbCtrl->OnGrabberExit = nullptr;
    // Each button is tested, as it may already have gone with its pane.
    for (TQsGlyphButton* b : {FBtnZoomIn.data(), FBtnZoomOut.data(), FBtnFlipHorizontal.data()})
        if (b) b->OnClick = nullptr;
    for (const QPointer<TQsGlyphButton>& b : FBtnColSamp)
        if (b) b->OnDown = nullptr;
    if (FColorCell) FColorCell->OnChange = nullptr, FColorCell->OnActivePartChange = nullptr;
    if (FColSamp) FColSamp->OnChange = nullptr;
    if (EdtDispScale) EdtDispScale->OnInFilter = EdtDispScale->OnOutFilter = nullptr;
    if (EdtDispRot) EdtDispRot->OnOutFilter = nullptr;
    // These models' handlers hold a bare pointer to the palette, so they are cleared along with
    // those of the controls.
    NumDispRot.OnChange = nullptr;
    NumCol1.OnChange = NumCol2.OnChange = NumCol3.OnChange = nullptr;
}

// ---- navigator ----

void TToolForm::BuildNavigatorContent(QWidget* pane) {
    // The settings wait in the pane state until there is a control to take them, so
    // LoadViewPaneSettings can run before or after the pane is built.
    SViewPanes& V = *FViewPanes;
    auto* pv = new TPreviewControl(pane);
    V.FPreview = pv;
    pv->setObjectName(QStringLiteral("FPreview"));
    pv->setUseForce(V.FNavUseForce);
    pv->setForceSize(V.FNavForceSize);
    pv->CounterRotate() = V.FNavCounterRotate;
    // This only copies the picture that FPreviewMakeImage has composed in the paper's preview
    // image. Without a paper or an enabled image the target is left as it is.
    pv->OnDrawImage = [this](TPreviewControl&, TMTC& img, int32_t w, int32_t h) {
        if (!FWindow || !FWindow->paper) return;
        const TMTC* src = FWindow->paper->preview();
        if (src && src->isEnable()) img.copyArea(*src, sPos{0, 0}, sBox{0, 0, w, h});
    };
    pv->OnResize = [this](TPreviewControl&) { FPreviewMakeImage(); };
    // The control names itself as the sender. The setters compare that pointer to tell which way a
    // value travels and whom not to send it back to.
    pv->OnDisplayCenterChange = [this](TPreviewControl& c, int32_t x, int32_t y) {
        SetDisplayCenter(&c, x, y);
    };
    pv->OnDisplayRotationChange = [this](TPreviewControl& c, float v) { SetDisplayRotation(&c, v); };
    pv->OnMoueWheel = [this](Qt::KeyboardModifiers m, int32_t d, const QPoint&) {
        NavigatorMouseWheel(m & Qt::ControlModifier, d);
    };
    // The bounds are set after the handlers, so a resize reported from here already finds them
    // attached.
    pv->SetBounds(0, 1, 210, 77);
    pv->show();

    V.FLblDispScale = makeLabel(pane, "倍", 0, 80, 16);
    auto* es = new TNumLabelEditPopup(pane);
    es->setObjectName(QStringLiteral("EdtDispScale"));
    es->setGeometry(17, 80, 42, 17);
    // Whole percent: "3200.0" would not fit the edit's width.
    es->setFormatString("%1.0f");
    es->setAssociate(FNumDispScale.get());
    // Both filters rewrite the slider position in place. Only the out filter can snap, depending
    // on Shift and a setting.
    es->OnInFilter = [this](TTrackbarBase&, float& p) { DispScaleInFilter(p); };
    es->OnOutFilter = [this](TTrackbarBase&, float& p) { DispScaleOutFilter(p); };
    es->show();
    V.EdtDispScale = es;
    V.StaticDispScale = makeLabel(pane, "%", 59, 81);
    // The glyph labels share their edits' hints.
    for (QWidget* w : {static_cast<QWidget*>(V.FLblDispScale), static_cast<QWidget*>(es)})
        setControlHint(w, "表示倍率|表示倍率を変更, Ctrl++( Ctrl+Space+クリック ): 拡大, "
                          "Ctrl+-( Ctrl+Aｌｔ+Space+クリック ): 縮小");
    V.FBtnZoomOut = makeGlyphButton(pane, ogZoomOut, 73, 80, 20, 17);
    V.FBtnZoomIn = makeGlyphButton(pane, ogZoomIn, 93, 80, 20, 17);
    V.FBtnZoomOut->OnClick = [this](TItemPicker& b) { FBtnZoomClick(&b); };
    V.FBtnZoomIn->OnClick = [this](TItemPicker& b) { FBtnZoomClick(&b); };
    setControlHint(V.FBtnZoomOut, "縮小表示");
    setControlHint(V.FBtnZoomIn, "拡大表示");
    V.FLblDispRot = makeLabel(pane, "角", 117, 80, 16);
    auto* er = new TNumLabelEditPopup(pane);
    er->setObjectName(QStringLiteral("EdtDispRot"));
    er->setGeometry(134, 80, 42, 17);
    er->setFormatString("%1.1f");
    er->setAssociate(&V.NumDispRot);
    er->CenterLine = true;
    // The angle has no in filter: its position goes in unchanged, and only the way out passes
    // through a curve with snapping.
    er->OnOutFilter = [this](TTrackbarBase&, float& p) { EdtDispRotOutFilter(p); };
    er->show();
    V.EdtDispRot = er;
    V.StaticDispRot = makeLabel(pane, "°", 177, 81);
    for (QWidget* w : {static_cast<QWidget*>(V.FLblDispRot), static_cast<QWidget*>(er)})
        setControlHint(w, "表示角度|表示角度を変更( Alt+ドラッグ ), Alt+クリック: 表示角度 0°");
    V.FBtnFlipHorizontal = makeGlyphButton(pane, ogFlipHorizontal, 188, 80, 20, 17);
    V.FBtnFlipHorizontal->SetGroupIndex(kFlipButtonGroup);
    // The button is alone in its group, and without this it could not be released by a second
    // click.
    V.FBtnFlipHorizontal->SetAllowAllUp(true);
    setControlHint(V.FBtnFlipHorizontal, "左右反転");
    V.FBtnFlipHorizontal->OnClick = [this](TItemPicker&) { FBtnFlipHorizontalClick(); };

    // The view dial's values follow the navigator's; the document window
    // shows the dial.
    if (!V.FGrbCtrl) {
        // The dial belongs to the palette and not to the pane, so building the pane again finds it
        // and keeps it. It takes its first scale, as a factor, and its angle, in degrees, before
        // its handlers are attached, so that neither counts as a drag.
        auto* g = new TGrabberControl(this);
        g->hide();
        g->setScale(FNumDispScale->Value() / 100);
        g->setRotation(V.NumDispRot.Value());
        g->OnChange = [this](TGrabberControl&) { FGrbCtrlChange(); };
        g->OnGrabberEnter = [this](TGrabberControl&) { GrabberStart(); };
        g->OnGrabberExit = [this](TGrabberControl&) { GrabberEnd(); };
        V.FGrbCtrl = g;
    }

    // The wheel over the whole pane zooms like the wheel over the picture.
    pane->installEventFilter(new TEventHook(pane, [this, pane](QObject* t, QEvent* e) {
        // Only wheel events aimed at the pane itself are taken, and they end here; everything else
        // passes through.
        if (t != pane || e->type() != QEvent::Wheel) return false;
        auto* we = static_cast<QWheelEvent*>(e);
        NavigatorMouseWheel(we->modifiers() & Qt::ControlModifier, we->angleDelta().y());
        return true;
    }));
    // A window may have been bound before this pane existed. Binding it again leaves its hooks
    // alone but fills the new controls from its view. The call after it also covers the case
    // without a window, where the controls have to be disabled.
    if (FWindow) bindViewPanes(FWindow);
    UpdateNavigatorView();
}

void TToolForm::SetClientSize(const void* sender, int32_t width, int32_t height) {
    TPreviewControl* pv = FViewPanes->FPreview;
    if (pv && sender != pv) pv->setClientSize({width, height});
}

void TToolForm::SetDisplaySize(const void* sender, const sSize& size) {
    // Another document window's size is not the one the navigator shows.
    if (sender && sender != FWindow && sender != this) return;
    TPreviewControl* pv = FViewPanes->FPreview;
    if (pv && sender != pv) pv->setDisplaySize(size);
    FPreviewMakeImage();
}

void TToolForm::SetDisplayCenter(const void* sender, const sPos& paperPos) {
    // Only the bound window may report its centre this way; other windows' reports are dropped.
    if (sender != FWindow) return;
    // The window reports its centre each time it lays out its view, also
    // after a resize or a new document that changed no zoom: the frame's
    // size, the window's viewport, is taken with it.
    const sSize vp = FWindow->view.FViewportSize;
    SetClientSize(FWindow, vp.x, vp.y);
    SetDisplayCenter(sender, paperPos.x, paperPos.y);
}

// The argument's type picks the unit. An integer is the window's fixed-point scale, with
// kViewScaleOne for 100 %, and is taken from the bound window only; a float is a plain factor.
// Passing an integer where a factor is meant would select this overload.
void TToolForm::SetDisplayScale(const void* sender, int32_t scale) {
    if (sender != FWindow) return;
    SetDisplayScale(sender, float(double(scale) / kViewScaleOne));
}

void TToolForm::SetDisplayCenter(const void* sender, int32_t x, int32_t y) {
    // Scrolling the window below makes it report its view, which comes back here while the flag is
    // set and is dropped.
    if (FState.FPalStat.has(psDisplayCenterUpdate)) return;
    TPaletteFlagScope busy(FState.FPalStat, psDisplayCenterUpdate);
    TPreviewControl* pv = FViewPanes->FPreview;
    // A centre from elsewhere only moves the navigator's frame. One that comes from the navigator
    // scrolls the window.
    if (sender != pv) {
        if (pv) pv->setDisplayCenter({x, y});
        return;
    }
    if (!FWindow || !FWindow->paper) return;
    scrollWindowTo(*FWindow, {x, y});
    // The window may not reach the point asked for: the frame shows where it went.
    pv->setDisplayCenter(FWindow->view.GetViewCenterPaperPos());
}

// The window and the palette itself, as senders, update only the palette's controls; other senders
// zoom the window too. The flag stops the setter from being entered again by the changes it
// causes.
void TToolForm::SetDisplayScale(const void* sender, float scale) {
    if (FState.FPalStat.has(psOptionUpdate) || FState.FPalStat.has(psDisplayScaleUpdate)) return;
    TPaletteFlagScope busy(FState.FPalStat, psDisplayScaleUpdate);
    SViewPanes& V = *FViewPanes;
    // Written as a negated comparison so that a value that is not a number also ends at the
    // minimum. The factor is held between 0.03125 and 32, that is 3.125 % to 3200 %.
    if (!(scale > 0.03125f))
        scale = 0.03125f;
    else if (scale >= 32.0f)
        scale = 32.0f;
    // The model takes percent, and whatever its change handler does in answer ends at the flag set
    // above.
    if (sender != FNumDispScale.get()) FNumDispScale->SetNumber(nullptr, scale * 100);
    if (V.FGrbCtrl && sender != V.FGrbCtrl) V.FGrbCtrl->setScale(scale);
    // Rounded, not cut: 133.33 % held in single precision is a hair below
    // the 48000 of its zoom step, and cutting would leave the window off
    // the step the buttons and the wheel aim for.
    if (FWindow && sender != this && sender != FWindow)
        FWindow->ChangeZoom(int32_t(Round(double(scale) * kViewScaleOne)), false);
    if (V.FPreview) V.FPreview->setDisplayScale(scale);
    // The ghost follows the brush's real radius at the clamped scale, cut to whole pixels. A
    // radius of 10 at 0.5 gives 5 by 5; a radius of 3 at 0.5 is cut to 1, which is below 2 and
    // becomes the smallest ghost, 1 by 1.
    const int32_t g = int32_t(Trunc(FDrpPenMtd->AliasRef().RealRadius() * scale));
    FGhostSize = g >= 2 ? sSize{g, g} : sSize{1, 1};
}

void TToolForm::SetDisplayRotation(const void* sender, float radians) {
    if (FState.FPalStat.has(psDisplayRotationUpdate)) return;
    SViewPanes& V = *FViewPanes;
    // The window and the navigator's picture turn the other way round from
    // the palette's angle.
    float angle = radians;
    // Traced for a window reporting +30 degrees in radians: the sign is turned, the model and the
    // dial get -30, and the last statement turns the sign again so that the picture gets +30
    // degrees in radians.
    if (sender == FWindow || (V.FPreview && sender == V.FPreview)) angle = -angle;
    // A value that is infinite or not a number is dropped before it can reach the model, the dial
    // or the window.
    if (!std::isfinite(angle)) return;
    const float degrees = angle * 180 / kPi;
    TPaletteFlagScope busy(FState.FPalStat, psDisplayRotationUpdate);
    // The model wraps the angle into its range. The steps below read the angle back from the model
    // instead of using the argument, so the dial, the window and the picture agree on the same
    // turn.
    if (sender != &V.NumDispRot) V.NumDispRot.SetNumber(nullptr, degrees);
    if (V.FGrbCtrl && sender != V.FGrbCtrl) V.FGrbCtrl->setRotation(V.NumDispRot.Value());
    // The window takes degrees here, although it reports its own angle in radians.
    if (FWindow && sender != this && sender != FWindow)
        FWindow->dispatchRotate(-V.NumDispRot.Value(), !FWindow->isRotating());
    // The picture is set even when it sent the angle, so that it shows the wrapped value. Without
    // a window only the palette itself may turn it.
    if (V.FPreview && (FWindow || sender == this))
        V.FPreview->setDisplayRotation(V.NumDispRot.Value() * -kPi / 180);
}

void TToolForm::FGrbCtrlChange() {
    SViewPanes& V = *FViewPanes;
    // While a drag is passed on, the window's answer may write the dial again; the flag keeps that
    // from counting as another drag.
    if (FState.FPalStat.has(psGrabberControlUpdate) || !V.FGrbCtrl) return;
    TGrabberControl& g = *V.FGrbCtrl;
    // These three parts act as buttons: they run a command and return before the dial's scale and
    // angle are read. The remaining parts are drags.
    switch (g.DragPart()) {
    case gcZoomCancel:
        if (FWindow) FWindow->ZoomReset(false);
        return;
    case gcActualPixel:
        if (FWindow) {
            FWindow->MoveToCenter();
            FWindow->ZoomAuto(false, true, true);
        }
        return;
    case gcFlipHorizon:
        FBtnFlipHorizontalClick();
        return;
    default:
        break;
    }
    TPaletteFlagScope busy(FState.FPalStat, psGrabberControlUpdate);
    // Only the value that differs from its model is sent on, so a drag of the angle does not zoom
    // the window too. The dial holds a factor and the model percent.
    if (g.Scale() * 100 != FNumDispScale->Value()) SetDisplayScale(&g, g.Scale());
    if (g.Rotation() != V.NumDispRot.Value()) SetDisplayRotation(&g, g.Rotation() * kPi / 180);
}

void TToolForm::GrabberStart() {
    const TGrabberControl* g = FViewPanes->FGrbCtrl;
    if (!g || !FWindow) return;
    // Each begin here needs its matching end in GrabberEnd. That method reads the drag part again,
    // so the dial has to keep the part until it has reported the end of the drag.
    if (g->DragPart() == gcRotation || g->DragPart() == gcRoundRotation) FWindow->BeginRotate();
    if (g->DragPart() == gcScale || g->DragPart() == gcRoundScale) FWindow->BeginZoom();
}

void TToolForm::GrabberEnd() {
    const TGrabberControl* g = FViewPanes->FGrbCtrl;
    if (!g || !FWindow) return;
    if (g->DragPart() == gcRotation || g->DragPart() == gcRoundRotation) FWindow->EndRotate();
    if (g->DragPart() == gcScale || g->DragPart() == gcRoundScale) FWindow->EndZoom();
}

bool TToolForm::ComboOptGrabberSizeChange(int32_t sizeIndex) {
    TGrabberControl* g = FViewPanes->FGrbCtrl;
    // The order of the tests matters: the dial takes the new size even when there is no window to
    // centre it in, and the answer is then false.
    if (!g || !g->changeSize(sizeIndex) || !FWindow) return false;
    // Centred in the window: a dial 200 wide in a window 800 wide goes to x = 300.
    g->move((FWindow->width() - g->width()) / 2, (FWindow->height() - g->height()) / 2);
    return true;
}

void TToolForm::UpdateNavigatorView() {
    SViewPanes& V = *FViewPanes;
    // Without a window, or with one whose view may not change, the controls are disabled and the
    // flip button and the dial show no mirroring.
    const bool enabled = FWindow && FWindow->canChangeView();
    for (QWidget* w : std::initializer_list<QWidget*>{V.FLblDispScale, V.EdtDispScale, V.StaticDispScale,
                                                      V.FBtnZoomOut, V.FBtnZoomIn, V.FBtnFlipHorizontal,
                                                      V.FLblDispRot, V.EdtDispRot, V.StaticDispRot})
        if (w) w->setEnabled(enabled);
    const bool flipped = enabled && FWindow->view.FViewFlipHorizontal;
    // The state is written only when it differs, because setting a button down can fire its
    // events.
    if (V.FBtnFlipHorizontal && V.FBtnFlipHorizontal->GetDown() != flipped)
        V.FBtnFlipHorizontal->SetDown(flipped);
    if (V.FGrbCtrl) V.FGrbCtrl->setReverse(flipped);
    FPreviewMakeImage();
}

void TToolForm::FPreviewMakeImage() {
    TPreviewControl* pv = FViewPanes->FPreview;
    if (!pv) return;
    // This is the paper's own image, not a copy; the preview's draw handler reads from it later.
    TMTC* img = FWindow && FWindow->paper ? FWindow->paper->preview() : nullptr;
    if (!img) {
        // With no document the control still has to be told, or it would go on showing the last
        // picture.
        pv->UpdatePreview(0);
        return;
    }
    const int32_t w = pv->InnerWidth(), h = pv->InnerHeight();
    if (w < 1 || h < 1) return;
    // The image has to have the new size before the paper draws into it, as the box below covers
    // the full width and height. If the resize fails, the update stops here.
    if (!img->Resize(w, h)) return;
    FWindow->paper->makePreviewImage(sBox{0, 0, w, h}, true);
    pv->UpdatePreview(psModifyImage | psModifyBorder);
}

void TToolForm::NavigatorMouseWheel(bool ctrl, int32_t delta) {
    if (!FWindow || delta == 0) return;
    // However far the wheel turned, one step per event.
    bool zoomIn = delta < 0;
    // Qt reports a positive delta when the wheel is turned away from the user. So +120 zooms out
    // and -120 zooms in, and Ctrl swaps the two.
    if (ctrl) zoomIn = !zoomIn;
    const float v = FNumDispScale->Value();
    // Writing the model is enough: its change handler calls SetDisplayScale with the model as the
    // sender, and that zooms the window.
    FNumDispScale->setValue(zoomIn ? zoomStepInPercent(v) : zoomStepOutPercent(v));
}

void TToolForm::FBtnZoomClick(const void* sender) {
    const SViewPanes& V = *FViewPanes;
    const float v = FNumDispScale->Value();
    if (V.FBtnZoomIn && sender == V.FBtnZoomIn)
        FNumDispScale->setValue(zoomStepInPercent(v));
    else if (V.FBtnZoomOut && sender == V.FBtnZoomOut)
        FNumDispScale->setValue(zoomStepOutPercent(v));
}

void TToolForm::FBtnFlipHorizontalClick() {
    // The window is asked for the opposite of what it shows now. The button and the preview are
    // then set from the window's own state, so they are right even if the window did not flip or
    // there is none.
    if (FWindow) FWindow->dispatchReverse(!FWindow->view.FViewFlipHorizontal);
    UpdateNavigatorView();
    if (FViewPanes->FPreview && FWindow)
        FViewPanes->FPreview->ReverseMove() = FWindow->view.FViewFlipHorizontal;
}

// ---- the bound window ----

void TToolForm::bindViewPanes(TDrawWindow* w) {
    SViewPanes& V = *FViewPanes;
    // The hooks change only when the window does; a repeated call for the same window just
    // refreshes the panes. The refresh reads FWindow, so that has to be this window already.
    if (V.FWatched != w) {
        QObject::disconnect(V.FViewConn);
        // The old filter is taken off its window before it is deleted, and the connection is cut
        // first, so the old window can no longer reach the palette.
        if (V.FWatched && V.FWatcher) V.FWatched->removeEventFilter(V.FWatcher);
        delete V.FWatcher;
        V.FWatcher = nullptr;
        V.FWatched = w;
        if (w) {
            V.FViewConn =
                QObject::connect(w, &TDrawWindow::viewChanged, this, [this] { viewOfWindowChanged(); });
            // The loupe and the information pane follow the pointer over the window.
            V.FWatcher = new TEventHook(this, [this](QObject* t, QEvent* e) {
                if (!FWindow || t != FWindow || e->type() != QEvent::MouseMove) return false;
                const QPointF p = static_cast<QMouseEvent*>(e)->position();
                // Adding a half before cutting rounds to the nearest pixel: 10.6 becomes 11.1 and
                // then 11.
                const sPos vp{int32_t(Trunc(p.x() + 0.5)), int32_t(Trunc(p.y() + 0.5))};
                const sPos pp = FWindow->view.ViewPos2PaperPosInt(vp, 0);
                // The last argument tells the loupe that a stroke is running, in which case a
                // setting can make it hold still.
                UpdateLoupeView(FWindow->paper.get(), pp.x, pp.y, FWindow->isStrokingNow());
                UpdateInfomationView(FWindow, float(p.x()), float(p.y()), 1);
                return false;
            });
            w->installEventFilter(V.FWatcher);
        }
    }
    if (V.FPreview) V.FPreview->setWindow(w);
    // A window without a paper has no view to take over yet, but the controls are still updated
    // below.
    if (w && w->paper) viewOfWindowChanged();
    UpdateNavigatorView();
    if (!w) {
        UpdateLoupeView(nullptr, 0, 0, false);
        UpdateInfomationView(nullptr, 0, 0, 0);
    }
}

void TToolForm::viewOfWindowChanged() {
    // The setters below get the window as their sender, so they bring the palette up to date and
    // send nothing back. If one of them started this change, its flag is still set and only its
    // own value is skipped.
    if (!FWindow || !FWindow->paper) return;
    const TViewGeom& v = FWindow->view;
    SetClientSize(FWindow, v.FViewportSize.x, v.FViewportSize.y);
    if (TPreviewControl* pv = FViewPanes->FPreview) {
        pv->setDisplaySize(FWindow->paper->paperSize());
        pv->ReverseMove() = v.FViewFlipHorizontal;
    }
    SetDisplayScale(FWindow, float(double(v.FViewScale) / kViewScaleOne));
    SetDisplayRotation(FWindow, v.FViewRad);
    SetDisplayCenter(FWindow, v.GetViewCenterPaperPos());
    const bool flipped = v.FViewFlipHorizontal;
    if (FViewPanes->FBtnFlipHorizontal && FViewPanes->FBtnFlipHorizontal->GetDown() != flipped)
        FViewPanes->FBtnFlipHorizontal->SetDown(flipped);
    if (FViewPanes->FGrbCtrl) FViewPanes->FGrbCtrl->setReverse(flipped);
    // The loupe turns and mirrors with the view.
    UpdateLoupeView(FWindow->paper.get(), FViewPanes->FLoupeCenter.x, FViewPanes->FLoupeCenter.y, false);
}

// ---- loupe ----

void TToolForm::BuildLoupeContent(QWidget* pane) {
    SViewPanes& V = *FViewPanes;
    auto* l = new TLoupeControl(pane);
    l->setObjectName(QStringLiteral("FLoupe"));
    l->setMagnification(V.FLoupeMagnification);
    l->setGrid(V.FLoupeGrid);
    V.FLoupe = l;
    V.FLoupeHost = pane;
    // A square as wide as the pane, up to the limit, and centred. A pane of 500 by 400 gives a
    // side of 320 at left 90 and top 40.
    const int32_t side = std::min(pane->width(), kLoupeMaxSide);
    l->SetBounds((pane->width() - side) / 2, (pane->height() - side) / 2, side, side);
    l->show();
    // Any host keeps the loupe centred as it is resized.
    pane->installEventFilter(new TEventHook(pane, [this, pane](QObject* t, QEvent* e) {
        // Returning false afterwards leaves the resize event to the pane as well.
        if (t == pane && e->type() == QEvent::Resize) LoupeViewResize(pane);
        return false;
    }));
    // The loupe starts at the last point noted, which UpdateLoupeView records even while there is
    // no loupe.
    UpdateLoupeView(FWindow ? FWindow->paper.get() : nullptr, V.FLoupeCenter.x, V.FLoupeCenter.y, false);
}

void TToolForm::UpdateLoupeView(TPaper* paper, int32_t x, int32_t y, bool keep) {
    SViewPanes& V = *FViewPanes;
    // While a stroke is painted the loupe may hold still, so that the pen
    // does not drag the picture away from what is being drawn.
    if (!(keep && appProfile().LoupeStroking != 0)) V.FLoupeCenter = {x, y};
    TLoupeControl* l = V.FLoupe;
    if (!l) return;
    // The bound window's paper goes before the one passed in, which serves only when that window
    // has none. Without a window nothing is drawn, since the angle and the mirroring come from its
    // view.
    TPaper* P = FWindow ? FWindow->paper.get() : nullptr;
    if (!P) P = paper;
    const TTC* src = FWindow && P ? P->VRAM() : nullptr;
    if (!src || !src->isEnable()) {
        l->ClearImage();
        return;
    }
    l->SetBGStatus(P->isCanvasColorVisible(), P->isBGPatternVisible());
    l->DrawImages(*src, V.FLoupeCenter.x, V.FLoupeCenter.y, FWindow->view.FViewRad,
                  FWindow->view.FViewFlipHorizontal);
}

// ---- slider filters ----

namespace {
bool snapHeld() {
    // GetKeyState returns a negative value while the key is down. The setting is read at every
    // call, so a change of it takes effect at once.
    return curveSnaps(GetKeyState(VK_SHIFT_) < 0, appProfile().ForceDispParam);
}
} // namespace

void TToolForm::DispScaleInFilter(float& position) const {
    position = scaleCurveIn(position);
}

void TToolForm::DispScaleOutFilter(float& position) const {
    // Display scale and option scale share the curve on the way in. On the way out this one can
    // snap, while the option scale's never asks for it.
    position = dispScaleCurveOut(position, snapHeld());
}

void TToolForm::EdtDispRotOutFilter(float& position) const {
    position = rotationCurveOut(position, snapHeld());
}

void TToolForm::EdtNibRadiusInFilter(float& position) const {
    position = radiusCurveIn(position);
}

void TToolForm::EdtNibRadiusOutFilter(float& position) const {
    position = radiusCurveOut(position);
}

void TToolForm::EdtNibShpSclInFilter(float& position) const {
    // The curve depends on the bounds of the image scale, which syncNibModels takes from the
    // brush. The model holds them in percent and the curve takes factors, so 500 becomes 5. The
    // out filter has to use the same bounds, or a position would not come back to the same value.
    position = imageScaleCurveIn(position, FNumNibShpScl->ValueMin() / 100, FNumNibShpScl->ValueMax() / 100);
}

void TToolForm::EdtNibShpSclOutFilter(float& position) const {
    position = imageScaleCurveOut(position, FNumNibShpScl->ValueMin() / 100, FNumNibShpScl->ValueMax() / 100);
}

void TToolForm::OptScaleInFilter(float& position) const {
    position = scaleCurveIn(position);
}

void TToolForm::OptScaleOutFilter(float& position) const {
    position = scaleCurveOut(position);
}

bool TToolForm::OptTransEditExit(int32_t which, float /*value*/) {
    // Only a running free transform takes the values.
    if (!FWindow || !FWindow->freeTransform()) return false;
    TransformParamChange(which);
    return true;
}

// ---- settings ----

void TToolForm::LoadViewPaneSettings() {
    // Each setting goes into the pane state first and then into its control if there is one; the
    // building methods pick up the rest.
    SViewPanes& V = *FViewPanes;
    const CAppProfile& p = appProfile();
    // Any stored size of at least 16 a side is a forced size: the size
    // dialog offers 16, so a reader that wanted more would drop it.
    const TSizeShort nc = p.NavigatorContains;
    // Both sides have to reach 16. The -1 by -1 that saving writes for an unforced navigator fails
    // the test, and the forced size held so far is then kept.
    V.FNavUseForce = nc.cx >= 16 && nc.cy >= 16;
    if (V.FNavUseForce) V.FNavForceSize = {nc.cx, nc.cy};
    V.FNavCounterRotate = p.PreviewCounterRotate;
    if (V.FPreview) {
        V.FPreview->setForceSize(V.FNavForceSize);
        V.FPreview->setUseForce(V.FNavUseForce);
        V.FPreview->CounterRotate() = V.FNavCounterRotate;
    }

    // One number holds two settings: the sampler kind from bit 16 up and the colour space in the
    // low 8 bits. Kind 2 with space 1 is 131073. A kind above 3 or an unknown space is ignored,
    // and the present choice stays.
    const int32_t kind = (p.ColorSampler >> 16) & 0xFF;
    if (kind >= 0 && kind <= 3) SetColSampKind(kind, false);
    const int32_t space = p.ColorSampler & 0xFF;
    if (space < COLOR_PICKER_SPACES) ColSpaceChange(TColorPickerSpace(space));
    // Stored the other way round: a fixed bar in the profile means that the slider colours do not
    // change.
    V.FSliderColorChange = !p.rgbPalBarFixed;
    if (V.FColSamp) V.FColSamp->SetSliderColorChange(V.FSliderColorChange);

    // The profile keeps a whole divisor and the loupe a factor: 4 becomes 0.25. Anything below 1
    // gives 0.5, the same as a stored 2.
    V.FLoupeMagnification = p.LoupeMagnification >= 1 ? 1.0f / float(p.LoupeMagnification) : 0.5f;
    V.FLoupeGrid = p.LoupeCenter;
    if (V.FLoupe) {
        V.FLoupe->setMagnification(V.FLoupeMagnification);
        V.FLoupe->setGrid(V.FLoupeGrid);
    }
    loadToolFrameSettings(p);
}

void TToolForm::SaveViewPaneSettings() const {
    SaveViewPaneSettings(appProfile());
}

void TToolForm::SaveViewPaneSettings(CAppProfile& p) const {
    const SViewPanes& V = *FViewPanes;
    // A control that exists holds the current value, since the user may have changed it there; the
    // pane state stands in when the pane was never built.
    const bool force = V.FPreview ? V.FPreview->UseForce() : V.FNavUseForce;
    const sSize fs = V.FPreview ? V.FPreview->ForceSize() : V.FNavForceSize;
    // The pair of -1 marks a navigator without a forced size, which loading recognises because it
    // is below 16.
    p.NavigatorContains = force ? TSizeShort{int16_t(fs.x), int16_t(fs.y)} : TSizeShort{-1, -1};
    p.PreviewCounterRotate = V.FPreview ? V.FPreview->CounterRotate() : V.FNavCounterRotate;

    const int32_t kind = V.FColSamp ? colorPickerKind(V.FColSamp) : V.FColSampKind;
    const TColorPickerSpace space = V.FColSamp ? V.FColSamp->ColorSpace() : V.FColSampSpace;
    // Packed the way LoadViewPaneSettings takes it apart, with the kind above bit 16 and the space
    // below.
    p.ColorSampler = ((kind & 127) << 16) | int32_t(space);
    p.rgbPalBarFixed = !(V.FColSamp ? V.FColSamp->SliderColorChange() : V.FSliderColorChange);

    const float mag = V.FLoupe ? V.FLoupe->Magnification() : V.FLoupeMagnification;
    // Turns the factor back into its divisor. The half makes it round, as 1 / mag may come out
    // just below a whole number: 0.25 gives 4.5, cut to 4. A factor of zero or less is stored as
    // 2, the default used in loading.
    p.LoupeMagnification = mag > 0 ? int32_t(Trunc(1.0f / mag + 0.5f)) : 2;
    p.LoupeCenter = V.FLoupe ? V.FLoupe->Grid() : V.FLoupeGrid;
    saveToolFrameSettings(p);
}
