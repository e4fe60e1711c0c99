// Labels over a number model and labels edited in place.
//
// A label edit owns no edit: a click borrows the process's shared capture
// edit (GlobalCaptureEdit or GlobalCaptureNumEdit), lays it over the label
// and hands it back when the editing ends, so only one in-place edit is open
// at a time.
#pragma once

#include <QCursor>
#include <QLabel>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

#include "controls/NumEdit.h"

class TCustomNumLabel : public QLabel, public TNumAssociate {
public:
    explicit TCustomNumLabel(QWidget* parent = nullptr);
    ~TCustomNumLabel() override;

    TNumMngr* Associate() const { return FAssociate; }
    void setAssociate(TNumMngr* model);
    // A plain field: the caption follows at the next value change.
    std::string FormatString = "%1.0f";

    void UpdateValues() override;
    void AssociateDetached(TNumMngr* model) override;

protected:
    TNumMngr* FAssociate = nullptr;
};
using TNumLabel = TCustomNumLabel;

class TCustomNumLabelEdit : public TCustomNumLabel {
public:
    explicit TCustomNumLabelEdit(QWidget* parent = nullptr);
    ~TCustomNumLabelEdit() override;

    bool ReadOnly() const { return FReadOnly; }
    virtual void setReadOnly(bool v);
    int32_t MaxLength = 16;
    // Where Tab and Shift+Tab continue.
    QPointer<QWidget> TabNext, TabPrev;
    // True while the shared number edit is out.
    virtual bool IsEditing() const;
    // Opens the in-place edit, as a click does; false when the label is not
    // usable, read-only or another in-place edit is open.
    bool BeginEdit();

    std::function<void(TCustomNumLabelEdit&)> OnEditEnter, OnEditExit;

protected:
    virtual void DoEditEnter();
    virtual void DoEditExit();
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void EditExit(bool tab, bool shift);
    bool FReadOnly = false;
    float FOldValue = 0;
    bool FEditingHere = false;
    QCursor FOldCursor;
};
using TNumLabelEdit = TCustomNumLabelEdit;

class TCustomLabelEdit : public QLabel {
public:
    explicit TCustomLabelEdit(QWidget* parent = nullptr);
    ~TCustomLabelEdit() override;

    bool ReadOnly() const { return FReadOnly; }
    void setReadOnly(bool v);
    int32_t MaxLength = 0; // no limit
    virtual bool IsEditing() const;
    bool BeginEdit();

    std::function<void(TCustomLabelEdit&)> OnEditEnter, OnEditExit, OnChange;

protected:
    virtual void DoEditEnter();
    virtual void DoEditExit();
    virtual void DoChange();
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void EditExit();
    bool FReadOnly = false;
    bool FEditingHere = false;
    QCursor FOldCursor;
};
using TLabelEdit = TCustomLabelEdit;

// The caption rectangle of a label edit: 2 pixels from the top, 3 in from
// the side the text aligns to, never closer than 4 to the far side.
QRect labelEditTextRect(const QRect& client, bool rightAligned);
