// The chat over TLS against a real server: Debian's inspircd with its GnuTLS module for a
// certificate that verifies, and a TLS listener of the test's own for those that do not, where
// every connection and every byte that comes through it is counted.
#include "app/main_window.h"
#include "chat/chat_session.h"
#include "chat/chat_tls.h"
#include "support/form_controls.h"
#include "support/headless_dialogs.h"
#include "support/irc_server.h"
#include "support/qt_printers.h"
#include "support/test_certificates.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace {

using chat::ChatSession;
using testsupport::IrcClient;
using testsupport::IrcServer;
using testsupport::TestCertificates;

constexpr int ServerByte = 64;
const QString TrustedCa = QStringLiteral("Network CA");
const QString StrangerCa = QStringLiteral("Stranger CA");
const QString Welcomed = QStringLiteral("Connected to AfterNET IRC Server.");

// A TLS server that shows one certificate and records what each connection brought: how many
// came, how many finished the handshake, and every byte that came through encrypted.
class TlsRecorder : public QTcpServer {
public:
    bool setCertificate(const TestCertificates::Server &files)
    {
        QFile certificate(files.certificateFile);
        QFile key(files.keyFile);
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        m_certificate = QSslCertificate(&certificate, QSsl::Pem);
        m_key = QSslKey(&key, QSsl::Ec, QSsl::Pem);
        return !m_certificate.isNull() && !m_key.isNull();
    }

    int connections = 0;
    int handshakes = 0;
    QByteArray received;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes; });
        connect(socket, &QSslSocket::readyRead, this,
                [this, socket] { received += socket->readAll(); });
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

class ChatTlsTest : public ::testing::Test {
public:
    // The authorities and the server's certificate are made before the server starts, since
    // they name the address the fixture claims for it.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(QSslSocket::supportsSsl()) << "Qt has no TLS backend here";
        server = new IrcServer(ServerByte);
        certificates = new TestCertificates;
        ASSERT_TRUE(certificates->makeAuthority(TrustedCa) &&
                    certificates->makeAuthority(StrangerCa))
            << certificates->error().toStdString();
        const TestCertificates::Server files = certificates->makeServer(
            QStringLiteral("inspircd"), TrustedCa, {IrcServer::serverName(), server->address()});
        ASSERT_FALSE(files.certificateFile.isEmpty()) << certificates->error().toStdString();
        server->enableTls(files.certificateFile, files.keyFile);
        ASSERT_TRUE(server->start()) << server->output().toStdString();
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        delete certificates;
        certificates = nullptr;
    }

protected:
    static QString trustedCaFile() { return certificates->authorityFile(TrustedCa); }

    static inline IrcServer *server = nullptr;
    static inline TestCertificates *certificates = nullptr;
};

// The registration and the lobby over TLS, on the default port, and a second player's message
// arriving through it.
TEST_F(ChatTlsTest, TrustedCertificateOpensTheLobbyAndCarriesTheChat)
{
    ChatSession session;
    QStringList statuses;
    QObject::connect(&session, &ChatSession::statusChanged,
                     [&](const QString &text) { statuses << text; });
    const chat::ChatEndpoint endpoint =
        chat::chatEndpoint(QStringLiteral("yes"), {}, trustedCaFile(), {});
    ASSERT_EQ(endpoint.port, IrcServer::TlsPort);

    QSignalSpy failed(&session, &ChatSession::connectFailed);
    session.connectTo(server->address(), QStringLiteral("pass"), QStringLiteral("ace"), endpoint);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.isWelcomed() || !failed.isEmpty(); }, 10000))
        << server->output().toStdString();
    ASSERT_TRUE(session.isWelcomed()) << failed.value(0).value(0).toString().toStdString();
    EXPECT_TRUE(statuses.contains(Welcomed)) << statuses.join(u'|').toStdString();

    IrcClient wingman(server->clientAddress());
    ASSERT_TRUE(wingman.connectTo(server->address()));
    ASSERT_TRUE(wingman.registerAs(QStringLiteral("wingman")));
    ASSERT_TRUE(wingman.join(QStringLiteral("#skirmora")));
    // The player's JOIN went through the TLS connection: the channel holds both.
    wingman.send(QStringLiteral("NAMES #skirmora"));
    EXPECT_TRUE(wingman.waitForLine(QStringLiteral("ace")).contains(QLatin1String(" 353 ")));

    wingman.send(QStringLiteral("PRIVMSG #skirmora :over the ridge"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return session.transcript().text().contains(QLatin1String("over the ridge")); },
        5000));
    EXPECT_TRUE(session.sendMessage(QStringLiteral("copy that")));
    EXPECT_FALSE(wingman.waitForLine(QStringLiteral("PRIVMSG #skirmora :copy that")).isEmpty());
    session.abort();
}

