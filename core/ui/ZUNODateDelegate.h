#pragma once
// Hides a date picker's text while its value is blank and shows it again once the value
// moves on: a user who starts editing a blank field sees today's date instead of one in
// 1970, while dates entered later between the two blank cut-offs are kept.

#include <QDateTime>
#include <QPointer>

class QDateTimeEdit;

namespace zuno::core {

class ZUNODatePickerCell;

class ZUNODateDelegate {
public:
    // Less than two days after 1970-01-01 00:00:00 UTC.
    static bool isDateBlank(const QDateTime &date);

    // The picker's value changed: a blank value gets clear text; otherwise a picker whose
    // text was clear and whose value lies before 1972-03-03 moves to now, and its text gets
    // the normal text colour.
    void dateChanged(QDateTimeEdit *picker);

    // A cell for the host's own use (not owned); the delegate never reads it.
    ZUNODatePickerCell *dateCell() const { return m_dateCell; }
    void setDateCell(ZUNODatePickerCell *cell) { m_dateCell = cell; }

private:
    QPointer<ZUNODatePickerCell> m_dateCell;
};

} // namespace zuno::core
