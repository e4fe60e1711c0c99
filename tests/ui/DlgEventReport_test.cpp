// The playback report: its texts, the index picture laid out from the ten
// previews, and the report shown by a window that played the bundled sample.
#include "document/Paper.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/MainForm.h"
#include "app/eventPlayer.h"
#include "controls/Appearance.h"
#include "dialogAnswer.h"
#include "dialogs/DlgEventReport.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/SampleEvents.h"
#include "view/DrawWin.h"

namespace {

TEST(EventReport, TimesStepsReasonsAndNames) {
    const struct {
        uint32_t ms;
        const char* text;
    } times[] = {{0, "0 秒 000"},
                 {59999, "59 秒 999"},
                 {60000, "1 分 0 秒 000"},
                 {3723042, "1 時間 2 分 3 秒 042"},
                 {3600005, "1 時間 0 秒 005"},
                 {4294967295u, "1193 時間 2 分 47 秒 295"}};
    for (const auto& t : times) EXPECT_EQ(playTimeText(t.ms), t.text) << t.ms;
    const SSplitTime s = splitMilliseconds(3723042);
    EXPECT_EQ(s.hours, 1u);
    EXPECT_EQ(s.minutes, 2u);
    EXPECT_EQ(s.seconds, 3u);
    EXPECT_EQ(s.milliseconds, 42u);

    EXPECT_EQ(reportReasonText(rrEnd), "イベントの再生が終了しました");
    EXPECT_EQ(reportReasonText(rrStop), "イベントの再生を中断しました");
    EXPECT_EQ(reportReasonText(rrError), "エラーによりイベントの再生を中止しました");
    EXPECT_EQ(reportFileText("絵", true), "絵 : 追記可");
    EXPECT_EQ(reportFileText("名称未設定", false), "名称未設定 : 追記不可");
}

// Makes a picture whose channels each follow a different rule in x, y and the seed, so a shift, a
// swapped channel or a preview in the wrong cell changes some pixel. The byte casts wrap on
// purpose-sized pictures too, which does no harm to the comparison.
std::unique_ptr<TMTC> picture(int32_t w, int32_t h, uint32_t seed) {
    auto m = std::make_unique<TMTC>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            sBGRA* p = m->pixelAt(x, y);
            p->B = uint8_t(x * 7 + seed);
            p->G = uint8_t(y * 5 + seed * 3);
            p->R = uint8_t((x ^ y) + seed);
            p->A = uint8_t(x + y); // must not reach the index picture
        }
    return m;
}

// The index picture computed the plain way: every preview's pixels put with
// the background's alpha, then its one-pixel frame blended at 153 / 255.
std::vector<TColor32> naiveIndex(const TEventIndexImages& imgs) {
    const int32_t W = kReportIndexWidth, H = kReportIndexHeight;
    std::vector<TColor32> out(size_t(W * H), clBtnFace32);
    // Returns null outside the picture, which is how the plain version clips previews that run
    // over an edge.
    auto at = [&](int32_t x, int32_t y) -> TColor32* {
        return x >= 0 && y >= 0 && x < W && y < H ? &out[size_t(y * W + x)] : nullptr;
    };
    for (int32_t k = 0; k < kIndexImageCount; ++k) {
        const TMTC* m = imgs[size_t(k)].get();
        // An empty slot draws neither pixels nor a frame, so its cell stays plain face.
        if (!m) continue;
        const int32_t w = m->FPSZ().x, h = m->FPSZ().y;
        // Ten cells in two rows of five, 102 apart, each preview centred in 97 pixels. Division
        // truncates towards zero, also for a preview larger than its cell: 90 x 150 in slot 7
        // gives x0 = 204 + 4 + 3 = 211 and y0 = 102 + 4 - 26 = 80.
        const int32_t x0 = (k % 5) * 102 + 4 + (97 - w) / 2, y0 = (k / 5) * 102 + 4 + (97 - h) / 2;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (TColor32* d = at(x0 + x, y0 + y)) {
                    // Only the three colours are copied. The alpha already in the background
                    // stays.
                    const sBGRA s = *m->pixelAt(x, y);
                    d->B = s.B, d->G = s.G, d->R = s.R;
                }
        // The frame primitive frames the part of the rectangle inside the
        // picture, so a preview that runs over the edge is framed there.
        const float a = alphaFactor(153);
        const int32_t fx0 = std::max(x0 - 1, 0), fy0 = std::max(y0 - 1, 0);
        const int32_t fx1 = std::min(x0 + w, W - 1), fy1 = std::min(y0 + h, H - 1);
        for (int32_t y = fy0; y <= fy1; ++y)
            for (int32_t x = fx0; x <= fx1; ++x) {
                // Inner pixels are skipped. Every frame pixel, corners included, is visited once;
                // blending a corner twice would make it too dark.
                if (x != fx0 && x != fx1 && y != fy0 && y != fy1) continue;
                TColor32* d = at(x, y);
                d->B = lerpChannel(d->B, clWindowFrame32.B, a);
                d->G = lerpChannel(d->G, clWindowFrame32.G, a);
                d->R = lerpChannel(d->R, clWindowFrame32.R, a);
            }
    }
    return out;
}

