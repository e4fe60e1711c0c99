/*
 * Manages the selection in the nib list and fills the list from nib data, the built-in shapes or a
 * collection file. Loading runs from loadDefault through load to loadPenNibCollection, which reads
 * everything into a separate collection before the list adopts it. Of these only load shows
 * warnings; the inner function just returns codes.
 */
#include "paint/penShapeMngr.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "paint/penShapeFile.h"
#include "paint/presetCollection.h"
#include "platform/FileStream.h"
#include "platform/UiServices.h"

std::string presetMessage(const char* fmt, const char* collection, int32_t n, bool numberFirst) {
    char buf[256];
    // The arguments must follow the order of the placeholders in fmt, hence the two calls. Text
    // beyond 255 bytes is cut off.
    if (numberFirst)
        std::snprintf(buf, sizeof buf, fmt, int(n), collection);
    else
        std::snprintf(buf, sizeof buf, fmt, collection, int(n));
    return buf;
}

bool CPenShapeMngr::setCurIndexEx(int32_t i) {
    const bool ok = isValidEx(i);
    if (ok) curIndex = i;
    // Runs even when the index was refused and the selection stayed as it was.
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
    // copy refuses a disabled source, and it does not carry the name, which is set separately. The
    // duplicate keeps an id of its own.
    if (!nib->copy(source)) return -1;
    nib->Fname = source.Fname;
    return appendShape(std::move(nib));
}

int32_t CPenShapeMngr::appendDefaultShapes() {
    int32_t n = 0;
    SPenShapeData d;
    // Ends at the first index past the table. A nib that cannot be appended is left out of n but
    // does not stop the loop.
    for (int32_t i = 0; defaultShapeData(i, d); ++i)
        if (appendShape(d) >= 0) ++n;
    // Index 0 is the first nib of the whole list, so with nibs already present it is not one of
    // those just added.
    if (n > 0) setCurIndex(0);
    return n;
}

bool CPenShapeMngr::makeDefault() {
    const bool ok = appendDefaultShapes() > 0;
    if (!isValid(curIndex)) curIndex = count() > 0 ? 0 : -1;
    // Appending sets the flag, so it has to be cleared afterwards.
    FModified = false;
    return ok;
}

int32_t CPenShapeMngr::loadPenNibCollection(const std::string& path, bool append, int32_t& missing) {
    missing = 0;
    std::unique_ptr<TFileStream> file;
    if (const int32_t code = openPresetFile(path, file)) return code;
    SPenShapeCollection got;
    const int32_t code = readPenShapeCollection(*file, got);
    if (code != PSH_OK) return code;
    // A header promising 10 nibs of which 8 were read gives 2.
    missing = got.expected - int32_t(got.nibs.size());
    if (!adoptLoaded(got.nibs, got.curIndex, path, append)) return PSH_APPEND_FAILED;
    if (append && !isValidEx(curIndex)) curIndex = -1;
    return PSH_OK;
}

bool CPenShapeMngr::load(const std::string& path, bool append) {
    int32_t missing = 0;
    const int32_t code = loadPenNibCollection(path, append, missing);
    if (code != PSH_OK) {
        showWarning(presetMessage(PRESET_LOAD_FAILED_FMT, PSH_COLLECTION_NAME, code, false));
        return false;
    }
    if (missing > 0) showWarning(presetMessage(PRESET_NOT_ALL_READ_FMT, PSH_COLLECTION_NAME, missing, true));
    return true;
}

int32_t CPenShapeMngr::save(const std::string& path) {
    const int32_t code =
        savePresetFile(path, [this](TStream& s) { return writePenShapeCollection(s, entries(), curIndex); });
    if (code == PSH_OK) FModified = false;
    return code;
}

bool CPenShapeMngr::loadDefault(bool makeIfMissing, std::string& nibFile, const SPresetFolders& folders) {
    bool ok = false;
    if (resolveDefaultCollection(nibFile, PSH_DEFAULT_FILE, folders)) ok = load(nibFile, false);
    // Covers both an unresolved name and a failed load. The result stays false even when the
    // built-in nibs were made.
    if (!ok) {
        if (makeIfMissing) makeDefault();
        nibFile.clear();
        setLastPath("");
    }
    return ok;
}
