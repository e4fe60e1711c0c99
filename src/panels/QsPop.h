// The popup panel a preset list in drop-down form opens below itself: a list
// view of its own over the same collection (brushes, pen nibs, swatches,
// gradients or tones), a close box and a menu arrow at its top right, and
// for gradients and tones a row of attribute controls over a preview. What
// the user does in it acts on the shared collection at once; the list that
// opened it follows the selection and takes the old one back when the panel
// is cancelled. Its list type, size and preview size are kept per kind in
// the settings.
#pragma once

#include <QPointer>

#include <cstdint>

#include "controls/Appearance.h"
#include "controls/NumMngr.h"
#include "panels/PresetLV.h"

class QAction;
class QMenu;
class TGradientPreview;
class TNumLabelEditPopup;
class TPresetPreview;
class TQsGlyphButton;
class TQsGlyphLabel;
class TTonePreview;

// -4 for pphNone takes the preview away together with its 2-pixel margins.
int32_t popupPreviewHeight(TPopupPreviewHeight h);

class TPresetPopupForm : public TListPopupForm {
public:
    explicit TPresetPopupForm(QWidget* owner = nullptr);
    ~TPresetPopupForm() override;

    QMenu* PresetPopupMenu;
    QAction *MenuItemAppend, *MenuItemDuplicate, *MenuItemDelete, *MenuItemEdit, *MenuDispAll;
    // In list type order: lvIconS, lvIconM, lvIconL, lvListS, lvListM, lvListL, then lvText.
    QAction *MenuDispText, *MenuDispIconS, *MenuDispIconM, *MenuDispIconL, *MenuDispListS, *MenuDispListM,
        *MenuDispListL;
    QAction *MenuPreviewHide, *MenuPreviewS, *MenuPreviewM, *MenuPreviewL;
    QAction *MenuSetRevert, *MenuSetAppend, *MenuSetSave, *MenuSetOpen;

    // The list's place: all of the panel left of the close box and the menu
    // arrow, down to the attribute row.
    TRect ListRect() const;
    TRect GetCloseRect() const;
    TRect GetMenuRect() const;

    bool UseDispAll() const { return FUseDispAll; }
    bool DispAll() const { return FDispAll; }
    bool SupportPreview() const { return FSupportPreview; }
    TPopupPreviewHeight PreviewHeight() const { return FPreviewHeight; }
    void SetPreviewHeight(TPopupPreviewHeight Value);

    void LoadSettings() override;
    void SaveSettings() override;
    // A close asked while one of the panel's own commands runs (a modal
    // editor, a question, a file dialog) waits until that command returns.
    void ClosePopUp() override;

    // The attribute row follows the list's selection.
    void ReadGradAttr();
    void ReadToneAttr();

    // The menu: made ready for the current list, and one command of it.
    void PresetPopupMenuPopup();
    void RunMenuItem(QAction* item);

    // The attribute rows (nil unless the panel is of that kind).
    TGradientPreview* FGradPreview = nullptr;
    TNumMngr FNumGradRep;
    TQsGlyphLabel* FLblGradRep = nullptr;
    TNumLabelEditPopup* FEdtGradRep = nullptr;
    TQsGlyphButton *FBtnGradLine = nullptr, *FBtnGradRad = nullptr, *FBtnGradCir = nullptr;
    TQsGlyphButton *FBtnGradRet = nullptr, *FBtnGradInf = nullptr, *FBtnGradRemind = nullptr;
    TTonePreview* FTonePreview = nullptr;
    TNumMngr FNumToneX, FNumToneY, FNumToneScl;
    TQsGlyphLabel *FLblToneScl = nullptr, *FLblToneX = nullptr, *FLblToneY = nullptr;
    TNumLabelEditPopup *FEdtToneScl = nullptr, *FEdtToneX = nullptr, *FEdtToneY = nullptr;
    TQsGlyphButton* FBtnToneInvert = nullptr;

    // Built by the factories.
    void setupList(TQsListView* list);
    void buildGradAttrRow();
    void buildToneAttrRow();
    void setUseDispAll(bool v) { FUseDispAll = v; }
    void setDispAll(bool v) { FDispAll = v; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void AppMessage(QObject* target, QEvent* e) override;

private:
    friend class TPopupBusy;
    void MenuItemChange(QAction* item);
    void MenuDispChange(QAction* item);
    void MenuPreviewChange(QAction* item);
    void MenuSetChange(QAction* item);
    void MenuDispAllClick();
    void GradAttrChange();
    void ToneAttrChange();
    // Places the list, the attribute row and the preview for the size.
    void layoutChildren();
    int32_t bottomSpace() const;
    void enterBusy();
    void leaveBusy();

    TGlyphState FCloseState = gsNone;
    bool FCloseDown = false;
    TGlyphState FArrowState = gsNone;
    bool FUseDispAll = false;
    bool FDispAll = false;
    bool FSupportPreview = false;
    TPopupPreviewHeight FPreviewHeight = pphDefault;
    bool FReading = false;
    int32_t FBusy = 0;
    bool FCloseAsked = false;
    bool FMenuUp = false;
};

// The panels, one per kind; nil when nothing can be shown. Owner is the
// control that owns the panel, normally the list that opens it.
TPresetPopupForm* createPenMethodPopup(QWidget* Owner, CPenMethodMngr* Manager);
// Alias is the nib of the current brush, shown in the list's first row.
TPresetPopupForm* createPenNibPopup(QWidget* Owner, CPenShapeMngr* Manager, const CPenShapeObj* Alias,
                                    int32_t Index);
TPresetPopupForm* createSwatchPopup(QWidget* Owner, TSwatchMngr* Manager);
TPresetPopupForm* createGradientPopup(QWidget* Owner, CGradMngr* Manager);
TPresetPopupForm* createTonePopup(QWidget* Owner, CToneMngr* Manager);
// Keep the list type in the settings (all but swatches), free the panel
// once the event that closed it is done, and clear the reference.
void destroyPenMethodPopup(TPresetPopupForm*& Form);
void destroyPenNibPopup(TPresetPopupForm*& Form);
void destroySwatchPopup(TPresetPopupForm*& Form);
void destroyGradientPopup(TPresetPopupForm*& Form);
void destroyTonePopup(TPresetPopupForm*& Form);

// The set commands of the panels act on the tool palette's collections
// through the palette, so that its lists follow; without a host they act on
// the panel's collection directly.
struct TPresetPopupSetHost {
    // The kind's set read from path, in place of the set or after it.
    std::function<bool(TPresetKind kind, const std::string& path, bool append)> load;
    // The kind's set written to a file chosen in the save dialog.
    std::function<bool(TPresetKind kind)> save;
};
TPresetPopupSetHost& presetPopupSetHost();

// The list views' popup hooks served by the factories above; answers the
// hooks that were installed before.
TPresetViewHooks installPresetPopupHooks();
