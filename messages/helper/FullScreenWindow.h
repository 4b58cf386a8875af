#pragma once
// One screen's full-screen window: borderless, black, above every other window, with the
// resource's content (image, heading, description) in its middle and the large image
// behind it. Its keys go to the controller first.

#include <QWidget>
#include <functional>

class QKeyEvent;
class QLabel;

namespace zuno::helper {

class FullScreenWindow : public QWidget {
    Q_OBJECT
public:
    FullScreenWindow();

    QWidget *content() const { return m_content; }
    QLabel *head() const { return m_head; }
    QLabel *desc() const { return m_desc; }
    QLabel *image() const { return m_image; }
    QLabel *largeImageView() const { return m_largeImageView; }

    // Sees every key press first; a true answer means it was handled.
    void setKeyDown(std::function<bool(const QKeyEvent &)> keyDown) { m_keyDown = std::move(keyDown); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Behind the content, so made first.
    QLabel *m_largeImageView;
    QWidget *m_content;
    QLabel *m_head;
    QLabel *m_desc;
    QLabel *m_image;
    std::function<bool(const QKeyEvent &)> m_keyDown;
};

} // namespace zuno::helper
