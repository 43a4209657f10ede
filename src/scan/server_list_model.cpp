/*
 * Keeps the servers' rows as a table that grows in batches. append() puts a row in m_held, and
 * takeHeld(), run by the frame or by flush(), moves the whole batch into m_rows with one
 * insertion. m_silent and m_answeredAt run parallel to m_rows, and m_rowOf maps an address to its
 * row number, so the four must change together. Look-ups and host edits cover held rows as well as
 * listed ones, but only listed ones are signalled. ServerListOrder sorts the result by SortRole.
 */
#include "scan/server_list_model.h"

#include "common/frame_coalescer.h"

#include <QHostAddress>

#include <algorithm>

namespace scan {

namespace {

// headerData() indexes this by section, so the order must be that of the column numbers data()
// switches on.
const char *const Headings[ServerListModel::Columns] = {
    "Server IP", "Name", "Game Mode", "Level", "Players", "Max Players", "Ping", "Hosted by"};

} // namespace

ServerListModel::ServerListModel(QObject *parent)
    : QAbstractTableModel(parent),
      m_frame(new FrameCoalescer([this] { takeHeld(); }, this, FrameMs))
{
}

// A valid parent is a cell, and cells have no children: answering 0 there keeps the table flat.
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
    const bool silent = m_silent.at(index.row());
    if (role == TagRole)
        return row.address;
    if (role == AnsweringRole)
        return !silent;
    if (role == Qt::ToolTipRole && silent)
        return QStringLiteral("Not answering since %1")
            .arg(m_answeredAt.at(index.row()).toString(QStringLiteral("HH:mm:ss")));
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
            return row.pingMs < 0 || silent ? QString() : QString::number(row.pingMs);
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
    // The field as it was stored, where the display and tool tip roles pass it through
    // displayText() first.
    case FieldRole:
        return stored();
    case SortRole:
        switch (index.column()) {
        case Players:
            return row.players.toInt();
        case MaxPlayers:
            return row.maxPlayers.toInt();
        case Ping:
            // A silent server keeps its old pingMs in the row, but sorts as -1, below any measured
            // ping, and shows a blank cell.
            return silent ? -1 : row.pingMs;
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
    // A frame still pending would otherwise run after the clear. The held rows and the changed row
    // numbers go too, as neither means anything to the next list.
    m_frame->cancel();
    m_held.clear();
    m_held.squeeze();
    m_hostsChanged.clear();
    m_rowOf.clear();
    // Held rows were never announced to the views, so without listed rows there is nothing to
    // reset.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    m_rows.squeeze();
    m_silent.clear();
    m_silent.squeeze();
    m_answeredAt.clear();
    m_answeredAt.squeeze();
    m_rowOf = {};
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

// Needs row numbers that are still valid, so it must run before any removal. The set holds a row
// once, however many times its hosts changed within the frame.
void ServerListModel::showHostChanges()
{
    for (const int row : std::as_const(m_hostsChanged))
        emit dataChanged(index(row, HostedBy), index(row, HostedBy));
    m_hostsChanged.clear();
}

void ServerListModel::takeHeld()
{
    showHostChanges();
    if (m_held.isEmpty())
        return;
    const int at = static_cast<int>(m_rows.size());
    // The last row number is inclusive: 3 held rows joining 5 listed ones become rows 5 to 7.
    beginInsertRows({}, at, at + static_cast<int>(m_held.size()) - 1);
    const QDateTime now = QDateTime::currentDateTime();
    for (const probe::ServerRow &row : std::as_const(m_held)) {
        // The size before the append is the number the new row is about to get, so this must come
        // first.
        m_rowOf.insert(row.address, static_cast<int>(m_rows.size()));
        m_rows.append(row);
        m_silent.append(false);
        m_answeredAt.append(now);
    }
    m_held.clear();
    endInsertRows();
}

// Rebuilds the whole map, since a removal moves every later row up by one place.
void ServerListModel::reindex()
{
    m_rowOf.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOf.insert(m_rows.at(i).address, i);
}

bool ServerListModel::contains(const QString &address) const
{
    return m_rowOf.contains(address) ||
           std::any_of(m_held.cbegin(), m_held.cend(),
                       [&address](const probe::ServerRow &row) { return row.address == address; });
}

// Replaces the fields of a row already known and keeps its hosts, ignoring those in the argument.
// A held row is changed without a signal, as its insertion will show the new values; an unknown
// address is ignored.
void ServerListModel::update(const probe::ServerRow &row)
{
    const auto found = m_rowOf.constFind(row.address);
    if (found == m_rowOf.cend()) {
        for (probe::ServerRow &held : m_held) {
            if (held.address != row.address)
                continue;
            const QStringList hosts = held.hostedBy;
            held = row;
            held.hostedBy = hosts;
        }
        return;
    }
    const int at = *found;
    probe::ServerRow &listed = m_rows[at];
    const QStringList hosts = listed.hostedBy;
    // Worked out before the row is overwritten. A silent server that answers with the same values
    // still counts as changed, because its ping and tool tip look different again.
    const bool changed = m_silent.at(at) || row.name != listed.name ||
                         row.gameMode != listed.gameMode || row.level != listed.level ||
                         row.players != listed.players || row.maxPlayers != listed.maxPlayers ||
                         row.pingMs != listed.pingMs;
    listed = row;
    listed.hostedBy = hosts;
    m_silent[at] = false;
    // Renewed even when nothing is signalled: the time is shown only once the server falls silent,
    // and that sends its own signal.
    m_answeredAt[at] = QDateTime::currentDateTime();
    // Untouched rows are not repainted, nor re-sorted, ten thousand times a refresh.
    if (changed)
        emit dataChanged(index(at, 0), index(at, Columns - 1));
}

// Leaves m_answeredAt alone, so the tool tip tells when the last answer came. Repeated calls do
// nothing, and neither does one for a row still held, which is listed as answering.
void ServerListModel::setNotAnswering(const QString &address)
{
    const auto found = m_rowOf.constFind(address);
    if (found == m_rowOf.cend() || m_silent.at(*found))
        return;
    m_silent[*found] = true;
    emit dataChanged(index(*found, 0), index(*found, Columns - 1));
}

void ServerListModel::remove(const QString &address)
{
    m_held.removeIf([&address](const probe::ServerRow &row) { return row.address == address; });
    const auto found = m_rowOf.constFind(address);
    if (found == m_rowOf.cend())
        return;
    // Copied out of the map, because reindex() clears it and the iterator would not survive.
    const int at = *found;
    showHostChanges(); // they name rows by number, which the removal changes
    beginRemoveRows({}, at, at);
    m_rows.removeAt(at);
    m_silent.removeAt(at);
    m_answeredAt.removeAt(at);
    // Done before endRemoveRows(), so that whoever reacts to its signal finds addresses at their
    // new numbers.
    reindex();
    endRemoveRows();
}

// Runs change() on held and listed rows alike; its result says whether the row was altered. Listed
// rows are signalled at once here, not with the next frame as in addHosts().
void ServerListModel::changeHosts(const std::function<bool(probe::ServerRow &)> &change)
{
    for (probe::ServerRow &row : m_held)
        change(row);
    for (int i = 0; i < m_rows.size(); ++i)
        if (change(m_rows[i]))
            emit dataChanged(index(i, HostedBy), index(i, HostedBy));
}

void ServerListModel::removeHost(const QString &nickname)
{
    changeHosts([&nickname](probe::ServerRow &row) {
        return row.hostedBy.removeIf([&nickname](const QString &nick) {
            return nick.compare(nickname, Qt::CaseInsensitive) == 0;
        }) > 0;
    });
}

void ServerListModel::renameHost(const QString &from, const QString &to)
{
    changeHosts([&from, &to](probe::ServerRow &row) {
        bool renamed = false;
        for (QString &nick : row.hostedBy) {
            if (nick.compare(from, Qt::CaseInsensitive) == 0) {
                nick = to;
                renamed = true;
            }
        }
        if (renamed)
            row.hostedBy.removeDuplicates();
        return renamed;
    });
}

QStringList ServerListModel::hostsOf(const QString &address) const
{
    for (const probe::ServerRow &row : m_held)
        if (row.address == address)
            return row.hostedBy;
    const int at = rowOf(address);
    return at < 0 ? QStringList() : m_rows.at(at).hostedBy;
}

// A held row takes the names silently and shows them when inserted. For a listed row the signal
// waits for the frame, so a burst of calls for one server repaints it once.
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
    // Digits compare by value, so "Map 2" sorts before "Map 10".
    m_collator.setNumericMode(true);
}

bool ServerListOrder::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant l = left.data(sortRole());
    const QVariant r = right.data(sortRole());
    // Only text goes to the collator; addresses, player counts and pings arrive as numbers and are
    // compared as such by the base class.
    if (l.typeId() == QMetaType::QString && r.typeId() == QMetaType::QString)
        return m_collator.compare(l.toString(), r.toString()) < 0;
    return QSortFilterProxyModel::lessThan(left, right);
}

} // namespace scan
