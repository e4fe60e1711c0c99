// Every way a document comes into the program ends here: one open operation
// that picks the reader by the file name's extension, the event-file open
// for replay, the new-document command, and closing and saving the active
// document. Each reader fills a freshly made document window; a failed read
// closes that window again, so no half-built document stays behind.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QApplication>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/Main.h"
#include "app/MainForm.h"
#include "app/mainCommands.h"
#include "app/newPaperDlg.h"
#include "dialogs/DlgEventReport.h"
#include "dialogs/DlgScanSource.h"
#include "document/docHeader.h"
#include "document/kmbFile.h"
#include "document/psdLoad.h"
#include "document/qsiFile.h"
#include "events/evntMngr.h"
#include "events/renderOut.h"
#include "image/dibSection.h"
#include "image/scanImage.h"
#include "image/vorsaWrap.h"
#include "paint/Stroke.h"
#include "platform/Clock.h"
#include "platform/FileStream.h"
#include "platform/UiServices.h"
#include "platform/qt/Clipboard.h"
#include "platform/qt/SaneScanner.h"
#include "platform/qt/fileDialogs.h"
#include "platform/qt/msgBox.h"
#include "platform/vorsa/decodedImage.h"
#include "platform/vorsa/vorsa.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/DrawWinHost.h"

namespace {

// A document window becomes the active one as it is made, before its
// document is there, and the palette binds only to a ready document; its
// panes read the window while the file was still being read, when they hold
// their commands back. Once the document is ready the palette takes it and
// the panes read it again, so that the layer and ruler panes show and edit
// it without waiting for another activation.
// The palette is the one the document windows serve (and leave when they
// go), so a window freed later never stays bound.
void bindPaletteTo(TMainForm& form, TDrawWindow* w) {
    if (!form.toolForm() || !w || w != form.AC() || !w->paper || !w->paper->isReady()) return;
    IDrawWinPalette& palette = drawWinPalette();
    if (palette.window() != w) palette.SetWindow(w);
    form.refreshPanes(paneLayers | paneMasks | paneRulers | paneNavigator);
}

// Frees a document window that never became a document.
void discardWindow(TDrawWindow* w) {
    if (!w) return;
    if (QMdiSubWindow* f = w->frame()) {
        f->setWidget(nullptr);
        delete w;
        delete f;
    } else {
        delete w;
    }
}

bool isFlatImageKind(frmtType kind) {
    return kind == frmtBMP || kind == frmtJPEG || kind == frmtPNG;
}

const char* kindName(frmtType kind) {
    switch (kind) {
    case frmtBMP:
        return "BMP";
    case frmtJPEG:
        return "JPEG";
    case frmtPNG:
        return "PNG";
    case frmtPSD:
        return "Photoshop";
    case frmtQSI:
        return "Fennomar ZUL";
    default:
        return "?";
    }
}

// The kind of picture the first bytes of a file announce; frmtUnknown when
// none of ours.
frmtType sniffKind(const unsigned char* b, size_t n) {
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return frmtPNG;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return frmtJPEG;
    if (n >= 4 && std::memcmp(b, "8BPS", 4) == 0) return frmtPSD;
    if (n >= 4 && (std::memcmp(b, "QPIM", 4) == 0 || std::memcmp(b, "MIPQ", 4) == 0)) return frmtQSI;
    if (n >= 2 && b[0] == 'B' && b[1] == 'M') return frmtBMP;
    return frmtUnknown;
}

// The width and height a picture's head declares, for the kinds whose head
// says it; false when the bytes do not hold them.
bool declaredPictureSize(frmtType kind, const unsigned char* b, size_t n, int64_t& w, int64_t& h) {
    auto be16 = [b](size_t at) { return int64_t(b[at]) << 8 | b[at + 1]; };
    auto be32 = [b](size_t at) {
        return int64_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
                       b[at + 3]);
    };
    auto le32s = [b](size_t at) {
        return int64_t(int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                               uint32_t(b[at + 3]) << 24));
    };
    switch (kind) {
    case frmtPNG:
        // The header chunk comes first: its width and height, big-endian.
        if (n < 24 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
        w = be32(16);
        h = be32(20);
        return true;
    case frmtPSD:
        if (n < 22) return false;
        h = be32(14);
        w = be32(18);
        return true;
    case frmtQSI:
        // The document block comes first: its width and height follow the
        // block's tag and size.
        if (n < 16 || std::memcmp(b, "QPIM", 4) != 0) return false;
        w = le32s(8);
        h = le32s(12);
        return true;
    case frmtBMP: {
        if (n < 26) return false;
        const int64_t infoSize = le32s(14);
        if (infoSize == 12) {
            w = int64_t(b[18]) | int64_t(b[19]) << 8;
            h = int64_t(b[20]) | int64_t(b[21]) << 8;
        } else {
            w = le32s(18);
            // Negative for rows stored top-down.
            h = std::abs(le32s(22));
        }
        return true;
    }
    case frmtJPEG:
        // Markers up to the frame head; each states its own length.
        for (size_t at = 2; at + 4 <= n;) {
            if (b[at] != 0xFF) return false;
            const unsigned char m = b[at + 1];
            if (m == 0xFF) {
                ++at;
                continue;
            }
            if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
                at += 2;
                continue;
            }
            const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
            if (frame) {
                if (at + 9 > n) return false;
                h = be16(at + 5);
                w = be16(at + 7);
                return true;
            }
            if (m == 0xD9 || m == 0xDA) return false;
            at += 2 + size_t(be16(at + 2));
        }
        return false;
    default:
        return false;
    }
}

