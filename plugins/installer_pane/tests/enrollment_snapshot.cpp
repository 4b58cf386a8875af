// Shows the installer host with the enrollment pane (the fake client tool, commands run as
// the user) and saves three screenshots: waiting for credentials, enrolling, and a failure.
// Usage: enrollment_snapshot <output folder>
#include "plugins/installer_pane/ZUNOSecureTextField.h"
#include "plugins/installer_pane/host/InstallerHostWindow.h"
#include "plugins/installer_pane/tests/PaneRig.h"
#include "testing/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTextStream>

using namespace zuno;
using namespace zuno::plugins::tests;

namespace {

bool save(QWidget &window, const QString &path)
{
    window.repaint();
    const bool saved = window.grab().save(path);
    QTextStream(stdout) << path << '\n';
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "Usage: enrollment_snapshot <output folder>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    PaneRig rig;
    EnrollmentScenario scenario;
    scenario.hang = QStringLiteral("enroll");
    rig.tool.setScenario(scenario);
    plugins::JoinixVrqAuthenticationPane *pane = rig.pane.get();
    installer::InstallerHostWindow window;
    window.addTextPage(QStringLiteral("Introduction"), QStringLiteral("Welcome to the enrollment package."));
    window.addPane(std::move(rig.pane));
    window.addTextPage(QStringLiteral("Summary"), QStringLiteral("This host installs nothing."));
    window.resize(720, 420);
    window.start();
    window.show();
    window.goForward();
    bool ok = save(window, out + QStringLiteral("/enrollment-credentials.png"));

    pane->username()->setText(QStringLiteral("user"));
    pane->password()->setText(QStringLiteral("password"));
    window.goForward();
    ok = zuno::testing::waitUntil([&] { return pane->progressIndicator()->value() >= 1; },
                                  std::chrono::seconds(10)) &&
         ok;
    ok = save(window, out + QStringLiteral("/enrollment-enrolling.png")) && ok;

    // The hanging enroll ends at the time-out, as a failure.
    ok = zuno::testing::waitUntil([&] { return !pane->isEnrolling() && pane->enrollmentFailed(); },
                                  std::chrono::seconds(10)) &&
         ok;
    zuno::testing::waitUntil([&] { return !pane->status()->text().isEmpty(); }, std::chrono::seconds(2));
    ok = save(window, out + QStringLiteral("/enrollment-failed.png")) && ok;
    return ok ? 0 : 1;
}
