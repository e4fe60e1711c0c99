// The brush setting frames of the option pane: size, density, effects and
// spacing (TFrameOptBrush), the stroke method (TFrameOptStrokeMethod), hand-
// shake correction and anti-aliasing (TFrameOptStroke), pen pressure
// (TFrameOptGamma) and the density distribution of the dab
// (TFrameOptDistribute).
//
// Every numeric value is a TNumMngr bound to a labelled slider and a number
// edit; the frames hold no brush state beyond what their controls show. Each
// frame reports every change of one of its controls through FOnChange with
// that control (or value model) as sender; the host copies the value into
// the brush.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "options/brushOptionRules.h"
#include "tools/mode.h"

class QCheckBox;
class QLabel;
class TLabeledGraphicTrackbar;
class TNumMngr;
class TCustomNumLabelEdit;
class TPaintParam;
class TPressureGamma;
class TQsGlyphButton;

// The frames' designed heights.
inline constexpr int32_t kFrameOptStrokeMethodHeight = 40;
inline constexpr int32_t kFrameOptGammaHeight = 92;

// One numeric row: the value model with its slider, edit and unit label.
struct TOptNumRow {
    TNumMngr* model = nullptr;
    TLabeledGraphicTrackbar* slider = nullptr;
    TCustomNumLabelEdit* edit = nullptr;
    QLabel* unit = nullptr; // null for a row without a unit
    int32_t top = 0;

    void setVisible(bool v) const;
    bool isVisible() const;
    int32_t bottom() const { return top + kOptRowHeight; }
};

// What every frame shares: its rows, the change handler that keeps model and
// slider together and reports the change once.
class TOptFrameBase : public QWidget {
public:
    explicit TOptFrameBase(QWidget* parent);
    ~TOptFrameBase() override;

    std::function<void(const void* sender)> FOnChange;
    // The one change handler of the frame's controls.
    void ValueChange(const void* sender);
    bool ValueUpdating() const { return FValueUpdate; }
    // The row of a model or slider; null for any other sender.
    const TOptNumRow* rowOf(const void* sender) const;

protected:
    TOptNumRow& addRow(const SOptRowDef& def);
    // A sender of the frame beyond its rows (check boxes, buttons, the
    // curve): handled here, true when it belongs to the frame.
    virtual bool otherSender(const void* sender);
    // After a model or slider moved.
    virtual void rowMoved(const TOptNumRow&) {}
    // Lays the rows out across the frame's width.
    void layoutRows();
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    // Where a click on the background sends the keyboard focus.
    virtual QWidget* focusTarget() { return parentWidget(); }

    std::vector<std::unique_ptr<TNumMngr>> FModels;
    std::vector<TOptNumRow> FRows;
    bool FValueUpdate = false;
};

class TFrameOptBrush : public TOptFrameBase {
public:
    explicit TFrameOptBrush(QWidget* parent = nullptr);

    void initView(TPaintMode pm, const TPaintParam& param);
    void changeNumLimit(TPaintMode pm);
    void changeBrushMaxRadius(const TPaintParam& param);
    void setToolDens(int32_t value);
    int32_t getOptHeight() const;

    TPaintMode PaintMode() const { return FPaintMode; }
    bool ChangeDisplay() const { return FChangeDisplay; }
    const TOptNumRow& Row(TBrushOptRow r) const { return FRows[size_t(r)]; }
    TNumMngr& Num(TBrushOptRow r) const { return *FRows[size_t(r)].model; }
    // The control a sender stands for; bocNone for a sender not of this frame.
    TBrushOptControl controlOf(const void* sender) const;

protected:
    QWidget* focusTarget() override { return isVisible() ? this : nullptr; }

private:
    void placeSpace();
    void setScaleRange(const TPaintParam& param, bool centreAndValue);

    TPaintMode FPaintMode = pmPencil5;
    bool FChangeDisplay = false;
};

class TFrameOptStrokeMethod : public TOptFrameBase {
public:
    explicit TFrameOptStrokeMethod(QWidget* parent = nullptr);

    void initView() {}
    // Every button up, then the one of that ordinal down (none for 7 or
    // more); nothing before the frame has a parent.
    void setSubmode(int32_t ordinal);
    void setSubmode(TToolSubKind sk) { setSubmode(int32_t(sk)); }
    void setSubmode(TSubPaintMode sb) { setSubmode(int32_t(sb)); }
    // The first button down; 0 when none is or the frame has no parent.
    TToolSubKind getSubMode() const;
    TSubPaintMode getSubPaintMode() const { return TSubPaintMode(getSubMode()); }
    int32_t getOptHeight() const { return isHidden() ? 0 : kFrameOptStrokeMethodHeight; }
    TQsGlyphButton* Button(int32_t i) const { return FButtons[size_t(i)]; }
    bool isButton(const void* sender) const;

protected:
    bool otherSender(const void* sender) override;

private:
    std::array<TQsGlyphButton*, SUB_PAINT_MODE_COUNT> FButtons{};
};

class TFrameOptStroke : public TOptFrameBase {
public:
    explicit TFrameOptStroke(QWidget* parent = nullptr);

    void initView(TPaintMode pm);
    bool canShow(TPaintMode pm) const { return strokeOptCanShow(pm); }
    int32_t getOptHeight() const;
    TNumMngr& NumSmoothLevel() const { return *FRows[0].model; }
    const TOptNumRow& SmoothRow() const { return FRows[0]; }
    QCheckBox* chkAntiAlias() const { return FChkAntiAlias; }

protected:
    bool otherSender(const void* sender) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QCheckBox* FChkAntiAlias = nullptr;
    int32_t FInitTopAA = 0;
};

class TFrameOptGamma : public TOptFrameBase {
public:
    explicit TFrameOptGamma(QWidget* parent = nullptr);

    // The designed height: the panel sizes the frame, not the other way round.
    int32_t getOptHeight() const { return isHidden() ? 0 : kFrameOptGammaHeight + 5; }
    TNumMngr& NumGamma() const { return *FRows[0].model; }
    const TOptNumRow& GammaRow() const { return FRows[0]; }
    TPressureGamma* PrsGamma() const { return FPrsGamma; }
    QCheckBox* chkDens() const { return FChkDens; }
    QCheckBox* chkSize() const { return FChkSize; }

protected:
    bool otherSender(const void* sender) override;
    void rowMoved(const TOptNumRow& row) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TPressureGamma* FPrsGamma = nullptr;
    QCheckBox* FChkDens = nullptr;
    QCheckBox* FChkSize = nullptr;
};

class TFrameOptDistribute : public TOptFrameBase {
public:
    explicit TFrameOptDistribute(QWidget* parent = nullptr);

    void initView(TPaintMode pm, const TPaintParam& param);
    bool canShow(TPaintMode pm) const { return distributeOptCanShow(pm); }
    int32_t getOptHeight() const;
    TNumMngr& NumFlat() const { return *FRows[0].model; }
    TNumMngr& NumAdd() const { return *FRows[1].model; }
    const TOptNumRow& FlatRow() const { return FRows[0]; }
    const TOptNumRow& AddRow() const { return FRows[1]; }
};
