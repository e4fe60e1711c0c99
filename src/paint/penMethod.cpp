/*
 * Holds the state of one brush preset: its engine data, its own nib and a pair of icons. setData
 * switches the preset on or off, and getData and copy refuse one that is off. Copying goes through
 * setIcon, setData and setShape, so the copy owns its own images and nib and keeps its own id. The
 * process-wide id counter is the only state shared between presets.
 */
#include "paint/penMethod.h"

#include <atomic>
#include <new>

#include "image/scaleImage.h"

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
    // fetch_add is atomic, so presets made on different threads still get different ids.
    Fid = g_nextMethodId.fetch_add(1);
    return old;
}

bool CPenMethodObj::setData(const SPenRenderAttr* attr, const SPenRenderOpt* opt,
                            const SStrokeParam* strokeParam) {
    if (attr == nullptr) {
        // The stored data stays as it was; only the flag drops, after which getData and a copy
        // from this preset fail.
        enable = false;
        return false;
    }
    enable = true;
    methodData.renderAttr = *attr;
    // A null part keeps the value stored before.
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
    // A source without an icon passes null, which clears the icon here and still counts as
    // success.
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
    // Copying a nib onto itself has nothing to do.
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
    // Both icons go first, so image must not be one this preset owns.
    orgIconTC.reset();
    curIconTC.reset();
    if (!isUsableImage(image)) return true;
    std::unique_ptr<TMTC> large;
    try {
        // Both sides must fit: 256 x 64 is scaled although its height alone would pass.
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
    // Stored only once both exist, so a failure leaves neither.
    orgIconTC = std::move(large);
    curIconTC = std::move(small);
    return true;
}

bool CPenMethodObj::hasIcon() const {
    return isUsableImage(orgIconTC.get()) && isUsableImage(curIconTC.get());
}
