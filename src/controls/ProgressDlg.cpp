/*
 * Shows the progress of a long operation in a small window that is repainted synchronously. Each
 * setter changes a label or the bar and then calls updateNow, which does nothing until the window
 * is visible. The step count and current step are kept as given, and setStep derives the
 * percentage from them.
 */
#include "controls/ProgressDlg.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>
#include <exception>

#include "platform/UiServices.h"

TProgressDlg::TProgressDlg(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle("ProgressDlg");
    setFixedSize(272, 88);
    Label1 = new QLabel(this);
    Label1->setGeometry(16, 12, 240, 13);
    Label2 = new QLabel(this);
    Label2->setGeometry(16, 36, 240, 13);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(16, 60, 205, 15);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Label3 = new QLabel("100%", this);
    Label3->setGeometry(224, 61, 32, 13);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// repaint() draws before it returns, whereas update() would wait for the event loop.
void TProgressDlg::updateNow() {
    // The caller works on this thread without returning to the event loop.
    if (isVisible()) repaint();
}

void TProgressDlg::setCaptions(const QString& t, const QString& s0, const QString& s1) {
    setCaption(t);
    setMsg1(s0);
    setMsg2(s1);
}

void TProgressDlg::setCaption(const QString& t) {
    setWindowTitle(t.isEmpty() ? QString::fromUtf8(PRODUCT_CAPTION) : t);
    updateNow();
}

void TProgressDlg::setMsg1(const QString& t) {
    Label1->setText(t);
    updateNow();
}

void TProgressDlg::setMsg2(const QString& t) {
    Label2->setText(t);
    updateNow();
}

// Steps and percentage are set before show(), so the first painting already has them. The
// stay-on-top flag also goes first, since changing window flags hides a visible window.
bool TProgressDlg::start(QWidget* owner, int32_t stp, int32_t val, bool showTop) {
    m_ownerForm = owner;
    reset(stp, val);
    if (showTop) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Centred on the main window, on its monitor.
    QWidget* main = owner ? owner->window() : nullptr;
    QRect area =
        main ? main->frameGeometry()
             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect());
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
    show();
    updateNow();
    return true;
}

int32_t TProgressDlg::reset(int32_t stp, int32_t val) {
    // At least one step, so setStep never divides by zero.
    m_steps = std::max(stp, 1);
    return setStep(val);
}

// Step 1 of 3 gives 33, and 5 of 4 gives 125, cut to 100. Step -1 of 4 writes -25% in the label
// while the bar shows 0. m_value keeps the uncut step, so later increments count from it.
int32_t TProgressDlg::setStep(int32_t v) {
    m_value = v;
    // In 64 bits: a long operation's step count times 100 must not wrap into
    // a negative percentage.
    int32_t p = int32_t(std::min<int64_t>(int64_t(v) * 100 / m_steps, 100));
    ProgressBar1->setValue(std::clamp(p, 0, 100));
    Label3->setText(QString::number(p) + "%");
    updateNow();
    return p;
}

int32_t TProgressDlg::incStep(int32_t d) {
    // The sum is formed in 64 bits and held at the int32 limits instead of overflowing; a negative
    // d steps back.
    return setStep(int32_t(std::clamp<int64_t>(int64_t(m_value) + d, INT32_MIN, INT32_MAX)));
}

// Read from the bar, so it lies within 0..100 even when setStep returned a negative figure.
int32_t TProgressDlg::getPercent() const {
    return ProgressBar1->value();
}

QString TProgressDlg::percentText() const {
    return Label3->text();
}

// The empty title selects the program's caption. The caller owns the dialog and must be ready for
// null, which stands for a standard exception during creation or start.
std::unique_ptr<TProgressDlg> openProgressDlg(QWidget* owner, int32_t stp, const QString& msg1,
                                              const QString& msg2, bool showTop) {
    try {
        auto dlg = std::make_unique<TProgressDlg>(owner);
        dlg->setCaptions(QString(), msg1, msg2);
        dlg->start(owner, stp, 0, showTop);
        return dlg;
    } catch (const std::exception&) {
        return nullptr;
    }
}