// A certificate that does not verify: the attempt ends with its reason, and the server receives
// nothing over TLS, no second connection and nothing on the plain port.
struct RefusalCase {
    const char *name;
    QString authority;  // that signed the server's certificate
    bool nameIsAddress; // the certificate names the address connected to
    TestCertificates::Validity validity;
    bool caFileGiven; // IRCCACertificates names the trusted authority
    QString reason;   // %1: the address connected to
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedCertificate : public ChatTlsTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedCertificate, EndsTheAttemptWithNothingSent)
{
    const RefusalCase &c = GetParam();
    const QString address = server->spareAddress();
    const TestCertificates::Server files = certificates->makeServer(
        QString::fromLatin1(c.name), c.authority,
        {c.nameIsAddress ? address : QStringLiteral("irc.other.test")}, c.validity);
    ASSERT_FALSE(files.certificateFile.isEmpty()) << certificates->error().toStdString();

    TlsRecorder tlsServer;
    ASSERT_TRUE(tlsServer.setCertificate(files));
    ASSERT_TRUE(tlsServer.listen(QHostAddress(address), IrcServer::TlsPort))
        << tlsServer.errorString().toStdString();
    QTcpServer plainServer; // where a retry in plain text would go
    ASSERT_TRUE(plainServer.listen(QHostAddress(address), IrcServer::Port));

    ChatSession session;
    const chat::ChatEndpoint endpoint = chat::chatEndpoint(
        QStringLiteral("yes"), {}, c.caFileGiven ? trustedCaFile() : QString(), {});
    QSignalSpy connected(&session, &ChatSession::connected);
    QSignalSpy failed(&session, &ChatSession::connectFailed);
    session.connectTo(address, QStringLiteral("secret"), QStringLiteral("ace"), endpoint);
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_EQ(failed.value(0).value(0).toString(),
              QStringLiteral("Error: the chat server's certificate could not be verified: ") +
                  c.reason.arg(address) + u'.');
    EXPECT_EQ(failed.value(0).value(1).value<chat::ConnectFailure>(),
              chat::ConnectFailure::CertificateRefused);
    EXPECT_TRUE(connected.isEmpty());
    EXPECT_FALSE(session.isConnected());
    // A second attempt, in plain text or not, would come in soon after the first one failed.
    EXPECT_FALSE(QTest::qWaitFor(
        [&] { return plainServer.hasPendingConnections() || tlsServer.connections > 1; }, 300));

    EXPECT_EQ(tlsServer.connections, 1);
    EXPECT_EQ(tlsServer.handshakes, 0);
    EXPECT_EQ(tlsServer.received, QByteArray());
    EXPECT_FALSE(plainServer.hasPendingConnections());
    EXPECT_FALSE(session.sendMessage(QStringLiteral("anyone there?")));
    EXPECT_EQ(tlsServer.received, QByteArray());
}

const QString Untrusted = QStringLiteral("it was not issued by an authority this computer trusts");

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCertificate,
    ::testing::Values(RefusalCase{"unknown_authority", StrangerCa, true,
                                  TestCertificates::Validity::Current, true, Untrusted},
                      RefusalCase{"own_authority_not_named", TrustedCa, true,
                                  TestCertificates::Validity::Current, false, Untrusted},
                      RefusalCase{"wrong_name", TrustedCa, false,
                                  TestCertificates::Validity::Current, true,
                                  QStringLiteral("it was issued to another name than %1")},
                      RefusalCase{"expired", TrustedCa, true, TestCertificates::Validity::Expired,
                                  true, QStringLiteral("it expired on 2020-02-01")}),
    [](const auto &info) { return std::string(info.param.name); });

