/*
 * Builds a single icon button on a wider container and swaps its image by name.
 */
#include "catalog/app/OVTogglePluginsView.h"

#include <QToolButton>

namespace ovane {

OVTogglePluginsView::OVTogglePluginsView(const QString &itemIdentifier) : OVToolbarItem(itemIdentifier)
{
    auto *container = new QWidget;
    container->resize(100, 35);
    m_button = new QToolButton(container);
    m_button->setGeometry(0, 0, 60, 35);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setAutoRaise(true);
    connect(m_button, &QToolButton::clicked, this, &OVTogglePluginsView::togglePlugins);
    // setImage needs the button made above. The size limits need the view, so they follow setView,
    // and they pin the 100 by 35 container to the button's 60 by 35.
    setImage(QStringLiteral("hidePluginsButton-OPEN.png"));
    setView(container);
    setMinSize(m_button->size());
    setMaxSize(m_button->size());
}

void OVTogglePluginsView::setImage(const QString &name)
{
    m_imageName = name;
    m_button->setIcon(iconNamed(name));
}

} // namespace ovane
