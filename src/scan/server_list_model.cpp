#include "scan/server_list_model.h"

#include "common/frame_coalescer.h"

#include <QHostAddress>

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
    if (role == SortRole && index.column() == Address)
        return QHostAddress(row.address).toIPv4Address();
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
    m_hostsChanged.clear();
    m_rowOf.clear();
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
    for (const int row : std::as_const(m_hostsChanged))
        emit dataChanged(index(row, HostedBy), index(row, HostedBy));
    m_hostsChanged.clear();
    if (m_held.isEmpty())
        return;
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at + static_cast<int>(m_held.size()) - 1);
    m_rows += m_held;
    m_held.clear();
    endInsertRows();
}

int ServerListModel::rowOf(const QString &address)
{
    const auto known = m_rowOf.constFind(address);
    if (known != m_rowOf.cend() && *known < m_rows.size() && m_rows.at(*known).address == address)
        return *known;
    m_rowOf.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOf.insert(m_rows.at(i).address, i);
    return m_rowOf.value(address, -1);
}

void ServerListModel::addHosts(const QString &address, const QStringList &nicknames)
{
    for (probe::ServerRow &row : m_held) {
        if (row.address == address) {
            row.hostedBy += nicknames;
            return;
        }
    }
    const int at = rowOf(address);
    if (at < 0)
        return;
    m_rows[at].hostedBy += nicknames;
    m_hostsChanged.insert(at);
    m_frame->request();
}

ServerListOrder::ServerListOrder(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(ServerListModel::SortRole);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
}

bool ServerListOrder::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant l = left.data(sortRole());
    const QVariant r = right.data(sortRole());
    if (l.typeId() == QMetaType::QString && r.typeId() == QMetaType::QString)
        return m_collator.compare(l.toString(), r.toString()) < 0;
    return QSortFilterProxyModel::lessThan(left, right);
}

} // namespace scan
