/*
 * Shows the window first, because its native handle, activated last, may not exist before that.
 */
#include "messages/helper/FrontWindow.h"

#include <QWidget>
#include <QWindow>

namespace zuno::helper {

void showInFront(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
    if (QWindow *handle = window.windowHandle())
        handle->requestActivate();
}

} // namespace zuno::helper
