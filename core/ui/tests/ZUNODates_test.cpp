/*
 * Pins down how dates are parsed, offset from now, offered in a pop-up menu and treated as blank
 * in a picker, with the zone fixed to Europe/Berlin so that summer-time effects have known
 * answers. Tests that depend on now first create a ManualClock and measure their expected dates
 * from its time. In the menu tests, processDate turns the tag of the selected row into the
 * picker's date. The blank tests rest on two cut-offs, one in ZUNODateDelegate and a later one in
 * ZUNODatePickerCell.
 */
#include "core/ZUNOExtension.h"
#include "core/ui/ZUNODateDelegate.h"
#include "core/ui/ZUNODateOptions.h"
#include "core/ui/ZUNODatePickerCell.h"
#include "core/ui/tests/UiPrinters.h"
#include "testing/ManualClock.h"

#include <QComboBox>
#include <QTimeZone>
#include <climits>
#include <gtest/gtest.h>

using namespace zuno::core;
using zuno::testing::ManualClock;

// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the global
// namespace beside QDateTime. ISODate carries no milliseconds: dates that differ only there
// compare unequal yet print alike.
void PrintTo(const QDateTime &date, std::ostream *os)
{
    *os << (date.isNull() ? std::string("null") : date.toString(Qt::ISODate).toStdString());
}

namespace {

// Local time of the pinned zone (the CTest environment sets TZ).
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

class LocalTime : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a wrong zone gives this one
    // message instead of many shifted hours.
    void SetUp() override
    {
        ASSERT_EQ(QTimeZone::systemTimeZoneId(), "Europe/Berlin")
            << "run through ctest, which sets TZ=Europe/Berlin";
    }
};

using ZUNOExtensionDates = LocalTime;
using ZUNODateOptionsMenu = LocalTime;
using ZUNODateBlanks = LocalTime;

struct Row {
    QString title;
    int tag;
    bool operator==(const Row &) const = default;
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << '"' << row.title.toStdString() << "\" " << row.tag;
}

std::vector<Row> rowsOf(const QComboBox &popUp)
{
    std::vector<Row> rows;
    for (int i = 0; i < popUp.count(); ++i) {
        // QComboBox marks its separators through this role. Their tag is still read from the item,
        // and an item without data would read as tag 0.
        const bool separator = popUp.itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator";
        rows.push_back({separator ? QStringLiteral("---") : popUp.itemText(i), popUp.itemData(i).toInt()});
    }
    return rows;
}

// A future group: its heading, then the past rows indented, then a separator.
std::vector<Row> futureGroup(const QString &heading, int tag)
{
    // The heading shares its tag with Today, so seven rows use five tags of their own: heading tag
    // 6 covers 6 to 10. Separators carry 26, one past the last group's 21 + 4.
    return {{heading, tag},
            {"\tToday", tag},
            {"\tOne Week Ago", tag + 1},
            {"\tTwo Weeks Ago", tag + 2},
            {"\tOne Month Ago", tag + 3},
            {"\tTwo Months Ago", tag + 4},
            {"---", 26}};
}

// A pop-up whose selected row has tag.
void selectTag(QComboBox &popUp, int tag)
{
    // findData gives -1 for a tag that no row has, and setCurrentIndex(-1) would clear the
    // selection, hence the check between them. Where rows share a tag, the first is selected.
    const int index = popUp.findData(tag);
    ASSERT_GE(index, 0) << "no row with tag " << tag;
    popUp.setCurrentIndex(index);
}

} // namespace

TEST_F(ZUNOExtensionDates, ApiStringIsTheWholeTextInItsOneFormat)
{
    EXPECT_EQ(ZUNOExtension::zunoDateWithApiString("2014-03-31 12:34:56"), local(2014, 3, 31, 12, 34, 56));
    EXPECT_EQ(ZUNOExtension::zunoDateWithApiString("2014-03-31 12:34:56").toSecsSinceEpoch(), 1396262096)
        << "read as local (summer) time";
    // Apart from the empty text, these miss the format by a lacking time, a T, a trailing zone,
    // another order, or a day or hour that does not exist. isNull asks for more than an invalid
    // result: a bad day with a good time could be invalid without being null.
    for (const char *other : {"", "2014-03-31", "2014-03-31T12:34:56", "2014-03-31 12:34:56 CEST",
                              "31.03.2014 12:34:56", "2014-02-30 12:00:00", "2014-03-31 24:00:00"}) {
        const QDateTime date = ZUNOExtension::zunoDateWithApiString(QString::fromLatin1(other));
        EXPECT_TRUE(date.isNull()) << '"' << other << "\" gave " << ::testing::PrintToString(date);
    }
    EXPECT_TRUE(ZUNOExtension::zunoDateWithApiString(QString()).isNull());
}

