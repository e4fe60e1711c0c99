// The tool palette during the playback of an event file: the drawing tools
// wait, the option pane becomes the player showing the replayed brush, and
// the player's buttons, menu and the event list's menu act on the window.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include "controls/AspectRotation.h"
#include "controls/ColPicks.h"
#include "controls/ColorCells.h"
#include "controls/GlyphMngr.h"
#include "controls/ItemPicker.h"
#include "controls/NumLabel.h"
#include "controls/NumPopup.h"
#include "controls/PressureGamma.h"
#include "controls/ProgressCtrl.h"
#include "dialogs/DlgValue.h"
#include "options/FrameOptBrushUtil.h"
#include "options/FrameOptEvent.h"
#include "options/FrameOptSeedFill.h"
#include "options/FrameOptShape.h"
#include "paint/Stroke.h"
#include "paint/paintParam.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "panels/EventListView.h"
#include "panels/PresetLV.h"
#include "panes/DockFloat.h"
#include "platform/BatchRender.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// The stored pause of each speed item, and the hidden slower ones.
constexpr int32_t kSpeedWaits[] = {0, 1, 4, 8, 16, 32};
// The menu makes ten speed items but kSpeedWaits holds six pauses, so items 6 to 9 exist without a
// pause of their own. Code that indexes kSpeedWaits must stop at its size, not at this count.
constexpr int32_t kSpeedItems = 10;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The result reads "イベント - 再生" while playing and "イベント - 一時停止" while paused.
QString playCaption(bool paused) {
    return QStringLiteral("%1 - %2").arg(u8("イベント"), u8(paused ? "一時停止" : "再生"));
}

// One step of a paused playback, which stays paused after it (the step may
// end the playback or close the window): what the main window's step does.
void stepEventPlay(TDrawWindow& w) {
    if (!w.supportEventPlayPause()) return;
    // Playing the step may destroy the window. The QPointer then turns null, so the reference w
    // must not be used after playEventQES.
    const QPointer<TDrawWindow> alive(&w);
    // The pause is lifted for the one step and set again below, but only if the window still
    // exists and is still playing.
    w.pauseEventPlay(false);
    w.playEventQES();
    if (alive && alive->m_eventPlaying) alive->pauseEventPlay(true);
}

// The floating window that holds the option pane follows the pane's fixed
// size, or (restore) takes its own size back with the pane's.
void realignOptionWindow(QWidget* pane, const QWidget* palette, bool restore) {
    // The cast gives null when the pane is missing or its top-level window is not a floating dock
    // window. Nothing is fitted in these cases.
    auto* form = pane ? dynamic_cast<TDockFloatForm*>(pane->window()) : nullptr;
    // A render shows no windows: nothing to fit, and nothing to report.
    if (!form || form == palette || !form->isVisible() || isBatchRendering()) return;
    // The size is kept as a property of the floating window itself, so it belongs to that window
    // and goes with it.
    static const char* const kNormalSize = "optionNormalSize";
    if (!restore) {
        // The size has to be saved before SetAligns, which fits the window to the pane's fixed
        // size.
        form->setProperty(kNormalSize, form->size());
        form->SetAligns(true);
        return;
    }
    const QSize normal = form->property(kNormalSize).toSize();
    // Only the player changed the window; a free transform's pane fits it.
    if (!normal.isValid()) return;
    // An invalid QVariant removes the dynamic property, so a second restore finds no size and
    // leaves the window alone.
    form->setProperty(kNormalSize, QVariant());
    // The player's size still bounds the window until the alignment takes
    // the panes' limits again.
    form->setMinimumSize(0, 0);
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form->resize(normal);
    form->SetAligns(false);
}

} // namespace

// ---- construction ----

void TToolForm::createEventFrame(QVBoxLayout& lay) {
    // The frame starts hidden in the option host; showEventOptionView shows it when playback
    // begins and SetPlayMode hides it at the end.
    FFrameOptEvent = new TFrameOptEvent(FOptionHost);
    lay.addWidget(FFrameOptEvent, 0, Qt::AlignLeft | Qt::AlignTop);
    FFrameOptEvent->hide();
    TFrameOptEvent& f = *FFrameOptEvent;
    // The three buttons share one handler, which tells them apart by comparing the sender's
    // address.
    for (TQsGlyphButton* b : {f.BtnPlay(), f.BtnStep(), f.BtnStop()})
        b->OnClick = [this](TItemPicker& p) { FBtnEventClick(&p); };
    f.PlayProgress()->OnMouseDown = [this](TGraphicProgressBar& bar, Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton) FPlayProgressMouseDown(&bar);
    };
    // The host owns the frame and may delete it before the palette goes. Clearing the pointer
    // keeps the null tests throughout the palette valid.
    QObject::connect(FFrameOptEvent, &QObject::destroyed, this, [this] { FFrameOptEvent = nullptr; });
}

