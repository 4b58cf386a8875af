#pragma once
// Wraps an existing view in a scroll view (interface file "ZUNOScrollView": `_scrollView`,
// a scroll area on a white background, and `_scrollContentView`, inside the scroll area's
// document view): the controller's view takes the wrapped view's place, and the wrapped
// view moves inside.

#include "core/ui/ZUNOBaseViewController.h"

class QScrollArea;
namespace Ui {
class ZUNOScrollView;
}

namespace zuno::core {

class ZUNOView;

class ZUNOScrollViewController : public ZUNOBaseViewController {
    Q_OBJECT

public:
    explicit ZUNOScrollViewController(QObject *parent = nullptr);
    ~ZUNOScrollViewController() override;

    // Outlets (the view is built on first use).
    QScrollArea *scrollView();
    ZUNOView *scrollContentView();

    // contentView must not be null (throws ZUNOException "NSInternalInconsistencyException"
    // "contentView != nil"). With F its frame before the move: the controller's view
    // becomes the only subview of contentView's parent, at its size; contentView the only
    // subview of `_scrollContentView`; then the document view and contentView both get the
    // union of F and the viewport's frame, 2 narrower and 1 lower, and the scroll area
    // shows the document's top.
    void wrapContentView(QWidget *contentView);

    void awakeFromNib() override;
    // Tints the controller's view, the document view and `_scrollContentView`; the scroll
    // area turns yellow.
    void initDebugLayout() override;

protected:
    std::unique_ptr<QWidget> createView() override;

private:
    void setScrollBackground(const QColor &color);

    std::unique_ptr<Ui::ZUNOScrollView> m_ui;
};

} // namespace zuno::core
