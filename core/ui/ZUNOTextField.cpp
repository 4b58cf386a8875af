/*
 * Keeps a line edit's text colour in step with its enabled state by rewriting its palette at each
 * change of that state. The colour setters only store their value, so a new colour shows from the
 * next such change.
 */
#include "core/ui/ZUNOTextField.h"

#include <QApplication>
#include <QEvent>

namespace zuno::core {

namespace {

QColor defaultEnabledColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Text);
}

QColor defaultDisabledColor()
{
    return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

} // namespace

ZUNOTextField::ZUNOTextField(QWidget *parent)
    : QLineEdit(parent), m_enabledColor(defaultEnabledColor()), m_disabledColor(defaultDisabledColor())
{
}

void ZUNOTextField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // setPalette() raises a change event of its own, of another type, which this test lets pass
    // without a loop.
    if (event->type() == QEvent::EnabledChange)
        applyTextColor();
}

void ZUNOTextField::applyTextColor()
{
    // The default is read from the application palette at this moment and then stored.
    if (!m_enabledColor.isValid())
        m_enabledColor = defaultEnabledColor();
    if (!m_disabledColor.isValid())
        m_disabledColor = defaultDisabledColor();
    // Every colour group gets it, so that Qt's own greying of disabled text does not win.
    QPalette colors = palette();
    colors.setColor(QPalette::Text, isEnabled() ? m_enabledColor : m_disabledColor);
    setPalette(colors);
}

} // namespace zuno::core
