#include "core/ui/ZUNOWindow.h"

#include <QApplication>
#include <QKeyEvent>

namespace zuno::core {

namespace {

constexpr Qt::KeyboardModifiers kMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier;

} // namespace

ZUNOWindow::ZUNOWindow(QWidget *parent) : QMainWindow(parent)
{
    // Key presses go to the focus widget first; the application's filter sees them before.
    qApp->installEventFilter(this);
}

bool ZUNOWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget *>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const Action *action = actionForKey(key->key(), key->modifiers());
    if (!action || !*action)
        return QMainWindow::eventFilter(watched, event);
    // A copy: the callback may replace itself or close the window.
    const Action run = *action;
    run();
    return true;
}

const ZUNOWindow::Action *ZUNOWindow::actionForKey(int key, Qt::KeyboardModifiers modifiers) const
{
    const Qt::KeyboardModifiers masked = modifiers & kMask;
    if (masked == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (key == Qt::Key_BracketLeft || key == Qt::Key_BraceLeft)
            return &m_controlLeftBracketSelector;
        if (key == Qt::Key_BracketRight || key == Qt::Key_BraceRight)
            return &m_controlRightBracketSelector;
    }
    if (masked == Qt::ControlModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete))
        return &m_commandDeleteSelector;
    return nullptr;
}

} // namespace zuno::core
