#include "scan/server_list_model.h"

#include "common/frame_coalescer.h"

#include <algorithm>

namespace scan {

namespace {

const char *const Headings[ServerListModel::Columns] = {
    "Server IP", "Name", "Game Mode", "Level", "Players", "Max Players", "Ping", "Hosted by"};

} // namespace

ServerListModel::ServerListModel(QObject *parent)
    : QAbstractTableModel(parent),
      m_frame(new FrameCoalescer([this] { takeHeld(); }, this, FrameMs))
{
}

int ServerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ServerListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant ServerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const probe::ServerRow &row = m_rows.at(index.row());
    if (role == TagRole)
        return row.address;
    const auto stored = [&]() -> QString {
        switch (index.column()) {
        case Address:
            return row.address;
        case Name:
            return row.name;
        case GameMode:
            return row.gameMode;
        case Level:
            return row.level;
        case Players:
            return row.players;
        case MaxPlayers:
            return row.maxPlayers;
        case Ping:
            return row.pingMs < 0 ? QString() : QString::number(row.pingMs);
        case HostedBy:
            return row.hostedBy.join(QLatin1String(", "));
        default:
            return {};
        }
    };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return probe::displayText(stored());
    case FieldRole:
        return stored();
    case SortRole:
        switch (index.column()) {
        case Players:
            return row.players.toInt();
        case MaxPlayers:
            return row.maxPlayers.toInt();
        case Ping:
            return row.pingMs;
        default:
            return probe::displayText(stored());
        }
    default:
        return {};
    }
}

QVariant ServerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= Columns)
        return {};
    return QString::fromLatin1(Headings[section]);
}

void ServerListModel::clear()
{
    m_frame->cancel();
    m_held.clear();
    m_held.squeeze();
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    m_rows.squeeze();
    endResetModel();
}

void ServerListModel::append(const probe::ServerRow &row)
{
    m_held.append(row);
    m_frame->setFrameMs(frameMs());
    m_frame->request();
}

int ServerListModel::frameMs() const
{
    // The list lays out all its rows again for every insertion: the more there are, the fewer
    // insertions, so a scan of thousands keeps its pace while its list grows.
    return static_cast<int>(std::max<qsizetype>(FrameMs, m_rows.size() / RowsPerFrameMs));
}

void ServerListModel::flush()
{
    m_frame->flush();
}

void ServerListModel::takeHeld()
{
    if (m_held.isEmpty())
        return;
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at + static_cast<int>(m_held.size()) - 1);
    m_rows += m_held;
    m_held.clear();
    endInsertRows();
}

void ServerListModel::addHosts(const QString &address, const QStringList &nicknames)
{
    for (probe::ServerRow &row : m_held) {
        if (row.address != address)
            continue;
        for (const QString &nick : nicknames)
            if (!row.hostedBy.contains(nick))
                row.hostedBy.append(nick);
        return;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        probe::ServerRow &row = m_rows[i];
        if (row.address != address)
            continue;
        for (const QString &nick : nicknames)
            if (!row.hostedBy.contains(nick))
                row.hostedBy.append(nick);
        emit dataChanged(index(i, HostedBy), index(i, HostedBy));
        return;
    }
}

} // namespace scan
