// The file dialogs on the offscreen platform: the preview frame over fixture
// files, the filters the user sees, and the results of the dialog calls,
// driven through the dialog's own widgets.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

#include "../document/Paper_testSupport.h"
#include "app/MainForm.h"
#include "document/Layer.h"
#include "document/docHeader.h"
#include "document/qsiFile.h"
#include "events/evntFile.h"
#include "paint/presetBlock.h"
#include "platform/Stream.h"
#include "platform/qt/fileDialogs.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

// Holds no promise of a trailing slash; copyFixture puts one between this folder and the fixture's
// name.
const std::string kFixtures = zulFixturesDir();

// The colour of rgba_4x3.png at (x, y) (its README), alpha left out.
uint32_t fixtureRgb(int x, int y) {
    // Stays within one byte a channel for the picture's 4 columns and 3 rows: red reaches 180,
    // green 160, and blue falls from 200 to 50. At (3, 2) it gives 0xB4A032. From column 5 on blue
    // would be negative and spill into the other channels.
    return uint32_t(60 * x) << 16 | uint32_t(80 * y) << 8 | uint32_t(200 - 50 * x);
}

// Works on a copy so that a test may change the file's time or give the bytes another extension
// without touching the fixture. copy_file throws when the target exists, so a name can be used
// only once in a folder.
std::string copyFixture(const TempDir& dir, const std::string& from, const std::string& name) {
    std::filesystem::copy_file(kFixtures + "/" + from, dir.file(name));
    return dir.file(name);
}

