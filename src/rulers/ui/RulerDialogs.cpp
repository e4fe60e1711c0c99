/*
 * Runs the modal dialogs for a ruler's name and options and commits their results through the
 * paper's ruler events. The option form hosts one page chosen by the ruler's kind; each change on
 * it is written to the ruler's temporary record and redrawn as a preview, while the committed
 * record stays until OK. The window commands check that editing is allowed, open the dialog, send
 * events only for what changed, and refresh the views. After an option dialog the temporary record
 * has to be reset, because previews alter it even when the user cancels.
 */
#include "rulers/ui/RulerDialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>

#include "document/Paper.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/ui/RulerOptFrame.h"
#include "view/DrawWin.h"
#include "view/DrawWinHost.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// An installed answer takes the place of the modal loop and its result is returned as it is.
// Otherwise exec returns the code given to done, so OK is recognised only as long as mrOK equals
// QDialog::Accepted.
int32_t showForm(QDialog& form) {
    if (TRulerDialogAnswer& answer = rulerDialogAnswerSlot()) return answer(form);
    return form.exec() == QDialog::Accepted ? mrOK : mrCancelResult;
}

constexpr int32_t kButtonWidth = 75, kButtonHeight = 25;

// The temporary record back to the committed one, after a preview that was
// not kept.
void resetTemporary(TRulerData& r) {
    // The density is reset for every kind; the geometry and options need the call of the concrete
    // class.
    r.setTmpDens(r.dens());
    if (auto* p = dynamic_cast<TParallelData*>(&r))
        p->setTmpRulerData(p->rulerData());
    else if (auto* q = dynamic_cast<TRadiantData*>(&r))
        q->setTmpRulerData(q->rulerData());
    else if (auto* c = dynamic_cast<TCircleRulerData*>(&r))
        c->setTmpRulerData(c->rulerData());
    else if (auto* s = dynamic_cast<TPerspectiveData*>(&r))
        s->prepareMovePoint();
}

// The paper is tested first, so a window without one is refused before anything is called on it.
bool windowCanEdit(TDrawWindow& w) {
    return w.paper && w.paper->isReady() && w.canAcceptEditCmd(false, true, true, true);
}

} // namespace

// One slot shared by both dialogs, empty until a caller assigns to the returned reference.
TRulerDialogAnswer& rulerDialogAnswerSlot() {
    static TRulerDialogAnswer slot;
    return slot;
}

// ---- name ----

TFormRulerName::TFormRulerName(QWidget* owner) : TBaseForm(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle(u8("定規名の変更"));
    setFixedSize(317, 69);
    LabelRulerName = new QLabel(u8("定規名(&N)"), this);
    LabelRulerName->setGeometry(8, 11, 64, 16);
    EditRulerName = new QLineEdit(this);
    EditRulerName->setGeometry(74, 8, 317 - 8 - 74, 22);
    // The limit counts UTF-16 units and also cuts text set by setText, not just typed text.
    EditRulerName->setMaxLength(kMaxRulerTitleLength);
    LabelRulerName->setBuddy(EditRulerName);
    ButtonOK = new QPushButton(u8("OK"), this);
    // Laid out from the right edge: OK starts at 317 - 8 - 150 - 6 = 153 and ends at 228, 6 pixels
    // before Cancel at 234.
    ButtonOK->setGeometry(317 - 8 - 2 * kButtonWidth - 6, 38, kButtonWidth, kButtonHeight);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(u8("キャンセル"), this);
    ButtonCancel->setGeometry(317 - 8 - kButtonWidth, 38, kButtonWidth, kButtonHeight);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { done(mrOK); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(mrCancelResult); });
}

// name goes in as the initial text and is overwritten only on OK; after a cancel it is unchanged.
bool execRulerNameDialog(std::string& name) {
    TFormRulerName form;
    form.EditRulerName->setText(QString::fromStdString(name));
    form.EditRulerName->selectAll();
    if (showForm(form) != mrOK) return false;
    name = form.EditRulerName->text().toStdString();
    return true;
}

// ---- options ----

