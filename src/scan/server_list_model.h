#pragma once

#include "scan/probe_reply.h"

#include <QAbstractTableModel>
#include <QList>

namespace scan {

// The servers a scan found, one row an address, in the order they answered: "Server IP", the
// five fields of the reply, "Ping" and "Hosted by". The list shows it; sorting is the view's.
class ServerListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Address, Name, GameMode, Level, Players, MaxPlayers, Ping, HostedBy, Columns };
    enum Role {
        TagRole = Qt::UserRole, // the row's address, what user.ini is given
        FieldRole,              // the stored text whole, zero padding included
        SortRole,               // numbers as numbers, texts as shown
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void clear();
    void append(const probe::ServerRow &row);
    // More nicknames for the row of that address, when another spelling of it is hosted too.
    void addHosts(const QString &address, const QStringList &nicknames);

    const QList<probe::ServerRow> &serverRows() const { return m_rows; }

private:
    QList<probe::ServerRow> m_rows;
};

} // namespace scan