// Where the preview's non-black pixels lie, and whether the rest is black.
sBox litBox(const TMTC& img) {
    // The bounds start inverted, so the first lit pixel replaces all four of them. If none is
    // found x1 keeps its -1, which is how the return below tells an empty picture.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (int y = 0; y < 126; ++y)
        for (int x = 0; x < 126; ++x)
            if ((img.getColor(x, y) & 0xFFFFFF) != 0) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    // x1 and y1 are the last lit column and row, hence the added one: columns 61 to 64 give a
    // width of 64 - 61 + 1 = 4. An all-black preview gives a box of width 0, which the tests use
    // to mean that nothing is drawn.
    return x1 < 0 ? sBox{0, 0, 0, 0} : sBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Gives each test its own settings object and folder, so ticking the preview box here does not
// reach the application's settings. Dialogs made in a test body are destroyed before these
// members, so the profile handed to them outlives them.
struct Preview : ::testing::Test {
    CAppProfile profile;
    TempDir dir;
    void SetUp() override { profile.useFilePreview = true; }
    static std::string text(QLabel* l) { return l->text().toStdString(); }
};

TEST_F(Preview, ShowsAFixturePictureWithItsSizeAndTime) {
    const std::string png = copyFixture(dir, "png/rgba_4x3.png", "pic.png");
    // A month, day, hour and minute of one digit each, so the label's zero padding is checked as
    // well.
    QDateTime when(QDate(2024, 3, 9), QTime(7, 5));
    {
        QFile f(QString::fromStdString(png));
        // setFileTime needs an open file. ReadWrite leaves the contents in place, where WriteOnly
        // alone would empty the picture. The block closes the file before the dialog looks at it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    CPrevOpenDialog dlg(nullptr, profile);
    EXPECT_TRUE(dlg.prevFrame->CheckBoxPreview->isChecked());
    EXPECT_FALSE(dlg.prevFrame->PaintBox1->isEnabled());
    // Called directly, so the dialog needs neither to be shown nor to have listed the folder. The
    // way from a real click to this call has its own test, ClickingAFileInTheListLoadsItsPreview.
    dlg.selectionChanged(QString::fromStdString(png));
    EXPECT_TRUE(dlg.enbPrev());
    EXPECT_EQ(dlg.frmtPrev, frmtPNG);
    EXPECT_TRUE(dlg.prevFrame->PaintBox1->isEnabled());
    EXPECT_TRUE(dlg.prevFrame->LabelSize->isEnabled());
    EXPECT_EQ(text(dlg.prevFrame->LabelSize), "大きさ: 4 × 3");
    EXPECT_EQ(text(dlg.prevFrame->LabelUpdateTime), "更新日: 2024/03/09 07:05");

    // A small picture sits unscaled in the middle, on black.
    const sBox lit = litBox(dlg.prevTC);
    // The box is the full 4 by 3 although the corner pixel is black: other pixels of the first row
    // and of the first column are lit and hold the bounds out.
    EXPECT_EQ(lit.w, 4);
    EXPECT_EQ(lit.h, 3);
    // (126 - 4) / 2 is 61, while (126 - 3) / 2 is 61.5 cut to 61; the tolerance of one pixel
    // accepts either way of rounding.
    EXPECT_NEAR(lit.x, (126 - 4) / 2, 1);
    EXPECT_NEAR(lit.y, (126 - 3) / 2, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            if (x || y) { // the fixture's first pixel is black itself
                EXPECT_EQ(dlg.prevTC.getColor(lit.x + x, lit.y + y) & 0xFFFFFF, fixtureRgb(x, y))
                    << x << "," << y;
            }

    // On the screen: a shadow frame, then the picture one pixel in.
    dlg.prevFrame->PaintBox1->resize(128, 128);
    // 128 is the 126 pixel preview plus one pixel of frame on each side, so preview pixel (x, y)
    // is found at (x + 1, y + 1) of the grab.
    const QImage shot = dlg.prevFrame->PaintBox1->grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0), dlg.prevFrame->PaintBox1->palette().color(QPalette::Dark).rgb());
    // The picture's last pixel: with the lit box at (61, 61) this is (65, 64) on the screen, and
    // fixtureRgb(3, 2) expects 0xB4A032.
    EXPECT_EQ(shot.pixel(1 + lit.x + 3, 1 + lit.y + 2) & 0xFFFFFF, fixtureRgb(3, 2));
    EXPECT_EQ(shot.pixel(1, 1) & 0xFFFFFF, 0u);
}

// The box governs the drawing alone. With it off the file is still read, so the size label is
// filled and enbPrev is true while the preview stays black.
TEST_F(Preview, WithTheBoxOffTheSizeStillShows) {
    profile.useFilePreview = false;
    const std::string png = copyFixture(dir, "png/rgba_4x3.png", "pic.png");
    CPrevOpenDialog dlg(nullptr, profile);
    dlg.selectionChanged(QString::fromStdString(png));
    EXPECT_TRUE(dlg.enbPrev());
    EXPECT_EQ(text(dlg.prevFrame->LabelSize), "大きさ: 4 × 3");
    EXPECT_EQ(litBox(dlg.prevTC).w, 0);
    // Ticking the box draws it; the choice goes back to the settings.
    dlg.prevFrame->CheckBoxPreview->click();
    // No new selection is made between the click and this check, so the dialog has to draw the
    // file it already holds.
    EXPECT_EQ(litBox(dlg.prevTC).w, 4);
    // Closing the dialog is what writes the box's state to the profile, and it does so on Rejected
    // too: the setting was false at the start of the test and is true afterwards.
    dlg.done(QDialog::Rejected);
    EXPECT_TRUE(profile.useFilePreview);
}

TEST_F(Preview, NothingToShowBlanksAndDisables) {
    const std::string png = copyFixture(dir, "png/rgba_4x3.png", "pic.png");
    // The same bytes as pic.png, which does get a preview, so it is the extension and not the
    // content that decides here.
    const std::string jif = copyFixture(dir, "png/rgba_4x3.png", "pic.jif"); // listed, but no preview kind
    const std::string cut = copyFixture(dir, "png/rgba_4x3_cut.png", "cut.png");
    const std::string none[] = {dir.path().string(), jif, cut, dir.file("missing.png"), ""};
    for (const std::string& p : none) {
        CPrevOpenDialog dlg(nullptr, profile);
        // A good picture is shown first so that the checks below prove the clearing of an earlier
        // preview. On a fresh dialog, blank labels and a black box would prove nothing.
        dlg.selectionChanged(QString::fromStdString(png));
        ASSERT_TRUE(dlg.enbPrev());
        dlg.selectionChanged(QString::fromStdString(p));
        EXPECT_FALSE(dlg.enbPrev()) << p;
        EXPECT_FALSE(dlg.prevFrame->PaintBox1->isEnabled()) << p;
        EXPECT_FALSE(dlg.prevFrame->LabelUpdateTime->isEnabled()) << p;
        EXPECT_EQ(text(dlg.prevFrame->LabelSize), "大きさ:") << p;
        EXPECT_EQ(text(dlg.prevFrame->LabelUpdateTime), "更新日:") << p;
        EXPECT_EQ(litBox(dlg.prevTC).w, 0) << p;
    }
}

TEST_F(Preview, DocumentsAndEventFilesShowTheirThumbnailAndCanvasSize) {
    TMTC thumb(8, 4);
    thumb.fillAll(0xFF3060A0);
    {
        // The file is put together by hand and ends after the thumbnail block: header first, then
        // the image block with the canvas size and the 8 by 4 picture. No layers follow, so the
        // preview must manage with these two parts.
        TMemoryStream s;
        SDocHeader h;
        h.width = 800;
        h.height = 400;
        h.version = 2;
        ASSERT_TRUE(writeDocumentHeader(s, h));
        ASSERT_EQ(writeImageBlock(s, sSize{800, 400}, thumb), 0);
        ASSERT_TRUE(s.SaveToFile(dir.file("doc.qsi")));
    }
    CPrevOpenDialog dlg(nullptr, profile);
    dlg.selectionChanged(QString::fromStdString(dir.file("doc.qsi")));
    EXPECT_TRUE(dlg.enbPrev());
    // The label gives the canvas, 800 by 400, and not the 8 by 4 thumbnail. The thumbnail itself
    // is drawn unscaled, as the lit width of 8 below shows.
    EXPECT_EQ(text(dlg.prevFrame->LabelSize), "大きさ: 800 × 400");
    const sBox lit = litBox(dlg.prevTC);
    EXPECT_EQ(lit.w, 8);
    EXPECT_EQ(dlg.prevTC.getColor(lit.x, lit.y) & 0xFFFFFF, 0x3060A0u);

    const std::string fze = copyFixture(dir, "eventfile/valid_segmented.fze", "rec.fze");
    std::unique_ptr<TMTC> t;
    sSize canvas{0, 0};
    // Reads the expected canvas size from the recording itself, so that the dialog's imgSize is
    // compared with the file and not with a number written here. Zero means success.
    ASSERT_EQ(ReadEventFileHeader(fze, t, canvas), 0);
    // The same dialog goes from a document to a recording, so format and size must both be
    // replaced by the new selection.
    dlg.selectionChanged(QString::fromStdString(fze));
    EXPECT_TRUE(dlg.enbPrev());
    EXPECT_EQ(dlg.frmtPrev, frmtQE5);
    EXPECT_EQ(dlg.imgSize, canvas);
}

// A document saved by the program previews its own picture: the left half
// red and the right half blue, 512 x 256, fitted 126 x 63 into the middle of
// the black box.
TEST_F(Preview, ASavedDocumentShowsItsPicture) {
    // Pure colours, so that any mixing or swapped channel shows up in the exact comparisons at the
    // end of the test.
    constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;
    {
        ScopedUiServices ui;
        auto paper = makeNewPicture(512, 256);
        CLayerData& l = *paper->getLayerData(0);
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 512; ++x) l.imageTC->setPixel(x, y, x < 256 ? kRed : kBlue);
        // The loop wrote straight to the layer's image, so its mipmap caches are brought up to
        // date before the document is saved.
        l.updateMipmapCaches();
        ASSERT_EQ(saveDocumentFile(*paper, dir.file("halves.qsi")), 0);
    }
    CPrevOpenDialog dlg(nullptr, profile);
    dlg.selectionChanged(QString::fromStdString(dir.file("halves.qsi")));
    EXPECT_TRUE(dlg.enbPrev());
    EXPECT_EQ(dlg.frmtPrev, frmtQSI);
    EXPECT_EQ(text(dlg.prevFrame->LabelSize), "大きさ: 512 × 256");
    const sBox lit = litBox(dlg.prevTC);
    EXPECT_EQ(lit.x, 0);
    // The wider side sets the scale: 512 becomes 126, and 256 * 126 / 512 = 63 gives the height.
    // That leaves (126 - 63) / 2 = 31 black rows above the picture and 32 below.
    EXPECT_EQ(lit.w, 126);
    EXPECT_EQ(lit.h, 63);
    EXPECT_EQ(lit.y, (126 - 63) / 2);

    // What the box paints: one pixel of frame, then the picture; each half
    // in its colour away from the seam, black above and below.
    dlg.prevFrame->PaintBox1->resize(128, 128);
    const QImage shot = dlg.prevFrame->PaintBox1->grab().toImage();
    for (int y = 0; y < 126; ++y)
        for (int x = 0; x < 126; ++x) {
            const QRgb got = shot.pixel(1 + x, 1 + y) & 0xFFFFFF;
            const bool inside = y >= lit.y && y < lit.y + lit.h;
            if (!inside) {
                ASSERT_EQ(got, 0u) << x << "," << y;
            } else if (x < 62) {
                ASSERT_EQ(got, kRed & 0xFFFFFF) << x << "," << y;
            } else if (x > 63) {
                ASSERT_EQ(got, kBlue & 0xFFFFFF) << x << "," << y;
            }
        }
}

