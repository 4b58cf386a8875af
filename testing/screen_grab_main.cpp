// zuno-screen-grab: the whole screen of the current display as a PNG file, for the
// demonstration and for looking at what a window test saw.
//
//   zuno-screen-grab <file.png>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuno-screen-grab <file.png>\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    if (shot.isNull()) {
        std::fprintf(stderr, "zuno-screen-grab: the screen could not be read on this display\n");
        return 1;
    }
    if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "zuno-screen-grab: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
