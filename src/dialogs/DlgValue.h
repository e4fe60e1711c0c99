// The small dialogs that ask for one number: the plain number dialog with an
// edit and a slider, the split-count dialog of the gradient editor, and the
// selection grow and shrink dialogs.
#pragma once

#include <cstdint>

#include "controls/BaseForms.h"
#include "controls/NumMngr.h"

class QLabel;
class TCustomNumEdit;
class TGraphicTrackbar;

class TFormValue : public TDialogBaseForm {
public:
    explicit TFormValue(QWidget* owner = nullptr);
    ~TFormValue() override;

    TNumMngr NumValue;
    QLabel* StaticValue;
    TCustomNumEdit* EdtValue;
    QLabel* StaticValueUnit;
    TGraphicTrackbar* TrackValue;

protected:
    void NumValueChange();
    void TrackValueChange();

private:
    bool FSyncing = false;
};

// How many parts a gradient segment is split into: 2 to 16.
class TFormSplit : public TFormValue {
public:
    explicit TFormSplit(QWidget* owner = nullptr);
};

// By how many pixels the selection grows or shrinks: 1 to 32.
class TFormSelExt : public TFormValue {
public:
    explicit TFormSelExt(QWidget* owner = nullptr);
};

// How many rows the event log keeps: 0 to 50.
class TFormLogCount : public TFormValue {
public:
    explicit TFormLogCount(QWidget* owner = nullptr);
};

// count in is shown clamped to 0 .. 50; on OK it takes the value rounded
// half up. Cancel leaves it as it was and answers false.
bool doLogCountWin(int32_t& count, QWidget* owner = nullptr);
// Offers 2 to min(16, limit) parts; on OK count takes the value rounded
// half up. Cancel leaves count as it was and answers false, and so does a
// limit below 2, where no split is possible.
bool askSplitCount(int32_t& count, int32_t limit, QWidget* owner = nullptr);
// amount in is shown clamped to 1 .. 32; on OK it takes the value rounded
// half up. Cancel leaves it as it was.
bool showSelectExpandDialog(int32_t& amount, QWidget* owner = nullptr);
bool showSelectContractDialog(int32_t& amount, QWidget* owner = nullptr);
