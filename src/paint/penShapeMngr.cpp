#include "paint/penShapeMngr.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "paint/penShapeFile.h"
#include "platform/FileStream.h"
#include "platform/UiServices.h"

namespace {

std::string formatText(const char* fmt, const char* s, int32_t n, bool numberFirst) {
    char buf[256];
    if (numberFirst)
        std::snprintf(buf, sizeof buf, fmt, int(n), s);
    else
        std::snprintf(buf, sizeof buf, fmt, s, int(n));
    return buf;
}

std::string joinFolder(const std::string& dir, const std::string& name) {
    return (std::filesystem::path(dir) / name).string();
}

} // namespace

CPenShapeMngr::~CPenShapeMngr() {
    FOnChange = nullptr;
}

int32_t CPenShapeMngr::reset() {
    const int32_t n = count();
    m_list.clear();
    curIndex = -1;
    return n;
}

CPenShapeObj* CPenShapeMngr::getObj(int32_t i) const {
    return isValid(i) ? m_list[size_t(i)].get() : nullptr;
}

bool CPenShapeMngr::setCurIndex(int32_t i) {
    const bool ok = isValid(i);
    if (ok) curIndex = i;
    changed();
    return ok;
}

bool CPenShapeMngr::setCurIndexEx(int32_t i) {
    const bool ok = isValidEx(i);
    if (ok) curIndex = i;
    changed();
    return ok;
}

bool CPenShapeMngr::getCurData(SPenShapeData& d) const {
    return getData(curIndex, d);
}

bool CPenShapeMngr::getData(int32_t i, SPenShapeData& d) const {
    const CPenShapeObj* nib = getObj(i);
    return nib && nib->getData(d);
}

int32_t CPenShapeMngr::findIndex(int32_t id) const {
    for (int32_t i = 0; i < count(); ++i)
        if (m_list[size_t(i)]->Fid == id) return i;
    return -1;
}

CPenShapeObj* CPenShapeMngr::getObjFromID(int32_t id, int32_t& index) const {
    index = findIndex(id);
    return getObj(index);
}

int32_t CPenShapeMngr::insertShape(int32_t i, std::unique_ptr<CPenShapeObj> nib) {
    if (!nib || i < 0 || i > count()) return -1;
    try {
        m_list.insert(m_list.begin() + i, std::move(nib));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    setModified(true);
    return i;
}

int32_t CPenShapeMngr::appendShape(const SPenShapeData& data) {
    std::unique_ptr<CPenShapeObj> nib;
    try {
        nib = std::make_unique<CPenShapeObj>(data);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return appendShape(std::move(nib));
}

int32_t CPenShapeMngr::appendShapeDup(const CPenShapeObj& source) {
    std::unique_ptr<CPenShapeObj> nib;
    try {
        nib = std::make_unique<CPenShapeObj>();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (!nib->copy(source)) return -1;
    nib->Fname = source.Fname;
    return appendShape(std::move(nib));
}

bool CPenShapeMngr::deleteShape(int32_t i) {
    if (!isValid(i)) return false;
    m_list.erase(m_list.begin() + i);
    if (curIndex >= count()) curIndex = count() - 1;
    setModified(true);
    return true;
}

int32_t CPenShapeMngr::appendDefaultShapes() {
    int32_t n = 0;
    SPenShapeData d;
    for (int32_t i = 0; defaultShapeData(i, d); ++i)
        if (appendShape(d) >= 0) ++n;
    if (n > 0) setCurIndex(0);
    return n;
}

bool CPenShapeMngr::makeDefault() {
    const bool ok = appendDefaultShapes() > 0;
    if (!isValid(curIndex)) curIndex = count() > 0 ? 0 : -1;
    FModified = false;
    return ok;
}

int32_t CPenShapeMngr::loadPenNibCollection(const std::string& path, bool append, int32_t& missing) {
    missing = 0;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return PSH_NO_FILE;
    std::unique_ptr<TFileStream> file = createFileStream(path, fmOpenRead | fmShareDenyWrite);
    if (!file) return PSH_CANNOT_OPEN;
    SPenShapeCollection got;
    const int32_t code = readPenShapeCollection(*file, got);
    if (code != PSH_OK) return code;
    missing = got.expected - int32_t(got.nibs.size());
    try {
        m_list.reserve(m_list.size() + got.nibs.size());
    } catch (const std::bad_alloc&) {
        return PSH_APPEND_FAILED;
    }
    if (!append) m_list.clear();
    for (auto& nib : got.nibs) m_list.push_back(std::move(nib));
    if (!append) {
        curIndex = clampInt(got.curIndex, 0, count() - 1);
        setLastPath(path);
    } else if (!isValidEx(curIndex)) {
        curIndex = -1;
    }
    setModified(append);
    return PSH_OK;
}

bool CPenShapeMngr::load(const std::string& path, bool append) {
    int32_t missing = 0;
    const int32_t code = loadPenNibCollection(path, append, missing);
    if (code != PSH_OK) {
        showWarning(formatText(PRESET_LOAD_FAILED_FMT, PSH_COLLECTION_NAME, code, false));
        return false;
    }
    if (missing > 0) showWarning(formatText(PRESET_NOT_ALL_READ_FMT, PSH_COLLECTION_NAME, missing, true));
    return true;
}

int32_t CPenShapeMngr::save(const std::string& path) {
    std::vector<const CPenShapeObj*> nibs;
    nibs.reserve(m_list.size());
    for (const auto& nib : m_list) nibs.push_back(nib.get());
    TSafeFileStream file(path);
    if (!file.isOpen()) return PSH_CANNOT_OPEN;
    const int32_t code = writePenShapeCollection(file, nibs, curIndex);
    if (code != PSH_OK) return code;
    if (!file.Commit()) return PSH_SHORT_WRITE;
    FModified = false;
    return PSH_OK;
}

bool CPenShapeMngr::loadDefault(bool makeIfMissing, std::string& nibFile, const SPresetFolders& folders) {
    std::error_code ec;
    if (nibFile.empty() || !std::filesystem::exists(nibFile, ec)) {
        nibFile = joinFolder(folders.presetPath, PSH_DEFAULT_FILE);
        if (!std::filesystem::exists(nibFile, ec) && folders.UseInstaller) {
            const std::string seed = joinFolder(joinFolder(folders.appPath, "preset"), PSH_DEFAULT_FILE);
            std::filesystem::create_directories(folders.presetPath, ec);
            std::filesystem::copy_file(seed, nibFile, std::filesystem::copy_options::skip_existing, ec);
        }
    }
    bool ok = false;
    if (std::filesystem::exists(nibFile, ec)) ok = load(nibFile, false);
    if (!ok) {
        if (makeIfMissing) makeDefault();
        nibFile.clear();
        setLastPath("");
    }
    return ok;
}

void CPenShapeMngr::setModified(bool m) {
    FModified = m;
    changed();
}

void CPenShapeMngr::setLastPath(const std::string& path) {
    if (path == FLastPath) return;
    FLastPath = path;
    changed();
}