// Whether the picture readers refuse a picture of w x h for its size alone
// (its sides or its pixels beyond what may be read).
bool pictureTooLarge(int64_t w, int64_t h) {
    return w > 0 && h > 0 && checkImageSize(w, h) != VDLLERR_NOTHING;
}

// The words for a picture refused for its size, the same from every reader.
std::string tooLargeText(int64_t w, int64_t h) {
    return "画像が大きすぎるため、読み込むことができません (" + std::to_string(w) + " x " +
           std::to_string(h) + " ピクセル)";
}

// The first bytes of a file (up to a JPEG's markers ahead of its frame
// head); empty when it cannot be read, with why set.
std::vector<unsigned char> fileHead(const std::string& path, TFileOpenError& why) {
    std::vector<unsigned char> head(64 * 1024);
    const std::unique_ptr<TFileStream> f = createFileStream(path, fmOpenRead | fmShareDenyWrite, &why);
    if (!f) return {};
    head.resize(size_t(std::max<int64_t>(f->Read(head.data(), int64_t(head.size())), 0)));
    return head;
}

// Why a picture the reader refused could not be opened, in the user's
// words: a picture larger than may be read is named as such; otherwise the
// file's head tells a damaged file of the named kind from a file of another
// kind under that extension.
std::string imageOpenFailure(const std::string& path, frmtType kind) {
    TFileOpenError why = foeNone;
    const std::vector<unsigned char> head = fileHead(path, why);
    if (why != foeNone) return fileOpenErrorText(why);
    const size_t n = head.size();
    if (n == 0) return "ファイルが空です";
    const frmtType inside = sniffKind(head.data(), n);
    int64_t w = 0, h = 0;
    if (inside == kind && declaredPictureSize(inside, head.data(), n, w, h) && pictureTooLarge(w, h))
        return tooLargeText(w, h);
    if (inside == kind) return std::string(kindName(kind)) + " のデータが壊れているか、途中で切れています";
    if (inside != frmtUnknown)
        return std::string("中身は ") + kindName(inside) + " のファイルで、拡張子の " + kindName(kind) +
               " ではありません";
    return std::string(kindName(kind)) + " 形式のファイルではありません";
}

// The merged picture in a flat format, by that format's own writer. A hidden
// canvas leaves transparency in the merged picture: the file shows it over
// the canvas colour, as the screen does.
bool writeFlatPicture(TPaper& paper, const std::string& path, frmtType kind) {
    TMergeStopGuard hold(paper, false);
    paper.makeMergedImage();
    const TMTC* merged = paper.VRAM();
    if (!merged || !merged->isEnable()) return false;
    std::unique_ptr<TMTC> flat;
    const TMTC* src = merged;
    if (!paper.isCanvasColorVisible()) {
        flat = std::make_unique<TMTC>(*merged);
        if (!flat->isEnable()) return false;
        flat->convert32to24(paper.canvasColor() | 0xFF000000u);
        src = flat.get();
    }
    const int32_t dpi = paper.paperDPI();
    if (kind == frmtBMP) return saveBitmap(*src, path, dpi);
    BITMAPINFOHEADER header{};
    uint8_t* bits = nullptr;
    const sBox all{0, 0, int32_t(src->m_dwWidth), int32_t(src->m_dwHeight)};
    if (!makeBMP32(*src, dpi, all, header, bits)) return false;
    VDllErr err = VDLLERR_NOTHING;
    if (kind == frmtPNG) {
        err = pngSaveImage(path, &header, bits);
    } else {
        const int32_t q = appProfile().jpegQuality;
        VDllJpegParam param{q >= 1 && q <= 100 ? q : kDefaultJpegQuality, 0, {0, 0}};
        err = jpegSaveImage(path, &header, bits, &param);
    }
    std::free(bits);
    return err == VDLLERR_NOTHING;
}

} // namespace

