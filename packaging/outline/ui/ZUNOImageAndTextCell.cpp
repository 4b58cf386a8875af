/*
 * Draws an outline row as an icon beside an elided title and runs the line editor for changing
 * that title. paint() first lets m_willDisplay set the row's values on the one shared cell, then
 * draws from back to front: header band, selection background, image, title. An edit ends through
 * eventFilter(): Return, Enter and focus loss ask m_textShouldEndEditing and may be refused, while
 * Escape closes without asking. The new text leaves the cell only through that callback.
 */
#include "packaging/outline/ui/ZUNOImageAndTextCell.h"

#include "platform/SystemLog.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace zuno::packaging {

namespace {

constexpr int kImageSide = 16;
// The gap after the image, and the insets of the image and title parts.
constexpr int kImageGap = 3;
constexpr int kInset = 1;
// Marks an editor the cell is closing, whose focus loss ends nothing.
constexpr const char *kClosingProperty = "zunoCellClosing";

// Height 16 in a rect 20 high starts 2 below its top; a height above the rect's starts above it.
QRect centredVertically(const QRect &rect, int height)
{
    return QRect(rect.x(), rect.y() + (rect.height() - height) / 2, rect.width(), height);
}

} // namespace

const QColor ZUNOImageAndTextCell::HeaderColor = QColor(226, 230, 238);
const QColor ZUNOImageAndTextCell::HeaderFrameColor = QColor(196, 200, 208);

ZUNOImageAndTextCell::ZUNOImageAndTextCell(QObject *parent) : QStyledItemDelegate(parent) {}

void ZUNOImageAndTextCell::setImage(const QIcon &image)
{
    // Equal cache keys mean the same icon, so its size is already right.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    m_imageSize = image.isNull() ? QSize() : QSize(kImageSide, kImageSide);
}

// Carries over the image, its size and the node type only; the callbacks and the indentation stay
// as in a new cell. The copy has no parent, so the caller owns it.
std::unique_ptr<ZUNOImageAndTextCell> ZUNOImageAndTextCell::copy() const
{
    auto cell = std::make_unique<ZUNOImageAndTextCell>();
    cell->m_image = m_image;
    cell->m_imageSize = m_imageSize;
    cell->m_nodeType = m_nodeType;
    return cell;
}

QRect ZUNOImageAndTextCell::titleRectForBounds(const QRect &bounds) const
{
    // Only the left edge moves: with an image width of 16, bounds 100 wide at x 0 give a title 81
    // wide at x 19.
    return bounds.adjusted(imageWidth() + kImageGap, 0, 0, 0);
}

QSize ZUNOImageAndTextCell::cellSize(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QStyledItemDelegate::sizeHint(option, index) + QSize(imageWidth() + kImageGap, 0);
}

QPixmap ZUNOImageAndTextCell::imageResize(const QIcon &image, const QSize &newSize)
{
    // An icon can be non-null and still yield no pixmap, so both are tested.
    if (image.isNull() || image.pixmap(newSize).isNull()) {
        platform::systemLog(QStringLiteral("Invalid Image"));
        return {};
    }
    QPixmap resized(newSize);
    // A new pixmap's contents are undefined until it is filled.
    resized.fill(Qt::transparent);
    QPainter painter(&resized);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode replaces the pixels instead of blending, so the image's own transparency is
    // kept.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    image.paint(&painter, QRect(QPoint(0, 0), newSize));
    return resized;
}

QFont ZUNOImageAndTextCell::cellFont()
{
    return QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
}

void ZUNOImageAndTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    // The row's values are set on the one cell before it draws, as the view's delegate wants.
    if (m_willDisplay)
        m_willDisplay(const_cast<ZUNOImageAndTextCell &>(*this), index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    painter->save();
    if (m_nodeType == 2)
        drawHeaderBand(painter, option.rect, option.widget);
    // Selection and hover backgrounds only: the icon and the title are drawn below.
    QStyleOptionViewItem background = opt;
    background.text.clear();
    background.icon = QIcon();
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);

    QRect frame = option.rect;
    const int textHeight = QFontMetrics(cellFont()).height();
    if (!m_image.isNull()) {
        // With an image 16 wide the strip is 19: the pixmap is drawn at x 3 to 18 of the frame
        // (inset 1 plus 2), and the title starts at x 20.
        const int strip = imageWidth() + kImageGap;
        const QRect imagePart = centredVertically(
            QRect(frame.x(), frame.y(), strip, frame.height()).adjusted(kInset, kInset, -kInset, -kInset),
            m_imageSize.height());
        const QRect textPart = frame.adjusted(strip + kInset, 0, -kInset, 0);
        const QPixmap pixmap = imageResize(m_image, m_imageSize);
        if (!pixmap.isNull())
            painter->drawPixmap(imagePart.x() + 2, imagePart.y(), pixmap);
        drawTitle(painter, opt, centredVertically(textPart, textHeight));
    } else if (isGroupCell(opt.text)) {
        frame.translate(qRound(m_indentation), 0);
        drawTitle(painter, opt, centredVertically(frame.adjusted(kInset, 0, -kInset, 0), textHeight));
    } else {
        drawTitle(painter, opt, frame);
    }
    painter->restore();
}

