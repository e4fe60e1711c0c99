// The status bar, the two timers and playback pacing of the main window.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

#include "app/MainForm.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/WinTab32.h"

namespace {
// The nonzero widths add up to 480, the amount statusPanelWidth takes off the bar for the hint
// panel. Whoever changes a width here must change that number too, or clicks will be matched to
// the wrong panel.
constexpr int32_t kFixedPanelWidths[kStatusPanelCount] = {64, 64, 128, 0, 32, 80, 112};

std::string printf1(const char* fmt, double v) {
    // snprintf cuts a longer result to 63 characters and still ends it with a zero. The format
    // must take exactly one double.
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}
} // namespace

// An index outside the panels gives 0. The hint panel gets what the fixed ones leave, so a bar of
// 1000 gives it 520.
int32_t statusPanelWidth(int32_t index, int32_t barWidth) {
    if (index < 0 || index >= kStatusPanelCount) return 0;
    return index == stiHint ? barWidth - 480 : kFixedPanelWidths[index];
}

// Walks the panels from the left, adding up their widths. The range of a panel includes its left
// edge and excludes its right one: with a bar of 1000, x = 70 falls in 64 to 127, which gives part
// 1, left 64 and width 64. An x outside the panels gives 255 and leaves left and width as the
// caller set them.
uint8_t findStatusPart(int32_t barWidth, int32_t x, int32_t& left, int32_t& width) {
    int32_t l = 0;
    for (int32_t i = 0; i < kStatusPanelCount; ++i) {
        const int32_t w = statusPanelWidth(i, barWidth);
        if (x >= l && x < l + w) {
            left = l;
            width = w;
            return uint8_t(i);
        }
        l += w;
    }
    return 255;
}

// The doubled percent sign prints as one, so 66.6 becomes "66.6 %".
std::string formatStatusZoom(float percent) {
    return printf1("%.1f %%", percent);
}

// The sign is turned for display: a view angle of -90 reads "90.0 °". This agrees with the rotate
// menu, where the caption 90° stands for -90.
std::string formatStatusRot(float angle) {
    // + 0.0 turns the negated zero of an unrotated view into a plain zero.
    return printf1("%.1f °", -double(angle) + 0.0);
}

std::string formatStatusReso(int32_t width, int32_t height) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d × %d px", width, height);
    return buf;
}

// The comparisons are strict, so a unit starts one byte above its size: 1024 still prints "1024
// Bytes", while 1536 prints "1.50 KB". The cast in the last branch loses nothing, because n is at
// most 1024 there.
std::string formatStatusMemory(const char* label, uint64_t n) {
    char buf[128];
    if (n > 1073741824ull)
        std::snprintf(buf, sizeof buf, "%s : %.2f GB", label, double(n) / 1073741824.0);
    else if (n > 1048576ull)
        std::snprintf(buf, sizeof buf, "%s : %.2f MB", label, double(n) / 1048576.0);
    else if (n > 1024ull)
        std::snprintf(buf, sizeof buf, "%s : %.2f KB", label, double(n) / 1024.0);
    else
        std::snprintf(buf, sizeof buf, "%s : %d Bytes", label, int32_t(n));
    return buf;
}

// Must run before anything writes to a panel, since the other methods use the labels in m_panels
// without a null test. The labels are children of the bar and go away with it.
void TMainForm::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    for (int32_t i = 0; i < kStatusPanelCount; ++i) {
        auto* l = new QLabel(bar);
        l->setAlignment(i == stiHint ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        if (i <= stiRot) l->setFrameStyle(QFrame::Panel | QFrame::Raised);
        // The hint label alone gets a stretch factor, so it takes up the room that the fixed
        // labels leave.
        bar->addWidget(l, i == stiHint ? 1 : 0);
        m_panels[size_t(i)] = l;
    }
    // Through this filter eventFilter sees clicks and size changes of the bar. It is installed
    // after the loop because a resize leads to StatusBarResize, which needs the labels to exist.
    bar->installEventFilter(this);
    StatusBarResize();
}

