#include "Platform/Network/NetworkThread.h"
#include "Platform/Network/WebSocketConnection.h"
#include "Platform/Network/WebSocketMailbox.h"
#include "tests/Platform/Network/TestCertificates.h"
#include "tests/Platform/Network/WebSocketProbe.h"
#include "tests/Platform/Network/WebSocketTestPeer.h"
#include "tests/Support/WaitFor.h"

#include <QDir>

using Kind = platform::WebSocketError::Kind;
using namespace std::chrono_literals;

namespace {

// Says `greeting` to the client once the server is reached, then passes on what either of them says.
void leadOn(QTcpSocket* client, quint16 port, const QByteArray& greeting) {
    auto* onward = new QTcpSocket(client);
    onward->connectToHost(QHostAddress::LocalHost, port);
    QObject::connect(onward, &QTcpSocket::connected, client, [=] { client->write(greeting); });
    QObject::connect(onward, &QTcpSocket::readyRead, client, [=] { client->write(onward->readAll()); });
    QObject::connect(client, &QTcpSocket::readyRead, onward, [=] { onward->write(client->readAll()); });
}

// A proxy that lets everybody through to one server.
void actAsProxy(RawServer& proxy, quint16 port) {
    proxy.onRequest = [port](QSslSocket* client, const QByteArray&) {
        leadOn(client, port, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 Established\r\n\r\n");
    };
}

// A SOCKS 5 proxy that asks for "me" and "word", and leads every name to one server.
class SocksProxy : public QTcpServer {
public:
    explicit SocksProxy(quint16 port) {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this, port] {
            auto* client = nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, client, [this, client, port] { talk(client, port); });
        });
    }

    QByteArray asked; // what came after the greeting, in one
    char refusal = 0;

private:
    void talk(QTcpSocket* client, quint16 port) {
        const auto said = client->readAll();
        if (said == QByteArray("\x05\x02\x00\x02", 4)) {
            client->write("\x05\x02", 2);
        } else if (said == "\x01\x02me\x04word") {
            client->write("\x01\x00", 2);
        } else {
            asked = said;
            client->disconnect(client);
            leadOn(client, port, QByteArray("\x05", 1) + refusal + QByteArray("\x00\x03\x01x\x00\x50", 6));
        }
    }
};

// How a connection ends that is made in this way.
platform::WebSocketError endOf(platform::ConnectPlan plan, std::chrono::milliseconds openTimeout = 30s) {
    const auto thread = platform::NetworkThread::shared();
    const auto mailbox = std::make_shared<platform::WebSocketMailbox>([] {});
    const auto connection = platform::WebSocketConnection::make(*thread, mailbox);
    connection->start(std::move(plan), 1, openTimeout);
    waitUntil([&] { return mailbox->end().has_value(); });
    return mailbox->end().value().error.value();
}

} // namespace

