#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Certificate authorities and server certificates a test makes for itself with GnuTLS's certtool
// (scripts/deps.sh test installs it), in a temporary folder that goes with it: test-only keys,
// made fresh on every run and never kept.
class TestCertificates {
public:
    enum class Validity { Current, Expired }; // Expired: 2020-01-01 to 2020-02-01

    struct Server {
        QString certificateFile;
        QString keyFile;
    };

    // An authority by that name; its certificate's PEM file is authorityFile(name).
    bool makeAuthority(const QString &name);
    QString authorityFile(const QString &name) const;

    // A server certificate for the names (host names or IP addresses), signed by the authority.
    // Empty files, with error() saying why, when it could not be made.
    Server makeServer(const QString &name, const QString &authority, const QStringList &names,
                      Validity validity = Validity::Current);

    QString error() const { return m_error; }

private:
    bool certtool(const QStringList &arguments);
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_error;
};

} // namespace testsupport
