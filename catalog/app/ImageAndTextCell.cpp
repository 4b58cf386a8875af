#include "catalog/app/ImageAndTextCell.h"

#include "catalog/app/ProgressButtonDelegate.h"
#include "catalog/sdk/OVPluginProtocol.h"

#include <QFont>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace ovane {

namespace {

constexpr double kTitleHeight = 17.0;
constexpr double kSubtitleShift = 10.0;

QFont cellFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

void ImageAndTextCell::setText(const QString &text)
{
    if (!m_text.isNull())
        m_accessibleDescription = text;
    m_text = text;
}

void ImageAndTextCell::setHighlighted(bool highlighted)
{
    m_cellIsSelected = highlighted;
    m_highlighted = highlighted;
}

void ImageAndTextCell::refreshData()
{
    if (!m_plugin)
        return;
    setImage(m_plugin->image());
    setText(m_plugin->title());
    setSecondaryText(m_plugin->subtitle());
}

bool ImageAndTextCell::isMadeFrom(const OVPluginProtocol &plugin) const
{
    return m_plugin && m_plugin->sameIdentityAs(plugin);
}

bool ImageAndTextCell::showsBadge() const
{
    return m_plugin && m_plugin->implements(OVPluginProtocol::IsInstallerQueue) &&
           m_plugin->isInstallerQueue();
}

void ImageAndTextCell::drawWithFrame(QPainter &painter, const QRectF &cellFrame, QWidget *table)
{
    const bool hasImage = !m_image.isNull();
    const double width = imageWidth(hasImage);
    if (hasImage)
        painter.drawImage(imageRect(cellFrame), m_image);
    const QRectF area = textArea(cellFrame, width);
    if (m_secondaryText.isNull())
        m_secondaryText = QStringLiteral("");
    const bool light = m_cellIsSelected || m_highlighted;
    const bool hasSubtitle = !m_secondaryText.isEmpty();
    painter.save();
    if (!m_text.isNull()) {
        painter.setFont(cellFont(13));
        painter.setPen(light ? Qt::white : Qt::black);
        const QPointF origin = titleOrigin(cellFrame, width, hasSubtitle);
        painter.drawText(QRectF(origin, QSizeF(area.right() - origin.x(), 2 * kTitleHeight)),
                         Qt::AlignLeft | Qt::AlignTop, m_text);
    }
    if (hasSubtitle) {
        painter.setFont(cellFont(10));
        painter.setPen(light ? Qt::white : Qt::gray);
        const QPointF origin = subtitleOrigin(cellFrame, width);
        painter.drawText(QRectF(origin, QSizeF(area.right() - origin.x(), kTitleHeight)),
                         Qt::AlignLeft | Qt::AlignTop, m_secondaryText);
    }
    painter.restore();
    if (!showsBadge())
        return;
    m_oldWidth = int(area.width());
    m_subview = m_progressButtonDelegate ? m_progressButtonDelegate->view() : nullptr;
    if (m_subview && table)
        m_progressButtonDelegate->placeIn(table, badgeFrame(area, cellFrame.height()).toRect());
}

QRectF ImageAndTextCell::selectionFrame(const QRectF &cellFrame) const
{
    return textArea(cellFrame, imageWidth(!m_image.isNull()));
}

QSizeF ImageAndTextCell::cellSize(const QSizeF &platformSize) const
{
    return cellSize(platformSize, imageWidth(!m_image.isNull()));
}

QRectF ImageAndTextCell::imageFrameForCellFrame(const QRectF &cellFrame) const
{
    return imageFrameForCellFrame(cellFrame, m_image.isNull() ? QSizeF() : QSizeF(ImageSide, ImageSide));
}

QRectF ImageAndTextCell::imageRect(const QRectF &cellFrame)
{
    const double bottom = cellFrame.y() + std::ceil((cellFrame.height() + (ImageSide - 2)) / 2);
    return QRectF(cellFrame.x() + ImageInset, bottom - ImageSide, ImageSide, ImageSide);
}

QRectF ImageAndTextCell::textArea(const QRectF &cellFrame, double imageWidth)
{
    if (imageWidth <= 0)
        return cellFrame;
    const double strip = ImageInset + imageWidth;
    return cellFrame.adjusted(strip, 0, 0, 0);
}

QPointF ImageAndTextCell::titleOrigin(const QRectF &cellFrame, double imageWidth, bool hasSubtitle)
{
    const double centred = cellFrame.y() + std::ceil((cellFrame.height() - kTitleHeight) / 2);
    return QPointF(10 + imageWidth, hasSubtitle ? centred - kSubtitleShift : centred);
}

QPointF ImageAndTextCell::subtitleOrigin(const QRectF &cellFrame, double imageWidth)
{
    return QPointF(10 + imageWidth,
                   cellFrame.y() + std::ceil((cellFrame.height() - kTitleHeight) / 2) + kSubtitleShift);
}

QRectF ImageAndTextCell::badgeFrame(const QRectF &textArea, double cellHeight)
{
    return QRectF(textArea.right() - 40, 52, 163, cellHeight);
}

QRectF ImageAndTextCell::imageFrameForCellFrame(const QRectF &cellFrame, const QSizeF &imageSize)
{
    if (imageSize.isEmpty())
        return QRectF();
    return QRectF(QPointF(cellFrame.x() + ImageInset,
                          cellFrame.y() + std::ceil((cellFrame.height() - imageSize.height()) / 2)),
                  imageSize);
}

QSizeF ImageAndTextCell::cellSize(const QSizeF &platformSize, double imageWidth)
{
    return QSizeF(platformSize.width() + imageWidth + ImageInset, platformSize.height());
}

} // namespace ovane
