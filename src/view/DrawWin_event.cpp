// The document window's commands around its event recording: whether the
// document records, ending the recording for good, and saving the recorded
// events as an event file; pausing a playback.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <filesystem>

#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "platform/qt/fileDialogs.h"
#include "platform/qt/msgBox.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/eventSaveDialog.h"

namespace {

class TProgramEventSaveDialog : public IEventSaveDialog {
public:
    bool execute(std::string& path, const std::string& initialName, std::string& folder) override {
        return ExecEventSaveDialog(path, initialName, nullptr, &folder);
    }
};

TProgramEventSaveDialog g_programDialog;
IEventSaveDialog* g_dialog = &g_programDialog;

// The name with its extension (the part after the last dot of the last
// path element) replaced by ext, or ext appended when it has none.
std::string changeFileExt(const std::string& name, const char* ext) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? name.substr(0, dot) : name) + ext;
}

} // namespace

IEventSaveDialog& eventSaveDialog() {
    return *g_dialog;
}

IEventSaveDialog* setEventSaveDialog(IEventSaveDialog* dialog) {
    IEventSaveDialog* prev = g_dialog == &g_programDialog ? nullptr : g_dialog;
    g_dialog = dialog ? dialog : &g_programDialog;
    return prev;
}

bool TDrawWindow::isEventRecording() const {
    if (!paper || m_eventPlaying) return false;
    const CEventMngr* rec = paper->recorder();
    return rec && rec->isRecording();
}

bool TDrawWindow::eventStopRecording(bool msg) {
    if (!isEventRecording()) return true;
    if (msg) {
        if (askConfirmation("イベント記録を終了します。\r一度終了すると、記録を再開することはできません",
                            mbOKCancel) != mrOk)
            return false;
        // Events the user wanted kept are never dropped unsaved: a save that
        // was cancelled or failed leaves the recording running.
        if (askConfirmation("今までのイベントを保存しますか?", mbYesNo) == mrYes && !exportEventDlg(false))
            return false;
    }
    paper->recorder()->stopRecording();
    return true;
}

bool TDrawWindow::canSaveEvent() const {
    return isEventRecording() && !isInKeyOnly();
}

bool TDrawWindow::exportEventDlg(bool) {
    if (!canSaveEvent() || isStrokingNow()) return false;
    TPaper& P = *paper;
    const std::string initialName =
        P.fileName().empty() ? std::string() : changeFileExt(P.fileName(), ".fze");
    CAppProfile& prf = appProfile();
    std::string& kept = (prf.FileIODir & 2) ? prf.eventPath : prf.loadPath;
    std::string folder;
    if (prf.FileIODir & 1) {
        std::filesystem::path dir = std::filesystem::path(P.fileName()).parent_path();
        std::error_code ec;
        if (!dir.empty() && std::filesystem::is_directory(dir, ec)) folder = dir.string();
    }
    if (folder.empty()) folder = kept;
    std::string path;
    if (!eventSaveDialog().execute(path, initialName, folder) || path.empty()) return false;
    // The recording ends with what the window shows.
    if (!commitPending()) return false;
    if (!SaveEventFile(path, P, true, -1, -1, true)) return false;
    kept = folder;
    return true;
}

bool TDrawWindow::supportEventPlayPause() const {
    return paper && eventType == evtQES;
}

void TDrawWindow::pauseEventPlay(bool sw) {
    if (!supportEventPlayPause() || !m_eventPlaying) return;
    m_eventPlayPaused = sw;
    if (CEventMngr* rec = paper->recorder()) rec->setPlayPause(sw);
    drawWinPalette().setPlayPaused(sw);
}
