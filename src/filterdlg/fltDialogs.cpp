/*
 * Runs the filter dialogs that preview on a layer: one form built from a descriptor table, and a
 * separate one for the radial blur with its draggable centre. Every control reports to ValueChange
 * with its own address as sender, and ParamChange uses that address to bring the partner control
 * into line. UpdateControls fills the controls from the remembered values, UpdateParam encodes
 * them into FCurParam, and done stores the result when the dialog is accepted. executeFilterDialog
 * drives a form from Attach to Revert and hands the record to the caller, while filterLastParams
 * builds a record from memory without a window.
 */
#include "filterdlg/fltDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstring>
#include <memory>

#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "filterdlg/PrevCtrl.h"
#include "filterdlg/TrackArea.h"
#include "filters/FilterUtil4.h"
#include "image/vtc.h"
#include "platform/Clock.h"

namespace {

constexpr int32_t kRowsTop = 246;
constexpr int32_t kNumRowH = 28;

QString u8s(const char* s) {
    return QString::fromUtf8(s);
}

// A caption, a number edit and its unit in one row at y; the edit is returned.
TCustomNumEdit* addNumRow(QWidget* form, TNumMngr& num, const SFltDlgNum& n, int32_t y) {
    // Label, edit and unit are children of the form, which deletes them. The model is only pointed
    // to, so the edit has to be detached before num goes away.
    auto* label = new QLabel(u8s(n.label), form);
    label->setGeometry(16, y + 2, 84, 20);
    auto* edit = new TCustomNumEdit(form);
    edit->setGeometry(104, y, 48, 22);
    edit->setAlignmentEx(taRightJustify);
    edit->setFormatString(n.format);
    edit->setAssociate(&num);
    label->setBuddy(edit);
    if (n.unit) {
        auto* unit = new QLabel(u8s(n.unit), form);
        unit->setGeometry(156, y + 2, 24, 20);
    }
    return edit;
}

// The starting value is clamped into the range, while the default is passed on as the descriptor
// gives it. A centre of 0 in the descriptor means that no centre is set.
void setupModel(TNumMngr& m, const SFltDlgNum& n) {
    m.SetValues(std::clamp(n.modelDefault, n.min, n.max), n.min, n.max);
    m.setValueDefault(n.modelDefault);
    m.Amount = n.step;
    if (n.wrap) m.SetWraps(true, -180, 180);
    if (n.centre != 0) {
        m.UseCenter = true;
        m.setValueCenter(n.centre);
    }
}

TGraphicTrackbar* addTrack(QWidget* form, const SFltDlgNum& n, int32_t y) {
    auto* t = new TGraphicTrackbar(form);
    // A dial gets a 24 by 24 square, a plain slider a strip 144 wide; both start at the same x,
    // right of the unit.
    if (n.dial) {
        t->SetOrientation(gtClockWise);
        t->setGeometry(184, y - 1, 24, 24);
    } else {
        t->setGeometry(184, y + 3, 144, 16);
    }
    t->setCenterLine(n.centreLine);
    return t;
}

} // namespace

// ---------------------------------------------------------------------------

