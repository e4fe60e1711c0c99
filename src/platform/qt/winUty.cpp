// The Qt half of the window and clipboard routines.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <map>

#include "platform/Stream.h"
#include "platform/qt/winUty.h"

bool fitWindowToScreen(const QWidget& window, sPos& topLeft) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect virt = screen ? screen->virtualGeometry() : QRect();
    if (screen) {
        if (virt.width() == 0) virt.setWidth(screen->geometry().width());
        if (virt.height() == 0) virt.setHeight(screen->geometry().height());
    }
    // The frame geometry counts the title bar and borders, so they stay on the screen too, and
    // topLeft is a frame position, as QWidget::move() takes it.
    const QRect r = window.frameGeometry();
    return fitBoxInside({r.x(), r.y(), r.width(), r.height()},
                        {virt.x(), virt.y(), virt.width(), virt.height()}, topLeft);
}

// ---- clipboard ----

namespace {

constexpr uint32_t kFirstPrivateFormat = 0xC000;

// Built on first use, so it is ready for a registration made during static initialisation. Entries
// are never removed, which keeps the numbers unique, as each comes from the map's size.
std::map<std::string, uint32_t>& formatsByName() {
    static std::map<std::string, uint32_t> m;
    return m;
}

// The clipboard content the program put there: formats with their bytes or
// the render function that makes them on request.
class TClipMimeData : public QMimeData {
public:
    std::map<QString, std::function<QByteArray()>> delayed;

    bool hasFormat(const QString& mime) const override { return formats().contains(mime); }
    QStringList formats() const override {
        QStringList out = QMimeData::formats();
        for (const auto& [mime, fn] : delayed)
            if (!out.contains(mime)) out << mime;
        return out;
    }

protected:
    // Bytes stored with setData() win over a render function for the same type. The function runs
    // on each request, since its result is not kept.
    QVariant retrieveData(const QString& mime, QMetaType type) const override {
        auto it = delayed.find(mime);
        if (it != delayed.end() && !QMimeData::formats().contains(mime)) return it->second();
        return QMimeData::retrieveData(mime, type);
    }
};

// The content the program put there last and the window that put it; the
// clipboard still shows that content until someone else replaces it.
QPointer<const QObject> g_owner;
// Not owned: the clipboard deletes its content when that is replaced, so this may point at a dead
// object and is followed only after ownedBy() has matched it with the clipboard's current content.
// g_owner clears itself when the window is destroyed.
const QMimeData* g_content = nullptr;

QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

bool ownedBy(const QObject* owner) {
    QClipboard* cb = clipboard();
    return cb && owner && g_owner == owner && g_content && cb->mimeData() == g_content;
}

// A copy of what owner has on the clipboard, to add a format to; an empty
// one when the clipboard holds someone else's content.
TClipMimeData* contentToExtend(const QObject* owner) {
    auto* next = new TClipMimeData;
    if (!ownedBy(owner)) return next;
    if (auto* cur = dynamic_cast<const TClipMimeData*>(g_content)) {
        next->delayed = cur->delayed;
        // Only the base class's formats are copied as bytes. The override lists the announced ones
        // too, and data() would then render them here, before anyone asked.
        for (const QString& f : cur->QMimeData::formats()) next->setData(f, cur->data(f));
    }
    return next;
}

// Makes next the clipboard's content, put there by owner.
void publish(QClipboard& cb, const QObject* owner, TClipMimeData* next) {
    // The clipboard takes ownership of next and disposes of the content it replaces, so next must
    // be a finished copy by now.
    cb.setMimeData(next);
    g_owner = owner;
    g_content = next;
}

} // namespace

uint32_t registerClipboardFormat(const std::string& name) {
    if (name.empty()) return 0;
    auto& m = formatsByName();
    auto it = m.find(name);
    if (it != m.end()) return it->second;
    const uint32_t id = kFirstPrivateFormat + uint32_t(m.size());
    m.emplace(name, id);
    return id;
}

// The type is made from the name, not the number, so two running copies of the program understand
// each other even if they registered their formats in a different order.
std::string clipboardMimeType(uint32_t format) {
    for (const auto& [name, id] : formatsByName())
        if (id == format) return "application/x-zul-" + name;
    return {};
}

bool hasClipboardData(const QObject*, uint32_t format) {
    QClipboard* cb = clipboard();
    const std::string mime = clipboardMimeType(format);
    if (!cb || mime.empty()) return false;
    const QMimeData* d = cb->mimeData();
    return d && d->hasFormat(QString::fromStdString(mime));
}

bool clearClipboard(const QObject* owner, bool force) {
    QClipboard* cb = clipboard();
    if (!cb) return false;
    if (!force && ownedBy(owner)) return false;
    cb->clear();
    g_owner = nullptr;
    g_content = nullptr;
    return true;
}

bool announceClipboardFormat(const QObject* owner, uint32_t format,
                             std::function<std::vector<uint8_t>()> render) {
    QClipboard* cb = clipboard();
    const std::string mime = clipboardMimeType(format);
    if (!cb || mime.empty() || !render) return false;
    TClipMimeData* next = contentToExtend(owner);
    // The announcement replaces bytes put there before under the format.
    next->removeFormat(QString::fromStdString(mime));
    // render is copied into the content and may run at any later read, more than once, so whatever
    // it captures must still be valid then.
    next->delayed[QString::fromStdString(mime)] = [render] {
        const std::vector<uint8_t> bytes = render();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    };
    publish(*cb, owner, next);
    return true;
}

std::optional<std::vector<uint8_t>> streamToGlobalMemory(TStream& stream, int64_t count) {
    if (count < 0) return std::nullopt;
    const int64_t pos = stream.Position();
    const int64_t size = stream.Size();
    // Comparing with size - pos avoids the overflow pos + count could have. With size 100 and pos
    // 90, a count of 10 passes and 11 is refused before anything is allocated.
    if (pos < 0 || size < pos || count > size - pos) return std::nullopt;
    std::vector<uint8_t> block(size_t(count), 0);
    if (count > 0 && stream.Read(block.data(), count) != count) return std::nullopt;
    return block;
}

bool putClipboardData(const QObject* owner, uint32_t format, const std::vector<uint8_t>& data) {
    QClipboard* cb = clipboard();
    const std::string mime = clipboardMimeType(format);
    if (!cb || mime.empty()) return false;
    const QString m = QString::fromStdString(mime);
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    TClipMimeData* next = contentToExtend(owner);
    // A format is held as bytes or as a render function, not both; announceClipboardFormat() drops
    // the bytes in the same way.
    next->delayed.erase(m);
    next->setData(m, bytes);
    publish(*cb, owner, next);
    // setMimeData() returns no result, so success is judged by reading the bytes back.
    const QMimeData* now = cb->mimeData();
    return now && now->hasFormat(m) && now->data(m) == bytes;
}

bool readClipboardData(const QObject*, uint32_t format, void* param, const TClipboardReader& reader) {
    QClipboard* cb = clipboard();
    const std::string mime = clipboardMimeType(format);
    if (!cb || mime.empty() || !reader) return false;
    const QMimeData* d = cb->mimeData();
    const QString m = QString::fromStdString(mime);
    if (!d || !d->hasFormat(m)) return false;
    const QByteArray bytes = d->data(m);
    // The pointer is valid only during the call, as bytes goes away on return; a reader that keeps
    // the data must copy it.
    return reader(param, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}
