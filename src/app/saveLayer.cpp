// Layer pictures: the user keeps one layer as a file of its own, with its
// transparency, so that it can be opened again or used elsewhere.
#include "app/saveLayer.h"

#include <QImage>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

#include "app/MainForm.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "image/vtc.h"
#include "platform/UiServices.h"
#include "platform/qt/fileDialogs.h"
#include "view/DrawWin.h"

namespace {

std::string lowerExt(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot);
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// An RGBA PNG of the picture; QImage's ARGB32 is the same B, G, R, A bytes
// in memory and is written unpremultiplied, so alpha and the colour under
// it come back as stored. QSaveFile writes beside the target and renames.
bool writePng32(const TMTC& pic, const std::string& path, int32_t dpi) {
    const int32_t w = pic.m_dwWidth, h = pic.m_dwHeight;
    QImage img(w, h, QImage::Format_ARGB32);
    if (img.isNull()) return false;
    for (int32_t y = 0; y < h; ++y) std::memcpy(img.scanLine(y), pic.seek(0, y), size_t(w) * 4);
    if (dpi > 0) {
        const int dpm = int(double(dpi) / 0.0254 + 0.5);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
    }
    QSaveFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (!img.save(&f, "PNG")) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace

std::unique_ptr<TMTC> makeLayerPicture(const TPaper& paper, int32_t idx) {
    if (idx < 0) idx = paper.ActiveLayer();
    const CLayerData* l = paper.getLayerData(idx);
    if (!l || (l->LayerType() != ltRaster && l->LayerType() != ltText)) return nullptr;
    // A text layer's pixels are its rendered text, laid on the paper.
    std::unique_ptr<CLayerData> raster;
    if (l->LayerType() == ltText) {
        raster = l->getRasterizeLayer();
        if (!raster) return nullptr;
        l = raster.get();
    }
    const CBlockVMTC* img = l->getMipmapImage(0);
    const sSize size = paper.paperSize();
    if (!img || size.x <= 0 || size.y <= 0) return nullptr;
    std::unique_ptr<TMTC> pic;
    try {
        pic = std::make_unique<TMTC>(size.x, size.y);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!pic->isEnable()) return nullptr;
    // Where the layer image does not reach, the layers' own background.
    const sSize have = img->imageSize;
    for (int32_t y = 0; y < size.y; ++y) {
        sBGRA* d = pic->pixelAt(0, y);
        const int32_t sy = y + l->viewPos.y;
        for (int32_t x = 0; x < size.x; ++x) {
            const int32_t sx = x + l->viewPos.x;
            d[x].all = sx >= 0 && sy >= 0 && sx < have.x && sy < have.y ? img->getColor(sx, sy) : 0x00FFFFFFu;
        }
    }
    return pic;
}

bool saveLayer(TDrawWindow& w, const std::string& path, int32_t idx) {
    if (!w.paper || path.empty() || !w.canChangeView()) return false;
    const std::string ext = lowerExt(path);
    if (ext != ".bmp" && ext != ".png") return false;
    const std::unique_ptr<TMTC> pic = makeLayerPicture(*w.paper, idx);
    if (!pic) return false;
    w.FSavingToFile = true;
    const int32_t dpi = w.paper->paperDPI();
    const bool ok = ext == ".bmp" ? saveBitmap32(*pic, path, dpi) : writePng32(*pic, path, dpi);
    w.FSavingToFile = false;
    return ok;
}

bool saveLayer(TDrawWindow& w, int32_t idx, IMainFormDialogs& dialogs) {
    if (!w.paper) return false;
    if (idx < 0) idx = w.paper->ActiveLayer();
    const CLayerData* l = w.paper->getLayerData(idx);
    if (!l) return false;
    const std::string path = dialogs.execSaveLayerDialog(*w.paper, w.filePath, l->title);
    if (path.empty()) return false;
    if (saveLayer(w, path, idx)) return true;
    showWarning(saveFailedText(path));
    return false;
}

std::string autoBmpPath(const std::string& documentPath) {
    if (documentPath.empty()) return "";
    std::filesystem::path p(documentPath);
    if (!p.has_filename()) return "";
    p.replace_extension(".bmp");
    return p.string();
}

bool saveAutoBmp(TDrawWindow& w) {
    if (!w.paper || !w.canChangeView()) return false;
    const std::string path = autoBmpPath(w.filePath);
    // A document that is itself that picture is never written over.
    if (path.empty() || path == w.filePath) return false;
    TPaper& P = *w.paper;
    w.FSavingToFile = true;
    bool ok = false;
    {
        TMergeStopGuard hold(P, false);
        P.makeMergedImage();
        const TMTC* merged = P.VRAM();
        ok = merged && merged->isEnable() && saveBitmap(*merged, path, P.paperDPI());
    }
    w.FSavingToFile = false;
    return ok;
}

// ---- the dialog ----

std::string TMainFormDialogs::execSaveLayerDialog(const TPaper& paper, const std::string& current,
                                                  const std::string& layerName) {
    std::string folder = saveDialogFolder(current, paper.fileName());
    int32_t index = 1;
    std::string path;
    if (!ExecOpenFilterDialog(path, ofLayerImagesW, layerName, &index, &folder)) return "";
    return path;
}