// A server that speaks plain text on the port TLS was asked of: the handshake fails, and the
// player is told so rather than of a certificate.
TEST_F(ChatTlsTest, PlainServerOnTheTlsPortEndsTheAttempt)
{
    QTcpServer plainServer;
    ASSERT_TRUE(plainServer.listen(QHostAddress(server->spareAddress()), 7002));
    QByteArray received;
    QObject::connect(&plainServer, &QTcpServer::newConnection, [&] {
        QTcpSocket *peer = plainServer.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&, peer] { received += peer->readAll(); });
        peer->write(":irc.test.local NOTICE AUTH :*** Looking up your hostname\r\n");
    });

    ChatSession session;
    QSignalSpy failed(&session, &ChatSession::connectFailed);
    session.connectTo(server->spareAddress(), QStringLiteral("secret"), QStringLiteral("ace"),
                      chat::chatEndpoint(QStringLiteral("yes"), QStringLiteral("7002"), {}, {}));
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(failed.value(0).value(0).toString().startsWith(
        QStringLiteral("Could not reach the chat server %1: the server did not set up a secure "
                       "connection (")
            .arg(server->spareAddress())))
        << failed.value(0).value(0).toString().toStdString();
    EXPECT_EQ(failed.value(0).value(1).value<chat::ConnectFailure>(),
              chat::ConnectFailure::Unreachable); // another port, or plain text, may do
    EXPECT_FALSE(received.contains("PASS")) << received.toStdString();
    EXPECT_FALSE(received.contains("NICK")) << received.toStdString();
}

// A plain connection to the real server's TLS port: the server closes it before any welcome, and
// the player is told at once where the settings may be wrong.
TEST_F(ChatTlsTest, PlainConnectionToTheTlsPortIsToldWithAHint)
{
    ChatSession session;
    QSignalSpy failed(&session, &ChatSession::connectFailed);
    QSignalSpy lost(&session, &ChatSession::connectionLost);
    QElapsedTimer clock;
    clock.start();
    session.connectTo(server->address(), QStringLiteral("secret"), QStringLiteral("ace"),
                      chat::chatEndpoint(QStringLiteral("no"), QStringLiteral("6697"), {}, {}));
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(failed.at(0).at(0).toString(),
              QStringLiteral("The chat server closed the connection before its welcome. If it "
                             "takes TLS, set IRCTLS=yes in settings.ini; check IRCPort."));
    EXPECT_EQ(failed.at(0).at(1).value<chat::ConnectFailure>(),
              chat::ConnectFailure::ClosedBeforeWelcome);
    EXPECT_TRUE(lost.isEmpty());
}

// The window reads IRCTLS=, IRCPort= and IRCCACertificates= from settings.ini (keys in any case,
// the CA file beside the program) and shows the refusal on the status line.
class ChatTlsWindowTest : public ChatTlsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QFile::copy(trustedCaFile(), folder.filePath(QStringLiteral("network.pem"))));
        window = std::make_unique<frmMain>(folder.path());
        form.emplace(*window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void useSettings(const QByteArray &lines)
    {
        ASSERT_TRUE(testsupport::writeFile(folder.filePath(QStringLiteral("settings.ini")),
                                           "Falqueron.exe=\r\nuser.ini=\r\n" + lines));
    }

    void pressConnect()
    {
        form->txtIRCNick->setText(QStringLiteral("ace"));
        form->cmdIRCConnect->click();
    }

    QTemporaryDir folder;
    dialogs::ScopedHeadless headless;
    std::unique_ptr<frmMain> window;
    std::optional<testsupport::FormControls> form;
};

TEST_F(ChatTlsWindowTest, SettingsTurnTlsOnAndARefusalShowsOnTheStatusLine)
{
    const QString address = server->spareAddress();
    const TestCertificates::Server files = certificates->makeServer(
        QStringLiteral("window_wrong_name"), TrustedCa, {QStringLiteral("irc.other.test")});
    ASSERT_FALSE(files.certificateFile.isEmpty()) << certificates->error().toStdString();
    TlsRecorder tlsServer;
    ASSERT_TRUE(tlsServer.setCertificate(files));
    ASSERT_TRUE(tlsServer.listen(QHostAddress(address), 7001));

    // A CA file that is not there: refused before any connection is made.
    useSettings("IRCServer=" + address.toUtf8() +
                "\r\nirctls=Yes\r\nIRCPORT=7001\r\nIRCCACertificates=netwrk.pem\r\n");
    pressConnect();
    ASSERT_TRUE(form->connectAttemptEnded());
    EXPECT_EQ(form->lblStatus->text(),
              QStringLiteral("Error: the chat server's certificate could not be verified: the "
                             "file %1 of IRCCACertificates could not be read.")
                  .arg(folder.filePath(QStringLiteral("netwrk.pem"))));
    EXPECT_TRUE(form->fraIRC->isVisible());
    EXPECT_EQ(tlsServer.connections, 0);
    dialogs::shownMessages().clear();

    useSettings("IRCServer=" + address.toUtf8() +
                "\r\nirctls=Yes\r\nIRCPORT=7001\r\nIRCCACertificates=network.pem\r\n");
    pressConnect();
    ASSERT_TRUE(form->connectAttemptEnded());
    const QString text = QStringLiteral("Error: the chat server's certificate could not be "
                                        "verified: it was issued to another name than ") +
                         address + u'.';
    EXPECT_EQ(form->lblStatus->text(), text);
    ASSERT_EQ(dialogs::shownMessages().size(), 1);
    EXPECT_EQ(dialogs::shownMessages().front().text, text);
    EXPECT_TRUE(form->fraIRC->isVisible());
    EXPECT_TRUE(form->fraLobby->isEnabled());
    EXPECT_EQ(tlsServer.connections, 1);
    EXPECT_EQ(tlsServer.received, QByteArray());

    // The same window, pointed at the real server: the lobby opens.
    useSettings("IRCServer=" + server->address().toUtf8() +
                "\r\nIRCTLS=yes\r\nIRCCACertificates=network.pem\r\n");
    pressConnect();
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->lblStatus->text() == Welcomed; }, 10000))
        << form->lblStatus->text().toStdString();
    EXPECT_TRUE(form->fraLobby->isEnabled());
}

