// The gradient presets of the gradient tool.
//
// The manager owns its gradients, keeps a current one and a working copy of
// it that the tools actually paint with, so that a change of type, map or
// repeat count in the tool options need not touch the preset. Gradients
// without an attribute of their own follow a shared attribute that lives in
// the settings. An optional special first entry has a first stop that
// follows the foreground colour.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "paint/gradate.h"

// The name of the special two-colour entry.
inline constexpr const char* kSpecialGradName = "** 2色固定 **";

class CGradMngr {
public:
    using TNotify = std::function<void(CGradMngr& sender)>;
    using TSaveProfile = std::function<void(const SGradAttr& shared)>;

    // profile: the shared attribute as the settings hold it (its enbAttr is
    // ignored).
    CGradMngr(bool useSpecial, const SGradAttr& profile);
    CGradMngr(const CGradMngr&) = delete;
    CGradMngr& operator=(const CGradMngr&) = delete;

    int32_t count() const { return int32_t(items.size()); }

    // Inserts (at 0) or removes the special entry; true.
    bool useSpecialIndex(bool flag);
    bool hasSpecialGrad() const { return specialIdx >= 0; }
    bool isSpecialIdx(int32_t index) const { return hasSpecialGrad() && index == specialIdx; }
    bool isUsingSpecialGrad() const { return hasSpecialGrad() && gradIdx == specialIdx; }
    CGradObj* getSpecialGrad() const { return hasSpecialGrad() ? getGrad(specialIdx) : nullptr; }

    bool isValidIndex(int32_t index) const { return index >= 0 && index < count(); }
    bool hasCurGrad() const { return count() >= 1 && isValidIndex(gradIdx); }
    CGradObj* getGrad(int32_t index) const {
        return isValidIndex(index) ? items[size_t(index)].get() : nullptr;
    }
    CGradObj* getActiveGrad() const { return curGrad; }
    // The working copy, nullptr without a current gradient.
    CGradObj* getModifiedGrad() const { return modGrad.get(); }
    int32_t curIndex() const { return gradIdx; }

    // Makes the gradient at index (clamped into the list) current and the
    // working copy a copy of it; -1 for an empty list.
    int32_t setCurGrad(int32_t index);
    // The working copy becomes a copy of the current gradient.
    CGradObj* makeModifiedGrad();

    // Takes ownership; the new index, -1 when the list cannot grow.
    int32_t appendGrad(std::unique_ptr<CGradObj> gradient);
    // An unnamed two-stop gradient from colour1 to colour2.
    int32_t appendGrad(uint32_t colour1, uint32_t colour2);
    bool deleteGrad(int32_t index);
    int32_t duplicateGrad(int32_t index);
    // Empties the list (the special entry too); the former count.
    int32_t reset();
    // Stops of kind foreground and background take fg and bg in every
    // gradient, then the working copy is made again; false for an empty list.
    bool setColors(uint32_t fg, uint32_t bg);

    SGradAttr CommonAttr() const;
    // Without the special entry comAttr takes it; every gradient without an
    // attribute of its own takes it; then saveProfile.
    void setCommonAttr(const SGradAttr& attr);
    bool changeGradAttr(int32_t index, const SGradAttr& attr, bool newId);
    bool changeModGradAttr(const SGradAttr& attr, bool newId);
    bool changeGradCrsg(int32_t index, const CColorSlotGroup& group, bool newId);
    // Hands the shared attribute to the settings' writer.
    void saveProfile();
    // Appends the built-in set of four; the first becomes current when none
    // is; not modified afterwards.
    bool makeDefault();

    bool Modified() const { return FModified; }
    void setModified(bool value);
    const std::string& LastPath() const { return FLastPath; }
    void setLastPath(const std::string& path);
    void setOnChange(TNotify fn) { FOnChange = std::move(fn); }
    void setOnSaveProfile(TSaveProfile fn) { FOnSaveProfile = std::move(fn); }

private:
    void change();

    std::vector<std::unique_ptr<CGradObj>> items;
    int32_t specialIdx = -1;
    int32_t gradIdx = -1;
    CGradObj* curGrad = nullptr;
    std::unique_ptr<CGradObj> modGrad;
    SGradAttr comAttr;
    SGradAttr profileAttr;
    bool FModified = false;
    std::string FLastPath;
    TNotify FOnChange;
    TSaveProfile FOnSaveProfile;
};
