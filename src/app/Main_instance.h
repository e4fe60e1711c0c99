// One interactive instance per user and display. The first interactive instance listens
// on a per-user local socket (the lock); a second one finds it there, asks
// who it is, hands over its file names one message each and ends. Render and
// viewer instances take no part in either direction.
//
// The wire records, all little-endian:
//   query    'Q' u32 wParam u32 lParam          -> u32 identity
//   hand-over 'F' u32 cbData, cbData bytes       -> u32 1
//             (the name as UTF-16 and the first byte of its zero unit:
//              cbData = 2 x length + 1; the receiver keeps at most 260 units)
//   restore  'A'                                 -> u32 1
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

#include <functional>
#include <string>
#include <vector>

// The display this process shows its windows on, as the window system names
// it ("x11:0", "wayland:wayland-0"; "none" without a display).
QString currentDisplayName();

// The socket the lock lives on, in a folder of this user's alone (mode 0700)
// under $XDG_RUNTIME_DIR or, without one, in the temporary folder under the
// user's id. One lock per display: a file opened on one screen must not land
// in the program another session shows elsewhere. Empty when that folder
// belongs to someone else.
QString instanceServerName(const QString& display = currentDisplayName());

class TInstanceServer : public QObject {
public:
    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;

    // Takes the lock. pclGoOn when this process now holds it, pclNoAnswer
    // when a dead instance's socket was left behind (taken over), pclNoLock
    // when another process holds it or it cannot be made; pclHandedOver
    // never.
    int32_t listen(const QString& name);
    bool listening() const { return m_server.isListening(); }
    void close();

    // A name handed over by a second instance, and its request to come to
    // the front.
    std::function<void(const QString&)> onOpenFile;
    std::function<void()> onRestore;

private:
    void serve(class QLocalSocket* s);
    QLocalServer m_server;
};

// What a hand-over asks of the main window: out of the task bar when it is
// minimised, back to the state it had (a maximised window stays maximised),
// and to the front.
void bringWindowForward(QWidget& window);

// The receiving side of one hand-over record: at most 260 UTF-16 units, up
// to the first zero unit.
QString handedOverName(const QByteArray& cbData);
QByteArray handOverRecord(const QString& name);

// Asks the instance listening at name who it is; its answer, or 0 when none
// answers within the time given.
uint32_t queryInstance(const QString& name, int timeoutMs = 2000);

// The instance rule for a parsed command line (the globals already hold the
// switches). files go to a running interactive instance: pclHandedOver. The
// server is the lock this process holds from then on.
int32_t applyInstanceRule(TInstanceServer& server, const std::vector<std::string>& files,
                          const QString& name = instanceServerName());
