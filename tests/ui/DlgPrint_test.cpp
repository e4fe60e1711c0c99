// Printing: the print dialog's fields, panels, labels, preview and drag over
// a fake printer, the window's copies on a fake sheet, a picture never laid
// out fitted to the sheet, a PDF file through Qt's printer that keeps the
// picture's pixels, and the File menu's print commands with and without a
// printer.
#include "document/Paper.h"

#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/MainForm.h"
#include "app/eventPlayer.h"
#include "app/mainActions.h"
#include "controls/Appearance.h"
#include "controls/NumEdit.h"
#include "dialogAnswer.h"
#include "dialogs/DlgPrint.h"
#include "document/FlowImage.h"
#include "image/TrueCnvs.h"
#include "image/vtc.h"
#include "platform/Clock.h"
#include "platform/qt/PrintService.h"
#include "settings/appPrf.h"
#include "settings/printLayout.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {

// A printer of given metrics whose sheet is an image.
struct FakePrinter : IPrintService {
    // When false, readPrinterInfo fails and leaves the caller's record untouched.
    bool installed = true;
    bool choose = true;
    TPrinterInfo info;
    int chooseCalls = 0, setupCalls = 0, jobs = 0;
    // Owned here and kept after the job has ended, so a test can read the printed pixels. The next
    // job replaces it.
    std::unique_ptr<QImage> sheet;

    bool hasPrinter() override { return installed; }
    bool readPrinterInfo(TPrinterInfo& i) override {
        if (!installed) return false;
        i = info;
        return true;
    }
    bool choosePrinter(QWidget*) override {
        ++chooseCalls;
        return choose;
    }
    bool setupPage(QWidget*) override {
        ++setupCalls;
        return true;
    }
    QPaintDevice* beginJob() override {
        ++jobs;
        // One pixel for each printer dot of the whole sheet, margins included, so a position on
        // the sheet is a pixel position.
        sheet = std::make_unique<QImage>(info.Physical.x, info.Physical.y, QImage::Format_RGB32);
        // Stands for untouched paper. An unusual colour instead of white, so a white pixel printed
        // by mistake can be told from one never painted.
        sheet->fill(QColor(1, 2, 3));
        return sheet.get();
    }
    bool endJob() override { return true; }
};

// Installs a print service for its own lifetime and puts the previous one back. It does not own
// the service, which must therefore outlive it. Nested ones unwind in reverse order, which lets a
// test put a PDF printer over the fixture's fake one.
class ScopedPrinter {
public:
    explicit ScopedPrinter(IPrintService* s) : m_prev(setPrintService(s)) {}
    ~ScopedPrinter() { setPrintService(m_prev); }

private:
    IPrintService* m_prev;
};

TPrinterInfo a4At600() {
    TPrinterInfo p;
    p.DeviceName = "fake";
    p.FormName = "A4";
    // A4 in dots: 210 mm / 25.4 * 600 is 4960.6, so 4961, and 297 mm gives 7016. The printable
    // area leaves 100 dots free on each side.
    p.Physical = {4961, 7016};
    p.Printable = {100, 100, 4861, 6916};
    p.DPI = {600, 600};
    // The dialog shows this value as grey.
    p.Color = 1;
    return p;
}

// Qt's own printer writing a PDF file in a folder of its own, with the
// printer choice answered.
struct PdfPrinter : IPrintService {
    // The order of these members counts: the path is made from the folder and the printer from the
    // path. On destruction the printer goes first and the folder last.
    TempDir dir;
    const std::string path = dir.file("out.pdf");
    std::unique_ptr<IPrintService> real = makeSystemPrintService(path);