TEST_F(Preview, ClickingAFileInTheListLoadsItsPreview) {
    const std::string png = copyFixture(dir, "png/rgba_4x3.png", "pic.png");
    CPrevOpenDialog dlg(nullptr, profile);
    dlg.setNameFilters(openFilterNameFilters(ofGeneralImagesR));
    dlg.setDirectory(QString::fromStdString(dir.path().string()));
    // Leaves the preview empty, which the enbPrev check below relies on: only the click may load
    // it.
    dlg.selectFile(QString::fromStdString(png)); // the name alone is no selection change
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_FALSE(dlg.enbPrev());
    auto* view = dlg.findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    // The folder is read in the background: wait for the file to be listed.
    QModelIndex item;
    // Up to 500 rounds of 10 ms, so about five seconds at the least before the test gives up. The
    // root index and the row count are asked for again in each round because the rows arrive while
    // the event loop runs inside qWait.
    for (int i = 0; i < 500 && !item.isValid(); ++i) {
        QTest::qWait(10);
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            if (view->model()->index(r, 0, root).data().toString() == "pic.png")
                item = view->model()->index(r, 0, root);
    }
    ASSERT_TRUE(item.isValid());
    // An item view takes its mouse events on the viewport, and visualRect is in the viewport's
    // coordinates, so the click is sent there and not to the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    EXPECT_TRUE(dlg.enbPrev());
    EXPECT_EQ(dlg.pathPrev, png);
    EXPECT_EQ(text(dlg.prevFrame->LabelSize), "大きさ: 4 × 3");
}

