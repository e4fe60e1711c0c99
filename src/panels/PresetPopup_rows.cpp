// The preset popup panels of each kind: the factories and destroyers, the
// gradient and tone attribute rows, and the list views' popup hooks.
#include <QApplication>

#include <algorithm>

#include "controls/GlyphMngr.h"
#include "controls/ItemPicker.h"
#include "controls/NumPopup.h"
#include "controls/PresetPreview.h"
#include "paint/modedef2.h"
#include "panels/PresetSets.h"
#include "panels/QsPop.h"
#include "settings/appPrf.h"

namespace {

// Checks a list type stored in the profile before it is used. The number has to lie from lvIconS
// to lvDropMulti and the list has to support that type; otherwise the fallback is returned.
TListViewType savedOr(int32_t saved, const TQsListView& list, TListViewType fallback) {
    if (saved >= lvIconS && saved <= lvDropMulti && list.SupportType().contains(TListViewType(saved)))
        return TListViewType(saved);
    return fallback;
}

// Buttons with the same group number exclude one another; allUp lets the one that is down be
// released again. The explicit show() matters because Qt keeps a child hidden when it is added to
// a parent that is already visible.
TQsGlyphButton* rowButton(QWidget* parent, TQsGlyphType glyph, int32_t group, bool allUp, const char* hint) {
    auto* b = new TQsGlyphButton(parent);
    b->setGlyphType(glyph);
    b->SetGroupIndex(group);
    b->SetAllowAllUp(allUp);
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    b->show();
    return b;
}

TQsGlyphLabel* rowLabel(QWidget* parent, TQsGlyphType glyph, const char* hint) {
    auto* l = new TQsGlyphLabel(parent);
    l->setGlyphType(glyph);
    if (hint) l->setToolTip(QString::fromUtf8(hint));
    l->show();
    return l;
}

TNumLabelEditPopup* rowEdit(QWidget* parent, TNumMngr& model, bool centreLine, const char* hint) {
    auto* e = new TNumLabelEditPopup(parent);
    e->setFormatString("%1.0f");
    e->setAssociate(&model);
    e->Orientation = gtHorizontal;
    e->CenterLine = centreLine;
    if (hint) e->setToolTip(QString::fromUtf8(hint));
    e->show();
    return e;
}

// The bottom part of a gradient or tone panel: 120 pixels more, which
// become its minimum height.
void growForRow(TPresetPopupForm& f) {
    // The minimum is raised first because the new height is taken from it: a minimum of 200
    // becomes 320, and so does the height.
    f.setMinimumHeight(f.minimumHeight() + 120);
    f.resize(f.width(), f.minimumHeight());
}

} // namespace

// ---- the gradient row ----

void TPresetPopupForm::buildGradAttrRow() {
    FNumGradRep.SetValues(1, 1, 500);
    FNumGradRep.setValueDefault(1);
    FNumGradRep.Amount = FNumGradRep.AmountLow = FNumGradRep.AmountHigh = 1;
    FNumGradRep.setValueCenter(50);
    FNumGradRep.UseCenter = true;
    // The type buttons share group 320 and exclude one another. The return, infinity and remind
    // buttons have groups of their own that may be all up, which makes them independent switches.
    FBtnGradLine = rowButton(this, ogGradLinear, 320, false, "線形グラデーション");
    FBtnGradLine->SetDown(true);
    FBtnGradRad = rowButton(this, ogGradRadial, 320, false, "放射系グラデーション");
    FBtnGradCir = rowButton(this, ogGradCircular, 320, false, "円形グラデーション");
    FBtnGradRet = rowButton(this, ogGradReturn, 321, true, "折り返して描画する");
    FLblGradRep = rowLabel(this, ogGradRepeat, nullptr);
    FEdtGradRep = rowEdit(this, FNumGradRep, false, nullptr);
    FBtnGradInf = rowButton(this, ogGradInfinity, 322, true, "無限に繰り返す");
    FBtnGradRemind = rowButton(this, ogGradRemind, 323, true, "個別に設定を適用する");
    FGradPreview = new TGradientPreview(this);
    FGradPreview->show();
    // The handlers go in after the starting values, so building the row does not write an
    // attribute to the list.
    for (TQsGlyphButton* b :
         {FBtnGradLine, FBtnGradRad, FBtnGradCir, FBtnGradRet, FBtnGradInf, FBtnGradRemind})
        b->OnClick = [this](TItemPicker&) { GradAttrChange(); };
    FNumGradRep.OnChange = [this](TNumMngr&) { GradAttrChange(); };
    FSupportPreview = true;
    layoutChildren();
}

