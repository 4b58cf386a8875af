#include "core/ui/ZUNOProgressCell.h"

namespace zuno::core {

ZUNOProgressCell::ZUNOProgressCell(QObject *parent) : QStyledItemDelegate(parent) {}

void ZUNOProgressCell::setProgress(ZUNOProgressIndicator *progress)
{
    m_progress = progress;
    if (progress)
        sizeToFit(*progress);
}

QRect ZUNOProgressCell::progressFrame(const QRect &cellFrame)
{
    return QRect(cellFrame.x() + 4, cellFrame.y() + 2, cellFrame.width() - 8, cellFrame.height());
}

void ZUNOProgressCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!m_progress)
        return;
    m_progress->setGeometry(progressFrame(option.rect));
    sizeToFit(*m_progress);
}

// The bar keeps its width and takes the height its style gives it.
void ZUNOProgressCell::sizeToFit(ZUNOProgressIndicator &progress)
{
    progress.resize(progress.width(), progress.sizeHint().height());
}

} // namespace zuno::core