    bool hasPrinter() override { return real->hasPrinter(); }
    bool readPrinterInfo(TPrinterInfo& i) override { return real->readPrinterInfo(i); }
    // Agrees without opening a window, which would block the test.
    bool choosePrinter(QWidget*) override { return true; }
    bool setupPage(QWidget*) override { return true; }
    QPaintDevice* beginJob() override { return real->beginJob(); }
    bool endJob() override { return real->endJob(); }
    // The file as the printer left it.
    std::string bytes() const {
        // Binary, so that no line end is converted and the positions found in the file are right.
        // It is meant to be read after the job has ended.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

class PrintDialog : public ::testing::Test {
protected:
    void SetUp() override { fake.info = a4At600(); }
    FakePrinter fake;
    // Declared after the fake printer, so it is destroyed before it and the installed pointer
    // never outlives its object. The metrics are filled in later by SetUp, before a test body asks
    // for them.
    ScopedPrinter installed{&fake};
};

TEST_F(PrintDialog, InformationPanelsSetTheHeightAndLabelsShowThePrinter) {
    TFormPrint f;
    TPrintValue v;
    // Reads the printer and fills the fields, so it comes before any look at the controls. It
    // fails when there is no printer.
    ASSERT_TRUE(f.prepare(v, {1000, 800}, 100));
    EXPECT_EQ(f.windowTitle().toStdString(), "印刷プレビュー");
    EXPECT_EQ(f.ButtonOK->text().toStdString(), "印刷");
    EXPECT_EQ(f.LblPaperC->text().toStdString(), "グレー");
    EXPECT_EQ(f.LblOrientation->text().toStdString(), "縦位置");
    EXPECT_EQ(f.LblImageW->text().toStdString(), "1000");
    // 4961 dots / 600 * 25.4 is 210.016, shown with two decimals.
    EXPECT_EQ(f.LblPaperW->text().toStdString(), "210.02") << "the sheet in mm";
    f.CmbPaperW->setCurrentIndex(0);
    EXPECT_EQ(f.LblPaperW->text().toStdString(), "4961") << "in printer dots";
    // The full height is 448. Without the printer panel 90 is missing, without the picture panel
    // 34, and without both 448 - 124 = 324.
    const struct {
        bool image, printer;
        int height;
    } cases[] = {{true, true, 448}, {true, false, 358}, {false, true, 414}, {false, false, 324}};
    for (const auto& c : cases) {
        f.ChkImage->setChecked(c.image);
        f.ChkPrinter->setChecked(c.printer);
        // setChecked does not send the clicked signal, so the handler is called by hand.
        f.ChkInfoClick();
        EXPECT_EQ(f.height(), c.height) << c.image << c.printer;
        // The printer box sits below the picture panel and moves up by the same 34 when that is
        // hidden.
        EXPECT_EQ(f.ChkPrinter->y(), c.image ? 328 : 294);
    }
    // A click on the box, as a user makes it, reaches the handler too.
    QTest::mouseClick(f.ChkImage, Qt::LeftButton);
    // The loop ended with both panels closed at 324; the click opens the picture panel and adds
    // 34.
    EXPECT_EQ(f.height(), 358);
}

TEST_F(PrintDialog, FieldsFollowTheirUnitsAndTheLayout) {
    TFormPrint f;
    TPrintValue v;
    // With centring on, the offsets would come from the layout and not from the two values below.
    v.Center = false;
    v.Left = 10;
    v.Top = 20;
    ASSERT_TRUE(f.prepare(v, {1000, 800}, 100));
    EXPECT_FALSE(f.ChkAutoSize->isChecked());
    EXPECT_FLOAT_EQ(f.NumScale.Value(), 100);
    // 1000 pixels at 100 dpi are 10 inches, so 6000 dots at 600 dpi, or 254 mm.
    EXPECT_NEAR(f.NumW.Value(), 6000 / 600.0 * 25.4, 1e-3) << "the width in mm";
    EXPECT_FLOAT_EQ(f.NumW.Amount, 1);
    f.CmbW->setCurrentIndex(1); // inch
    // The step of the field changes with its unit, because a whole inch would be too coarse.
    EXPECT_FLOAT_EQ(f.NumW.Amount, 0.1f);
    EXPECT_NEAR(f.NumW.Value(), 10, 1e-4);
    EXPECT_EQ(f.EdtW->FormatString(), "%1.5g");
    f.CmbW->setCurrentIndex(0); // dot
    EXPECT_EQ(f.EdtW->FormatString(), "%1.0f");
    EXPECT_FLOAT_EQ(f.NumW.Value(), 6000);

    // A width typed keeps the aspect; the scale follows.
    f.NumW.setValue(3000);
    EXPECT_FLOAT_EQ(f.FLayout.FPrintSize.y, 2400);
    EXPECT_FLOAT_EQ(f.NumScale.Value(), 50);
    // Logical percent: 100 is a pixel a dot.
    f.CmbScale->setCurrentIndex(1);
    // The same 3000 dots counted against 1000 pixels: three dots for each pixel.
    EXPECT_FLOAT_EQ(f.NumScale.Value(), 300);
    EXPECT_FLOAT_EQ(f.NumScale.Amount, 10);
    f.NumScale.setValue(100);
    EXPECT_FLOAT_EQ(f.FLayout.FPrintSize.x, 1000);

    // Repeats: two across with auto size halve the copy.
    f.ChkRepeat->setChecked(true);
    // As with the panels, a box set from code does not run its click handler, so the handler is
    // called after each setChecked.
    f.ChkRepeatClick();
    f.ChkAutoSize->setChecked(true);
    f.ChkAutoSizeClick();
    // Auto size turns centring on and takes the width out of the user's hands.
    EXPECT_TRUE(f.ChkCenter->isChecked());
    EXPECT_FALSE(f.EdtW->isEnabled());
    // The width of a single copy fitted to the sheet, kept to compare with the repeats.
    const float one = f.FLayout.FPrintSize.x;
    f.NumRepeatX.setValue(2);
    EXPECT_FLOAT_EQ(f.FLayout.FPrintSize.x, one / 2);
    // Unticking the repeats puts them back to one.
    f.ChkRepeat->setChecked(false);
    f.ChkRepeatClick();
    EXPECT_FLOAT_EQ(f.NumRepeatX.Value(), 1);
    EXPECT_FLOAT_EQ(f.FLayout.FPrintSize.x, one);

    TPrintValue out;
    ASSERT_TRUE(f.readBack(out));
    EXPECT_TRUE(out.Auto);
    EXPECT_TRUE(out.Center);
}

TEST_F(PrintDialog, DraggingThePreviewMovesTheOffsetByTheSheetScale) {
    TFormPrint f;
    TPrintValue v;
    v.Center = false;
    ASSERT_TRUE(f.prepare(v, {1000, 800}, 300));
    f.show();
    // A copy, because the rectangle moves with the drag.
    const sRect w = f.FWorkRect;
    // Printer dots for one preview pixel: the sheet of 4961 dots is drawn across the inner
    // rectangle.
    const float k = 4961.0f / float(f.FInnerRect.x1 - f.FInnerRect.x0);
    // Five pixels in from the corner, so the press takes hold of the picture itself and not of a
    // corner handle.
    const QPoint inside(w.x0 + 5, w.y0 + 5);
    QTest::mousePress(f.BoxPreview, Qt::LeftButton, {}, inside);
    EXPECT_EQ(f.FDragPart, pppInner);
    // Built by hand to say that the left button is held during the move: no button caused the
    // event, but the left one is down.
    QMouseEvent move(QEvent::MouseMove, QPointF(inside + QPoint(12, 7)), QPointF(inside + QPoint(12, 7)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.BoxPreview, &move);
    QTest::mouseRelease(f.BoxPreview, Qt::LeftButton, {}, inside + QPoint(12, 7));
    // The start offset was 0, so after the drag it is the 12 pixels turned into dots. The 7 below
    // go the same way.
    EXPECT_FLOAT_EQ(f.FLayout.FPrintOffset.x, 12 * k);
    EXPECT_FLOAT_EQ(f.FLayout.FPrintOffset.y, 7 * k);
    EXPECT_NEAR(f.NumX.Value(), 12 * k / 600 * 25.4, 1e-3) << "the field follows, in mm";
    EXPECT_EQ(f.FDragPart, pppNone);

    // A corner handle moves it alike; centred, nothing moves.
    const sRect w2 = f.FWorkRect;
    // Just outside the lower right corner, where the handle is.
    f.BoxPreviewMouseDown({w2.x1 + 3, w2.y1 + 3});
    EXPECT_EQ(f.FDragPart, pppRightBottom);
    f.BoxPreviewMouseMove({w2.x1 + 1, w2.y1 + 3});
    f.BoxPreviewMouseUp();
    // The handle moved two pixels to the left and none down, so 12 becomes 10; the size does not
    // change.
    EXPECT_FLOAT_EQ(f.FLayout.FPrintOffset.x, 10 * k);
    f.ChkCenter->setChecked(true);
    f.ChkCenterClick();
    const TPointF centred = f.FLayout.FPrintOffset;
    f.BoxPreviewMouseDown({f.FWorkRect.x0 - 6, f.FWorkRect.y0 - 6});
    f.BoxPreviewMouseMove({f.FWorkRect.x0 + 20, f.FWorkRect.y0});
    // A pull of 26 pixels that must leave the centred offset as it was.
    f.BoxPreviewMouseUp();
    EXPECT_FLOAT_EQ(f.FLayout.FPrintOffset.x, centred.x);
}

TEST_F(PrintDialog, WithoutAPrinterNothingIsShownAndTheAnswerIsCancel) {
    fake.installed = false;
    TPrintValue v;
    // Differs from the default so that a layout overwritten in spite of the failure would be
    // noticed.
    v.Left = 5;
    bool drawn = false;
    EXPECT_EQ(
        showPrintDialog(v, {10, 10}, 72,
                        [&](TFormPrint&, TMemoryGraphic&, const sRect&, sSize, int32_t) { drawn = true; }),
        mrCancelResult);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(v.Left, 5);
    TFormPrint f;
    EXPECT_FALSE(f.prepare(v, {10, 10}, 72));
}

TEST_F(PrintDialog, SettingsEndKeepsTheLayoutAndCancelKeepsTheOld) {
    TPrintValue v;
    v.Center = false;
    v.Left = 7;
    answerModal<TFormPrint>([](TFormPrint& f) {
        f.NumX.setValue(33);
        f.BtnEnd->click();
    });
    // The button that ends the settings has an answer of its own: the layout is stored, but the
    // caller can tell it from the order to print. No drawing function is given, which the dialog
    // accepts.
    EXPECT_EQ(showPrintDialog(v, {100, 80}, 150, nullptr), mrPrintEnd);
    EXPECT_NEAR(v.Left, 33, 1e-3);

    answerModal<TFormPrint>([](TFormPrint& f) {
        f.NumX.setValue(50);
        f.ButtonCancel->click();
    });
    EXPECT_EQ(showPrintDialog(v, {100, 80}, 150, nullptr), mrCancelResult);
    // Still the value of the first round: the 50 typed before the cancel did not reach the record.
    EXPECT_NEAR(v.Left, 33, 1e-3);
}

// Every label of the dialog with a key letter has a buddy, so it shows the
// key underlined instead of a literal "&", and is as wide as its text
// without the "&".
TEST_F(PrintDialog, LabelsShowTheirKeysNotAmpersands) {
    TFormPrint f(nullptr);
    int32_t seen = 0;
    for (QLabel* l : f.findChildren<QLabel*>()) {
        if (!l->text().contains(QLatin1Char('&'))) continue;
        ++seen;
        EXPECT_NE(l->buddy(), nullptr) << l->text().toStdString();
        QLabel plain(QString(l->text()).remove(QLatin1Char('&')));
        // Widths can be compared in the same font only.
        plain.setFont(l->font());
        EXPECT_EQ(l->sizeHint().width(), plain.sizeHint().width()) << l->text().toStdString();
    }
    // Seven labels of the layout and four of the information panels. The count also keeps the loop
    // from passing when it finds no label at all.
    EXPECT_EQ(seen, 11) << "左 上 幅 高さ 比率 横 縦 and the four information sizes";
}

// ---- through a document window ----

class PrintWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The profile is shared by the whole program, so it is saved here and put back in
        // TearDown; otherwise these settings would leak into other tests.
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().childWinMax = false;
        appProfile().mainWinMax = false;
        appProfile().silentFileIO = true;
        // Installed before the main window is made, so the window runs on the manual clock from
        // the start.
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>(nullptr, &player);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        fake.info.DeviceName = "sheet";
        fake.info.Physical = {300, 200};
        fake.info.Printable = {10, 10, 290, 190};
        // The sheet has the same 72 dpi as the documents below, so one picture pixel is one dot
        // and tests can name exact pixels.
        fake.info.DPI = {72, 72};
    }
    void TearDown() override {
        // The window goes first, while its clock is still installed. The profile comes last, so
        // nothing the window may write on its way out survives.
        form.reset();
        setClock(prevClock);
        appProfile() = savedProfile;
    }
    // A new document, its first merge done.
    TDrawWindow* document(int32_t w, int32_t h) {
        // A failure gives null, and the callers check for it with ASSERT_NE.
        if (!form->createNewPaper(w, h, "print", false, 72)) return nullptr;
        TDrawWindow* d = form->AC();
        if (d) {
            // EXPECT and not ASSERT, because ASSERT needs a function that returns nothing.
            EXPECT_TRUE(d->mergeThread()->waitUntilSettled(20000));
        }
        return d;
    }

    CAppProfile savedProfile;
    ScopedUiServices services;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    TEventPlayer player;
    FakePrinter fake;
    ScopedPrinter installed{&fake};
    std::unique_ptr<TMainForm> form;
};

TEST_F(PrintWindow, CopiesLandAtTheirTilesWithTheStrokeJustMade) {
    TDrawWindow* w = document(40, 30);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    // Painted just now: the print must wait for the merge to show it.
    ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), P.ActiveLayer(), 0x00306090u, true, true));
    w->FPrintValue.Center = false;
    // The offset is kept in mm: 10 dots at 72 dpi are 10 / 72 of 25.4 mm. It counts from the edge
    // of the sheet, not from that of the printable area.
    w->FPrintValue.Left = 25.4f * 10 / 72; // 10 dots
    w->FPrintValue.Top = 25.4f * 20 / 72;  // 20 dots
    w->FPrintValue.RepeatX = 2;
    ASSERT_TRUE(w->PrintPaper());
    ASSERT_TRUE(fake.sheet);
    const QImage& s = *fake.sheet;
    // The second copy follows without a gap, so it starts at 10 + 40 = 50.
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(s.pixel(10 + c * 40 + x, 20 + y) & 0xFFFFFFu, 0x306090u)
                    << c << ":" << x << "," << y;
    // The copies cover 10 to 89 across and 20 to 49 down. The points here and below lie one pixel
    // outside on the left, the right and the bottom.
    EXPECT_EQ(s.pixel(9, 20) & 0xFFFFFFu, 0x010203u) << "nothing outside the copies";
    EXPECT_EQ(s.pixel(90, 20) & 0xFFFFFFu, 0x010203u);
    EXPECT_EQ(s.pixel(10, 50) & 0xFFFFFFu, 0x010203u);

    // A cancelled printer choice prints nothing.
    fake.choose = false;
    // Dropped so that a job started in spite of the refusal would be seen as a new sheet.
    fake.sheet.reset();
    EXPECT_FALSE(w->PrintPaper());
    EXPECT_FALSE(fake.sheet);
}

