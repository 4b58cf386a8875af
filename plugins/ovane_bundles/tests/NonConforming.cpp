// A valid Qt plug-in of Ovane's interface ID whose root object does not implement the
// interface.

#include "catalog/sdk/OVPluginBundleFactory.h"

#include <QObject>

class NonConformingRoot : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OVPluginBundleFactory_iid FILE "ovane_bundle.json")
};

#include "NonConforming.moc"
