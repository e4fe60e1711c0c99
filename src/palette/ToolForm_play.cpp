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

#include "controls/ItemPicker.h"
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
constexpr int32_t kSpeedItems = 10;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

QString playCaption(bool paused) {
    return QStringLiteral("%1 - %2").arg(u8("イベント"), u8(paused ? "一時停止" : "再生"));
}

// One step of a paused playback, which stays paused after it (the step may
// end the playback or close the window): what the main window's step does.
void stepEventPlay(TDrawWindow& w) {
    if (!w.supportEventPlayPause()) return;
    const QPointer<TDrawWindow> alive(&w);
    w.pauseEventPlay(false);
    w.playEventQES();
    if (alive && alive->m_eventPlaying) alive->pauseEventPlay(true);
}

// The floating window that holds the option pane follows the pane's fixed
// size, or (restore) takes its own size back with the pane's.
void realignOptionWindow(QWidget* pane, const QWidget* palette, bool restore) {
    auto* form = pane ? dynamic_cast<TDockFloatForm*>(pane->window()) : nullptr;
    // A render shows no windows: nothing to fit, and nothing to report.
    if (!form || form == palette || !form->isVisible() || isBatchRendering()) return;
    static const char* const kNormalSize = "optionNormalSize";
    if (!restore) {
        form->setProperty(kNormalSize, form->size());
        form->SetAligns(true);
        return;
    }
    const QSize normal = form->property(kNormalSize).toSize();
    // Only the player changed the window; a free transform's pane fits it.
    if (!normal.isValid()) return;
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
    FFrameOptEvent = new TFrameOptEvent(FOptionHost);
    lay.addWidget(FFrameOptEvent, 0, Qt::AlignLeft | Qt::AlignTop);
    FFrameOptEvent->hide();
    TFrameOptEvent& f = *FFrameOptEvent;
    for (TQsGlyphButton* b : {f.BtnPlay(), f.BtnStep(), f.BtnStop()})
        b->OnClick = [this](TItemPicker& p) { FBtnEventClick(&p); };
    f.PlayProgress()->OnMouseDown = [this](TGraphicProgressBar& bar, Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton) FPlayProgressMouseDown(&bar);
    };
    QObject::connect(FFrameOptEvent, &QObject::destroyed, this, [this] { FFrameOptEvent = nullptr; });
}

