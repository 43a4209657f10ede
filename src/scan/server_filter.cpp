/*
 * Tests each source row against up to three conditions: not empty, not full, and containing the
 * text. A setter stores its value and calls invalidateRowsFilter() only when that value differs,
 * which has Qt run filterAcceptsRow() again. The tests read the text the source model displays.
 */
#include "scan/server_filter.h"

#include "scan/server_list_model.h"

namespace scan {

ServerFilter::ServerFilter(QObject *parent) : QSortFilterProxyModel(parent)
{
}

void ServerFilter::setHideEmpty(bool hide)
{
    if (hide == m_hideEmpty)
        return;
    m_hideEmpty = hide;
    invalidateRowsFilter();
}

void ServerFilter::setHideFull(bool hide)
{
    if (hide == m_hideFull)
        return;
    m_hideFull = hide;
    invalidateRowsFilter();
}

void ServerFilter::setText(const QString &text)
{
    // Trimmed before the comparison, so typing a space after a word filters nothing anew.
    const QString trimmed = text.trimmed();
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    invalidateRowsFilter();
}

bool ServerFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *rows = sourceModel();
    const auto shown = [&](int column) {
        return rows->index(sourceRow, column, sourceParent).data().toString();
    };
    if (m_hideEmpty || m_hideFull) {
        const int players = shown(ServerListModel::Players).toInt();
        const int maxPlayers = shown(ServerListModel::MaxPlayers).toInt();
        if (m_hideEmpty && players == 0)
            return false;
        // A maximum of 0, which toInt() also gives for text that is no number, cannot mean full: 8
        // of 8 is hidden, 7 of 8 and 3 of 0 stay.
        if (m_hideFull && maxPlayers > 0 && players >= maxPlayers)
            return false;
    }
    if (m_text.isEmpty())
        return true;
    for (const int column :
         {ServerListModel::Name, ServerListModel::GameMode, ServerListModel::Level,
          ServerListModel::Address, ServerListModel::HostedBy})
        if (shown(column).contains(m_text, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace scan
