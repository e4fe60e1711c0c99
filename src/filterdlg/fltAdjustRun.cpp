#include "filterdlg/fltAdjustRun.h"

#include <memory>

#include "filterdlg/fltGradMapDlg.h"
#include "filters/FilterUtil4.h"
#include "filters/fltColorFilters.h"
#include "filters/fltTextures.h"
#include "image/vtc.h"
#include "paint/gradSetFile.h"
#include "platform/Clock.h"
#include "platform/Stream.h"
#include "platform/blockFile.h"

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

namespace {

// The gradient map records its gradient as one block, so the replay maps to
// the same stops whatever the gradient list holds by then.
bool applyGradientMap(CFlt4Core& core, const sFltObjGradientMap& r, bool* accepted) {
    if (!r.crsg) return false;
    // The record is made first: a map that could not be recorded is not
    // drawn, so the layer never changes without its event.
    TMemoryStream block;
    if (writeGradientBlock(block, *r.crsg, r.attr) != BLK_OK || block.Size() <= 0 || block.Size() > 0xFFFF)
        return false;
    if (!core.Filter(&r, kFltGradientMapSize)) return false;
    // Only a map that was drawn counts as the filter to repeat.
    if (accepted) *accepted = true;
    refreshLayerAfterFilter(core.FFlowImage, core.FDrawWindow, core.FLayerIndex);
    sFltObjComplex rec;
    initFltObjComplex(rec, 1, uint16_t(block.Size()));
    rec.data = block.Memory();
    rec.data0.all = r.crsg->slotMaxIdx + 1;
    rec.data1.b0 = r.reverse ? 1 : 0;
    rec.data1.b1 = r.protect ? 1 : 0;
    core.PushEvent(54, rec);
    core.PushUndo();
    return true;
}

} // namespace

bool runAdjustDialog(eAdjustDlg kind, CFlt4Core& core, bool repeat, const SAdjustDlgHost& host,
                     bool* accepted) {
    if (accepted) *accepted = false;
    if (kind < 0 || kind >= adCount || !core.CheckParams()) return false;
    const int32_t code = kInfo[kind].code;
    // Values accepted (or repeated) make the filter the one to repeat, even
    // when applying them then fails.
    const auto take = [accepted](bool ok) {
        if (ok && accepted) *accepted = true;
        return ok;
    };
    switch (kind) {
    case adBrightnessContrast: {
        sFltObj4 r{};
        return take(askOrRepeat<TFormBrightnessContrast4>(core, repeat, host, r,
                                                          brightnessContrastLastParams)) &&
               core.EventFilter(code, r);
    }
    case adGamma: {
        sFltObj4 r{};
        return take(askOrRepeat<TFormGamma4>(core, repeat, host, r, gammaLastParams)) &&
               core.EventFilter(code, r);
    }
    case adHueSaturation: {
        sFltObj4 r{};
        return take(askOrRepeat<TFormHueSaturation4>(core, repeat, host, r, hueSaturationLastParams)) &&
               core.EventFilter(code, r);
    }
    case adThreshold: {
        sFltObj2 r{};
        return take(askOrRepeat<TFormThreshold4>(core, repeat, host, r, thresholdLastParams)) &&
               core.EventFilter(code, r);
    }
    case adLevels: {
        sFltObj6 r{};
        return take(askOrRepeat<TFormLevels4>(core, repeat, host, r, levelsLastParams)) &&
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
        take(true);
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
        take(true);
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
        take(true);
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
        take(true);
        sFltObjComplex r;
        initFltObjComplex(r, 1, sizeof custom);
        r.data = &custom;
        return core.EventFilter(code, r);
    }
    case adGradientMap: {
        // Without a gradient manager or a current gradient there is nothing
        // to map to: the command refuses rather than map to no stops.
        sFltObjGradientMap r;
        if (repeat) {
            if (!gradientMapLastParams(r, host.gradients, core)) return false;
            return applyGradientMap(core, r, accepted);
        }
        TFormGradientMap4 form(host.owner, host.gradients);
        if (!showForm(form, core, host)) return false;
        r = form.FCurParam;
        // The form gives the current gradient back as it closes; the stops
        // are the ones chosen, still held by the manager.
        return applyGradientMap(core, r, accepted);
    }
    case adCount:
        break;
    }
    return false;
}
