#include "app/renderRun.h"

#include <QLocalSocket>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "app/Main.h"
#include "app/MainForm.h"
#include "app/eventPlayer.h"
#include "document/Paper.h"
#include "events/renderOut.h"
#include "platform/BatchRender.h"
#include "platform/Clock.h"
#include "platform/FileStream.h"
#include "platform/qt/msgBox.h"
#include "view/DrawWin.h"

namespace {

// Puts the previous warning road and batch switch back on every way out.
struct TRenderScope {
    std::function<void(const std::string&)> prevHook = renderWarningHook;
    bool prevBatch = setBatchRendering(true);
    ~TRenderScope() {
        renderWarningHook = prevHook;
        setBatchRendering(prevBatch);
    }
};

void notifyResult(int32_t code) {
    if (code < 0 || renderNotifyWindow == 0) return;
    QLocalSocket s;
    s.connectToServer(QString::fromStdString(renderNotifyName(renderNotifyWindow)));
    if (!s.waitForConnected(1000)) return;
    // "Qs2 query": wParam is the code, lParam 0.
    const QByteArray msg = QByteArray("Qs2 query ") + QByteArray::number(code) + " 0\n";
    s.write(msg);
    s.waitForBytesWritten(1000);
    s.disconnectFromServer();
}

} // namespace

std::string renderNotifyName(int32_t number) {
    return "zul-render-" + std::to_string(number);
}

int32_t renderQuit(const std::string& eventPath, int32_t code) {
    // Without an event file there is nothing to name a mark after.
    if (code == kRenderFailed && !eventPath.empty()) markEventFile(renderOutputFolder, eventPath, ".bad");
    // The viewer shows the picture for the seconds asked, on the program's
    // clock (tests drive it by hand).
    if (viewerMode && viewerWaitSeconds > 0)
        appClock().sleep(uint32_t(std::min<int64_t>(int64_t(viewerWaitSeconds) * 1000, UINT32_MAX)));
    notifyResult(code);
    return code;
}

namespace {

// A failed render leaves one line on stderr naming the file and the reason,
// whatever the road to the failure; the caller reading the exit status alone
// still learns nothing more than the code.
int32_t renderFailed(const std::string& path, std::string reason) {
    // Warnings break their lines for a box; here they stay on the one line.
    for (char& c : reason)
        if (c == '\r' || c == '\n') c = ' ';
    std::fprintf(stderr, "render: %s: %s\n", path.empty() ? "(no event file)" : path.c_str(), reason.c_str());
    std::fflush(stderr);
    return renderQuit(path, kRenderFailed);
}

// The failure text of a document operation, with an exception's message.
std::string failureReason(TPaperFailure failure, const char* what) {
    std::string reason = paperFailureText(failure);
    if (what && *what) reason += std::string(": ") + what;
    return reason;
}

int32_t playAndWrite(TMainForm& form, TEventPlayer& player, const std::string& path, uint32_t timeLimitMs,
                     const std::string& warning) {
    // The output folder named on the command line is made when missing.
    if (!renderOutputFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(renderOutputFolder, ec);
    }
    const frmtType kind = path.empty() ? frmtUnknown : getFileFormatType(path);
    TDrawWindow* w = nullptr;
    if (checkFileExists(path, false)) {
        if (kind == frmtKME)
            w = form.openKmeFile(path);
        else if (kind >= frmtQES && kind <= frmtQE5)
            w = form.openEventFile(path, false);
    }
    if (!w) return renderFailed(path, warning.empty() ? "cannot be played" : warning);
    IClock& clock = appClock();
    const uint32_t start = clock.now();
    TRenderProgress progress(renderProgressStream(), std::filesystem::path(path).filename().string(), start);
    // Every way out of the loop ends the render: the end, an error, a
    // warning, or the time limit.
    while (w->m_eventPlaying && warning.empty()) {
        if (clock.now() - start > timeLimitMs) return renderFailed(path, "did not finish in time");
        player.step(*w);
        progress.report(clock.now(), w->getEventPlayProgress());
    }
    if (!warning.empty()) return renderFailed(path, warning);
    if (player.lastStat != epsEnd) return renderFailed(path, "the playback broke off");
    const uint32_t played = clock.now();
    // The outputs are written once the last step is over, so that a warning
    // raised in it still fails the render before anything is written. One
    // that could not be written is absent (never half-written), the others
    // are still written, and the render reports the failure: a caller that
    // reads the result never takes a missing picture for a finished one.
    const int32_t failed = w->renderEventEnd();
    if (failed)
        return renderFailed(path, std::to_string(failed) + " of the outputs could not be written into " +
                                      renderOutputBase(renderOutputFolder, path) + ".*");
    std::printf("render: %s played in %u ms, outputs in %u ms; %s.*\n", path.c_str(), played - start,
                clock.now() - played, renderOutputBase(renderOutputFolder, path).c_str());
    std::fflush(stdout);
    return renderQuit(path, kRenderEnded);
}

} // namespace

int32_t runBatchRender(TMainForm& form, TEventPlayer& player, const std::string& path, uint32_t timeLimitMs) {
    // A render may run on its own, without the program's start.
    ignoreFileSizeLimitSignal();
    TRenderScope scope;
    // The first warning is the reason; any after it follow from it.
    std::string warning;
    renderWarningHook = [&warning](const std::string& text) {
        if (warning.empty()) warning = text.empty() ? std::string("a warning was raised") : text;
    };
    // An event file may ask for more than the machine has: the render ends
    // with its message instead of taking the program down.
    try {
        return playAndWrite(form, player, path, timeLimitMs, warning);
    } catch (const std::bad_alloc&) {
        return renderFailed(path, failureReason(pfOutOfMemory, nullptr));
    } catch (const std::exception& e) {
        return renderFailed(path, failureReason(pfException, e.what()));
    }
}
