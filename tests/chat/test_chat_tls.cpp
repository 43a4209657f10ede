// How the settings choose plain text or TLS, the port and the added authorities, and how a
// certificate that does not verify is told to the player.
#include "chat/chat_tls.h"
#include "support/qt_printers.h"
#include "support/test_certificates.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace chat {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of ChatEndpoint itself. In the test's unnamed namespace it would not be found, and a failed
// comparison would not show the three fields in this form.
void PrintTo(const ChatEndpoint &e, std::ostream *os)
{
    *os << '{' << (e.tls ? "TLS" : "plain") << ", port " << e.port << ", CA ";
    ::PrintTo(e.caFile, os);
    *os << '}';
}
} // namespace chat

namespace {

using chat::ChatEndpoint;

// One row of the table: the three settings as the raw texts a player might write, and the endpoint
// they must give. A field left as {} is a null QString, which is how a row says that the setting
// is absent.
struct EndpointCase {
    const char *name;
    QString tls;
    QString port;
    QString ca;
    ChatEndpoint expected;
};

// Prints the row's name alone; without a printer GoogleTest would fall back to dumping the bytes
// of the struct.
void PrintTo(const EndpointCase &c, std::ostream *os)
{
    *os << c.name;
}

class EndpointFromSettings : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointFromSettings, Reads)
{
    const EndpointCase &c = GetParam();
    // The fourth argument is the program's folder, against which a relative CA path is resolved:
    // "certs/net.pem" becomes "/opt/doodahrix/certs/net.pem", while "/etc/net/ca.pem" stays as it
    // is. The endpoints are compared whole, so a row about the port also checks the TLS choice and
    // the CA path.
    EXPECT_EQ(chat::chatEndpoint(c.tls, c.port, c.ca, QStringLiteral("/opt/doodahrix")),
              c.expected);
}

const QString NoCa;

// A port that is refused falls back to the default of the chosen mode, not to one fixed number:
// "0" with "yes" gives 6697, while "65536", one past the highest port, gives 6667 with TLS unset.
// The last argument turns each row's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndpointFromSettings,
    ::testing::Values(
        EndpointCase{"nothing_set_is_plain_6667", {}, {}, {}, {false, 6667, NoCa}},
        EndpointCase{"yes_is_tls_6697", "yes", {}, {}, {true, 6697, NoCa}},
        EndpointCase{"yes_in_capitals", "YES", {}, {}, {true, 6697, NoCa}},
        EndpointCase{"true_is_tls", "true", {}, {}, {true, 6697, NoCa}},
        EndpointCase{"no_is_plain", "no", {}, {}, {false, 6667, NoCa}},
        EndpointCase{"off_is_plain", "Off", {}, {}, {false, 6667, NoCa}},
        EndpointCase{"zero_is_plain", "0", {}, {}, {false, 6667, NoCa}},
        // A value the program does not know must not send the password in the clear.
        EndpointCase{"unknown_word_is_tls", "yess", {}, {}, {true, 6697, NoCa}},
        EndpointCase{"port_moves_tls", "yes", "7000", {}, {true, 7000, NoCa}},
        EndpointCase{"port_moves_plain", {}, "7000", {}, {false, 7000, NoCa}},
        EndpointCase{"highest_port", {}, "65535", {}, {false, 65535, NoCa}},
        EndpointCase{"port_zero_keeps_default", "yes", "0", {}, {true, 6697, NoCa}},
        EndpointCase{"port_too_high_keeps_default", {}, "65536", {}, {false, 6667, NoCa}},
        EndpointCase{"port_not_a_number_keeps_default", {}, "66a7", {}, {false, 6667, NoCa}},
        EndpointCase{"negative_port_keeps_default", {}, "-1", {}, {false, 6667, NoCa}},
        EndpointCase{"ca_relative_to_the_program",
                     "yes",
                     {},
                     "certs/net.pem",
                     {true, 6697, QStringLiteral("/opt/doodahrix/certs/net.pem")}},
        EndpointCase{"ca_absolute",
                     "yes",
                     {},
                     "/etc/net/ca.pem",
                     {true, 6697, QStringLiteral("/etc/net/ca.pem")}}),
    [](const auto &info) { return std::string(info.param.name); });

// The errors stand in the order they are handed over, which the text must keep. The expected text
// is the bare reason, with no "Error:" before it and no full stop after it.
struct TroubleCase {
    const char *name;
    QList<QSslError> errors;
    QString expected;
};

void PrintTo(const TroubleCase &c, std::ostream *os)
{
    *os << c.name;
}

class CertificateTrouble : public ::testing::TestWithParam<TroubleCase> {};

