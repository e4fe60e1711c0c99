// The list views of the preset collections the tool palette, the preset
// popups and the preset-set editor show: colour swatches, gradients,
// screentones, brush methods and pen nibs. Each answers the list view's
// questions from its collection and writes every change through it, so that
// two views over one collection (a pane and its popup) stay in step.
//
// The new-item and edit-item dialogs and the popup panels belong to other
// parts of the program; the views reach them through the hooks below, and a
// hook that is not installed answers false.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "image/TrueCnvs.h"
#include "paint/gradMngr.h"
#include "paint/modedef2.h"
#include "paint/paintParam.h"
#include "paint/patMngr.h"
#include "paint/penMethod.h"
#include "paint/penShapeMngr.h"
#include "paint/swatchMngr.h"
#include "panels/QsLV.h"

class TStroke;

// The kinds of preset a view shows, for the hooks.
enum TPresetKind : int32_t { pkSwatch, pkPenMethod, pkPenNib, pkGradient, pkTone };

// Entry points of the preset editors and popup panels. newItem and editItem
// run the kind's dialog for the view (editItem on the current item) and
// answer its result; createPopup makes the popup panel owned by the view,
// destroyPopup frees it. Unset hooks answer false / nullptr.
struct TPresetViewHooks {
    std::function<bool(TQsListView& view, TPresetKind kind, bool select)> newItem;
    std::function<bool(TQsListView& view, TPresetKind kind, int32_t index)> editItem;
    std::function<TListPopupForm*(TQsListView& view, TPresetKind kind)> createPopup;
    std::function<void(TListPopupForm* popup, TPresetKind kind)> destroyPopup;
};
TPresetViewHooks& presetViewHooks();

// The selection after deleting index: the same item one place lower when it
// lay after index, otherwise the item that took the deleted one's place, or
// the new last item. count is the count after the deletion.
int32_t selectionAfterDelete(int32_t selected, int32_t index, int32_t count);

// The warning a refused gradient attribute shows.
inline constexpr const char* kOperationFailedText = "操作に失敗しました";

// ---------------------------------------------------------------- swatches

class TSwatchListView : public TQsListView {
public:
    // The colour a put inserts (the host's drawing colour); false to fall
    // back to the selected swatch.
    using TSwatchListPutItem = std::function<bool(TSwatchListView& sender, TColor32& colour)>;

    explicit TSwatchListView(QWidget* parent = nullptr);
    ~TSwatchListView() override;

    // The view owns its collection: Attach takes it, Detach hands it back
    // and leaves the view a fresh empty one. AttachShared shows a collection
    // that stays its owner's (a popup over the palette's swatches, a side of
    // the set editor); Detach then answers nullptr.
    void Attach(std::unique_ptr<TSwatchMngr> manager);
    void AttachShared(TSwatchMngr* manager);
    std::unique_ptr<TSwatchMngr> Detach();
    TSwatchMngr* Manager() const { return FManager; }

    TColor32 SelectColor();
    void setSelectColor(TColor32 c);
    TColor32 ItemColor(int32_t Index) const;
    // The colour a put inserts.
    TColor32 DoPutItem();

    bool InsertItem(int32_t Index, TColor32 Colour, bool Select);
    bool CreateItem(TColor32 Colour, bool Select);

    TSwatchListPutItem OnPutItem;
    TNotifyEvent OnChangeManager;

    using TQsListView::DuplicateItem;
    using TQsListView::PutItem;
    int32_t GetItemCount() override;
    TListViewItemTypes GetItemType(int32_t Index) override;
    void GetItemName(int32_t Index, std::string& Name) override;
    void DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                         TListViewItemStatus State) override;
    void SetItemSize(TSize Size) override;
    void SetSupportCommand(TListViewCommandTypes Value) override;
    bool CreateItem(bool Select) override;
    bool DeleteItem(int32_t Index, bool Select) override;
    bool DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) override;
    bool PutItem(int32_t Index, bool Select) override;
    bool DuplicateItem(TQsListView& Target, int32_t Index, bool Select) override;
    bool EditItemValue(int32_t Index) override;
    bool CreatePopupForm() override;
    bool DestroyPopupForm() override;
    bool GetModified() override;
    void SetModified(bool Value) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The collection remembers the cell and grid size palette files store.
    void writeLayout();
    void attached();
    TSwatchMngr* FManager = nullptr;
    std::unique_ptr<TSwatchMngr> FOwned;
    TColor32 FSelectItem;
};

