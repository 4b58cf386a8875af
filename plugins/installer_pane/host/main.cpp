// InstallerHost <package folder>: shows an installer package's sections and panes, with
// "Go Back" and "Continue"; it installs nothing.
#include "plugins/installer_pane/host/InstallerHostWindow.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "Usage: InstallerHost <package folder>\n";
        return 2;
    }
    zuno::installer::InstallerHostWindow window;
    window.loadPackage(args.at(1));
    for (const QString &message : window.messages())
        QTextStream(stderr) << message << '\n';
    window.resize(720, 480);
    window.start();
    window.show();
    return app.exec();
}
