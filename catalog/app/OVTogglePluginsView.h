#pragma once
// A toolbar item with one button showing whether the sidebar is open. The window does not
// place it and its button does nothing; the toolbar's delegate can show the sidebar's state
// on it (OVToolbarDelegate::setPluginItem). Main thread.

#include "catalog/app/OVToolbarItem.h"

class QToolButton;

namespace ovane {

class OVTogglePluginsView : public OVToolbarItem {
    Q_OBJECT
public:
    explicit OVTogglePluginsView(const QString &itemIdentifier);

    QToolButton *button() const { return m_button; }
    // The name of the button's image among the application's images.
    QString imageName() const { return m_imageName; }
    void setImage(const QString &name);
    void togglePlugins() {}

private:
    QToolButton *m_button;
    QString m_imageName;
};

} // namespace ovane
