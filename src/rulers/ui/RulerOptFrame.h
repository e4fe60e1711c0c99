// The option frames of the ruler dialog: one page per kind of ruler that
// shows the ruler's committed display settings (colours, opacities, line
// spacing or diameters, what is shown), mirrors every slider with its value
// model, and on request writes the edited values into the ruler's temporary
// record, which the document window draws while the dialog previews them.
// The committed record is never written here; the document commits the
// temporary one through its recorded option change.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/NumMngr.h"
#include "image/exUtils.h"

class QCheckBox;
class QLabel;
class TCustomNumEdit;
class TGraphicTrackbar;
class TPickerColorCell;
class TRulerData;

// The longest ruler title: packets state a title's byte length, with its
// terminating character, in 16 bits.
inline constexpr int32_t kMaxRulerTitleLength = 32766;

// A line density (0..255) as the whole percentage the opacity fields show,
// and back, both rounded half up, so that a percentage shown and read back
// gives the density it was typed as (50 % is 128, 60 % is 153).
int32_t densityToPercent(Byte density);
Byte percentToDensity(float percent);
// The density of a field that showed loaded as shown: the loaded byte while
// the field still holds what it showed (a byte between two percentages
// survives an untouched dialog), else the field's percentage.
Byte readBackDensity(float percent, float shown, Byte loaded);

// A colour cell shows the red, green and blue bytes of a 0xAARRGGBB colour;
// back, each component rounded to its byte.
void setCellColor(TPickerColorCell& cell, uint32_t argb);
uint32_t cellRgb(const TPickerColorCell& cell);

class TRulerOptFrame : public QWidget {
public:
    explicit TRulerOptFrame(QWidget* parent);
    ~TRulerOptFrame() override;

    // Raised after every value change, with the control or model that
    // changed; the option form previews through it.
    std::function<void(const void* sender)> FOnChange;
    // The area the rows occupy in the frame.
    const sRect& FrameRect() const { return FFrameRect; }

    // Shows a ruler of the frame's kind; another kind changes nothing.
    virtual void initView(const TRulerData* ruler) = 0;
    // Writes the edited values into the ruler's temporary record. False (and
    // changed false) for no ruler or a ruler of another kind.
    virtual bool getRulerOption(TRulerData* ruler, bool& changed) = 0;

    // One row of the page: caption, maybe a check box, an opacity label, a
    // slider, a number edit bound to its model, a colour box with its cell
    // and a unit caption; absent parts are null.
    struct TOptRow {
        QLabel* label = nullptr;
        QCheckBox* chk = nullptr;
        QLabel* opLabel = nullptr;
        TGraphicTrackbar* tbr = nullptr;
        TCustomNumEdit* edt = nullptr;
        std::unique_ptr<TNumMngr> num;
        QWidget* box = nullptr;
        TPickerColorCell* cell = nullptr;
        QLabel* unit = nullptr;
        // The value initView put into the model.
        float shown = 0;
    };
    int32_t RowCount() const { return int32_t(FRows.size()); }
    TOptRow& Row(int32_t i) { return *FRows[size_t(i)]; }

    // Mirrors a slider and its model, then raises FOnChange; a sender that
    // is none of the frame's controls raises nothing.
    void ValueChange(const void* sender);
    // Clicks on the frame or a caption: the frame takes the focus.
    void moveParentFocus();

protected:
    struct SRowDef {
        const char* caption;
        int32_t top;
        float min, max, value, centre; // centre 0: none
        bool colour, check;
        const char* unit;
    };
    // Builds a row at the row's top with x positions of the frame's layout.
    TOptRow& addRow(const SRowDef& def, const int32_t (&xs)[6]);
    // Places a row's parts relative to top (colour box and edit at top).
    void placeRow(TOptRow& row, int32_t top, const int32_t (&xs)[6]);
    void showRow(TOptRow& row, bool on);
    // The number model takes v and the slider follows without an event.
    void loadValue(TOptRow& row, float v);
    bool eventFilter(QObject* watched, QEvent* e) override;

    bool FValueUpdate = false;
    sRect FFrameRect{0, 0, 0, 0};
    // The slider's offset below its row's top, and its height.
    int32_t FTrackTop = 2, FTrackHeight = 18;
    std::vector<std::unique_ptr<TOptRow>> FRows;
};

// The parallel, radial and ellipse pages: opacity and colour, then the line
// spacing (parallel, radial) or the two diameters (ellipse).
class TFrameOptLine : public TRulerOptFrame {
public:
    TOptRow& opacityRow() { return Row(0); }
    TNumMngr& numOpacity() { return *Row(0).num; }
    TPickerColorCell& FColorCell() { return *Row(0).cell; }

    void initView(const TRulerData* ruler) override;
    bool getRulerOption(TRulerData* ruler, bool& changed) override;

protected:
    TFrameOptLine(QWidget* parent, uint8_t kind);
    uint8_t FKind;
    Byte FLoadedDens = 0;
};

class TFrameOptParallel : public TFrameOptLine {
public:
    explicit TFrameOptParallel(QWidget* parent = nullptr);
    TNumMngr& numSpace() { return *Row(1).num; }
};

class TFrameOptRadiant : public TFrameOptLine {
public:
    explicit TFrameOptRadiant(QWidget* parent = nullptr);
    TNumMngr& numSpace() { return *Row(1).num; }
};

class TFrameOptCircle : public TFrameOptLine {
public:
    explicit TFrameOptCircle(QWidget* parent = nullptr);
    TNumMngr& numDiameterX() { return *Row(1).num; }
    TNumMngr& numDiameterY() { return *Row(2).num; }
};

// The perspective page: for the eye level, each vanishing point (both of its
// lines), the floor and both walls, whether it is shown, its colour and its
// opacity; only the rows of the ruler's type are shown, laid out without
// gaps.
class TFrameOptPers : public TRulerOptFrame {
public:
    enum TPersRow : int32_t { prEyeLevel, prVanish1, prVanish2, prVanish3, prFloor, prWall1, prWall2 };
    explicit TFrameOptPers(QWidget* parent = nullptr);

    void initView(const TRulerData* ruler) override;
    bool getRulerOption(TRulerData* ruler, bool& changed) override;
    uint8_t RulerType() const { return FRulerType; }

private:
    uint8_t FRulerType = 0;
    std::array<Byte, 7> FLoadedAlpha{};
};