// Brings the row into line with the attribute the gradient list holds. It returns at once for
// another kind of list or while the row is not built, so the order is: attach the list, build the
// row, then read.
void TPresetPopupForm::ReadGradAttr() {
    auto* L = dynamic_cast<TGradientListView*>(FListView);
    if (!L || !FBtnGradRemind) return;
    const SGradAttr attr = L->AliasAttr();
    // The setters below may fire the handlers, and GradAttrChange would then store a half-filled
    // row. The old value of FReading is put back at the end, so a call from inside another guarded
    // stretch does not lift its guard.
    const bool reading = FReading;
    FReading = true;
    FNumGradRep.setValue(float(attr.gradRepCnt));
    FBtnGradInf->SetDown(attr.gradRep == grEndless);
    FBtnGradLine->SetDown(attr.gradType == gtLinear);
    FBtnGradRad->SetDown(attr.gradType == gtRot);
    FBtnGradCir->SetDown(attr.gradType == gtGrade);
    FBtnGradRet->SetDown(attr.gradMap == gmReturn);
    // The special two-colour entry always paints with the shared attribute.
    const bool own = !(L->Manager() && L->Manager()->isUsingSpecialGrad());
    FBtnGradRemind->setEnabled(own);
    FBtnGradRemind->SetDown(own && attr.enbAttr);
    FGradPreview->SetGradient(L->AliasRef(), attr);
    FReading = reading;
}

// Builds an attribute from the row, gives it to the list and reads it back, so the row and preview
// show what the list really holds. FReading covers setAliasAttr, whose notifications could
// otherwise lead back here.
void TPresetPopupForm::GradAttrChange() {
    auto* L = dynamic_cast<TGradientListView*>(FListView);
    if (FReading || !L) return;
    FReading = true;
    SGradAttr attr;
    attr.enbAttr = FBtnGradRemind->GetDown() ? 1 : 0;
    // The three type buttons are one group that is never all up.
    attr.gradType = FBtnGradRad->GetDown() ? gtRot : FBtnGradCir->GetDown() ? gtGrade : gtLinear;
    attr.gradMap = FBtnGradRet->GetDown() ? gmReturn : gmNormal;
    attr.gradRep = FBtnGradInf->GetDown() ? grEndless : grTimes;
    attr.gradRepCnt = int32_t(FNumGradRep.Value());
    L->setAliasAttr(attr);
    // Only a call that found FReading false gets this far, so clearing it restores the former
    // state.
    FReading = false;
    ReadGradAttr();
}

// ---- the tone row ----

void TPresetPopupForm::buildToneAttrRow() {
    // Starting ranges only: ReadToneAttr replaces 0 to 99 with the selected tone's own offset
    // limits. They stay when no tone is selected.
    for (TNumMngr* m : {&FNumToneX, &FNumToneY}) {
        m->SetValues(0, 0, 99);
        m->setValueDefault(0);
        m->Amount = 1;
        m->UseCenter = false;
    }
    FNumToneScl.SetValues(100, 1, 200);
    FNumToneScl.setValueDefault(100);
    FNumToneScl.Amount = 1;
    FNumToneScl.setValueCenter(100);
    FNumToneScl.UseCenter = true;
    FLblToneScl = rowLabel(this, ogZoom, "スケール");
    FEdtToneScl = rowEdit(this, FNumToneScl, true, "スケール");
    FLblToneX = rowLabel(this, ogOffsetX, "右にずらす");
    FEdtToneX = rowEdit(this, FNumToneX, false, "右にずらす");
    FLblToneY = rowLabel(this, ogOffsetY, "下にずらす");
    FEdtToneY = rowEdit(this, FNumToneY, false, "下にずらす");
    FBtnToneInvert = rowButton(this, ogInvert, 330, true, "色調反転");
    FTonePreview = new TTonePreview(this);
    FTonePreview->show();
    for (TNumMngr* m : {&FNumToneX, &FNumToneY, &FNumToneScl})
        m->OnChange = [this](TNumMngr&) { ToneAttrChange(); };
    FBtnToneInvert->OnClick = [this](TItemPicker&) { ToneAttrChange(); };
    FSupportPreview = true;
    layoutChildren();
}

