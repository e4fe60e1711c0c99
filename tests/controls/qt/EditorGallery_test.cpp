// Not a check: the pressure curve, the brush-shape control and the gradient
// stop editor in one window, normal and read-only, with the brush-stroke,
// nib and tone previews below them, written as a picture for
// a person to look at. Runs only when ZUL_SHOT_DIR names a folder, e.g.
//   ZUL_SHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb LSAN_OPTIONS=detect_leaks=0
//   xvfb-run -a test_controls --gtest_filter=EditorGallery.*
#include <QLabel>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

#include "controls/AspectRotation.h"
#include "controls/BrushStrokePreview.h"
#include "controls/GradientEdit.h"
#include "controls/PresetPreview.h"
#include "controls/PressureGamma.h"

namespace {

TEST(EditorGallery, Window) {
    const char* dir = std::getenv("ZUL_SHOT_DIR");
    if (!dir) GTEST_SKIP() << "set ZUL_SHOT_DIR to look at the editors";
    QWidget win;
    win.resize(420, 340);
    for (int row = 0; row < 2; ++row) {
        const bool ro = row == 1;
        const int y = 10 + row * 120;
        auto* label = new QLabel(ro ? "read-only / no aspect" : "normal", &win);
        label->move(10, y);
        auto* g = new TPressureGamma(&win);
        g->setGeometry(10, y + 20, 64, 64);
        g->setGamma(ro ? 2.2f : 0.6f);
        g->setReadOnly(ro);
        auto* a = new TAspectRotation(&win);
        a->setGeometry(90, y + 10, 86, 88);
        a->OnDrawPreview = [](TAspectRotation& c) {
            TMemoryGraphic& p = c.Preview();
            const float r = std::min(p.Width(), p.Height()) / 2.0f - 6;
            const float rad = c.Rotation() * 3.14159265f / 180;
            p.FillEllipse({p.Width() / 2.0f, p.Height() / 2.0f}, {r, r * (100 - c.Aspect()) / 100}, rad,
                          c.BodyHeavy, lerpChannel, blendKeep);
        };
        a->SetParams(10, 50, ro ? 0 : 40, ro ? 0 : 30, 0, 0, true);
        a->setSupportDrop(!ro);
        a->setSupportAspect(!ro);
        a->setReadOnly(ro);
        auto* e = new TGradientEdit(&win);
        e->setGeometry(190, y + 30, 220, 24);
        if (!ro) {
            e->AddStop(false, 0.3f);
            e->SetColor(rgbToPickerColor({1, 0, 0}), 1);
            e->SetOpaque(0.4f, 1);
            e->AddStop(true, 0.7f);
        }
    }
    const TPaintMode modes[] = {pmPencil5, pmAirBrush4, pmEraser5};
    for (int i = 0; i < 3; ++i) {
        auto* s = new TBrushStrokePreview(&win);
        s->setGeometry(10 + i * 100, 250, 92, 36);
        TPaintParam p(modes[i]);
        p.FRadius = 6;
        s->SetPaintParam(p);
    }
    auto* nib = new TPenNibPreview(&win);
    nib->setGeometry(310, 250, 36, 36);
    TShapeImageParam np;
    initShapeImageParam(np);
    np.Radius = 12;
    np.Aspect = 0.5f;
    np.Rotation = 30;
    nib->SetShapeImageParam(np);
    auto* tone = new TTonePreview(&win);
    tone->setGeometry(360, 250, 36, 36);
    tone->SetTone(nullptr);
    win.show();
    QTest::qWait(300);
    EXPECT_TRUE(win.grab().save(QString(dir) + "/editors.png"));
}

} // namespace
