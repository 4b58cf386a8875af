#pragma once
// One row of the sidebar: the plug-in's image, title and subtitle, and on the installer
// queue's row the count badge laid over the table. The geometry is given as static
// functions of the cell frame (top-left origin, y growing downwards), so that the numbers
// can be checked without painting. Main thread, but for the static functions.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;
class QWidget;

namespace ovane {

class OVPluginProtocol;
class ProgressButtonDelegate;

class ImageAndTextCell {
public:
    // The side of the square the image is drawn in.
    static constexpr double ImageSide = 40.0;
    // Left of the image.
    static constexpr double ImageInset = 3.0;

    ImageAndTextCell() = default;
    explicit ImageAndTextCell(std::shared_ptr<OVPluginProtocol> plugin) : m_plugin(std::move(plugin)) {}

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }
    const QString &text() const { return m_text; }
    // Once a title was set, a new one also becomes the accessible description.
    void setText(const QString &text);
    const QString &secondaryText() const { return m_secondaryText; }
    void setSecondaryText(const QString &text) { m_secondaryText = text; }
    const QString &accessibleDescription() const { return m_accessibleDescription; }
    const std::shared_ptr<OVPluginProtocol> &plugin() const { return m_plugin; }
    void setPlugin(std::shared_ptr<OVPluginProtocol> plugin) { m_plugin = std::move(plugin); }
    // The badge's delegate, set only on the installer queue's row; not owned.
    void setProgressButtonDelegate(ProgressButtonDelegate *delegate) { m_progressButtonDelegate = delegate; }
    ProgressButtonDelegate *progressButtonDelegate() const { return m_progressButtonDelegate; }
    // The badge's view while the queue's row is drawn; not owned.
    QWidget *subview() const { return m_subview; }
    int oldWidth() const { return m_oldWidth; }
    bool cellIsSelected() const { return m_cellIsSelected; }
    void setCellIsSelected(bool selected) { m_cellIsSelected = selected; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // Image, title and subtitle from the plug-in.
    void refreshData();
    // Whether plugin is the cell's own (same identity).
    bool isMadeFrom(const OVPluginProtocol &plugin) const;
    // Draws image, title, subtitle and, on the queue's row, places the badge over table.
    void drawWithFrame(QPainter &painter, const QRectF &cellFrame, QWidget *table);
    // The frame the selection uses: the cell without the image strip.
    QRectF selectionFrame(const QRectF &cellFrame) const;
    QSizeF cellSize(const QSizeF &platformSize) const;
    QRectF imageFrameForCellFrame(const QRectF &cellFrame) const;
    // 1 only for the mouse-entered mask (256).
    static int sendActionOn(int mask) { return mask == 256 ? 1 : 0; }

    // Width of the image strip (0 without an image).
    static double imageWidth(bool hasImage) { return hasImage ? ImageSide : 0.0; }
    // The square the image is drawn into.
    static QRectF imageRect(const QRectF &cellFrame);
    // The cell without the strip left of the text.
    static QRectF textArea(const QRectF &cellFrame, double imageWidth);
    // Top-left of the title: centred without a subtitle, 10 higher with one.
    static QPointF titleOrigin(const QRectF &cellFrame, double imageWidth, bool hasSubtitle);
    static QPointF subtitleOrigin(const QRectF &cellFrame, double imageWidth);
    static QRectF badgeFrame(const QRectF &textArea, double cellHeight);
    static QRectF imageFrameForCellFrame(const QRectF &cellFrame, const QSizeF &imageSize);
    static QSizeF cellSize(const QSizeF &platformSize, double imageWidth);

private:
    bool showsBadge() const;

    QImage m_image;
    QString m_text;
    QString m_secondaryText;
    QString m_accessibleDescription;
    std::shared_ptr<OVPluginProtocol> m_plugin;
    ProgressButtonDelegate *m_progressButtonDelegate = nullptr;
    QWidget *m_subview = nullptr;
    int m_oldWidth = 0;
    bool m_cellIsSelected = false;
    bool m_highlighted = false;
};

} // namespace ovane