TEST_F(ZUNOExtensionDates, FromNowCountsFromTheClockIn64Bits)
{
    // A UTC start keeps the arithmetic free of summer-time shifts. The results are local times, so
    // the two are compared as epoch seconds.
    const QDateTime start(QDate(2014, 3, 31), QTime(10, 0), Qt::UTC);
    ManualClock clock(start);
    struct Case {
        QDateTime (*fromNow)(int);
        int count;
        qint64 seconds;
    };
    // 24855 * 86400 = 2147472000 still lies below INT_MAX (2147483647); one more day does not. The
    // casts in the last two rows widen before multiplying, as the expected values would themselves
    // overflow an int.
    const Case cases[] = {
        {ZUNOExtension::zunoDateSecondsFromNow, 90, 90},
        {ZUNOExtension::zunoDateSecondsFromNow, INT_MIN, INT_MIN},
        {ZUNOExtension::zunoDateMinutesFromNow, -2, -120},
        {ZUNOExtension::zunoDateHoursFromNow, 5, 18000},
        {ZUNOExtension::zunoDateDaysFromNow, 1, 86400},
        // The last day count whose seconds fit in 32 bits, and the first beyond it.
        {ZUNOExtension::zunoDateDaysFromNow, 24855, 2147472000},
        {ZUNOExtension::zunoDateDaysFromNow, 24856, 2147558400},
        {ZUNOExtension::zunoDateDaysFromNow, -24856, -2147558400},
        {ZUNOExtension::zunoDateMinutesFromNow, INT_MAX, qint64(INT_MAX) * 60},
        {ZUNOExtension::zunoDateHoursFromNow, INT_MIN, qint64(INT_MIN) * 3600},
    };
    for (const Case &c : cases) {
        const QDateTime date = c.fromNow(c.count);
        EXPECT_EQ(date.toSecsSinceEpoch() - start.toSecsSinceEpoch(), c.seconds) << "count " << c.count;
        EXPECT_EQ(date.timeSpec(), Qt::LocalTime);
    }
}

TEST_F(ZUNODateOptionsMenu, RowsAndTagsWithAndWithoutFutureOptions)
{
    QComboBox popUp;
    // This row must be gone afterwards, because filling replaces the menu's contents. The second
    // call below, on a filled menu, relies on the same.
    popUp.addItem("left over", 99);
    ZUNODateOptions::addDateOptionsToPopUp(&popUp, false);
    const std::vector<Row> past = {{"Today", 0},         {"One Week Ago", 1},   {"Two Weeks Ago", 2},
                                   {"One Month Ago", 3}, {"Two Months Ago", 4}, {"Blank", 5}};
    EXPECT_EQ(rowsOf(popUp), past);

    ZUNODateOptions::addDateOptionsToPopUp(&popUp, true);
    std::vector<Row> future;
    // Group tags start at 6 and go up by five, since 5 belongs to Blank, which keeps its tag and
    // stays the last row in both menus.
    for (const auto &[heading, tag] : {std::pair{"One year from", 6},
                                       {"Two years from", 11},
                                       {"Three years from", 16},
                                       {"Four years from", 21}}) {
        const std::vector<Row> group = futureGroup(heading, tag);
        future.insert(future.end(), group.begin(), group.end());
    }
    future.push_back({"Blank", 5});
    EXPECT_EQ(rowsOf(popUp), future);
}

