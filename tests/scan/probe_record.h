#pragma once

#include "scan/probe_reply.h"
#include "scan/server_probe.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace scantest {

// Everything a probe said, in order: its status texts and the rows of the servers that answered.
struct ProbeRecord {
    explicit ProbeRecord(scan::ServerProbe &probe)
    {
        m_connections[0] = QObject::connect(&probe, &scan::ServerProbe::statusChanged, &probe,
                                            [this](const QString &text) { statuses << text; });
        m_connections[1] = QObject::connect(&probe, &scan::ServerProbe::serverAnswered, &probe,
                                            [this](const probe::ServerRow &row) { rows << row; });
    }
    ~ProbeRecord()
    {
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
    }
    ProbeRecord(const ProbeRecord &) = delete;
    ProbeRecord &operator=(const ProbeRecord &) = delete;

    QString lastStatus() const { return statuses.isEmpty() ? QString() : statuses.last(); }

    QStringList statuses;
    QList<probe::ServerRow> rows;

private:
    QMetaObject::Connection m_connections[2];
};

// One field of every row, without the zero characters that pad it: `fields(rows,
// &ServerRow::name)`.
inline QStringList fields(const QList<probe::ServerRow> &rows, QString probe::ServerRow::*field)
{
    QStringList texts;
    for (const probe::ServerRow &row : rows)
        texts << QString(row.*field).remove(QChar(0));
    return texts;
}

} // namespace scantest
