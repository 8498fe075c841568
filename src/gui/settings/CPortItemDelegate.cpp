/*
 * Appends the address stored under ADDRESS_ROLE, after three spaces, to the text drawn for each
 * drop-down item. Items without an address draw unchanged.
 */
#include "gui/settings/CPortItemDelegate.h"

void CPortItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString address = index.data(ADDRESS_ROLE).toString();
    if (!address.isEmpty())
        option->text += QStringLiteral("   ") + address;
}
