/*
 * Builds the application's file dialogs, runs them and hands back the path, the filter index and
 * the folder. A call creates the dialog for its kind, lets prepare set the filter, folder and
 * proposed name, runs it, and writes the results only when a file was accepted. In the preview
 * dialogs a changed selection loads the file's thumbnail into prevTC, then refreshes the labels
 * and the picture box. Filter indexes count from 1 throughout. The code reaches into the dialog's
 * own child widgets, so it depends on Qt's dialog and not the system's.
 */
#include "platform/qt/fileDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStandardPaths>

#include <cstdio>

#include "controls/ScreenImage.h"
#include "events/evntFile.h"
#include "image/scaleImage.h"
#include "image/vorsaWrap.h"
#include "paint/presetBlock.h"
#include "platform/UiServices.h"

namespace {

// The picture is painted one pixel in from the corner of a 128 pixel box, so 126 leaves a border
// of one pixel on each side.
constexpr int32_t kPreviewSide = 126;
constexpr uint32_t kPreviewBlack = 0xFF000000u;
constexpr int32_t kFrameWidth = 140, kFrameHeight = 252;
constexpr const char* kSizeEmpty = "大きさ: 0 x 0";
constexpr const char* kTimeEmpty = "更新日: 0000/00/00 00:00";
constexpr const char* kSizeFormat = "大きさ: %d × %d";
constexpr const char* kTimeFormat = "更新日: %4.4d/%2.2d/%2.2d %2.2d:%2.2d";
constexpr const char* kSizeNone = "大きさ:";
constexpr const char* kTimeNone = "更新日:";
constexpr const char* kPreviewText = "プレビュー(&P)";
constexpr const char* kOpenStoppedText = "停止状態で開く(&A)";

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// One filter as the dialog takes it: the description, then the patterns in
// parentheses, which the dialog hides so that the list shows the
// description alone. Names are matched with their case on this system, so
// each pattern comes in capitals as well (pictures from cameras end in .JPG).
QString nameFilter(const std::string& description, const std::string& patterns) {
    // For example "*.jpg;*.PNG;*.*" becomes "*.jpg *.JPG *.PNG *": a pattern already in capitals
    // is not listed twice.
    QStringList list;
    for (const QString& p : QString::fromStdString(patterns).split(';', Qt::SkipEmptyParts)) {
        // Qt would match "*.*" only against names with a dot; "*" takes the others too.
        if (p == "*.*") {
            list << "*";
            continue;
        }
        list << p;
        if (p.toUpper() != p) list << p.toUpper();
    }
    return QString::fromStdString(description) + " (" + list.join(' ') + ")";
}

// The dialog names its chosen filter without the hidden patterns, so the
// index comes from its type list.
int32_t currentFilterIndex(const QFileDialog& dlg) {
    // With nothing chosen the combo box gives -1, so the answer is 0, which selectFilterIndex
    // ignores. The search by name below also gives 0 when it finds nothing.
    if (const auto* types = dlg.findChild<QComboBox*>("fileTypeCombo")) return types->currentIndex() + 1;
    return int32_t(dlg.nameFilters().indexOf(dlg.selectedNameFilter())) + 1;
}

// An index outside 1 to the number of filters leaves the current filter as it is.
void selectFilterIndex(QFileDialog& dlg, int32_t index) {
    const QStringList filters = dlg.nameFilters();
    if (index >= 1 && index <= filters.size()) dlg.selectNameFilter(filters[index - 1]);
}

void applyDialogOptions(QFileDialog& dlg, bool save) {
    // The native dialog has no Qt layout or child widgets, so the preview column, the type list
    // and the name box could not be reached in it.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    if (save) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
    }
}

// Found by the object name Qt gives it; callers must be ready for nullptr.
QLineEdit* fileNameBox(QFileDialog& dlg) {
    return dlg.findChild<QLineEdit*>("fileNameEdit");
}

std::string folderOf(const QString& path) {
    return QFileInfo(path).absolutePath().toStdString() + "/";
}

