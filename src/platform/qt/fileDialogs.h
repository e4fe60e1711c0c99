// The program's file dialogs. Every file chosen anywhere goes through one of
// these, picked by its kind (fileDialogs_kinds.h). Images, documents and
// event files get a preview frame right of the file list: a 126 x 126
// thumbnail of the selected file with its pixel size and modification time.
//
// The dialogs are Qt's own (never the desktop's), so that the preview frame
// can sit inside them and they run the same everywhere, offscreen included.
#pragma once

#include <QDateTime>
#include <QFileDialog>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "image/TrueCnvs.h"
#include "settings/appPrf.h"
#include "settings/fileDialogs_kinds.h"

class QCheckBox;
class QLabel;

// The paint box of the preview: a one-pixel shadow frame round the image.
class TPreviewBox : public QWidget {
public:
    TPreviewBox(const TMTC& image, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const TMTC& FImage;
};

// The frame shown inside a preview dialog, 140 pixels wide.
class TOpenFrame : public QWidget {
public:
    TOpenFrame(const TMTC& image, QWidget* parent);
    TPreviewBox* PaintBox1;
    QLabel* LabelSize;
    QLabel* LabelUpdateTime;
    QCheckBox* CheckBoxPreview;
    // The event open dialog's extra box, kept at the bottom; null elsewhere.
    QCheckBox* CheckBoxBottom = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

class CPrevOpenDialog : public QFileDialog {
public:
    // The preview box starts as profile.useFilePreview and is stored back
    // there when the dialog closes.
    explicit CPrevOpenDialog(QWidget* parent = nullptr, CAppProfile& profile = appProfile());

    TOpenFrame* prevFrame;
    TMTC prevTC;
    QDateTime timePrev;
    frmtType frmtPrev = frmtUnknown;
    std::string pathPrev;
    sSize imgSize{0, 0};

    bool enbPrev() const { return FenbPrev; }
    // Enables or disables the paint box and the two labels with it.
    virtual void setEnbPrev(bool v);
    // Runs whenever the selection changes (path: the dialog's current name).
    void selectionChanged(const QString& path);
    // Reads the preview of pathPrev into prevTC (black when the box is off or
    // nothing can be read) and its size into imgSize; false when the file has
    // no preview.
    bool loadPreview();
    // The event open dialog's "open stopped" box.
    QCheckBox* addOpenStoppedBox();

    void done(int result) override;

protected:
    void updateLabels();

private:
    CAppProfile& FProfile;
    bool FenbPrev = false;
};

class CPrevSaveDialog : public CPrevOpenDialog {
public:
    explicit CPrevSaveDialog(QWidget* parent = nullptr, CAppProfile& profile = appProfile());
};

// The dialog of the kind's class with its filters and default extension.
std::unique_ptr<QFileDialog> CreateOpenFilterDialog(TOpenFilterType kind, QWidget* parent = nullptr);
// The kind's filters as the dialog lists them.
QStringList openFilterNameFilters(TOpenFilterType kind);

// Runs the dialog of a kind. True when the user confirmed (and, for an open
// kind, the file exists): path is the chosen path, *filterIndex (1-based)
// the filter in use and *folder the chosen path's folder with its trailing
// "/". Cancelling leaves them all untouched. filterIndex and folder are
// optional; given, they also choose the first filter and the start folder.
bool ExecOpenFilterDialog(std::string& path, TOpenFilterType kind, const std::string& initialName,
                          int32_t* filterIndex = nullptr, std::string* folder = nullptr,
                          QWidget* parent = nullptr);
// The event open dialog, with its box for opening without starting playback
// (openStopped receives its state).
bool ExecEventOpenDialog(std::string& path, bool& openStopped, const std::string& initialName,
                         int32_t* filterIndex = nullptr, std::string* folder = nullptr,
                         QWidget* parent = nullptr);
// The folder a document's save dialog starts in: that of its saved path
// (current), else that of the file it came from (documentName, when a full
// path), else the user's pictures folder, else the home folder. Never the
// program's working folder. Ends in "/".
std::string saveDialogFolder(const std::string& current, const std::string& documentName);
bool ExecEventSaveDialog(std::string& path, const std::string& initialName, int32_t* filterIndex = nullptr,
                         std::string* folder = nullptr, QWidget* parent = nullptr);