TFormPixelFilter::TFormPixelFilter(eFltDlg kind, QWidget* owner)
    : TFormFilterPreview(owner), Desc(fltDlgDesc(kind)) {
    // y runs down the form as rows are added, so the descriptor's order is the order on screen.
    setWindowTitle(u8s(Desc.caption));
    int32_t y = kRowsTop;
    for (int32_t i = 0; i < Desc.numCount; ++i, y += kNumRowH) {
        const SFltDlgNum& n = Desc.nums[i];
        setupModel(Nums[size_t(i)], n);
        Edits[size_t(i)] = addNumRow(this, Nums[size_t(i)], n, y);
        if (Desc.kind == fdMosaic || Desc.kind == fdMedian || Desc.kind == fdPosterize)
            Edits[size_t(i)]->setMaxLength(4);
        if (n.track) {
            Tracks[size_t(i)] = addTrack(this, n, y);
            TGraphicTrackbar* t = Tracks[size_t(i)];
            // Passes the captured pointer and not the base reference, because ParamChange compares
            // the sender with the TGraphicTrackbar pointer in Tracks.
            t->OnChange = [this, t](TTrackbarBase&) { ValueChange(t); };
        }
        // The handler is set after the model has its range and start value, so setting those up
        // does not call ValueChange. It captures the model's address, which ParamChange compares
        // with the elements of Nums.
        TNumMngr* m = &Nums[size_t(i)];
        m->OnChange = [this, m](TNumMngr&) { ValueChange(m); };
    }
    for (int32_t i = 0; i < Desc.optionCount; ++i) {
        const SFltDlgOption& o = Desc.options[i];
        switch (o.kind) {
        case fdoCheck: {
            QCheckBox* c = Checks[size_t(i)] = new QCheckBox(u8s(o.caption), this);
            c->setGeometry(16, y, 220, 20);
            // clicked fires on user action only, so the setChecked calls in UpdateControls do not
            // come back through ValueChange.
            QObject::connect(c, &QCheckBox::clicked, this, [this, c] { ValueChange(c); });
            y += 24;
            break;
        }
        case fdoRadio: {
            QGroupBox* g = Groups[size_t(i)] = new QGroupBox(u8s(o.caption), this);
            g->setGeometry(16, y, 312, 24 + 20 * o.itemCount);
            for (int32_t k = 0; k < o.itemCount; ++k) {
                QRadioButton* r = Radios[size_t(i)][size_t(k)] = new QRadioButton(u8s(o.items[k]), g);
                r->setGeometry(12, 20 + 20 * k, 280, 20);
                // Each radio button reports its group as the sender, since ParamChange looks for
                // groups and optionValue finds the checked item.
                QObject::connect(r, &QRadioButton::clicked, this, [this, g] { ValueChange(g); });
            }
            y += 30 + 20 * o.itemCount;
            break;
        }
        case fdoSeedButton: {
            QPushButton* b = Buttons[size_t(i)] = new QPushButton(u8s(o.caption), this);
            b->setGeometry(16, y, 100, 24);
            QObject::connect(b, &QPushButton::clicked, this, [this, b] { ValueChange(b); });
            y += 30;
            break;
        }
        case fdoNone:
            break;
        }
    }
    // One number row without options ends at 274, and 282 with the margin, so the minimum of 292
    // applies; three rows end at 330 and give 338.
    setClientHeight(std::max(292, y + 8));
}

// The models are members and are destroyed before the base class deletes the child widgets. Edits
// and sliders are therefore cut loose first, or they would hold pointers to dead models and call
// into a half-destroyed form.
TFormPixelFilter::~TFormPixelFilter() {
    for (size_t i = 0; i < Nums.size(); ++i) {
        Nums[i].OnChange = nullptr;
        if (Edits[i]) Edits[i]->setAssociate(nullptr);
        if (Tracks[i]) Tracks[i]->OnChange = nullptr;
    }
}

bool TFormPixelFilter::layerLock() const {
    return FltMngr && fltDlgLayerLock(*FltMngr);
}

// Gives 1 or 0 for a check box and the index of the checked item for a radio group. A seed button,
// an empty slot or a group with nothing checked gives 0.
int32_t TFormPixelFilter::optionValue(int32_t i) const {
    const size_t k = size_t(i);
    if (Checks[k]) return Checks[k]->isChecked() ? 1 : 0;
    if (Groups[k])
        for (size_t j = 0; j < 3; ++j)
            if (Radios[k][j] && Radios[k][j]->isChecked()) return int32_t(j);
    return 0;
}

void TFormPixelFilter::SetPrevParam(const void* record) {
    // Copies only the bytes this kind of filter uses; record may be shorter than the whole union.
    std::memcpy(&FPreParam, record, size_t(Desc.recordSize));
}