TEST_F(ZUNODateOptionsMenu, ProcessDateSetsTheRowsDate)
{
    struct Case {
        QDateTime now;
        int tag;
        QDateTime expected;
    };
    const QDateTime march31 = local(2014, 3, 31, 12, 34, 56); // the day after summer time began
    // Tags from 6 to 25 combine a year heading with a past row: 14 is 11 + 3, two years on from
    // One Month Ago. The month is settled before the years are added: February 31, 2014 becomes
    // March 3, 2014 and then March 3, 2016, whereas February 31 of the leap year 2016 would give
    // March 2. Tags 0 to 2 carry a time of day; the month rows and the future rows land on local
    // midnight.
    const Case cases[] = {
        {march31, 0, march31},
        // Seven and fourteen days of seconds: an hour earlier by the clock in winter time.
        {march31, 1, local(2014, 3, 24, 11, 34, 56)},
        {march31, 2, local(2014, 3, 17, 11, 34, 56)},
        // "February 31" is March 3.
        {march31, 3, local(2014, 3, 3)},
        {march31, 4, local(2014, 1, 31)},
        {march31, 5, QDateTime::fromSecsSinceEpoch(0, Qt::UTC)},
        {march31, 6, local(2015, 3, 31)},
        {march31, 7, local(2015, 3, 24)},
        {march31, 9, local(2015, 3, 3)},
        {march31, 14, local(2016, 3, 3)},
        {march31, 20, local(2017, 1, 31)},
        {march31, 22, local(2018, 3, 24)},
        {march31, 25, local(2018, 1, 31)},
        // A separator and tags beyond the rows leave now.
        {march31, 26, march31},
        {march31, 40, march31},
        // A leap day one year on is March 1; four years on it is a leap day again.
        {local(2016, 2, 29, 10), 6, local(2017, 3, 1)},
        {local(2016, 2, 29, 10), 21, local(2020, 2, 29)},
        // January's months ago lie in the year before.
        {local(2014, 1, 15, 9), 3, local(2013, 12, 15)},
        {local(2014, 1, 15, 9), 4, local(2013, 11, 15)},
        {local(2014, 1, 15, 9), 15, local(2015, 11, 15)},
    };
    for (const Case &c : cases) {
        ManualClock clock(c.now);
        QComboBox popUp;
        popUp.addItem("row", c.tag);
        ZUNODatePickerCell picker;
        // No case expects this starting date, so a call that left the picker untouched would fail,
        // even for the tags that give now.
        picker.setDateTime(local(2000, 6, 15, 8));
        ZUNODateOptions::processDate(&picker, &popUp);
        EXPECT_EQ(picker.dateTime().toSecsSinceEpoch(), c.expected.toSecsSinceEpoch())
            << "tag " << c.tag << " on " << ::testing::PrintToString(c.now) << ": "
            << ::testing::PrintToString(picker.dateTime()) << " instead of "
            << ::testing::PrintToString(c.expected);
    }
}

TEST_F(ZUNODateOptionsMenu, ChoosingFromTheMenuOrItsSeparator)
{
    ManualClock clock(local(2014, 3, 31, 12, 34, 56));
    QComboBox popUp;
    ZUNODateOptions::addDateOptionsToPopUp(&popUp, true);
    ZUNODatePickerCell picker;

    // With seven rows per group, index 7 is the second heading and index 11 the fourth row after
    // it, which has tag 14.
    popUp.setCurrentIndex(11); // "Two years from" > "\tOne Month Ago"
    ZUNODateOptions::processDate(&picker, &popUp);
    EXPECT_EQ(picker.dateTime(), local(2016, 3, 3));

    popUp.setCurrentIndex(6); // the first separator
    ZUNODateOptions::processDate(&picker, &popUp);
    EXPECT_EQ(picker.dateTime(), local(2014, 3, 31, 12, 34, 56));

    selectTag(popUp, ZUNODateOptions::BlankTag);
    ZUNODateOptions::processDate(&picker, &popUp);
    EXPECT_EQ(picker.dateTime().toSecsSinceEpoch(), 0);
    EXPECT_TRUE(ZUNODateDelegate::isDateBlank(picker.dateTime()));
    EXPECT_TRUE(picker.isBlankDate());
}

