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

// What both label edits share: read-only, the I-beam over a usable label,
// the click that opens the editing, the caption's frame and the lending of
// the shared edit.
template <class Base> class TLabelEditOf : public Base {
public:
    explicit TLabelEditOf(QWidget* parent = nullptr);

    bool ReadOnly() const { return FReadOnly; }
    virtual void setReadOnly(bool v);
    // Handed to the edit; 0 means no limit.
    int32_t MaxLength = 0;
    // True while the shared edit of this kind is out (for any label).
    virtual bool IsEditing() const = 0;
    // Opens the in-place edit, as a click does; false when the label is not
    // usable, read-only or an in-place edit is already open.
    virtual bool BeginEdit() = 0;

    std::function<void(TLabelEditOf&)> OnEditEnter, OnEditExit;

protected:
    virtual void DoEditEnter();
    virtual void DoEditExit();
    bool mayBeginEdit() const;
    // Lays the shared edit over the label with the focus, and takes it back
    // hidden and parentless.
    void lendEdit(QLineEdit* e, const QString& text);
    void takeBackEdit(QLineEdit* e);
    virtual QColor paperColor() const = 0;

    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

    bool FEditingHere = false;

private:
    bool FReadOnly = false;
    QCursor FOldCursor;
};
extern template class TLabelEditOf<QLabel>;
extern template class TLabelEditOf<TCustomNumLabel>;

class TCustomNumLabelEdit : public TLabelEditOf<TCustomNumLabel> {
public:
    explicit TCustomNumLabelEdit(QWidget* parent = nullptr);
    ~TCustomNumLabelEdit() override;

    // Where Tab and Shift+Tab continue.
    QPointer<QWidget> TabNext, TabPrev;
    bool IsEditing() const override;
    bool BeginEdit() override;

protected:
    QColor paperColor() const override { return Qt::white; }

private:
    void EditExit(bool tab, bool shift);
    float FOldValue = 0;
};
using TNumLabelEdit = TCustomNumLabelEdit;

class TCustomLabelEdit : public TLabelEditOf<QLabel> {
public:
    explicit TCustomLabelEdit(QWidget* parent = nullptr);
    ~TCustomLabelEdit() override;

    bool IsEditing() const override;
    bool BeginEdit() override;

    // The caption was changed by editing.
    std::function<void(TCustomLabelEdit&)> OnChange;

protected:
    virtual void DoChange();
    QColor paperColor() const override;

private:
    void EditExit();
};
using TLabelEdit = TCustomLabelEdit;

// The caption rectangle of a label edit: 2 pixels from the top, 3 in from
// the side the text aligns to, never closer than 4 to the far side.
QRect labelEditTextRect(const QRect& client, bool rightAligned);
