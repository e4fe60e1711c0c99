// The ruler name dialog and the ruler option dialog ("定規のプロパティ"),
// and the two commands of a document window that run them on its active
// ruler: the option dialog previews every change through the ruler's
// temporary record and the window commits the result, recorded and undoable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "controls/BaseForms.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDrawWindow;
class TRulerData;
class TRulerOptFrame;
class TFrameOptPers;
class TFrameOptParallel;
class TFrameOptRadiant;
class TFrameOptCircle;

class TFormRulerName : public TBaseForm {
public:
    explicit TFormRulerName(QWidget* owner = nullptr);
    QLabel* LabelRulerName;
    QLineEdit* EditRulerName;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
};

class TFormRulerOption : public TBaseForm {
public:
    explicit TFormRulerOption(QWidget* owner = nullptr);
    ~TFormRulerOption() override;

    void setDrawWindow(TDrawWindow* window) { FDrawWindow = window; }
    // Makes the page of the ruler's kind and lays the form out for it.
    void initView(const TRulerData* ruler);
    // The page of the ruler's kind, or null (no page for another kind).
    TRulerOptFrame* Frame() const;

    QPushButton* btnOK;
    QPushButton* btnCancel;
    QGroupBox* GroupBoxDisplay;
    QGroupBox* GroupBoxGeneral;
    QLabel* lblName;
    QLineEdit* edtName;

    TDrawWindow* FDrawWindow = nullptr;
    TFrameOptPers* FFramePers = nullptr;
    TFrameOptParallel* FFrameParallel = nullptr;
    TFrameOptRadiant* FFrameRadiant = nullptr;
    TFrameOptCircle* FFrameCircle = nullptr;

private:
    // Every change of the page: the window's active ruler takes the values
    // in its temporary record and the window shows them.
    void preview(const void* sender);
};

// How the dialogs are shown: modally, unless a test answers them (the
// answer returns the modal result, mrOK or mrCancelResult). Tests restore
// the slot they set.
using TRulerDialogAnswer = std::function<int32_t(QDialog&)>;
TRulerDialogAnswer& rulerDialogAnswerSlot();

// The name in an edit; true on OK with the edited text in name, false (name
// untouched) otherwise.
bool execRulerNameDialog(std::string& name);
// The options of ruler over drawWindow (which previews them; may be null).
// On OK name takes the edited title, changed tells whether the temporary
// record now holds values that differ from the committed ones, and the
// result is true. False for no ruler or on Cancel.
bool execRulerOptionDialog(TDrawWindow* drawWindow, TRulerData* ruler, std::string& name, bool& changed);

// The window's commands on its active ruler. Each answers false without a
// document, an active ruler, an editable window, or on Cancel; a changed
// name or changed options are committed as recorded document operations.
bool doRulerNameWin(TDrawWindow& window);
bool doRulerOptionWin(TDrawWindow& window);
