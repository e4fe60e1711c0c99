// Item pickers and their drop-downs through synthesised input; menus are
// answered by code, never by a modal loop.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "controls/Appearance.h"
#include "controls/BaseForms.h"
#include "controls/ItemPicker.h"
#include "controls/MenuExec.h"
#include "controls/NumMngr.h"
#include "document/Layer.h"
#include "image/TrueCnvs.h"
#include "tools/mode.h"

namespace {

// A shown panel to hold pickers; the glyph manager exists while it does.
struct Panel {
    QWidget w;
    // Set only when this Panel created the manager itself, so a Panel built while a manager
    // already exists leaves that one in place when it is destroyed.
    bool ownGlyphs = false;
    Panel() {
        if (!GlobalGlyphManager()) {
            createGlyphManager();
            ownGlyphs = true;
        }
        w.resize(300, 100);
        // Qt keeps a child added to an already visible parent hidden until its own show(), so a
        // test that wants its picker visible has to show it explicitly.
        w.show();
    }
    // Pickers are locals declared after their Panel and so are destroyed before it. Keep that
    // order: a picker still parented to w when w dies would be deleted by Qt although it lives on
    // the stack.
    ~Panel() {
        if (ownGlyphs) freeGlyphManager();
    }
};

// Sends a press and a release at p, in the widget's own coordinates, and returns once both are
// handled. QTest takes the null point (0, 0) to mean the widget's centre.
void press(QWidget& w, QPoint p) {
    QTest::mouseClick(&w, Qt::LeftButton, {}, p);
}

// Sends the move straight to w, so the result does not depend on where the real cursor is. No
// enter or leave event comes with it: a leave that a test sees after this call was sent by the
// controls, not by the window system.
void moveOnto(QWidget& w, QPoint p) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

// Group behaviour: each row builds three pickers a, b, c, runs its steps
// and states which are down and how often each fired OnDown.
struct GroupCase {
    const char* name;
    int32_t group;
    bool allowAllUp;
    // 'a'/'b'/'c' press that picker; 'A' sets a's Down to true by code; 'g'
    // sets a's group index to 5.
    const char* steps;
    // Down states after the last step.
    bool downA, downB, downC;
    // OnDown counts over the whole run, where a press that releases the picker counts as well as
    // one that sets it.
    int32_t firesA, firesB, firesC;
};

TEST(ItemPicker, GroupsUnderPresses) {
    // The counts tell presses from side effects. In "aa" with allow-all-up, a fires twice, once
    // going down and once coming up. In "abc" each fires once, so a and b were released without a
    // call. In "aA" the count stays 1, so setting Down by code in group 0 neither sticks nor
    // fires. In "ag" the second call comes from the change of group.
    const GroupCase cases[] = {
        {"group 0 never stays down", 0, false, "aA", false, false, false, 1, 0, 0},
        {"a grouped press stays down", 1, false, "aa", true, false, false, 2, 0, 0},
        {"a press releases siblings silently", 1, false, "abc", false, false, true, 1, 1, 1},
        {"allow-all-up releases on a second press", 1, true, "aa", false, false, false, 2, 0, 0},
        {"allow-all-up still releases siblings", 1, true, "ab", false, true, false, 1, 1, 0},
        {"a new group index releases it", 1, false, "ag", false, false, false, 2, 0, 0},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        Panel panel;
        TItemButton a(&panel.w), b(&panel.w), c3(&panel.w);
        TItemButton* all[] = {&a, &b, &c3};
        int32_t fires[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            all[i]->setGeometry(30 * i, 0, 24, 24);
            all[i]->SetGroupIndex(c.group);
            all[i]->show();
            // i is captured by value because the loop variable is gone by the time the handler
            // runs; fires is shared by reference and outlives the steps.
            all[i]->OnDown = [&fires, i](TItemPicker&) { ++fires[i]; };
        }
        // Set on a alone, and only after the loop has put all three into the group, so that b can
        // show whether the setting reached it.
        a.SetAllowAllUp(c.allowAllUp);
        EXPECT_EQ(b.AllowAllUp(), c.allowAllUp); // shared within the group
        for (const char* s = c.steps; *s; ++s) {
            switch (*s) {
            case 'a':
                press(a, {10, 10});
                break;
            case 'b':
                press(b, {10, 10});
                break;
            case 'c':
                press(c3, {10, 10});
                break;
            case 'A':
                a.SetDown(true);
                break;
            // 5 differs from the starting group of every row and holds no other picker, so a
            // release here cannot come from a sibling being pressed.
            case 'g':
                a.SetGroupIndex(5);
                break;
            }
        }
        EXPECT_EQ(a.GetDown(), c.downA);
        EXPECT_EQ(b.GetDown(), c.downB);
        EXPECT_EQ(c3.GetDown(), c.downC);
        EXPECT_EQ(fires[0], c.firesA);
        EXPECT_EQ(fires[1], c.firesB);
        EXPECT_EQ(fires[2], c.firesC);
    }
}

// Moving over a button leaves only the button that showed hover before it:
// a leave sent to every sibling at every move would stop the tooltip about
// to show and clear the hint panel while the pointer rests on a button.
TEST(ItemPicker, HoverLeavesOnlyThePreviousButton) {
    // Counts Leave events per button; leaves[i] belongs to watched[i], so buttons must be added in
    // the order in which the counts are read, and there is room for three.
    struct LeaveCounter : QObject {
        std::vector<int> leaves = std::vector<int>(3, 0);
        std::vector<QObject*> watched;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Leave)
                for (size_t i = 0; i < watched.size(); ++i)
                    if (watched[i] == o) ++leaves[i];
            // Returning false passes the event on, so the button still handles the leave and
            // clears its hover as it would without the filter.
            return false;
        }
    } counter;
    Panel p;
    TQsGlyphButton a(&p.w), b(&p.w), c(&p.w);
    int x = 0;
    for (TQsGlyphButton* btn : {&a, &b, &c}) {
        btn->setGeometry(x, 0, 27, 21);
        btn->show();
        btn->installEventFilter(&counter);
        counter.watched.push_back(btn);
        x += 30;
    }
    moveOnto(a, {5, 5});
    // The baseline is taken after the first move, so leaves caused by setting up or by entering
    // the first button do not count.
    const std::vector<int> before = counter.leaves;
    // x runs from 5 to 9 at y 6, which stays well inside the 27 by 21 button.
    for (int i = 0; i < 5; ++i) moveOnto(a, {5 + i, 6});
    EXPECT_EQ(counter.leaves, before) << "moves within a button leave nothing";
    EXPECT_NE(a.Hover(), 0);
    // Going from a to b must add exactly one leave for a and none for c, which the pointer never
    // touched.
    moveOnto(b, {5, 5});
    EXPECT_EQ(counter.leaves[0], before[0] + 1) << "the button hovered before is left";
    EXPECT_EQ(counter.leaves[2], before[2]) << "a button never hovered is not";
    EXPECT_EQ(a.Hover(), 0);
    EXPECT_NE(b.Hover(), 0);
}