// ---------------------------------------------------------------- gradients

enum TGradientType : int32_t { gtStandard, gtRadial, gtCircular };

class TGradientListView : public TQsListView {
public:
    explicit TGradientListView(QWidget* parent = nullptr);
    ~TGradientListView() override;

    // Binds the collection (not owned) and takes its shared attribute.
    void Attach(CGradMngr* manager);
    CGradMngr* Detach();
    CGradMngr* Manager() const { return FManager; }

    CGradObj* GetItemRef(int32_t Index) const;
    // Copies source into the gradient at Index; false for the special entry.
    bool SetItem(int32_t Index, const CGradObj& source);
    CGradObj* GetSelectItemRef() const;
    bool SetSelectItem(const CGradObj& source);

    bool AppendItem(std::unique_ptr<CGradObj> gradient, bool Select);
    bool InsertItem(int32_t Index, std::unique_ptr<CGradObj> gradient, bool Select);

    // The working copy the tools paint with, and its attribute.
    CGradObj* AliasRef() const;
    CColorSlotGroup* AliasCSGRef() const;
    SGradAttr AliasAttr() const;
    // False (after the warning) when the working copy refuses the record.
    bool setAliasAttr(const SGradAttr& attr);

    SGradAttr CommonAttr() const;
    void setCommonAttr(const SGradAttr& attr);
    TGradientType CommonType() const { return FCommonType; }
    void setCommonType(TGradientType v);
    bool CommonRound() const { return FCommonRound; }
    void setCommonRound(bool v);
    bool CommonInfinity() const { return FCommonInfinity; }
    void setCommonInfinity(bool v);
    int32_t CommonRepeat() const { return FCommonRepeat; }
    void setCommonRepeat(int32_t v);

    // Foreground and background stops of every gradient take the colours.
    bool SetColor(TColor32 Foreground, TColor32 Background);

    TNotifyEvent OnChangeManager;

    using TQsListView::DuplicateItem;
    bool CanMoveItem(int32_t Index, int32_t SrcIndex) override;
    bool CanInsertItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) override;
    bool CanDeleteItem(int32_t Index) override;
    int32_t GetItemCount() override;
    TListViewItemTypes GetItemType(int32_t Index) override;
    void GetItemName(int32_t Index, std::string& Name) override;
    bool SetItemName(int32_t Index, const std::string& Name) override;
    bool IsValidIndex(int32_t Index) override;
    void DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                         TListViewItemStatus State) override;
    bool CreateItem(bool Select) override;
    bool DeleteItem(int32_t Index, bool Select) override;
    bool DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) override;
    bool EditItemValue(int32_t Index) override;
    int32_t GetSelectIndex() override;
    void SetSelectIndex(int32_t Value) override;
    void SetSupportCommand(TListViewCommandTypes Value) override;
    bool CreatePopupForm() override;
    bool DestroyPopupForm() override;
    void PopupListChange(TQsListView& Sender) override;
    bool GetModified() override;
    void SetModified(bool Value) override;

private:
    // Ordinary gradients: all but the special entry.
    int32_t ordinaryCount() const;
    CGradMngr* FManager = nullptr;
    TMTC FPreview;
    TGradientType FCommonType = gtStandard;
    bool FCommonRound = false;
    bool FCommonInfinity = false;
    int32_t FCommonRepeat = 1;
};

// ---------------------------------------------------------------- tones

class TToneListView : public TQsListView {
public:
    explicit TToneListView(QWidget* parent = nullptr);
    ~TToneListView() override;

    void Attach(CToneMngr* manager);
    CToneMngr* Detach();
    CToneMngr* Manager() const { return FManager; }

    CPat8* GetItemRef(int32_t Index) const;
    CPat8* GetSelectItemRef() const;
    bool SetSelectItem(const CPat8& source);
    CPat8* AliasRef() const;

    bool AppendItem(std::unique_ptr<CPat8> pattern, bool Select);
    bool InsertItem(int32_t Index, std::unique_ptr<CPat8> pattern, bool Select);

