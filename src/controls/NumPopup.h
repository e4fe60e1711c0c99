// Popup sliders over a number model: an arrow button that opens a small
// trackbar next to itself, and the same with a number field that edits the
// value in place. Dragging the trackbar changes the model at once; closing
// the popup with Cancel (Escape) restores the value from before it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "controls/BaseForms.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumMngr.h"

using TPositionFilter = std::function<void(TTrackbarBase&, float& position)>;

// The popup: one trackbar that writes the model.
class TTrackPopupForm : public TPopupBaseForm {
public:
    explicit TTrackPopupForm(QWidget* owner = nullptr);
    ~TTrackPopupForm() override;

    TNumMngr* Associate() const { return FAssociate; }
    // Stores the pointer without registering with the model, so the owner has to clear it before
    // the model goes away.
    void setAssociate(TNumMngr* m) { FAssociate = m; }
    TGraphicTrackbarOrientation Orientation = gtVertical;
    TGraphicTrackbarAlignRot AlignRot = gtTop;
    bool CenterLine = false;
    TGraphicTrackbar& TrackBar() { return *FTrackBar; }
    // Either filter may be empty. They are needed before ShowPopUp, which uses the incoming one to
    // place a vertical popup.
    void setFilters(TPositionFilter in, TPositionFilter out);

    void ShowPopUp(int32_t x, int32_t y, std::optional<TRect> anchor = std::nullopt) override;
    // The trackbar takes the model's position.
    virtual void UpdateValues();

protected:
    bool eventFilter(QObject* target, QEvent* e) override;

private:
    TNumMngr* FAssociate = nullptr;
    // A child of the form, so Qt deletes it with the form.
    TGraphicTrackbar* FTrackBar;
    // Set from a showing with the left button held until that button is released; the trackbar
    // holds the mouse grab for the same time.
    bool FFollowDrag = false;
};

// nudInactive covers both a disabled widget and one without a model.
enum eNUDStatus : int32_t { nudInactive, nudNone, nudHot, nudPushed };

// The widget listens to its model through TNumAssociate and takes itself off the model when
// destroyed. It owns the popup but not the model.
class TCustomNumPopupButton : public QWidget, public TNumAssociate {
public:
    explicit TCustomNumPopupButton(QWidget* parent = nullptr);
    ~TCustomNumPopupButton() override;

    TNumMngr* Associate() const { return FAssociate; }
    void setAssociate(TNumMngr* m);
    bool ReadOnly() const { return FReadOnly; }
    virtual void SetReadOnly(bool v);
    eNUDStatus Status() const { return FStatus; }
    // The open popup, or null.
    TTrackPopupForm* Form() const { return FForm; }
    // mousePressEvent asks this before opening a slider, so an override can block the popup for
    // further reasons.
    virtual bool IsPopup() const { return FForm != nullptr; }

    // Copied into the form on opening, like the two settings and the filters below; later changes
    // apply from the next popup.
    TGraphicTrackbarOrientation Orientation = gtHorizontal;
    TGraphicTrackbarAlignRot AlignRot = gtTop;
    bool CenterLine = false;
    TPositionFilter OnInFilter, OnOutFilter;
    // The first runs once the old value is stored and the thumb placed, the second once a
    // cancelled value is back in the model.
    std::function<void(TCustomNumPopupButton&)> OnPopupOpen, OnPopupClose;

    void UpdateValues() override;
    void AssociateDetached(TNumMngr* model) override;

protected:
    virtual void DrawButton(QPainter& p);
    virtual void DoPopupOpen();
    virtual void DoPopupClose();
    virtual void UpdateStatus();
    void openPopup(const QPoint& at);

    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

    TNumMngr* FAssociate = nullptr;
    TTrackPopupForm* FForm = nullptr;
    // The model's value from before the slider or the number field was opened.
    float FOldValue = 0;
    eNUDStatus FStatus = nudInactive;
    bool FHover = false;
    bool FReadOnly = false;
};
using TNumPopupButton = TCustomNumPopupButton;

// Adds a number field at the left of the arrow. A press on the label starts an edit, and a press
// on the arrow opens the slider through the base class.
class TNumLabelEditPopup : public TCustomNumPopupButton {
public:
    explicit TNumLabelEditPopup(QWidget* parent = nullptr);
    ~TNumLabelEditPopup() override;

    const std::string& FormatString() const { return FFormatString; }
    void setFormatString(const std::string& f);
    const QString& Text() const { return FText; }
    QRect LabelRect() const { return FLabelRect; }
    QRect ButtonRect() const { return FButtonRect; }
    bool IsPopup() const override;
    // True for this widget's own edit, whereas IsPopup also answers for the slider and for an edit
    // begun elsewhere.
    bool IsEditing() const { return FEditing; }
    int32_t MaxLength = 16;
    // Guarded pointers, which turn null when the target widget is destroyed, so Tab then just ends
    // the edit.
    QPointer<QWidget> TabNext, TabPrev;
    std::function<void(TNumLabelEditPopup&)> OnEditEnter, OnEditExit;

    void UpdateValues() override;

protected:
    virtual void DoEditEnter();
    virtual void DoEditExit();
    void DrawButton(QPainter& p) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // Ends the edit for both exits of the field; shift matters just when tab is set, where it
    // picks TabPrev over TabNext.
    void EditExit(bool tab, bool shift);

    QString FText = "0";
    std::string FFormatString = "%1.0f";
    // Set while the base press handler runs for a press outside the arrow, which makes IsPopup
    // true and keeps the slider shut.
    bool FDown = false;
    // Tells the destructor whether the shared edit is still hooked to this object and has to be
    // given back.
    bool FEditing = false;
    QRect FLabelRect, FButtonRect;
};