TEST(ItemPicker, GlyphButtonMenuOpensOnlyFromADropPart) {
    Panel panel;
    TQsGlyphButton button(&panel.w);
    button.setGeometry(0, 0, 40, 30);
    button.show();
    QMenu menu;
    menu.addAction("one");
    button.PopupMenu = &menu;
    int32_t opened = 0, clicks = 0;
    bool pressedMeanwhile = false;
    QPoint at;
    TRect clear{};
    button.OnClick = [&](TItemPicker&) { ++clicks; };
    // Stands in for running the menu: the picker calls it with the menu, the point to open at and
    // the rectangle to keep uncovered. Returning nullptr acts as a menu dismissed without a
    // choice.
    TScopedMenuAnswer answer([&](QMenu& m, const QPoint& p, const TRect& keep) -> QAction* {
        EXPECT_EQ(&m, &menu);
        ++opened;
        // Popup() has to be read in here, while the menu counts as open; by the time press()
        // returns it is false again.
        pressedMeanwhile = button.Popup();
        at = p;
        clear = keep;
        return nullptr;
    });
    // With the picker type it is built with, the button treats this as a plain click, even though
    // PopupMenu is already set.
    press(button, {10, 10});
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(clicks, 1);

    button.setPickerType(ipDrop);
    press(button, {5, 5}); // the icon side of a drop-only picker
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(pressedMeanwhile);
    EXPECT_FALSE(button.Popup());
    EXPECT_EQ(clicks, 2); // the menu's click, not a second one from the release
    // The menu opens at the button's bottom left corner, 30 pixels down in a button 30 high, in
    // screen coordinates.
    EXPECT_EQ(at, button.mapToGlobal(QPoint(0, 30)));
    const QPoint tl = button.mapToGlobal(QPoint(0, 0));
    // The area to keep clear is the whole 40 by 30 button, also in screen coordinates.
    EXPECT_EQ(clear, (TRect{tl.x(), tl.y(), tl.x() + 40, tl.y() + 30}));
    press(button, {36, 15}); // the drop part
    EXPECT_EQ(opened, 2);

    // Without a menu the same spot opens nothing, so the count stays at 2.
    button.PopupMenu = nullptr;
    press(button, {36, 15});
    EXPECT_EQ(opened, 2);
}

