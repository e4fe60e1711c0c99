/*
 * Holds a number within its range, keeps the controls bound to it up to date, and converts between
 * numbers and text. Text is filtered and parsed by StrToNumber, then joins steps, slider positions
 * and direct writes in SetNumber, which wraps or clamps, refreshes the controls and fires
 * OnChange. The bound setters adjust neighbouring bounds before they touch the value, because
 * SetNumber reads those bounds. While loading, raw values are stored instead, so stored properties
 * can arrive in any order.
 */
#include "controls/NumMngr.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>

#include "platform/UiServices.h"
#include "platform/uiText.h"

TNumMngr::~TNumMngr() {
    // Each control forgets the model; the list is taken first so that a
    // control that unbinds itself does not disturb the walk.
    std::vector<TNumAssociate*> list;
    list.swap(FAssociates);
    for (TNumAssociate* a : list) a->AssociateDetached(this);
}

// The early return compares the raw argument, before wrapping or clamping. At 255 with a maximum
// of 255, writing 255 is silent, while writing 300 stores 255 again and still notifies.
float TNumMngr::SetNumber(const TNumAssociate* sender, float v) {
    if (v == FValue) return FValue;
    if (FLoading) {
        FValue = v;
    } else if (FWrapAround) {
        float range = FWrapMax - FWrapMin;
        float r;
        if (!(range > 0)) {
            r = FWrapMin; // a closed wrap range holds one value
        } else {
            // Modulo the range length around 0: the program's wrap ranges
            // all contain 0, so this lands inside them.
            r = v - std::trunc(v / range) * range;
            // The remainder keeps the sign of v, so one shift by the range is enough. With 0..360,
            // 370 gives 10 directly and -10 becomes 350; with -180..180, 190 becomes -170.
            if (r < FWrapMin)
                r = r + range;
            else if (r > FWrapMax)
                r = r - range;
        }
        FValue = r;
    } else {
        // The comparisons are arranged so that a NaN fails the first one and becomes the minimum.
        // The maximum is applied last and wins if the bounds are crossed.
        float t = v > FValueMin ? v : FValueMin;
        FValue = t < FValueMax ? t : FValueMax;
    }
    // Controls are refreshed before OnChange, so its handler sees them current. A handler may
    // write again; the value returned is then the later one.
    UpdateAssociates(sender);
    Change();
    return FValue;
}

// The sign counts only when the minimum is below zero: with a range from 0, "-5" is read as 5. The
// sender is not passed on, so the control that sent the text is refreshed too and shows a clamped
// result.
float TNumMngr::SetString(const TNumAssociate*, const std::string& text) {
    float v;
    if (StrToNumber(v, text, IsSigned())) SetNumber(nullptr, v);
    return FValue;
}

// Exactly at the centre a step up uses AmountHigh, and Decrement uses AmountLow. With centre 1,
// AmountLow 0.1 and AmountHigh 1, the value 1 goes up to 2 and down to 0.9.
void TNumMngr::Increment(const TNumAssociate*, bool bigStep) {
    float step = Amount;
    if (UseCenter) step = FValue >= FValueCenter ? AmountHigh : AmountLow;
    if (bigStep) step *= 10;
    SetNumber(nullptr, FValue + step);
}

void TNumMngr::Decrement(const TNumAssociate*, bool bigStep) {
    float step = Amount;
    if (UseCenter) step = FValue > FValueCenter ? AmountHigh : AmountLow;
    if (bigStep) step *= 10;
    SetNumber(nullptr, FValue - step);
}

// Writes both bounds directly, so the wrap bounds, default and centre stay as they are. If the
// fitted value equals the present one, SetNumber would return silently, so Change is called here
// to announce the new range.
bool TNumMngr::SetValues(float AValue, float AMin, float AMax) {
    if (AMin > AMax) return false;
    FValueMin = AMin;
    FValueMax = AMax;
    float v = AValue <= AMin ? AMin : (AValue >= AMax ? AMax : AValue);
    if (v != FValue)
        setValue(v);
    else
        Change();
    return true;
}

bool TNumMngr::SetWraps(bool AWrapAround, float AWrapMin, float AWrapMax) {
    if (AWrapMin > AWrapMax) return false;
    // The wrap range is cut to the value range: asking for -180..180 within 0..255 gives 0..180.
    // The current value is not wrapped here; that happens at the next write.
    FWrapMin = std::max(AWrapMin, FValueMin);
    FWrapMax = std::min(AWrapMax, FValueMax);
    setWrapAround(AWrapAround);
    return true;
}

