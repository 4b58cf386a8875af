// The SDK's worked example of a native plug-in bundle: a sidebar entry whose pane shows this
// computer's hardware UUID and OS version. The root object (MachineInfoFactory) makes the
// plug-in; the plug-in is an OVPlugin, which keeps its texts, image and view, and makes its
// pane on the main thread the first time the sidebar asks for it.

#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OVPluginBundleFactory.h"
#include "support/ZUNOHardwareIdentification.h"
#include "support/ZUNOSystemInformation.h"

#include <QFormLayout>
#include <QLabel>
#include <QObject>
#include <QWidget>
#include <exception>

namespace {

class MachineInfoPlugin : public ovane::OVPlugin {
    Q_OBJECT
public:
    MachineInfoPlugin()
    {
        setPluginID(QStringLiteral("com.zunosoftware.ovane.machineinfo"));
        setTitle(QStringLiteral("This Computer"));
        setSubtitle(QStringLiteral("Hardware and system"));
    }

    QWidget *view() const override
    {
        if (!OVPlugin::view())
            const_cast<MachineInfoPlugin *>(this)->setView(makePane());
        return OVPlugin::view();
    }

private:
    static QString osVersion()
    {
        try {
            const auto system =
                zuno::support::ZUNOSystemInformation::systemInformation().currentOperatingSystem();
            return system->productName() + QLatin1Char(' ') + system->versionString();
        } catch (const std::exception &) {
            return QStringLiteral("unknown");
        }
    }

    static QWidget *makePane()
    {
        auto *pane = new QWidget;
        auto *form = new QFormLayout(pane);
        auto *uuid = new QLabel(zuno::support::ZUNOHardwareIdentification::getHardwareUUID());
        uuid->setObjectName(QStringLiteral("hardwareUUID"));
        auto *version = new QLabel(osVersion());
        version->setObjectName(QStringLiteral("osVersion"));
        for (QLabel *label : {uuid, version})
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QStringLiteral("Hardware UUID:"), uuid);
        form->addRow(QStringLiteral("OS version:"), version);
        return pane;
    }
};

} // namespace

class MachineInfoFactory : public QObject, public ovane::OVPluginBundleFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OVPluginBundleFactory_iid FILE "ovane_bundle.json")
    Q_INTERFACES(ovane::OVPluginBundleFactory)
public:
    // The bundle's files (bundle.resourcePath()) are not needed here.
    std::shared_ptr<ovane::OVPluginProtocol> create(const ovane::OVBundle &) override
    {
        return ovane::makePlugin<MachineInfoPlugin>();
    }
};

#include "MachineInfo.moc"
