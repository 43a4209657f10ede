/*
 * Decides how the chat connection is secured and words what goes wrong with it for the player.
 * chatEndpoint turns raw settings into plain text or TLS, a port and a CA path; tlsSetup turns
 * such a path into a verifying configuration, or a problem. certificateTrouble gathers the reasons
 * a certificate failed, and unverifiedText sets them in a full sentence. Nothing is kept between
 * calls.
 */
#include "chat/chat_tls.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslSocket>

namespace chat {

namespace {

// The day is taken in UTC, so the text is the same in every time zone: half past midnight at UTC+2
// gives the day before.
QString dateOf(const QDateTime &when)
{
    return when.toUTC().date().toString(Qt::ISODate);
}

// Gives a clause without a full stop, since certificateTrouble joins several and unverifiedText
// closes the sentence. Codes that mean the same to a player share one text.
QString reasonFor(const QSslError &error, const QString &host)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::InvalidCaCertificate:
        return QStringLiteral("it was not issued by an authority this computer trusts");
    case QSslError::HostNameMismatch:
        return QStringLiteral("it was issued to another name than %1").arg(host);
    case QSslError::CertificateExpired:
        // An error may carry no certificate, and a null one has no date to print.
        if (error.certificate().isNull())
            return QStringLiteral("it has expired");
        return QStringLiteral("it expired on %1").arg(dateOf(error.certificate().expiryDate()));
    case QSslError::CertificateNotYetValid:
        if (error.certificate().isNull())
            return QStringLiteral("it is not valid yet");
        return QStringLiteral("it is not valid before %1")
            .arg(dateOf(error.certificate().effectiveDate()));
    case QSslError::CertificateRevoked:
        return QStringLiteral("it has been revoked");
    case QSslError::InvalidPurpose:
        return QStringLiteral("it is not meant for a server");
    case QSslError::CertificateSignatureFailed:
    case QSslError::UnableToDecryptCertificateSignature:
    case QSslError::UnableToDecodeIssuerPublicKey:
        return QStringLiteral("its signature does not match its issuer");
    case QSslError::NoPeerCertificate:
        return QStringLiteral("the server sent none");
    default:
        return error.errorString();
    }
}

} // namespace

ChatEndpoint chatEndpoint(const QString &tlsSetting, const QString &portSetting,
                          const QString &caSetting, const QString &folder)
{
    ChatEndpoint endpoint;
    const QString tls = tlsSetting.trimmed().toLower();
    endpoint.tls = !(tls.isEmpty() || tls == QLatin1String("no") || tls == QLatin1String("false") ||
                     tls == QLatin1String("off") || tls == QLatin1String("0"));
    endpoint.port = endpoint.tls ? TlsPort : PlainPort;
    bool ok = false;
    // Parsed wider than a port, so that 70000 fails the range check instead of wrapping to 4464.
    // Text that is no number leaves ok false, and the default set above stands.
    const uint port = portSetting.trimmed().toUInt(&ok, 10);
    if (ok && port >= 1 && port <= 65535)
        endpoint.port = static_cast<quint16>(port);
    // An empty setting must stay empty: resolved against folder it would name the folder itself,
    // and tlsSetup would try to open that. An absolute path passes through unchanged.
    if (!caSetting.isEmpty())
        endpoint.caFile = QDir::cleanPath(QDir(folder).absoluteFilePath(caSetting));
    return endpoint;
}

TlsSetup tlsSetup(const QString &caFile)
{
    TlsSetup setup;
    setup.configuration = QSslConfiguration::defaultConfiguration();
    // Set outright, so that verifying does not hang on what the default configuration holds.
    setup.configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!QSslSocket::supportsSsl()) {
        setup.problem = QStringLiteral("this computer offers the program no TLS");
        return setup;
    }
    if (caFile.isEmpty())
        return setup;
    QFile file(caFile);
    if (!file.open(QIODevice::ReadOnly)) {
        setup.problem =
            QStringLiteral("the file %1 of IRCCACertificates could not be read").arg(caFile);
        return setup;
    }
    const QList<QSslCertificate> authorities = QSslCertificate::fromDevice(&file, QSsl::Pem);
    if (authorities.isEmpty()) {
        setup.problem =
            QStringLiteral("the file %1 of IRCCACertificates holds no PEM certificate").arg(caFile);
        return setup;
    }
    // Named in full: a configuration given authorities of its own stops looking up the system's.
    setup.configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + authorities);
    return setup;
}

QString certificateTrouble(const QList<QSslError> &errors, const QString &host)
{
    QStringList reasons;
    for (const QSslError &error : errors) {
        // Repeats are found by text, not by error code: SelfSignedCertificate followed by
        // CertificateUntrusted gives one reason, and a HostNameMismatch after them adds a second.
        const QString reason = reasonFor(error, host);
        if (!reasons.contains(reason))
            reasons.append(reason);
    }
    // Without this an empty list would leave unverifiedText with nothing after its colon.
    if (reasons.isEmpty())
        return QStringLiteral("no reason was given");
    return reasons.join(QStringLiteral("; "));
}

QString handshakeTrouble(const QString &socketText)
{
    return QStringLiteral("the server did not set up a secure connection (%1)").arg(socketText);
}

QString unverifiedText(const QString &reason)
{
    return QStringLiteral("Error: the chat server's certificate could not be verified: %1.")
        .arg(reason);
}

} // namespace chat
