// The small window beside a text being typed on the canvas: face, size,
// spacing, leading, colour, bold, italic, vertical writing and alignment,
// each change passed to the document's text editor, and OK and Cancel to
// end the editing. It remembers its values between uses.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "controls/NumMngr.h"
#include "text/fontTextEditor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TCustomNumEdit;
class TDrawWindow;
class TPickerColorCell;
class TQsImageButton;
struct TColorPickerValue;

class TFontWindow2 : public QDialog {
public:
    explicit TFontWindow2(QWidget* parent = nullptr);
    ~TFontWindow2() override;

    // Binds the document window whose editor the changes go to.
    void setDrawWindow(TDrawWindow* dw);
    // Applies every value shown to the editor.
    void initParam();
    // Shows the values of the text at the caret without applying them.
    void setFonwWinInfo(const SFontWinInfo& info);
    void setColor(const TColorPickerValue& v);
    // Stores the values in the settings.
    void saveSettings() const;

    // What the bound window provides; tests fill these themselves.
    std::function<TFontTextEditor*()> EditorOf;
    std::function<void()> OnRedraw;
    std::function<void(bool confirm)> OnEndEdit;
    // Closes the window's composition; the argument is the new direction.
    std::function<void(bool vertical)> OnCloseIme;

    // The controls, for the window's owner and for tests.
    QComboBox* cmbBoxFaceName = nullptr;
    QComboBox* cmbBoxCharSet = nullptr;
    TCustomNumEdit *NumSize = nullptr, *NumKerning = nullptr, *NumLeading = nullptr;
    TNumMngr NumMngrSize, NumMngrKerning, NumMngrLeading;
    TPickerColorCell* FColorCell = nullptr;
    TQsImageButton *FBtnBold = nullptr, *FBtnItalic = nullptr, *FBtnVert = nullptr;
    TQsImageButton *FBtnAlignLeft = nullptr, *FBtnAlignCenter = nullptr, *FBtnAlignRight = nullptr;
    QPushButton *ButtonOK = nullptr, *ButtonCancel = nullptr;
    QCheckBox *chkBoxUnderline = nullptr, *chkBoxStrikeLine = nullptr, *chkBoxAntiAlias = nullptr,
              *chkBoxBorder = nullptr, *chkBoxOutLine = nullptr;

    const std::string& faceName() const { return FFaceName; }
    uint8_t charSet() const { return FCharSet; }
    int32_t pointNum() const { return FPointNum; }
    int32_t spacing() const { return FSpacing; }
    int32_t leadingPx() const { return FLeading; }

    // Handlers.
    void cmbBoxFaceNameChange();
    void cmbBoxCharSetChange();
    void NumMngrSizeChange();
    void NumMngrKerningChange();
    void NumMngrLeadingChange();
    void ColorChange();
    void StyleClick(TQsImageButton* btn);
    void StyleDblClick(TQsImageButton* btn);

protected:
    // Escape presses the cancel button.
    void reject() override;
    void closeEvent(QCloseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void fillFaceList();
    void redraw();
    TFontTextEditor* editor() const { return EditorOf ? EditorOf() : nullptr; }
    bool apply() const { return !FUpdateInfo; }

    TDrawWindow* FTargetDW = nullptr;
    std::string FFaceName;
    uint8_t FCharSet = CHARSET_DEFAULT;
    int32_t FPointNum = 12;
    int32_t FSpacing = 0;
    int32_t FLeading = 0;
    bool FUpdateInfo = false;
};