TEST(ItemPicker, DisabledOrReadOnlyShowsNoHoverAndIgnoresClicks) {
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "disabled");
        Panel panel;
        TItemButton button(&panel.w);
        button.setGeometry(0, 0, 30, 24);
        button.SetGroupIndex(1);
        button.setPickerType(ipIconDrop);
        button.show();
        int32_t downs = 0, drops = 0;
        button.OnDown = [&](TItemPicker&) { ++downs; };
        TScopedMenuAnswer answer([&](QMenu&, const QPoint&, const TRect&) -> QAction* {
            ++drops;
            return nullptr;
        });
        // Hover has to be set first; otherwise the zero expected after the state change would
        // prove nothing.
        moveOnto(button, {5, 5});
        EXPECT_EQ(button.Hover(), pickerPart(ippIcon)); // the control answers while usable
        if (readOnly)
            button.SetReadOnly(true);
        else
            button.setEnabled(false);
        // The hover goes with the state change itself, since no leave event has been sent.
        EXPECT_EQ(button.Hover(), 0);
        // This attribute takes the button out of Qt's search for the widget under the pointer. The
        // events below are addressed to the button directly, so they also show that the control
        // itself ignores them.
        EXPECT_TRUE(button.testAttribute(Qt::WA_TransparentForMouseEvents));
        moveOnto(button, {5, 5});
        EXPECT_EQ(button.Hover(), 0);
        // One press on the icon side and one on the drop part, which spans x 22 to 28 in a picker
        // 30 wide.
        press(button, {5, 5});
        press(button, {26, 10});
        EXPECT_FALSE(button.GetDown());
        EXPECT_EQ(downs, 0);
        if (readOnly)
            button.SetReadOnly(false);
        else
            button.setEnabled(true);
        // Lifting the state must undo the block completely: the next press takes the button down
        // again.
        EXPECT_FALSE(button.testAttribute(Qt::WA_TransparentForMouseEvents));
        press(button, {5, 5});
        EXPECT_TRUE(button.GetDown());
    }
}

