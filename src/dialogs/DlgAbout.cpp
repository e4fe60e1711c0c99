/*
 * Shows a modal about box with a picture drawn in code and three lines of memory figures.
 * readMemoryFigures gathers the proc texts and the address space limit, parseMemoryFigures turns
 * them into byte counts, and the form's constructor formats those once, so the numbers do not
 * change while the box is open. The picture is drawn into FImage, which a child widget paints from
 * by reference. Keys, clicks and loss of activation meet in closeOK, which ends the dialog with
 * mrOK.
 */
#include "dialogs/DlgAbout.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "controls/Appearance.h"
#include "dialogs/dlgCommon.h"
#include "image/Color32.h"
#include "platform/processInfo.h"

// The unit is chosen before rounding, so a value just under a limit keeps the smaller unit: 1536
// gives "1.50 KB", 1048575 gives "1024.00 KB".
std::string formatMemorySize(uint64_t bytes) {
    char buf[48];
    if (bytes >= 0x40000000ull)
        std::snprintf(buf, sizeof buf, "%4.2f GB", double(bytes) / 1073741824.0);
    else if (bytes < 1024)
        std::snprintf(buf, sizeof buf, "%4d B", int(bytes));
    else if (bytes < 0x100000ull)
        std::snprintf(buf, sizeof buf, "%4.2f KB", double(bytes) / 1024.0);
    else
        std::snprintf(buf, sizeof buf, "%4.2f MB", double(bytes) / 1048576.0);
    return buf;
}

namespace {

// The value of a "Key:   123 kB" line, in bytes; false when the key is not
// there or its number does not parse.
bool kiloBytesOf(const std::string& text, const char* key, uint64_t& bytes) {
    std::istringstream in(text);
    std::string line;
    // The colon makes the whole key match, not merely its beginning. The first line with that key
    // decides, and bytes stays untouched when the result is false, which parseMemoryFigures relies
    // on for its zero defaults.
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, k.size(), k) != 0) continue;
        unsigned long long v = 0;
        if (std::sscanf(line.c_str() + k.size(), "%llu", &v) != 1) return false;
        // A value this large is not a memory size; leave the figure out.
        if (v > (UINT64_MAX >> 10)) return false;
        // A kB here is 1024 bytes: 123 kB becomes 125952. The bound above keeps the shift from
        // losing high bits.
        bytes = uint64_t(v) << 10;
        return true;
    }
    return false;
}

std::string readSmallFile(const char* path) {
    // A file that cannot be opened yields an empty string, in which the parser finds no keys.
    std::ifstream f(path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A 64-bit process's user address space.
constexpr uint64_t kUserAddressSpace = uint64_t(1) << 47;

} // namespace

SMemoryFigures parseMemoryFigures(const std::string& meminfo, const std::string& selfStatus,
                                  uint64_t addressSpaceLimit) {
    SMemoryFigures m;
    kiloBytesOf(meminfo, "MemTotal", m.physTotal);
    // MemFree stands in where the text has no usable MemAvailable; it is lower as a rule, since it
    // leaves out reclaimable cache.
    if (!kiloBytesOf(meminfo, "MemAvailable", m.physAvail)) kiloBytesOf(meminfo, "MemFree", m.physAvail);
    kiloBytesOf(meminfo, "SwapTotal", m.swapTotal);
    kiloBytesOf(meminfo, "SwapFree", m.swapAvail);
    m.virtualTotal = addressSpaceLimit;
    uint64_t mapped = 0;
    kiloBytesOf(selfStatus, "VmSize", mapped);
    // The figures are unsigned, so a mapped size above the limit has to give 0 here instead of
    // wrapping round.
    m.virtualAvail = mapped < m.virtualTotal ? m.virtualTotal - mapped : 0;
    // What is available never exceeds the total, whatever the text said.
    if (m.physAvail > m.physTotal) m.physAvail = m.physTotal;
    if (m.swapAvail > m.swapTotal) m.swapAvail = m.swapTotal;
    return m;
}

SMemoryFigures readMemoryFigures() {
    uint64_t limit = kUserAddressSpace;
    rlimit r{};
    // A limit counts only when it is set and below the 47-bit range; otherwise the full range
    // stands.
    if (getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY && uint64_t(r.rlim_cur) < limit)
        limit = uint64_t(r.rlim_cur);
    return parseMemoryFigures(readSmallFile("/proc/meminfo"), readSmallFile("/proc/self/status"), limit);
}

void drawAboutPicture(TMemoryGraphic& image) {
    image.SetSize(382, 320);
    // A dusk sky from deep indigo to a warm horizon.
    image.FillRectangle(TRect{0, 0, 382, 320}, color32(0x5A, 0x22, 0x1E, 0xFF),
                        color32(0x7A, 0xA8, 0xF0, 0xFF), adTopBottom, blendReplace, blendReplace);
    // Brush dabs laid along a rising curve, larger and lighter as it climbs,
    // as a stroke of a soft round brush would leave them.
    for (int32_t i = 0; i < 60; ++i) {
        // t runs from 0 to 1, reached at the last dab, i = 59. The radius starts and ends at 6 and
        // peaks near 17 halfway, while the alpha climbs from 40 to 100.
        const float t = float(i) / 59.0f;
        const float x = 30.0f + t * 320.0f;
        const float y = 250.0f - 150.0f * std::sin(t * 2.6f) + 20.0f * t;
        const float r = 6.0f + 22.0f * t * (1.0f - t) * 2.0f;
        const uint8_t a = uint8_t(40 + int(t * 60.0f));
        image.FillCircle(TPointSingle{x, y}, r, color32(0xF0, 0xE8, 0xFF, a), lerpChannel, blendKeep);
    }
    // A few scattered highlights.
    const float stars[][3] = {
        {60, 40, 2.5f}, {300, 30, 3.0f}, {210, 70, 2.0f}, {340, 120, 2.2f}, {120, 90, 1.8f}};
    for (const auto& s : stars)
        image.FillCircle(TPointSingle{s[0], s[1]}, s[2], color32(0xFF, 0xFF, 0xFF, 0xE0), lerpChannel,
                         blendKeep);
    // The ground the product name stands on.
    image.FillRectangle(TRect{0, 236, 382, 320}, color32(0x30, 0x18, 0x10, 0x00),
                        color32(0x30, 0x18, 0x10, 0xC0), adTopBottom, lerpChannel, blendKeep);
}

namespace {

// Keeps a reference, so the image has to live as long as the box can be painted. The ignored mouse
// press travels on to the parent form, whose handler closes the dialog.
class TPictureBox : public QWidget {
public:
    TPictureBox(const TMemoryGraphic& image, QWidget* parent) : QWidget(parent), m_image(image) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_image.Draw(p, 0, 0, m_image.Width(), m_image.Height(), 0, 0);
    }
    // A click on the picture closes the box as a click on the form does.
    void mousePressEvent(QMouseEvent* e) override { e->ignore(); }

private:
    const TMemoryGraphic& m_image;
};

QString usedOfTotal(uint64_t total, uint64_t avail) {
    const uint64_t used = total > avail ? total - avail : 0;
    return QString::fromStdString(formatMemorySize(used) + " / " + formatMemorySize(total));
}

} // namespace