void ZUNOImageAndTextCell::drawHeaderBand(QPainter *painter, const QRect &row, const QWidget *view)
{
    // QRect::right() is the last column inside the rect, hence the 1 added. The band starts at x
    // 0, not at the row's x, so it also covers the indentation; for a scroll area it spans the
    // whole viewport.
    int width = row.right() + 1;
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(view))
        width = area->viewport()->width();
    const QRect band(0, row.y(), width, row.height());
    painter->fillRect(band, HeaderColor);
    // A pen of the painter's own, saved and restored by paint(): nothing outside this drawing
    // changes its lines.
    QPen pen(HeaderFrameColor);
    pen.setWidthF(2.0);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on the outline. Moved 1 to the left, the left side falls at x
    // -2 to 0, out of view, while the right side covers the band's last 2 columns.
    painter->drawRect(QRectF(band).translated(-1.0, 0.0));
}

void ZUNOImageAndTextCell::drawTitle(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QRect &rect) const
{
    // Only the boldness comes from the option's font. It is set before the text is measured,
    // because bold text is wider and would otherwise be elided too late.
    QFont font = cellFont();
    font.setBold(option.font.bold());
    painter->setFont(font);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QString text = QFontMetrics(font).elidedText(option.text, Qt::ElideRight, rect.width());
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

QSize ZUNOImageAndTextCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = cellSize(option, index);
    // Replaces the height only; the width still includes the image and its gap.
    if (m_rowHeight)
        size.setHeight(m_rowHeight(index));
    return size;
}

QWidget *ZUNOImageAndTextCell::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFont(cellFont());
    editor->setFrame(false);
    // The cell watches its own editor, which is how eventFilter() learns of the keys and the focus
    // loss that end an edit.
    editor->installEventFilter(const_cast<ZUNOImageAndTextCell *>(this));
    return editor;
}

void ZUNOImageAndTextCell::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(index.data(Qt::EditRole).toString());
        line->selectAll();
    }
}

// Writes nothing to the model: endEditing() hands the text to m_textShouldEndEditing instead.
void ZUNOImageAndTextCell::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}

void ZUNOImageAndTextCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &) const
{
    editor->setGeometry(titleRectForBounds(option.rect));
}

bool ZUNOImageAndTextCell::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(object);
    if (!editor || editor->property(kClosingProperty).toBool())
        return QStyledItemDelegate::eventFilter(object, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            endEditing(editor);
            return true;
        case Qt::Key_Escape:
            closeEditorOf(editor, QAbstractItemDelegate::RevertModelCache);
            return true;
        default:
            // Other keys go on to the line edit. The base class's filter is not called, so its own
            // handling of Tab does not apply.
            return false;
        }
    case QEvent::FocusOut:
        // A hidden editor's focus loss does not count as the end of an edit. The event still goes
        // on to the line edit.
        if (editor->isVisible())
            endEditing(editor);
        return false;
    default:
        return false;
    }
}

void ZUNOImageAndTextCell::endEditing(QLineEdit *editor)
{
    // On a refusal the editor stays open and takes the focus back, since the question may have
    // come from losing it. Without a callback the edit simply closes.
    if (m_textShouldEndEditing && !m_textShouldEndEditing(editor->text())) {
        editor->setFocus();
        return;
    }
    closeEditorOf(editor, QAbstractItemDelegate::NoHint);
}

void ZUNOImageAndTextCell::closeEditorOf(QLineEdit *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Marked before the signal: closing takes the focus away, and the resulting FocusOut would
    // otherwise call endEditing() a second time.
    editor->setProperty(kClosingProperty, true);
    emit closeEditor(editor, hint);
}

} // namespace zuno::packaging
