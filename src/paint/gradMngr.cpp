/*
 * Keeps a list of owned gradients and the state that must agree with it: the index and raw pointer
 * of the current gradient, the index of the special entry, and a working copy made from the
 * current gradient. insertGrad and deleteGrad put the indices right before they notify, because
 * the change hook runs at once and may query the manager. Loading passes the path and the kept
 * colours to the set reader, and the result code and skip count wait for lastLoadWarning. The
 * shared attribute is read from the special entry when there is one, otherwise from comAttr.
 */
#include "paint/gradMngr.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "paint/gradSetFile.h"
#include "paint/presetFolders.h"

namespace {

// R, G, B in the low bytes, the kind in the fourth.
constexpr uint32_t ownColor(uint8_t r, uint8_t g, uint8_t b) {
    // Each byte is widened to 32 bits before its shift. Red is the lowest byte, so ownColor(255,
    // 255, 0) has 0x00FFFF in its low three bytes.
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(crkOwn) << 24);
}

struct SDefaultStop {
    uint32_t col;
    int32_t width;
};

} // namespace

std::string gradLoadFailedText(int32_t code) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%sの読み込みに失敗しました (err=%d)", kGradCollectionName, int(code));
    return buf;
}

std::string gradItemsMissingText(int32_t missing) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%d個の%sが読み込めませんでした", int(missing), kGradCollectionName);
    return buf;
}

CGradMngr::CGradMngr(bool useSpecial, const SGradAttr& profile) : profileAttr(profile) {
    profileAttr.enbAttr = 0;
    useSpecialIndex(useSpecial);
    setCommonAttr(profileAttr);
}

void CGradMngr::change() {
    if (FOnChange) FOnChange(*this);
}

// Removal goes through deleteGrad, so it marks the list modified and notifies; insertion does
// neither.
bool CGradMngr::useSpecialIndex(bool flag) {
    if (!flag) {
        if (hasSpecialGrad()) {
            const int32_t idx = specialIdx;
            specialIdx = -1;
            deleteGrad(idx);
        }
        return true;
    }
    if (hasSpecialGrad()) return true;
    auto g = std::make_unique<CGradObj>();
    // Only the kind byte is set here; the colour bytes start at 0. The second stop is of the own
    // kind and carries its white itself.
    g->crsg.setColor(0, uint32_t(crkForeground) << 24, 255, 65536);
    g->crsg.setColor(1, ownColor(255, 255, 255), 255, 65536);
    g->crsg.setName(kSpecialGradName);
    g->crsg.refresh();
    g->copyGradAttr(profileAttr);
    g->attr.enbAttr = 0;
    items.insert(items.begin(), std::move(g));
    specialIdx = 0;
    // The vector moves only the owning pointers, not the gradients, so curGrad stays valid and
    // just the index shifts, for example from 2 to 3.
    if (gradIdx >= 0) ++gradIdx;
    return true;
}

CGradObj* CGradMngr::makeModifiedGrad() {
    if (!curGrad) return nullptr;
    if (!modGrad) modGrad = std::make_unique<CGradObj>();
    // An existing working copy is overwritten in place: its address stays the same, but changes
    // made through changeModGradAttr are lost.
    modGrad->copy(*curGrad);
    return modGrad.get();
}

int32_t CGradMngr::setCurGrad(int32_t index) {
    if (items.empty()) {
        curGrad = nullptr;
        modGrad.reset();
        gradIdx = -1;
        return -1;
    }
    // The empty list has to be handled above, since clamp needs an upper bound of at least 0. With
    // three gradients, index 7 becomes 2 and -5 becomes 0.
    gradIdx = std::clamp(index, 0, count() - 1);
    curGrad = items[size_t(gradIdx)].get();
    makeModifiedGrad();
    change();
    return gradIdx;
}

