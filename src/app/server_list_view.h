#pragma once

#include <QStyledItemDelegate>

// Draws the rows of servers that have stopped answering greyed, as disabled items are drawn.
class ServerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
