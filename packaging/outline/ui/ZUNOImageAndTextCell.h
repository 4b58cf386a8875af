#pragma once
// The cell of the outline's name column (an item delegate): a 16 x 16 icon before the title,
// a shaded band across the whole outline behind header rows (node type 2), image-less group
// titles indented, the title in the small system font elided at the end, and the in-place
// title editor.
//
// One cell serves every row: before a row is drawn, willDisplay (the outline controller) sets
// the row's image, node type and indentation on it. The editor asks textShouldEndEditing on
// Return, Enter and focus loss: a refusal keeps it open with the focus back in it, a yes
// closes it without writing to the model (whoever answered did the rename). Escape closes it
// without a rename. Main thread only.

#include <QIcon>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

class QLineEdit;

namespace zuno::packaging {

class ZUNOImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    using WillDisplay = std::function<void(ZUNOImageAndTextCell &cell, const QModelIndex &index)>;
    using RowHeight = std::function<int(const QModelIndex &index)>;
    using TextShouldEndEditing = std::function<bool(const QString &text)>;

    // The band behind header rows and its frame.
    static const QColor HeaderColor;
    static const QColor HeaderFrameColor;

    explicit ZUNOImageAndTextCell(QObject *parent = nullptr);

    // A new image is drawn at 16 x 16.
    QIcon image() const { return m_image; }
    void setImage(const QIcon &image);
    QSize imageSize() const { return m_imageSize; }
    qint32 nodeType() const { return m_nodeType; }
    void setNodeType(qint32 nodeType) { m_nodeType = nodeType; }
    // Extra indentation of an image-less group title.
    float indentation() const { return m_indentation; }
    void setIndentation(float indentation) { m_indentation = indentation; }
    // No image and a title.
    bool isGroupCell(const QString &title) const { return m_image.isNull() && !title.isEmpty(); }

    void setWillDisplay(WillDisplay willDisplay) { m_willDisplay = std::move(willDisplay); }
    void setRowHeight(RowHeight rowHeight) { m_rowHeight = std::move(rowHeight); }
    void setTextShouldEndEditing(TextShouldEndEditing fn) { m_textShouldEndEditing = std::move(fn); }

    // A cell with the same image and node type.
    std::unique_ptr<ZUNOImageAndTextCell> copy() const;

    // The bounds without the image's strip (its width plus 3).
    QRect titleRectForBounds(const QRect &bounds) const;
    // The base size widened by the image's strip.
    QSize cellSize(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // image drawn into a new pixmap of newSize; none, and the console line "Invalid Image",
    // for an image without pixels.
    static QPixmap imageResize(const QIcon &image, const QSize &newSize);
    // The small system font.
    static QFont cellFont();

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The row height from rowHeight when it is set.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // The image's width: 16, or 0 without one.
    int imageWidth() const { return m_image.isNull() ? 0 : m_imageSize.width(); }
    static void drawHeaderBand(QPainter *painter, const QRect &row, const QWidget *view);
    void drawTitle(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect) const;
    void endEditing(QLineEdit *editor);
    void closeEditorOf(QLineEdit *editor, QAbstractItemDelegate::EndEditHint hint);

    QIcon m_image;
    QSize m_imageSize;
    qint32 m_nodeType = 0;
    float m_indentation = 0.0f;
    WillDisplay m_willDisplay;
    RowHeight m_rowHeight;
    TextShouldEndEditing m_textShouldEndEditing;
};

} // namespace zuno::packaging
