// The main window's gradient presets: made with the shared attribute of the
// settings, filled at start-up from the user's gradient set, and handed to
// the documents, which paint with the current gradient's working copy.
#include <algorithm>
#include <filesystem>

#include "app/MainForm.h"
#include "paint/gradMngr.h"
#include "platform/qt/fileDialogs.h"
#include "platform/qt/msgBox.h"
#include "settings/appPrf.h"

namespace {

// The settings keep colours as BGRA pixels; stops keep them R, G, B.
uint32_t stopColour(const sBGRA& c) {
    return uint32_t(c.R) | (uint32_t(c.G) << 8) | (uint32_t(c.B) << 16);
}

} // namespace

void TMainForm::createGradients() {
    const CAppProfile& prf = appProfile();
    // The settings file is outside input too: values out of range fall back
    // to the first of each kind, as the reader of a gradient does.
    SGradAttr shared;
    shared.gradType = eGradType(prf.gradType >= 0 && prf.gradType <= gtGrade ? prf.gradType : 0);
    shared.gradMap = eGradMap(prf.gradMap == 1 ? 1 : 0);
    shared.gradRep = eGradRep(prf.gradRep == 1 ? 1 : 0);
    shared.gradRepCnt = std::max(1, prf.gradRepCnt);
    m_gradMngr = std::make_unique<CGradMngr>(false, shared);
    m_gradMngr->setOnSaveProfile([](const SGradAttr& a) {
        CAppProfile& p = appProfile();
        p.gradType = a.gradType;
        p.gradMap = a.gradMap;
        p.gradRep = a.gradRep;
        p.gradRepCnt = a.gradRepCnt;
    });
    m_gradMngr->setOnAskOpenPath([this](const std::string& lastPath, std::string& chosen) {
        const std::filesystem::path last(lastPath);
        std::string folder = lastPath.empty() ? appProfile().gradPath : last.parent_path().string();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        return ExecOpenFilterDialog(chosen, ofGradientsR, last.filename().string(), nullptr, &folder, this);
    });
}

void TMainForm::loadGradientPresets() {
    CAppProfile& prf = appProfile();
    m_gradMngr->setColors(stopColour(prf.colorFG), stopColour(prf.colorBG));
    SGradDefaultPaths paths{prf.gradFile, prf.presetPath, prf.appPath, prf.UseInstaller};
    m_gradMngr->loadDefault(paths, true);
    prf.gradFile = paths.gradFile;
    const std::string warning = m_gradMngr->lastLoadWarning();
    if (!warning.empty()) showWarningBox(warning, 0, nullptr);
}
