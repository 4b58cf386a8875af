#include "messages/helper/MessageWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace zuno::helper {

namespace {

Qt::WindowFlags flagsFor(WindowResource resource)
{
    Qt::WindowFlags flags = Qt::Tool;
    if (resource == WindowResource::HUD_NE)
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    return flags;
}

// The heads-up panel's dark, translucent look.
void darken(QWidget &window)
{
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Button, QColor(70, 70, 70));
    palette.setColor(QPalette::Base, QColor(50, 50, 50));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setWindowOpacity(0.92);
}

QFont sized(const QFont &base, int pointSize, bool bold)
{
    QFont font = base;
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

MessageWindow::MessageWindow(WindowResource resource, QWidget *parent)
    : QWidget(parent, flagsFor(resource)), m_resource(resource), m_textHeader(new QLabel(this)),
      m_textField(new QLabel(this)), m_imageField(new QLabel(this)), m_button1(new QPushButton(this)),
      m_button2(new QPushButton(this)), m_delayOptionsBox(new QComboBox(this)),
      m_timeoutCounter(new QLabel(this)), m_progressBar(new QProgressBar(this))
{
    if (resource != WindowResource::Utility)
        darken(*this);
    m_textHeader->setFont(sized(font(), 13, true));
    m_textField->setWordWrap(true);
    m_textField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textField->setTextFormat(Qt::PlainText);
    m_textHeader->setTextFormat(Qt::PlainText);
    m_timeoutCounter->setTextFormat(Qt::PlainText);
    m_timeoutCounter->setFont(sized(font(), 10, false));
    m_imageField->setAlignment(Qt::AlignCenter);
    m_progressBar->setTextVisible(false);
    applyLayout(resourceLayout(resource));
}

void MessageWindow::applyLayout(const ResourceLayout &layout)
{
    m_layout = layout;
    const float height = layout.window.height;
    setFixedSize(layout.window.toQt(height).size());
    m_textHeader->setGeometry(layout.heading.toQt(height));
    m_textField->setGeometry(layout.description.toQt(height));
    m_imageField->setGeometry(layout.image.toQt(height));
    m_timeoutCounter->setGeometry(layout.countdown.toQt(height));
    m_delayOptionsBox->setGeometry(layout.delayPopup.toQt(height));
    m_progressBar->setGeometry(layout.progressBar.toQt(height));
    m_button1->setGeometry(layout.button1.toQt(height));
    m_button2->setGeometry(layout.button2.toQt(height));
}

void MessageWindow::setKeyButtons(int returnButton, int escapeButton)
{
    m_returnButton = returnButton;
    m_escapeButton = escapeButton;
}

// Return and Escape reach the window when the focused control does not take them (a button
// takes only Space, the closed popup neither); the open popup's list takes both itself.
void MessageWindow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const int tag = key == Qt::Key_Return || key == Qt::Key_Enter ? m_returnButton
                    : key == Qt::Key_Escape                       ? m_escapeButton
                                                                  : 0;
    QPushButton *pressed = tag == 0 ? nullptr : button(tag);
    if (!pressed || !pressed->isEnabled() || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    pressed->animateClick();
}

void MessageWindow::closeEvent(QCloseEvent *event)
{
    if (m_resource == WindowResource::HUD_NE) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_willClose)
        m_willClose();
}

} // namespace zuno::helper