bool checkFileExists(const std::string& path, bool showMessage) {
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec)) return true;
    if (showMessage) showWarning("ファイルが見つかりません\r    path = " + path);
    return false;
}

// ---- the plain dialogs ----

bool TMainFormDialogs::showEventReport(const TEventReportParam& report) {
    return showEventReportDialog(report, QApplication::activeWindow());
}

void TMainForm::showEventReport(const TEventReportParam& report) {
    if (!m_dialogs->showEventReport(report)) IDrawWinHost::showEventReport(report);
}

bool TMainFormDialogs::showNewDocumentDialog(TNewPaperRecord& rec) {
    TNewPaperParams p;
    p.fileName = rec.name;
    if (!::showNewDocumentDialog(p, nullptr)) return false;
    rec.name = p.fileName;
    rec.width = p.width;
    rec.height = p.height;
    rec.dpi = p.resolution;
    rec.transparent = p.transparent;
    return true;
}

std::string TMainFormDialogs::execOpenImageDialog(int32_t& filterIndex, const std::string& folder) {
    std::string path, dir = folder;
    if (!ExecOpenFilterDialog(path, ofAllImagesR, "", &filterIndex, &dir)) return "";
    return path;
}

std::string TMainFormDialogs::execEventOpenDialog(int32_t& filterIndex, const std::string& folder,
                                                  bool& openPaused) {
    std::string path, dir = folder;
    openPaused = false;
    if (!ExecEventOpenDialog(path, openPaused, "", &filterIndex, &dir)) return "";
    return path;
}

std::string TMainFormDialogs::execSaveDialog(const TPaper& paper, const std::string& current) {
    // The native type comes first, so the proposed name is the document's
    // own with the native extension: beside a picture it was opened from,
    // never over it.
    std::string folder = saveDialogFolder(current, paper.fileName());
    int32_t index = 1;
    std::string path;
    if (!ExecOpenFilterDialog(path, ofAllImagesW, current.empty() ? paper.fileName() : current, &index,
                              &folder))
        return "";
    return path;
}

// ---- the host's save road ----

std::string TMainForm::askSaveAsPath(const TPaper& paper, const std::string& current) {
    const std::string path = m_dialogs->execSaveDialog(paper, current);
    if (path.empty() || !isFlatImageKind(getFileFormatType(path))) return path;
    // A flat picture keeps one merged image: the user hears so once, here.
    if (askConfirmation(path + "\rには全てのレイヤーを統合した画像を保存します。\r"
                               "レイヤーやマスクは保存されません。よろしいですか?",
                        mbOKCancel) != mrOk)
        return "";
    return path;
}

bool TMainForm::writeDocument(TPaper& paper, const std::string& path) {
    // The format follows the extension: the native document, or a flat
    // picture by its own writer. Every writer goes through a temporary file
    // beside the target, so a failure leaves the old file as it was.
    const frmtType kind = getFileFormatType(path);
    if (isFlatImageKind(kind)) return writeFlatPicture(paper, path, kind);
    if (kind != frmtQSI) return false; // nothing we write; never native bytes under another name
    return saveDocumentFile(paper, path) == 0;
}

// ---- opening ----

namespace {
constexpr const char* kEventFileRefusedText = "イベントファイルとして開くことができません";
} // namespace

