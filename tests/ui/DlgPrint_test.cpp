// Printing: the print dialog's fields, panels, preview and drag over a fake
// printer, the window's copies on a fake sheet, a PDF file through Qt's
// printer, and the File menu's print commands with and without a printer.
#include "document/Paper.h"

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

#include "app/MainForm.h"
#include "app/appPrf.h"
#include "app/eventPlayer.h"
#include "app/mainActions.h"
#include "controls/Appearance.h"
#include "controls/NumEdit.h"
#include "dialogAnswer.h"
#include "dialogs/DlgPrint.h"
#include "image/TrueCnvs.h"
#include "platform/Clock.h"
#include "platform/qt/PrintService.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {

// A printer of given metrics whose sheet is an image.
struct FakePrinter : IPrintService {
    bool installed = true;
    bool choose = true;
    TPrinterInfo info;
    int chooseCalls = 0, setupCalls = 0, jobs = 0;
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
        sheet = std::make_unique<QImage>(info.Physical.x, info.Physical.y, QImage::Format_RGB32);
        sheet->fill(QColor(1, 2, 3));
        return sheet.get();
    }
    bool endJob() override { return true; }
};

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
    p.Physical = {4961, 7016};
    p.Printable = {100, 100, 4861, 6916};
    p.DPI = {600, 600};
    p.Color = 1;
    return p;
}

class PrintDialog : public ::testing::Test {
protected:
    void SetUp() override { fake.info = a4At600(); }
    FakePrinter fake;
    ScopedPrinter installed{&fake};
};

TEST_F(PrintDialog, InformationPanelsSetTheHeightAndLabelsShowThePrinter) {
    TFormPrint f;
    TPrintValue v;
    ASSERT_TRUE(f.prepare(v, {1000, 800}, 100));
    EXPECT_EQ(f.windowTitle().toStdString(), "印刷プレビュー");
    EXPECT_EQ(f.ButtonOK->text().toStdString(), "印刷");
    EXPECT_EQ(f.LblPaperC->text().toStdString(), "グレー");
    EXPECT_EQ(f.LblOrientation->text().toStdString(), "縦位置");
    EXPECT_EQ(f.LblImageW->text().toStdString(), "1000");
    EXPECT_EQ(f.LblPaperW->text().toStdString(), "210.02") << "the sheet in mm";
    f.CmbPaperW->setCurrentIndex(0);
    EXPECT_EQ(f.LblPaperW->text().toStdString(), "4961") << "in printer dots";
    const struct {
        bool image, printer;
        int height;
    } cases[] = {{true, true, 448}, {true, false, 358}, {false, true, 414}, {false, false, 324}};
    for (const auto& c : cases) {
        f.ChkImage->setChecked(c.image);
        f.ChkPrinter->setChecked(c.printer);
        f.ChkInfoClick();
        EXPECT_EQ(f.height(), c.height) << c.image << c.printer;
        EXPECT_EQ(f.ChkPrinter->y(), c.image ? 328 : 294);
    }
    // A click on the box, as a user makes it, reaches the handler too.
    QTest::mouseClick(f.ChkImage, Qt::LeftButton);
    EXPECT_EQ(f.height(), 358);
}