// The face and frame colours the tests draw with, whatever the palette of
// the test run holds; the globals are given back afterwards.
class ReportColours : public ::testing::Test {
protected:
    // The colours are replaced before the test body runs, so the forms and the plain version both
    // draw with the same known values.
    void SetUp() override {
        face = clBtnFace32;
        frame = clWindowFrame32;
        clBtnFace32 = color32(0xD8, 0xE0, 0xE4, 0xFF);
        clWindowFrame32 = color32(0x20, 0x10, 0x64, 0xFF);
    }
    void TearDown() override {
        clBtnFace32 = face;
        clWindowFrame32 = frame;
    }
    TColor32 face{}, frame{};
};

// Compares whole 32-bit pixels, alpha included, and stops at the first difference, leaving its
// position and both values in where. The expected pixels must be in rows from the top with the
// width of g.
bool sameAs(const TMemoryGraphic& g, const std::vector<TColor32>& want, std::string& where) {
    for (int32_t y = 0; y < g.Height(); ++y)
        for (int32_t x = 0; x < g.Width(); ++x)
            if (g.Seek(x, y)->all != want[size_t(y * g.Width() + x)].all) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "(%d, %d): %08x, expected %08x", x, y, g.Seek(x, y)->all,
                              want[size_t(y * g.Width() + x)].all);
                where = buf;
                return false;
            }
    return true;
}

TEST_F(ReportColours, IndexPictureLaysOutCentresFramesAndClips) {
    TFormEventReport form;
    ASSERT_EQ(form.FIndexImage.Width(), kReportIndexWidth);
    ASSERT_EQ(form.FIndexImage.Height(), kReportIndexHeight);
    std::string where;

    // Nothing to show: plain button face.
    TEventIndexImages none;
    drawReportImages(form, &none);
    {
        const bool same = sameAs(form.FIndexImage, naiveIndex(none), where);
        EXPECT_TRUE(same) << where;
    }
    EXPECT_EQ(form.FIndexImage.Seek(0, 0)->all, clBtnFace32.all);

    // A 50 x 30 picture in the first cell sits at (27, 37), framed from
    // (26, 36) to (77, 67).
    TEventIndexImages one;
    // The other nine slots stay null. A fresh form is used for each drawing, so nothing from the
    // one before can help it pass.
    one[0] = picture(50, 30, 1);
    TFormEventReport a;
    drawReportImages(a, &one);
    EXPECT_EQ(a.FIndexImage.Seek(27, 37)->R, one[0]->pixelAt(0, 0)->R);
    // The last pixel lies at 27 + 49 and 37 + 29. Together with the first one this shows that the
    // preview is drawn unscaled.
    EXPECT_EQ(a.FIndexImage.Seek(76, 66)->B, one[0]->pixelAt(49, 29)->B);
    EXPECT_NE(a.FIndexImage.Seek(26, 36)->all, clBtnFace32.all);
    EXPECT_NE(a.FIndexImage.Seek(77, 67)->all, clBtnFace32.all);
    // One pixel outside the frame's corner on either side is still plain face, so the frame is
    // exactly one pixel wide.
    EXPECT_EQ(a.FIndexImage.Seek(25, 35)->all, clBtnFace32.all);
    EXPECT_EQ(a.FIndexImage.Seek(78, 68)->all, clBtnFace32.all);
    {
        const bool same = sameAs(a.FIndexImage, naiveIndex(one), where);
        EXPECT_TRUE(same) << where;
    }

    // Every cell: an exact fit, odd and even sizes, one taller than its cell
    // that runs over the bottom edge, one wider than the right edge allows,
    // a 1 x 1 and empty cells.
    TEventIndexImages all;
    all[0] = picture(97, 97, 2);
    // One spare column gives an offset of 1 / 2 = 0, so the odd pixel of room falls on the right.
    all[1] = picture(96, 41, 3);
    all[2] = picture(33, 80, 4);
    all[4] = picture(200, 60, 5);
    all[5] = picture(1, 1, 6);
    all[7] = picture(90, 150, 7);
    all[9] = picture(64, 64, 8);
    TFormEventReport b;
    drawReportImages(b, &all);
    {
        const bool same = sameAs(b.FIndexImage, naiveIndex(all), where);
        EXPECT_TRUE(same) << where;
    }
    EXPECT_EQ(b.FIndexImage.Seek(4, 4)->G, all[0]->pixelAt(0, 0)->G) << "an exact fit fills its cell";
    for (int32_t y = 0; y < b.FIndexImage.Height(); ++y)
        ASSERT_EQ(b.FIndexImage.Seek(0, y)->A, clBtnFace32.A) << "alpha is the background's";
}

