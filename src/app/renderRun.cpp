#include "app/renderRun.h"

#include <QLocalSocket>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "app/Main.h"
#include "app/MainForm.h"
#include "app/eventPlayer.h"
#include "app/msgBox.h"
#include "app/renderOut.h"
#include "platform/BatchRender.h"
#include "platform/Clock.h"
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

int32_t runBatchRender(TMainForm& form, TEventPlayer& player, const std::string& path, uint32_t timeLimitMs) {
    TRenderScope scope;
    bool warned = false;
    renderWarningHook = [&warned](const std::string& text) {
        warned = true;
        std::fprintf(stderr, "render: %s\n", text.c_str());
    };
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
    if (!w) {
        std::fprintf(stderr, "render: %s cannot be played\n", path.c_str());
        return renderQuit(path, kRenderFailed);
    }
    IClock& clock = appClock();
    const uint32_t start = clock.now();
    TRenderProgress progress(renderProgressStream(), std::filesystem::path(path).filename().string(), start);
    // Every way out of the loop ends the render: the end, an error, a
    // warning, or the time limit.
    while (w->m_eventPlaying && !warned) {
        if (clock.now() - start > timeLimitMs) {
            std::fprintf(stderr, "render: %s did not finish in time\n", path.c_str());
            return renderQuit(path, kRenderFailed);
        }
        player.step(*w);
        progress.report(clock.now(), w->getEventPlayProgress());
    }
    if (warned || player.lastStat != epsEnd) return renderQuit(path, kRenderFailed);
    const uint32_t played = clock.now();
    // The outputs are written once the last step is over, so that a warning
    // raised in it still fails the render before anything is written. One
    // that could not be written is absent (never half-written), the others
    // are still written, and the render reports the failure: a caller that
    // reads the result never takes a missing picture for a finished one.
    const int32_t failed = w->renderEventEnd();
    std::printf("render: %s played in %u ms, outputs in %u ms; %s.*%s\n", path.c_str(), played - start,
                clock.now() - played, renderOutputBase(renderOutputFolder, path).c_str(),
                failed ? " (some outputs could not be written)" : "");
    std::fflush(stdout);
    return renderQuit(path, failed ? kRenderFailed : kRenderEnded);
}