TEST(ItemPicker, PartsAndTinyFaces) {
    // Expected rectangles are left, top, right, bottom with right and bottom exclusive.
    struct Case {
        TItemPickerType type;
        int32_t W, H;
        TRect icon, drop;
        int32_t workW, workH;
    };
    // For 30 by 20, a one-pixel edge leaves {1,1,29,19}. The drop part takes the last 7 columns,
    // so it starts at 29 - 7 = 22 and the icon side is 22 - 1 = 21 wide. With ipIcon the drop part
    // is empty, at 29. At 1 by 1 the icon rectangle is held to one pixel, while the drop part is
    // not clamped: its right is 0 and its left 0 - 7 = -7.
    const Case cases[] = {
        {ipIcon, 30, 20, {1, 1, 29, 19}, {29, 1, 29, 19}, 28, 18},
        {ipDrop, 30, 20, {1, 1, 22, 19}, {22, 1, 29, 19}, 21, 18},
        {ipIconDrop, 30, 20, {1, 1, 22, 19}, {22, 1, 29, 19}, 21, 18},
        {ipIcon, 1, 1, {1, 1, 2, 2}, {0, 1, 0, 0}, 1, 1},
        {ipIconDrop, 1, 1, {1, 1, 2, 2}, {-7, 1, 0, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.W << "x" << c.H);
        Panel panel;
        TItemButton b(&panel.w);
        b.setGeometry(0, 0, c.W, c.H);
        b.setPickerType(c.type);
        b.show();
        EXPECT_EQ(b.IconRect(), c.icon);
        EXPECT_EQ(b.DropRect(), c.drop);
        EXPECT_EQ(b.Work().Width(), c.workW);
        EXPECT_EQ(b.Work().Height(), c.workH);
        // The face bitmap keeps at least one pixel each way, even for a control of 1 by 1.
        EXPECT_GE(b.Image().Width(), 1);
        EXPECT_GE(b.Image().Height(), 1);
        // x equal to the width is the first column past the control, so it belongs to no part.
        EXPECT_EQ(b.GetAreaType(c.W, 0), ippOuter);
        // No expectation follows: the press has to be handled without trouble on a face of one
        // pixel too.
        press(b, {0, 0});
    }
    // The margin of the sub-mode picker shrinks both parts by one pixel.
    Panel panel;
    TSubPaintDropDown sub(&panel.w);
    sub.setGeometry(0, 0, 40, 24);
    sub.show();
    // Edge and margin take 2 pixels a side, so the inside of 40 by 24 is {2,2,38,22}. The drop
    // part starts at 38 - 7 = 31, which leaves an icon area of 31 - 2 = 29 by 22 - 2 = 20.
    EXPECT_EQ(sub.DropRect(), (TRect{31, 2, 38, 22}));
    EXPECT_EQ(sub.IconRect(), (TRect{2, 2, 31, 22}));
    EXPECT_EQ(sub.Work().Width(), 29);
    EXPECT_EQ(sub.Work().Height(), 20);
}

// The face of a plain icon-and-drop button, recomputed pixel by pixel.
TEST(ItemPicker, FacesFollowTheState) {
    Panel panel;
    TItemButton b(&panel.w);
    b.setGeometry(0, 0, 30, 20);
    b.setPickerType(ipIconDrop);
    // A group other than 0 is needed for the "down" looks, because in group 0 SetDown(true) does
    // not stick.
    b.SetGroupIndex(2);
    b.show();
    // The four colours that vary with the state; check() derives from them what each pixel of the
    // 30 by 20 face must be.
    struct Look {
        const char* name;
        TColor32 edge, iconBack, dropBack, arrow;
    };
    auto check = [&](const Look& l) {
        SCOPED_TRACE(l.name);
        const TMemoryGraphic& img = b.Image();
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 30; ++x) {
                TColor32 want = clBtnFace32;
                const bool edge = x == 0 || y == 0 || x == 29 || y == 19;
                // r is the inner right edge, 30 - 1, and ay the arrow's top row, 9. The arrow
                // narrows downwards: x 23 to 27 in row 9, 24 to 26 in row 10 and 25 alone in row
                // 11.
                const int32_t r = 29, ay = 20 / 2 - 1;
                const bool arrow = (y == ay && x >= r - 6 && x <= r - 2) ||
                                   (y == ay + 1 && x >= r - 5 && x <= r - 3) || (y == ay + 2 && x == r - 4);
                // The order matters: the arrow lies inside the drop part, so it must be tested
                // before the drop background, which starts at x 22.
                if (edge)
                    want = l.edge;
                else if (arrow)
                    want = l.arrow;
                else if (x >= 22)
                    want = l.dropBack;
                else
                    want = l.iconBack;
                // The assertion leaves only the lambda, so a wrong look reports its first bad
                // pixel and the looks after it are still checked.
                ASSERT_EQ(img.Seek(x, y)->all, want.all) << x << "," << y;
            }
    };
    check({"normal", clGrayText32, clBtnFace32, clBtnFace32, clWindowText32});
    moveOnto(b, {26, 10});
    check({"drop hovered", clHighlight32, clBtnFace32, clHighlightText32, clHighlight32});
    moveOnto(b, {5, 5});
    check({"icon hovered", clHighlight32, clHighlightText32, clBtnFace32, clWindowText32});
    // Down by code while the pointer is still over the icon: that part keeps its hover colour and
    // only the drop part takes the down colour.
    b.SetDown(true);
    check({"down and hovered", clHighlight32, clHighlightText32, clWindow32, clWindowText32});
    // Sent by hand, because moveOnto() never produces a leave and the hover would otherwise
    // remain.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
    check({"down", clHighlight32, clWindow32, clWindow32, clWindowText32});
    // Released before disabling, so that the next look shows the disabled state alone.
    b.SetDown(false);
    b.setEnabled(false);
    check({"disabled", clGrayText32, clBtnFace32, clBtnFace32, clGrayText32});
    b.setEnabled(true);
    b.SetReadOnly(true);
    // The move must change nothing here. Read-only differs from disabled only in the arrow, which
    // keeps the normal text colour.
    moveOnto(b, {5, 5});
    check({"read-only", clGrayText32, clBtnFace32, clBtnFace32, clWindowText32});
}

TEST(ItemPicker, ImageButtonTints) {
    Panel panel;
    TQsImageButton b(&panel.w);
    b.setGeometry(0, 0, 20, 20);
    QImage png(2, 1, QImage::Format_ARGB32);
    png.setPixel(0, 0, qRgba(0, 0, 0, 255));      // dark and opaque: full tint
    png.setPixel(1, 0, qRgba(200, 100, 60, 128)); // mid: partial
    b.SetImage(png);
    // The active picture is tinted with the highlight colour and the disabled one with the grey
    // text colour; the source pixel decides only how opaque the tint is.
    const TColor32 dark = *b.ImageActive().Seek(0, 0), mid = *b.ImageDisabled().Seek(1, 0);
    EXPECT_EQ(dark.A, 255);
    EXPECT_EQ(dark.R, clHighlight32.R);
    // The mean of 60, 100 and 200 is 120, and (255 - 120) * 128 / 255 = 67.8 is cut to 67. The
    // darker and the more opaque a pixel, the stronger its tint; black at alpha 255 gives the full
    // 255.
    EXPECT_EQ(mid.A, uint8_t(std::trunc((255.0 - (60 + 100 + 200) / 3.0) * 128 / 255.0)));
    EXPECT_EQ(mid.G, clGrayText32.G);
}