TEST_F(PrintDialog, FieldsFollowTheirUnitsAndTheLayout) {
    TFormPrint f;
    TPrintValue v;
    v.Center = false;
    v.Left = 10;
    v.Top = 20;
    ASSERT_TRUE(f.prepare(v, {1000, 800}, 100));
    EXPECT_FALSE(f.ChkAutoSize->isChecked());
    EXPECT_FLOAT_EQ(f.NumScale.Value(), 100);
    EXPECT_NEAR(f.NumW.Value(), 6000 / 600.0 * 25.4, 1e-3) << "the width in mm";
    EXPECT_FLOAT_EQ(f.NumW.Amount, 1);
    f.CmbW->setCurrentIndex(1); // inch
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
    EXPECT_FLOAT_EQ(f.NumScale.Value(), 300);
    EXPECT_FLOAT_EQ(f.NumScale.Amount, 10);
    f.NumScale.setValue(100);
    EXPECT_FLOAT_EQ(f.FLayout.FPrintSize.x, 1000);

    // Repeats: two across with auto size halve the copy.
    f.ChkRepeat->setChecked(true);
    f.ChkRepeatClick();
    f.ChkAutoSize->setChecked(true);
    f.ChkAutoSizeClick();
    EXPECT_TRUE(f.ChkCenter->isChecked());
    EXPECT_FALSE(f.EdtW->isEnabled());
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
    const sRect w = f.FWorkRect;
    const float k = 4961.0f / float(f.FInnerRect.x1 - f.FInnerRect.x0);
    const QPoint inside(w.x0 + 5, w.y0 + 5);
    QTest::mousePress(f.BoxPreview, Qt::LeftButton, {}, inside);
    EXPECT_EQ(f.FDragPart, pppInner);
    QMouseEvent move(QEvent::MouseMove, QPointF(inside + QPoint(12, 7)), QPointF(inside + QPoint(12, 7)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.BoxPreview, &move);
    QTest::mouseRelease(f.BoxPreview, Qt::LeftButton, {}, inside + QPoint(12, 7));
    EXPECT_FLOAT_EQ(f.FLayout.FPrintOffset.x, 12 * k);
    EXPECT_FLOAT_EQ(f.FLayout.FPrintOffset.y, 7 * k);
    EXPECT_NEAR(f.NumX.Value(), 12 * k / 600 * 25.4, 1e-3) << "the field follows, in mm";
    EXPECT_EQ(f.FDragPart, pppNone);

    // A corner handle moves it alike; centred, nothing moves.
    const sRect w2 = f.FWorkRect;
    f.BoxPreviewMouseDown({w2.x1 + 3, w2.y1 + 3});
    EXPECT_EQ(f.FDragPart, pppRightBottom);
    f.BoxPreviewMouseMove({w2.x1 + 1, w2.y1 + 3});
    f.BoxPreviewMouseUp();
    EXPECT_FLOAT_EQ(f.FLayout.FPrintOffset.x, 10 * k);
    f.ChkCenter->setChecked(true);
    f.ChkCenterClick();
    const TPointF centred = f.FLayout.FPrintOffset;
    f.BoxPreviewMouseDown({f.FWorkRect.x0 - 6, f.FWorkRect.y0 - 6});
    f.BoxPreviewMouseMove({f.FWorkRect.x0 + 20, f.FWorkRect.y0});
    f.BoxPreviewMouseUp();
    EXPECT_FLOAT_EQ(f.FLayout.FPrintOffset.x, centred.x);
}

TEST_F(PrintDialog, WithoutAPrinterNothingIsShownAndTheAnswerIsCancel) {
    fake.installed = false;
    TPrintValue v;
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
    EXPECT_EQ(showPrintDialog(v, {100, 80}, 150, nullptr), mrPrintEnd);
    EXPECT_NEAR(v.Left, 33, 1e-3);

    answerModal<TFormPrint>([](TFormPrint& f) {
        f.NumX.setValue(50);
        f.ButtonCancel->click();
    });
    EXPECT_EQ(showPrintDialog(v, {100, 80}, 150, nullptr), mrCancelResult);
    EXPECT_NEAR(v.Left, 33, 1e-3);
}

// ---- through a document window ----

class PrintWindow : public ::testing::Test {
protected:
    void SetUp() override {
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>(nullptr, &player);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        fake.info.DeviceName = "sheet";
        fake.info.Physical = {300, 200};
        fake.info.Printable = {10, 10, 290, 190};
        fake.info.DPI = {72, 72};
    }
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = savedProfile;
    }
    TDrawWindow* document(int32_t w, int32_t h) {
        if (!form->createNewPaper(w, h, "print", false, 72)) return nullptr;
        return form->AC();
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
    w->FPrintValue.Left = 25.4f * 10 / 72; // 10 dots
    w->FPrintValue.Top = 25.4f * 20 / 72;  // 20 dots
    w->FPrintValue.RepeatX = 2;
    ASSERT_TRUE(w->PrintPaper());
    ASSERT_TRUE(fake.sheet);
    const QImage& s = *fake.sheet;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(s.pixel(10 + c * 40 + x, 20 + y) & 0xFFFFFFu, 0x306090u)
                    << c << ":" << x << "," << y;
    EXPECT_EQ(s.pixel(9, 20) & 0xFFFFFFu, 0x010203u) << "nothing outside the copies";
    EXPECT_EQ(s.pixel(90, 20) & 0xFFFFFFu, 0x010203u);
    EXPECT_EQ(s.pixel(10, 50) & 0xFFFFFFu, 0x010203u);

    // A cancelled printer choice prints nothing.
    fake.choose = false;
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
        for (int32_t y = std::max(r.y0, 0); y < std::min(r.y1, f.FWork.Height()); ++y)
            for (int32_t x = std::max(r.x0, 0); x < std::min(r.x1, f.FWork.Width()); ++x, ++checked)
                ASSERT_EQ(f.FWork.Seek(x, y)->all, want.Seek(x, y)->all) << x << "," << y;
        EXPECT_GT(checked, 100);
        f.ButtonCancel->click();
    });
    EXPECT_FALSE(w->PrintPreview());
    EXPECT_TRUE(looked);
    EXPECT_EQ(fake.jobs, 0) << "cancelled: nothing printed";
}

