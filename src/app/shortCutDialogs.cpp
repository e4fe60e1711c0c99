// The shortcut list's import and export through the file dialogs; the file
// format itself (shortCutFile.cpp) needs no window system.
#include <QFileInfo>
#include <string>

#include "app/shortCutManager.h"
#include "platform/qt/fileDialogs.h"

namespace {

std::string folderOf(const std::string& path) {
    if (path.empty()) return std::string();
    std::string folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

bool CShortCutMngr::doImport(CShortCutMngr& target) {
    target.clear();
    std::string path, folder = folderOf(shortCutPath);
    if (!ExecOpenFilterDialog(path, ofShortCutR, shortCutPath, nullptr, folder.empty() ? nullptr : &folder))
        return false;
    // An unreadable file has been reported; it brings nothing to import.
    if (load(path, target) == SHORTCUT_FILE_UNREADABLE) return false;
    if (target.FVersion == 1.0f) target.upgradeFromV1();
    target.repairAfterLoad();
    return true;
}

bool CShortCutMngr::doExport() {
    std::string path, folder = folderOf(shortCutPath);
    if (!ExecOpenFilterDialog(path, ofShortCutW, shortCutPath, nullptr, folder.empty() ? nullptr : &folder))
        return false;
    return save(path, *this);
}