TEST_F(ZUNODateBlanks, BothCutOffsAtTheirEdges)
{
    // Two days after the epoch, in UTC.
    EXPECT_TRUE(ZUNODateDelegate::isDateBlank(QDateTime::fromSecsSinceEpoch(172799, Qt::UTC)));
    EXPECT_FALSE(ZUNODateDelegate::isDateBlank(QDateTime::fromSecsSinceEpoch(172800, Qt::UTC)));
    // Berlin was one hour ahead of UTC in January 1970, so 01:00 local on January 3 is second
    // 172800, and the next line is one second short of it.
    EXPECT_FALSE(ZUNODateDelegate::isDateBlank(local(1970, 1, 3, 1)));
    EXPECT_TRUE(ZUNODateDelegate::isDateBlank(local(1970, 1, 3, 0, 59, 59)));

    // 1972-03-03 in local time: 23:30 UTC the day before is already that day here.
    EXPECT_TRUE(ZUNODatePickerCell::isBlankDate(local(1972, 3, 2, 23, 59, 59)));
    EXPECT_FALSE(ZUNODatePickerCell::isBlankDate(local(1972, 3, 3)));
    EXPECT_FALSE(ZUNODatePickerCell::isBlankDate(QDateTime(QDate(1972, 3, 2), QTime(23, 30), Qt::UTC)));
}

TEST_F(ZUNODateBlanks, DateChangedHidesBlankTextAndMovesAFreshEditToNow)
{
    ManualClock clock(local(2014, 3, 31, 12, 34, 56));
    ZUNODatePickerCell picker;
    ZUNODateDelegate delegate;
    const QColor normal = ZUNODatePickerCell::controlTextColor(&picker);

    picker.setDateTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    delegate.dateChanged(&picker);
    EXPECT_EQ(ZUNODatePickerCell::textColor(&picker).alpha(), 0);

    // The user starts editing the blank field: it shows today.
    picker.setDateTime(local(1970, 1, 5));
    // January 5, 1970 is past the delegate's two days but before the cell's limit in 1972. Coming
    // from hidden text, such a date is replaced by now. The 1971 date in the next step lies in the
    // same span, yet stays because the text is visible by then.
    delegate.dateChanged(&picker);
    EXPECT_EQ(picker.dateTime(), local(2014, 3, 31, 12, 34, 56));
    EXPECT_EQ(ZUNODatePickerCell::textColor(&picker), normal);

    // A date between the cut-offs entered into a shown field stays.
    picker.setDateTime(local(1971, 6, 1));
    delegate.dateChanged(&picker);
    EXPECT_EQ(picker.dateTime(), local(1971, 6, 1));
    EXPECT_EQ(ZUNODatePickerCell::textColor(&picker), normal);

    // Leaving the blank for a date after the cut-off keeps that date.
    ZUNODatePickerCell::setTextColor(&picker, ZUNODatePickerCell::clearColor());
    picker.setDateTime(local(1985, 7, 1));
    delegate.dateChanged(&picker);
    EXPECT_EQ(picker.dateTime(), local(1985, 7, 1));
    EXPECT_EQ(ZUNODatePickerCell::textColor(&picker), normal);
}

TEST_F(ZUNODateBlanks, SetEnabledColoursNormalAndBlankDates)
{
    ZUNODatePickerCell picker;
    const QColor control = ZUNODatePickerCell::controlTextColor(&picker);
    const QColor secondary = ZUNODatePickerCell::secondaryTextColor(&picker);
    ASSERT_NE(control, secondary);
    struct Case {
        QDateTime date;
        bool enabled;
        QColor expected;
    };
    // January 1, 1971 is blank by the cell's cut-off but not by the delegate's, so the last two
    // rows show which of them setEnabled goes by.
    const Case cases[] = {
        {local(2014, 3, 31), true, control},
        {local(2014, 3, 31), false, secondary},
        {local(1971, 1, 1), true, ZUNODatePickerCell::clearColor()},
        {local(1971, 1, 1), false, ZUNODatePickerCell::clearColor()},
    };
    for (const Case &c : cases) {
        picker.setDateTime(c.date);
        picker.setEnabled(c.enabled);
        EXPECT_EQ(picker.isEnabled(), c.enabled);
        EXPECT_EQ(ZUNODatePickerCell::textColor(&picker), c.expected)
            << ::testing::PrintToString(c.date) << (c.enabled ? " enabled" : " disabled");
        // Qt paints a disabled widget from the Disabled group, so a colour stored only for the
        // active group could pass the check above and still not be drawn.
        const QPalette::ColorGroup shown = c.enabled ? QPalette::Active : QPalette::Disabled;
        EXPECT_EQ(picker.palette().color(shown, QPalette::Text), c.expected) << "the colour drawn";
    }
}
