#pragma once

#include "scan/game_scan.h"
#include "scan/probe_reply.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace scantest {

// The scan's outside world as plain values: the chat users with the one selected and the hosts
// text to read, and what the scan sent and showed to look at afterwards.
class FakeScanContext : public scan::ScanContext {
public:
    int chatUserCount() const override { return static_cast<int>(users.size()); }
    QString chatUser(int row) const override { return users.at(row); }
    void selectChatUser(int row) override { selectedUser = row; }
    QString chatHosts() const override { return hosts; }
    void sendWho(const QString &request) override { whoSent << request; }
    void setStatus(const QString &text) override { statuses << text; }
    void addServerRow(const probe::ServerRow &row) override { rows << row; }

    QString lastStatus() const { return statuses.isEmpty() ? QString() : statuses.last(); }
    QStringList rowAddresses() const
    {
        QStringList addresses;
        for (const probe::ServerRow &row : rows)
            addresses << row.address;
        return addresses;
    }

    QStringList users;
    int selectedUser = -1;
    QString hosts;

    QStringList whoSent;
    QStringList statuses;
    QList<probe::ServerRow> rows;
};

} // namespace scantest