int32_t TNumMngr::Add(TNumAssociate* control) {
    if (!control) return -1;
    // Keeps each control in the list once; a duplicate would be refreshed twice and would outlive
    // a single Remove.
    Remove(control);
    FAssociates.push_back(control);
    return int32_t(FAssociates.size()) - 1;
}

int32_t TNumMngr::Remove(TNumAssociate* control) {
    if (!control) return -1;
    auto it = std::find(FAssociates.begin(), FAssociates.end(), control);
    if (it == FAssociates.end()) return -1;
    int32_t index = int32_t(it - FAssociates.begin());
    FAssociates.erase(it);
    return index;
}

void TNumMngr::UpdateAssociates(const TNumAssociate* skip) {
    // A refresh may bind or unbind controls; walk a copy and skip the ones
    // that left meanwhile.
    std::vector<TNumAssociate*> list = FAssociates;
    for (TNumAssociate* a : list) {
        if (a == skip) continue;
        // Only addresses are compared, so a control destroyed by an earlier refresh is not
        // touched, provided it removed itself as the labels do.
        if (std::find(FAssociates.begin(), FAssociates.end(), a) == FAssociates.end()) continue;
        a->UpdateValues();
    }
}

void TNumMngr::Change() {
    if (OnChange) OnChange(*this);
}

// Pushes the other limits up where needed, the maximum before the value because the clamp reads
// it. Raising the minimum from 0 to 10 with a value of 5 moves the value to 10. OnChange fires
// only if the value moves.
void TNumMngr::setValueMin(float v) {
    if (v == FValueMin) return;
    FValueMin = v;
    if (!FLoading) {
        if (FWrapMin < v) FWrapMin = v;
        if (FValueMax < v) FValueMax = v;
        if (FValue < v) setValue(v);
    }
    UpdateAssociates(nullptr);
}

void TNumMngr::setValueMax(float v) {
    if (v == FValueMax) return;
    FValueMax = v;
    if (!FLoading) {
        if (FWrapMax > v) FWrapMax = v;
        if (FValueMin > v) FValueMin = v;
        if (FValue > v) setValue(v);
    }
    UpdateAssociates(nullptr);
}

// Here the value range gives way, the reverse of setValueMin, where the wrap range does. A wrap
// minimum of -180 over 0..255 lowers the value minimum to -180, which also makes SetString accept
// a minus sign.
void TNumMngr::setWrapMin(float v) {
    if (v == FWrapMin) return;
    FWrapMin = v;
    if (!FLoading) {
        if (FValueMin > v) FValueMin = v;
        if (FWrapMax < v) FWrapMax = v;
    }
    UpdateAssociates(nullptr);
}

void TNumMngr::setWrapMax(float v) {
    if (v == FWrapMax) return;
    FWrapMax = v;
    if (!FLoading) {
        if (FWrapMin > v) FWrapMin = v;
        if (FValueMax < v) FValueMax = v;
    }
    UpdateAssociates(nullptr);
}

void TNumMngr::setValueDefault(float v) {
    if (v == FValueDefault) return;
    // std::clamp requires ordered bounds. The default is fitted only here, not when the bounds
    // change later; Reset still passes it through SetNumber.
    FValueDefault = FLoading ? v : std::clamp(v, FValueMin, FValueMax);
    UpdateAssociates(nullptr);
}

void TNumMngr::setValueCenter(float v) {
    if (v == FValueCenter) return;
    FValueCenter = FLoading ? v : std::clamp(v, FValueMin, FValueMax);
}

void TNumMngr::setWrapAround(bool v) {
    if (v == FWrapAround) return;
    FWrapAround = v;
    UpdateAssociates(nullptr);
}

float TNumMngr::Position() const {
    float lo = FWrapAround ? FWrapMin : FValueMin;
    float hi = FWrapAround ? FWrapMax : FValueMax;
    if (!UseCenter) return (FValue - lo) / (hi - lo);
    if (FValue < FValueCenter) return (FValue - lo) * 0.5f / (FValueCenter - lo);
    if (FValue == FValueCenter) return 0.5f;
    return (FValue - FValueCenter) * 0.5f / (hi - FValueCenter) + 0.5f;
}

