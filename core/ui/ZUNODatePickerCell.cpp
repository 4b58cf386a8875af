#include "core/ui/ZUNODatePickerCell.h"

#include <QApplication>

namespace zuno::core {

ZUNODatePickerCell::ZUNODatePickerCell(QWidget *parent) : QDateTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime ZUNODatePickerCell::blankDateCutoff()
{
    return QDateTime(QDate(1972, 3, 3), QTime(0, 0));
}

bool ZUNODatePickerCell::isBlankDate(const QDateTime &date)
{
    return date < blankDateCutoff();
}

void ZUNODatePickerCell::setEnabled(bool enabled)
{
    QDateTimeEdit::setEnabled(enabled);
    if (isBlankDate())
        setTextColor(this, clearColor());
    else
        setTextColor(this, enabled ? controlTextColor(this) : secondaryTextColor(this));
}

QColor ZUNODatePickerCell::textColor(const QDateTimeEdit *picker)
{
    return picker->palette().color(QPalette::Active, QPalette::Text);
}

void ZUNODatePickerCell::setTextColor(QDateTimeEdit *picker, const QColor &color)
{
    QPalette palette = picker->palette();
    // Every colour group, so that a disabled picker shows it too.
    palette.setColor(QPalette::Text, color);
    picker->setPalette(palette);
}

QColor ZUNODatePickerCell::controlTextColor(const QWidget *picker)
{
    return QApplication::palette(picker).color(QPalette::Active, QPalette::Text);
}

QColor ZUNODatePickerCell::secondaryTextColor(const QWidget *picker)
{
    return QApplication::palette(picker).color(QPalette::Disabled, QPalette::Text);
}

void ZUNODatePickerCell::setPickerValue(QDateTimeEdit *picker, const QDateTime &value)
{
    picker->setDateTime(value.toTimeSpec(picker->timeSpec()));
}

} // namespace zuno::core