void TPresetPopupForm::ReadToneAttr() {
    auto* L = dynamic_cast<TToneListView*>(FListView);
    if (!L || !FBtnToneInvert) return;
    CPat8* tone = L->GetSelectItemRef();
    if (!tone) return;
    const bool reading = FReading;
    FReading = true;
    const sSize size = tone->getOfsSize();
    const sRange range = tone->getZoomRange();
    // Value and range are set in one call because the limits depend on the tone: an offset size of
    // 16 gives 0 to 16, and a negative one is cut to 0.
    FNumToneX.SetValues(float(tone->ofs.x), 0, float(std::max(0, size.x)));
    FNumToneY.SetValues(float(tone->ofs.y), 0, float(std::max(0, size.y)));
    // Never beyond 200, never below the tone's own smallest zoom (at most 100).
    const int32_t lo = std::max(1, std::min(range.min, 100));
    // A tone range of 30 to 400 gives 30 to 200, and 150 to 180 gives 100 to 180. Since lo is at
    // most 100 and hi at least 100, the limits cannot cross.
    const int32_t hi = std::clamp(range.max, 100, 200);
    FNumToneScl.SetValues(float(tone->zoom), float(lo), float(hi));
    FBtnToneInvert->SetDown(tone->Fnega);
    FTonePreview->SetTone(tone);
    FReading = reading;
}

// Works like GradAttrChange, with the same guard. Reading the selected tone back also renews the
// limits and the preview.
void TPresetPopupForm::ToneAttrChange() {
    auto* L = dynamic_cast<TToneListView*>(FListView);
    if (FReading || !L) return;
    FReading = true;
    L->SetAliasAttr(TPoint{int32_t(FNumToneX.Value()), int32_t(FNumToneY.Value())},
                    int32_t(FNumToneScl.Value()), FBtnToneInvert->GetDown());
    FReading = false;
    ReadToneAttr();
}

// ---- factories ----

TPresetPopupForm* createPenMethodPopup(QWidget* Owner, CPenMethodMngr* Manager) {
    // An empty set gets no panel either, while the other factories refuse only a null manager. The
    // caller has to expect null.
    if (!Manager || Manager->count() == 0) return nullptr;
    auto* f = new TPresetPopupForm(Owner);
    f->resize(f->width(), f->minimumHeight() + 96);
    f->setUseDispAll(true);
    auto* list = new TPenMethodListView(f);
    list->setShowAll(true);
    f->setupList(list);
    list->Attach(Manager, nullptr);
    TPaintMode mode;
    if (paintModeOfPenMethod(mode, Manager->getCurObj())) list->setPaintMode(mode);
    list->setListType(savedOr(appProfile().PopBrushListType, *list, lvListS));
    f->setDispAll(list->ShowAll());
    f->FOldIndex = list->SelectIndex();
    list->UpdateDisplayPosition(true);
    return f;
}

TPresetPopupForm* createPenNibPopup(QWidget* Owner, CPenShapeMngr* Manager, const CPenShapeObj* Alias,
                                    int32_t Index) {
    if (!Manager) return nullptr;
    auto* f = new TPresetPopupForm(Owner);
    auto* list = new TPenNibListView(f);
    f->setupList(list);
    list->Attach(Manager, false);
    if (Alias) {
        list->setUseAlias(true);
        list->SetAlias(*Alias, false);
    }
    list->setSelectIndex(Index);
    list->UpdateDisplayPosition(true);
    list->setListType(savedOr(appProfile().PopPenNibListType, *list, lvIconM));
    f->FOldIndex = list->SelectIndex();
    return f;
}

TPresetPopupForm* createSwatchPopup(QWidget* Owner, TSwatchMngr* Manager) {
    if (!Manager) return nullptr;
    auto* f = new TPresetPopupForm(Owner);
    auto* list = new TSwatchListView(f);
    f->setupList(list);
    list->AttachShared(Manager);
    // This panel has one fixed list type: nothing is read from the profile, and destroySwatchPopup
    // stores nothing.
    list->setListType(lvIconS);
    f->FOldIndex = list->SelectIndex();
    return f;
}

TPresetPopupForm* createGradientPopup(QWidget* Owner, CGradMngr* Manager) {
    if (!Manager) return nullptr;
    auto* f = new TPresetPopupForm(Owner);
    growForRow(*f);
    auto* list = new TGradientListView(f);
    f->setupList(list);
    list->Attach(Manager);
    list->setListType(savedOr(appProfile().PopGradListType, *list, lvIconM));
    f->FOldIndex = list->SelectIndex();
    // The list has to be attached by now, since ReadGradAttr takes the attribute from it, and the
    // row has to exist before it can be filled.
    f->buildGradAttrRow();
    f->ReadGradAttr();
    return f;
}