// The start of every call: the filters, default extension, folder and
// proposed name (its extension dropped; a save kind puts the extension of
// its current filter on it).
void prepare(QFileDialog& dlg, TOpenFilterType kind, const std::string& initialName,
             const int32_t* filterIndex, const std::string* folder, bool withFilterExt) {
    // The filter comes first because the extension added below is read from the current one, and
    // the folder comes before selectFile so that a bare name lands in it.
    if (filterIndex) selectFilterIndex(dlg, *filterIndex);
    if (folder && !folder->empty()) dlg.setDirectory(QString::fromStdString(*folder));
    // With a proposed "pic.bmp" the name becomes "pic"; a save kind whose current filter stands
    // for ".png" then proposes "pic.png".
    std::string name = changeFileExt(initialName, "");
    if (name.empty()) return;
    if (withFilterExt) name += saveFilterExt(kind, currentFilterIndex(dlg));
    // A proposed name in a folder that exists opens there; otherwise the
    // name alone goes into the start folder.
    const QFileInfo info(QString::fromStdString(name));
    const bool inFolder = name.find('/') != std::string::npos && info.absoluteDir().exists();
    dlg.selectFile(inFolder ? info.absoluteFilePath() : info.fileName());
}

void fillResults(const QFileDialog& dlg, const QString& chosen, std::string& path, int32_t* filterIndex,
                 std::string* folder) {
    // The index and folder are optional: a null pointer means the caller does not want them.
    if (filterIndex) *filterIndex = currentFilterIndex(dlg);
    if (folder) *folder = folderOf(chosen);
    path = chosen.toStdString();
}

QString chosenPath(const QFileDialog& dlg) {
    const QStringList files = dlg.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

// The file is written in the format its extension names, so a save kind's
// name always ends in one of its formats: a name without one (or with a
// foreign one, "my.drawing") gets the chosen type's extension.
QString withSaveExt(const QString& chosen, TOpenFilterType kind, int32_t filterIndex) {
    const std::string name = QFileInfo(chosen).fileName().toStdString();
    const size_t dot = name.find_last_of('.');
    // An extension of another format of the same kind is kept, even when it differs from the
    // chosen type. Otherwise the new one is appended, not swapped in: "my.drawing" with ".png"
    // becomes "my.drawing.png".
    if (dot != std::string::npos && IsOpenFilterExt(name.substr(dot), kind)) return chosen;
    return chosen + QString::fromStdString(saveFilterExt(kind, filterIndex));
}

void matchDefaultSuffix(QFileDialog& dlg, TOpenFilterType kind) {
    const std::string ext = saveFilterExt(kind, currentFilterIndex(dlg));
    // The extension carries its dot, which the suffix does without. An empty one leaves the suffix
    // unchanged, and substr(1) would throw on it.
    if (!ext.empty()) dlg.setDefaultSuffix(QString::fromStdString(ext.substr(1)));
}

} // namespace

// ---- the frame ----

TPreviewBox::TPreviewBox(const TMTC& image, QWidget* parent) : QWidget(parent), FImage(image) {}

void TPreviewBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (FImage.isEnable()) Flip2Painter(FImage, p, 1, 1);
}

TOpenFrame::TOpenFrame(const TMTC& image, QWidget* parent) : QWidget(parent) {
    setFixedWidth(kFrameWidth);
    setMinimumHeight(kFrameHeight);
    // The frame keeps the small type of the dialog it was drawn for, so the
    // date fits its 140 pixels.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    PaintBox1 = new TPreviewBox(image, this);
    PaintBox1->setGeometry(0, 5, 128, 128);
    // The picture and the two labels stay disabled until setEnbPrev turns them on for a file that
    // can be shown. The preview check box is usable from the start.
    PaintBox1->setEnabled(false);
    LabelSize = new QLabel(u8(kSizeEmpty), this);
    LabelSize->setGeometry(0, 142, kFrameWidth, 18);
    LabelSize->setEnabled(false);
    LabelUpdateTime = new QLabel(u8(kTimeEmpty), this);
    LabelUpdateTime->setGeometry(0, 166, kFrameWidth, 18);
    LabelUpdateTime->setEnabled(false);
    CheckBoxPreview = new QCheckBox(u8(kPreviewText), this);
    CheckBoxPreview->setGeometry(0, 186, kFrameWidth, 20);
}

void TOpenFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Keeps the optional box at the bottom edge: at the minimum height of 252 it starts at 229.
    // There is no such box until addOpenStoppedBox makes one.
    if (CheckBoxBottom) CheckBoxBottom->setGeometry(0, height() - 23, kFrameWidth, 18);
}

// ---- the preview dialogs ----

CPrevOpenDialog::CPrevOpenDialog(QWidget* parent, CAppProfile& profile)
    : QFileDialog(parent), prevTC(kPreviewSide, kPreviewSide), FProfile(profile) {
    applyDialogOptions(*this, false);
    if (prevTC.isEnable()) prevTC.fillAll(kPreviewBlack);
    prevFrame = new TOpenFrame(prevTC, this);
    // The setting is read here and written back by done.
    prevFrame->CheckBoxPreview->setChecked(FProfile.useFilePreview);
    // The standard controls keep the left; the frame takes a column of its
    // own on the right over the whole height.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(prevFrame, 0, grid->columnCount(), grid->rowCount(), 1);
    connect(this, &QFileDialog::currentChanged, this, [this](const QString& p) { selectionChanged(p); });
    // Clicked, unlike toggled, is not sent by setChecked, so only the user's click reloads the
    // file last selected.
    connect(prevFrame->CheckBoxPreview, &QCheckBox::clicked, this, [this] {
        loadPreview();
        prevFrame->PaintBox1->update();
    });
}

CPrevSaveDialog::CPrevSaveDialog(QWidget* parent, CAppProfile& profile) : CPrevOpenDialog(parent, profile) {
    // The base constructor has already set the dialog up for opening; this turns it to saving and
    // keeps the preview column.
    applyDialogOptions(*this, true);
}

void CPrevOpenDialog::setEnbPrev(bool v) {
    if (v == FenbPrev) return;
    FenbPrev = v;
    prevFrame->PaintBox1->setEnabled(v);
    prevFrame->LabelSize->setEnabled(v);
    prevFrame->LabelUpdateTime->setEnabled(v);
}

// Narrows FenbPrev step by step: the path must exist, have a valid time, not be a folder, and
// load. A folder passes the first two tests and is then switched off, so it shows a black picture
// and labels without values.
void CPrevOpenDialog::selectionChanged(const QString& path) {
    pathPrev = path.toStdString();
    const QFileInfo info(path);
    setEnbPrev(!path.isEmpty() && info.exists());
    if (FenbPrev) {
        const QDateTime t = info.lastModified().toLocalTime();
        setEnbPrev(t.isValid());
        if (!FenbPrev) return; // the labels and the picture keep what they show
        timePrev = t;
        setEnbPrev(!info.isDir());
    }
    // loadPreview blackens the picture itself when it fails, so only the path that skips it needs
    // the fill below.
    if (FenbPrev)
        setEnbPrev(loadPreview());
    else if (prevTC.isEnable())
        prevTC.fillAll(kPreviewBlack);
    updateLabels();
    prevFrame->PaintBox1->update();
}

// Answers whether the file could be read, not whether a picture was drawn. With the check box off
// the file is still loaded, so the labels can show its size while the picture stays black.
bool CPrevOpenDialog::loadPreview() {
    frmtPrev = getFileFormatType(pathPrev);
    std::unique_ptr<TMTC> thumb;
    sSize size{0, 0};
    bool ok = false;
    switch (frmtPrev) {
    case frmtQSI:
        ok = loadDocumentThumbnail(pathPrev, thumb, size) == 0;
        break;
    case frmtQES:
    case frmtQE3:
    case frmtQE4:
    case frmtQE5:
        ok = ReadEventFileHeader(pathPrev, thumb, size) == 0;
        break;
    case frmtBMP:
    case frmtJPEG:
    case frmtPNG:
    case frmtPSD: {
        // The braces of this case end the wait cursor's life with it, and without them the jump to
        // default would cross its initialisation and not compile.
        TWaitCursor wait;
        // Tried first for all four formats. It reports the size through its argument; the loader
        // by extension has no such output, so there the size comes from the picture.
        thumb = loadPsdImageEx(pathPrev, &size);
        if (!thumb) {
            thumb = loadImageByExt(pathPrev);
            if (thumb) size = thumb->FPSZ();
        }
        ok = thumb != nullptr;
        break;
    }
    default:
        break;
    }
    // After a failure imgSize keeps its old value; selectionChanged then switches the preview off,
    // so the labels do not show it.
    if (ok) imgSize = size;
    if (!prevTC.isEnable()) return ok;
    // The order matters: thumb is tested before it is dereferenced, and scaling runs only when the
    // user wants a preview. If any part fails the old picture is blackened.
    const bool drawn = ok && prevFrame->CheckBoxPreview->isChecked() && thumb &&
                       scaleTMTCToFit(prevTC, *thumb, true, kPreviewBlack);
    if (!drawn) prevTC.fillAll(kPreviewBlack);
    return ok;
}