TEST_F(Preview, PictureOfTheOpenDialog) {
    // The folder for the pictures comes from the environment; without it the test is skipped and
    // nothing is written.
    const char* shots = std::getenv("ZUL_SHOT_DIR");
    if (!shots) GTEST_SKIP() << "not a check: a picture for a person to look at";
    const std::string png = copyFixture(dir, "png/adam7_rgb_9x9.png", "pic.png");
    auto dlg = CreateOpenFilterDialog(ofAllImagesR);
    auto* prev = dynamic_cast<CPrevOpenDialog*>(dlg.get());
    ASSERT_NE(prev, nullptr);
    // Ticks the box by hand, so the picture shows a preview whatever the settings say.
    prev->prevFrame->CheckBoxPreview->setChecked(true);
    dlg->setDirectory(QString::fromStdString(dir.path().string()));
    dlg->selectFile(QString::fromStdString(png));
    // selectFile only fills in the name, so the preview is loaded by this separate call.
    prev->selectionChanged(QString::fromStdString(png));
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    // Gives the background reading of the folder a moment to fill the list before the grab.
    QTest::qWait(100);
    dlg->grab().save(QString(shots) + "/openDialog.png");
    {
        // A document of the program's own: a colour ramp with a dark disc.
        ScopedUiServices ui;
        auto paper = makeNewPicture(600, 400);
        CLayerData& l = *paper->getLayerData(0);
        for (int32_t y = 0; y < 400; ++y)
            for (int32_t x = 0; x < 600; ++x) {
                // A disc of radius 120 around (300, 200), the centre of the 600 by 400 picture,
                // compared in squares to stay with whole numbers.
                const bool disc = (x - 300) * (x - 300) + (y - 200) * (y - 200) < 120 * 120;
                // Outside the disc red grows with x and green with y while blue stays at 0x80: (0,
                // 0) is 0xFF000080 and (599, 399) is 0xFFFEFE80, as 599 * 255 / 600 and 399 * 255
                // / 400 both cut to 254.
                l.imageTC->setPixel(x, y,
                                    disc ? 0xFF202040u
                                         : 0xFF000000u | uint32_t(x * 255 / 600) << 16 |
                                               uint32_t(y * 255 / 400) << 8 | 0x80u);
            }
        l.updateMipmapCaches();
        ASSERT_EQ(saveDocumentFile(*paper, dir.file("drawing.qsi")), 0);
    }
    auto docs = CreateOpenFilterDialog(ofAllImagesR);
    auto* docPrev = dynamic_cast<CPrevOpenDialog*>(docs.get());
    ASSERT_NE(docPrev, nullptr);
    docPrev->prevFrame->CheckBoxPreview->setChecked(true);
    docs->setDirectory(QString::fromStdString(dir.path().string()));
    docs->selectFile(QString::fromStdString(dir.file("drawing.qsi")));
    docPrev->selectionChanged(QString::fromStdString(dir.file("drawing.qsi")));
    docs->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(docs.get()));
    QTest::qWait(100);
    docs->grab().save(QString(shots) + "/documentOpenDialog.png");
    CPrevOpenDialog ev;
    ev.setNameFilters(openFilterNameFilters(ofEventsR));
    ev.setOption(QFileDialog::HideNameFilterDetails, true);
    ev.addOpenStoppedBox();
    ev.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ev));
    ev.grab().save(QString(shots) + "/eventOpenDialog.png");
}

