#pragma once
// A date picker for fields whose date may be "blank": the picker always holds a date, and a
// date before 1972-03-03 00:00 local time stands for none and is drawn invisibly. It shows
// "yyyy-MM-dd HH:mm:ss"; its text colour follows its enabled state. The colour helpers serve
// any QDateTimeEdit. Main thread only.

#include <QColor>
#include <QDateTimeEdit>

namespace zuno::core {

class ZUNODatePickerCell : public QDateTimeEdit {
    Q_OBJECT

public:
    explicit ZUNODatePickerCell(QWidget *parent = nullptr);

    // 1972-03-03 00:00 local time: earlier dates stand for no date.
    static QDateTime blankDateCutoff();
    static bool isBlankDate(const QDateTime &date);
    bool isBlankDate() const { return isBlankDate(dateTime()); }

    // Enables or disables the picker, then colours its text: clear for a blank date, the
    // control text colour when enabled, the secondary colour when disabled. Call it through
    // this class: QWidget::setEnabled leaves the colour as it is.
    void setEnabled(bool enabled);

    // The colour of a picker's text, in every state of the picker.
    static QColor textColor(const QDateTimeEdit *picker);
    static void setTextColor(QDateTimeEdit *picker, const QColor &color);
    static QColor clearColor() { return Qt::transparent; }
    // The palette's normal text colour, and its colour for disabled text.
    static QColor controlTextColor(const QWidget *picker);
    static QColor secondaryTextColor(const QWidget *picker);
    // Sets a picker's value in the picker's own time spec.
    static void setPickerValue(QDateTimeEdit *picker, const QDateTime &value);
};

} // namespace zuno::core
