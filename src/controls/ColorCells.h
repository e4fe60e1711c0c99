// Colour cells: small graphic controls that show colours as swatches.
//
// TPickerColorCell shows a selected colour, optionally with the colour it
// replaces (the initial colour) in its upper half, and opens the colour
// picker dialog when clicked. TTwinColorCell shows the foreground and
// background colours as two overlapping swatches with an exchange corner; one
// of them is the active colour that the pickers edit, and during an eyedropper
// pick-up it shows the colour under the cursor without committing it.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "controls/ColorMngr.h"
#include "controls/MemoryGraphic.h"

class TCustomColorCell : public QWidget {
public:
    explicit TCustomColorCell(QWidget* parent = nullptr);

    // Redraws the cell's picture.
    virtual void UpdateImage() {}
    // A different value is taken, fires OnChange, redraws and paints.
    virtual void SetSelectColor(const TColorPickerValue& v);
    virtual TColorPickerValue GetSelectColor() const { return FSelectColor.GetColor(); }
    virtual void SetPickupColor(const TColorPickerValue& v);
    virtual TColorPickerValue GetPickupColor() const { return FPickupColor.GetColor(); }

    std::function<void(TCustomColorCell&)> OnChange;
    // Every left press, before the cell's own handling; the point is the cell's.
    std::function<void(TCustomColorCell&, QPoint)> OnMouseDown;

protected:
    // OnChange, redraw and paint at once.
    void changed();
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

    TColorManager FSelectColor, FPickupColor;
    TMemoryGraphic FImage;
};

enum TPickerColorCellPart : int32_t { pccNonClient, pccSelectColor, pccInitialColor };

class TPickerColorCell : public TCustomColorCell {
public:
    explicit TPickerColorCell(QWidget* parent = nullptr);

    void UpdateImage() override;
    virtual void SetInitialColor(const TColorPickerValue& v);
    virtual TColorPickerValue GetInitialColor() const { return FInitialColor.GetColor(); }
    bool DrawInitialColor() const { return FDrawInitialColor; }
    void setDrawInitialColor(bool v);
    bool CallPickerDialog() const { return FCallPickerDialog; }
    void setCallPickerDialog(bool v) { FCallPickerDialog = v; }
    TPickerColorCellPart GetPartFromPoint(QPoint p) const;
    const TMemoryGraphic& Image() const { return FImage; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool FCallPickerDialog = true;
    bool FDrawInitialColor = false;
    TColorManager FInitialColor;
};

enum TTwinColorCellPart : int32_t { tccNonClient, tccForegroundColor, tccBackgroundColor, tccExchangeColor };
// Running pick-ups, a set.
enum TTwinColorCellStatusFlag : uint32_t { tccsPickupForegroundColor = 1, tccsPickupBackgroundColor = 2 };

class TTwinColorCell : public TCustomColorCell {
public:
    explicit TTwinColorCell(QWidget* parent = nullptr);

    void UpdateImage() override;
    // The active part's colour.
    void SetSelectColor(const TColorPickerValue& v) override;
    TColorPickerValue GetSelectColor() const override;

    // The pick-up colour while that pick-up runs, else the committed one.
    TColorPickerValue ForegroundColor() const;
    void setForegroundColor(const TColorPickerValue& v);
    TColorPickerValue BackgroundColor() const;
    void setBackgroundColor(const TColorPickerValue& v);

    // Sets the active part's committed colour (never a pick-up), always
    // firing OnChange.
    void SetSelectColors(float A1, float A2, float A3, TColorPickerSpace space);
    // Swaps the committed colours (the pick-ups stay); always fires OnChange.
    void ExchangeColors();

    TTwinColorCellPart ActivePart() const { return FActivePart; }
    void setActivePart(TTwinColorCellPart p);
    bool Activate() const { return FActivate; }
    void setActivate(bool v);
    uint32_t Status() const { return FStatus; }

    void StartPickupForeground() { FStatus = tccsPickupForegroundColor; }
    void StartPickupBackground() { FStatus = tccsPickupBackgroundColor; }
    // Commit the running pick-ups and clear their flag; fire OnChange.
    void EndPickupForeground();
    void EndPickupBackground();

    TTwinColorCellPart GetPartFromPoint(QPoint p) const;
    const TMemoryGraphic& Image() const { return FImage; }

    std::function<void(TTwinColorCell&)> OnActivePartChange;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void commitPickups();

    TColorManager FBackgroundColor, FBGPickupColor;
    bool FActivate = true;
    TTwinColorCellPart FActivePart = tccForegroundColor;
    uint32_t FStatus = 0;
};
