/*
 * Builds a black window of two layers: a label for the large image that fills it, and above that a
 * content widget of fixed size, laid out from the full-screen resource. A resize stretches the
 * first and only moves the second. Key presses are offered to the installed handler, and those it
 * does not take go to QWidget.
 */
#include "messages/helper/FullScreenWindow.h"

#include "messages/helper/ResourceLayout.h"

#include <QKeyEvent>
#include <QLabel>

namespace zuno::helper {

namespace {

QLabel *whiteLabel(QWidget *parent, int pointSize, bool bold)
{
    auto *label = new QLabel(parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    // Markup in the text is shown as typed: "<b>" appears as three characters.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Members are initialized in the order the header declares them, so m_content must stay declared
// before the labels that take it as their parent.
FullScreenWindow::FullScreenWindow()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
      m_largeImageView(new QLabel(this)), m_content(new QWidget(this)),
      m_head(whiteLabel(m_content, 24, true)), m_desc(whiteLabel(m_content, 16, false)),
      m_image(new QLabel(m_content))
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    m_largeImageView->setAlignment(Qt::AlignCenter);
    m_desc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_image->setAlignment(Qt::AlignCenter);

    const ResourceLayout &layout = resourceLayout(WindowResource::FullScreen);
    // Resource frames count y upwards from the bottom edge, so each conversion needs the height of
    // the window they lie in.
    const float height = layout.window.height;
    m_content->setFixedSize(layout.window.toQt(height).size());
    m_head->setGeometry(layout.heading.toQt(height));
    m_desc->setGeometry(layout.description.toQt(height));
    m_image->setGeometry(layout.image.toQt(height));
    resize(m_content->size());
}

void FullScreenWindow::keyPressEvent(QKeyEvent *event)
{
    if (m_keyDown && m_keyDown(*event))
        return;
    QWidget::keyPressEvent(event);
}

// The large image grows with the window; the content stays in its middle.
void FullScreenWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_largeImageView->setGeometry(rect());
    QRect content(QPoint(), m_content->size());
    content.moveCenter(rect().center());
    m_content->move(content.topLeft());
}

} // namespace zuno::helper
