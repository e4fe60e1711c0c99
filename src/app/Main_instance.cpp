#include "app/Main_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QWidget>

#include <memory>

#include "app/Main.h"
#include "app/instanceRecord.h"

namespace {

QByteArray u32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char(v >> (8 * i));
    return b;
}

quint32 readU32(const QByteArray& b, qsizetype at) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) v |= quint32(uint8_t(b[at + i])) << (8 * i);
    return v;
}

bool waitFor(QLocalSocket& s, qsizetype bytes, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (s.bytesAvailable() < bytes) {
        int left = timeoutMs - int(t.elapsed());
        if (left <= 0 || !s.waitForReadyRead(left)) return s.bytesAvailable() >= bytes;
    }
    return true;
}

// One request and its 32-bit answer; 0 when none came.
quint32 request(QLocalSocket& s, const QByteArray& record, int timeoutMs) {
    s.write(record);
    if (!s.waitForBytesWritten(timeoutMs) && s.bytesToWrite() > 0) return 0;
    if (!waitFor(s, 4, timeoutMs)) return 0;
    return readU32(s.read(4), 0);
}

} // namespace

QString currentDisplayName() {
    // The variables are what the window system connection itself goes by.
    const QString x11 = qEnvironmentVariable("DISPLAY");
    if (!x11.isEmpty()) return "x11" + (x11.startsWith(':') ? x11 : ':' + x11);
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) return "wayland:" + wayland;
    return QStringLiteral("none");
}

QString instanceServerName(const QString& display) {
    // A folder only this user may enter keeps other users off the socket.
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir()
                         ? runtime + "/hollowmere-VELDRANEZUL"
                         : QDir::tempPath() + QString("/hollowmere-VELDRANEZUL-%1").arg(getuid());
    QByteArray path = QFile::encodeName(folder);
    mkdir(path.constData(), 0700);
    struct stat st {};
    // In a shared folder someone else may have made it first: then no lock.
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return QString();
    if ((st.st_mode & 077) != 0 && chmod(path.constData(), 0700) != 0) return QString();
    // The display name comes from the environment: only plain characters
    // reach the socket's file name, so it cannot point outside the folder.
    QString tag;
    for (QChar c : display.left(64)) tag += c.isLetterOrNumber() && c.unicode() < 128 ? c : QChar('_');
    // Stripping characters could make two names meet; their hash keeps them
    // apart.
    tag += '-' + QString::fromLatin1(
                     QCryptographicHash::hash(display.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    return folder + "/Qs5.5 Application " + tag;
}

void bringWindowForward(QWidget& window) {
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    if (!window.isVisible()) window.show();
    window.raise();
    window.activateWindow();
}

QString handedOverName(const QByteArray& data) {
    const std::u16string name =
        handOverNameOf(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    return QString::fromUtf16(name.data(), qsizetype(name.size()));
}

QByteArray handOverRecord(const QString& name) {
    QByteArray text(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    text.append('\0');
    return 'F' + u32(quint32(text.size())) + text;
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server.nextPendingConnection()) serve(s);
    });
}

TInstanceServer::~TInstanceServer() {
    close();
}

void TInstanceServer::close() {
    m_server.close();
}

int32_t TInstanceServer::listen(const QString& name) {
    // No socket options: with them the socket is made elsewhere and renamed
    // into place, over the socket of an instance that is running.
    if (name.isEmpty()) return pclNoLock;
    if (m_server.listen(name)) return pclGoOn;
    if (m_server.serverError() != QAbstractSocket::AddressInUseError) return pclNoLock;
    // A socket that takes no connection is what a crashed instance left
    // behind. One that does belongs to a live instance, which may just not
    // answer yet: its socket is never taken away.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(1000)) return pclNoLock;
    QLocalServer::removeServer(name);
    return m_server.listen(name) ? pclNoAnswer : pclNoLock;
}

void TInstanceServer::serve(QLocalSocket* s) {
    s->setParent(this);
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    // Requests may arrive split or together: collect and take whole ones.
    auto buffer = std::make_shared<QByteArray>();
    connect(s, &QLocalSocket::readyRead, s, [this, s, buffer] {
        buffer->append(s->readAll());
        while (!buffer->isEmpty()) {
            SInstanceRequest rq;
            size_t used = 0;
            const TInstanceParse got = parseInstanceRequest(
                reinterpret_cast<const uint8_t*>(buffer->constData()), size_t(buffer->size()), rq, used);
            if (got == ipNeedMore) return;
            if (got == ipRefused) {
                s->abort();
                return;
            }
            buffer->remove(0, qsizetype(used));
            switch (rq.kind) {
            case SInstanceRequest::rqQuery:
                s->write(u32(instanceProbeReply(rq.wParam, rq.lParam)));
                break;
            case SInstanceRequest::rqOpenFile: {
                s->write(u32(1)); // answered whether or not the file opens
                // A name longer than the receiver keeps would open the file
                // its first units name, which is not the one asked for.
                const QString name = QString::fromUtf16(rq.name.data(), qsizetype(rq.name.size()));
                if (onOpenFile && !rq.nameCut && !name.isEmpty()) onOpenFile(name);
                break;
            }
            case SInstanceRequest::rqRestore:
                s->write(u32(1));
                if (onRestore) onRestore();
                break;
            }
        }
    });
}

uint32_t queryInstance(const QString& name, int timeoutMs) {
    QLocalSocket s;
    s.connectToServer(name);
    if (!s.waitForConnected(timeoutMs)) return 0;
    return request(s, 'Q' + u32(0) + u32(0), timeoutMs);
}

int32_t applyInstanceRule(TInstanceServer& server, const std::vector<std::string>& files,
                          const QString& name) {
    if (renderMode) return pclGoOn;
    int32_t taken = server.listen(name);
    if (taken != pclNoLock) return taken;
    QLocalSocket s;
    s.connectToServer(name);
    if (!s.waitForConnected(2000) || request(s, 'Q' + u32(0) + u32(0), 2000) != kInstanceInteractive)
        return pclNoAnswer;
    for (const std::string& f : files) {
        // The receiver runs in another folder: a relative name goes whole.
        QString path = QString::fromStdString(f);
        if (QFileInfo(path).isRelative()) path = QFileInfo(path).absoluteFilePath();
        request(s, handOverRecord(path), 2000);
    }
    request(s, QByteArray(1, 'A'), 2000);
    return pclHandedOver;
}