// The hint label is left out, as a fixed width would stop the layout from stretching it.
void TMainForm::StatusBarResize() {
    const int32_t w = statusBar()->width();
    for (int32_t i = 0; i < kStatusPanelCount; ++i)
        if (i != stiHint) m_panels[size_t(i)]->setFixedWidth(statusPanelWidth(i, w));
}

// A panel number out of range is ignored. The text has to be UTF-8, which is what fromStdString
// expects.
void TMainForm::outputStatusText(const std::string& text, int32_t panel) {
    if (panel < 0 || panel >= kStatusPanelCount) return;
    m_panels[size_t(panel)]->setText(QString::fromStdString(text));
}

std::string TMainForm::statusText(int32_t panel) const {
    if (panel < 0 || panel >= kStatusPanelCount) return {};
    return m_panels[size_t(panel)]->text().toStdString();
}

void TMainForm::outputStatusZoom(float percent) {
    outputStatusText(formatStatusZoom(percent), stiZoom);
}

void TMainForm::outputStatusRot(float degree) {
    outputStatusText(formatStatusRot(degree), stiRot);
}

// The text passed in is dropped. The call just refreshes the size panel from the active document.
void TMainForm::outputStatus(const std::string&) {
    outputStatus();
}

// Shows the text as it is, whereas AppHint first cuts off the part before a "|".
void TMainForm::outputStatusHint(const std::string& text) {
    outputStatusText(text, stiHint);
}

// Blanks the panels that describe a document; the hint and tablet panels keep their text.
void TMainForm::clearStatus() {
    outputStatusText("", stiZoom);
    outputStatusText("", stiRot);
    outputStatusText("", stiReso);
}

void TMainForm::outputStatusReso(int32_t w, int32_t h) {
    outputStatusText(formatStatusReso(w, h), stiReso);
}

// Types count from 0 but are shown from 1, as in the type menu: type 0 reads "タブレット 1".
void TMainForm::outputStatusTabletType(int32_t type) {
    outputStatusText("タブレット " + std::to_string(type + 1), stiTabletType);
}

void TMainForm::outputStatusTabletMode(bool tabletCoordinates) {
    outputStatusText(tabletCoordinates ? "タブレット座標" : "OS 座標", stiTabletMode);
}

// FStatusType decides what the panel shows, and without a document the panel goes blank. The size
// case returns early, so memory is not added up for it.
void TMainForm::outputStatus() {
    TDrawWindow* w = AC();
    if (!w || !w->paper) {
        outputStatusText("", stiReso);
        return;
    }
    const TPaper& P = *w->paper;
    if (FStatusType == stSize) {
        outputStatusReso(P.paperSize().x, P.paperSize().y);
        return;
    }
    uint64_t layer = 0, undo = 0;
    // The total is the return value, while the layer and undo shares come back through the two
    // arguments.
    const uint64_t all = P.UsedMemory(layer, undo);
    if (FStatusType == stAll)
        outputStatusText(formatStatusMemory("使用メモリ", all), stiReso);
    else if (FStatusType == stLayer)
        outputStatusText(formatStatusMemory("レイヤー", layer), stiReso);
    else
        outputStatusText(formatStatusMemory("アンドゥ", undo), stiReso);
}

void TMainForm::updateStatusPanels() {
    if (m_destroying) return;
    TDrawWindow* w = AC();
    // A document without a layer or a mask is being rebuilt: nothing of it
    // can be shown or played now.
    if (!w || !w->paper || w->paper->getLayerCount() < 1 || w->paper->getMaskCount() < 1) return;
    // A step runs the event loop, and the active window may be another one afterwards.
    // outputStatus therefore asks AC() again instead of being handed w.
    if (w->m_eventPlaying && !w->isEventPlayPaused()) stepEventPlay(w);
    outputStatus();
    // Asks the tablet itself whether it is open, rather than relying on the m_tabletOpen flag.
    const bool on = m_tablet && m_tablet->isEnable() && m_tablet->isOpened();
    outputStatusText(on ? "On" : "Off", stiTabletEnabled);
}

