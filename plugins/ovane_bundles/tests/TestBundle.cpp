// The test bundles whose plug-ins differ only in what they answer. The bundle's folder name
// ("Hidden.ovplugin") picks the behaviour; the plug-in records, as properties the tests read,
// on which thread it was made and its view was made, and whether it got the controller.

#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OVPluginBundleFactory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QThread>
#include <stdexcept>

namespace {

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

class TestBundlePlugin : public ovane::OVPlugin {
    Q_OBJECT
public:
    explicit TestBundlePlugin(const QString &behaviour) : m_behaviour(behaviour)
    {
        setPluginID(QStringLiteral("com.zunosoftware.test.") + behaviour.toLower());
        setTitle(behaviour);
        setSubtitle(QStringLiteral("Test bundle"));
        setProperty("createdOnMainThread", onMainThread());
    }

    Capabilities capabilities() const override
    {
        if (m_behaviour.startsWith(QLatin1String("Hidden")))
            return ShouldDisplay | SupportsBackgrounding;
        if (m_behaviour == QLatin1String("RootAccess") || m_behaviour == QLatin1String("AddsPlugin"))
            return RootAccess;
        return {};
    }
    // Hidden shows itself once OVANE_TEST_HIDDEN_SHOWS is set.
    bool shouldDisplay() const override
    {
        return m_behaviour == QLatin1String("Hidden") && qEnvironmentVariableIsSet("OVANE_TEST_HIDDEN_SHOWS");
    }
    bool supportsBackgrounding() const override { return m_behaviour == QLatin1String("Hidden"); }

    QString title() const override
    {
        if (m_behaviour == QLatin1String("Throws"))
            throw std::runtime_error("broken title");
        return OVPlugin::title();
    }

    QWidget *view() const override
    {
        if (!OVPlugin::view()) {
            auto *self = const_cast<TestBundlePlugin *>(this);
            self->setView(new QLabel(m_behaviour));
            self->setProperty("viewMadeOnMainThread", onMainThread());
        }
        return OVPlugin::view();
    }

    // AddsPlugin adds a plug-in of its own through the controller, on the main thread, while
    // the loader that made it waits there.
    void rootAccessObject(ovane::AppServices *services) override
    {
        setProperty("rootAccessGiven", true);
        if (m_behaviour != QLatin1String("AddsPlugin"))
            return;
        auto added = ovane::makePlugin<ovane::OVPlugin>();
        added->setPluginID(QStringLiteral("com.zunosoftware.test.added"));
        added->setTitle(QStringLiteral("Added"));
        services->addPlugin(added);
    }

private:
    QString m_behaviour;
};

} // namespace

class TestBundleFactory : public QObject, public ovane::OVPluginBundleFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OVPluginBundleFactory_iid FILE "ovane_bundle.json")
    Q_INTERFACES(ovane::OVPluginBundleFactory)
public:
    std::shared_ptr<ovane::OVPluginProtocol> create(const ovane::OVBundle &bundle) override
    {
        return ovane::makePlugin<TestBundlePlugin>(QFileInfo(bundle.bundlePath()).completeBaseName());
    }
};

#include "TestBundle.moc"