// A picture's own transparency decides, whatever the button showed before:
// an opaque picture is opaque, a palette picture's transparent colour clear.
TEST(ItemPicker, ImageButtonTakesThePicturesOwnAlpha) {
    Panel panel;
    TQsImageButton b(&panel.w);
    b.setGeometry(0, 0, 20, 20);
    QImage translucent(2, 2, QImage::Format_ARGB32);
    translucent.fill(qRgba(10, 10, 10, 40));
    // This format carries no alpha, so the button has to treat every pixel as opaque.
    QImage opaque(2, 2, QImage::Format_RGB32);
    opaque.fill(qRgb(10, 10, 10));
    // Index 0 is fully clear and index 1 opaque; only the pixel at (0, 0) uses index 0.
    QImage palette(2, 2, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(10, 10, 10)});
    palette.fill(1);
    palette.setPixel(0, 0, 0);
    struct Step {
        const char* name;
        const QImage& picture;
        uint8_t alpha00, alpha11;
    };
    const Step steps[] = {
        {"opaque on a fresh button", opaque, 255, 255},
        {"translucent", translucent, 40, 40},
        {"opaque after translucent", opaque, 255, 255},
        {"palette with a clear colour", palette, 0, 255},
    };
    // All steps go to the same button, so alpha left over from the step before would show. For the
    // translucent picture the expected tint is (255 - 10) * 40 / 255 = 38.4, cut to 38.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        b.SetImage(s.picture);
        EXPECT_EQ(b.ImageNormal().Seek(0, 0)->A, s.alpha00);
        EXPECT_EQ(b.ImageNormal().Seek(1, 1)->A, s.alpha11);
        EXPECT_EQ(b.ImageNormal().Seek(1, 1)->R, 10);
        // The dark pixel's tint is as opaque as the pixel itself.
        EXPECT_EQ(b.ImageActive().Seek(1, 1)->A, uint8_t(std::trunc((255.0f - 10.0f) * s.alpha11 / 255.0f)));
    }
}

// The engine's image and a PNG picture of the same pixels make the same
// button: the same normal picture, tints and face, in every state.
TEST(ItemPicker, ImageButtonFromAnEngineImageMatchesThePngForm) {
    Panel panel;
    // Width and height differ, so that swapping them would show.
    const int32_t W = 5, H = 3;
    QImage png(W, H, QImage::Format_ARGB32);
    TMTC img(W, H);
    // Checked first, because the loop below writes straight into the image's pixels.
    ASSERT_TRUE(img.isEnable());
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            // Every alpha from clear to opaque, colours dark to light.
            const uint32_t v = qRgba(40 * x, 90 * y, 200 - 30 * x, 255 - 20 * (x + W * y));
            // The same 32-bit value goes into both pictures, so a later difference can only come
            // from how the button reads each form.
            png.setPixel(x, y, v);
            img.pixelAt(x, y)->all = v;
        }
    TQsImageButton fromPng(&panel.w), fromEngine(&panel.w);
    fromPng.setGeometry(0, 0, 20, 20);
    fromEngine.setGeometry(30, 0, 20, 20);
    fromPng.SetImage(png);
    fromEngine.SetImage(img);
    // Sizes are compared first because memcmp then runs over width * height * 4 bytes from the
    // first pixel; this relies on rows being stored without gaps.
    const auto same = [](const TMemoryGraphic& a, const TMemoryGraphic& b) {
        if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
        return std::memcmp(a.Seek(0, 0), b.Seek(0, 0), size_t(a.Width()) * size_t(a.Height()) * 4) == 0;
    };
    // Assertions rather than expectations, since the loop below would read outside a picture of
    // another size.
    ASSERT_EQ(fromEngine.ImageNormal().Width(), W);
    ASSERT_EQ(fromEngine.ImageNormal().Height(), H);
    // Copied with its alpha, byte for byte.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            EXPECT_EQ(fromEngine.ImageNormal().Seek(x, y)->all, img.getColor(x, y));
    EXPECT_TRUE(same(fromPng.ImageNormal(), fromEngine.ImageNormal()));
    EXPECT_TRUE(same(fromPng.ImageActive(), fromEngine.ImageActive()));
    EXPECT_TRUE(same(fromPng.ImageDisabled(), fromEngine.ImageDisabled()));
    EXPECT_TRUE(same(fromPng.Image(), fromEngine.Image()));
    moveOnto(fromPng, {5, 5});
    moveOnto(fromEngine, {5, 5});
    EXPECT_TRUE(same(fromPng.Image(), fromEngine.Image())) << "hovered";
    fromPng.setEnabled(false);
    fromEngine.setEnabled(false);
    EXPECT_TRUE(same(fromPng.Image(), fromEngine.Image())) << "disabled";

    // An image without pixels is no picture, as a null PNG is.
    TMTC empty;
    // Both buttons still hold the earlier picture and are still disabled, so this also shows that
    // an empty image replaces the old one. What remains is a single clear pixel.
    fromPng.SetImage(QImage());
    fromEngine.SetImage(empty);
    EXPECT_EQ(fromEngine.ImageNormal().Width(), 1);
    EXPECT_EQ(fromEngine.ImageNormal().Seek(0, 0)->A, 0);
    EXPECT_TRUE(same(fromPng.ImageNormal(), fromEngine.ImageNormal()));
    EXPECT_TRUE(same(fromPng.Image(), fromEngine.Image()));
}