// ---- the calls ----

// Runs body on the dialog once it is up.
void whenUp(std::function<void(QFileDialog&)> body) {
    // Must be called before the dialog call, which blocks: the zero timer fires once the dialog's
    // own event loop runs. The body is copied into the timer, but what it captures by reference
    // lives in the test, which is still waiting in that call. The body also has to accept or
    // reject the dialog, since the call returns only then.
    QTimer::singleShot(0, [body] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        body(*d);
    });
}

// The dialog calls take no profile, so the application's own is in play. Its preview setting is
// noted when the fixture is built and put back in TearDown, which runs after a failed assertion
// too.
struct DialogCalls : ::testing::Test {
    TempDir dir;
    bool savedPreview = appProfile().useFilePreview;
    void TearDown() override { appProfile().useFilePreview = savedPreview; }
    // Ends with a slash, the form in which the calls take and return the start folder.
    std::string folder() const { return dir.path().string() + "/"; }
};

TEST_F(DialogCalls, OpenReturnsPathFilterAndFolder) {
    const std::string png = copyFixture(dir, "png/rgba_4x3.png", "pic.png");
    whenUp([&](QFileDialog& d) {
        const QStringList f = d.nameFilters();
        ASSERT_EQ(f.size(), 8);
        // The patterns the dialog matches follow each description; the list
        // shows the description alone.
        EXPECT_EQ(f[0], "Fennomar ZUL (*.qsi) (*.qsi *.QSI)");
        EXPECT_EQ(f[7], QString::fromUtf8("すべてのファイル (*)"));
        auto* types = d.findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->itemText(0), "Fennomar ZUL (*.qsi)");
        EXPECT_EQ(types->itemText(6), QString::fromUtf8("すべての画像"));
        // The box counts from 0 and the index given to the call from 1, so the 5 passed in below
        // selects entry 4.
        EXPECT_EQ(types->currentIndex(), 4) << "the remembered filter";
        EXPECT_EQ(d.directory().absolutePath().toStdString(), dir.path().string());
        EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_NE(dynamic_cast<CPrevOpenDialog*>(&d), nullptr);
        d.selectFile("pic.png");
        // accept is protected in QFileDialog but public in QDialog, hence the cast. It is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog&>(d).accept();
    });
    std::string path, start = folder();
    int32_t index = 5;
    ASSERT_TRUE(ExecOpenFilterDialog(path, ofAllImagesR, "", &index, &start));
    EXPECT_EQ(path, png);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(start, folder());
}

