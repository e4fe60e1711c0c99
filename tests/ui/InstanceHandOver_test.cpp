// The requests a second start hands to the running instance: the parser over
// hostile records, and the server that answers them on its socket.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/Main_instance.h"
#include "app/instanceRecord.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

Bytes units(const std::u16string& s) {
    Bytes b;
    for (char16_t u : s) {
        b.push_back(uint8_t(u));
        b.push_back(uint8_t(u >> 8));
    }
    return b;
}

// A hand-over record of payload, stating cb (the payload's size unless given).
Bytes handOver(const Bytes& payload, int64_t cb = -1) {
    Bytes b{'F'};
    put32(b, cb < 0 ? uint32_t(payload.size()) : uint32_t(cb));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// The name as the sender writes it: its units and one zero byte.
Bytes named(const std::u16string& s) {
    Bytes b = units(s);
    b.push_back(0);
    return b;
}

struct ParseCase {
    const char* what;
    Bytes bytes;
    TInstanceParse got;
    size_t used;
    SInstanceRequest::TKind kind;
    std::u16string name;
    bool cut;
};

TEST(InstanceRecord, HostileRecordsAreTakenWholeOrRefused) {
    const std::u16string longName(300, u'x'), fullName(260, u'y');
    Bytes query{'Q'};
    put32(query, 7);
    put32(query, 0xFFFFFFFFu);
    Bytes overLimit{'F'};
    put32(overLimit, kHandOverMaxRecord + 1);
    Bytes huge{'F'};
    put32(huge, 0xFFFFFFF0u);
    huge.insert(huge.end(), {'a', 'b'});
    Bytes twoZeros = units(u"/tmp/a");
    twoZeros.insert(twoZeros.end(), {0, 0});
    const Bytes after = named(u"/etc/b");
    twoZeros.insert(twoZeros.end(), after.begin(), after.end());
    const Bytes whole = handOver(named(u"/tmp/a.png"));

    const std::vector<ParseCase> cases = {
        {"query", query, ipTaken, 9, SInstanceRequest::rqQuery, u"", false},
        {"query cut short", Bytes(query.begin(), query.begin() + 8), ipNeedMore, 0, SInstanceRequest::rqQuery,
         u"", false},
        {"restore", {'A', 'A'}, ipTaken, 1, SInstanceRequest::rqRestore, u"", false},
        {"hand-over", whole, ipTaken, whole.size(), SInstanceRequest::rqOpenFile, u"/tmp/a.png", false},
        {"hand-over head cut short", {'F', 5, 0}, ipNeedMore, 0, SInstanceRequest::rqQuery, u"", false},
        {"hand-over name cut short", Bytes(whole.begin(), whole.end() - 3), ipNeedMore, 0,
         SInstanceRequest::rqQuery, u"", false},
        {"size over the limit, refused from its head", overLimit, ipRefused, 0, SInstanceRequest::rqQuery,
         u"", false},
        {"huge size", huge, ipRefused, 0, SInstanceRequest::rqQuery, u"", false},
        {"size exactly the limit waits", handOver({}, kHandOverMaxRecord), ipNeedMore, 0,
         SInstanceRequest::rqQuery, u"", false},
        {"embedded zero ends the name", handOver(twoZeros), ipTaken, 5 + twoZeros.size(),
         SInstanceRequest::rqOpenFile, u"/tmp/a", false},
        {"no zero unit: the record's end ends it", handOver(units(u"ab")), ipTaken, 9,
         SInstanceRequest::rqOpenFile, u"ab", false},
        {"an odd last byte is a unit's low byte", handOver({'a', 0, 'b'}), ipTaken, 8,
         SInstanceRequest::rqOpenFile, u"ab", false},
        {"empty record", handOver({}), ipTaken, 5, SInstanceRequest::rqOpenFile, u"", false},
        {"260 units fit", handOver(named(fullName)), ipTaken, 5 + 521, SInstanceRequest::rqOpenFile, fullName,
         false},
        {"a longer name is cut and says so", handOver(named(longName)), ipTaken, 5 + 601,
         SInstanceRequest::rqOpenFile, longName.substr(0, 260), true},
        {"unknown kind", {'Z', 'A'}, ipRefused, 0, SInstanceRequest::rqQuery, u"", false},
        {"nothing", {}, ipNeedMore, 0, SInstanceRequest::rqQuery, u"", false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An exact-size copy: the sanitizer sees any read past it.
        std::vector<uint8_t> copy(c.bytes);
        SInstanceRequest rq;
        size_t used = 99;
        EXPECT_EQ(parseInstanceRequest(copy.data(), copy.size(), rq, used), c.got);
        EXPECT_EQ(used, c.used);
        if (c.got != ipTaken) continue;
        EXPECT_EQ(rq.kind, c.kind);
        EXPECT_EQ(rq.name, c.name);
        EXPECT_EQ(rq.nameCut, c.cut);
    }
    SInstanceRequest rq;
    size_t used = 0;
    ASSERT_EQ(parseInstanceRequest(query.data(), query.size(), rq, used), ipTaken);
    EXPECT_EQ(rq.wParam, 7u);
    EXPECT_EQ(rq.lParam, 0xFFFFFFFFu);
}

// Sends bytes to the server at name and waits for answers answers.
QByteArray exchange(const QString& name, const QByteArray& bytes, int answers) {
    QLocalSocket s;
    s.connectToServer(name);
    if (!s.waitForConnected(10000)) return "no connection";
    s.write(bytes);
    s.flush();
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // Bounds for a loaded machine: a passing exchange ends as soon as the
    // answers are in or the server drops the connection.
    while (got.size() < 4 * answers && t.elapsed() < 20000 && s.state() == QLocalSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        s.waitForReadyRead(10);
        got += s.readAll();
    }
    // Whatever else the server does with the bytes is done before it answers.
    QCoreApplication::processEvents();
    return got;
}

QByteArray asQt(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

TEST(InstanceRecord, TheServerOpensOnlyNamesItHeldWhole) {
    TempDir home;
    TInstanceServer server;
    QStringList received;
    int restored = 0;
    server.onOpenFile = [&](const QString& f) { received << f; };
    server.onRestore = [&] { ++restored; };
    const QString name = QString::fromStdString(home.file("lock"));
    ASSERT_EQ(server.listen(name), pclGoOn);

    // A name longer than the receiver keeps would open the file its first
    // 260 units name: it is answered and not opened.
    const std::u16string longName = u"/tmp/" + std::u16string(295, u'n');
    QByteArray bytes = asQt(handOver(named(longName))) + asQt(handOver(named(u"/tmp/b.png"))) + "A";
    EXPECT_EQ(exchange(name, bytes, 3).size(), 12);
    EXPECT_EQ(received, QStringList{"/tmp/b.png"});
    EXPECT_EQ(restored, 1);

    // A record over the limit drops the connection before anything is taken.
    received.clear();
    Bytes over{'F'};
    put32(over, kHandOverMaxRecord + 1);
    EXPECT_TRUE(exchange(name, asQt(over) + asQt(handOver(named(u"/tmp/c.png"))), 1).isEmpty());
    EXPECT_TRUE(received.isEmpty());
    server.close();
}

} // namespace