void TToolForm::createEventMenus() {
    if (!PopEvent) {
        PopEvent = newPaneMenu("PopEvent");
        auto item = [this](QMenu* m, const char* name, const char* caption) {
            QAction* a = m->addAction(u8(caption));
            a->setObjectName(QString::fromLatin1(name));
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
            const QByteArray caption = k == 0 ? QByteArray("ウェイトなし(&N)") : "&" + QByteArray::number(k);
            MenuWait[size_t(k)] = item(speed, name.constData(), caption.constData());
            MenuWait[size_t(k)]->setCheckable(true);
            MenuWait[size_t(k)]->setVisible(k < int32_t(std::size(kSpeedWaits)));
        }
        MenuStop = item(PopEvent, "MenuStop", "再生中止(&D)");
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
    return FWindow && FWindow->m_eventPlaying;
}

void TToolForm::SetPlayMode(bool on) {
    if (on == FIsPlay) return;
    {
        TPaletteFlagScope busy(FState.FPalStat, psPlayModeUpdate);
        FIsPlay = on;
        FState.FLastPlayTool[!on] = FState.FLastTool[ssNib];
        ChangeToolKind(FState.FLastPlayTool[on], false);
        // Playback runs with the hand or the zoom; the drawing tools wait.
        for (int32_t k = 0; k < TOOL_KIND_COUNT; ++k)
            if (FButtons[size_t(k)] && k != tkGrabber && k != tkZoom) FButtons[size_t(k)]->setEnabled(!on);
        if (on) {
            if (FState.FLastPlayTool[true] != tkGrabber && FState.FLastPlayTool[true] != tkZoom) {
                FState.FLastPlayTool[true] = tkGrabber;
                ChangeToolKind(tkGrabber, false);
            }
            showEventOptionView();
        }
    }
    if (!on) {
        // The pane shows the restored tool's options again.
        if (FFrameOptEvent) FFrameOptEvent->hide();
        UpdateOptionView(true);
        if (FOptionFrame != ofkFreeTransform) restoreOptionViewSize();
    }
    UpdatePenMtdView();
    UpdatePenNibView();
}

void TToolForm::showEventOptionView() {
    if (FFrameOptBrush) FFrameOptBrush->hide();
    for (QWidget* f : std::initializer_list<QWidget*>{FFrameOptFillFigure, FFrameOptSelect, FFrameOptSeedFill,
                                                      FFrameOptLayerMove, FRulerScroll.data()})
        if (f) f->hide();
    if (FOld && FOld->host) FOld->host->hide();
    // The older layout's loose player controls are not built: the frame is
    // the player in either layout.
    if (FFrameOptEvent) {
        FFrameOptEvent->setEventType(FWindow && FWindow->eventType == evtQES);
        FFrameOptEvent->show();
    }
    FOptionFrame = ofkNone;
    FOptionCaption = playCaption(false);
    FOptionMenu = true;
    if (FOptionPane) {
        FOptionPane->setCaption(FOptionCaption);
        FOptionPane->SetPopupMenu(PopEvent);
    }
    UpdateEventView();
    TPaletteStatus& st = FState.FPalStat;
    QWidget* target = optionSizeTarget();
    if (target && FFrameOptEvent && !st.has(psChangeOptionViewSize)) {
        st.include(psChangeOptionViewSize);
        FOptionWidth = target->width();
        FOptionHeight = target->height();
        target->setFixedSize(TFrameOptEvent::DesignWidth, TFrameOptEvent::DesignHeight);
        realignOptionWindow(FOptionPane, this, false);
    }
}

void TToolForm::restoreOptionViewSize() {
    TPaletteStatus& st = FState.FPalStat;
    QWidget* target = optionSizeTarget();
    if (!target || !st.has(psChangeOptionViewSize)) return;
    target->setMinimumSize(0, 0);
    target->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    target->resize(FOptionWidth, FOptionHeight);
    st.exclude(psChangeOptionViewSize);
    realignOptionWindow(FOptionPane, this, true);
}

void TToolForm::setPlayPaused(bool paused) {
    if (FFrameOptEvent) FFrameOptEvent->BtnPlay()->setGlyphType(paused ? ogPlay : ogPause);
    if (!FIsPlay) return;
    FOptionCaption = playCaption(paused);
    if (FOptionPane) FOptionPane->setCaption(FOptionCaption);
}

// ---- what is played ----

void TToolForm::UpdateEventView() {
    if (!FFrameOptEvent) return;
    FFrameOptEvent->initView(*FPlayParam);
    FFrameOptEvent->updateParam(*FPlayParam);
}

void TToolForm::UpdateEventParam() {
    // The older layout's loose controls that this would fill are not built;
    // the frame takes its values in UpdateEventView.
    if (FState.FPalStat.has(psOptionUpdate)) return;
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    if (FFrameOptEvent) FFrameOptEvent->updateParam(*FPlayParam);
}

void TToolForm::showPlaySwitches(bool useGrad, bool useTone) {
    if (!FFrameOptEvent) return;
    FFrameOptEvent->chkGradation()->setCheckState(useGrad ? Qt::Checked : Qt::Unchecked);
    FFrameOptEvent->chkTone()->setCheckState(useTone ? Qt::Checked : Qt::Unchecked);
}

void TToolForm::SetPlayStroke(const TStroke& stroke) {
    FPlayBack = 0xFF000000u | (stroke.m_bgCol & 0x00FFFFFFu);
    // Only the two oldest engines keep their brush in the stroke; the newer
    // ones report theirs through the recorder's records.
    if (!FWindow || !FWindow->paper) return;
    const ePaintLevel level = FWindow->paper->paintLevel();
    if (level != PAINT_LEVEL_Qs1 && level != PAINT_LEVEL_Qs2) return;
    if (!FPlayParam->Read(&stroke)) return;
    showPlaySwitches(stroke.m_bUseGradation, stroke.m_bUseTone);
    UpdateEventView();
}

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
}

void TToolForm::setPlayColor(uint32_t drawColor) {
    SetPlayColor(0xFF000000u | (drawColor & 0x00FFFFFFu), FPlayBack);
}

void TToolForm::SetPlayProgress(int32_t pos, int32_t total, uint32_t start) {
    if (FFrameOptEvent) FFrameOptEvent->PlayProgress()->SetPositions(pos, total, start);
}

void TToolForm::AppendPlayEvent(int32_t code) {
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
    default:
        bar->setTextType(gpbPercent);
        break;
    }
}

void TToolForm::FBtnEventClick(QObject* sender) {
    if (!GetPlayMode() || !FFrameOptEvent) return;
    TFrameOptEvent& f = *FFrameOptEvent;
    TDrawWindow& w = *FWindow;
    if (sender == f.BtnPlay()) {
        w.pauseEventPlay(!w.isEventPlayPaused());
    } else if (sender == f.BtnStop()) {
        w.m_eventStop = true;
    } else if (sender == f.BtnStep()) {
        stepEventPlay(w);
    }
}

void TToolForm::PopEventPopup() {
    const bool playing = GetPlayMode();
    MenuPause->setEnabled(playing && FWindow->supportEventPlayPause());
    MenuPause->setChecked(playing && FWindow->isEventPlayPaused());
    MenuStep->setEnabled(playing);
    MenuStop->setEnabled(playing);
    const int32_t band = eventWaitBand(appProfile().eventWait);
    for (int32_t k = 0; k < kSpeedItems; ++k) MenuWait[size_t(k)]->setChecked(k == band);
}

void TToolForm::MenuEventClick(QObject* sender) {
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
    MenuClearLog->setEnabled(FLstEvent && FLstEvent->GetItemCount() > 0);
    MenuLogCapacity->setEnabled(true);
}

void TToolForm::MenuLogClick(QObject* sender) {
    if (!FLstEvent) return;
    if (sender == MenuClearLog) {
        FLstEvent->Clear();
    } else if (sender == MenuLogCapacity) {
        int32_t count = FLstEvent->Capacity();
        if (!doLogCountWin(count, this)) return;
        FLstEvent->setCapacity(count);
        appProfile().EventCapacity = FLstEvent->Capacity();
    }
}