TDrawWindow* TMainForm::openFile(const std::string& path) {
    if (!checkFileExists(path, true) || !canAcceptOpenFile()) {
        if (renderMode && AC()) AC()->close();
        return nullptr;
    }
    if (TDrawWindow* open = findDrawWindow(path)) {
        addRecentFile(path);
        if (QMdiSubWindow* f = open->frame()) m_area->setActiveSubWindow(f);
        if (!open->isModified()) return open;
        if (askConfirmation(path + "\rに加えられた変更を破棄して再読込していいですか?", mbYesNo) != mrYes)
            return open;
        open->setModified(false);
        discardWindow(open);
    }
    TWaitCursor wait;
    const frmtType kind = getFileFormatType(path);
    TDrawWindow* w = nullptr;
    switch (kind) {
    case frmtKMB:
        w = openKmbFile(path);
        break;
    case frmtKME:
        w = openKmeFile(path);
        break;
    case frmtQSI:
        w = openNativeFile(path);
        break;
    case frmtQES:
    case frmtQE3:
    case frmtQE4:
    case frmtQE5:
        w = openEventFile(path, false);
        break;
    case frmtBMP:
    case frmtJPEG:
    case frmtPNG:
        w = openImageFile(path);
        break;
    case frmtPSD:
        w = openPsdFile(path);
        break;
    default:
        showWarning(path + " は未対応の形式です");
        break;
    }
    if (w) {
        // A native document read only in part keeps no path: saving it then
        // asks where to go instead of replacing the good file. Nor does a
        // played event file: Save writes a document, never over the events.
        const bool partial = kind == frmtQSI && w->paper->fileName().empty();
        const bool events = kind == frmtKME || (kind >= frmtQES && kind <= frmtQE5);
        // Only a native document keeps its path for Save: a picture opened
        // from a flat or foreign format would be overwritten with bytes of
        // another format. Its name stays, for the caption and the proposal.
        if (kind == frmtQSI && !partial)
            w->filePath = path;
        else if (!events && kind != frmtKMB)
            w->filePath.clear();
        if (!partial) w->paper->setFileName(path);
        w->updateCaption(false);
        if (!w->m_eventPlaying) w->paper->startPaintModeQS5();
        addRecentFile(path);
        w->UpdateControls();
        bindPaletteTo(*this, w);
    }
    return w;
}

namespace {

// Every layered reader refuses a file whose layers would claim more memory
// than a document may with the same code, after saying so itself.
static_assert(int32_t(BLK_MEMORY_BUDGET) == int32_t(PSD_ERR_MEMORY_BUDGET) &&
              int32_t(BLK_MEMORY_BUDGET) == int32_t(KMB_ERR_MEMORY_BUDGET));

// What the user hears when a layered document reader refused path with err,
// or nothing when the reader has said it already. A document larger than
// any document may be is named as the picture readers name it.
std::string documentOpenFailure(const std::string& path, int32_t err) {
    if (err == BLK_MEMORY_BUDGET) return {};
    const frmtType kind = getFileFormatType(path);
    if (kind == frmtPSD || kind == frmtQSI) {
        TFileOpenError why = foeNone;
        const std::vector<unsigned char> head = fileHead(path, why);
        int64_t w = 0, h = 0;
        if (sniffKind(head.data(), head.size()) == kind &&
            declaredPictureSize(kind, head.data(), head.size(), w, h) &&
            (w > DOC_MAX_SIDE || h > DOC_MAX_SIDE))
            return path + "\rを開くことができません\r" + tooLargeText(w, h);
    }
    return path + "\rのオープンに失敗しました  (err=" + std::to_string(err) + ")";
}

} // namespace

template <class Read> TDrawWindow* TMainForm::openDocumentWith(const std::string& path, Read read) {
    TDrawWindow* w = CreateMDIChild("");
    if (!w) return nullptr;
    w->FLoadingFromFile = true;
    const int32_t err = read(*w);
    if (err != 0) {
        const std::string text = documentOpenFailure(path, err);
        if (!text.empty()) showWarning(text);
        discardWindow(w);
        return nullptr;
    }
    w->paper->makeMergedImage();
    afterLoadFile(*w);
    w->paper->startPaintModeQS5();
    w->FLoadingFromFile = false;
    w->setModified(false);
    return w;
}

void TMainForm::afterLoadFile(TDrawWindow& w) {
    w.afterLoadFile();
}

TDrawWindow* TMainForm::openNativeFile(const std::string& path) {
    return openDocumentWith(path, [&](TDrawWindow& w) {
        TPaper& P = *w.paper;
        if (CEventMngr* r = P.recorder()) r->stopRecording();
        int32_t blockCode = 0;
        const int32_t err = loadDocumentFile(P, path, &blockCode);
        if (err == 0) {
            P.ungroupAllLayers();
            P.disposeUndoAll();
        }
        return err;
    });
}

