/*
 * Carries out the program's requests for message boxes, cursor, key states, event processing and
 * progress on top of Qt. In batch mode boxes go to the headless service and no dialog opens.
 * Otherwise the object installs itself as a filter on the application and notes keys and clicks as
 * events pass; getKeyState and getInputState answer from those notes, so they only advance while
 * events are being delivered, for example through processMessages.
 */
#include "platform/qt/QtUiServices.h"

#include "platform/qt/QtKeys.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>

#include "controls/ProgressDlg.h"

namespace {

constexpr int32_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                  VK_MENU = 0x12;

QString text16(const std::string& s) {
    // The explicit length keeps text that follows a zero byte.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QMessageBox::StandardButtons buttonsOf(TMsgBoxButtons b) {
    switch (b) {
    case mbOKCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case mbYesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case mbYesNo:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconOf(TMsgBoxIcon i) {
    switch (i) {
    case miError:
        return QMessageBox::Critical;
    case miQuestion:
        return QMessageBox::Question;
    case miWarning:
        return QMessageBox::Warning;
    case miInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

TMsgBoxResult resultOf(int button) {
    switch (button) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::Cancel:
        return mrCancel;
    default:
        return mrCancel; // the box closed some other way
    }
}

} // namespace

bool windowlessPlatform() {
    // There is no platform name to ask for before the application object exists. The two names
    // below are Qt platforms that show no windows.
    if (!qGuiApp) return true;
    QString name = QGuiApplication::platformName();
    return name == "offscreen" || name == "minimal";
}

int32_t virtualKeyOfQtKey(int key) {
    // With the flag off, a 5 from the keypad counts as the main 5, 0x35. The key states noted by
    // eventFilter use this numbering.
    return virtualKeyFromQt(key, false);
}

TQtUiServices::TQtUiServices(bool batch) : m_batch(batch) {
    // A filter on the application object sees events before their targets do. The application must
    // therefore exist before this object is made, or no key is ever noted.
    if (!m_batch && qApp) qApp->installEventFilter(this);
}

TQtUiServices::~TQtUiServices() {
    // Qt ignores the removal of a filter that was not installed, so batch mode needs no test of
    // its own.
    if (qApp) qApp->removeEventFilter(this);
    if (m_overridden) QGuiApplication::restoreOverrideCursor();
}

void TQtUiServices::showWarningBox(const std::string& text, uintptr_t) {
    if (m_batch) {
        // Nobody is there to press OK: the rendering ends here.
        m_aborted = true;
        m_headless.showWarningBox(text, 0);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(warningCaption()), text16(text),
                    QMessageBox::Ok, m_main);
    box.exec();
}

TMsgBoxResult TQtUiServices::messageBox(const std::string& text, TMsgBoxButtons buttons, TMsgBoxIcon icon) {
    if (m_batch) return m_headless.messageBox(text, buttons, icon);
    QMessageBox box(iconOf(icon), QString::fromUtf8(PRODUCT_CAPTION), text16(text), buttonsOf(buttons),
                    m_main);
    return resultOf(box.exec());
}

int32_t TQtUiServices::setCursor(int32_t id) {
    int32_t prev = m_cursor;
    // Recorded in batch mode too, so the next call still answers the right previous id.
    m_cursor = id;
    if (m_batch || !qApp) return prev;
    // Qt stacks override cursors. Taking the old one off first keeps at most one entry from this
    // service, so two requests for the wait cursor still need just one restore.
    if (m_overridden) QGuiApplication::restoreOverrideCursor();
    m_overridden = id == IDC_WAIT_ID;
    if (m_overridden) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    return prev;
}

int16_t TQtUiServices::getKeyState(int32_t vk) {
    if (m_batch || !qApp) return 0;
    bool down = m_down.count(vk) > 0;
    // Asks the system directly, so Shift, Control and Alt are right even when their release went
    // to another program. Other keys rely on m_down.
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    switch (vk) {
    case VK_SHIFT:
        down = mods & Qt::ShiftModifier;
        break;
    case VK_CONTROL:
        down = mods & Qt::ControlModifier;
        break;
    case VK_MENU:
        down = mods & Qt::AltModifier;
        break;
    case VK_LBUTTON:
        down = buttons & Qt::LeftButton;
        break;
    case VK_RBUTTON:
        down = buttons & Qt::RightButton;
        break;
    case VK_MBUTTON:
        down = buttons & Qt::MiddleButton;
        break;
    default:
        break;
    }
    // Same layout as the Windows GetKeyState: the value is negative while the key is down and the
    // lowest bit is its toggle. A key both down and toggled gives 0xFF81.
    int16_t state = down ? int16_t(0xFF80) : 0;
    if (m_toggled.count(vk)) state |= 1;
    return state;
}

bool TQtUiServices::getInputState() {
    // Input that arrived since the last question: long work polls this to
    // decide whether to stop and let the user act.
    bool seen = m_inputSeen;
    // Asking clears the flag, so input is reported once; a second question straight after it gets
    // false.
    m_inputSeen = false;
    return seen;
}

void TQtUiServices::outputDebugString(const std::string& text) {
    qDebug().noquote() << text16(text);
}

void TQtUiServices::processMessages() {
    // Handlers run inside this call, so the caller's state may have changed by the time it
    // returns.
    if (!m_batch && qApp) QCoreApplication::processEvents();
}

void TQtUiServices::beginProgress(const std::string& caption, int32_t max) {
    // m_progress stays empty in batch mode, which is why the other progress calls test the pointer
    // and not m_batch.
    if (m_batch) return;
    m_progress = openProgressDlg(m_main, max, QString(), QString(), false);
    if (m_progress) m_progress->setCaption(text16(caption));
}

bool TQtUiServices::stepProgress(int32_t position) {
    if (m_progress) m_progress->setStep(position);
    // The dialog offers no way to cancel.
    return true;
}

void TQtUiServices::progressMessage(const std::string& text) {
    if (m_progress) m_progress->setMsg1(text16(text));
}

void TQtUiServices::endProgress() {
    m_progress.reset();
}

bool TQtUiServices::eventFilter(QObject* target, QEvent* e) {
    (void)target;
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // One key event visits its window, the focus widget and that
        // widget's parents in turn, and Qt reuses an event's memory for the
        // next one: the state follows the press and the release themselves.
        // A key goes down once until it comes up, so only that press toggles.
        auto* k = static_cast<QKeyEvent*>(e);
        int32_t vk = virtualKeyOfQtKey(k->key());
        // A held key may arrive as repeated releases and presses. Without this test each such pair
        // would flip the toggle and count as new input.
        if (vk == 0 || k->isAutoRepeat()) break;
        if (e->type() == QEvent::KeyPress) {
            // insert reports true only for a key that was up, so the same press seen again at a
            // parent widget changes nothing. erase answers how many it removed: the first press of
            // Caps Lock finds none and adds it, the next one after a release removes it.
            if (m_down.insert(vk).second && !m_toggled.erase(vk)) m_toggled.insert(vk);
            m_inputSeen = true;
        } else {
            // A release ends the held state but leaves the toggle alone and does not count as
            // input.
            m_down.erase(vk);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TabletPress:
        m_inputSeen = true;
        break;
    default:
        break;
    }
    // False lets the event travel on to its target; the filter only watches.
    return false;
}
