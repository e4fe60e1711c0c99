#include "paint/penMethod.h"

#include <atomic>
#include <new>

#include "image/scaleImage.h"
#include "paint/paintParam.h"
#include "paint/presetCollection.h"
#include "platform/TextConv.h"
#include "platform/UiServices.h"

namespace {

std::atomic<int32_t> g_nextMethodId{1};

bool isUsableImage(const TMTC* image) {
    return image != nullptr && image->isEnable() && image->m_dwWidth > 0 && image->m_dwHeight > 0;
}

} // namespace

void initPenMethodData(SPenMethodData& d) {
    d.renderAttr = SPenRenderAttr{};
    d.renderAttr.renderVersion = prVersion5;
    d.renderOpt = SPenRenderOpt{false, false};
    initStrokeParam(d.strokeParam);
}

// ---- CPenMethodObj ----

CPenMethodObj::CPenMethodObj() {
    Fid = g_nextMethodId.fetch_add(1);
    initPenMethodData(methodData);
}

CPenMethodObj::CPenMethodObj(const SPenMethodData& data) : CPenMethodObj() {
    setData(data);
}

int32_t CPenMethodObj::setNewID() {
    const int32_t old = Fid;
    Fid = g_nextMethodId.fetch_add(1);
    return old;
}

bool CPenMethodObj::setData(const SPenRenderAttr* attr, const SPenRenderOpt* opt,
                            const SStrokeParam* strokeParam) {
    if (attr == nullptr) {
        enable = false;
        return false;
    }
    enable = true;
    methodData.renderAttr = *attr;
    if (opt) methodData.renderOpt = *opt;
    if (strokeParam) methodData.strokeParam = *strokeParam;
    return true;
}

bool CPenMethodObj::setData(const SPenMethodData& data) {
    return setData(&data.renderAttr, &data.renderOpt, &data.strokeParam);
}

bool CPenMethodObj::getData(SPenMethodData& data) const {
    if (!enable) return false;
    data = methodData;
    return true;
}

bool CPenMethodObj::copy(const CPenMethodObj& source) {
    if (&source == this || !source.enable) return false;
    methodName = source.methodName;
    if (!setIcon(source.orgIconTC.get())) return false;
    setData(source.methodData);
    if (source.shapeObj) return setShape(*source.shapeObj);
    return true;
}

bool CPenMethodObj::hasShape() const {
    return shapeObj && shapeObj->enable;
}

bool CPenMethodObj::getShape(SPenShapeData& d) const {
    return hasShape() && shapeObj->getData(d);
}

bool CPenMethodObj::attachShape(std::unique_ptr<CPenShapeObj> nib) {
    shapeObj = std::move(nib);
    return true;
}

