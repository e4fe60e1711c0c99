// Not a check: the tool buttons, drop-downs, popup sliders, tab strip and
// path label in one window, shown on the screen for a person to look at.
// ZUL_SHOT_DIR names the folder of the pictures; each phase is held long
// enough for a screenshot of the whole screen from outside as well. Run on
// a real display server, for instance:
//   ZUL_SHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb LSAN_OPTIONS=detect_leaks=0
//   xvfb-run -a test_controls --gtest_filter=PickerGallery.*
// (the session bus library leaks a little under the leak checker).
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "controls/BaseForms.h"
#include "controls/ItemPicker.h"
#include "controls/NumMngr.h"
#include "controls/NumPopup.h"
#include "controls/TabControl.h"
#include "document/Layer.h"

namespace {

void hoverOver(QWidget& w) {
    const QPointF p(w.width() / 2.0 - 4, w.height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, p, w.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

void shoot(const char* dir, const char* name) {
    QTest::qWait(1500);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString("%1/%2.png").arg(dir, name));
}

QLabel* caption(QWidget* parent, int x, int y, const char* text) {
    auto* l = new QLabel(text, parent);
    l->move(x, y);
    return l;
}

TEST(PickerGallery, Picture) {
    const char* dir = std::getenv("ZUL_SHOT_DIR");
    if (!dir) GTEST_SKIP();
    const bool ownGlyphs = !GlobalGlyphManager();
    if (ownGlyphs) createGlyphManager();
    {
        QWidget w;
        w.setWindowTitle("pickers");
        w.setGeometry(0, 0, 560, 330);
        w.setAutoFillBackground(true);

        // Hovering is shown once the window is up: each hover entry leaves
        // its siblings, so only the pointer's own button keeps it.
        std::vector<QWidget*> hovered;
        // Glyph buttons of each type in each state.
        const char* states[] = {"normal", "hover", "down", "disabled", "read-only"};
        const TItemPickerType types[] = {ipIcon, ipDrop, ipIconDrop};
        QMenu menu;
        menu.addAction("one");
        for (int t = 0; t < 3; ++t)
            for (int s = 0; s < 5; ++s) {
                auto* b = new TQsGlyphButton(&w);
                b->setGeometry(80 + 60 * s, 24 + 30 * t, t == 0 ? 28 : 40, 26);
                b->setPickerType(types[t]);
                b->setGlyphType(ogPencil4);
                b->PopupMenu = &menu;
                b->SetGroupIndex(1 + s + 10 * t); // a group of its own: Down stays
                if (s == 2) b->SetDown(true);
                if (s == 3) b->setEnabled(false);
                if (s == 4) b->SetReadOnly(true);
                b->show();
                if (s == 1) hovered.push_back(b);
            }
        for (int s = 0; s < 5; ++s) caption(&w, 80 + 60 * s, 6, states[s]);
        caption(&w, 4, 28, "icon");
        caption(&w, 4, 58, "drop");
        caption(&w, 4, 88, "icon+drop");

        // Image buttons from a dark ring on a clear ground.
        QImage png(20, 20, QImage::Format_ARGB32);
        png.fill(Qt::transparent);
        {
            QPainter p(&png);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(20, 20, 20), 3));
            p.drawEllipse(QRectF(3, 3, 14, 14));
        }
        caption(&w, 4, 122, "image");
        for (int s = 0; s < 5; ++s) {
            auto* b = new TQsImageButton(&w);
            b->setGeometry(80 + 60 * s, 118, 28, 26);
            b->SetImage(png);
            b->SetGroupIndex(100 + s);
            if (s == 2) b->SetDown(true);
            if (s == 3) b->setEnabled(false);
            if (s == 4) b->SetReadOnly(true);
            b->show();
            if (s == 1) hovered.push_back(b);
        }

        // The drop-downs.
        caption(&w, 4, 156, "drop-downs");
        auto* air = new TAirMapDropDown(&w);
        air->setGeometry(80, 152, 40, 26);
        air->setAirMap(pamCircle);
        air->setFlat(30);
        air->setAdd(20);
        air->show();
        auto* air2 = new TAirMapDropDown(&w);
        air2->setGeometry(130, 152, 40, 26);
        air2->setAirMap(pamLinear);
        air2->show();
        auto* blend = new TBlendModeDropDown(&w);
        blend->setGeometry(180, 152, 110, 26);
        blend->setLayerType(ltRaster);
        blend->setBlendMode(bmScreen);
        blend->show();
        auto* sub = new TSubPaintDropDown(&w);
        sub->setGeometry(300, 152, 40, 26);
        sub->setSubPaintMode(2);
        sub->show();

        // Popup sliders.
        TNumMngr model;
        model.SetValues(35, 0, 100);
        caption(&w, 4, 192, "sliders");
        auto* arrow = new TNumPopupButton(&w);
        arrow->move(80, 192);
        arrow->setAssociate(&model);
        arrow->show();
        auto* label = new TNumLabelEditPopup(&w);
        label->move(110, 190);
        label->setAssociate(&model);
        label->show();

        // A crowded tab strip, a drop-down menu button and path labels.
        caption(&w, 4, 226, "tabs");
        auto* tabs = new TGraphicTabControl(&w);
        tabs->setGeometry(80, 222, 220, 30);
        for (const char* c : {"Brush shape", "Texture pattern", "Pressure", "Colour"}) tabs->AddTab(c);
        tabs->setActiveIndex(1);
        tabs->show();
        auto* drop = new TDropDownMenu(&w);
        drop->setGeometry(310, 226, 16, 16);
        drop->PopupMenu = &menu;
        drop->show();
        caption(&w, 4, 266, "path");
        auto* path = new TPathLabel(&w);
        path->setGeometry(80, 262, 220, 18);
        path->setPath("/home/artist/Pictures/comics/chapter-twelve/page-031-final.qsi");
        path->show();
        auto* modified = new TPathLabel(&w);
        modified->setGeometry(80, 286, 220, 18);
        modified->setPath("/home/artist/Pictures/comics/chapter-twelve/page-031-final.qsi");
        modified->setModified(true);
        modified->show();
        auto* shortPath = new TPathLabel(&w);
        shortPath->setGeometry(310, 262, 220, 18);
        shortPath->setPath("/tmp/a.qsi");
        shortPath->setModified(true);
        shortPath->show();

        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // One button at a time under the pointer.
        for (size_t i = 0; i < hovered.size(); ++i) {
            QWidget* b = hovered[i];
            QCursor::setPos(b->mapToGlobal(QPoint(b->width() / 2 - 4, b->height() / 2)));
            hoverOver(*b);
            shoot(dir, QString("pickersHover%1").arg(i).toUtf8().constData());
        }
        QCursor::setPos(w.mapToGlobal(QPoint(w.width() - 5, w.height() - 5)));
        shoot(dir, "pickers");

        // The fall-off panel of the first drop-down, opened from its drop part.
        QTest::mouseClick(air, Qt::LeftButton, {}, QPoint(air->width() - 4, air->height() / 2));
        ASSERT_NE(air->PopupForm(), nullptr);
        shoot(dir, "airMapPanel");
        QTest::keyClick(air->PopupForm(), Qt::Key_Return);

        // The horizontal slider of the number field, then a vertical one.
        QTest::mouseClick(label, Qt::LeftButton, {}, label->ButtonRect().center());
        ASSERT_NE(label->Form(), nullptr);
        shoot(dir, "sliderOpen");
        QTest::keyClick(label->Form(), Qt::Key_Return);
        arrow->Orientation = gtVertical;
        QTest::mouseClick(arrow, Qt::LeftButton, {}, QPoint(8, 8));
        ASSERT_NE(arrow->Form(), nullptr);
        shoot(dir, "verticalSliderOpen");
        QTest::keyClick(arrow->Form(), Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (ownGlyphs) freeGlyphManager();
}

} // namespace