// The path, the index and the folder are written only when the dialog is accepted. Each starts
// with a value the dialog would not produce by itself, so a stray write would show.
TEST_F(DialogCalls, CancelLeavesEverythingAsItWas) {
    whenUp([](QFileDialog& d) { d.reject(); });
    std::string path = "before", start = "/nowhere/";
    int32_t index = 3;
    EXPECT_FALSE(ExecOpenFilterDialog(path, ofPenMethodsR, "x.pmt", &index, &start));
    EXPECT_EQ(path, "before");
    EXPECT_EQ(index, 3);
    EXPECT_EQ(start, "/nowhere/");
}

TEST_F(DialogCalls, ASaveDialogKeepsTheExtensionWithTheType) {
    whenUp([](QFileDialog& d) {
        auto* name = d.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "pic.qsi") << "the first type's extension on the proposed name";
        auto* types = d.findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->count(), 4) << "only the formats the program writes";
        EXPECT_EQ(types->itemText(3), "PNG (*.png)");
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is sent by hand for the extension to follow the type.
        types->setCurrentIndex(3);
        Q_EMIT types->activated(3);
        EXPECT_EQ(name->text(), "pic.png");
        static_cast<QDialog&>(d).accept();
    });
    std::string path, start = folder();
    int32_t index = 1;
    // Only the base name of the proposal is used: its folder gives way to start, and .kmb gives
    // way to the first type's .qsi.
    ASSERT_TRUE(ExecOpenFilterDialog(path, ofAllImagesW, "/elsewhere/pic.kmb", &index, &start));
    EXPECT_EQ(path, dir.file("pic.png"));
    // Entry 3 of the box comes back as 4, counted from 1.
    EXPECT_EQ(index, 4);
}

// The document's save dialog: every format the program writes, the native
// name proposed beside the picture the document came from, and a typed name
// without an extension taking the chosen type's.
TEST_F(DialogCalls, TheDocumentSaveDialogProposesTheNativeNameBesideThePicture) {
    std::unique_ptr<TPaper> held = makeTestPaper(8, 8);
    TPaper& paper = *held;
    // Only the name is set; no pic.png is written. The folder exists, and that is enough for the
    // dialog to start there.
    paper.setFileName(dir.file("pic.png"));
    whenUp([&](QFileDialog& d) {
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d.directory().absolutePath().toStdString(), dir.path().string());
        auto* name = d.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "pic.qsi");
        auto* types = d.findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
        EXPECT_EQ(shown, (QStringList{"Fennomar ZUL (*.qsi)", "BMP (*.bmp)",
                                      "JPEG (*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi)", "PNG (*.png)"}));
        static_cast<QDialog&>(d).accept();
    });
    TMainFormDialogs dialogs;
    EXPECT_EQ(dialogs.execSaveDialog(paper, ""), dir.file("pic.qsi"));

    // The PNG type chosen and a bare name typed: a PNG name, never native
    // bytes under a name without its extension.
    whenUp([&](QFileDialog& d) {
        auto* types = d.findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        // A click on the type emits both of the box's signals.
        types->setCurrentIndex(3);
        Q_EMIT types->activated(3);
        Q_EMIT types->textActivated(types->itemText(3));
        // Replaces the whole proposed name, extension included, so the .png expected below can
        // only come from the chosen type.
        d.findChild<QLineEdit*>("fileNameEdit")->setText("drawing");
        static_cast<QDialog&>(d).accept();
    });
    EXPECT_EQ(dialogs.execSaveDialog(paper, ""), dir.file("drawing.png"));

    // A name with a foreign extension keeps it and gains the type's.
    whenUp([&](QFileDialog& d) {
        d.findChild<QLineEdit*>("fileNameEdit")->setText("my.drawing");
        static_cast<QDialog&>(d).accept();
    });
    // No type is chosen this time, and the result ends in .qsi: the PNG type of the call before is
    // not carried over.
    EXPECT_EQ(dialogs.execSaveDialog(paper, ""), dir.file("my.drawing.qsi"));
}

