// Shows zunoHelper's heads-up, utility and full-screen windows, each with an icon, a
// countdown and delay choices (the utility window with a progress bar too), and saves a
// screenshot of each as hud.png, utility.png and fullscreen.png.
// Usage: helper_snapshot OUTPUT-FOLDER

#include "messages/helper/HelperWindows.h"
#include "messages/helper/ResultSink.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace zuno::helper;

namespace {

// Swallows whatever a window reports, since the program wants pictures and no answers.
class IgnoredResults : public ResultSink {
public:
    void finish(const QString &, int) override {}
};

QString drawIcon(const QString &folder)
{
    QImage image(128, 128, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so it is cleared before drawing. The white line
    // from 30 to 78 and the point at 98, both drawn with a pen 10 wide, form an exclamation mark
    // on the blue disc.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 122, 255));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(image.rect().adjusted(4, 4, -4, -4));
    painter.setPen(QPen(Qt::white, 10));
    painter.drawLine(64, 30, 64, 78);
    painter.drawPoint(64, 98);
    painter.end();
    const QString path = folder + "/icon.png";
    image.save(path);
    return path;
}

// The options are read as a whole command line, so the program's name goes in front, as in argv.
QStringList commandLine(const QStringList &options)
{
    return QStringList{"zunoHelper"} + options;
}

bool save(QWidget *window, const QString &path)
{
    // A window not yet on screen may lack its final size and contents, so it is waited for and
    // pending events are handled before it is grabbed. A time-out returns false, like a failed
    // write.
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QApplication::processEvents();
    return window->grab().save(path);
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing of the user's: the stored options live in a folder of our own.
    QTemporaryDir root;
    // Has to come before the first HelperDefaults below, which would otherwise be made with the
    // variable unset.
    qputenv("ZUNO_ROOT", QFile::encodeName(root.path()));
    QApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("helper-snapshots");
    QDir().mkpath(out);
    IgnoredResults ignored;
    ResultSink::install(&ignored);

    const QString icon = drawIcon(root.path());
    const QString progressFile = root.path() + "/progress";
    QFile progress(progressFile);
    // Written and closed before the utility window opens, so that the whole number is in the file
    // when the bar reads it.
    progress.open(QIODevice::WriteOnly);
    progress.write("40");
    progress.close();
    const QStringList options = {
        "-title",
        "Software Update",
        "-heading",
        "Updates are ready to install",
        "-description",
        "Your computer will restart to finish installing updates. Save your work before the time runs out.",
        "-icon",
        icon,
        "-button1",
        "Restart",
        "-button2",
        "Later",
        "-defaultButton",
        "1",
        "-cancelButton",
        "2",
        "-showDelayOptions",
        "0 300 3600 86400",
        "-timeout",
        "5400"};

    HelperDefaults hud(commandLine(options));
    hud.setObject(true, "countdown");
    bool saved = true;
    {
        const auto window = openMessageWindow(hud, WindowType::HUD, false);
        // &= keeps an earlier failure and still runs the next save, so one bad window does not
        // cost the other pictures. The block destroys this window before the next one opens.
        saved &= save(window->window(), out + "/hud.png");
    }
    HelperDefaults utility(commandLine(options + QStringList{"-progressBarType", "bar", "-progressBarFile",
                                                             progressFile, "-alignCountdown", "right"}));
    utility.setObject(true, "countdown");
    {
        const auto window = openMessageWindow(utility, WindowType::Utility, false);
        saved &= save(window->window(), out + "/utility.png");
    }
    HelperDefaults fullScreen(
        commandLine({"-heading", "This computer is being updated", "-description",
                     "Please do not turn it off. It restarts by itself when the update is done.", "-icon",
                     icon, "-alignHeading", "center", "-alignDescription", "center"}));
    {
        const auto controllers = openFullScreenWindows(fullScreen);
        // Several windows may open here; the picture shows the first.
        saved &= save(controllers.front()->fullscreenWindow(), out + "/fullscreen.png");
    }
    // The sink is a local object, so the pointer to it is taken back before main ends and destroys
    // it.
    ResultSink::install(nullptr);
    QTextStream(stdout) << (saved ? "saved in " : "not saved in ") << out << "\n";
    return saved ? 0 : 1;
}