void TFormPixelFilter::UpdateParam() {
    // Slots without a control stay 0, so the encoder gets defined values for all of them.
    float v[kFltDlgMaxNums] = {};
    int32_t o[kFltDlgMaxOptions] = {};
    for (int32_t i = 0; i < Desc.numCount; ++i) v[i] = Nums[size_t(i)].Value();
    for (int32_t i = 0; i < Desc.optionCount; ++i) o[i] = optionValue(i);
    fltDlgEncode(Desc.kind, v, o, SFltDlgFresh{FSeed, layerLock()}, FCurParam);
}

void TFormPixelFilter::UpdateControls() {
    const SFltDlgMemory& mem = fltDlgMemory(Desc.kind);
    float v[kFltDlgMaxNums] = {};
    int32_t o[kFltDlgMaxOptions] = {};
    // Only a form that opens with its last values decodes the memory. Otherwise the numbers keep
    // what they already hold, and o stays all 0, which clears the check boxes and selects the
    // first item of each group.
    if (Desc.opening == fdoLast) {
        fltDlgDecode(Desc.kind, mem.rec, v, o);
        for (int32_t i = 0; i < Desc.numCount; ++i) Nums[size_t(i)].setValue(v[i]);
    } else {
        // The form's own values every time; the remembered ones serve a repeat.
        LastTime = timeGetTime();
    }
    // Sliders are set from the models' positions, so this has to follow the loop that sets the
    // values.
    for (int32_t i = 0; i < Desc.numCount; ++i)
        if (Tracks[size_t(i)]) Tracks[size_t(i)]->SetPosition(Nums[size_t(i)].Position());
    for (int32_t i = 0; i < Desc.optionCount; ++i) {
        const size_t k = size_t(i);
        if (Checks[k]) Checks[k]->setChecked(o[i] != 0);
        // The index is clamped to the group's items, so a decoded value outside them selects the
        // nearest end.
        if (Groups[k] && Radios[k][size_t(std::clamp(o[i], 0, Desc.options[i].itemCount - 1))])
            Radios[k][size_t(std::clamp(o[i], 0, Desc.options[i].itemCount - 1))]->setChecked(true);
        // A form with a seed button draws a new seed at each call, whatever was remembered.
        if (Buttons[k]) FSeed = timeGetTime();
    }
    if (Desc.previewBoxOff) {
        // The box starts cleared here, and the remembered state is kept in PrePreview instead.
        PrePreview = mem.preview;
        CheckBoxPreview->setChecked(false);
    } else {
        CheckBoxPreview->setChecked(mem.preview);
    }
}

// Finds the control behind sender and copies its position to its partner, model to slider or
// slider to model. The polar form answers 1 where the others answer 2, and also 1 for a sender
// that matches nothing, where the others answer 0.
int32_t TFormPixelFilter::ParamChange(const void* sender) {
    for (size_t i = 0; i < size_t(Desc.numCount); ++i) {
        if (sender == &Nums[i]) {
            if (Tracks[i]) Tracks[i]->SetPosition(Nums[i].Position());
            return Desc.kind == fdPolar ? 1 : 2;
        }
        // The test for an existing slider keeps a null sender from matching an empty slot.
        if (Tracks[i] && sender == Tracks[i]) {
            Nums[i].setPosition(Tracks[i]->GetPosition());
            return Desc.kind == fdPolar ? 1 : 2;
        }
    }
    for (size_t i = 0; i < size_t(Desc.optionCount); ++i) {
        if (Buttons[i] && sender == Buttons[i]) {
            FSeed = timeGetTime();
            return 1;
        }
        if ((Checks[i] && sender == Checks[i]) || (Groups[i] && sender == Groups[i])) return 1;
    }
    return Desc.kind == fdPolar ? 1 : 0;
}

bool TFormPixelFilter::IsChanged() {
    return TFormFilterPreview::IsChanged() ||
           std::memcmp(&FCurParam, &FPreParam, size_t(Desc.recordSize)) != 0;
}

void TFormPixelFilter::done(int r) {
    if (r == mrOK) {
        SFltDlgMemory& mem = fltDlgMemory(Desc.kind);
        // Cleared first, so that bytes beyond recordSize are 0 and not left from an earlier use.
        mem.rec = UFltDlgRecord{};
        std::memcpy(&mem.rec, &FCurParam, size_t(Desc.recordSize));
        mem.preview = CheckBoxPreview->isChecked();
    }
    TFormFilterPreview::done(r);
}

