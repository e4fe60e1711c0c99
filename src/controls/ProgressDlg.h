// The small modeless window long operations show while they work: a title,
// two message lines, a progress bar and a percentage. The operation advances
// it on the user-interface thread without returning to the event loop, so
// every change repaints the window at once.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "controls/BaseForms.h"

class QLabel;
class QProgressBar;

class TProgressDlg : public TBaseForm {
public:
    explicit TProgressDlg(QWidget* owner = nullptr);

    void setCaptions(const QString& t, const QString& s0, const QString& s1);
    // An empty caption shows the program's title.
    void setCaption(const QString& t);
    void setMsg1(const QString& t);
    void setMsg2(const QString& t);
    // Shows the dialog (stay-on-top with showTop) at step val of stp.
    bool start(QWidget* owner, int32_t stp, int32_t val, bool showTop);
    // steps := max(stp, 1); setStep(val).
    int32_t reset(int32_t stp, int32_t val);
    // The percentage of v over the steps, at most 100 (a negative step gives
    // a negative figure; the bar stays within 0..100).
    int32_t setStep(int32_t v);
    int32_t incStep(int32_t d);
    int32_t getPercent() const;

    int32_t steps() const { return m_steps; }
    int32_t value() const { return m_value; }
    QString percentText() const;

    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;

private:
    void updateNow();
    QWidget* m_ownerForm = nullptr;
    int32_t m_steps = 1;
    int32_t m_value = 0;
};

// A started dialog, or null when it could not be made.
std::unique_ptr<TProgressDlg> openProgressDlg(QWidget* owner, int32_t stp, const QString& msg1,
                                              const QString& msg2, bool showTop);
