#pragma once
// A main window that hands three key combinations to callbacks before any of its widgets
// sees them. Ctrl stands for the Command key and Meta for Control; only Shift, Ctrl and Meta
// count, so Alt may be held as well:
//   Ctrl+Shift+[ (also "{", which Shift+[ gives on common layouts)  controlLeftBracketSelector
//   Ctrl+Shift+] (also "}")                                          controlRightBracketSelector
//   Ctrl+Backspace or Ctrl+Delete                                    commandDeleteSelector
// A handled key goes no further. Without its callback, a combination reaches the widgets as
// usual. The callbacks keep whatever object they call alive.

#include <QMainWindow>
#include <functional>

namespace zuno::core {

class ZUNOWindow : public QMainWindow {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    explicit ZUNOWindow(QWidget *parent = nullptr);

    Action controlLeftBracketSelector() const { return m_controlLeftBracketSelector; }
    void setControlLeftBracketSelector(Action action) { m_controlLeftBracketSelector = std::move(action); }
    Action controlRightBracketSelector() const { return m_controlRightBracketSelector; }
    void setControlRightBracketSelector(Action action) { m_controlRightBracketSelector = std::move(action); }
    Action commandDeleteSelector() const { return m_commandDeleteSelector; }
    void setCommandDeleteSelector(Action action) { m_commandDeleteSelector = std::move(action); }

protected:
    // Sees the key presses of every widget of the window before the widget does.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The callback for a key press, or none.
    const Action *actionForKey(int key, Qt::KeyboardModifiers modifiers) const;

    Action m_controlLeftBracketSelector;
    Action m_controlRightBracketSelector;
    Action m_commandDeleteSelector;
};

} // namespace zuno::core