// ---------------------------------------------------------------------------

TFormRadialBlur4::TFormRadialBlur4(QWidget* owner) : TFormFilterPreview(owner) {
    const SFltDlgDesc& desc = fltDlgDesc(fdRadialBlur);
    setWindowTitle(u8s(desc.caption));
    setupModel(NumA, desc.nums[0]);
    // Only a starting value; UpdateControls replaces it with the remembered amount.
    NumA.setValue(1);
    EditA = addNumRow(this, NumA, desc.nums[0], kRowsTop);
    TrackA = addTrack(this, desc.nums[0], kRowsTop);
    // These limits hold only until UpdateControls sets both ranges from the size of the mask
    // rectangle.
    const SFltDlgNum xRow{"&X", "px", -10000, 10000, 0, 1, "%1.0f", false, false, false, false, 0};
    const SFltDlgNum yRow{"&Y", "px", 0, 10000, 0, 1, "%1.0f", false, false, false, false, 0};
    setupModel(NumL, xRow);
    setupModel(NumT, yRow);
    EditL = addNumRow(this, NumL, xRow, kRowsTop + kNumRowH);
    EditT = addNumRow(this, NumT, yRow, kRowsTop + 2 * kNumRowH);
    auto* centre = new QLabel(u8s("中心"), this);
    centre->setGeometry(240, 104, 88, 16);
    TrackLT = new TTrackArea(this);
    TrackLT->SetBounds(240, 122, 89, 89);
    TrackLT->FocusControl = EditL;
    TrackLT->OnChange = [this](TTrackArea& t) { ValueChange(&t); };
    NumA.OnChange = [this](TNumMngr& m) { ValueChange(&m); };
    NumL.OnChange = [this](TNumMngr& m) { ValueChange(&m); };
    NumT.OnChange = [this](TNumMngr& m) { ValueChange(&m); };
    TrackA->OnChange = [this](TTrackbarBase& t) { ValueChange(&t); };
    setClientHeight(std::max(292, kRowsTop + 3 * kNumRowH + 8));
}

// As in TFormPixelFilter, the child widgets outlive the member models, so handlers and
// associations go first.
TFormRadialBlur4::~TFormRadialBlur4() {
    NumA.OnChange = NumL.OnChange = NumT.OnChange = nullptr;
    TrackA->OnChange = nullptr;
    TrackLT->OnChange = nullptr;
    EditA->setAssociate(nullptr);
    EditL->setAssociate(nullptr);
    EditT->setAssociate(nullptr);
}

void TFormRadialBlur4::SetPrevParam(const void* record) {
    std::memcpy(&FPreParam, record, sizeof FPreParam);
}

void TFormRadialBlur4::UpdateParam() {
    radialBlurEncode(NumA.Value(), NumL.Value(), NumT.Value(), FLock, FCurParam);
}

// The centre always starts in the middle, whatever was remembered.
void TFormRadialBlur4::UpdateControls() {
    const SRadialBlurMemory& mem = radialBlurMemory();
    NumA.setValue(mem.amount);
    TrackA->SetPosition(NumA.Position());
    CheckBoxPreview->setChecked(mem.preview);
    // Without a driver, the reference size and the lock keep their earlier values.
    if (FltMngr) {
        RefW = FltMngr->FMaskRect.x1 - FltMngr->FMaskRect.x0;
        RefH = FltMngr->FMaskRect.y1 - FltMngr->FMaskRect.y0;
        FLock = fltDlgLayerLock(*FltMngr);
    }
    // The centre is counted from the middle of the mask rectangle: a width of 200 gives -100 to
    // 100 with 0 in the middle. The track area is set last because its position depends on these
    // ranges.
    const float hw = float(RefW) * 0.5f, hh = float(RefH) * 0.5f;
    NumL.SetValues(0, -hw, hw);
    NumT.SetValues(0, -hh, hh);
    TrackLT->SetPosition(NumL.Position(), NumT.Position());
}

