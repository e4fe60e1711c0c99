#include "platform/qt/msgBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

#include "platform/processInfo.h"
#include "platform/uiText.h"

std::function<void(const std::string&)> renderWarningHook;

namespace {

// The texts break their lines with "\r" (or "\r\n"), as the boxes of the
// platform they were written for do; Qt and the terminal break on "\n".
std::string lineBreaks(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

void printWarning(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), lineBreaks(text).c_str());
}

// No box may wait for a click that never comes.
bool renderRoad(const std::string& text) {
    if (!renderMode && !viewerMode) return false;
    if (renderWarningHook)
        renderWarningHook(text);
    else
        printWarning(warningCaption(), text);
    return true;
}

} // namespace

QWidget* warningOwner(uintptr_t owner) {
    if (owner) return reinterpret_cast<QWidget*>(owner);
    if (QWidget* w = QApplication::activeWindow()) return w;
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "MainForm") return w;
    return nullptr;
}

namespace {

// The box itself, or its text on the error output when nobody can see one.
void warnUser(bool batch, const std::string& text, uintptr_t owner, const char* caption) {
    std::string title = caption ? caption : warningCaption();
    if (batch || !qApp) {
        printWarning(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title),
                    QString::fromStdString(lineBreaks(text)), QMessageBox::Ok, warningOwner(owner));
    box.exec();
}

} // namespace

void TAppUiServices::showWarningBox(const std::string& text, uintptr_t owner) {
    if (!renderRoad(text)) warnUser(batch(), text, owner, nullptr);
}

void showWarningBox(const std::string& text, uintptr_t owner, const char* caption) {
    if (renderRoad(text)) return;
    auto* qt = dynamic_cast<TQtUiServices*>(&uiServices());
    if (!qt) {
        // A test double or the headless default: it answers for the user.
        uiServices().showWarningBox(text, owner);
        return;
    }
    warnUser(qt->batch(), text, owner, caption);
}

void showInformation(const std::string& text) {
    uiServices().messageBox(text, mbOK, miInformation);
}

TMsgBoxResult askConfirmation(const std::string& text, TMsgBoxButtons buttons) {
    return uiServices().messageBox(text, buttons, miQuestion);
}

bool shellOpen(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::string localHelpPath(const std::string& appPath) {
    std::string path = appPath;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "help/index.html";
}

bool openLocalHelp(const std::string& appPath) {
    const std::string path = localHelpPath(appPath);
    // The desktop's opener runs apart from us and may not say that the file
    // is not there: look first.
    if (!QFileInfo(QString::fromStdString(path)).isFile()) {
        showWarning(uiText(txHelpMissing) + path);
        return false;
    }
    if (!shellOpen(path)) {
        showWarning(uiText(txHelpOpenFailed) + path);
        return false;
    }
    return true;
}

bool openUrlInBrowser(const std::string& address) {
    QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool postMsgWarningOut(const std::string& text) {
    if (!qApp) return false;
    QTimer::singleShot(0, qApp, [text] { showWarningBox(text, 0, nullptr); });
    return true;
}
