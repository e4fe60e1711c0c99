#include "filterdlg/fltAdjustRun.h"

#include <memory>

#include "filters/FilterUtil4.h"
#include "filters/fltColorFilters.h"
#include "filters/fltTextures.h"
#include "image/vtc.h"
#include "platform/Clock.h"

namespace {

constexpr SAdjustDlgInfo kInfo[adCount] = {
    {"明るさ・コントラスト", fltBrightnessContrast4, 62},
    {"カラーバランス", fltColorBalance4, 24},
    {"色相・彩度", fltHueSaturation4, 113},
    {"モノクロ2階調", fltBinarize4, 49},
    {"レベル補正", fltLevels4, 60},
    {"タイル", fltTiles4, 73},
    {"雲模様・岩模様", fltCloudsRocks4, 72},
    {"プラズマ", fltPlasma4, 71},
    {"カスタム", fltCustom4, 51},
    {"グラデーションマップ", fltGradientMap4, 54},
};

// Shows the form bound to core; the layer is unfiltered again afterwards.
bool showForm(TFormFilter& form, CFlt4Core& core, const SAdjustDlgHost& host) {
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    if (!form.Attach(&core)) return false;
    const int32_t result =
        host.showModal ? host.showModal(form) : (form.exec() == QDialog::Accepted ? mrOK : mrCancelResult);
    core.Revert();
    return result == mrOK;
}

template <class Form, class Record>
bool askOrRepeat(CFlt4Core& core, bool repeat, const SAdjustDlgHost& host, Record& rec, Record (*last)()) {
    if (repeat) {
        rec = last();
        return true;
    }
    Form form(host.owner);
    if (!showForm(form, core, host)) return false;
    rec = form.FCurParam;
    return true;
}

} // namespace

const SAdjustDlgInfo& adjustDlgInfo(eAdjustDlg kind) {
    return kInfo[kind >= 0 && kind < adCount ? kind : adBrightnessContrast];
}

bool runAdjustDialog(eAdjustDlg kind, CFlt4Core& core, bool repeat, const SAdjustDlgHost& host) {
    if (kind < 0 || kind >= adCount || !core.CheckParams()) return false;
    const int32_t code = kInfo[kind].code;
    switch (kind) {
    case adBrightnessContrast: {
        sFltObj4 r{};
        return askOrRepeat<TFormBrightnessContrast4>(core, repeat, host, r, brightnessContrastLastParams) &&
               core.EventFilter(code, r);
    }
    case adGamma: {
        sFltObj4 r{};
        return askOrRepeat<TFormGamma4>(core, repeat, host, r, gammaLastParams) && core.EventFilter(code, r);
    }
    case adHueSaturation: {
        sFltObj4 r{};
        return askOrRepeat<TFormHueSaturation4>(core, repeat, host, r, hueSaturationLastParams) &&
               core.EventFilter(code, r);
    }
    case adThreshold: {
        sFltObj2 r{};
        return askOrRepeat<TFormThreshold4>(core, repeat, host, r, thresholdLastParams) &&
               core.EventFilter(code, r);
    }
    case adLevels: {
        sFltObj6 r{};
        return askOrRepeat<TFormLevels4>(core, repeat, host, r, levelsLastParams) &&
               core.EventFilter(code, r);
    }
    case adTiles: {
        sFltObj4 r{};
        if (repeat) {
            r = tilesLastParams();
        } else {
            TFormTiles4 form(host.owner);
            form.Tool = host.tool;
            if (!showForm(form, core, host)) return false;
            r = form.FCurParam;
        }
        return core.EventFilter(code, r);
    }
    case adClouds: {
        sFltObj6 r{};
        if (repeat) {
            const sSize size = core.FBkupTC ? core.FBkupTC->imageSize : sSize{0, 0};
            r = cloudsLastParams(timeGetTime(), size.x, size.y);
        } else {
            TFormClouds4 form(host.owner);
            form.Tool = host.tool;
            if (!showForm(form, core, host)) return false;
            r = form.FCurParam;
        }
        return core.EventFilter(code, r);
    }
    case adPlasma: {
        sFltObj4 r{};
        if (repeat) {
            r = plasmaLastParams(timeGetTime());
        } else {
            TFormPlasma4 form(host.owner);
            if (!showForm(form, core, host)) return false;
            r = form.FCurParam;
        }
        return core.EventFilter(code, r);
    }
    case adCustom: {
        SFltCustom custom{};
        if (repeat) {
            customLastParams(custom);
        } else {
            TFormCustom4 form(host.owner);
            if (!showForm(form, core, host)) return false;
            custom = form.FCurCustom;
        }
        sFltObjComplex r;
        initFltObjComplex(r, 1, sizeof custom);
        r.data = &custom;
        return core.EventFilter(code, r);
    }
    case adGradientMap:
        // The dialog picks among the manager's gradients and maps to the
        // current one; the list it shows is not part of this build, so the
        // command refuses, as it does without a manager or with an empty
        // list, rather than map to a gradient that is not there.
        (void)host.gradients;
        return false;
    case adCount:
        break;
    }
    return false;
}
