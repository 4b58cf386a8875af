#pragma once
// The heads-up and utility windows as their resources hold them: the controls the window
// controller fills (heading, description, image, two buttons with the tags 1 and 2, delay
// popup, countdown label, progress bar), each placed at an absolute frame. A heads-up
// window is dark and slightly translucent; the locked one has no close button and ignores
// every request to close.

#include "messages/helper/ResourceLayout.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace zuno::helper {

class MessageWindow : public QWidget {
    Q_OBJECT
public:
    explicit MessageWindow(WindowResource resource, QWidget *parent = nullptr);

    WindowResource resource() const { return m_resource; }
    QLabel *textHeader() const { return m_textHeader; }
    QLabel *textField() const { return m_textField; }
    QLabel *imageField() const { return m_imageField; }
    QPushButton *button(int tag) const { return tag == 1 ? m_button1 : m_button2; }
    QComboBox *delayOptionsBox() const { return m_delayOptionsBox; }
    QLabel *timeoutCounter() const { return m_timeoutCounter; }
    QProgressBar *progressBar() const { return m_progressBar; }

    // The frames in effect, the resource's until applyLayout.
    const ResourceLayout &layout() const { return m_layout; }
    // Places every control at its frame and gives the window its size.
    void applyLayout(const ResourceLayout &layout);

    // Called when the window is about to close (its close button, the window manager).
    void setWillClose(std::function<void()> willClose) { m_willClose = std::move(willClose); }

    // The buttons (tags 1 and 2, 0 for none) that Return (and the keypad's Enter) and Escape
    // press. The keys reach the window only when no open popup took them first; a focused
    // button takes Space itself.
    void setKeyButtons(int returnButton, int escapeButton);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    WindowResource m_resource;
    ResourceLayout m_layout;
    QLabel *m_textHeader;
    QLabel *m_textField;
    QLabel *m_imageField;
    QPushButton *m_button1;
    QPushButton *m_button2;
    QComboBox *m_delayOptionsBox;
    QLabel *m_timeoutCounter;
    QProgressBar *m_progressBar;
    std::function<void()> m_willClose;
    int m_returnButton = 0;
    int m_escapeButton = 0;
};

} // namespace zuno::helper
