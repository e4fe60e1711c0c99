// The modal editor of the tool palette's screentones. The collection sits in
// a list on the left with a preview under it; on the right the name and the
// placement of the pattern (scale, offset, inversion), the generator
// settings of a generated tone and the bitmap of an image pattern. Every edit
// rebuilds one working pattern; Apply puts a copy of it, with a new id, in
// the selected item's place. Choosing another item drops unapplied edits.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/NumMngr.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "panels/DlgPreset.h"
#include "panels/PresetLV.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBrushImageBox;
class TCustomNumEdit;
class TGraphicTrackbar;
class TTonePreview;

// What the tone editor works on: the palette's tones and the active
// document's merged picture with the document's name (nullptr without one).
struct TToneEditorSource {
    CToneMngr* ToneMngr = nullptr;
    std::function<const TMTC*(std::string& name)> ActiveImage;
};
// Where the dialog functions find it; the palette sets it (tests set it and
// restore it). Unset, they refuse.
using TToneEditorSourceFn = std::function<TToneEditorSource()>;
TToneEditorSourceFn& toneEditorSource();

// The thumbnail of an image pattern: ch shrunk (never enlarged) into thumb,
// centred, each pixel the average of 16 samples drawn as ink (255 - average)
// in grey, opaque. Pixels outside the shrunk picture are left alone.
void drawPatternThumbnail(TMTC& thumb, const TChannel& ch);

// The name the generator settings give a tone when it is named automatically.
std::string autoToneName(int32_t pattern, float lineWidth, float degree, float density, float blur);

class TFormToneEditor : public TFormPresetEditor {
public:
    explicit TFormToneEditor(const TToneEditorSource& Source, QWidget* owner = nullptr);
    ~TFormToneEditor() override;

    QGroupBox *GrpGeneral, *GrpPattern, *GrpBitmap;
    QLineEdit* EdtName;
    TCustomNumEdit *EdtScale, *EdtLeft, *EdtTop;
    QCheckBox* ChkInvert;
    QLabel* StaticType;
    QComboBox* CmbType;
    QLabel *StaticLineWidth, *StaticDegree, *StaticDensity, *StaticBlur;
    TCustomNumEdit *EdtLineWidth, *EdtDegree, *EdtDensity, *EdtBlur;
    QLabel *UnitLineWidth, *UnitDegree, *UnitDensity, *UnitBlur;
    QCheckBox* ChkAutoName;
    TBrushImageBox* BoxShape;
    QPushButton *BtnShapeLoad, *BtnShapeCreate, *BtnShapeRemove;

    TNumMngr NumLineWidth, NumDegree, NumDensity, NumBlur, NumScale, NumLeft, NumTop;
    TGraphicTrackbar *FTrkLineWidth, *FTrkDegree, *FTrkDensity, *FTrkBlur;

    TToneListView* ToneList() const { return FToneList; }
    TTonePreview* TonePreview() const { return FTonePreview; }
    // The working pattern every edit rebuilds.
    const CPat8* ToneObj() const { return FToneObj.get(); }
    bool IsPat8Tone() const { return FIsPat8Tone; }
    const TMTC& WorkTC() const { return FWorkTC; }

    void ButtonOKClick() override;
    void DoBeforeShow() override;
    void DoAfterShow() override;
    TQsListView* GetListView() override { return FToneList; }
    void UpdatePathLabel() override;
    void GetSetPath(std::string& Path) override;

    void BtnShapeLoadClick();
    void BtnShapeCreateClick();
    void BtnShapeRemoveClick();
    // The image (its luminance, inverted so that dark is ink) becomes the
    // working pattern, named Name; nullptr when no pattern could be made.
    const CPat8* SetPatternImage(const TMTC* Image, const std::string& Name);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ValueChange(const void* Sender);
    void ListViewChange();
    void UpdateToneControls();
    void syncSliders();
    void showThumbnail();

    TToneEditorSource FSource;
    CToneMngr* FToneMngr = nullptr;
    std::unique_ptr<CPat8> FToneObj;
    std::unique_ptr<TChannel> FToneCh;
    TToneListView* FToneList = nullptr;
    TTonePreview* FTonePreview = nullptr;
    TMTC FWorkTC;
    bool FIsPat8Tone = true;
    bool FValueUpdate = false;
    bool FDestroying = false;
};

// The tone list's new operation: the selected tone is duplicated at the end
// and the editor opens on the copy. The editor's own result is not used.
bool newToneDialog(TToneListView& List);
// True when the editor closed with its Close button.
bool editToneDialog();

// Makes the editor the tone list's new and edit dialogs; other kinds keep
// the hooks they had. Answers the hooks it replaced.
TPresetViewHooks installToneEditorHooks();