    // The current tone's offset, zoom and invert flag. A new zoom rebuilds
    // the working copy; otherwise the working copy only takes the new
    // offset and flag. False when nothing changed or there is no tone.
    bool SetAliasAttr(TPoint Offset, int32_t Scale, bool Invert);

    TNotifyEvent OnChangeManager;

    using TQsListView::DuplicateItem;
    bool CanDeleteItem(int32_t Index) override;
    int32_t GetItemCount() override;
    TListViewItemTypes GetItemType(int32_t Index) override;
    void GetItemName(int32_t Index, std::string& Name) override;
    bool SetItemName(int32_t Index, const std::string& Name) override;
    bool IsValidIndex(int32_t Index) override;
    void DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                         TListViewItemStatus State) override;
    bool CreateItem(bool Select) override;
    bool DeleteItem(int32_t Index, bool Select) override;
    bool DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) override;
    bool EditItemValue(int32_t Index) override;
    int32_t GetSelectIndex() override;
    void SetSelectIndex(int32_t Value) override;
    void SetSupportCommand(TListViewCommandTypes Value) override;
    bool CreatePopupForm() override;
    bool DestroyPopupForm() override;
    void PopupListChange(TQsListView& Sender) override;
    bool GetModified() override;
    void SetModified(bool Value) override;

private:
    CToneMngr* FManager = nullptr;
    TMTC FPreview;
    TColor32 FBackground, FBody;
};

// ---------------------------------------------------------------- brush methods

enum TPenMethodListViewType : int32_t { vtAll, vtByType, vtByTypeVersion };

class TPenMethodListView : public TQsListView {
public:
    explicit TPenMethodListView(QWidget* parent = nullptr);
    ~TPenMethodListView() override;

    void Attach(CPenMethodMngr* manager, TStroke* stroke);
    CPenMethodMngr* Detach();
    CPenMethodMngr* Manager() const { return FManager; }
    TStroke* Stroke() const { return FStroke; }

    // List index <-> collection index under the current type (the same with
    // ShowAll). The list index one past the type's last method maps to the
    // place a new method of the type is appended.
    int32_t ListToCollection(int32_t Index) const;
    int32_t CollectionToList(int32_t Index) const;
    CPenMethodObj* GetPenMtdObjRef(int32_t Index) const;

    TPaintLevel PaintLevel() const { return FPaintLevel; }
    void setPaintLevel(TPaintLevel v);
    TPaintMode PaintMode() const;
    void setPaintMode(TPaintMode v);
    bool ShowAll() const { return FListViewType == vtAll; }
    void setShowAll(bool v);
    TPenMethodListViewType ListViewType() const { return FListViewType; }
    void setListViewType(TPenMethodListViewType v);
    TPenMethodType PenMtdType() const { return FPenMtdType; }
    TPaintParam& AliasRef() { return FAliasParam; }

    // One value of the alias by parameter; other parameters only notify.
    void SetAliasParam(TPaintParamType Index, float Value);
    void SetAliasParam(TPaintParamType Index, bool Value);
    void SetAliasParam(TPaintParamType Index, const std::string& Value);
    void SetAliasParam(TPaintParamType Index, TPaintAirMap Value);
    void SetAliasParam(TPaintParamType Index, const TMTC* Value);
    void SetAliasParam(TPaintParamType Index, const TChannel* Value);
    void SetAliasParam(TPaintParamType Index, TInterpolateType Value);
    void SetAliasShape(const CPenShapeObj* Shape);
    // Writes the alias into the selected preset.
    bool SaveAlias();

    bool AppendItem(std::unique_ptr<CPenMethodObj> preset, bool Select);
    bool InsertItem(int32_t Index, std::unique_ptr<CPenMethodObj> preset, bool Select);

    TNotifyEvent OnChangeManager, OnChangePaintMode;

