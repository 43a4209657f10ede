#pragma once

#include <QSortFilterProxyModel>
#include <QString>

namespace scan {

// The rows of a ServerListModel the player wants to see: without empty games, without full ones,
// and only those whose name, game mode, level, address or "Hosted by" holds the filter text, in
// any case. Rows keep their order; the filter follows every change of a row.
class ServerFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit ServerFilter(QObject *parent = nullptr);

    void setHideEmpty(bool hide);
    void setHideFull(bool hide);
    void setText(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool m_hideEmpty = false;
    bool m_hideFull = false;
    QString m_text;
};

} // namespace scan
