#pragma once
// Bringing a message window to the user, ahead of the application the user works in.

class QWidget;

namespace zuno::helper {

// Shows window in front of every other and asks for it to become the active one (a window
// manager may refuse to take the focus from another application).
void showInFront(QWidget &window);

} // namespace zuno::helper
