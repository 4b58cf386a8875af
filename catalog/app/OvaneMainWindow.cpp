#include "catalog/app/OvaneMainWindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace ovane {

std::optional<QRect> narrowScreenFrame(const QRect &availableGeometry)
{
    if (availableGeometry.width() >= NarrowScreenWidth)
        return std::nullopt;
    return QRect(availableGeometry.topLeft(),
                 QSize(availableGeometry.width() - 30, availableGeometry.height() - 100));
}

QString windowFrameText(const QRect &frame, const QRect &screen)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(screen.x())
        .arg(screen.y())
        .arg(screen.width())
        .arg(screen.height());
}

std::optional<QRect> frameFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QRect centredIn(const QRect &frame, const QRect &area)
{
    QRect centred = frame;
    centred.moveCenter(area.center());
    return centred;
}

OvaneMainWindow::OvaneMainWindow(QWidget *parent) : ZUNOWindow(parent)
{
    resize(DefaultSize);
}

void OvaneMainWindow::center()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(centredIn(frameGeometry(), screen->availableGeometry()).topLeft());
}

bool OvaneMainWindow::setFrameAutosave(const QString &savedFrame, std::function<void(const QString &)> save)
{
    m_saveFrame = std::move(save);
    const std::optional<QRect> frame = frameFromText(savedFrame);
    if (!frame || !QGuiApplication::screenAt(frame->center()))
        return false;
    setGeometry(*frame);
    return true;
}

void OvaneMainWindow::resizeEvent(QResizeEvent *event)
{
    emit windowWillResize();
    ZUNOWindow::resizeEvent(event);
    saveFrame();
}

void OvaneMainWindow::moveEvent(QMoveEvent *event)
{
    ZUNOWindow::moveEvent(event);
    saveFrame();
}

void OvaneMainWindow::saveFrame()
{
    // Only the frame the user sees: a hidden window's geometry is not yet its own.
    if (!m_saveFrame || !isVisible())
        return;
    const QScreen *screen = this->screen();
    m_saveFrame(windowFrameText(geometry(), screen ? screen->availableGeometry() : QRect()));
}

} // namespace ovane