// Builds the player of the older layout inside the host that the brush controls also use, so FOld
// and its host must exist. showOldPlayer and leaveOldPlayer switch between the two sets of
// controls.
void TToolForm::createOldPlayer() {
    SOldOptionView& O = *FOld;
    QWidget* host = O.host;
    O.FPlayCell = new TTwinColorCell(host);
    O.FPlayCell->setObjectName(QStringLiteral("FPlayCell"));
    O.FPlayCell->setGeometry(2, 2, 32, 32);
    // Disabled, the cell only displays the played colours, which SetPlayColor fills in.
    O.FPlayCell->setEnabled(false);
    auto glyph = [host](const char* name, TQsGlyphType g, QRect r, const char* hint) {
        auto* b = new TQsGlyphButton(host);
        b->setObjectName(QString::fromLatin1(name));
        b->setGlyphType(g);
        b->setGeometry(r);
        if (*hint) b->setToolTip(u8(hint));
        return b;
    };
    // The played tool: pressed, and only a picture of the tool.
    O.FBtnPlayBrush = glyph("FBtnPlayBrush", ogPencil4, QRect(88, 36, 32, 26), "");
    O.FBtnPlayBrush->SetGroupIndex(324);
    O.FBtnPlayBrush->SetDown(true);
    O.FBtnPlayBrush->SetReadOnly(true);
    O.FBtnUseGrad = glyph("FBtnUseGrad", ogGradUnUse, QRect(184, 91, 26, 16), "");
    O.FBtnUseTone = glyph("FBtnUseTone", ogToneUnUse, QRect(184, 109, 26, 16), "");
    for (TQsGlyphButton* b : {O.FBtnUseGrad, O.FBtnUseTone}) b->SetReadOnly(true);
    O.FLblLock = new TQsGlyphLabel(host);
    O.FLblLock->setObjectName(QStringLiteral("FLblLock"));
    O.FLblLock->setGlyphType(ogEventLock);
    O.FLblLock->setGeometry(0, 146, 18, 16);
    O.FLblLock->setEnabled(false);
    O.FPlayProgress = new TGraphicProgressBar(host);
    O.FPlayProgress->setObjectName(QStringLiteral("FPlayProgress"));
    O.FPlayProgress->setGeometry(20, 145, 130, 17);
    O.FPlayProgress->OnMouseDown = [this](TGraphicProgressBar& bar, Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton) FPlayProgressMouseDown(&bar);
    };
    // The play button shows pause while playing; the window turns its
    // glyph, a click never does.
    O.FBtnPlay = glyph("FBtnPlay", ogPause, QRect(152, 146, 18, 16), "一時停止");
    O.FBtnPlay->SetReadOnly(true);
    O.FBtnStep = glyph("FBtnStep", ogStep, QRect(172, 146, 18, 16), "ステップ実行");
    O.FBtnStop = glyph("FBtnStop", ogStop, QRect(192, 146, 18, 16), "再生中止");
    for (TQsGlyphButton* b : {O.FBtnPlay, O.FBtnStep, O.FBtnStop})
        b->OnClick = [this](TItemPicker& p) { FBtnEventClick(&p); };
}

