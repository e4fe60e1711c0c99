// The value model behind every numeric control: a 32-bit float with its
// range, step sizes, an optional centre that splits the range into two
// separately scaled halves, and an optional wrap range for angles and hues.
//
// Every write goes through SetNumber, which wraps or clamps, refreshes every
// bound control except the one that caused the change and then fires
// OnChange. The bound controls (number edits, labels, popup sliders) are
// user-interface objects; the model only knows them through TNumAssociate,
// so it stays free of the window system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TNumMngr;

// What a bound control offers the model.
class TNumAssociate {
public:
    // Re-read the model and show it.
    virtual void UpdateValues() = 0;
    // The model is going away: forget it (and show "0").
    virtual void AssociateDetached(TNumMngr* model) = 0;

protected:
    ~TNumAssociate() = default;
};

class TNumMngr {
public:
    TNumMngr() = default;
    virtual ~TNumMngr();
    TNumMngr(const TNumMngr&) = delete;
    TNumMngr& operator=(const TNumMngr&) = delete;

    // The one write path; returns the stored value.
    float SetNumber(const TNumAssociate* sender, float v);
    // Parses the text; on success writes it, else the value stays.
    float SetString(const TNumAssociate* sender, const std::string& text);
    void Reset() { SetNumber(nullptr, FValueDefault); }
    void Increment(const TNumAssociate* sender, bool bigStep);
    void Decrement(const TNumAssociate* sender, bool bigStep);
    // False, and nothing changed, when AMin > AMax.
    bool SetValues(float AValue, float AMin, float AMax);
    // False, and nothing changed, when AWrapMin > AWrapMax.
    bool SetWraps(bool AWrapAround, float AWrapMin, float AWrapMax);

    // A control already bound moves to the end; -1 for none.
    int32_t Add(TNumAssociate* control);
    // The former index, or -1.
    int32_t Remove(TNumAssociate* control);
    void UpdateAssociates(const TNumAssociate* skip);
    int32_t AssociateCount() const { return int32_t(FAssociates.size()); }

    float Value() const { return FValue; }
    void setValue(float v) { SetNumber(nullptr, v); }
    float ValueMin() const { return FValueMin; }
    void setValueMin(float v);
    float ValueMax() const { return FValueMax; }
    void setValueMax(float v);
    float ValueDefault() const { return FValueDefault; }
    void setValueDefault(float v);
    float ValueCenter() const { return FValueCenter; }
    void setValueCenter(float v);
    float WrapMin() const { return FWrapMin; }
    void setWrapMin(float v);
    float WrapMax() const { return FWrapMax; }
    void setWrapMax(float v);
    bool WrapAround() const { return FWrapAround; }
    void setWrapAround(bool v);

    // Plain fields without side effects.
    float Amount = 1;
    bool UseCenter = false;
    float AmountLow = 1;
    float AmountHigh = 1;

    bool IsSigned() const { return FValueMin < 0; }
    bool IsValueMin() const { return FValue <= FValueMin; }
    bool IsValueMax() const { return FValue >= FValueMax; }

    // The value as a fraction 0..1 for sliders. The range must be open
    // (and the centre inside it when one is used).
    float Position() const;
    void setPosition(float p);

    // While a form is being built from stored values every setter stores
    // the raw value and skips the adjustments of the other bounds.
    bool Loading() const { return FLoading; }
    void setLoading(bool v) { FLoading = v; }

    std::function<void(TNumMngr&)> OnChange;

protected:
    virtual void Change();

private:
    std::vector<TNumAssociate*> FAssociates;
    float FValueMin = 0;
    float FValueMax = 255;
    float FValueDefault = 0;
    float FValue = 0;
    bool FWrapAround = false;
    float FWrapMin = 0;
    float FWrapMax = 255;
    float FValueCenter = 0;
    bool FLoading = false;
};

// What every bound control does to change models: leave the old one's list,
// join the new one's. False when the model is the same.
bool rebindAssociate(TNumAssociate* control, TNumMngr*& current, TNumMngr* model);
// The text a bound control shows: the value through the format, "0" without
// a model.
std::string associateText(const TNumMngr* model, const std::string& format);

// The decimal separator of the current C locale.
char localeDecimalSeparator();
// Whether c may appear in a number.
bool IsNumberChar(char c, bool allowSign, bool allowDecimal, char decimalSeparator);
// Keeps the number characters of S (a sign only first, one separator) and
// converts them; false, v untouched, when nothing convertible is left.
// A kept text that still fails to convert ("-." and the like) is reported
// through the message box of the user-interface services.
bool StrToNumber(float& v, const std::string& S, bool allowSign, char decimalSeparator);
bool StrToNumber(float& v, const std::string& S, bool allowSign);
// The value through a printf format of one floating conversion ("%1.0f");
// a format of any other shape is replaced by "%1.0f".
std::string formatNumber(const std::string& format, float v);