// Coverage of every pixel from its sixteen sub-samples, one at a time.
TEST(DrawAirMapCurve, MatchesASubSampleCount) {
    for (TPaintAirMap shape : {pamLinear, pamCircle, pamPinTop, pamFlat}) {
        SCOPED_TRACE(int(shape));
        const int32_t W = 7, H = 5;
        // One pixel of border surrounds the target rectangle, so drawing outside it can be
        // noticed.
        TMemoryGraphic g(W + 2, H + 2, color32(10, 20, 30, 0));
        g.Clear();
        // color32 takes blue first, so blue blends from 10 to 200 and red from 30 to 100 in the
        // checks below.
        const TColor32 ink = color32(200, 150, 100, 255);
        ASSERT_TRUE(drawAirMapCurve(g, TRect{1, 1, W + 1, H + 1}, shape, ink, 0.25f, 0.1f));
        for (int32_t py = 0; py < H; ++py)
            for (int32_t px = 0; px < W; ++px) {
                int32_t n = 0;
                for (int32_t sy = 0; sy < 4; ++sy)
                    for (int32_t sx = 0; sx < 4; ++sx) {
                        // Sub-columns run from 0 to 27 across the 7 pixels. The right half is
                        // mirrored onto the left: 14 maps to 13 and 27 to 0. x is then the
                        // distance from the centre, 1 at the outer edge and 1/14 beside the centre
                        // line.
                        const int32_t c = 4 * px + sx;
                        const int32_t cc = c < 2 * W ? c : 4 * W - 1 - c;
                        const float x = std::max(0.0f, 1.0f - float(cc) / float(2 * W));
                        const float s = evalShapingCurve(airMapCurve(shape), x, 0.25f, 0.1f);
                        // The curve's height in sub-rows, of which there are 4 * 5 = 20, rounded
                        // to the nearest.
                        const int32_t rows = int32_t(std::trunc(s * 4 * H + 0.5f));
                        // Sub-rows count up from the rectangle's bottom.
                        const int32_t fromBottom = 4 * (H - 1 - py) + (3 - sy);
                        // The bottom sub-row (py 4, sy 3) is number 0 and the top one (py 0, sy 0)
                        // number 19, so a height of rows covers numbers 0 to rows - 1.
                        if (fromBottom < rows) ++n;
                    }
                const TColor32 got = *g.Seek(px + 1, py + 1);
                // With 8 of 16 samples covered k is 0.5, giving blue 10 + 95 = 105 and red 30 + 35
                // = 65. Alpha ends at 255 even where no sample is covered, although the ground
                // started clear.
                const float k = n / 16.0f;
                EXPECT_EQ(got.B, uint8_t(10 + int32_t(std::trunc((200 - 10) * k))));
                EXPECT_EQ(got.R, uint8_t(30 + int32_t(std::trunc((100 - 30) * k))));
                EXPECT_EQ(got.A, 255);
            }
        EXPECT_EQ(g.Seek(0, 0)->A, 0); // outside the rectangle untouched
    }
    TMemoryGraphic g(4, 4);
    // Refused rectangles: one of zero width, one starting left of the picture and one ending past
    // its width of 4.
    EXPECT_FALSE(drawAirMapCurve(g, TRect{1, 1, 1, 3}, pamLinear, clBlack32, 0, 0));
    EXPECT_FALSE(drawAirMapCurve(g, TRect{-1, 0, 2, 3}, pamLinear, clBlack32, 0, 0));
    EXPECT_FALSE(drawAirMapCurve(g, TRect{1, 1, 5, 3}, pamLinear, clBlack32, 0, 0));
}

// On screen the fall-off is a hill: the centre rises highest, up to the top
// row, the top corners stay clear and each column fills from the bottom up.
TEST(DrawAirMapCurve, StandsOnTheBottomWithItsPeakAtTheCentre) {
    const int32_t W = 10, H = 8;
    const TColor32 paper = color32(255, 255, 255, 255), ink = color32(0, 0, 0, 255);
    TMemoryGraphic g(W, H, paper);
    g.Clear();
    ASSERT_TRUE(drawAirMapCurve(g, TRect{0, 0, W, H}, pamLinear, ink, 0, 0));
    // On white paper with black ink, 255 minus green is the amount of ink: 0 for bare paper, 255
    // for full cover.
    const auto inked = [&](int32_t x, int32_t y) { return 255 - g.Seek(x, y)->G; };
    // An even width has two centre columns, 4 and 5, and both must be solid at the bottom.
    EXPECT_EQ(inked(W / 2 - 1, H - 1), 255);
    EXPECT_EQ(inked(W / 2, H - 1), 255);
    EXPECT_GT(inked(W / 2, 0), 0) << "the tip reaches the top row";
    // Every row is inked most at the centre.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) EXPECT_LE(inked(x, y), inked(W / 2, y)) << x << "," << y;
    EXPECT_EQ(inked(0, 0), 0);
    EXPECT_EQ(inked(W - 1, 0), 0);
    EXPECT_GT(inked(1, H - 1), 0) << "the flanks reach the bottom row";
    for (int32_t x = 0; x < W; ++x)
        for (int32_t y = 1; y < H; ++y) EXPECT_LE(inked(x, y - 1), inked(x, y)) << x << "," << y;
}

