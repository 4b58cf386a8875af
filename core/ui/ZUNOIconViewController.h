#pragma once
// An icon on a coloured background beside a slot for a child controller's view (interface
// file "ZUNOIconView": `backgroundView`, `iconView`, `childView`). Setting another child
// controller builds the icon view anew and puts the child's view into the new `childView`.
// The child controller is not owned (its QObject parent owns it).

#include "core/ui/ZUNOBaseViewController.h"

#include <QPixmap>
#include <QPointer>

class QLabel;
namespace Ui {
class ZUNOIconView;
}

namespace zuno::core {

class ZUNOColorView;

class ZUNOIconViewController : public ZUNOBaseViewController {
    Q_OBJECT

public:
    explicit ZUNOIconViewController(QObject *parent = nullptr);
    ~ZUNOIconViewController() override;

    // Outlets of the current view (built on first use).
    ZUNOColorView *backgroundView();
    QLabel *iconView();
    QWidget *childView();

    ZUNOBaseViewController *childViewController() const { return m_childViewController; }
    // The same controller again changes nothing. Without a controller the new slot stays
    // empty.
    void setChildViewController(ZUNOBaseViewController *controller);

    QPixmap icon();
    void setIcon(const QPixmap &icon);
    QColor backgroundColor();
    void setBackgroundColor(const QColor &color);
    double backgroundAlpha();
    void setBackgroundAlpha(double alpha);

protected:
    std::unique_ptr<QWidget> createView() override;

private:
    std::unique_ptr<Ui::ZUNOIconView> m_ui;
    QPointer<ZUNOBaseViewController> m_childViewController;
};

} // namespace zuno::core
