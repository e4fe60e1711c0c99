// The option pane's player while an event file plays back: the played
// stroke's colours, tool and nib, its brush values as read-only text, its
// stroke switches, pressure curve and density distribution, and under them
// the progress bar with the pause, step and stop buttons.
//
// The frame only shows what it is given; the palette feeds it the played
// brush and wires the buttons and the progress bar to its handlers. Every
// control that shows a value turns the mouse away: only the three buttons
// and the progress bar answer it.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/MemoryGraphic.h"
#include "paint/modedef2.h"

class QCheckBox;
class QLabel;
class TAirMapControl;
class TFrameOptBrushImage;
class TGraphicProgressBar;
class TPaintParam;
class TPressureGamma;
class TQsGlyphButton;
class TTwinColorCell;

// The value rows of the brush and distribution groups. The blur-strength
// and exposure rows share the extend row's place: a mode shows at most one
// of the three.
enum TEventOptRow : int32_t {
    eorMaxRadius,
    eorMinRadius,
    eorDensity,
    eorSpace,
    eorExtend,
    eorBlur,
    eorReach,
    eorBlurStrength,
    eorExposure,
    eorFlat,
    eorAdd,
    kEventOptRowCount,
};

// The hint of the played tool's glyph: the name of the tool the mode
// selects ("" for a value beyond the modes).
std::string playBrushName(TPaintMode mode);

class TFrameOptEvent : public QWidget {
public:
    // The frame's own size, which the option pane takes while it plays.
    static constexpr int32_t DesignWidth = 260;
    static constexpr int32_t DesignHeight = 420;

    explicit TFrameOptEvent(QWidget* parent = nullptr);
    ~TFrameOptEvent() override;

    // Which rows, switches and curves the played brush has; nothing while
    // the frame has no window to show them in.
    void initView(const TPaintParam& playParam);
    // The played brush's values; a call arriving while one runs is dropped.
    void updateParam(const TPaintParam& playParam);
    // Both as TColor32 values.
    void setPlayColor(uint32_t foreground, uint32_t background);
    // Pause and step are offered only for streams that can pause.
    void setEventType(bool canPause);
    void setPlayBrushName(TPaintMode mode);

    TTwinColorCell* ColorCell() const { return FColorCell; }
    TQsGlyphButton* BtnPlayBrush() const { return FBtnPlayBrush; }
    TFrameOptBrushImage* FrameOptBrushImage() const { return FImage; }
    TGraphicProgressBar* PlayProgress() const { return FPlayProgress; }
    TQsGlyphButton* BtnPlay() const { return FBtnPlay; }
    TQsGlyphButton* BtnStep() const { return FBtnStep; }
    TQsGlyphButton* BtnStop() const { return FBtnStop; }
    TPressureGamma* PrsGamma() const { return FPrsGamma; }
    TAirMapControl* AirMapControl() const { return FAirMapControl; }
    QCheckBox* chkAntiAlias() const { return FChkAntiAlias; }
    QCheckBox* chkGradation() const { return FChkGradation; }
    QCheckBox* chkTone() const { return FChkTone; }
    QCheckBox* chkDens() const { return FChkDens; }
    QCheckBox* chkSize() const { return FChkSize; }
    // A row's caption, value and unit labels.
    QLabel* RowCaption(TEventOptRow r) const { return FRows[size_t(r)].caption; }
    QLabel* RowValue(TEventOptRow r) const { return FRows[size_t(r)].value; }
    QLabel* RowUnit(TEventOptRow r) const { return FRows[size_t(r)].unit; }
    bool RowVisible(TEventOptRow r) const;
    // Set while updateParam runs.
    bool Updating() const { return FUpdateParam; }

private:
    struct SRow {
        QLabel* caption = nullptr;
        QLabel* value = nullptr;
        QLabel* unit = nullptr;
    };
    void showRow(TEventOptRow r, bool visible);
    void setRowText(TEventOptRow r, const QString& text);

    TTwinColorCell* FColorCell = nullptr;
    TQsGlyphButton* FBtnPlayBrush = nullptr;
    TFrameOptBrushImage* FImage = nullptr;
    std::array<SRow, kEventOptRowCount> FRows{};
    QCheckBox* FChkAntiAlias = nullptr;
    QCheckBox* FChkGradation = nullptr;
    QCheckBox* FChkTone = nullptr;
    TPressureGamma* FPrsGamma = nullptr;
    QCheckBox* FChkDens = nullptr;
    QCheckBox* FChkSize = nullptr;
    TAirMapControl* FAirMapControl = nullptr;
    TGraphicProgressBar* FPlayProgress = nullptr;
    TQsGlyphButton* FBtnPlay = nullptr;
    TQsGlyphButton* FBtnStep = nullptr;
    TQsGlyphButton* FBtnStop = nullptr;
    bool FUpdateParam = false;
    // The nib view draws from the frame's own copy of the played brush.
    std::unique_ptr<TPaintParam> FParam;
};