void TMainForm::Timer1Timer() {
    if (m_destroying) return;
    updateStatusPanels();
    // AC() is asked after the panels are updated, because a playback step in there may have
    // changed the active window.
    if (TDrawWindow* w = AC()) w->Timer1Timer();
}

void TMainForm::EventTimerTimer() {
    if (m_destroying) return;
    stepEventPlay(AC());
}

// While fastUpdt is set, each idle call refreshes the panels, and so also moves a running playback
// on, and returns false. Otherwise it returns true after updating the actions.
bool TMainForm::AppIdle() {
    idleUpdateActions();
    if (!fastUpdt) return true;
    updateStatusPanels();
    return false;
}

void TMainForm::stepEventPlay(TDrawWindow* w) {
    if (!w || !w->m_eventPlaying) return;
    m_playback->step(*w);
    // Keeps the program responsive between steps. Timers and input handlers can run inside this
    // call, so callers should not rely on earlier state after it.
    QCoreApplication::processEvents();
}

// The argument is not used. The timer is started if it stands still, and fastUpdt is worked out
// from the window active at this moment, for AppIdle to read later.
void TMainForm::UpdateEnable(bool) {
    if (m_timer1 && !m_timer1->isActive()) m_timer1->start();
    TDrawWindow* w = AC();
    fastUpdt = w && w->paper && (w->m_eventPlaying || w->paper->paperMode() == PM_NETWORK);
}

// With eventCapTime at 5000, a call at 6000 returns false, and one at 6001 goes through and
// becomes the new start of the wait.
bool TMainForm::updateEventPlayCaption(TDrawWindow* w, uint32_t now, int32_t total, int32_t pos) {
    if (now <= eventCapTime + 1000) return false;
    // The tool palette's player shows the progress, at most once a second
    // and not while a menu is open.
    if (!bMenuLoop && w) drawWinPalette().SetPlayProgress(pos, total, w->eventPlayStartTime);
    // The time is taken even if an open menu or a null window kept the palette from being told;
    // the next try then comes after a full wait.
    eventCapTime = now;
    return true;
}

// Returns true when the colour differs from the last one taken, and remembers it, so a repeat of
// the same colour gives false.
bool TMainForm::takePlayColor(uint32_t colour) {
    if (colour == m_thenColor) return false;
    m_thenColor = colour;
    return true;
}

// x counts from the bar's left edge. The part found is returned in every case; the hint panel and
// 255 do nothing else.
uint8_t TMainForm::StatusBarMouseDown(int32_t x) {
    int32_t left = 0, width = 0;
    const uint8_t part = findStatusPart(statusBar()->width(), x, left, width);
    switch (part) {
    case stiZoom:
    case stiRot:
    case stiReso:
        // These menus act on a document window, so without one the click opens nothing.
        if (AC())
            popupStatusMenu(part == stiZoom ? PopZoom : part == stiRot ? PopRotate : PopReso, left, width);
        break;
    case stiTabletEnabled:
        // A click restarts the tablet. closeTablet also clears m_tabletOpen, which then stays
        // false if openTablet gives up early.
        closeTablet();
        openTablet();
        updateStatusPanels();
        break;
    case stiTabletType:
        popupStatusMenu(PopTabletType, left, width);
        break;
    case stiTabletMode:
        popupStatusMenu(PopTabletMode, left, width);
        break;
    default:
        break;
    }
    return part;
}

// A hint may hold two texts parted by "|", and what follows the first bar is shown: "Open|Opens a
// file" gives "Opens a file". An empty hint clears the panel.
void TMainForm::AppHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    outputStatusText((bar < 0 ? hint : hint.mid(bar + 1)).toStdString(), stiHint);
}
