/*
 * Draws each item with the stock delegate, in a rectangle cut to the size hint's height and
 * centred in the row.
 */
#include "packaging/outline/ui/ZUNOVerticallyCenteredCell.h"

namespace zuno::packaging {

ZUNOVerticallyCenteredCell::ZUNOVerticallyCenteredCell(QObject *parent) : QStyledItemDelegate(parent) {}

QRect ZUNOVerticallyCenteredCell::interiorFrame(const QRect &frame, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    const int height = sizeHint(option, index).height();
    // A 20 px hint in a 30 px row starts 5 px down; a 30 px hint in a 20 px row starts 5 px above
    // it.
    return QRect(frame.x(), frame.y() + (frame.height() - height) / 2, frame.width(), height);
}

void ZUNOVerticallyCenteredCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    QStyleOptionViewItem centred = option;
    centred.rect = interiorFrame(option.rect, option, index);
    QStyledItemDelegate::paint(painter, centred, index);
}

} // namespace zuno::packaging