TEST_F(PrintWindow, PreviewShowsTheDocumentTiledThreeByTwo) {
    TDrawWindow* w = document(24, 16);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), P.ActiveLayer(), 0x00C08040u, true, true));
    w->FPrintValue.RepeatX = 3;
    w->FPrintValue.RepeatY = 2;
    w->FPrintValue.Auto = true;
    bool looked = false;
    answerModal<TFormPrint>([&](TFormPrint& f) {
        looked = true;
        EXPECT_FLOAT_EQ(f.NumRepeatX.Value(), 3);
        EXPECT_TRUE(f.ChkRepeat->isChecked());
        // The window's picture through the plain sampler, compared pixel by pixel.
        TMemoryGraphic want(f.FWork.Width(), f.FWork.Height(), clNone32);
        sampleTiledPreview(*w->paper->VRAM(), want.Seek(0, 0), want.Width(), want.Height(), f.FWorkRect,
                           {3, 2}, 4);
        const sRect r = f.FWorkRect;
        int32_t checked = 0;
        // Clipped to the bitmap, since the picture's rectangle may reach beyond it.
        for (int32_t y = std::max(r.y0, 0); y < std::min(r.y1, f.FWork.Height()); ++y)
            for (int32_t x = std::max(r.x0, 0); x < std::min(r.x1, f.FWork.Width()); ++x, ++checked)
                ASSERT_EQ(f.FWork.Seek(x, y)->all, want.Seek(x, y)->all) << x << "," << y;
        // Keeps the comparison from passing on an empty rectangle.
        EXPECT_GT(checked, 100);
        f.ButtonCancel->click();
    });
    EXPECT_FALSE(w->PrintPreview());
    // Shows that the dialog really opened and that the checks inside it ran.
    EXPECT_TRUE(looked);
    EXPECT_EQ(fake.jobs, 0) << "cancelled: nothing printed";
}