TEST_F(PrintWindow, AQtPrinterWritesOnePdfPage) {
    // Qt's own printer writing a PDF file, with the printer choice answered.
    struct PdfNoAsk : IPrintService {
        std::unique_ptr<IPrintService> real;
        bool hasPrinter() override { return real->hasPrinter(); }
        bool readPrinterInfo(TPrinterInfo& i) override { return real->readPrinterInfo(i); }
        bool choosePrinter(QWidget*) override { return true; }
        bool setupPage(QWidget*) override { return true; }
        QPaintDevice* beginJob() override { return real->beginJob(); }
        bool endJob() override { return real->endJob(); }
    };
    TempDir dir;
    const std::string pdf = dir.file("out.pdf");
    PdfNoAsk svc;
    svc.real = makeSystemPrintService(pdf);
    ScopedPrinter use(&svc);
    TPrinterInfo info;
    ASSERT_TRUE(svc.readPrinterInfo(info));
    EXPECT_NEAR(info.Physical.x / double(info.DPI.x) * 25.4, 210, 0.5) << "an A4 sheet";
    EXPECT_NEAR(info.Physical.y / double(info.DPI.y) * 25.4, 297, 0.5);
    EXPECT_LT(info.Printable.x1 - info.Printable.x0, info.Physical.x + 1);

    TDrawWindow* w = document(32, 32);
    ASSERT_NE(w, nullptr);
    w->FPrintValue.Auto = true;
    ASSERT_TRUE(w->PrintPaper());
    std::ifstream f(pdf, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    const std::string bytes = text.str();
    ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
    size_t pages = 0;
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
        if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
    EXPECT_EQ(pages, 1u);
}

TEST_F(PrintWindow, MenuCommandsWithAndWithoutAPrinter) {
    TDrawWindow* w = document(16, 16);
    ASSERT_NE(w, nullptr);
    form->updateAction(ActFilePrint);
    EXPECT_TRUE(form->action(ActFilePrint)->isEnabled());
    form->action(ActFilePrinterSetup)->trigger();
    EXPECT_EQ(fake.setupCalls, 1);

    fake.installed = false;
    for (eMainAction a : {ActFilePrinterSetup, ActFilePrintPreview, ActFilePrint}) {
        form->updateAction(a);
        EXPECT_FALSE(form->action(a)->isEnabled()) << a;
    }
    services.ui.warnings.clear();
    form->executeAction(ActFilePrinterSetup);
    ASSERT_EQ(services.ui.warnings.size(), 1u);
    EXPECT_EQ(services.ui.warnings[0], "プリンタが見つかりません\rデフォルトプリンタを設定して下さい");
}

} // namespace