TPresetPopupForm* createTonePopup(QWidget* Owner, CToneMngr* Manager) {
    if (!Manager) return nullptr;
    auto* f = new TPresetPopupForm(Owner);
    growForRow(*f);
    auto* list = new TToneListView(f);
    f->setupList(list);
    list->Attach(Manager);
    list->setListType(savedOr(appProfile().PopToneListType, *list, lvIconM));
    f->FOldIndex = list->SelectIndex();
    f->buildToneAttrRow();
    f->ReadToneAttr();
    return f;
}

// ---- destroyers ----

namespace {

// Remembers the list type if there is a field for it, cuts the callbacks, schedules the deletion
// and clears the caller's pointer. A null Form is ignored, so a second call does nothing.
void freePopup(TPresetPopupForm*& Form, int32_t* listType) {
    if (!Form) return;
    if (listType && Form->FListView) *listType = Form->FListView->ListType();
    // The panel may be closing from inside one of its own events: it goes
    // once that event is done.
    Form->hide();
    // The form lives on until the event loop deletes it. The callbacks are removed now, so that an
    // event still arriving does not reach an owner that has let go of the panel.
    if (Form->FListView) {
        Form->FListView->OnChange = nullptr;
        Form->FListView->OnModified = nullptr;
    }
    Form->OnPopupOpen = nullptr;
    Form->OnPopupClose = nullptr;
    Form->deleteLater();
    Form = nullptr;
}

} // namespace

// The profile field given here has to be the one the matching factory reads, or the panel would
// reopen with another kind's list type.
void destroyPenMethodPopup(TPresetPopupForm*& Form) {
    freePopup(Form, &appProfile().PopBrushListType);
}
void destroyPenNibPopup(TPresetPopupForm*& Form) {
    freePopup(Form, &appProfile().PopPenNibListType);
}
void destroySwatchPopup(TPresetPopupForm*& Form) {
    freePopup(Form, nullptr);
}
void destroyGradientPopup(TPresetPopupForm*& Form) {
    freePopup(Form, &appProfile().PopGradListType);
}
void destroyTonePopup(TPresetPopupForm*& Form) {
    freePopup(Form, &appProfile().PopToneListType);
}

// ---- the list views' hooks ----

TPresetViewHooks installPresetPopupHooks() {
    // The former pair of hooks is copied out before both are replaced, so that the caller can put
    // it back.
    TPresetViewHooks& hooks = presetViewHooks();
    TPresetViewHooks previous = hooks;
    // The static_casts rest on kind matching the real class of view, as a kind from presetKindOf
    // does. Null comes back when the factory refuses or the kind is unknown.
    hooks.createPopup = [](TQsListView& view, TPresetKind kind) -> TListPopupForm* {
        switch (kind) {
        case pkPenMethod:
            return createPenMethodPopup(&view, static_cast<TPenMethodListView&>(view).Manager());
        case pkPenNib: {
            auto& v = static_cast<TPenNibListView&>(view);
            return createPenNibPopup(&view, v.Manager(), v.UseAlias() ? v.AliasRef() : nullptr,
                                     v.SelectIndex());
        }
        case pkSwatch:
            return createSwatchPopup(&view, static_cast<TSwatchListView&>(view).Manager());
        case pkGradient:
            return createGradientPopup(&view, static_cast<TGradientListView&>(view).Manager());
        case pkTone:
            return createTonePopup(&view, static_cast<TToneListView&>(view).Manager());
        }
        return nullptr;
    };
    // f is a local copy, so the null that freePopup writes clears f and not the caller's pointer,
    // which the caller has to drop itself. A popup of another class is only scheduled for
    // deletion.
    hooks.destroyPopup = [](TListPopupForm* popup, TPresetKind kind) {
        auto* f = dynamic_cast<TPresetPopupForm*>(popup);
        if (!f) {
            if (popup) popup->deleteLater();
            return;
        }
        switch (kind) {
        case pkPenMethod:
            destroyPenMethodPopup(f);
            break;
        case pkPenNib:
            destroyPenNibPopup(f);
            break;
        case pkSwatch:
            destroySwatchPopup(f);
            break;
        case pkGradient:
            destroyGradientPopup(f);
            break;
        case pkTone:
            destroyTonePopup(f);
            break;
        }
    };
    return previous;
}