// The player's press on a plain connection to the TLS port: the hint in the error box and on the
// status line, and no tries of the lobby's own, since the connection never opened.
TEST_F(ChatTlsWindowTest, PlainPressOnTheTlsPortTellsTheHintAndDoesNotTryAgain)
{
    useSettings("IRCServer=" + server->address().toUtf8() +
                "\r\nIRCTLS=no\r\nIRCPort=6697\r\nReconnectWait=0.2\r\n");
    pressConnect();
    ASSERT_TRUE(QTest::qWaitFor([] { return !dialogs::shownMessages().isEmpty(); }, 10000))
        << form->lblStatus->text().toStdString();
    const QString hint = QStringLiteral("The chat server closed the connection before its welcome. "
                                        "If it takes TLS, set IRCTLS=yes in settings.ini; check "
                                        "IRCPort.");
    EXPECT_EQ(dialogs::shownMessages().front().text, hint);
    EXPECT_EQ(form->lblStatus->text(), hint);
    EXPECT_TRUE(form->fraIRC->isVisible());
    QTest::qWait(1000); // five first waits
    EXPECT_EQ(dialogs::shownMessages().size(), 1);
    EXPECT_FALSE(window->findChild<QTimer *>(QStringLiteral("chatReconnectTimer"))->isActive());
    EXPECT_EQ(form->lblStatus->text(), hint);
}

// A try of the lobby's own after a loss that meets a certificate it refuses: told as any press's
// refusal, and no more tries follow, since trying again cannot mend it.
TEST_F(ChatTlsWindowTest, CertificateRefusedOnATryAfterALossEndsTheTries)
{
    const TestCertificates::Server files = certificates->makeServer(
        QStringLiteral("retry_wrong_name"), TrustedCa, {QStringLiteral("irc.other.test")});
    ASSERT_FALSE(files.certificateFile.isEmpty()) << certificates->error().toStdString();
    TlsRecorder impostor;
    ASSERT_TRUE(impostor.setCertificate(files));
    ASSERT_TRUE(impostor.listen(QHostAddress(server->spareAddress()), 7002));
    useSettings("IRCServer=" + server->address().toUtf8() +
                "\r\nIRCTLS=yes\r\nIRCCACertificates=network.pem\r\nReconnectWait=0.2\r\n");
    pressConnect();
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->lblStatus->text() == Welcomed; }, 10000))
        << form->lblStatus->text().toStdString();

    // Each try reads settings.ini afresh: the next one meets the impostor.
    useSettings("IRCServer=" + server->spareAddress().toUtf8() +
                "\r\nIRCTLS=yes\r\nIRCPort=7002\r\nIRCCACertificates=network.pem\r\n"
                "ReconnectWait=0.2\r\n");
    server->stop();
    ASSERT_TRUE(QTest::qWaitFor([] { return !dialogs::shownMessages().isEmpty(); }, 10000))
        << form->lblStatus->text().toStdString();
    EXPECT_TRUE(dialogs::shownMessages().front().text.startsWith(
        "Error: the chat server's certificate could not be verified: "));
    EXPECT_EQ(form->lblStatus->text(), dialogs::shownMessages().front().text);
    QTest::qWait(1000);
    EXPECT_EQ(impostor.connections, 1);
    EXPECT_EQ(impostor.received, QByteArray());
    ASSERT_TRUE(server->start()) << server->output().toStdString();
}

} // namespace
