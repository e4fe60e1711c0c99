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

// Texts the application shows when a gradient set fails to load (the
// manager shows nothing; see lastLoadWarning).
inline constexpr const char* kGradCollectionName = "グラデーション集";
std::string gradLoadFailedText(int32_t code);
std::string gradItemsMissingText(int32_t missing);

// Where loadDefault looks for the default gradient set.
struct SGradDefaultPaths {
    std::string gradFile;   // the settings' gradient set; updated as the default is chosen
    std::string presetPath; // the user's preset folder
    std::string appPath;    // the program folder
    bool useInstaller = false;
};

class CGradMngr {
public:
    using TNotify = std::function<void(CGradMngr& sender)>;
    using TSaveProfile = std::function<void(const SGradAttr& shared)>;
    // Asks the user for a gradient set to open, starting at lastPath (the
    // set last loaded, maybe empty); false when the user cancels.
    using TAskOpenPath = std::function<bool(const std::string& lastPath, std::string& chosen)>;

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
    // Takes ownership and puts the gradient before index (0 .. count); the
    // current and special entries keep their gradients. The index, -1 for a
    // position outside the list or when it cannot grow.
    int32_t insertGrad(int32_t index, std::unique_ptr<CGradObj> gradient);
    bool deleteGrad(int32_t index);
    int32_t duplicateGrad(int32_t index);
    // Empties the list (the special entry too); the former count.
    int32_t reset();
    // Stops of kind foreground and background take fg and bg in every
    // gradient, then the working copy is made again; false for an empty list.
    // The colours are kept (also for an empty list) for the sets loaded later.
    bool setColors(uint32_t fg, uint32_t bg);
    uint32_t colorFG() const { return FColorFG; }
    uint32_t colorBG() const { return FColorBG; }

    // Hands every gradient over and leaves the list empty, as reset does.
    std::vector<std::unique_ptr<CGradObj>> releaseGrads();
    // Puts grads after the list (append) or in place of it (the special entry
    // stays first), emptying grads; no current gradient after a replace.
    // All or nothing: false, with both lists unchanged, when memory runs out.
    // Marks the list modified.
    bool adoptGrads(std::vector<std::unique_ptr<CGradObj>>& grads, bool append);

    SGradAttr CommonAttr() const;
    // Without the special entry comAttr takes it; every gradient without an
    // attribute of its own takes it; then saveProfile.
    void setCommonAttr(const SGradAttr& attr);
    bool changeGradAttr(int32_t index, const SGradAttr& attr, bool newId);
    // False, the working copy unchanged, without one or for a type, map or
    // repeat mode the renderer does not know.
    bool changeModGradAttr(const SGradAttr& attr, bool newId);
    bool changeGradCrsg(int32_t index, const CColorSlotGroup& group, bool newId);
    // Hands the shared attribute to the settings' writer.
    void saveProfile();
    // Appends the built-in set of four; the first becomes current when none
    // is; not modified afterwards.
    bool makeDefault();

    // Reads a gradient set (gradSetFile.h) with the kept colours, replacing
    // the list or adding to it; a set that cannot be read whole leaves the
    // list as it was. True for a clean read; the code and the number of
    // gradients that could not be read stay for the caller's warning.
    bool load(const std::string& path, bool append);
    // A set the user picks through the open-path hook; false when there is
    // no hook, the user cancels, or the set does not load.
    bool load(bool append);
    // The settings' gradient set, else "default.qgs" in the preset folder,
    // else (installed) that file copied from the program's preset folder;
    // when nothing loads, with makeDefaultSet the built-in gradients, and
    // the settings' file name is cleared. A failed load's code stays for
    // lastLoadWarning; a set that is simply missing leaves no warning.
    bool loadDefault(SGradDefaultPaths& paths, bool makeDefaultSet);
    int32_t lastLoadCode() const { return FLastLoadCode; }
    int32_t lastLoadMissing() const { return FLastLoadMissing; }
    // The one warning the last load deserves: its failure, else the number
    // of gradients it skipped; empty when it deserves none.
    std::string lastLoadWarning() const;
    void setOnAskOpenPath(TAskOpenPath fn) { FOnAskOpenPath = std::move(fn); }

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
    TAskOpenPath FOnAskOpenPath;
    // Black foreground and white background until the owner says otherwise.
    uint32_t FColorFG = 0x00000000u, FColorBG = 0x00FFFFFFu;
    int32_t FLastLoadCode = 0;
    int32_t FLastLoadMissing = 0;
};