TDrawWindow* TMainForm::openPsdFile(const std::string& path) {
    return openDocumentWith(path, [&](TDrawWindow& w) { return int32_t(loadPsdFile(path, *w.paper)); });
}

TDrawWindow* TMainForm::openKmbFile(const std::string& path) {
    char magic[4] = {};
    {
        TFileOpenError why = foeNone;
        const std::unique_ptr<TFileStream> f = createFileStream(path, fmOpenRead | fmShareDenyWrite, &why);
        if (!f) {
            showWarning(path + "\rを開くことができません\r" + fileOpenErrorText(why));
            return nullptr;
        }
        if (f->Read(magic, 4) != 4) {
            showWarning(path + "\rを開くことができません\rファイルが短すぎるか、読むことができません");
            return nullptr;
        }
    }
    const std::string m(magic, 4);
    if (m != "KMB " && m != "KMB2") {
        showWarning("未知の形式です");
        return nullptr;
    }
    bool read = false;
    TDrawWindow* w = openDocumentWith(path, [&](TDrawWindow& win) {
        SKmbLoad out;
        const int32_t r = loadKmbFile(*win.paper, path, out);
        // A refusal for memory was reported by the reader.
        if (r == KMB_ERR_MEMORY_BUDGET) return r;
        if (r != KMB_OK) return int32_t(1);
        read = true;
        return int32_t(0);
    });
    if (w && read) {
        showWarning("Qs1.1 のイベントに追記することは出来ません\rイベントデータは無視されます...");
        if (CEventMngr* r = w->paper->recorder()) r->stopRecording();
    }
    return w;
}

TDrawWindow* TMainForm::openImageFile(const std::string& path) {
    TDrawWindow* w = CreateMDIChild("");
    if (!w) return nullptr;
    w->FLoadingFromFile = true;
    if (!w->openPictureFile(path)) {
        discardWindow(w);
        showWarning(path + "\rを開くことができません\r" + imageOpenFailure(path, getFileFormatType(path)));
        return nullptr;
    }
    w->FLoadingFromFile = false;
    w->setModified(false);
    return w;
}

bool TMainForm::newFromClipboard() {
    std::unique_ptr<TMTC> img = clipPasteImage(this);
    if (!img || !img->isEnable()) return false;
    TDrawWindow* w = CreateMDIChild("");
    if (!w) return false;
    const std::string name = appProfile().UseDateFileName
                                 ? makeDefaultDocumentName()
                                 : "PASTE" + std::to_string(++untitledDocumentCounter());
    // The clipboard's layer attributes and the box its copy showed come
    // along; the picture is the recording's first event.
    if (!w->attachFile("", *img, 0, true, true, name)) {
        discardWindow(w);
        return false;
    }
    bindPaletteTo(*this, w);
    return true;
}

std::unique_ptr<TTC> acquireScannerImage(QWidget* owner) {
    IScannerService& service = scannerService();
    std::string name;
    bool color = true;
    if (!chooseScanSource(service.devices(), name, color, owner)) return nullptr;
    std::unique_ptr<IScannerDevice> device = service.open(name);
    if (!device) return nullptr;
    device->setColorMode(color);
    std::unique_ptr<TTC> image;
    readScan(*device, image);
    device->cancel();
    return image;
}

bool TMainForm::newDocumentFromScanner() {
    std::unique_ptr<TTC> img = acquireScannerImage(this);
    if (!img || !img->isEnable()) return false;
    TDrawWindow* w = CreateMDIChild("");
    if (!w) return false;
    if (!w->attachFile("", *img, 0, false, false)) {
        discardWindow(w);
        return false;
    }
    return true;
}

TDrawWindow* TMainForm::openKmeFile(const std::string& path) {
    TDrawWindow* w = CreateMDIChild("");
    if (!w) {
        showWarning("新規ウインドウの作成に失敗しました");
        return nullptr;
    }
    w->FLoadingFromFile = true;
    if (!m_playback->openKME(*w, path, int32_t(drawWindows().size()))) {
        discardWindow(w);
        showWarning(kEventFileRefusedText);
        return nullptr;
    }
    m_thenColor = GetStroke()->m_drawColor;
    w->FLoadingFromFile = false;
    UpdateEnable(true);
    return w;
}

bool TNoEventPlayback::openQES(TDrawWindow&, const std::string&) {
    showWarning(kEventFileRefusedText);
    return false;
}