void CPrevOpenDialog::updateLabels() {
    if (!FenbPrev) {
        prevFrame->LabelSize->setText(u8(kSizeNone));
        prevFrame->LabelUpdateTime->setText(u8(kTimeNone));
        return;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, kSizeFormat, imgSize.x, imgSize.y);
    prevFrame->LabelSize->setText(u8(buf));
    const QDate d = timePrev.date();
    const QTime t = timePrev.time();
    // Month, day, hour and minute are padded to two digits and the year to four, so 9:07 shows as
    // 09:07.
    std::snprintf(buf, sizeof buf, kTimeFormat, d.year(), d.month(), d.day(), t.hour(), t.minute());
    prevFrame->LabelUpdateTime->setText(u8(buf));
}

QCheckBox* CPrevOpenDialog::addOpenStoppedBox() {
    // A second call answers the same box. The frame is its parent and deletes it.
    if (!prevFrame->CheckBoxBottom) {
        auto* box = new QCheckBox(u8(kOpenStoppedText), prevFrame);
        box->setChecked(false);
        prevFrame->CheckBoxBottom = box;
        // Placed by hand because the frame may get no further resize event; the numbers must match
        // those in resizeEvent.
        box->setGeometry(0, prevFrame->height() - 23, kFrameWidth, 18);
        setTabOrder(prevFrame->CheckBoxPreview, box);
    }
    return prevFrame->CheckBoxBottom;
}

// Accepting and cancelling both end here, so the preview setting is kept even when no file is
// chosen.
void CPrevOpenDialog::done(int result) {
    FProfile.useFilePreview = prevFrame->CheckBoxPreview->isChecked();
    QFileDialog::done(result);
}

// ---- by kind ----

QStringList openFilterNameFilters(TOpenFilterType kind) {
    QStringList list;
    // The order of the entries is the order of the filter indexes callers pass in and get back.
    for (const auto& [description, patterns] : openFilterEntries(kind))
        list << nameFilter(description, patterns);
    return list;
}

std::unique_ptr<QFileDialog> CreateOpenFilterDialog(TOpenFilterType kind, QWidget* parent) {
    std::unique_ptr<QFileDialog> dlg;
    switch (openFilterDialogClass(kind)) {
    case odcPreviewOpen:
        dlg = std::make_unique<CPrevOpenDialog>(parent);
        break;
    case odcPreviewSave:
        dlg = std::make_unique<CPrevSaveDialog>(parent);
        break;
    case odcPlainOpen:
    case odcPlainSave:
        dlg = std::make_unique<QFileDialog>(parent);
        // Only the plain dialogs need this; the preview classes set their options in their
        // constructors.
        applyDialogOptions(*dlg, openFilterDialogClass(kind) == odcPlainSave);
        break;
    }
    dlg->setNameFilters(openFilterNameFilters(kind));
    std::string ext;
    GetOpenFilterDefExt(kind, ext);
    dlg->setDefaultSuffix(QString::fromStdString(ext));
    return dlg;
}