// Each half is guarded by its own pointer, so a repeated call adds no second set of items. The log
// items need PopLog, which createPaneShells makes before it calls this.
void TToolForm::createEventMenus() {
    if (!PopEvent) {
        PopEvent = newPaneMenu("PopEvent");
        auto item = [this](QMenu* m, const char* name, const char* caption) {
            QAction* a = m->addAction(u8(caption));
            a->setObjectName(QString::fromLatin1(name));
            // The action passes itself as the sender, and MenuEventClick finds the command by
            // comparing it with the stored actions.
            QObject::connect(a, &QAction::triggered, this, [this, a] { MenuEventClick(a); });
            return a;
        };
        MenuPause = item(PopEvent, "MenuPause", "一時停止(&P)");
        MenuPause->setCheckable(true);
        MenuStep = item(PopEvent, "MenuStep", "ステップ実行(&S)");
        auto* speed = new QMenu(u8("再生速度(&E)"), PopEvent);
        speed->setObjectName(QStringLiteral("MenuSpeedMenu"));
        MenuSpeed = PopEvent->addMenu(speed);
        MenuSpeed->setObjectName(QStringLiteral("MenuSpeed"));
        for (int32_t k = 0; k < kSpeedItems; ++k) {
            const QByteArray name = QByteArray("MenuWait") + QByteArray::number(k);
            // Item 0 has a worded caption; the others show their number with a shortcut key, so
            // item 3 reads "&3".
            const QByteArray caption = k == 0 ? QByteArray("ウェイトなし(&N)") : "&" + QByteArray::number(k);
            MenuWait[size_t(k)] = item(speed, name.constData(), caption.constData());
            MenuWait[size_t(k)]->setCheckable(true);
            // Only items with an entry in kSpeedWaits are visible: k = 5 is the last one shown,
            // and k = 6 is hidden.
            MenuWait[size_t(k)]->setVisible(k < int32_t(std::size(kSpeedWaits)));
        }
        MenuStop = item(PopEvent, "MenuStop", "再生中止(&D)");
        // Enabled states and check marks are not kept up to date during playback; they are set
        // afresh each time the menu opens.
        QObject::connect(PopEvent, &QMenu::aboutToShow, this, [this] { PopEventPopup(); });
    }
    if (PopLog && !MenuClearLog) {
        auto item = [this](const char* name, const char* caption) {
            QAction* a = PopLog->addAction(u8(caption));
            a->setObjectName(QString::fromLatin1(name));
            QObject::connect(a, &QAction::triggered, this, [this, a] { MenuLogClick(a); });
            return a;
        };
        MenuClearLog = item("MenuClearLog", "ログを消去(&D)");
        MenuLogCapacity = item("MenuLogCapacity", "ログの表示数(&C)...");
        QObject::connect(PopLog, &QMenu::aboutToShow, this, [this] { PopLogPopup(); });
    }
}

// ---- mode ----

bool TToolForm::GetPlayMode() const {
    // This asks the window directly, while FIsPlay is the mode the palette has switched itself to.
    // A true result also proves that FWindow is not null, which the handlers below rely on.
    return FWindow && FWindow->m_eventPlaying;
}

void TToolForm::SetPlayMode(bool on) {
    // Only a real change goes on. A repeated call would otherwise store the tool of the current
    // mode in the slot of the other one.
    if (on == FIsPlay) return;
    {
        TPaletteFlagScope busy(FState.FPalStat, psPlayModeUpdate);
        FIsPlay = on;
        // Slot 0 keeps the editing tool and slot 1 the playback tool. With on = true the current
        // tool goes to slot 0 and slot 1 is selected; with on = false it is the reverse. The
        // saving must come before ChangeToolKind selects the other tool.
        FState.FLastPlayTool[!on] = FState.FLastTool[ssNib];
        ChangeToolKind(FState.FLastPlayTool[on], false);
        // Playback runs with the hand or the zoom; the drawing tools wait.
        for (int32_t k = 0; k < TOOL_KIND_COUNT; ++k)
            if (FButtons[size_t(k)] && k != tkGrabber && k != tkZoom) FButtons[size_t(k)]->setEnabled(!on);
        setOldReadOnly(on);
        if (on) {
            // The remembered playback tool may be a drawing tool, whose button has just been
            // disabled. The hand then replaces it, in the slot as well as in the selection.
            if (FState.FLastPlayTool[true] != tkGrabber && FState.FLastPlayTool[true] != tkZoom) {
                FState.FLastPlayTool[true] = tkGrabber;
                ChangeToolKind(tkGrabber, false);
            }
            showEventOptionView();
        }
    }
    // This part runs after the scope above has ended, so the refresh of the option pane does not
    // see psPlayModeUpdate from this call.
    if (!on) {
        // The pane shows the restored tool's options again.
        if (FFrameOptEvent) FFrameOptEvent->hide();
        // The older player must go before the refresh: it clears the flags that make
        // UpdateOptionView lay the older layout out again.
        leaveOldPlayer();
        UpdateOptionView(true);
        if (FOptionFrame != ofkFreeTransform) restoreOptionViewSize();
    }
    UpdatePenMtdView();
    UpdatePenNibView();
}