TDrawWindow* TMainForm::openEventFile(const std::string& path, bool paused) {
    TDrawWindow* w = CreateMDIChild("");
    if (!w) {
        showWarning("新規ウインドウの作成に失敗しました");
        return nullptr;
    }
    w->FLoadingFromFile = true;
    if (!m_playback->openQES(*w, path)) {
        // The player has said why.
        discardWindow(w);
        return nullptr;
    }
    m_thenColor = GetStroke()->m_drawColor;
    if (paused) m_playback->pause(*w);
    w->FLoadingFromFile = false;
    UpdateEnable(true);
    return w;
}

bool TMainForm::openEventDialog() {
    if (!canAcceptOpenFile()) return false;
    CAppProfile& prf = appProfile();
    bool paused = false;
    const std::string folder = (prf.FileIODir & 2) ? prf.eventPath : prf.loadPath;
    const std::string path = m_dialogs->execEventOpenDialog(prf.eventLoadExtIdx, folder, paused);
    if (path.empty() || !checkFileExists(path, true)) return false;
    TDrawWindow* w = nullptr;
    const frmtType kind = getFileFormatType(path);
    if (kind == frmtKME)
        w = openKmeFile(path);
    else if (kind >= frmtQES && kind <= frmtQE5)
        w = openEventFile(path, paused);
    if (!w) {
        // An event file that was tried has said why it did not open.
        if (kind != frmtKME && (kind < frmtQES || kind > frmtQE5)) showWarning(kEventFileRefusedText);
        return false;
    }
    updateEventPlayCaption(w, appClock().now(), 100, 0);
    return true;
}

bool TMainForm::openFileDialog() {
    CAppProfile& prf = appProfile();
    const std::string path = m_dialogs->execOpenImageDialog(prf.pictLoadExtIdx, prf.loadPath);
    return !path.empty() && openFile(path) != nullptr;
}

// ---- creating ----

bool TMainForm::newFileDialog(bool ask) {
    TNewPaperRecord rec;
    rec.name = makeDefaultDocumentName();
    const std::string defaultName = rec.name;
    if (ask && !m_dialogs->showNewDocumentDialog(rec)) return false;
    if (rec.name.empty()) rec.name = defaultName;
    return createNewPaper(rec.width, rec.height, rec.name, rec.transparent, rec.dpi);
}

bool TMainForm::createNewPaper(int32_t width, int32_t height, const std::string& name, bool transparent,
                               int32_t dpi) {
    TDrawWindow* w = CreateMDIChild("");
    if (!w) {
        showWarning("新規ウインドウの作成に失敗しました");
        return false;
    }
    TPaper& P = *w->paper;
    P.startPaintModeQS5();
    if (!P.eventEditCreate(name, P.getActiveFlow(), width, height, dpi, transparent, transparent)) {
        // The document's own failure was reported; no empty window stays.
        discardWindow(w);
        return false;
    }
    P.setInitialtRuler(TPaper::kCreateRulerVersion);
    P.EventLayerActive(P.getActiveFlow(), 0);
    P.makeMergedImage();
    w->MoveToCenter();
    w->updateCaption(false);
    w->formSizeCorrect(true, false);
    w->ZoomAuto(false, false, false);
    w->resetScrollBars();
    w->SetThreadViewIndex();
    w->UpdateAll();
    w->update();
    bindPaletteTo(*this, w);
    return true;
}

// ---- closing and saving ----

bool TMainForm::closeActiveDocument() {
    TDrawWindow* w = AC();
    if (!w) return false;
    if (QMdiSubWindow* f = w->frame())
        f->close();
    else
        w->close();
    return true;
}

bool TMainForm::saveActiveDocument() {
    TDrawWindow* w = AC();
    if (!w) return false;
    if (w->isStrokingNow() || w->FLoadingFromFile || w->FSavingToFile) return true;
    if (!w->hasFileName()) return w->doSaveAs();
    const CAppProfile& prf = appProfile();
    if (!prf.silentFileIO &&
        askConfirmation("上書き保存してよろしいですか？\r    path = " + w->filePath, mbYesNo) != mrYes)
        return true;
    if (!w->savePaper(w->filePath, false)) {
        // Where and why, in the words Save As uses.
        showWarning(saveFailedText(w->filePath));
        return false;
    }
    const std::string done = "上書き保存しました (" + w->filePath + ")";
    if (prf.silentFileIO)
        outputStatusText(done, stiHint);
    else
        showInformation(done);
    w->updateCaption(false);
    return true;
}
