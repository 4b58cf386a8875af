// A bundle built against another version of the interface: its metadata names that version's
// interface ID.

#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OVPluginBundleFactory.h"

#include <QObject>

class OtherInterfaceFactory : public QObject, public ovane::OVPluginBundleFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.zunosoftware.ovane.OVPluginBundleFactory/0.9" FILE "ovane_bundle.json")
    Q_INTERFACES(ovane::OVPluginBundleFactory)
public:
    std::shared_ptr<ovane::OVPluginProtocol> create(const ovane::OVBundle &) override
    {
        return ovane::makePlugin<ovane::OVPlugin>();
    }
};

#include "OtherInterface.moc"
