/*
 * Builds labels and number edits at fixed pixel positions and connects them, and a slider, to
 * TNumMngr models owned by the caller. An edit made here is associated with its model by address,
 * and the slider handlers hold references to both partners. Whoever binds must therefore unbind
 * while model and slider still exist.
 */
#include "dialogs/dlgCommon.h"

#include <QLabel>
#include <memory>

#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "controls/NumMngr.h"

void bindTrackbar(TNumMngr& num, TGraphicTrackbar& track, float factor) {
    // The slider's position is the value scaled down; writing it back would
    // round the typed value through the slider, so each side ignores the
    // echo of its own change.
    auto busy = std::make_shared<bool>(false);
    auto previous = num.OnChange;
    // The lambda refers to the slider, so the slider must outlive the binding. The earlier handler
    // is kept as a copy and still runs for changes that come from the slider, since only the echo
    // is skipped.
    num.OnChange = [&track, factor, previous, busy](TNumMngr& m) {
        if (!*busy) {
            *busy = true;
            // With a factor of 100, a value of 50 puts the slider at 0.5, and a slider at 0.25
            // gives back 25.
            track.SetPosition(m.Value() / factor);
            *busy = false;
        }
        if (previous) previous(m);
    };
    track.OnChange = [&num, factor, busy](TTrackbarBase& t) {
        if (*busy) return;
        *busy = true;
        num.setValue(t.GetPosition() * factor);
        *busy = false;
    };
    *busy = true;
    // The flag is up here too, so placing the slider at the start cannot rewrite the model.
    track.SetPosition(num.Value() / factor);
    *busy = false;
}

void unbindTrackbar(TNumMngr& num, TGraphicTrackbar& track) {
    num.OnChange = nullptr;
    track.OnChange = nullptr;
}

QLineEdit* makeNumEdit(QWidget* parent, TNumMngr& num, const char* format, int x, int y, int w, int h) {
    auto* e = new TCustomNumEdit(parent);
    e->setGeometry(x, y, w, h);
    e->setAlignmentEx(taRightJustify);
    e->setFormatString(format);
    e->setAssociate(&num);
    return e;
}

QLabel* addLabel(QWidget* parent, const char* text, int x, int y, int w) {
    auto* l = new QLabel(u8(text), parent);
    l->setGeometry(x, y, w, 16);
    return l;
}

void initNumModel(TNumMngr& num, float value, float lo, float hi) {
    num.SetValues(value, lo, hi);
    num.setValueDefault(value);
    num.Amount = 1;
}

QLabel* addCurrentSizeLabel(QWidget* form, int32_t width, int32_t height) {
    auto* now = new QLabel(u8("現在のサイズ"), form);
    now->setGeometry(12, 12, 80, 16);
    auto* size = new QLabel(form);
    size->setGeometry(96, 12, 150, 16);
    size->setText(printfText("%d %s %d pixel", width, "×", height));
    return size;
}

QLineEdit* addNumberRow(QWidget* parent, const char* text, int y, TNumMngr& num, const char* format) {
    auto* l = new QLabel(u8(text), parent);
    // A 16-pixel label beside a 22-pixel edit is centred by the offset of 3.
    l->setGeometry(10, y + 3, 60, 16);
    QLineEdit* edit = makeNumEdit(parent, num, format, 72, y, 70, 22);
    l->setBuddy(edit);
    return edit;
}

void unbindNumEdit(QLineEdit* edit) {
    // Null, or a line edit of another class, fails the cast and is left alone.
    if (auto* e = dynamic_cast<TCustomNumEdit*>(edit)) e->setAssociate(nullptr);
}

int32_t sizeUnitOfListIndex(int32_t index) {
    // utpercent, utinch, utcm, utmm
    constexpr int32_t kUnits[] = {4, 1, 2, 3};
    return index >= 0 && index < 4 ? kUnits[index] : 4;
}