// The track area drives both coordinates at once, and a change to either coordinate sends both
// back to it, so the three stay in step.
int32_t TFormRadialBlur4::ParamChange(const void* sender) {
    if (sender == TrackLT) {
        NumL.setPosition(TrackLT->HorzPos());
        NumT.setPosition(TrackLT->VertPos());
        return 2;
    }
    if (sender == &NumL || sender == &NumT) {
        TrackLT->SetPosition(NumL.Position(), NumT.Position());
        return 2;
    }
    if (sender == &NumA) {
        TrackA->SetPosition(NumA.Position());
        return 2;
    }
    // The handler passes a TTrackbarBase address, so the pointer is cast to that base before the
    // comparison; the two addresses need not be equal otherwise.
    if (sender == static_cast<const TTrackbarBase*>(TrackA)) {
        NumA.setPosition(TrackA->GetPosition());
        return 2;
    }
    return 0;
}

bool TFormRadialBlur4::IsChanged() {
    return TFormFilterPreview::IsChanged() || !isEqualFltObj2(FCurParam, FPreParam);
}

void TFormRadialBlur4::done(int r) {
    if (r == mrOK) {
        SRadialBlurMemory& mem = radialBlurMemory();
        // The centre is stored together with the mask size it was chosen for. filterLastParams
        // later supplies the size of the mask then in use.
        mem.lastX = FCurParam.data0.s0;
        mem.lastY = FCurParam.data0.s1;
        mem.refW = RefW;
        mem.refH = RefH;
        mem.amount = FCurParam.data1.b0;
        mem.preview = CheckBoxPreview->isChecked();
    }
    TFormFilterPreview::done(r);
}

// ---------------------------------------------------------------------------

bool executeFilterDialog(eFltDlg kind, UFltDlgRecord& record, CFlt4Core& core, QWidget* owner,
                         const TFltShowModal& showModal, bool smoothZoom) {
    if (kind < 0 || kind >= fdCount) return false;
    std::unique_ptr<TFormFilter> form;
    if (kind == fdRadialBlur)
        form = std::make_unique<TFormRadialBlur4>(owner);
    else
        form = std::make_unique<TFormPixelFilter>(kind, owner);
    // The unique_ptr owns the form. Deletion on close would free it a second time, and its record
    // is still read after the dialog has closed.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    if (auto* p = dynamic_cast<TFormFilterPreview*>(form.get())) p->Preview->SmoothZoom = smoothZoom;
    // A form that cannot attach is never shown, and record stays untouched.
    if (!form->Attach(&core)) return false;
    const int32_t result =
        showModal ? showModal(*form) : (form->exec() == QDialog::Accepted ? mrOK : mrCancelResult);
    // The layer is unfiltered again before the command applies anything.
    core.Revert();
    const bool accepted = result == mrOK;
    // Written only on acceptance, and only for the form's record size, so a cancelled dialog
    // leaves the caller's record as it was. The copy has to be made before the form is destroyed
    // on return.
    if (accepted) std::memcpy(&record, form->GetParam(), size_t(form->GetParamSize()));
    return accepted;
}

bool filterLastParams(eFltDlg kind, UFltDlgRecord& record, const CFlt4Core& core) {
    const bool lock = fltDlgLayerLock(core);
    if (kind == fdRadialBlur) {
        if (!core.CheckParams()) return false;
        // Built in a local record, so a failure leaves the caller's untouched.
        UFltDlgRecord r{};
        if (!radialBlurLastParams(core.FMaskRect.x1 - core.FMaskRect.x0,
                                  core.FMaskRect.y1 - core.FMaskRect.y0, lock, r.r2))
            return false;
        record = r;
        return true;
    }
    // The seed and the lock are taken now and not from memory, so a repeat gets a new seed and
    // follows the layer's present lock.
    return fltDlgLastParams(kind, SFltDlgFresh{timeGetTime(), lock}, record);
}