TEST_F(DialogCalls, TheSaveDialogStartsWhereTheDocumentLivesNeverInTheWorkingFolder) {
    const std::string here = folder();
    // It is enough that the folder exists, since neither a.qsi nor b.png is ever written. The
    // first name wins over the second.
    EXPECT_EQ(saveDialogFolder(dir.file("a.qsi"), "/nowhere/b.png"), here);
    EXPECT_EQ(saveDialogFolder("", dir.file("b.png")), here);
    // A bare name or a folder that is gone: pictures, else home.
    const std::string cwd = std::filesystem::current_path().string() + "/";
    const std::string home = QDir::homePath().toStdString() + "/";
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Works out the expected folder for the machine the test runs on, where a pictures folder may
    // be undefined or absent.
    const std::string fallback =
        !pictures.isEmpty() && QDir(pictures).exists() ? pictures.toStdString() + "/" : home;
    // A bare name, a relative path and an absolute path to a missing folder. The first two would
    // lead to the working folder if they were resolved in the usual way.
    for (const std::string& name :
         {std::string("名称未設定 1"), std::string("sub/pic.png"), std::string("/no/such/folder/pic.png")}) {
        EXPECT_EQ(saveDialogFolder("", name), fallback) << name;
        // Where the tests run in the fallback folder itself the two are equal, and this check
        // would fail without cause.
        if (cwd != fallback) {
            EXPECT_NE(saveDialogFolder("", name), cwd) << name;
        }
    }
}

TEST_F(DialogCalls, PlainDialogsHaveNoPreview) {
    whenUp([](QFileDialog& d) {
        EXPECT_EQ(dynamic_cast<CPrevOpenDialog*>(&d), nullptr);
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        // The suffix completes the bare name: "grads" comes back as grads.qgs. The call also
        // accepts a null index when the caller does not keep the filter.
        EXPECT_EQ(d.defaultSuffix(), "qgs");
        d.selectFile("grads");
        static_cast<QDialog&>(d).accept();
    });
    std::string path, start = folder();
    ASSERT_TRUE(ExecOpenFilterDialog(path, ofGradientsW, "", nullptr, &start));
    EXPECT_EQ(path, dir.file("grads.qgs"));
}

TEST_F(DialogCalls, EventDialogs) {
    const std::string fze = copyFixture(dir, "eventfile/valid_raw.fze", "rec.fze");
    whenUp([](QFileDialog& d) {
        EXPECT_EQ(d.nameFilters().size(), 6);
        const QList<QCheckBox*> boxes = d.findChildren<QCheckBox*>();
        // The box is found by its label, as the dialog may hold other check boxes. The ampersand
        // marks the shortcut key and is part of the text that Qt returns.
        QCheckBox* stopped = nullptr;
        for (QCheckBox* b : boxes)
            if (b->text() == QString::fromUtf8("停止状態で開く(&A)")) stopped = b;
        ASSERT_NE(stopped, nullptr);
        EXPECT_FALSE(stopped->isChecked());
        stopped->setChecked(true);
        d.selectFile("rec.fze");
        static_cast<QDialog&>(d).accept();
    });
    std::string path, start = folder();
    // Starts as false, so the true checked below must have come from the ticked box.
    bool paused = false;
    int32_t index = 1;
    ASSERT_TRUE(ExecEventOpenDialog(path, paused, "", &index, &start));
    EXPECT_EQ(path, fze);
    EXPECT_TRUE(paused);

    whenUp([](QFileDialog& d) {
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d.findChild<QLineEdit*>("fileNameEdit")->text(), "take2") << "proposed without extension";
        static_cast<QDialog&>(d).accept();
    });
    ASSERT_TRUE(ExecEventSaveDialog(path, "take2.fze", nullptr, &start));
    // The .fze of the proposal is dropped in the name field, and the accepted name gains the save
    // type's .vd4 instead. The folder is the one that start still holds from the open call.
    EXPECT_EQ(path, dir.file("take2.vd4"));
}

} // namespace
