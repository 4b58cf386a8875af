// qlmanage: "-p <paths...>" previews the files in the preview panel until it is closed.
#include "packaging/outline/ZUNOQuickLookTool.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return zuno::packaging::quickLookToolMain(app.arguments().mid(1), out, err);
}
