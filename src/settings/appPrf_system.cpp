// What the settings object learns from the system before it loads.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "settings/appPrf.h"

namespace {

// An unset variable and an empty one both come back as "", so callers test just empty().
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The language of the user's messages locale, as a Windows locale id, and
// the code page that goes with the locale's character set.
void localeFacts(TSystemFacts& f) {
    // The first non-empty variable wins, LC_ALL before LC_MESSAGES before LANG. "ja_JP.UTF-8"
    // gives 1041 with 65001, "ja_JP.eucJP" gives 1041 with 932, and no locale at all ends as 1033
    // with 1252.
    std::string loc = env("LC_ALL");
    if (loc.empty()) loc = env("LC_MESSAGES");
    if (loc.empty()) loc = env("LANG");
    std::string lang = loc.substr(0, 2);
    bool utf8 = loc.find("UTF-8") != std::string::npos || loc.find("utf8") != std::string::npos;
    if (lang == "ja") {
        f.localeID = 1041;
        f.codePage = utf8 ? 65001 : 932;
    } else if (lang == "ko") {
        f.localeID = 1042;
        f.codePage = utf8 ? 65001 : 949;
    } else {
        f.localeID = 1033;
        f.codePage = utf8 ? 65001 : 1252;
    }
}

} // namespace

TSystemFacts systemFacts() {
    // The monitor count and screen size keep their defaults here: one monitor, size unknown.
    TSystemFacts f;
    localeFacts(f);
    utsname u{};
    if (uname(&u) == 0) {
        char* end = nullptr;
        long major = std::strtol(u.release, &end, 10);
        long minor = end && *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
        // Release "5.15.0" becomes 5 * 100 + 15 = 515; the patch level is dropped.
        f.osVersion = int32_t(major * 100 + minor);
    }
    f.windowsPath = "/";
    std::error_code ec;
    f.exePath = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::string tmp = env("TMPDIR");
    // A relative TMPDIR is ignored, since its meaning would change with the working directory.
    if (tmp.empty() || tmp[0] != '/') tmp = "/tmp";
    if (tmp.back() != '/') tmp += '/';
    f.tmpPath = tmp;
    std::string docs = env("XDG_DOCUMENTS_DIR");
    if (docs.empty() || docs[0] != '/') {
        std::string home = env("HOME");
        docs = (home.empty() ? std::string("/tmp") : home) + "/Documents";
    }
    f.documents = docs;
    return f;
}

bool CAppProfile::initSystemInfo(const TSystemFacts& f) {
    localeID = f.localeID;
    curCP = f.codePage;
    // Code page 65001 names no language, so the locale id has to decide under UTF-8. With 932 and
    // 1042 together, Japanese wins because it is tested first.
    if (curCP == 932 || localeID == 1041)
        langType = ltJapanese;
    else if (curCP == 949 || localeID == 1042)
        langType = ltKorean;
    else
        langType = ltEnglish;
    platformNT = true;
    osVersion = f.osVersion;
    monitorNum = std::max(f.monitorNum, 1);
    screenWidth = f.screenWidth;
    screenHeight = f.screenHeight;
    windowsPath = f.windowsPath;
    std::filesystem::path exe(f.exePath);
    appPath = exe.parent_path().string();
    while (appPath.size() > 1 && appPath.back() == '/') appPath.pop_back();
    appName = exe.filename().string();
    tmpPath = f.tmpPath;
    documentPath = f.documents;
    std::error_code ec;
    if (!documentPath.empty()) std::filesystem::create_directories(documentPath, ec);
    // Without the empty check, an unknown program folder would make this look for /install.dat in
    // the root. presetPath below needs appPath, documentPath and this flag already set.
    UseInstaller = !appPath.empty() && std::filesystem::exists(appPath + "/install.dat", ec);
    presetPath = UseInstaller ? documentPath + "/MARUSKA/Fennomar ZUL/preset" : appPath + "/preset";
    return true;
}
