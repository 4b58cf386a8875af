#pragma once
// A text cell (item delegate) that centres its text vertically: the text is drawn in a frame
// of its own natural height, moved down by half of what the row has to spare.

#include <QStyledItemDelegate>

namespace zuno::packaging {

class ZUNOVerticallyCenteredCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ZUNOVerticallyCenteredCell(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The frame the interior is drawn in: x and width of frame, the natural height.
    QRect interiorFrame(const QRect &frame, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const;
};

} // namespace zuno::packaging
