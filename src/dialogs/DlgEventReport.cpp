/*
 * Turns the result of a playback into texts and a picture sheet and shows them in a modal dialog.
 * showEventReportDialog builds the form on the stack, fills its labels through the text helpers
 * and has drawReportImages compose the index pictures into the form's FIndexImage. The index box
 * holds no pixels of its own and paints from that image when Qt asks. Everything is filled in
 * before exec, because nothing here asks for a repaint afterwards.
 */
#include "dialogs/DlgEventReport.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include <cstdio>

#include "controls/Appearance.h"
#include "dialogs/dlgCommon.h"
#include "image/Color32.h"
#include "image/TrueCnvs.h"

// Each unit is taken out of t before the next smaller one is divided, so 3723042 leaves 123042
// after the hour, 3042 after the minutes, and gives 1, 2, 3 and 42. Hours are not carried into
// days; the largest input gives 1193 of them.
SSplitTime splitMilliseconds(uint32_t t) {
    SSplitTime s;
    s.hours = t / 3600000u;
    t -= s.hours * 3600000u;
    s.minutes = t / 60000u;
    t -= s.minutes * 60000u;
    s.seconds = t / 1000u;
    s.milliseconds = t - s.seconds * 1000u;
    return s;
}

std::string playTimeText(uint32_t ms) {
    const SSplitTime s = splitMilliseconds(ms);
    char buf[96];
    std::string text;
    if (s.hours != 0) {
        std::snprintf(buf, sizeof buf, "%u %s ", s.hours, "時間");
        text += buf;
    }
    if (s.minutes != 0) {
        std::snprintf(buf, sizeof buf, "%u %s ", s.minutes, "分");
        text += buf;
    }
    // The seconds are written even when they are 0, so the text is never empty: 0 ms gives "0 秒
    // 000". The precision in %3.3u supplies the leading zeros of the milliseconds.
    std::snprintf(buf, sizeof buf, "%u %s %3.3u", s.seconds, "秒", s.milliseconds);
    return text + buf;
}

std::string reportReasonText(TReportReason reason) {
    switch (reason) {
    case rrStop:
        return "イベントの再生を中断しました";
    case rrError:
        return "エラーによりイベントの再生を中止しました";
    // A value outside the three reasons gets the text of a normal end, so each call returns a
    // text.
    case rrEnd:
    default:
        return "イベントの再生が終了しました";
    }
}

std::string reportFileText(const std::string& name, bool canAppend) {
    return name + " : " + (canAppend ? "追記可" : "追記不可");
}

namespace {

// The index box paints the form's picture, unscaled, from its top left.
class TIndexBox : public QWidget {
public:
    TIndexBox(TFormEventReport& form, QWidget* parent) : QWidget(parent), m_form(form) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_form.BoxIndexPaint(p);
    }

private:
    TFormEventReport& m_form;
};

QLabel* label(QWidget* parent, const char* text, int32_t x, int32_t y, int32_t w, Qt::Alignment align) {
    auto* l = new QLabel(u8(text), parent);
    l->setGeometry(x, y, w, 16);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

} // namespace

TFormEventReport::TFormEventReport(QWidget* owner)
    : TDialogBaseForm(owner), FIndexImage(kReportIndexWidth, kReportIndexHeight, clBtnFace32) {
    setWindowTitle(u8("再生結果"));
    setFixedSize(544, 351);
    setDialogMode(dmOK);
    BoxIndex = new TIndexBox(*this, this);
    // The box has the same 512 x 206 as the image, which BoxIndexPaint draws unscaled; a change of
    // one size needs the other.
    BoxIndex->setGeometry(16, 55, 512, 206);
    LblState = label(this, "イベントの再生が終了しました", 16, 8, 512, Qt::AlignHCenter);
    LblFileName = label(this, "名称未設定 : 追記不可", 16, 32, 512, Qt::AlignHCenter);
    StaticTime = label(this, "再生時間", 16, 275, 248, Qt::AlignRight);
    StaticStep = label(this, "ステップ数", 16, 299, 248, Qt::AlignRight);
    LblTime = label(this, "-", 280, 275, 248, Qt::AlignLeft);
    LblStep = label(this, "-", 280, 299, 248, Qt::AlignLeft);
    ButtonOK->setText(u8("閉じる(&C)"));
    ButtonOK->move(440, 323);
    ButtonCancel->move(16, 323);
}

void TFormEventReport::resizeEvent(QResizeEvent* e) {
    // The base class runs first so that the two moves below decide where the buttons end up.
    TDialogBaseForm::resizeEvent(e);
    ButtonOK->move(440, 323);
    ButtonCancel->move(16, 323);
}

TFormEventReport::~TFormEventReport() = default;

void TFormEventReport::BoxIndexPaint(QPainter& painter) {
    FIndexImage.Draw(painter, 0, 0, FIndexImage.Width(), FIndexImage.Height(), 0, 0);
}

void drawReportImages(TFormEventReport& form, const TEventIndexImages* images) {
    if (!images) return;
    TMemoryGraphic& dst = form.FIndexImage;
    TColor32 frame = clWindowFrame32;
    // 153 of 255 is the 60 % opacity of the frame.
    frame.A = 153;
    for (int32_t k = 0; k < kIndexImageCount; ++k) {
        const TMTC* img = (*images)[size_t(k)].get();
        if (!img || !img->isEnable()) continue;
        const sSize sz = img->FPSZ();
        const int32_t w = sz.x, h = sz.y;
        if (w <= 0 || h <= 0) continue;
        // Cells repeat every 102 pixels from an offset of 4, with 97 for the picture. Picture 7
        // falls in column 2, row 1; at 97 x 65 it starts at x = 208 and y = 122.
        const int32_t c = k % 5, r = k / 5;
        const int32_t x = c * 102 + 4 + (97 - w) / 2, y = r * 102 + 4 + (97 - h) / 2;
        // Index pictures are plain top-down rows; copy row by row so that a
        // picture held in any row layout is read correctly.
        for (int32_t row = 0; row < h; ++row)
            dst.BlendImage(x, y + row, w, 1, reinterpret_cast<const TColor32*>(img->seek(0, row)), 0, 0, w, 1,
                           blendReplace, blendKeep);
        // The rectangle is one pixel larger than the picture on each side, so the frame goes
        // around it.
        dst.DrawRectangle(TRect{x - 1, y - 1, x + w + 1, y + h + 1}, 1, frame, lerpChannel, blendKeep);
    }
}

bool showEventReportDialog(const TEventReportParam& param, QWidget* owner) {
    TFormEventReport form(owner);
    form.LblState->setText(u8(reportReasonText(param.Reason).c_str()));
    form.LblFileName->setText(QString::fromStdString(reportFileText(param.FileName, param.Continue)));
    drawReportImages(form, param.Image);
    form.LblTime->setText(u8(playTimeText(param.Time).c_str()));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%u ステップ", param.Step);
    form.LblStep->setText(u8(buf));
    form.exec();
    return true;
}