TFormAbout::TFormAbout(QWidget* owner) : TFormAbout(readMemoryFigures(), owner) {}

TFormAbout::TFormAbout(const SMemoryFigures& m, QWidget* owner) : TDialogBaseForm(owner) {
    setWindowTitle(u8("バージョン情報"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(382, 468);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
    // A one-pixel border, as a bare popup would otherwise have none.
    setStyleSheet(QStringLiteral("TFormAbout { border: 1px solid palette(shadow); }"));
    setDialogMode(dmOK);
    ButtonOK->hide();
    ButtonCancel->hide();

    drawAboutPicture(FImage);
    BoxImage = new TPictureBox(FImage, this);
    BoxImage->setGeometry(0, 0, 382, 320);

    // Created after the picture box, so it is stacked above it; its y of 247 lies in the tinted
    // band that starts at 236.
    LblVersion = new QLabel(QString::fromUtf8(productName), this);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() + 1);
    f.setBold(true);
    LblVersion->setFont(f);
    LblVersion->setAttribute(Qt::WA_TranslucentBackground);
    LblVersion->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    LblVersion->move(16, 247);
    // Comes after the font and text are set, since the size is taken from both.
    LblVersion->adjustSize();

    auto row = [this](const char* caption, int32_t y, const QString& value) {
        auto* s = new QLabel(u8(caption), this);
        s->setGeometry(16, y, 170, 16);
        auto* v = new QLabel(value, this);
        v->setGeometry(190, y, 176, 16);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return v;
    };
    LblPhys = row("物理メモリ(使用/総量)", 340, usedOfTotal(m.physTotal, m.physAvail));
    LblVirtual = row("仮想メモリ(使用/総量)", 380, usedOfTotal(m.virtualTotal, m.virtualAvail));
    LblPageFile = row("ページファイル(使用/総量)", 420, usedOfTotal(m.swapTotal, m.swapAvail));
}

TFormAbout::~TFormAbout() = default;

void TFormAbout::closeOK() {
    // done hides the window, which can deactivate it and bring event back here; the visibility
    // test stops a second done.
    if (isVisible()) done(mrOK);
}

void TFormAbout::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        closeOK();
        return;
    }
    TDialogBaseForm::keyPressEvent(e);
}

void TFormAbout::mousePressEvent(QMouseEvent*) {
    closeOK();
}

bool TFormAbout::event(QEvent* e) {
    // The base class handles the event first, because closeOK may end the dialog.
    const bool r = TDialogBaseForm::event(e);
    // Another window taking the activation closes the box.
    if (e->type() == QEvent::WindowDeactivate) closeOK();
    return r;
}

bool ShowAboutBox(QWidget* owner) {
    TFormAbout form(owner);
    return form.exec() == mrOK;
}
