#pragma once
#include <QStyledItemDelegate>

// The port list's drop-down: a network port shows its address beside its number
// ("COM7   modbus-tcp://10.0.0.5:502"), while the list itself keeps the number alone.
class CPortItemDelegate : public QStyledItemDelegate
{
public:
    // The role that holds a port's address.
    static constexpr int ADDRESS_ROLE = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