TEST(AirMapDropDown, WithoutChoiceClicksToggleFlatAndCircle) {
    Panel panel;
    TAirMapDropDown d(&panel.w);
    d.setGeometry(0, 0, 40, 24);
    d.show();
    d.setAirMapType(pamtNo);
    EXPECT_EQ(d.PickerType(), ipIcon);
    EXPECT_EQ(d.AirMap(), pamNo);
    struct Step {
        TPaintAirMap before, after;
    };
    // From flat a click goes to circle; from none, circle or a shape this picker does not offer,
    // such as linear, it goes to flat.
    const Step steps[] = {{pamNo, pamFlat}, {pamFlat, pamCircle}, {pamCircle, pamFlat}, {pamLinear, pamFlat}};
    int32_t changes = 0;
    d.OnChange = [&](TItemPicker&) { ++changes; };
    for (const Step& s : steps) {
        d.setAirMap(s.before);
        // Reset after setAirMap(), so that only the change made by the press is counted.
        changes = 0;
        press(d, {10, 10});
        EXPECT_EQ(d.AirMap(), s.after);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(d.PopupForm(), nullptr);
    }
}

TEST(AirMapDropDown, CancelRestoresAndOkKeeps) {
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Panel panel;
        TAirMapDropDown d(&panel.w);
        d.setGeometry(0, 0, 40, 24);
        d.show();
        d.setAirMap(pamCircle);
        // The picker holds percentages while the panel's control works from 0 to 1, so 20 here
        // reads as 0.2 there.
        d.setFlat(20);
        d.setAdd(30);
        // The panel does not block: press() returns with it open, and the test goes on working its
        // controls.
        press(d, {10, 10});
        TPopupBaseForm* form = d.PopupForm();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(d.Popup());
        ASSERT_NE(d.ShapeButton(pamCircle), nullptr);
        EXPECT_TRUE(d.ShapeButton(pamCircle)->GetDown());
        EXPECT_EQ(d.ShapeButton(pamFlat), nullptr); // not offered with the four-level choice
        ASSERT_NE(d.AirMapControl(), nullptr);
        EXPECT_FLOAT_EQ(d.AirMapControl()->Flat(), 0.2f);

        // Choices in the panel apply to the picker at once, before OK; Cancel therefore has to put
        // the old values back.
        press(*d.ShapeButton(pamGamma), {10, 10});
        EXPECT_EQ(d.AirMap(), pamGamma);
        EXPECT_FALSE(d.ShapeButton(pamCircle)->GetDown());
        EXPECT_EQ(d.AirMapControl()->AirMap(), pamGamma);
        // The handle at the right end and the top: Flat 1 and Add 1.
        TAirMapControl& ctl = *d.AirMapControl();
        // Three pixels from the right edge and four from the top already give the full 100 for
        // both values.
        press(ctl, {ctl.width() - 3, 4});
        EXPECT_FLOAT_EQ(d.Flat(), 100);
        EXPECT_FLOAT_EQ(d.Add(), 100);
        d.NumAdd().setValue(50); // the number field's model moves the handle
        EXPECT_FLOAT_EQ(ctl.Add(), 0.5f);

        // Return keeps the edits made above: pamGamma, 100 and the 50 typed last. Escape brings
        // back all three starting values: pamCircle, 20 and 30.
        QTest::keyClick(form, ok ? Qt::Key_Return : Qt::Key_Escape);
        EXPECT_EQ(d.PopupForm(), nullptr);
        EXPECT_FALSE(d.Popup());
        EXPECT_EQ(d.AirMap(), ok ? pamGamma : pamCircle);
        EXPECT_FLOAT_EQ(d.Flat(), ok ? 100 : 20);
        EXPECT_FLOAT_EQ(d.Add(), ok ? 50 : 30);
        // No event loop runs here, so objects waiting in deleteLater() are destroyed by this call.
        // The number field's model must then still work with the panel's controls gone.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        d.NumFlat().setValue(10); // no panel left to answer
        EXPECT_FLOAT_EQ(d.Flat(), 10);
    }
}

