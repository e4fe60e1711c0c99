// The colour adjustment dialogs (brightness and contrast, colour balance,
// hue and saturation, threshold), the histogram view and the levels dialog
// with its level sliders.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/MemoryGraphic.h"
#include "controls/NumMngr.h"
#include "filterdlg/fltAdjustParams.h"
#include "filterdlg/fltHistogram.h"
#include "filterdlg/fltWin.h"
#include "image/TrueCnvs.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QGroupBox;
class QPushButton;
class TCustomNumEdit;
class TGraphicTrackbar;

// A number model with its edit and, when made with one, its slider.
struct SFltNumPair {
    TNumMngr Num;
    TCustomNumEdit* Edit = nullptr;
    TGraphicTrackbar* Track = nullptr;
    // The partner follows sender: 2 when sender is this pair's, else 0.
    int32_t follow(const void* sender);
    void trackFollows();
};

struct SPairLayout {
    const char* label;
    const char* unit;
    float min, max, value, step;
    const char* format;
    int32_t maxLength;
    bool track, centreLine;
};
// Caption and edit in one row at (x, y), the slider under them.
void fltMakePair(QWidget* form, SFltNumPair& p, const SPairLayout& s, int32_t x, int32_t y);
// The pair reports its changes to the form, until unwired.
void fltWirePair(TFormFilter* form, SFltNumPair& p);
void fltUnwirePair(SFltNumPair& p);
QCheckBox* fltMakeCheck(TFormFilter* form, const char* caption, int32_t x, int32_t y);
QPushButton* fltMakeButton(TFormFilter* form, const char* caption, int32_t x, int32_t y);

// The edit as the line edit it is, for code that cannot see the number
// edit's header.
QLineEdit* fltLineEdit(TCustomNumEdit* e);

// The counts of the selected pixels per channel, drawn as bars.
class CHistogram : public QWidget {
public:
    explicit CHistogram(QWidget* parent = nullptr);

    TMTC ViewTC{kHistogramW, kHistogramH};
    SHistogramCounts Counts{};

    // Counts src over rect (image coordinates) under the mask and draws;
    // false, with empty tables, when there is nothing to count.
    bool SetParams(const TMTC* src, const TPoint& layerPos, const CMaskData* mask, const sRect& rect);
    eHistogramType HistogramType() const { return FType; }
    void setHistogramType(eHistogramType t);
    int32_t MinY() const { return Counts.minColor[3]; }
    int32_t MaxY() const { return Counts.maxColor[3]; }
    // Draws the tables anew.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    eHistogramType FType = HISTOGRAM_RGB;
};

enum TLevelsTrackbarType : int32_t { ltInput, ltOutput };
enum TLevelsTrackbarPart : int32_t { ltpMin, ltpMax, ltpMid, ltpNone };
enum TLevelsChannel : int32_t { lcRGB, lcRed, lcGreen, lcBlue };

// A bar with handles for the black, grey and white points (input) or the
// output range.
class TLevelsTrackbar : public QWidget {
public:
    explicit TLevelsTrackbar(QWidget* parent = nullptr, TLevelsTrackbarType type = ltInput);

    TLevelsTrackbarType TrackbarType() const { return FType; }
    void setTrackbarType(TLevelsTrackbarType t);
    TLevelsChannel Channel() const { return FChannel; }
    void setChannel(TLevelsChannel c);
    float PositionMin() const { return FPositions[ltpMin]; }
    float PositionMax() const { return FPositions[ltpMax]; }
    float PositionMid() const { return FPositions[ltpMid]; }
    void setPositionMin(float v) { SetPartPosition(ltpMin, v); }
    void setPositionMax(float v) { SetPartPosition(ltpMax, v); }
    void setPositionMid(float v) { SetPartPosition(ltpMid, v); }
    void SetPartPosition(TLevelsTrackbarPart part, float v);
    TLevelsTrackbarPart ChangePart() const { return FChangePart; }
    // The handle nearest to x.
    TLevelsTrackbarPart HitTest(int32_t x) const;
    const TMemoryGraphic& Image() const { return FImage; }

    std::array<QWidget*, 3> FFocusControls{};
    std::function<void(TLevelsTrackbar&)> OnChange;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    TLevelsTrackbarType FType;
    TLevelsChannel FChannel = lcRGB;
    float FPositions[3] = {0.0f, 1.0f, 0.5f};
    TLevelsTrackbarPart FDown = ltpNone;
    TLevelsTrackbarPart FChangePart = ltpNone;
    TRect FInnerRect{};
    TMemoryGraphic FImage{4, 4};

    void layout();
    void redraw();
    void positionFromMouse(int32_t x);
};

class TFormBrightnessContrast4 : public TFormFilter {
public:
    explicit TFormBrightnessContrast4(QWidget* owner = nullptr);
    ~TFormBrightnessContrast4() override;
    SFltNumPair B, C;
    QCheckBox* ChkL;
    QPushButton* ButtonD;
    sFltObj4 FCurParam{}, FPreParam{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltObj4Size; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    void done(int r) override;
};

class TFormGamma4 : public TFormFilter {
public:
    explicit TFormGamma4(QWidget* owner = nullptr);
    ~TFormGamma4() override;
    std::array<SFltNumPair, 3> RGB; // R, G, B
    QCheckBox* ChkS;
    QPushButton* ButtonD;
    sFltObj4 FCurParam{}, FPreParam{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltObj4Size; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    void done(int r) override;
};

class TFormHueSaturation4 : public TFormFilter {
public:
    explicit TFormHueSaturation4(QWidget* owner = nullptr);
    ~TFormHueSaturation4() override;
    SFltNumPair H, S, L;
    QCheckBox *ChkM, *ChkL;
    QPushButton* ButtonD;
    sFltObj4 FCurParam{}, FPreParam{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltObj4Size; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    void done(int r) override;

private:
    void monotoneRange();
};

class TFormThreshold4 : public TFormFilter {
public:
    explicit TFormThreshold4(QWidget* owner = nullptr);
    ~TFormThreshold4() override;
    SFltNumPair T;
    QPushButton *ButtonD, *ButtonA;
    CHistogram* Histogram;
    sFltObj2 FCurParam{}, FPreParam{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltObj2Size; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    void done(int r) override;
};

class TFormLevels4 : public TFormFilter {
public:
    explicit TFormLevels4(QWidget* owner = nullptr);
    ~TFormLevels4() override;
    QGroupBox* GroupBoxC;
    QComboBox* CmbC;
    CHistogram* HistogramI;
    TLevelsTrackbar *TrackI, *TrackO;
    TNumMngr NumIMin, NumIMid, NumIMax, NumOMin, NumOMax;
    TCustomNumEdit *EditIMin, *EditIMid, *EditIMax, *EditOMin, *EditOMax;
    QCheckBox* ChkL;
    QPushButton *ButtonD, *ButtonA;
    sFltObj6 FCurParam{}, FPreParam{};

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltObj6Size; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override;
    void done(int r) override;

    int32_t channel() const;
    void resetLevels();
    void CmbCChange();
    // Leaving the input low (or high) edit with the ends crossed.
    void EditIExit(bool low);
    // The shown channel's controls from the working record.
    void loadChannel();
};