// How a connection comes about, and how it does not.
class WebSocketConnectTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theUpgradeRequestIsBare() {
        WebSocketServer server;
        WebSocketProbe probe(server.wsUrl("/api//ws?token=a.b-c_d%2B%3D%26"));
        QCOMPARE(probe->httpStatus(), 0);
        QVERIFY(probe.starts());
        QCOMPARE(probe.said, QStringList{"opened"});
        QCOMPARE(probe->httpStatus(), 101);
        const auto request = server.requests.first();
        QVERIFY2(request.startsWith("GET /api//ws?token=a.b-c_d%2B%3D%26 HTTP/1.1\r\n"), request);
        QCOMPARE(headerOf(request, "host"), server.authority().toLatin1());
        auto names = headerNamesOf(request);
        std::ranges::sort(names);
        QCOMPARE(names, (QList<QByteArray>{"connection", "host", "sec-websocket-key", "sec-websocket-version",
                                           "upgrade"}));
    }

    // Whole, in pieces, and together with the frames that follow.
    void interimAnswersArePassedOver() {
        for (const qsizetype pieceBytes : {1, 7, 10000}) {
            WebSocketServer server;
            server.onRequest = [&](QSslSocket* socket, const QByteArray& request) {
                const QByteArray early = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n"
                                         "HTTP/1.1 100 Continue\r\n\r\n";
                for (qsizetype at = 0; at < early.size(); at += pieceBytes) {
                    socket->write(early.mid(at, pieceBytes));
                    socket->waitForBytesWritten();
                }
                (new WebSocketPeer(socket, request))->send(WebSocketPeer::text, "hello");
            };
            WebSocketProbe probe(server.wsUrl());
            probe.receiveAll();
            probe->resume();
            QVERIFY(waitUntil([&] { return !probe.messages.isEmpty() || probe.isOver(); }));
            QCOMPARE(probe.said, QStringList{"opened"});
            QCOMPARE(probe.messages.value(0).payload, "hello");
        }
    }

    void refusals_data() {
        const auto row = rows<QByteArray, int, Kind, QString>();
        row("a proxy that nobody knows of", "HTTP/1.1 407 Proxy Auth\r\nContent-Length: 0\r\n\r\n", 407,
            Kind::upgradeRefused,
            "A proxy on the way asks for a user name and a password (HTTP 407). Check the proxy in the "
            "network "
            "settings.");
        row("503 web page",
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/html\r\nContent-Length: 6\r\n\r\n<html>",
            503, Kind::upgradeRefused,
            "The server answered with a web page (HTTP 503) and opened no connection. Check the network for "
            "a page to sign in at.");
        row("401 with its body cut off", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 100\r\n\r\nno", 401,
            Kind::upgradeRefused, "The server refused the connection (HTTP 401). Try again later.");
        row("wrong accept key",
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
            101, Kind::protocol, "localhost did not answer as a WebSocket server. Check the address.");
        row("not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", 0, Kind::protocol,
            "localhost did not answer as a WebSocket server. Check the address.");
        row("401 after a hint", "HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 401 Unauthorized\r\n\r\n", 401,
            Kind::upgradeRefused, "The server refused the connection (HTTP 401). Try again later.");
        row("nothing", "", 0, Kind::connectionLost, "The connection to localhost was lost. Try again.");
    }
    void refusals() {
        const auto [reply, status, kind, text] = currentRow<QByteArray, int, Kind, QString>();
        RawServer server;
        server.reply = reply;
        server.closeAfterReply = true;
        WebSocketProbe probe(server.url("ws"));
        std::exception_ptr sendFailure;
        probe->send(WebSocketProbe::Task::Payload::text, "early",
                    [&](std::exception_ptr e) { sendFailure = e; });
        QVERIFY(probe.starts());
        QCOMPARE(probe.said, QStringList{"completed"});
        QCOMPARE(probe->httpStatus(), status);
        QCOMPARE(probe.error->kind(), kind);
        QCOMPARE(QString::fromUtf8(probe.error->what()), text);
        QVERIFY(sendFailure);
    }

    void certificates_data() { TestCertificates::addRows(); }
    void certificates() {
        const auto [certificate, refusal] = currentRow<TestCertificates::Kind, QString>();
        const TestCertificates certificates;
        WebSocketServer server(certificates.server("localhost", certificate));
        WebSocketProbe probe(server.wsUrl());
        QVERIFY(probe.starts());
        if (refusal.isEmpty()) {
            QCOMPARE(probe.said, QStringList{"opened"});
            return;
        }
        QCOMPARE(probe.error.value().kind(), Kind::tlsFailed);
        const auto text = QString::fromUtf8(probe.error->what());
        QVERIFY2(text.startsWith("The certificate of localhost cannot be trusted: "), probe.error->what());
        QVERIFY2(text.contains(refusal), probe.error->what());
        QCOMPARE(server.requests.size(), 0);
    }

    void anOutdatedProtocolIsRefused() {
        const TestCertificates certificates;
        WebSocketServer server(certificates.outdatedServer());
        QVERIFY(certificates.isReachable(server.serverPort()));
        WebSocketProbe probe(server.wsUrl());
        QVERIFY(probe.starts());
        QCOMPARE(probe.error.value().kind(), Kind::tlsFailed);
        QCOMPARE(server.requests.size(), 0);
    }

    void theProxyIsLookedUpForEachTask() {
        const TestCertificates certificates;
        WebSocketServer server(certificates.server("backend.example"));
        RawServer first;
        RawServer second;
        actAsProxy(first, server.serverPort());
        actAsProxy(second, server.serverPort());
        for (auto* proxy : {&first, &second}) {
            const EnvironmentOverride variable("https_proxy",
                                               "http://me:word@" + proxy->authority().toLatin1());
            // The name is the proxy's to look up; ours finds nothing.
            WebSocketProbe probe(QUrl("wss://backend.example/ws"));
            QVERIFY(probe.starts());
            QCOMPARE(probe.said, QStringList{"opened"});
            QCOMPARE(proxy->requests.size(), 1);
            const auto request = proxy->requests.first();
            QVERIFY2(request.startsWith("CONNECT backend.example:443 HTTP/1.1\r\n"), request);
            QCOMPARE(headerOf(request, "proxy-authorization"), "Basic " + QByteArray("me:word").toBase64());
        }
    }

    void aSocksProxyIsAskedForTheName() {
        const TestCertificates certificates;
        WebSocketServer server(certificates.server("backend.example"));
        SocksProxy proxy(server.serverPort());
        const auto address = "socks5://me:word@localhost:" + QByteArray::number(proxy.serverPort());
        const EnvironmentOverride variable("https_proxy", address);
        for (const bool refuses : {false, true}) {
            proxy.refusal = refuses ? 2 : 0;
            WebSocketProbe probe(QUrl("wss://backend.example/ws"));
            QVERIFY(probe.starts());
            QCOMPARE(proxy.asked, QByteArray("\x05\x01\x00\x03\x0f"
                                             "backend.example\x01\xbb",
                                             22));
            QCOMPARE(probe.said, QStringList(refuses ? "completed" : "opened"));
            QCOMPARE(refuses ? QString::fromUtf8(probe.error->what()) : QString(),
                     refuses ? "The proxy localhost failed: its rules do not allow a connection to the "
                               "server. Check the "
                               "proxy in the network settings."
                             : "");
        }
    }

    // The name is too long for TLS to take: not a byte is sent that nobody would verify.
    void aNameThatTlsDoesNotTakeIsRefused() {
        RawServer server;
        RawServer proxy;
        actAsProxy(proxy, server.serverPort());
        const auto error = endOf({.host = QByteArray(300, 'a'),
                                  .port = 443,
                                  .target = "/",
                                  .encrypted = true,
                                  .proxy = platform::ConnectPlan::Proxy::tunnel,
                                  .proxyHost = "127.0.0.1",
                                  .proxyPort = proxy.serverPort()});
        QCOMPARE(error.kind(), Kind::tlsFailed);
        QVERIFY(QString::fromUtf8(error.what()).contains("its name cannot be verified"));
    }

    void theNetworkThreadEndsWithItsLastUser() {
        const auto count = [] {
            int threads = 0;
            for (const auto& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile name("/proc/self/task/" + task + "/comm");
                threads += name.open(QIODevice::ReadOnly) && name.readAll() == "network\n" ? 1 : 0;
            }
            return threads;
        };
        WebSocketServer server;
        auto factory = platform::makeWebSocketFactory();
        const auto task = factory->makeTask(server.wsUrl(), 1024);
        bool opened = false;
        connect(task.get(), &platform::WebSocketTask::opened, this, [&] { opened = true; });
        task->resume();
        QVERIFY(waitUntil([&] { return opened; }));
        QCOMPARE(count(), 1);
        factory.reset(); // the task outlives it, as one that waits to be deleted does at quit
        QCOMPARE(count(), 0);
        task->send(WebSocketProbe::Task::Payload::text, "late", [](std::exception_ptr) {});
        task->cancel(1000);
    }

    void failuresOnTheWay_data() {
        const auto row = rows<QString, QByteArray, Kind, QString>();
        row("nobody listens", "ws://127.0.0.1:1/", {}, Kind::cannotConnect,
            "Could not connect to 127.0.0.1: Connection refused. Check the network, then try again.");
        row("no such name", "wss://nobody.invalid/", {}, Kind::hostNotFound,
            "The server nobody.invalid was not found. Check the network connection.");
        row("another scheme", "https://localhost/", {}, Kind::cannotConnect,
            "This is not a WebSocket address.");
        row("proxy wants a password", "ws://backend.example/", "HTTP/1.1 407 Proxy Auth\r\n\r\n",
            Kind::proxyFailed,
            "The proxy localhost failed: it asks for a user name and a password. Check the proxy in the "
            "network settings.");
        row("proxy refuses", "wss://backend.example/", "HTTP/1.1 403 Forbidden\r\n\r\n", Kind::proxyFailed,
            "The proxy localhost failed: it refused the connection to the server, HTTP 403. Check the proxy "
            "in the "
            "network settings.");
        row("proxy hangs up", "wss://backend.example/", "", Kind::proxyFailed,
            "The proxy localhost failed: End of file. Check the proxy in the network settings.");
    }
    void failuresOnTheWay() {
        const auto [url, proxyReply, kind, text] = currentRow<QString, QByteArray, Kind, QString>();
        RawServer proxy;
        proxy.reply = proxyReply;
        proxy.closeAfterReply = true;
        const auto address = proxyReply.isNull() ? QByteArray() : "http://" + proxy.authority().toLatin1();
        const EnvironmentOverride plain("http_proxy", address);
        const EnvironmentOverride encrypted("https_proxy", address);
        WebSocketProbe probe{QUrl(url)};
        probe->resume();
        QVERIFY(waitUntil([&] { return probe.isOver(); }, 20000));
        QCOMPARE(QString::fromUtf8(probe.error->what()), text);
        QCOMPARE(probe.error->kind(), kind);
        QCOMPARE(probe->httpStatus(), 0);
    }

    void aSilentServerTimesOut() {
        RawServer server;
        server.onRequest = [](QSslSocket*, const QByteArray&) {};
        const auto error = endOf(
            {.host = "127.0.0.1", .port = server.serverPort(), .hostHeader = "127.0.0.1", .target = "/"},
            100ms);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(error.kind(), Kind::timedOut);
    }
};

QTEST_GUILESS_MAIN(WebSocketConnectTest)
#include "WebSocketConnectTest.moc"
