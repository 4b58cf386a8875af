#pragma once
// An item delegate that draws its item's text as usual and places a progress indicator
// over the cell: 4 in from the left and right, 2 down from the top, as high as the cell,
// then at the indicator's own height. The indicator is not owned: whoever gives it puts it
// into the view that shows the cells.

#include "core/ui/ZUNOProgressIndicator.h"

#include <QPointer>
#include <QStyledItemDelegate>

namespace zuno::core {

class ZUNOProgressCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ZUNOProgressCell(QObject *parent = nullptr);

    ZUNOProgressIndicator *progress() const { return m_progress; }
    // Takes the indicator and sizes it to fit.
    void setProgress(ZUNOProgressIndicator *progress);

    // Where the indicator goes in a cell, before it is sized to fit.
    static QRect progressFrame(const QRect &cellFrame);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    static void sizeToFit(ZUNOProgressIndicator &progress);

    QPointer<ZUNOProgressIndicator> m_progress;
};

} // namespace zuno::core