TEST_P(CertificateTrouble, InThePlayersWords)
{
    const TroubleCase &c = GetParam();
    // The host name is given in every case but shows up only where the mismatch of names is told.
    EXPECT_EQ(chat::certificateTrouble(c.errors, QStringLiteral("irc.example.net")), c.expected);
}

// Shared by the self-signed and unknown-issuer rows, since three different error codes must end in
// this one sentence.
const QString Untrusted = QStringLiteral("it was not issued by an authority this computer trusts");

// Different reasons are joined by "; ", equal ones are told once, and an empty list still gives
// words, so the sentence built around the reason is never left without an ending. The errors here
// carry no certificate, hence "it has expired" with no date.
INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateTrouble,
    ::testing::Values(
        TroubleCase{"self_signed", {QSslError(QSslError::SelfSignedCertificate)}, Untrusted},
        // OpenSSL reports an unknown issuer twice over: the player reads it once.
        TroubleCase{"unknown_issuer",
                    {QSslError(QSslError::UnableToGetLocalIssuerCertificate),
                     QSslError(QSslError::UnableToVerifyFirstCertificate)},
                    Untrusted},
        TroubleCase{"wrong_name",
                    {QSslError(QSslError::HostNameMismatch)},
                    QStringLiteral("it was issued to another name than irc.example.net")},
        TroubleCase{"expired_without_certificate",
                    {QSslError(QSslError::CertificateExpired)},
                    QStringLiteral("it has expired")},
        TroubleCase{
            "several_in_order",
            {QSslError(QSslError::CertificateExpired), QSslError(QSslError::HostNameMismatch)},
            QStringLiteral("it has expired; it was issued to another name than "
                           "irc.example.net")},
        TroubleCase{"revoked",
                    {QSslError(QSslError::CertificateRevoked)},
                    QStringLiteral("it has been revoked")},
        TroubleCase{"none_given", {}, QStringLiteral("no reason was given")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UnverifiedText, NamesTheReason)
{
    // The opening words and the closing full stop are added here, around a reason that has
    // neither.
    EXPECT_EQ(chat::unverifiedText(QStringLiteral("it has expired")),
              QStringLiteral(
                  "Error: the chat server's certificate could not be verified: it has expired."));
}

// A CA file that cannot be used is refused before any connection; the system's authorities
// stay trusted beside those the file adds.
TEST(TlsSetup, AddsTheFilesAuthoritiesOrSaysWhyNot)
{
    // An empty path means that no authorities are added, which is not a problem. Verification must
    // be on even then: VerifyPeer makes the handshake fail on a certificate that does not verify,
    // unless the errors are ignored.
    const chat::TlsSetup plain = chat::tlsSetup(QString());
    EXPECT_TRUE(plain.problem.isEmpty());
    EXPECT_EQ(plain.configuration.peerVerifyMode(), QSslSocket::VerifyPeer);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Never created, so opening it must fail; the message gives the full path that was tried.
    const QString missing = dir.filePath(QStringLiteral("missing.pem"));
    EXPECT_EQ(chat::tlsSetup(missing).problem,
              QStringLiteral("the file %1 of IRCCACertificates could not be read").arg(missing));

    const QString empty = dir.filePath(QStringLiteral("empty.pem"));
    // The file can be read but holds no PEM block, which must be told apart from a file that
    // cannot be read.
    ASSERT_TRUE(testsupport::writeFile(empty, "not a certificate\n"));
    EXPECT_EQ(
        chat::tlsSetup(empty).problem,
        QStringLiteral("the file %1 of IRCCACertificates holds no PEM certificate").arg(empty));

    testsupport::TestCertificates certificates;
    // The authority has to be made before its file is asked for below, and nothing after this
    // means anything without it.
    ASSERT_TRUE(certificates.makeAuthority(QStringLiteral("Network CA")))
        << certificates.error().toStdString();
    const chat::TlsSetup added =
        chat::tlsSetup(certificates.authorityFile(QStringLiteral("Network CA")));
    EXPECT_TRUE(added.problem.isEmpty());
    const QList<QSslCertificate> trusted = added.configuration.caCertificates();
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    // One more than the system's own count shows that the file's single certificate was added to
    // the list and did not replace it: with 140 system authorities, 141 are expected.
    EXPECT_EQ(trusted.size(), system.size() + 1);
    // The added authority comes after the system's. The result is a list because a certificate's
    // subject may hold several common names.
    EXPECT_EQ(trusted.last().subjectInfo(QSslCertificate::CommonName),
              QStringList{QStringLiteral("Network CA")});
}

} // namespace
