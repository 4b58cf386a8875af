#include "plugins/installer_pane/ZUNOSecureTextField.h"

#include <QKeyEvent>

namespace zuno::plugins {

ZUNOSecureTextField::ZUNOSecureTextField(QWidget *parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
}

void ZUNOSecureTextField::keyPressEvent(QKeyEvent *event)
{
    if (m_notify) {
        const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // The callable may change the pane (or leave it); the event is still handled as usual.
        m_notify(KeyInformation{quint64(event->modifiers().toInt()),
                                isReturn ? QStringLiteral("\r") : event->text(), event->isAutoRepeat()});
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace zuno::plugins
