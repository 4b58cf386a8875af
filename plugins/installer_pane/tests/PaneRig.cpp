#include "plugins/installer_pane/tests/PaneRig.h"

#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/ToolMap.h"
#include "plugins/installer_pane/ZUNOSecureTextField.h"
#include "plugins/installer_pane/host/InstallerBundle.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

namespace zuno::plugins::tests {

namespace {

const QString kClientTool = QStringLiteral("/usr/local/zuno/bin/zuno");

QString pluginsFolder(const testing::ScopedTempRoot &root)
{
    return root.path() + QStringLiteral("/Package/Plugins");
}

} // namespace

QVariantMap RigOptions::completeParameters()
{
    return {{QStringLiteral("VRQUrl"), QStringLiteral("https://vrq.example.test:8443/")},
            {QStringLiteral("Invitation"), QStringLiteral("INVITATION-0123456789")},
            {QStringLiteral("AllowInvalidCertificate"), false}};
}

PaneRig::PaneRig(const RigOptions &options)
    : plugins(pluginsFolder(root)), binFolder(root.path() + QStringLiteral("/usr/local/bin")),
      tool(root.path() + QStringLiteral("/tool")),
      section(QStringLiteral("JoinixVrqAuthentication"),
              plugins + QStringLiteral("/JoinixVrqAuthentication.bundle"))
{
    QDir().mkpath(plugins);
    QDir().mkpath(root.path() + QStringLiteral("/usr/local"));
    if (options.strings)
        QFile::link(QStringLiteral(ZUNO_PANE_BUNDLE), section.bundlePath());
    else
        QDir().mkpath(section.bundlePath());
    if (options.parameters)
        platform::writePropertyList(plugins + QStringLiteral("/Parameters.plist"), *options.parameters);
    if (options.debug)
        root.writeFile(QStringLiteral("Package/Plugins/debug"), {});
    platform::overrideTool(kClientTool, tool.path());
    pane = std::make_unique<JoinixVrqAuthenticationPane>(
        &section, JoinixVrqAuthenticationPane::Settings{binFolder, 2000});
    pane->setHost(&host);
}

PaneRig::~PaneRig()
{
    pane.reset();
    platform::overrideTool(kClientTool, QString());
}

QList<QStringList> PaneRig::commands() const
{
    // "/bin/sh" "-c" <script> "" <command> <arguments>
    QList<QStringList> commands;
    for (const QStringList &execution : backend.executions)
        commands << execution.mid(4);
    return commands;
}

QString PaneRig::text(const QString &key)
{
    return installer::InstallerBundle(QStringLiteral(ZUNO_PANE_BUNDLE)).localizedString(key);
}

void PaneRig::fill(const QString &user, const QString &password)
{
    pane->username()->setText(user);
    pane->password()->setText(password);
}

void PaneRig::enter()
{
    pane->didEnterPane(installer::InstallerDirectionForward);
}

bool PaneRig::continueForward()
{
    return pane->shouldExitPane(installer::InstallerDirectionForward);
}

bool PaneRig::waitForRunEnd()
{
    if (!testing::waitUntil([&] { return !pane->isEnrolling(); }, std::chrono::seconds(20)))
        return false;
    // The run's last calls to the main thread were queued before it ended.
    auto drained = std::make_shared<bool>(false);
    platform::RunLoop::runOnMainThread([drained] { *drained = true; });
    return testing::waitUntil([&] { return *drained; });
}

QString PaneRig::logPath() const
{
    return platform::mapPath(QStringLiteral("~/Library/Logs/ZUNO/JoinixVrqAuthentication.log"));
}

QByteArray PaneRig::log() const
{
    return testing::readFile(logPath());
}

} // namespace zuno::plugins::tests