TFormRulerOption::TFormRulerOption(QWidget* owner) : TBaseForm(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle(u8("定規のプロパティ"));
    setFixedSize(475, 385);
    GroupBoxDisplay = new QGroupBox(u8("表示"), this);
    GroupBoxDisplay->setGeometry(3, 8, 380, 297);
    GroupBoxGeneral = new QGroupBox(u8("一般"), this);
    GroupBoxGeneral->setGeometry(3, 311, 380, 66);
    lblName = new QLabel(u8("定規名 ："), GroupBoxGeneral);
    lblName->setGeometry(12, 28, 60, 16);
    edtName = new QLineEdit(GroupBoxGeneral);
    edtName->setGeometry(74, 25, 380 - 74 - 12, 22);
    edtName->setMaxLength(kMaxRulerTitleLength);
    lblName->setBuddy(edtName);
    // Neither button is the default: Enter belongs to the edits.
    btnOK = new QPushButton(u8("OK"), this);
    btnOK->setAutoDefault(false);
    btnCancel = new QPushButton(u8("キャンセル"), this);
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOK); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancelResult); });
    btnOK->setGeometry(width() - kButtonWidth - 8, 14, kButtonWidth, kButtonHeight);
    btnCancel->setGeometry(width() - kButtonWidth - 8, 14 + kButtonHeight + 6, kButtonWidth, kButtonHeight);
}

// Left to Qt, the page would be destroyed with its group box in the base destructor, after the
// form's own members are gone. Deleting it here also detaches it from its parent, so it is not
// deleted twice.
TFormRulerOption::~TFormRulerOption() {
    // The page goes first: its change events reach into the form.
    if (TRulerOptFrame* f = Frame()) {
        f->FOnChange = nullptr;
        delete f;
    }
}

// At most one of the four pointers is set, since initView makes a single page. The result is null
// before that, or when the ruler's type has no page.
TRulerOptFrame* TFormRulerOption::Frame() const {
    if (FFramePers) return FFramePers;
    if (FFrameParallel) return FFrameParallel;
    if (FFrameRadiant) return FFrameRadiant;
    return FFrameCircle;
}

void TFormRulerOption::initView(const TRulerData* ruler) {
    // A form serves one ruler: once a page exists, further calls do nothing.
    if (!ruler || Frame()) return;
    edtName->setText(QString::fromStdString(ruler->title()));
    const TRulerType type = ruler->rulerType();
    TRulerOptFrame* frame = nullptr;
    if (isPerspectiveRulerType(type)) {
        frame = FFramePers = new TFrameOptPers(GroupBoxDisplay);
    } else if (type == typeRulerParallel) {
        frame = FFrameParallel = new TFrameOptParallel(GroupBoxDisplay);
    } else if (type == typeRulerRadiation) {
        frame = FFrameRadiant = new TFrameOptRadiant(GroupBoxDisplay);
    } else if (type == typeRulerCircle) {
        frame = FFrameCircle = new TFrameOptCircle(GroupBoxDisplay);
    } else {
        // Without a page the form keeps its constructed size and still lets the name be edited.
        return;
    }
    frame->initView(ruler);
    // Connected only after the page has loaded, so filling in the values does not start a preview.
    frame->FOnChange = [this](const void* sender) { preview(sender); };
    const QRect display = GroupBoxDisplay->geometry();
    int32_t formWidth = width();
    if (FFramePers) {
        // The group ends where the rows shown end. A style that draws the
        // group's title above its frame line pushes the rows below it.
        QStyleOptionGroupBox opt;
        opt.initFrom(GroupBoxDisplay);
        opt.text = GroupBoxDisplay->title();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const int32_t inside =
            GroupBoxDisplay->style()
                ->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, GroupBoxDisplay)
                .top();
        // At least 10 pixels: a style whose contents start at 8 gives 10, one whose contents start
        // at 22 gives 22.
        const int32_t top = std::max(10, inside);
        frame->move(1, top);
        frame->resize(frame->width(), frame->FrameRect().y1);
        // The height includes the offset of the page: a lower edge of 200 with a top of 22 makes
        // the group 222 high.
        GroupBoxDisplay->resize(display.width(), frame->FrameRect().y1 + top);
        GroupBoxGeneral->move(GroupBoxGeneral->x(), GroupBoxDisplay->geometry().bottom() + 1 + 6);
    } else {
        GroupBoxDisplay->resize(frame->width(), frame->height() + 20);
        frame->move(0, 16);
        const QRect d = GroupBoxDisplay->geometry();
        GroupBoxGeneral->setGeometry(d.x(), d.bottom() + 1 + 6, d.width(), GroupBoxGeneral->height());
        edtName->resize(d.width() - edtName->x() - 12, edtName->height());
        // For a group 300 wide this gives 300 + 75 + 26 = 401. The buttons then start at 401 - 75
        // - 8 = 318, 15 pixels right of the group, which begins at x 3 and ends at 303.
        formWidth = d.width() + btnOK->width() + 26;
    }
    const int32_t formHeight = GroupBoxGeneral->geometry().bottom() + 1 + 35;
    setFixedSize(formWidth, formHeight);
    // The constructor placed the buttons for its own width of 475, so they are moved to the new
    // right edge; their y stays.
    btnOK->move(formWidth - kButtonWidth - 8, btnOK->y());
    btnCancel->move(formWidth - kButtonWidth - 8, btnCancel->y());
    frame->show();
}

