/*
 * Makes throwaway certificates by writing certtool templates and running certtool on them. The
 * files of one name share its stem in the temporary folder, and that is how makeServer finds the
 * key and certificate makeAuthority left there. The authority therefore has to be made first.
 * Failed certtool runs add their reason to m_error, which is never cleared here.
 */
#include "support/test_certificates.h"

#include "support/test_support.h"

#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>

namespace testsupport {

bool TestCertificates::certtool(const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("certtool"));
    if (program.isEmpty()) {
        m_error += QStringLiteral("certtool is not installed (scripts/deps.sh test installs it)\n");
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False on a time-out and also when the program could not be launched, so both end in the
    // error below.
    const bool finished = process.waitForFinished(30000);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    m_error += QStringLiteral("certtool %1 failed: %2\n")
                   .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAll()));
    return false;
}

bool TestCertificates::makeAuthority(const QString &name)
{
    // For the name "ca" the files are ca.key, ca.tmpl and ca.pem.
    const QString key = file(name + QStringLiteral(".key"));
    const QString tmpl = file(name + QStringLiteral(".tmpl"));
    // The order matters: signing reads the key and the template, and the && chain stops at the
    // first step that fails.
    return m_dir.isValid() &&
           certtool({QStringLiteral("--generate-privkey"), QStringLiteral("--key-type=ecdsa"),
                     QStringLiteral("--no-text"), QStringLiteral("--outfile"), key}) &&
           writeFile(tmpl, "cn = \"" + name.toUtf8() +
                               "\"\nca\ncert_signing_key\nexpiration_days = 30\n") &&
           certtool({QStringLiteral("--generate-self-signed"), QStringLiteral("--no-text"),
                     QStringLiteral("--load-privkey"), key, QStringLiteral("--template"), tmpl,
                     QStringLiteral("--outfile"), authorityFile(name)});
}

QString TestCertificates::authorityFile(const QString &name) const
{
    return file(name + QStringLiteral(".pem"));
}

TestCertificates::Server TestCertificates::makeServer(const QString &name, const QString &authority,
                                                      const QStringList &names, Validity validity)
{
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    QByteArray tmplText = "cn = \"" + names.value(0).toUtf8() + "\"\n";
    for (const QString &each : names)
        tmplText += (QHostAddress(each).isNull() ? "dns_name = \"" : "ip_address = \"") +
                    each.toUtf8() + "\"\n";
    tmplText += "tls_www_server\nsigning_key\nencryption_key\n";
    // Expired uses fixed past dates, so the result does not depend on the day of the run.
    tmplText += validity == Validity::Current
                    ? QByteArray("expiration_days = 30\n")
                    : QByteArray("activation_date = \"2020-01-01 00:00:00\"\n"
                                 "expiration_date = \"2020-02-01 00:00:00\"\n");

    // The name must differ from the authority's, or the new key would overwrite the authority's
    // key before it signs.
    Server made{file(name + QStringLiteral(".pem")), file(name + QStringLiteral(".key"))};
    const QString tmpl = file(name + QStringLiteral(".tmpl"));
    const QString authorityKey = file(authority + QStringLiteral(".key"));
    if (m_dir.isValid() &&
        certtool({QStringLiteral("--generate-privkey"), QStringLiteral("--key-type=ecdsa"),
                  QStringLiteral("--no-text"), QStringLiteral("--outfile"), made.keyFile}) &&
        writeFile(tmpl, tmplText) &&
        certtool({QStringLiteral("--generate-certificate"), QStringLiteral("--no-text"),
                  QStringLiteral("--load-privkey"), made.keyFile,
                  QStringLiteral("--load-ca-certificate"), authorityFile(authority),
                  QStringLiteral("--load-ca-privkey"), authorityKey, QStringLiteral("--template"),
                  tmpl, QStringLiteral("--outfile"), made.certificateFile}))
        return made;
    return {};
}

} // namespace testsupport
