// File > レイヤーを保存: the active layer written as a picture of its own
// (32-bit BMP or RGBA PNG) that opens again to the layer's pixels, byte for
// byte, alpha included; and the merged picture written beside a document.
#include "document/Paper.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMdiArea>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/MainForm.h"
#include "app/mainActions.h"
#include "app/saveLayer.h"
#include "document/Layer.h"
#include "document/mask2.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "image/vtc.h"
#include "mainWindowTest.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t W = 40, H = 30;

// Answers the layer dialog from the test.
struct LayerDialogs : NoDialogs {
    std::string answer, shownName;
    int asked = 0;
    std::string execSaveLayerDialog(const TPaper&, const std::string&, const std::string& name) override {
        ++asked;
        shownName = name;
        return answer;
    }
};

class SaveLayerTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        form = std::make_unique<TMainForm>(&layerDialogs, &player);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        ASSERT_TRUE(form->createNewPaper(W, H, "layers", true, 72));
        w = form->AC();
        ASSERT_NE(w, nullptr);
        settle(w);
    }
    TPaper& paper() { return *w->paper; }
    void activateAgain() {
        QCoreApplication::processEvents();
        form->mdiArea()->setActiveSubWindow(w->frame());
        settle(w);
    }
    // An opaque block and a half-transparent one on a second layer, the rest
    // of it left untouched (transparent).
    void paint() {
        ASSERT_TRUE(w->createLayer(LM_STD));
        ASSERT_TRUE(paper().eventSelectRect(nullptr, 0, sFPos{2, 3}, sFPos{20, 15}, matNew, true));
        ASSERT_TRUE(paper().eventFillAll(nullptr, 1, 0xFF2040A0u, true, true));
        ASSERT_TRUE(w->doDeselectAll());
        settle(w);
        // Half-transparent pixels, put straight into the layer: the picture
        // reads the layer's bytes, whatever drew them.
        CLayerData& l = *paper().getLayerData(1);
        for (int32_t y = 10; y < 28; ++y)
            for (int32_t x = 15; x < 35; ++x)
                l.imageTC->setPixel(x + l.viewPos.x, y + l.viewPos.y, 0x80C03020u);
    }
    LayerDialogs layerDialogs;
    TDrawWindow* w = nullptr;
};

// The layer's pixels over the paper, read naively pixel by pixel.
std::vector<uint32_t> naiveLayer(const TPaper& p, int32_t idx) {
    const CLayerData& l = *p.getLayerData(idx);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < p.paperSize().y; ++y)
        for (int32_t x = 0; x < p.paperSize().x; ++x)
            out.push_back(l.imageTC->getColor2(x + l.viewPos.x, y + l.viewPos.y));
    return out;
}

TEST_F(SaveLayerTest, TheMenuCommandWritesTheActiveLayerThatOpensAgainByteForByte) {
    paint();
    const std::vector<uint32_t> want = naiveLayer(paper(), 1);
    // Half-transparent and untouched pixels both take part.
    ASSERT_EQ(want[size_t(12 * W + 17)] >> 24, 0x80u);
    ASSERT_EQ(want[size_t(29 * W + 0)] >> 24, 0u);
    for (const char* ext : {".bmp", ".png"}) {
        const std::string path = dir.file(std::string("layer") + ext);
        layerDialogs.answer = path;
        form->UpdateEnable(true);
        QAction* a = form->action(ActLyrSaveAs);
        ASSERT_TRUE(a->isEnabled()) << ext;
        a->trigger();
        ASSERT_TRUE(std::filesystem::exists(path)) << ext;
        EXPECT_EQ(layerDialogs.shownName, paper().getLayerData(1)->title);

        TDrawWindow* v = form->openFile(path);
        ASSERT_NE(v, nullptr) << ext;
        settle(v);
        ASSERT_EQ(v->paper->paperSize(), paper().paperSize());
        EXPECT_EQ(naiveLayer(*v->paper, v->paper->ActiveLayer()), want) << ext;
        v->close();
        activateAgain();
    }
}

// A cancelled dialog, a kind the command does not write and a layer-set
// marker write nothing and say so.
TEST_F(SaveLayerTest, NothingIsWrittenForCancelAForeignKindOrASetMarker) {
    paint();
    layerDialogs.answer.clear();
    EXPECT_FALSE(saveLayer(*w, -1, layerDialogs));
    EXPECT_EQ(layerDialogs.asked, 1);

    const std::string jpg = dir.file("layer.jpg");
    EXPECT_FALSE(saveLayer(*w, jpg, -1));
    EXPECT_FALSE(std::filesystem::exists(jpg));

    ASSERT_TRUE(w->doLayersetCreate(false));
    const int32_t marker = paper().ActiveLayer();
    ASSERT_NE(paper().getLayerData(marker)->LayerType(), ltRaster);
    EXPECT_EQ(makeLayerPicture(paper(), marker), nullptr);
    EXPECT_FALSE(saveLayer(*w, dir.file("set.bmp"), marker));
    EXPECT_FALSE(std::filesystem::exists(dir.file("set.bmp")));
}

TEST_F(SaveLayerTest, TheAutomaticBitmapIsTheMergedPictureBesideTheDocument) {
    paint();
    EXPECT_FALSE(saveAutoBmp(*w)) << "a document without a file has no place";
    w->filePath = dir.file("doc.qsi");
    ASSERT_TRUE(saveAutoBmp(*w));
    const std::string bmp = dir.file("doc.bmp");
    ASSERT_EQ(autoBmpPath(w->filePath), bmp);
    const QImage back(QString::fromStdString(bmp), "BMP");
    ASSERT_EQ(back.width(), W);
    ASSERT_EQ(back.height(), H);
    const TMTC& merged = *paper().VRAM();
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            ASSERT_EQ(back.pixel(x, y) & 0xFFFFFFu, merged.getColor(x, y) & 0xFFFFFFu) << x << "," << y;
    w->filePath = dir.file("pic.bmp");
    EXPECT_FALSE(saveAutoBmp(*w)) << "never over the document's own file";
}

} // namespace
