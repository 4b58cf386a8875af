#include "core/ui/ZUNOIconViewController.h"

#include "ui_ZUNOIconView.h"

namespace zuno::core {

ZUNOIconViewController::ZUNOIconViewController(QObject *parent) : ZUNOBaseViewController(parent) {}

ZUNOIconViewController::~ZUNOIconViewController() = default;

std::unique_ptr<QWidget> ZUNOIconViewController::createView()
{
    return viewFromForm<ZUNOView>(m_ui);
}

ZUNOColorView *ZUNOIconViewController::backgroundView()
{
    view();
    return m_ui->backgroundView;
}

QLabel *ZUNOIconViewController::iconView()
{
    view();
    return m_ui->iconView;
}

QWidget *ZUNOIconViewController::childView()
{
    view();
    return m_ui->childView;
}

void ZUNOIconViewController::setChildViewController(ZUNOBaseViewController *controller)
{
    if (controller == m_childViewController)
        return;
    loadView();
    if (controller)
        replaceContentsOfView(childView(), controller->view());
    m_childViewController = controller;
}

QPixmap ZUNOIconViewController::icon()
{
    return iconView()->pixmap();
}

void ZUNOIconViewController::setIcon(const QPixmap &icon)
{
    iconView()->setPixmap(icon);
}

QColor ZUNOIconViewController::backgroundColor()
{
    return backgroundView()->backgroundColor();
}

void ZUNOIconViewController::setBackgroundColor(const QColor &color)
{
    backgroundView()->setBackgroundColor(color);
}

double ZUNOIconViewController::backgroundAlpha()
{
    return backgroundView()->alphaValue();
}

void ZUNOIconViewController::setBackgroundAlpha(double alpha)
{
    backgroundView()->setAlphaValue(alpha);
}

} // namespace zuno::core