struct MenuItems {
    // In menu order with the base subtracted, so the entries compare directly with mode values;
    // separators are left out.
    std::vector<int32_t> commands;
    int32_t separators = 0;
    // Stays -1 when no item is checked.
    int32_t checked = -1;
};
MenuItems readMenu(QMenu& m) {
    MenuItems items;
    for (QAction* a : m.actions()) {
        if (a->isSeparator()) {
            ++items.separators;
            continue;
        }
        const int32_t cmd = a->data().toInt() - PICKER_MENU_COMMAND_BASE;
        items.commands.push_back(cmd);
        if (a->isChecked()) items.checked = cmd;
    }
    return items;
}

TEST(BlendModeDropDown, MenuItemsAndOneChangePerUse) {
    Panel panel;
    TBlendModeDropDown d(&panel.w);
    d.setGeometry(0, 0, 100, 20);
    d.show();
    d.setBlendMode(bmMultiple);
    int32_t changes = 0;
    d.OnChange = [&](TItemPicker&) { ++changes; };
    MenuItems seen;
    // Never added to the menu; its command lies BLEND_MODE_COUNT above the base, and the picker
    // must leave the mode alone when it comes back as the answer.
    QAction foreign;
    foreign.setData(PICKER_MENU_COMMAND_BASE + BLEND_MODE_COUNT);
    // What the menu answers: an item's command, none, or an unknown command.
    int32_t pick = -1;
    // Records the menu as it stands at opening, then answers from pick. With -1 no item matches,
    // so the loop ends and the menu counts as dismissed.
    TScopedMenuAnswer answer([&](QMenu& m, const QPoint&, const TRect&) -> QAction* {
        seen = readMenu(m);
        if (pick == -2) return &foreign;
        for (QAction* a : m.actions())
            if (!a->isSeparator() && a->data().toInt() == PICKER_MENU_COMMAND_BASE + pick) return a;
        return nullptr;
    });
    struct Case {
        const char* name;
        eLayerType layer;
        int32_t pick;
        TBlendMode after;
    };
    const Case cases[] = {
        {"dismissed on a raster layer", ltRaster, -1, bmMultiple},
        {"an unknown command", ltText, -2, bmMultiple},
        {"the same mode", ltRaster, bmMultiple, bmMultiple},
        {"a new mode", ltSetBegin, bmScreen, bmScreen},
        {"pass-through on a set", ltSetEnd, bmPassThrough, bmPassThrough},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the press, because the menu marks the mode in force when it opens. The
        // picker is shared by all rows, so the mode carries over: the last row opens with bmScreen
        // checked.
        const TBlendMode before = d.BlendMode();
        d.setLayerType(c.layer);
        pick = c.pick;
        changes = 0;
        press(d, {50, 10});
        EXPECT_EQ(d.BlendMode(), c.after);
        // Exactly one OnChange per use, even when the menu is dismissed or the mode stays the
        // same.
        EXPECT_EQ(changes, 1);
        const bool set = c.layer == ltSetBegin || c.layer == ltSetEnd;
        // Layer sets get pass-through as an extra first item, hence 23 instead of 22. The size is
        // asserted because front() and back() are undefined on an empty vector.
        ASSERT_EQ(seen.commands.size(), size_t(set ? 23 : 22));
        EXPECT_EQ(seen.commands.front(), set ? bmPassThrough : bmStandard);
        EXPECT_EQ(seen.commands.back(), bmLuminosity);
        EXPECT_EQ(seen.separators, 5);
        EXPECT_EQ(seen.checked, before);
        EXPECT_FALSE(d.Popup());
    }
}

TEST(SubPaintDropDown, MenuSetsTheMode) {
    Panel panel;
    TSubPaintDropDown d(&panel.w);
    d.setGeometry(0, 0, 40, 24);
    d.show();
    int32_t changes = 0;
    d.OnChange = [&](TItemPicker&) { ++changes; };
    MenuItems seen;
    int32_t pick = spmDrawEllipse;
    TScopedMenuAnswer answer([&](QMenu& m, const QPoint&, const TRect&) -> QAction* {
        seen = readMenu(m);
        for (QAction* a : m.actions())
            if (a->data().toInt() == PICKER_MENU_COMMAND_BASE + pick) return a;
        return nullptr;
    });
    press(d, {10, 10});
    EXPECT_EQ(d.SubPaintMode(), spmDrawEllipse);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(seen.commands.size(), 7u);
    EXPECT_EQ(seen.separators, 2);
    // The check mark shows the mode from before the choice, here the one the picker starts with.
    EXPECT_EQ(seen.checked, spmDrawLocus);
    // No item has this command, so the menu is dismissed. Unlike the blend mode picker, this one
    // then stays silent and the count remains 1.
    pick = -1;
    press(d, {10, 10});
    EXPECT_EQ(d.SubPaintMode(), spmDrawEllipse);
    EXPECT_EQ(changes, 1);
}

} // namespace