TEST_F(ReportColours, DialogShowsTheReportAndClosesWithEscape) {
    TEventIndexImages imgs;
    imgs[3] = picture(40, 40, 9);
    // The texts below follow from these values: 61001 ms is 60000 + 1000 + 1, or 1 minute 1 second
    // 001. The images are passed by address, so imgs has to live until the dialog has closed.
    TEventReportParam p{rrStop, "絵.fze", true, 61001, 42, &imgs};
    bool answered = false;
    answerModal<TFormEventReport>([&](TFormEventReport& f) {
        answered = true;
        EXPECT_EQ(f.windowTitle().toStdString(), "再生結果");
        EXPECT_EQ(f.LblState->text().toStdString(), "イベントの再生を中断しました");
        EXPECT_EQ(f.LblFileName->text().toStdString(), "絵.fze : 追記可");
        EXPECT_EQ(f.LblTime->text().toStdString(), "1 分 1 秒 001");
        EXPECT_EQ(f.LblStep->text().toStdString(), "42 ステップ");
        EXPECT_EQ(f.ButtonOK->text().toStdString(), "閉じる(&C)");
        EXPECT_FALSE(f.ButtonCancel->isVisible());
        EXPECT_EQ(f.ButtonOK->pos(), QPoint(440, 323));
        EXPECT_EQ(f.size(), QSize(544, 351));
        std::string where;
        {
            const bool same = sameAs(f.FIndexImage, naiveIndex(imgs), where);
            EXPECT_TRUE(same) << where;
        }
        // The box shows the picture unscaled from its top left.
        const QImage shot = f.BoxIndex->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Slot 3 is the fourth cell of the top row, so the 40 x 40 preview starts at 306 + 4 + 28
        // = 338 and 4 + 28 = 32.
        const int32_t x0 = 3 * 102 + 4 + (97 - 40) / 2, y0 = 4 + (97 - 40) / 2;
        EXPECT_EQ(qRed(shot.pixel(x0 + 5, y0 + 7)), imgs[3]->pixelAt(5, 7)->R);
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible()) << "Escape closes the report";
    });
    EXPECT_TRUE(showEventReportDialog(p));
    // The checks inside the callback count only if it ran, so that is confirmed here.
    EXPECT_TRUE(answered);
}

// Only the event report leads to a real dialog. The other requests are answered with a refusal or
// an empty name, so the window cannot open a file dialog that nobody would close.
struct ReportDialogs : IMainFormDialogs {
    bool showNewDocumentDialog(TNewPaperRecord&) override { return false; }
    std::string execOpenImageDialog(int32_t&, const std::string&) override { return {}; }
    std::string execEventOpenDialog(int32_t&, const std::string&, bool&) override { return {}; }
    std::string execSaveDialog(const TPaper&, const std::string&) override { return {}; }
    bool showEventReport(const TEventReportParam& r) override { return showEventReportDialog(r); }
};

