#pragma once

#include "scan/probe_reply.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>

#include <functional>

class FrameCoalescer;

namespace scan {

// The servers a scan found, one row an address, in the order they answered: "Server IP", the
// five fields of the reply, "Ping" and "Hosted by". The list shows it; sorting is the view's.
// Rows appended come in together once a frame: a list of thousands re-sorted and repainted for
// every answer would slow the scan that fills it.
class ServerListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Address, Name, GameMode, Level, Players, MaxPlayers, Ping, HostedBy, Columns };
    enum Role {
        TagRole = Qt::UserRole, // the row's address, what user.ini is given
        FieldRole,              // the stored text whole, zero padding included
        SortRole,               // numbers as numbers (the address too), texts as shown
        AnsweringRole,          // false while the server has stopped answering
    };

    // How long an appended row may wait for the others of its frame, or a millisecond for every
    // RowsPerFrameMs rows in when that is longer.
    static constexpr int FrameMs = 40;
    static constexpr int RowsPerFrameMs = 20;

    explicit ServerListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void clear();
    // The row comes in with the others of its frame, or at flush().
    void append(const probe::ServerRow &row);
    // Every row appended comes in now, in one insertion.
    void flush();
    // More nicknames for the row of that address, ones it does not hold yet (the engine keeps each
    // server's nicknames): the list shows them within a frame.
    void addHosts(const QString &address, const QStringList &nicknames);

    // True when a row of that address is in or waiting for its frame.
    bool contains(const QString &address) const;
    // The server of that address answered again: its fields and ping change in place, its hosts
    // stay, and it answers again if it had stopped.
    void update(const probe::ServerRow &row);
    // The server of that address has stopped answering: greyed, without a ping, until update().
    void setNotAnswering(const QString &address);
    void remove(const QString &address);
    bool isAnswering(int row) const { return !m_silent.value(row, false); }
    // The lobby's nickname left the lobby, or is now known by another: every row follows.
    void removeHost(const QString &nickname);
    void renameHost(const QString &from, const QString &to);

    // The rows in, without those waiting for their frame.
    const QList<probe::ServerRow> &serverRows() const { return m_rows; }
    // The nicknames the row of that address holds, in or waiting for its frame.
    QStringList hostsOf(const QString &address) const;

private:
    int frameMs() const;
    void takeHeld();
    void showHostChanges();
    void reindex();
    // Calls change(row) for every row in or held; true for each one it changed.
    void changeHosts(const std::function<bool(probe::ServerRow &)> &change);
    int rowOf(const QString &address) const { return m_rowOf.value(address, -1); }

    QList<probe::ServerRow> m_rows;
    QList<bool> m_silent;           // by row: stopped answering
    QList<QDateTime> m_answeredAt;  // by row: its last answer
    QHash<QString, int> m_rowOf;    // address to row
    QList<probe::ServerRow> m_held; // appended, not in yet
    QSet<int> m_hostsChanged;       // rows whose "Hosted by" the list has still to show
    FrameCoalescer *m_frame = nullptr;
};

// The order the player picks by a heading: addresses by their numbers (.5 before .10 before
// .100), names and texts as the player's language orders them, ping and counts as numbers.
class ServerListOrder : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit ServerListOrder(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QCollator m_collator;
};

} // namespace scan