// Turns the option pane into the player. The editing frames are hidden first, then one of the two
// player layouts is shown and filled, and the pane's size is settled last.
void TToolForm::showEventOptionView() {
    if (FFrameOptBrush) FFrameOptBrush->hide();
    for (QWidget* f : std::initializer_list<QWidget*>{FFrameOptFillFigure, FFrameOptSelect, FFrameOptSeedFill,
                                                      FFrameOptLayerMove, FRulerScroll.data()})
        if (f) f->hide();
    // The older layout needs both the setting and a built host; without the host the newer frame
    // is used.
    const bool older = FUseOldOptionView && FOld && FOld->host;
    if (older) {
        if (FFrameOptEvent) FFrameOptEvent->hide();
        showOldPlayer();
    } else {
        if (FOld && FOld->host) FOld->host->hide();
        if (FFrameOptEvent) {
            FFrameOptEvent->setEventType(FWindow && FWindow->eventType == evtQES);
            FFrameOptEvent->show();
        }
    }
    FOptionFrame = ofkNone;
    // The caption starts as playing; setPlayPaused changes it when the playback pauses.
    FOptionCaption = playCaption(false);
    FOptionMenu = true;
    if (FOptionPane) {
        FOptionPane->setCaption(FOptionCaption);
        FOptionPane->SetPopupMenu(PopEvent);
    }
    // This has to follow the choice of layout above, because UpdateEventView picks the controls to
    // fill by asking whether the older player is shown.
    UpdateEventView();
    TPaletteStatus& st = FState.FPalStat;
    QWidget* target = optionSizeTarget();
    // The older player fits the pane's own size.
    if (older) {
        // A switch from the newer frame to the older layout during playback must release the fixed
        // size. If no size was fixed, this does nothing.
        restoreOptionViewSize();
        return;
    }
    // The flag means the normal size is already saved. Without the test, a second call during
    // playback would save the player's design size as the normal one, and leaving playback could
    // not bring the old size back.
    if (target && FFrameOptEvent && !st.has(psChangeOptionViewSize)) {
        st.include(psChangeOptionViewSize);
        FOptionWidth = target->width();
        FOptionHeight = target->height();
        target->setFixedSize(TFrameOptEvent::DesignWidth, TFrameOptEvent::DesignHeight);
        realignOptionWindow(FOptionPane, this, false);
    }
}