class EventReportWindow : public ::testing::Test {
protected:
    // The profile and the clock are set before the window is created, so it never works with the
    // user's settings or real time. The old clock is kept because setClock replaces it for the
    // whole program.
    void SetUp() override {
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().eventWait = 0;
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>(&dialogs, &player);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    // The window goes first, since it was given pointers to the dialogs and the player and has run
    // on the manual clock. The clock and the profile are restored after it.
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = savedProfile;
    }
    // Steps the player by hand, moving the clock on by 1 each time, until the playback ends. The
    // limit of 200000 steps turns a playback that never finishes into a false result instead of a
    // hang.
    bool playOut(TDrawWindow* w) {
        for (int32_t i = 0; i < 200000 && w->m_eventPlaying; ++i) {
            clock.advance(1);
            player.step(*w);
        }
        return !w->m_eventPlaying;
    }

    CAppProfile savedProfile;
    ScopedUiServices services;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    ReportDialogs dialogs;
    TEventPlayer player;
    std::unique_ptr<TMainForm> form;
};

TEST_F(EventReportWindow, TheSamplePlayedToItsEndAndStoppedShowsItsReport) {
    struct Seen {
        std::string state, file, steps;
        int32_t framed = 0;
    };
    // Builds the callback that notes what the report shows. It keeps a reference to seen, so that
    // object has to outlive the playback.
    auto look = [](Seen& seen) {
        return [&seen](TFormEventReport& f) {
            seen.state = f.LblState->text().toStdString();
            seen.file = f.LblFileName->text().toStdString();
            seen.steps = f.LblStep->text().toStdString();
            // Cells that got a picture differ from the plain face at their centre.
            for (int32_t k = 0; k < kIndexImageCount; ++k)
                if (f.FIndexImage.Seek((k % 5) * 102 + 52, (k / 5) * 102 + 52)->all != clBtnFace32.all)
                    ++seen.framed;
            // Closes the report. Playback goes on only after that, as the dialog is modal.
            f.ButtonOK->click();
        };
    };

    TDrawWindow* w = form->openEventFile(bundledSampleEventPath(), false);
    ASSERT_NE(w, nullptr);
    Seen end;
    // Set up before playing, because the report opens from within playOut and has to be answered
    // there.
    answerModal<TFormEventReport>(look(end));
    ASSERT_TRUE(playOut(w));
    EXPECT_EQ(end.state, "イベントの再生が終了しました");
    EXPECT_EQ(end.file, w->paper->fileName() + " : 追記可");
    EXPECT_EQ(end.steps, std::to_string(w->FEventReport.Step) + " ステップ");
    EXPECT_GT(w->FEventReport.Step, 1u);
    // Counts the previews the window really collected. The number depends on the sample, so the
    // report is compared with this count and not with a fixed one.
    int32_t taken = 0;
    for (const auto& m : w->FIndexImages) taken += m ? 1 : 0;
    EXPECT_GT(taken, 0);
    EXPECT_EQ(end.framed, taken) << "every collected preview is in the report";
    EXPECT_TRUE(services.ui.messages.empty()) << "the report replaces the plain message";

    // Stopped partway: the question answered Yes ends it with the stop reason.
    TDrawWindow* s = form->openEventFile(bundledSampleEventPath(), false);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 3 && s->m_eventPlaying; ++i) {
        clock.advance(1);
        player.step(*s);
    }
    // Three steps must not be enough to finish the sample, or there would be nothing left to stop.
    ASSERT_TRUE(s->m_eventPlaying);
    // The answer is queued before the stop flag is set, since the question comes up during the
    // next steps.
    services.ui.answers = {mrYes};
    s->m_eventStop = true;
    Seen stop;
    answerModal<TFormEventReport>(look(stop));
    ASSERT_TRUE(playOut(s));
    EXPECT_EQ(stop.state, "イベントの再生を中断しました");
    // The window's own record has to carry the stop reason too, not just the text on the dialog.
    EXPECT_EQ(s->FEventReport.Reason, rrStop);
}

} // namespace
