#pragma once

#include "scan/probe_reply.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>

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
        SortRole,               // numbers as numbers, texts as shown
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
    // More nicknames for the row of that address, when another spelling of it is hosted too.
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

private:
    int frameMs() const;
    void takeHeld();
    void reindex();
    // Calls change(row) for every row in or held; true for each one it changed.
    void changeHosts(const std::function<bool(probe::ServerRow &)> &change);

    QList<probe::ServerRow> m_rows;
    QList<bool> m_silent;           // by row: stopped answering
    QList<QDateTime> m_answeredAt;  // by row: its last answer
    QHash<QString, int> m_rowOf;    // address to row
    QList<probe::ServerRow> m_held; // appended, not in yet
    FrameCoalescer *m_frame = nullptr;
};

} // namespace scan