    using TQsListView::DuplicateItem;
    bool CanDeleteItem(int32_t Index) override;
    void DrawItemNormal(int32_t Index, TListViewItemStatus State) override;
    int32_t GetItemCount() override;
    TListViewItemTypes GetItemType(int32_t Index) override;
    void GetItemName(int32_t Index, std::string& Name) override;
    bool SetItemName(int32_t Index, const std::string& Name) override;
    bool IsValidIndex(int32_t Index) override;
    void DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                         TListViewItemStatus State) override;
    bool CreateItem(bool Select) override;
    bool DeleteItem(int32_t Index, bool Select) override;
    bool DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) override;
    bool EditItemValue(int32_t Index) override;
    int32_t GetSelectIndex() override;
    void SetSelectIndex(int32_t Value) override;
    bool CreatePopupForm() override;
    bool DestroyPopupForm() override;
    void PopupClose(TPopupBaseForm& Sender) override;
    void PopupListChange(TQsListView& Sender) override;
    bool GetModified() override;
    void SetModified(bool Value) override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool isOfType(int32_t collectionIndex) const;
    int32_t typeCount() const;
    void setPenMtdType(TPenMethodType t);

    TPaintLevel FPaintLevel = pl5;
    CPenMethodMngr* FManager = nullptr;
    TPenMethodType FPenMtdType = pmtPencil5;
    std::array<int32_t, PEN_METHOD_TYPE_COUNT> FPenMtdIndexs{};
    TPaintParam FAliasParam{pmPencil5};
    TStroke* FStroke = nullptr;
    TPenMethodListViewType FListViewType = vtAll;
};

// ---------------------------------------------------------------- pen nibs

// The scale a nib of radius r is previewed at in a w x h cell: whole when
// it fits inside half the shorter side less 1.5 pixels, else shrunk to that.
// False when the cell is too small for any preview.
bool nibPreviewScale(float r, int32_t w, int32_t h, float& scale);

class TPenNibListView : public TQsListView {
public:
    explicit TPenNibListView(QWidget* parent = nullptr);
    ~TPenNibListView() override;

    void Attach(CPenShapeMngr* manager, bool AliasSelected);
    CPenShapeMngr* Detach();
    CPenShapeMngr* Manager() const { return FManager; }

    CPenShapeObj* AliasRef() const { return FAlias.get(); }
    bool UseAlias() const { return FUseAlias; }
    void setUseAlias(bool v);
    bool AliasSelected() const { return FAliasSelected; }
    bool DrawRadius() const { return FDrawRadius; }
    void setDrawRadius(bool v);

    CPenShapeObj* GetItemRef(int32_t Row) const;
    bool SetItem(int32_t Row, const CPenShapeObj& Shape);
    CPenShapeObj* GetSelectItemRef() const;
    bool SetSelectItem(const CPenShapeObj& Shape);
    bool SetAlias(const CPenShapeObj& Shape, bool Select);

    bool AppendItem(std::unique_ptr<CPenShapeObj> Shape, bool Select);
    bool InsertItem(int32_t Row, std::unique_ptr<CPenShapeObj> Shape, bool Select);
    bool CreateItem(const CPenShapeObj& Shape, bool Select);

    TNotifyEvent OnChangeManager;

    using TQsListView::DuplicateItem;
    bool CanDeleteItem(int32_t Index) override;
    int32_t GetItemCount() override;
    TListViewItemTypes GetItemType(int32_t Index) override;
    void GetItemName(int32_t Index, std::string& Name) override;
    bool IsValidIndex(int32_t Index) override;
    void DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                         TListViewItemStatus State) override;
    bool CreateItem(bool Select) override;
    bool DeleteItem(int32_t Index, bool Select) override;
    bool DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) override;
    bool EditItemValue(int32_t Index) override;
    int32_t GetSelectIndex() override;
    void SetSelectIndex(int32_t Value) override;
    bool CreatePopupForm() override;
    bool DestroyPopupForm() override;
    bool GetModified() override;
    void SetModified(bool Value) override;

private:
    // The preset index of a row; -1 for the alias row.
    int32_t presetOf(int32_t Row) const { return FUseAlias ? Row - 1 : Row; }
    int32_t rowOf(int32_t Preset) const { return FUseAlias ? Preset + 1 : Preset; }

    CPenShapeMngr* FManager = nullptr;
    bool FUseAlias = false;
    std::unique_ptr<CPenShapeObj> FAlias;
    bool FAliasSelected = true;
    TMTC FPreview;
    bool FDrawRadius = true;
};