// The inverse of Position: in the same range 0.75 gives 4 * 0.25 * 2 + 1 = 3. A fraction outside
// 0..1 extrapolates, and SetNumber then clamps or wraps it.
void TNumMngr::setPosition(float p) {
    float lo = FWrapAround ? FWrapMin : FValueMin;
    float hi = FWrapAround ? FWrapMax : FValueMax;
    if (!UseCenter)
        setValue((hi - lo) * p + lo);
    else if (p < 0.5f)
        setValue((FValueCenter - lo) * p * 2 + lo);
    else if (p == 0.5f)
        setValue(FValueCenter);
    else
        setValue((hi - FValueCenter) * (p - 0.5f) * 2 + FValueCenter);
}

// current refers to the control's own pointer, so it is updated here. Nothing is refreshed; the
// caller does that when the result is true.
bool rebindAssociate(TNumAssociate* control, TNumMngr*& current, TNumMngr* model) {
    if (model == current) return false;
    if (current) current->Remove(control);
    current = model;
    if (current) current->Add(control);
    return true;
}

std::string associateText(const TNumMngr* model, const std::string& format) {
    return model ? formatNumber(format, model->Value()) : std::string("0");
}

// ---- text ----

char localeDecimalSeparator() {
    const lconv* lc = std::localeconv();
    return lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point[0] : '.';
}

bool IsNumberChar(char c, bool allowSign, bool allowDecimal, char decimalSeparator) {
    return (c >= '0' && c <= '9') || (allowSign && c == '-') || (allowDecimal && c == decimalSeparator);
}

bool StrToNumber(float& v, const std::string& S, bool allowSign, char decimalSeparator) {
    std::string kept;
    bool haveSeparator = false;
    for (char c : S) {
        // Unwanted characters are dropped rather than refused: with a comma as separator "1 234,5"
        // is kept as 1234.5. A minus after a digit and a second separator vanish as well, and so
        // does an exponent letter, so "1e5" reads as 15.
        if (!IsNumberChar(c, allowSign && kept.empty(), !haveSeparator, decimalSeparator)) continue;
        if (c == decimalSeparator) {
            haveSeparator = true;
            c = '.'; // the converter below reads the C form
        }
        kept.push_back(c);
    }
    // Entries just begun, such as a lone sign or separator, fail without a message box.
    if (kept.empty() || kept == "-" || kept == ".") return false;
    double d = 0;
    // from_chars ignores the locale, which is why the separator was turned into a point. The end
    // test demands that the whole kept text was used; a number too large for a double also fails
    // here.
    auto [end, ec] = std::from_chars(kept.data(), kept.data() + kept.size(), d);
    if (ec != std::errc() || end != kept.data() + kept.size()) {
        std::string shown = kept;
        std::replace(shown.begin(), shown.end(), '.', decimalSeparator);
        uiServices().messageBox(uiText(txNotANumber, shown), mbOK, miNone);
        return false;
    }
    // Beyond the float range the value saturates instead of turning infinite.
    v = static_cast<float>(std::clamp(d, double(-FLT_MAX), double(FLT_MAX)));
    return true;
}

bool StrToNumber(float& v, const std::string& S, bool allowSign) {
    return StrToNumber(v, S, allowSign, localeDecimalSeparator());
}

namespace {

// One conversion of f, e or g with flags, a width and a precision of at most
// two digits each, and any text around it ("%%" included).
bool isFloatFormat(const std::string& f) {
    // Guards snprintf, where a conversion that does not match the one double passed would be
    // undefined behaviour. "%5.2f kg" passes; "%d", "%*f", "%100f" and two conversions in one
    // format do not.
    int conversions = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        ++i;
        if (i < f.size() && f[i] == '%') continue;
        while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) ++i;
        auto digits = [&] {
            size_t n = 0;
            while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i, ++n;
            return n;
        };
        if (digits() > 2) return false;
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (digits() > 2) return false;
        }
        if (i >= f.size() || std::string_view("fFeEgG").find(f[i]) == std::string_view::npos) return false;
        ++conversions;
    }
    return conversions == 1;
}

} // namespace

std::string formatNumber(const std::string& format, float v) {
    const std::string& f = isFloatFormat(format) ? format : std::string("%1.0f");
    double d = v;
    // The first call only measures. With "%1.0f", 12.6 becomes "13": n is 2, the buffer takes 3
    // characters for the terminating zero, and the resize drops that again. snprintf uses the C
    // locale's separator, the same one StrToNumber expects by default.
    int n = std::snprintf(nullptr, 0, f.c_str(), d);
    if (n < 0) return std::string();
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), f.c_str(), d);
    out.resize(size_t(n));
    return out;
}