bool CPenMethodObj::setShape(const CPenShapeObj& nib) {
    if (&nib == shapeObj.get()) return true;
    try {
        if (!shapeObj) shapeObj = std::make_unique<CPenShapeObj>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool ok = shapeObj->copy(nib);
    if (ok) shapeObj->Fname = nib.Fname;
    return ok;
}

bool CPenMethodObj::setShape(const SPenShapeData& d) {
    try {
        if (!shapeObj) shapeObj = std::make_unique<CPenShapeObj>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    shapeObj->clearImage();
    return shapeObj->setData(d);
}

bool CPenMethodObj::setIcon(const TMTC* image) {
    orgIconTC.reset();
    curIconTC.reset();
    if (!isUsableImage(image)) return true;
    std::unique_ptr<TMTC> large;
    try {
        if (image->m_dwWidth <= PEN_METHOD_ICON_MAX && image->m_dwHeight <= PEN_METHOD_ICON_MAX)
            large = std::make_unique<TMTC>(*image);
        else
            large = createScaledTMTC({PEN_METHOD_ICON_MAX, PEN_METHOD_ICON_MAX}, *image, true, true, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!isUsableImage(large.get())) return false;
    std::unique_ptr<TMTC> small =
        createScaledTMTC({PEN_METHOD_SMALL_ICON, PEN_METHOD_SMALL_ICON}, *large, false, false, 0);
    if (!isUsableImage(small.get())) return false;
    orgIconTC = std::move(large);
    curIconTC = std::move(small);
    return true;
}

bool CPenMethodObj::hasIcon() const {
    return isUsableImage(orgIconTC.get()) && isUsableImage(curIconTC.get());
}

// ---- CPenMethodMngr ----

namespace {

// The modes a complete brush list has a preset of.
constexpr TPaintMode kFirstListedMode = pmPencil3;
constexpr TPaintMode kLastListedMode = pmAirBrush5;

} // namespace

int32_t CPenMethodMngr::getItemCount(TPaintMode mode) const {
    int32_t n = 0;
    for (const auto& preset : m_list) {
        TPaintMode m;
        if (paintModeOfPenMethod(m, preset.get()) && m == mode) ++n;
    }
    return n;
}

int32_t CPenMethodMngr::appendMethod(const SPenMethodData& data, const SPenShapeData* nibData,
                                     const char16_t* name) {
    std::unique_ptr<CPenMethodObj> preset;
    try {
        preset = std::make_unique<CPenMethodObj>(data);
        if (name) {
            std::u16string n(name);
            std::string bytes(n.size() * 2, '\0');
            for (size_t i = 0; i < n.size(); ++i) {
                bytes[2 * i] = char(n[i] & 0xFF);
                bytes[2 * i + 1] = char(n[i] >> 8);
            }
            preset->methodName = utf16leToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (nibData && !preset->setShape(*nibData)) return -1;
    return appendMethod(std::move(preset));
}

int32_t CPenMethodMngr::appendMethodDup(const CPenMethodObj& source) {
    std::unique_ptr<CPenMethodObj> preset;
    try {
        preset = std::make_unique<CPenMethodObj>();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (!preset->copy(source)) return -1;
    return appendMethod(std::move(preset));
}

bool CPenMethodMngr::check() const {
    for (int32_t m = kFirstListedMode; m <= kLastListedMode; ++m)
        if (getItemCount(TPaintMode(m)) == 0) return false;
    return true;
}

bool CPenMethodMngr::makeDefault() {
    for (int32_t m = kFirstListedMode; m <= kLastListedMode; ++m) {
        if (getItemCount(TPaintMode(m)) > 0) continue;
        try {
            TPaintParam param{TPaintMode(m)};
            auto preset = std::make_unique<CPenMethodObj>();
            preset->attachShape(std::make_unique<CPenShapeObj>());
            if (param.Write(preset.get())) appendMethod(std::move(preset));
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    const bool ok = check();
    if (ok && !isValid(curIndex)) curIndex = 0;
    FModified = false;
    return ok;
}

int32_t CPenMethodMngr::loadBrushCollection(const std::string& path, bool append, int32_t& missing) {
    missing = 0;
    std::unique_ptr<TFileStream> file;
    if (const int32_t code = openPresetFile(path, file)) return code;
    SPenMethodCollection got;
    if (const int32_t code = readPenMethodCollection(*file, got)) return code;
    missing = got.expected - int32_t(got.presets.size());
    return adoptLoaded(got.presets, got.curIndex, path, append) ? PRESET_OK : PRESET_APPEND_FAILED;
}

bool CPenMethodMngr::load(const std::string& path, bool append) {
    int32_t missing = 0;
    const int32_t code = loadBrushCollection(path, append, missing);
    if (code != PRESET_OK)
        showWarning(presetMessage(PRESET_LOAD_FAILED_FMT, PMT_COLLECTION_NAME, code, false));
    else if (missing > 0)
        showWarning(presetMessage(PRESET_NOT_ALL_READ_FMT, PMT_COLLECTION_NAME, missing, true));
    return check() || makeDefault();
}

int32_t CPenMethodMngr::save(const std::string& path) {
    const int32_t code =
        savePresetFile(path, [this](TStream& s) { return writePenMethodCollection(s, entries(), curIndex); });
    if (code == PRESET_OK) FModified = false;
    return code;
}

bool CPenMethodMngr::loadDefault(bool makeIfMissing, std::string& brushFile, const SPresetFolders& folders) {
    bool ok = resolveDefaultCollection(brushFile, PMT_DEFAULT_FILE, folders) && load(brushFile, false);
    if (!ok && makeIfMissing) ok = makeDefault();
    return ok;
}
