/*
 * Turns a row's AnsweringRole into its painted look alone; the item's own flags stay unchanged.
 */
#include "app/server_list_view.h"

#include "scan/server_list_model.h"

void ServerRowDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // An index without this role yields false, so it greys too.
    if (!index.data(scan::ServerListModel::AnsweringRole).toBool())
        option->state &= ~QStyle::State_Enabled;
}
