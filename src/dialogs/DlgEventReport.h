// The report shown when a document window has played a recording to its end
// (or was stopped, or broke off): why it ended, the document's name and
// whether events may still be appended, the playing time, the steps, and the
// ten index pictures the window took along the way. It only displays.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

#include "controls/BaseForms.h"
#include "controls/MemoryGraphic.h"
#include "events/eventReport.h"

class QLabel;

struct SSplitTime {
    uint32_t hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
};
SSplitTime splitMilliseconds(uint32_t ms);
// "1 時間 2 分 3 秒 042": the hours and minutes only where they are not 0.
std::string playTimeText(uint32_t ms);
// The three reasons' texts.
std::string reportReasonText(TReportReason reason);
// "name : 追記可" or "name : 追記不可".
std::string reportFileText(const std::string& name, bool canAppend);

class TFormEventReport : public TDialogBaseForm {
public:
    explicit TFormEventReport(QWidget* owner = nullptr);
    ~TFormEventReport() override;

    QWidget* BoxIndex;
    QLabel* LblState;
    QLabel* LblFileName;
    QLabel* StaticTime;
    QLabel* StaticStep;
    QLabel* LblTime;
    QLabel* LblStep;

    // 512 x 206, button face where no picture lies.
    TMemoryGraphic FIndexImage;

    void BoxIndexPaint(QPainter& painter);

protected:
    // The buttons stand at the bottom of this dialog, not at the top right.
    void resizeEvent(QResizeEvent* e) override;
};

inline constexpr int32_t kReportIndexWidth = 512, kReportIndexHeight = 206;

// The ten pictures in two rows of five 97 x 97 cells, each centred in its
// cell and framed at 60 % of the frame colour; an empty reference leaves its
// cell as it is. A picture larger than its cell runs over its neighbours and
// is clipped at the image's edge.
void drawReportImages(TFormEventReport& form, const TEventIndexImages* images);

// Fills, shows modally and frees the report; false when it could not be made.
bool showEventReportDialog(const TEventReportParam& param, QWidget* owner = nullptr);
