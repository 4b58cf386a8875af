#include "catalog/engine/InstallerQueueCell.h"

#include "catalog/sdk/AppServices.h"

namespace ovane {

void InstallerQueueCell::setBackingView(QWidget *view)
{
    if (m_backingView != view && m_backingView)
        m_backingView->setParent(nullptr);
    m_backingView = view;
}

void InstallerQueueCell::drawWithFrame(const QRect &frame, QWidget *controlView)
{
    if (!m_backingView)
        return;
    if (m_backingView->parentWidget() != controlView)
        m_backingView->setParent(controlView);
    m_backingView->setGeometry(frame);
    m_backingView->show();
}

void InstallerQueueCell::drawInteriorWithFrame(const QRect &, QWidget *)
{
    AppServices::logDebug(QStringLiteral("drawInteriorWithFrame"));
}

void InstallerQueueCell::editWithFrame(const QRect &, QWidget *)
{
    AppServices::logDebug(QStringLiteral("editWithFrame"));
}

void InstallerQueueCell::selectWithFrame(const QRect &, QWidget *)
{
    AppServices::logDebug(QStringLiteral("selectWithFrame"));
}

QWidget *InstallerQueueCell::image() const
{
    AppServices::logDebug(QStringLiteral("image"));
    return nullptr;
}

QString InstallerQueueCell::text() const
{
    AppServices::logDebug(QStringLiteral("text"));
    return {};
}

QRect InstallerQueueCell::imageFrameForCellFrame(const QRect &) const
{
    AppServices::logDebug(QStringLiteral("imageFrameForCellFrame"));
    return {};
}

QSize InstallerQueueCell::cellSize() const
{
    AppServices::logDebug(QStringLiteral("cellSize"));
    return {};
}

} // namespace ovane
