// Small pieces the dialogs share: UTF-8 texts, printf captions, the rounding
// of the numbers they hand back, and a number edit bound to its model with a
// slider kept in step.
#pragma once

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "image/Numeric.h"

class QLabel;
class QLineEdit;
class QWidget;
class TCustomNumEdit;
class TGraphicTrackbar;
class TNumMngr;

inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}

template <class... Args> QString printfText(const char* format, Args... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, args...);
    return QString::fromUtf8(buf);
}

// A percentage as a byte: p x 255 / 100 rounded half up, worked in extended
// precision so that 10 % gives 26 and 50 % gives 128.
inline uint8_t percentToByte(float p) {
    const int64_t v = Trunc(static_cast<long double>(p) * 2.55L + 0.5L);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A byte as the percentage the opacity fields show.
inline float byteToPercent(uint8_t b) {
    return static_cast<float>(b) * 100.0f / 255.0f;
}

// A position typed with decimals: half away from zero (-12.5 is -13).
inline int32_t roundPosition(float v) {
    return static_cast<int32_t>(std::round(static_cast<double>(v)));
}

// A count or amount typed with decimals: add a half and truncate.
inline int32_t roundCount(float v) {
    return static_cast<int32_t>(Trunc(v + 0.5f));
}

// A right-aligned number edit bound to num, as a plain line edit so that
// sources that cannot see the edit's header (its alignment names clash with
// the text layers') can still make one. unbindNumEdit before num goes.
QLineEdit* makeNumEdit(QWidget* parent, TNumMngr& num, const char* format, int x, int y, int w, int h);
void unbindNumEdit(QLineEdit* edit);

// A caption of one line at (x, y), w wide.
QLabel* addLabel(QWidget* parent, const char* text, int x, int y, int w);
// A model's value, default and range at once, in steps of 1.
void initNumModel(TNumMngr& num, float value, float lo, float hi);

// The size dialogs' shared rows: "現在のサイズ" with the pixel size at the top
// of form (the label holding the size is returned), and a labelled number
// edit at y inside a group box.
QLabel* addCurrentSizeLabel(QWidget* form, int32_t width, int32_t height);
QLineEdit* addNumberRow(QWidget* parent, const char* text, int y, TNumMngr& num, const char* format);

// Keeps a slider (0 .. 1) and a number model (scaled by factor) in step in
// both directions, and starts the slider at the model's value.
void bindTrackbar(TNumMngr& num, TGraphicTrackbar& track, float factor);
// Unbinds the slider before the model goes.
void unbindTrackbar(TNumMngr& num, TGraphicTrackbar& track);

// The unit lists of the size dialogs: "%", "inch", "cm", "mm".
inline constexpr const char* kSizeUnitItems[] = {"%", "inch", "cm", "mm"};
// A list index as its unit; percent for anything out of the list.
int32_t sizeUnitOfListIndex(int32_t index);