// Acts on the paper's active ruler, not on a ruler remembered by the form. The changed flag is
// dropped here, because execRulerOptionDialog determines it again on OK.
void TFormRulerOption::preview(const void*) {
    if (!FDrawWindow || !FDrawWindow->paper) return;
    TRulerData* r = FDrawWindow->paper->getActiveRulerData();
    TRulerOptFrame* frame = Frame();
    if (!r || !frame) return;
    bool changed = false;
    frame->getRulerOption(r, changed);
    FDrawWindow->rulerRedraw();
}

// On OK the page is read once more, so the temporary record matches the final controls even if no
// preview ran. On cancel it keeps whatever the last preview wrote, and the caller has to reset it.
// A null drawWindow merely turns previews off.
bool execRulerOptionDialog(TDrawWindow* drawWindow, TRulerData* ruler, std::string& name, bool& changed) {
    changed = false;
    if (!ruler) return false;
    TFormRulerOption form;
    form.setDrawWindow(drawWindow);
    form.initView(ruler);
    if (showForm(form) != mrOK) return false;
    if (TRulerOptFrame* frame = form.Frame()) frame->getRulerOption(ruler, changed);
    name = form.edtName->text().toStdString();
    return true;
}

// ---- the window's commands ----

bool doRulerNameWin(TDrawWindow& window) {
    if (!windowCanEdit(window)) return false;
    TPaper& P = *window.paper;
    const int32_t idx = P.getActiveRulerIndex();
    const TRulerData* r = P.getRulerData(idx);
    if (!r) return false;
    std::string name = r->title();
    if (!execRulerNameDialog(name)) return false;
    // OK with an unchanged name sends no event and leaves the document unmodified, yet still
    // counts as success.
    if (name != r->title()) {
        if (!P.eventRulerChangeName(idx, name, true)) return false;
        window.setModified(true);
        drawWinPalette().UpdateRulerView();
    }
    return true;
}

bool doRulerOptionWin(TDrawWindow& window) {
    if (!windowCanEdit(window)) return false;
    TPaper& P = *window.paper;
    const int32_t idx = P.getActiveRulerIndex();
    TRulerData* r = P.getRulerData(idx);
    if (!r) return false;
    // The ruler may be gone when the dialog returns, so r must not be used then without a new
    // lookup. The index alone could name another ruler, which is why the id is compared too.
    const int32_t id = r->uniqueID();
    // The window shows the temporary record and density while the dialog
    // previews them.
    window.setIsRulerEditing(true);
    r->setTmpDens(r->dens());
    std::string name = r->title();
    bool changed = false;
    const bool ok = execRulerOptionDialog(&window, r, name, changed);
    window.setIsRulerEditing(false);
    // Nothing is committed to a ruler that left its place meanwhile.
    r = P.getRulerData(idx);
    if (!r || r->uniqueID() != id) return false;
    // A cancelled dialog does not return here, because the previews still have to be undone below.
    bool done = ok;
    if (ok) {
        // Settled before the event, after which the title may already equal the new name; the flag
        // is needed again further down.
        const bool renamed = name != r->title();
        if (renamed) done = P.eventRulerChangeName(idx, name, true) && done;
        // A name the document refused leaves the options as they were too.
        if (changed && done) done = P.eventRulerChangeOption(idx, *r, true);
        if (renamed || changed) window.setModified(true);
    }
    // Has to follow the option event, which is handed the ruler while its new options exist only
    // in the temporary record. After a cancel or a refusal this drops the preview.
    resetTemporary(*r);
    window.rulerRedraw();
    drawWinPalette().UpdateRulerView();
    drawWinPalette().updateOptionRuler(false);
    return done;
}
