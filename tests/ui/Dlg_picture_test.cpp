// Not a check: pictures of the layer, selection and image dialogs for a
// person to look at (ZUL_SHOT_DIR names the folder).
#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/Appearance.h"
#include "dialogs/DlgLyrOpt.h"
#include "dialogs/DlgNewLyr.h"
#include "dialogs/DlgResolution.h"
#include "dialogs/DlgSize.h"
#include "dialogs/DlgValue.h"
#include "image/vch.h"
#include "image/vtc.h"

namespace {

// Shows each form filled with fixed sample data, waits until it is on screen and saves a grab of
// it as a PNG. The folder variable is read again for each file name, so the test has to skip
// before the first shot when it is unset. Each form lives in its own block and is gone before the
// next one opens, while one sample image serves the layer forms. A failed wait leaves only shoot,
// so the remaining pictures are still attempted.
void shoot(QWidget& w, const char* name) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);
    w.grab().save(QString(std::getenv("ZUL_SHOT_DIR")) + "/" + name + ".png");
}

TEST(DialogPictures, All) {
    if (!std::getenv("ZUL_SHOT_DIR")) GTEST_SKIP();
    // The program makes its appearance before any window.
    createAppearanceManager();
    {
        TFormNewLayer f;
        f.CmbDrawMode->setCurrentIndex(6); // multiply
        shoot(f, "newLayer");
    }
    CBlockVMTC img(3000, 1500);
    // A plain fill, then a checkerboard of 300-pixel squares over the left half: at (0, 0) the sum
    // is 0 and the fill stays, at (300, 0) it is 1 and the pixel is replaced.
    img.PixelFill(0xFF3366CCu);
    for (int y = 0; y < 1500; ++y)
        for (int x = 0; x < 1500; ++x)
            if ((x / 300 + y / 300) % 2) img.setPixel(x, y, 0x40FF8000u);
    {
        TFormLayerOption f;
        TLayerOptionValue v;
        v.X = 1000;
        v.Y = 300;
        v.Name = "layer 1";
        v.Opaque = 200;
        v.SheetColor = {lscGreen, 0};
        f.setLayer(v, img, {1000, 800});
        shoot(f, "layerOption");
        f.CmbSheetColor->showPopup();
        QTest::qWait(50);
        // The drop-down list is a window of its own, so a grab of the form would not contain it.
        if (QWidget* popup = f.CmbSheetColor->view()->window())
            popup->grab().save(QString(std::getenv("ZUL_SHOT_DIR")) + "/sheetColors.png");
        f.CmbSheetColor->hidePopup();
    }
    {
        TFormLayerOption f;
        TLayerOptionValue v;
        v.Name = "text";
        v.LayerType = ltText;
        f.setLayer(v, img, {1000, 800});
        shoot(f, "layerOptionText");
    }
    {
        // Declared before the form, which receives its address, so the mask is destroyed after the
        // form.
        CBlockVCH mask(1200, 900);
        mask.fillArea(sBox{100, 100, 600, 500}, 255);
        TFormLayerOption f;
        f.setMask({-100, 50, false, "mask 1"}, &mask, {1000, 800});
        shoot(f, "maskOption");
    }
    {
        TFormSelExt f;
        shoot(f, "selExt");
    }
    {
        TFormSplit f;
        shoot(f, "split");
    }
    {
        TFormImageSize f(1000, 800, 350);
        f.FPosition->setPosition(ispRightBottom);
        shoot(f, "canvasSize");
    }
    {
        TFormResolution f(1000, 500, 72);
        shoot(f, "resolution");
    }
    // Comes after the blocks above have closed, when no form is left that could still use the
    // appearance.
    freeAppearanceManager();
}

} // namespace
