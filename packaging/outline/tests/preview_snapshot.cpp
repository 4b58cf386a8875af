// Shows the preview panel over a small image and a text file and saves a screenshot of each
// as a PNG. Usage: preview_snapshot OUTPUT_FOLDER (writes preview-image.png, preview-text.png)
#include "packaging/outline/ZUNOPreviewPanel.h"
#include "packaging/outline/ZUNOQuickLook.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace zuno::packaging;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: preview_snapshot OUTPUT_FOLDER\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir folder;
    // Every mapped path (the OS version's settings) lies in the temporary folder.
    qputenv("ZUNO_ROOT", folder.path().toUtf8());

    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(0x2e, 0x6d, 0xb4));
    QPainter painter(&image);
    painter.fillRect(40, 40, 240, 120, QColor(0xf2, 0xc1, 0x4e));
    painter.end();
    const QString png = folder.path() + "/Background.png";
    image.save(png);
    const QString text = folder.path() + "/postinstall";
    QFile script(text);
    if (script.open(QIODevice::WriteOnly))
        script.write("#!/bin/sh\n# Runs after the payload is in place.\n/usr/bin/true\nexit 0\n");
    script.close();

    QWidget window;
    window.setWindowTitle("Package sources");
    window.resize(320, 240);
    window.show();
    const auto quickLook = ZUNOQuickLook::quickLookFiles({png, text}, &window);
    ZUNOPreviewPanel *panel = ZUNOPreviewPanel::sharedPreviewPanel();

    int status = 1;
    QTimer::singleShot(300, &app, [&] {
        bool saved = panel->grab().save(out + "/preview-image.png");
        panel->setCurrentPreviewItemIndex(1);
        QTimer::singleShot(300, &app, [&, saved] {
            status = saved && panel->grab().save(out + "/preview-text.png") ? 0 : 1;
            panel->close();
            app.quit();
        });
    });
    app.exec();
    return status;
}