// Null is refused because the loops over items dereference every entry unchecked. The first
// gradient added to an empty list does not become current.
int32_t CGradMngr::appendGrad(std::unique_ptr<CGradObj> gradient) {
    if (!gradient) return -1;
    try {
        items.push_back(std::move(gradient));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    setModified(true);
    return count() - 1;
}

int32_t CGradMngr::appendGrad(uint32_t colour1, uint32_t colour2) {
    try {
        return appendGrad(std::make_unique<CGradObj>(colour1, colour2, std::string()));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int32_t CGradMngr::insertGrad(int32_t index, std::unique_ptr<CGradObj> gradient) {
    if (!gradient || index < 0 || index > count()) return -1;
    try {
        items.insert(items.begin() + index, std::move(gradient));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // An index of -1 is never shifted, as the insert position is at least 0. Inserting at 1 moves
    // a current index of 2 to 3.
    if (specialIdx >= index) ++specialIdx;
    if (gradIdx >= index) ++gradIdx;
    setModified(true);
    return index;
}

bool CGradMngr::deleteGrad(int32_t index) {
    if (!isValidIndex(index)) return false;
    // If this was the current gradient, curGrad dangles from here until the branch below replaces
    // it, so nothing may read it in between.
    items.erase(items.begin() + index);
    if (specialIdx == index)
        specialIdx = -1;
    else if (specialIdx > index)
        --specialIdx;
    if (gradIdx == index) {
        // The gradient now at the same place, or the one before it when the
        // last went; none when the list is empty.
        if (items.empty()) {
            gradIdx = -1;
            curGrad = nullptr;
            modGrad.reset();
        } else {
            // Deleting the last of three, index 2, leaves two entries and selects min(2, 1) = 1.
            // The hook runs here and again in setModified.
            setCurGrad(std::min(index, count() - 1));
        }
    } else if (gradIdx > index) {
        --gradIdx;
    }
    setModified(true);
    return true;
}

// The copy goes to the end of the list, not next to its source.
int32_t CGradMngr::duplicateGrad(int32_t index) {
    const CGradObj* src = getGrad(index);
    if (!src) return -1;
    try {
        return appendGrad(std::make_unique<CGradObj>(*src));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int32_t CGradMngr::reset() {
    const int32_t n = count();
    items.clear();
    specialIdx = -1;
    gradIdx = -1;
    curGrad = nullptr;
    modGrad.reset();
    return n;
}

bool CGradMngr::setColors(uint32_t fg, uint32_t bg) {
    // Stored before the empty check, because load passes these colours to the set reader.
    FColorFG = fg;
    FColorBG = bg;
    if (items.empty()) return false;
    for (auto& g : items) g->crsg.setColors(fg, bg);
    makeModifiedGrad();
    return true;
}

std::vector<std::unique_ptr<CGradObj>> CGradMngr::releaseGrads() {
    std::vector<std::unique_ptr<CGradObj>> out;
    // The gradients must leave items before reset, which would otherwise destroy them.
    out.swap(items);
    reset();
    return out;
}

// The entries of grads must not be null, as they are not checked here.
bool CGradMngr::adoptGrads(std::vector<std::unique_ptr<CGradObj>>& grads, bool append) {
    try {
        if (append) {
            // With the room reserved, the push_back calls cannot reallocate, so no failure can
            // leave the gradients split between the two lists.
            items.reserve(items.size() + grads.size());
            for (auto& g : grads) items.push_back(std::move(g));
        } else {
            std::vector<std::unique_ptr<CGradObj>> next;
            next.reserve(grads.size() + 1);
            const bool special = hasSpecialGrad();
            // Moved out ahead of reset, which then clears only an empty slot and not the special
            // gradient. The extra place reserved above is for this entry.
            if (special) next.push_back(std::move(items[size_t(specialIdx)]));
            for (auto& g : grads) next.push_back(std::move(g));
            reset();
            items.swap(next);
            specialIdx = special ? 0 : -1;
        }
    } catch (const std::bad_alloc&) {
        // Only reserve throws; nothing has moved yet.
        return false;
    }
    grads.clear();
    setModified(true);
    return true;
}

bool CGradMngr::load(const std::string& path, bool append) {
    int32_t missing = 0;
    FLastLoadCode = loadGradientSetFile(path, *this, append, FColorFG, FColorBG, &missing);
    // The skip count is kept only for a successful read, so a failure never comes with a stale or
    // partial number.
    FLastLoadMissing = FLastLoadCode == 0 ? missing : 0;
    return FLastLoadCode == 0;
}

bool CGradMngr::load(bool append) {
    std::string path;
    if (!FOnAskOpenPath || !FOnAskOpenPath(FLastPath, path) || path.empty()) return false;
    return load(path, append);
}

bool CGradMngr::loadDefault(SGradDefaultPaths& paths, bool makeDefaultSet) {
    // Cleared first so that a set that is not found leaves no warning from an earlier load.
    FLastLoadCode = 0;
    FLastLoadMissing = 0;
    const bool found = resolveDefaultCollection(
        paths.gradFile, "default.qgs", SPresetFolders{paths.presetPath, paths.appPath, paths.useInstaller});
    if (found && load(paths.gradFile, false)) return true;
    paths.gradFile.clear();
    setLastPath("");
    // The code of a failed load is left in place, so lastLoadWarning can still report it when the
    // built-in set is made and true is returned.
    return makeDefaultSet ? makeDefault() : false;
}

std::string CGradMngr::lastLoadWarning() const {
    if (FLastLoadCode != 0) return gradLoadFailedText(FLastLoadCode);
    if (FLastLoadMissing > 0) return gradItemsMissingText(FLastLoadMissing);
    return {};
}

SGradAttr CGradMngr::CommonAttr() const {
    const CGradObj* s = getSpecialGrad();
    return s ? s->attr : comAttr;
}

void CGradMngr::setCommonAttr(const SGradAttr& attr) {
    if (!hasSpecialGrad()) comAttr = attr;
    // Gradients with a nonzero enbAttr keep their own attribute. The flag is zeroed in the copy so
    // that those following the shared one go on following it.
    SGradAttr shared = attr;
    shared.enbAttr = 0;
    for (auto& g : items)
        if (g->attr.enbAttr == 0) g->copyGradAttr(shared);
    saveProfile();
}

bool CGradMngr::changeGradAttr(int32_t index, const SGradAttr& attr, bool newId) {
    CGradObj* g = getGrad(index);
    if (!g) return false;
    g->copyGradAttr(attr);
    if (newId) g->setNewID();
    // Tested after the copy: a gradient that follows the shared attribute does not make the set
    // modified, since that attribute belongs to the settings.
    if (g->attr.enbAttr != 0) setModified(true);
    return true;
}

// Touches neither the preset nor the modified flag and does not notify; the next makeModifiedGrad
// discards the change.
bool CGradMngr::changeModGradAttr(const SGradAttr& attr, bool newId) {
    // A record the renderer would refuse leaves the working copy paintable.
    if (!modGrad || attr.gradType > gtGrade || attr.gradMap > gmReturn || attr.gradRep > grEndless)
        return false;
    modGrad->copyGradAttr(attr);
    if (newId) modGrad->setNewID();
    return true;
}

// Changes the preset only. If it is the current one, the working copy keeps its old stops until
// makeModifiedGrad or setCurGrad runs.
bool CGradMngr::changeGradCrsg(int32_t index, const CColorSlotGroup& group, bool newId) {
    CGradObj* g = getGrad(index);
    if (!g) return false;
    const bool ok = group.CopyAll(&g->crsg);
    if (newId) g->setNewID();
    setModified(true);
    return ok;
}

void CGradMngr::saveProfile() {
    // Also kept here because useSpecialIndex gives profileAttr to a newly made special entry.
    profileAttr = CommonAttr();
    if (FOnSaveProfile) FOnSaveProfile(profileAttr);
}

bool CGradMngr::makeDefault() {
    // In each set the widths before the last stop add up to 65536. The fourth uses 21845 + 0 +
    // 21845 + 0 + 21846, the odd unit going to the last third.
    static const std::vector<std::vector<SDefaultStop>> kSets = {
        {{ownColor(0, 0, 0), 65536}, {ownColor(255, 255, 255), 65536}},
        {{ownColor(0, 0, 0), 65536}, {ownColor(255, 255, 0), 65536}},
        {{ownColor(0, 0, 255), 32768}, {ownColor(0, 255, 0), 32768}, {ownColor(255, 0, 0), 65536}},
        {{ownColor(0, 0, 255), 21845},
         {ownColor(0, 0, 255), 0},
         {ownColor(0, 255, 0), 21845},
         {ownColor(0, 255, 0), 0},
         {ownColor(255, 0, 0), 21846},
         {ownColor(255, 0, 0), 65536}},
    };
    bool ok = true;
    int32_t n = 1;
    for (const auto& set : kSets) {
        auto g = std::make_unique<CGradObj>();
        for (size_t i = 0; i < set.size(); ++i) g->crsg.setColor(int32_t(i), set[i].col, 255, set[i].width);
        g->setDefaultName(n++);
        g->refresh();
        // appendGrad stands before the && so that it still runs for the remaining sets after one
        // has failed.
        ok = appendGrad(std::move(g)) >= 0 && ok;
    }
    if (!isValidIndex(gradIdx)) setCurGrad(0);
    // Written directly, undoing the flag set by each appendGrad without calling the hook once
    // more.
    FModified = false;
    return ok;
}

// Notifies even when the value stays the same, because the list methods rely on this call to
// announce their changes; an early return would silence them.
void CGradMngr::setModified(bool value) {
    FModified = value;
    change();
}

void CGradMngr::setLastPath(const std::string& path) {
    if (path == FLastPath) return;
    FLastPath = path;
    change();
}