void TToolForm::showOldPlayer() {
    SOldOptionView& O = *FOld;
    FOptionViewVisible = true;
    FOldOptionViewVisible = true;
    // All direct children are hidden first, brush controls included, and the player's own are
    // shown below. UpdateOldEventView then brings back the brush controls that the played brush
    // supports.
    for (QWidget* w : O.host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->hide();
    if (FDrpPenMtd->parentWidget() == O.host) FDrpPenMtd->hide();
    O.host->show();
    for (QWidget* w :
         std::initializer_list<QWidget*>{O.FPlayCell, O.FBtnPlayBrush, O.FBtnUseGrad, O.FBtnUseTone,
                                         O.FLblLock, O.FPlayProgress, O.FBtnPlay, O.FBtnStep, O.FBtnStop})
        w->show();
    // Only an event file can pause and step.
    const bool canPause = FWindow && FWindow->eventType == evtQES;
    // The glyph shows what a click would do, so a running playback starts with the pause sign.
    O.FBtnPlay->setGlyphType(ogPause);
    O.FBtnPlay->setEnabled(canPause);
    O.FBtnStep->setEnabled(canPause);
    // The opacity and the anti-alias switch keep to the pane's right edge.
    const int32_t w = std::max(FOptionHost->width(), O.host->minimumWidth());
    // For a host 210 wide the edit starts at 141, its unit at 179 and its label at 123; the
    // anti-alias switch starts at 192.
    O.dens.edit->setGeometry(w - 69, 1, 37, 16);
    O.dens.unit->setGeometry(w - 69 + 37 + 1, 2, 12, 16);
    O.dens.label->setGeometry(w - 69 - 18, 1, 16, 16);
    O.FBtnToolAA->setGeometry(w - 18, 54, 18, 16);
}

// The play cell stands for the whole player, whose controls are shown and hidden together.
// isHidden looks at the cell's own state, so the player still counts as shown while the window
// around it is not visible.
bool TToolForm::oldPlayerShown() const {
    return FOld && FOld->host && FOld->FPlayCell && !FOld->FPlayCell->isHidden();
}

void TToolForm::leaveOldPlayer() {
    if (!FOld || !FOld->host) return;
    SOldOptionView& O = *FOld;
    // This must be read before the loop, which hides the very cell that oldPlayerShown looks at.
    const bool wasShown = oldPlayerShown();
    for (QWidget* w :
         std::initializer_list<QWidget*>{O.FPlayCell, O.FBtnPlayBrush, O.FBtnUseGrad, O.FBtnUseTone,
                                         O.FLblLock, O.FPlayProgress, O.FBtnPlay, O.FBtnStep, O.FBtnStop})
        w->hide();
    if (wasShown) {
        // The next refresh lays the layout out afresh.
        FOptionViewVisible = false;
        FOldOptionViewVisible = false;
        // With the newer layout chosen, the host has nothing more to show. With the older one it
        // stays, because the brush controls use it too.
        if (!FUseOldOptionView) O.host->hide();
    }
    // UpdateEventParam sets this mark when it writes the played brush into the controls. Without
    // it they still hold the edited brush and need no reload.
    if (!O.showsPlayed) return;
    // The brush controls showed the played brush: they and the palette's
    // models take the edited brush back.
    O.showsPlayed = false;
    // With an empty brush list there is no brush to load the controls from.
    if (FDrpPenMtd->ItemCount() > 0) {
        TPaletteFlagScope busy(FState.FPalStat, psPaintParamChange);
        loadOldControls();
    }
}

// Blocks input while the controls may show a played brush, and lifts the block when playback ends.
// The controls stay enabled; only their read-only state changes.
void TToolForm::setOldReadOnly(bool readOnly) {
    if (!FOld || !FOld->host) return;
    SOldOptionView& O = *FOld;
    for (SOldOptionRow* r :
         {&O.dens, &O.radius, &O.minRad, &O.space, &O.smooth, &O.effect[0], &O.effect[1], &O.effect[2]}) {
        r->label->setReadOnly(readOnly);
        r->edit->SetReadOnly(readOnly);
    }
    O.EdtNibShpScl->SetReadOnly(readOnly);
    O.FAspRot->setReadOnly(readOnly);
    O.FPrsGam->setReadOnly(readOnly);
    O.FDrpAirMap->SetReadOnly(readOnly);
    for (TQsGlyphButton* b : {O.FBtnPresDens, O.FBtnPresSize, O.FBtnToolAA}) b->SetReadOnly(readOnly);
}

void TToolForm::setPlayBrushName(TPaintMode mode) {
    if (FOld && FOld->FBtnPlayBrush)
        FOld->FBtnPlayBrush->setToolTip(QString::fromStdString(playBrushName(mode)));
}

// Undoes the fixed size set by showEventOptionView, and only if the flag says there is one. The
// limits must be lifted before the resize, since a widget of fixed size would keep that size.
void TToolForm::restoreOptionViewSize() {
    TPaletteStatus& st = FState.FPalStat;
    QWidget* target = optionSizeTarget();
    if (!target || !st.has(psChangeOptionViewSize)) return;
    target->setMinimumSize(0, 0);
    target->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    target->resize(FOptionWidth, FOptionHeight);
    // Clearing the flag lets the next playback save the pane's size anew.
    st.exclude(psChangeOptionViewSize);
    realignOptionWindow(FOptionPane, this, true);
}

// Both layouts get the new glyph, so a change of layout finds the right one. A paused playback
// shows the play sign.
void TToolForm::setPlayPaused(bool paused) {
    if (FFrameOptEvent) FFrameOptEvent->BtnPlay()->setGlyphType(paused ? ogPlay : ogPause);
    if (FOld && FOld->FBtnPlay) FOld->FBtnPlay->setGlyphType(paused ? ogPlay : ogPause);
    // Outside playback the caption belongs to the current tool and must not be overwritten.
    if (!FIsPlay) return;
    FOptionCaption = playCaption(paused);
    if (FOptionPane) FOptionPane->setCaption(FOptionCaption);
}

// ---- what is played ----

void TToolForm::UpdateEventView() {
    if (oldPlayerShown()) {
        UpdateOldEventView();
        return;
    }
    if (!FFrameOptEvent) return;
    // The frame is first set up for the played brush and then given its values; UpdateEventParam
    // repeats only the second step.
    FFrameOptEvent->initView(*FPlayParam);
    FFrameOptEvent->updateParam(*FPlayParam);
}

// Shows just the controls the played brush supports, then lets UpdateEventParam fill in the
// values. It expects the older player to be shown, as UpdateEventView checks.
void TToolForm::UpdateOldEventView() {
    SOldOptionView& O = *FOld;
    const TPaintParam& p = *FPlayParam;
    const auto has = [&p](TPaintParamType t) { return hasPaintParam(p.FSupportParams, t); };
    auto show = [](std::initializer_list<QWidget*> ws, bool v) {
        for (QWidget* c : ws)
            if (c) c->setVisible(v);
    };
    O.FAspRot->show();
    O.FAspRot->setSupportAspect(has(ppAspect));
    O.FAspRot->setSupportDrop(false);
    O.FDrpAirMap->show();
    O.FDrpAirMap->setAirMapType(p.FSupportAirMaps);
    show({O.dens.label, O.dens.edit, O.dens.unit}, has(ppDensity));
    show({O.space.label, O.space.edit, O.space.unit}, has(ppSpace));
    const TQsGlyphType g = paintModeToGlyph(p.FMode);
    O.FBtnPlayBrush->show();
    O.FBtnPlayBrush->setGlyphType(g);
    setPlayBrushName(p.FMode);
    static const TPaintParamType kEffects[3] = {ppEffect1, ppEffect2, ppEffect3};
    for (int32_t i = 0; i < 3; ++i) {
        SOldOptionRow& r = O.effect[size_t(i)];
        r.label->setGlyphType(g);
        const bool v = has(kEffects[i]);
        show({r.label, r.edit}, v);
        // An unsupported effect is hidden, so its hints are left as they are.
        if (!v) continue;
        std::string caption;
        effectChangeCaption(p.FMode, i, caption);
        r.label->setToolTip(QString::fromStdString(caption));
        r.edit->setToolTip(QString::fromStdString(caption));
    }
    O.FPrsGam->setVisible(has(ppPrsGamma));
    O.FBtnPresDens->setVisible(has(ppPrsDensity));
    O.FBtnPresSize->setVisible(has(ppPrsRadius));
    // A shape image's scale and the radius share one place, label and unit. A brush that supports
    // both and uses its image shows the scale in %; with the image off it shows the radius in px.
    // If it supports neither, label and unit are hidden too.
    const bool image = has(ppShapeImage) && p.FUseShapeImage;
    const bool radius = !image && has(ppRadius);
    O.radius.label->setVisible(image || radius);
    O.EdtNibShpScl->setVisible(image);
    O.radius.edit->setVisible(radius);
    O.radius.unit->setText(image ? QStringLiteral("%") : QStringLiteral("px"));
    O.radius.unit->setVisible(image || radius);
    show({O.minRad.label, O.minRad.edit, O.minRad.unit}, has(ppMinRadius));
    // The drop list stays visible for every brush, but is disabled when the brush has neither an
    // air map nor a smooth edge.
    O.FDrpAirMap->setEnabled(has(ppAirMap) || has(ppSmoothEdge));
    O.FBtnToolAA->setVisible(has(ppDigitize));
    UpdateEventParam();
}

void TToolForm::UpdateEventParam() {
    // A call that arrives while the options are already being updated returns at once, so one
    // filling of the controls cannot start another.
    if (FState.FPalStat.has(psOptionUpdate)) return;
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    if (!oldPlayerShown()) {
        if (FFrameOptEvent) FFrameOptEvent->updateParam(*FPlayParam);
        return;
    }
    // The older layout's controls show the played brush. Their models are
    // the palette's own, but no change reaches the brush while the palette
    // plays; leaving playback fills them from the brush again.
    SOldOptionView& O = *FOld;
    const TPaintParam& p = *FPlayParam;
    // Tells leaveOldPlayer that the controls no longer hold the edited brush and must be loaded
    // again.
    O.showsPlayed = true;
    // Brushes without a choice of air maps use the same list for the smooth edge: the circle
    // stands for on, the flat map for off.
    if (p.FSupportAirMaps == pamt2 || p.FSupportAirMaps == pamt4)
        O.FDrpAirMap->setAirMap(p.FAirMap);
    else if (hasPaintParam(p.FSupportParams, ppSmoothEdge))
        O.FDrpAirMap->setAirMap(p.FSmoothEdge ? pamCircle : pamFlat);
    // The brush keeps such values as fractions while the controls work in percent: 0.25 becomes
    // 25.
    O.FDrpAirMap->setFlat(p.FFlat * 100);
    O.FDrpAirMap->setAdd(p.FAdd * 100);
    FNumToolDens->setValue(p.FDensity * 100);
    if (p.FUseShapeImage)
        FNumNibShpScl->setValue(p.FShapeImageScale * 100);
    else
        FNumNibRadius->setValue(p.Radius());
    O.FAspRot->SetShapeImage(p.FUseShapeImage, p.FShapeImageSize, p.FShapeImageScale * 100);
    // The aspect is turned round for this control: a stored 0.3 is passed as 100 - 30 = 70, and 0
    // as 100. The last argument is the anti-alias state, the opposite of FDigitize.
    O.FAspRot->SetParams(p.Radius(), p.FMinRadius * 100, 100 - p.FAspect * 100, p.FRotation, p.FFlat * 100,
                         p.FAdd * 100, !p.FDigitize);
    O.FAspRot->update();
    FNumNibMinRad->setValue(p.FMinRadius * 100);
    O.NumBrushSpace.setValue(p.FSpace * 100);
    O.NumBrushEfct[0].setValue(p.FEffect1);
    O.NumBrushEfct[1].setValue(p.FEffect2);
    O.NumBrushEfct[2].setValue(p.FEffect3);
    O.FPrsGam->setGamma(p.FPrsGamma);
    O.FBtnPresDens->SetDown(p.FPrsDensity);
    O.FBtnPresSize->SetDown(p.FPrsRadius);
    O.FBtnToolAA->SetDown(!p.FDigitize);
}

void TToolForm::showPlaySwitches(bool useGrad, bool useTone) {
    // The gradient and tone buttons are made together, so one test covers both.
    if (FOld && FOld->FBtnUseGrad) {
        FOld->FBtnUseGrad->setGlyphType(useGrad ? ogGradUse : ogGradUnUse);
        FOld->FBtnUseTone->setGlyphType(useTone ? ogToneUse : ogToneUnUse);
    }
    if (!FFrameOptEvent) return;
    FFrameOptEvent->chkGradation()->setCheckState(useGrad ? Qt::Checked : Qt::Unchecked);
    FFrameOptEvent->chkTone()->setCheckState(useTone ? Qt::Checked : Qt::Unchecked);
}

// Takes over the brush of a replayed stroke. The background is stored before any early return,
// because setPlayColor needs it with the newer engines as well.
void TToolForm::SetPlayStroke(const TStroke& stroke) {
    // The top byte is replaced by full opacity: 0x00123456 becomes 0xFF123456.
    FPlayBack = 0xFF000000u | (stroke.m_bgCol & 0x00FFFFFFu);
    // Only the two oldest engines keep their brush in the stroke; the newer
    // ones report theirs through the recorder's records.
    if (!FWindow || !FWindow->paper) return;
    const ePaintLevel level = FWindow->paper->paintLevel();
    if (level != PAINT_LEVEL_Qs1 && level != PAINT_LEVEL_Qs2) return;
    // If the stroke's brush cannot be read, the switches and the view keep what they showed.
    if (!FPlayParam->Read(&stroke)) return;
    showPlaySwitches(stroke.m_bUseGradation, stroke.m_bUseTone);
    UpdateEventView();
}

// Returns true only if the brush was read and shown; on false neither the switches nor the view
// have changed.
bool TToolForm::SetPlayPenMtd(const CGradeMapObj* gradeMap, const CPenShapeObj* shape,
                              const SPenRenderAttr& attr, const SStrokeParam& param, bool useGrad,
                              bool useTone) {
    // Read into a copy: a failed read leaves the shown brush as it was.
    TPaintParam read;
    if (!read.Read(gradeMap, shape, param, attr) || !FPlayParam->Read(read)) return false;
    showPlaySwitches(useGrad, useTone);
    UpdateEventView();
    return true;
}

void TToolForm::SetPlayPaintParam(const TPaintParam& param) {
    if (!FPlayParam->Read(param)) return;
    showPlaySwitches(param.FUseGradient, param.FUseTone);
    UpdateEventView();
}

void TToolForm::SetPlayColor(uint32_t foreground, uint32_t background) {
    if (FFrameOptEvent) FFrameOptEvent->setPlayColor(foreground, background);
    if (FOld && FOld->FPlayCell) {
        TColor32 fg, bg;
        fg.all = foreground;
        bg.all = background;
        FOld->FPlayCell->setForegroundColor(color32ToPickerColor(fg));
        FOld->FPlayCell->setBackgroundColor(color32ToPickerColor(bg));
    }
}

// Completes a single drawing colour with the background kept by SetPlayStroke, and makes it opaque
// before both layouts receive it.
void TToolForm::setPlayColor(uint32_t drawColor) {
    SetPlayColor(0xFF000000u | (drawColor & 0x00FFFFFFu), FPlayBack);
}

void TToolForm::SetPlayProgress(int32_t pos, int32_t total, uint32_t start) {
    // Both bars follow, so that a change of layout while playing shows the
    // progress at once.
    if (FFrameOptEvent) FFrameOptEvent->PlayProgress()->SetPositions(pos, total, start);
    if (FOld && FOld->FPlayProgress) FOld->FPlayProgress->SetPositions(pos, total, start);
}

void TToolForm::AppendPlayEvent(int32_t code) {
    // Without an event list, as after DestroyPanes, the code is dropped.
    if (FLstEvent) FLstEvent->AppendItem(code);
}

// ---- the player's controls ----

void TToolForm::FPlayProgressMouseDown(QObject* sender) {
    auto* bar = dynamic_cast<TGraphicProgressBar*>(sender);
    if (!bar) return;
    // The remaining time is shown only on request of the program, never by a click.
    switch (bar->TextType()) {
    case gpbPercent:
        bar->setTextType(gpbPosition);
        break;
    case gpbPosition:
        bar->setTextType(gpbPastTime);
        break;
    // Each click moves from percent to position, then to the past time and back to percent. Any
    // other type, such as the remaining time, also returns to percent.
    default:
        bar->setTextType(gpbPercent);
        break;
    }
}

void TToolForm::FBtnEventClick(QObject* sender) {
    if (!GetPlayMode() || !sender) return;
    // The parent of the button tells which layout was clicked; a sender from anywhere else is
    // ignored.
    const bool frame = FFrameOptEvent && sender->parent() == FFrameOptEvent;
    const bool old = FOld && FOld->host && sender->parent() == FOld->host.data();
    if (!frame && !old) return;
    TQsGlyphButton* const play = frame ? FFrameOptEvent->BtnPlay() : FOld->FBtnPlay;
    TQsGlyphButton* const stop = frame ? FFrameOptEvent->BtnStop() : FOld->FBtnStop;
    TQsGlyphButton* const stepBtn = frame ? FFrameOptEvent->BtnStep() : FOld->FBtnStep;
    TDrawWindow& w = *FWindow;
    if (sender == play) {
        w.pauseEventPlay(!w.isEventPlayPaused());
    } else if (sender == stop) {
        // This only raises a flag on the window; the playback is not ended within this call.
        w.m_eventStop = true;
    } else if (sender == stepBtn) {
        stepEventPlay(w);
    }
}

void TToolForm::PopEventPopup() {
    const bool playing = GetPlayMode();
    // GetPlayMode is tested first, so FWindow is not touched when there is no window.
    MenuPause->setEnabled(playing && FWindow->supportEventPlayPause());
    // Qt flips a checkable action on each click, whatever the command then does. Setting the mark
    // from the window here brings it back in line, and the speed marks below are renewed in the
    // same way.
    MenuPause->setChecked(playing && FWindow->isEventPlayPaused());
    MenuStep->setEnabled(playing);
    MenuStop->setEnabled(playing);
    // The stored pause is turned into the number of a speed item, and that item alone gets the
    // mark.
    const int32_t band = eventWaitBand(appProfile().eventWait);
    for (int32_t k = 0; k < kSpeedItems; ++k) MenuWait[size_t(k)]->setChecked(k == band);
}

void TToolForm::MenuEventClick(QObject* sender) {
    // The speed items come before the test for playback, since the speed is a setting that can be
    // changed at any time. Item 3, for example, stores a pause of 8.
    for (size_t k = 0; k < std::size(kSpeedWaits); ++k)
        if (sender == MenuWait[k]) {
            appProfile().eventWait = kSpeedWaits[k];
            return;
        }
    if (!GetPlayMode()) return;
    TDrawWindow& w = *FWindow;
    if (sender == MenuPause) {
        w.pauseEventPlay(!w.isEventPlayPaused());
    } else if (sender == MenuStop) {
        w.m_eventStop = true;
    } else if (sender == MenuStep) {
        stepEventPlay(w);
    }
}

void TToolForm::PopLogPopup() {
    // With no list or an empty one there is nothing to clear.
    MenuClearLog->setEnabled(FLstEvent && FLstEvent->GetItemCount() > 0);
    MenuLogCapacity->setEnabled(true);
}

void TToolForm::MenuLogClick(QObject* sender) {
    if (!FLstEvent) return;
    if (sender == MenuClearLog) {
        FLstEvent->Clear();
    } else if (sender == MenuLogCapacity) {
        int32_t count = FLstEvent->Capacity();
        // A dialog that is not accepted leaves both the list and the stored setting unchanged.
        if (!doLogCountWin(count, this)) return;
        FLstEvent->setCapacity(count);
        // The setting takes the capacity the list reports after the change, not the number
        // entered, so the two agree even if the list adjusts it.
        appProfile().EventCapacity = FLstEvent->Capacity();
    }
}
