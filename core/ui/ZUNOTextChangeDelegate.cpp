/*
 * Connects the textEdited signal of each watched field to one shared callback.
 */
#include "core/ui/ZUNOTextChangeDelegate.h"

namespace zuno::core {

ZUNOTextChangeDelegate::ZUNOTextChangeDelegate(QObject *parent) : QObject(parent) {}

void ZUNOTextChangeDelegate::watch(QLineEdit *field)
{
    // The connection ends when either the field or this object is destroyed, so the captured
    // pointers do not outlive it.
    connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
}

void ZUNOTextChangeDelegate::controlTextDidChange(QLineEdit *control)
{
    if (m_notifyTextChanged)
        m_notifyTextChanged(control);
}

} // namespace zuno::core
