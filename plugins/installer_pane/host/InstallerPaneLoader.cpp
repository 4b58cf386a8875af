/*
 * Turns a section's bundle folder into a live pane in a fixed order of checks: a readable
 * Info.plist, a named library, a library that loads, a pane factory in it, and a matching class
 * name. The first check that does not hold ends the load.
 */
#include "plugins/installer_pane/host/InstallerPaneLoader.h"

#include "plugins/installer_pane/host/InstallerBundle.h"
#include "plugins/installer_pane/host/InstallerPane.h"
#include "plugins/installer_pane/host/InstallerPaneFactory.h"
#include "plugins/installer_pane/host/InstallerSection.h"

#include <QPluginLoader>

namespace zuno::installer {

// message may be null; it is written only on refusal and otherwise keeps its old text. section
// must not be null.
std::unique_ptr<InstallerPane> InstallerPaneLoader::loadPane(InstallerSection *section, QString *message)
{
    const InstallerBundle bundle(section->bundlePath());
    const auto refuse = [&](const QString &reason) -> std::unique_ptr<InstallerPane> {
        if (message)
            *message =
                QStringLiteral("The pane bundle %1 was not loaded: %2").arg(bundle.bundlePath(), reason);
        return nullptr;
    };
    if (bundle.infoDictionary().isEmpty())
        return refuse(QStringLiteral("its Info.plist cannot be read"));
    const QString library = bundle.executablePath();
    if (library.isEmpty())
        return refuse(QStringLiteral("its Info.plist names no library"));
    QPluginLoader loader(library);
    QObject *instance = loader.instance();
    if (!instance)
        return refuse(loader.errorString());
    auto *factory = qobject_cast<InstallerPaneFactory *>(instance);
    if (!factory) {
        loader.unload();
        return refuse(QStringLiteral("its library is no pane plug-in"));
    }
    if (factory->principalClass() != bundle.principalClass()) {
        // The text is built before the unload, because factory lives in the library and cannot be
        // called afterwards.
        const QString reason = QStringLiteral("its principal class %1 differs from the plug-in's class %2")
                                   .arg(bundle.principalClass(), factory->principalClass());
        loader.unload();
        return refuse(reason);
    }
    std::unique_ptr<InstallerPane> pane = factory->makePane(section);
    if (!pane)
        return refuse(QStringLiteral("its plug-in made no pane"));
    // QPluginLoader's destructor does not unload the library, so the pane's code outlives loader.
    return pane;
}

} // namespace zuno::installer
