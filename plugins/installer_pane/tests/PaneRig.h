#pragma once
// One enrollment pane with everything around it: a temporary root holding the package's
// Plugins/ folder (the pane's bundle, "Parameters.plist", the "debug" marker) and the bin
// folder's parent, the fake client tool put in place of the real one, the fake privilege
// backend running every command for real as the test's user, and a fake host.

#include "plugins/installer_pane/JoinixVrqAuthenticationPane.h"
#include "plugins/installer_pane/host/InstallerSection.h"
#include "plugins/installer_pane/tests/FakeEnrollmentTool.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/TempRoot.h"

#include <QVariantMap>
#include <memory>

namespace zuno::plugins::tests {

// Records what the pane asks of its host; the pane is current while `current` is true.
struct FakePaneHost : installer::InstallerPaneHost {
    QList<bool> nextEnabled;
    int gotoNextCount = 0;
    bool current = true;
    void setNextEnabled(bool enabled) override { nextEnabled << enabled; }
    void gotoNextPane(installer::InstallerPane &) override { ++gotoNextCount; }
    bool isCurrentPane(const installer::InstallerPane &) const override { return current; }
};

struct RigOptions {
    // Written as "Parameters.plist" unless it is null (the file missing).
    std::optional<QVariantMap> parameters = completeParameters();
    bool debug = false;
    // Whether the pane's bundle has the strings table.
    bool strings = true;
    static QVariantMap completeParameters();
};

class PaneRig {
public:
    explicit PaneRig(const RigOptions &options = {});
    ~PaneRig();

    // The commands run as root, each as its path and arguments.
    QList<QStringList> commands() const;
    // The text of key in the pane's strings table.
    static QString text(const QString &key);
    void fill(const QString &user, const QString &password);
    void enter();
    // Continue with the fields as they are; answers the pane's answer.
    bool continueForward();
    // Waits until the run has ended and what it left for the main thread has been done.
    bool waitForRunEnd();
    QByteArray log() const;
    QString logPath() const;

    testing::ScopedTempRoot root;
    QString plugins;
    QString binFolder;
    FakeEnrollmentTool tool;
    testing::FakePrivilegeBackend backend;
    installer::InstallerSection section;
    FakePaneHost host;
    std::unique_ptr<JoinixVrqAuthenticationPane> pane;
};

} // namespace zuno::plugins::tests