// On false, path, filterIndex and folder are left as the caller had them.
bool ExecOpenFilterDialog(std::string& path, TOpenFilterType kind, const std::string& initialName,
                          int32_t* filterIndex, std::string* folder, QWidget* parent) {
    std::unique_ptr<QFileDialog> dlg = CreateOpenFilterDialog(kind, parent);
    const bool save = isSaveFilterKind(kind);
    prepare(*dlg, kind, initialName, filterIndex, folder, save);
    if (save) {
        // A save dialog keeps the name's extension in step with the type.
        QFileDialog* d = dlg.get();
        // Replaces the suffix set at creation, since prepare may have chosen another filter; the
        // handler below repeats it whenever the user changes the type.
        matchDefaultSuffix(*d, kind);
        // The dialog is also the context object, so the connection ends with it and the captured
        // pointer cannot outlive it.
        QObject::connect(d, &QFileDialog::filterSelected, d, [d, kind] {
            matchDefaultSuffix(*d, kind);
            QLineEdit* box = fileNameBox(*d);
            if (!box) return;
            const int32_t index = currentFilterIndex(*d);
            const std::string name = QFileInfo(box->text()).fileName().toStdString();
            // With "pic.bmp" in the box, choosing a type with the extension ".png" turns it into
            // "pic.png". Only the file name is put back, without any folder typed before it.
            box->setText(QString::fromStdString(changeFileExt(name, saveFilterExt(kind, index))));
        });
    }
    if (dlg->exec() != QDialog::Accepted) return false;
    QString chosen = chosenPath(*dlg);
    if (chosen.isEmpty()) return false;
    // The user may have typed over the extension after choosing the type, so it is checked again
    // on the final path.
    if (save) chosen = withSaveExt(chosen, kind, currentFilterIndex(*dlg));
    if (!save) {
        const QFileInfo info(chosen);
        if (!info.exists() || info.isDir()) return false;
    }
    fillResults(*dlg, chosen, path, filterIndex, folder);
    return true;
}

bool ExecEventOpenDialog(std::string& path, bool& openStopped, const std::string& initialName,
                         int32_t* filterIndex, std::string* folder, QWidget* parent) {
    CPrevOpenDialog dlg(parent);
    dlg.setNameFilters(openFilterNameFilters(ofEventsR));
    dlg.setDefaultSuffix("vd4");
    QCheckBox* stopped = dlg.addOpenStoppedBox();
    prepare(dlg, ofEventsR, initialName, filterIndex, folder, false);
    if (dlg.exec() != QDialog::Accepted) return false;
    const QString chosen = chosenPath(dlg);
    if (chosen.isEmpty()) return false;
    // Written only after acceptance, so a cancelled dialog leaves the caller's value alone. The
    // box dies with the dialog at the end of this function.
    openStopped = stopped->isChecked();
    fillResults(dlg, chosen, path, filterIndex, folder);
    return true;
}

bool ExecEventSaveDialog(std::string& path, const std::string& initialName, int32_t* filterIndex,
                         std::string* folder, QWidget* parent) {
    CPrevSaveDialog dlg(parent);
    dlg.setNameFilters(openFilterNameFilters(ofEventsW));
    dlg.setDefaultSuffix("vd4");
    // The name is proposed without an extension; the dialog adds the default suffix to a name that
    // has none, so "scene" comes back as "scene.vd4".
    prepare(dlg, ofEventsW, initialName, filterIndex, folder, false);
    if (dlg.exec() != QDialog::Accepted) return false;
    const QString chosen = chosenPath(dlg);
    if (chosen.isEmpty()) return false;
    fillResults(dlg, chosen, path, filterIndex, folder);
    return true;
}

// Tries the current file's folder, then the document's, then the pictures folder, then home. With
// current "/a/x.png", no folder "/a" and the document name "doc", both names are passed over and
// the pictures folder is used if it exists.
std::string saveDialogFolder(const std::string& current, const std::string& documentName) {
    // Only a full path says where the document lives; a bare name would
    // resolve against the program's working folder.
    for (const std::string* p : {&current, &documentName}) {
        if (p->empty() || p->front() != '/') continue;
        const QFileInfo info(QString::fromStdString(*p));
        if (info.absoluteDir().exists()) return folderOf(info.absoluteFilePath());
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures.toStdString() + "/";
    return QDir::homePath().toStdString() + "/";
}