TEST_F(PrintWindow, AQtPrinterWritesOnePdfPage) {
    PdfPrinter pdf;
    // Takes over from the fixture's fake printer until the end of this test.
    ScopedPrinter use(&pdf);
    TPrinterInfo info;
    ASSERT_TRUE(pdf.readPrinterInfo(info));
    // The size in dots is a rounded one, so half a millimetre of difference is allowed.
    EXPECT_NEAR(info.Physical.x / double(info.DPI.x) * 25.4, 210, 0.5) << "an A4 sheet";
    EXPECT_NEAR(info.Physical.y / double(info.DPI.y) * 25.4, 297, 0.5);
    EXPECT_LT(info.Printable.x1 - info.Printable.x0, info.Physical.x + 1);

    TDrawWindow* w = document(32, 32);
    ASSERT_NE(w, nullptr);
    w->FPrintValue.Auto = true;
    ASSERT_TRUE(w->PrintPaper());
    const std::string bytes = pdf.bytes();
    ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
    size_t pages = 0;
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
        if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
    EXPECT_EQ(pages, 1u);
}

// A 72-dpi picture 1058 mm wide is fitted to an A4 sheet the first time:
// the preview shows it inside the sheet and the print lands inside the
// printable area; a small picture keeps its own size.
TEST_F(PrintWindow, APictureNeverLaidOutLandsOnTheSheet) {
    // A real sheet in place of the small one from the fixture. The printer is asked when it is
    // needed, so it can be changed after the window is up.
    fake.info = a4At600();
    TDrawWindow* w = document(3000, 2000);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), P.ActiveLayer(), 0x00C08040u, true, true));
    ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
    // The condition for the fitting: the layout has never been confirmed in the dialog.
    ASSERT_FALSE(w->FPrintValue.Placed);
    bool looked = false;
    answerModal<TFormPrint>([&](TFormPrint& f) {
        looked = true;
        const sRect s = f.FInnerRect, r = f.FWorkRect;
        EXPECT_GE(r.x0, s.x0);
        EXPECT_GE(r.y0, s.y0);
        EXPECT_LE(r.x1, s.x1);
        EXPECT_LE(r.y1, s.y1);
        // The middle of the sheet shows the picture's colour.
        const TColor32 c = *f.FWork.Seek((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        EXPECT_EQ(c.all & 0xFFFFFFu, 0xC08040u);
        // The width of A4 is 210 mm; the rest allows for rounding.
        EXPECT_LE(f.NumW.Value(), 211.0f) << "mm";
        f.ButtonCancel->click();
    });
    EXPECT_FALSE(w->PrintPreview());
    EXPECT_TRUE(looked);
    EXPECT_FALSE(w->FPrintValue.Placed) << "cancel keeps the window's layout";

    ASSERT_TRUE(w->PrintPaper());
    ASSERT_TRUE(fake.sheet);
    SPrintTiles t;
    // Works out the same placing as the print did, from the same layout and printer, so that the
    // sheet can be looked at in the middle of the copy.
    ASSERT_TRUE(computePrintTiles(w->FPrintValue, P.paperSize(), 72, fake.info, t));
    EXPECT_GE(t.x, fake.info.Printable.x0);
    EXPECT_LE(t.x + t.w, fake.info.Printable.x1);
    EXPECT_GE(t.y, fake.info.Printable.y0);
    EXPECT_EQ(fake.sheet->pixel(t.x + t.w / 2, t.y + t.h / 2) & 0xFFFFFFu, 0xC08040u);

    // Small enough: its own size, centred.
    TPrintValue v;
    ASSERT_TRUE(computePrintTiles(v, {72, 36}, 72, fake.info, t));
    // 72 pixels at 72 dpi are one inch, 600 dots, and 36 pixels are half of that.
    EXPECT_EQ(t.w, 600);
    EXPECT_EQ(t.h, 300);
    // The free width shared by both sides, rounded up when halved: 4362 / 2 = 2181.
    EXPECT_EQ(t.x, (4961 - 600 + 1) / 2);
    // Once laid out in the dialog, a large size is what the user chose.
    v.Placed = true;
    ASSERT_TRUE(computePrintTiles(v, {3000, 2000}, 72, fake.info, t));
    // 3000 / 72 * 600 dots, far wider than the 4961 of the sheet, and kept as it is.
    EXPECT_EQ(t.w, 25000);
}

// The PDF holds the picture without loss: its one image stream is deflated,
// not JPEG, and inflates to the picture's RGB bytes.
TEST_F(PrintWindow, APdfKeepsThePicturesPixels) {
    PdfPrinter pdf;
    ScopedPrinter use(&pdf);

    constexpr int32_t N = 32;
    TDrawWindow* w = document(N, N);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    // Sharp, noisy colours: what JPEG would smear.
    TMTC noise(N, N);
    ASSERT_TRUE(noise.isEnable());
    for (int32_t y = 0; y < N; ++y)
        for (int32_t x = 0; x < N; ++x)
            noise.pixelAt(x, y)->all = 0xFF000000u | uint32_t((x * 37 + y * 91) & 255) << 16 |
                                       uint32_t((x * y * 13) & 255) << 8 | uint32_t(((x ^ y) * 29) & 255);
    // The layer has coordinates of its own, so the corner of the paper is converted first; the
    // noise then covers the paper exactly.
    sPos origin{0, 0};
    P.PaperPosToLayerPos(P.ActiveLayer(), origin);
    ASSERT_TRUE(P.bltToLayer(P.ActiveLayer(), noise, origin.x, origin.y, 255));
    // The pixels were written straight into the layer, so the document is told to merge it again
    // before printing.
    P.RefreshFlow(*w->getActiveFlow(), P.ActiveLayer(), false);
    ASSERT_TRUE(w->PrintPaper());

    const std::string bytes = pdf.bytes();
    const size_t img = bytes.find("/Subtype /Image");
    ASSERT_NE(img, std::string::npos);
    // The image entry stands inside its dictionary: the nearest "<<" before it opens the
    // dictionary and the next "stream" after it ends it. The text between names the compression.
    const size_t dictStart = bytes.rfind("<<", img);
    const size_t streamAt = bytes.find("stream", img);
    ASSERT_NE(streamAt, std::string::npos);
    const std::string dict = bytes.substr(dictStart, streamAt - dictStart);
    EXPECT_EQ(dict.find("DCTDecode"), std::string::npos) << dict;
    ASSERT_NE(dict.find("FlateDecode"), std::string::npos) << dict;
    // Six characters for the word "stream", then its line end, which is either CR LF or LF alone.
    // The compressed data starts right after it.
    size_t data = streamAt + 6;
    if (bytes[data] == '\r') ++data;
    if (bytes[data] == '\n') ++data;
    const size_t end = bytes.find("endstream", data);
    ASSERT_NE(end, std::string::npos);
    const int32_t len = int32_t(end - data);
    // qUncompress takes the expected size first, big-endian.
    QByteArray z;
    const uint32_t want = uint32_t(N * N * 3);
    z.append(char(want >> 24)).append(char(want >> 16)).append(char(want >> 8)).append(char(want));
    z.append(bytes.data() + data, len);
    const QByteArray rgb = qUncompress(z);
    // Three bytes for each pixel, 32 * 32 * 3 = 3072. A failed inflate gives an empty array and
    // stops here, before the loops index into it.
    ASSERT_EQ(rgb.size(), int(want)) << dict;
    // The noise is opaque: the page shows it as it is (the merged view may
    // still be catching up, so it is not the reference).
    for (int32_t y = 0; y < N; ++y)
        for (int32_t x = 0; x < N; ++x) {
            const sBGRA c = *noise.pixelAt(x, y);
            // The rows follow each other without padding. The file has red first while the picture
            // in memory has blue first, so the channels are compared by name.
            const size_t i = size_t(y * N + x) * 3;
            ASSERT_EQ(uint8_t(rgb[qsizetype(i)]), c.R) << x << "," << y;
            ASSERT_EQ(uint8_t(rgb[qsizetype(i + 1)]), c.G);
            ASSERT_EQ(uint8_t(rgb[qsizetype(i + 2)]), c.B);
        }
}

TEST_F(PrintWindow, MenuCommandsWithAndWithoutAPrinter) {
    TDrawWindow* w = document(16, 16);
    ASSERT_NE(w, nullptr);
    // The enabled state is worked out on request, so it is refreshed before each look at it.
    form->updateAction(ActFilePrint);
    EXPECT_TRUE(form->action(ActFilePrint)->isEnabled());
    form->action(ActFilePrinterSetup)->trigger();
    EXPECT_EQ(fake.setupCalls, 1);

    // The printer disappears while the window is open; the next update has to notice it.
    fake.installed = false;
    for (eMainAction a : {ActFilePrinterSetup, ActFilePrintPreview, ActFilePrint}) {
        form->updateAction(a);
        EXPECT_FALSE(form->action(a)->isEnabled()) << a;
    }
    // Emptied so that the count below covers this one command.
    services.ui.warnings.clear();
    // Called directly, because an action that is disabled does not respond to a trigger. The
    // command itself must also cope with a missing printer and warn.
    form->executeAction(ActFilePrinterSetup);
    ASSERT_EQ(services.ui.warnings.size(), 1u);
    EXPECT_EQ(services.ui.warnings[0], "プリンタが見つかりません\rデフォルトプリンタを設定して下さい");
}

} // namespace
