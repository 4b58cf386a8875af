#pragma once
// Relative dates in a pop-up (today, a week ago, ... or the same one to four years ahead)
// and a date picker set from the chosen row. Each row's tag is its item data; the rows with
// future options are indented under their heading, which is itself selectable with the tag
// of the "Today" row below it. Titles are looked up by their English text. Main thread only.

class QComboBox;
class QDateTimeEdit;
class QString;

namespace zuno::core {

class ZUNODateOptions {
public:
    // The tags of rows with a meaning of their own: "Blank" sets 1970-01-01 00:00:00 UTC; a
    // separator's tag changes nothing, as does any tag above the last future row.
    static constexpr int BlankTag = 5;
    static constexpr int SeparatorTag = 26;

    ZUNODateOptions() = delete;

    // Replaces the pop-up's rows by the relative dates, with or without the future groups,
    // and gives the pop-up an item delegate of its own that shows a row's leading tab as an
    // indent.
    static void addDateOptionsToPopUp(QComboBox *popUp, bool useFutureOptions);
    // Adds a row with title and tag; SeparatorTag adds a separator.
    static void addMenuItemTitle(const QString &title, int tag, QComboBox *popUp);

    // Sets the picker to now, then to the date of the pop-up's selected row.
    static void processDate(QDateTimeEdit *picker, QComboBox *popUp);
    // The day of the row: now, 7 or 14 days ago, or midnight one or two calendar months
    // ago (the day counted on from the first of that month), or the blank date.
    static void adjustMonthDayValuesForDate(QDateTimeEdit *picker, int tag);
    // For the future rows: the picker's day one to four calendar years on, at midnight.
    static void adjustYearValueForDate(QDateTimeEdit *picker, int tag);
};

} // namespace zuno::core
