#pragma once
// The table cell of the installer queue's pane: it places a row's view into the table's
// viewport at the row's rectangle. The cell refers to the view without owning it (the row
// owns it). Main thread only.

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace ovane {

class InstallerQueueCell {
public:
    // A view that differs from the current one takes the current one out of its parent.
    void setBackingView(QWidget *view);
    QWidget *backingView() const { return m_backingView; }
    // The view takes frame in controlView (the table's viewport); nothing else is drawn.
    void drawWithFrame(const QRect &frame, QWidget *controlView);

    // The cell draws nothing itself; these only write a debug line.
    void drawInteriorWithFrame(const QRect &frame, QWidget *controlView);
    void editWithFrame(const QRect &frame, QWidget *controlView);
    void selectWithFrame(const QRect &frame, QWidget *controlView);
    QWidget *image() const;
    QString text() const;
    QRect imageFrameForCellFrame(const QRect &frame) const;
    QSize cellSize() const;

private:
    QPointer<QWidget> m_backingView;
};

} // namespace ovane
