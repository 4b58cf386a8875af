#include "core/ui/ZUNODateOptions.h"

#include "core/ui/ZUNODatePickerCell.h"
#include "platform/Clock.h"
#include "platform/Localized.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <optional>

namespace zuno::core {

namespace {

const char *const kPastTitles[] = {"Today", "One Week Ago", "Two Weeks Ago", "One Month Ago",
                                   "Two Months Ago"};
const char *const kFutureHeadings[] = {"One year from", "Two years from", "Three years from",
                                       "Four years from"};
constexpr int kPastRows = 5;
constexpr int kFirstFutureTag = 6;
constexpr int kLastFutureTag = 25;

bool isFutureTag(int tag)
{
    return tag >= kFirstFutureTag && tag <= kLastFutureTag;
}

// The past row (0 "Today" ... 4 "Two Months Ago") that a tag stands for, -1 for none.
int pastRow(int tag)
{
    if (tag >= 0 && tag < kPastRows)
        return tag;
    return isFutureTag(tag) ? (tag - kFirstFutureTag) % kPastRows : -1;
}

int yearsAhead(int tag)
{
    return isFutureTag(tag) ? (tag - kFirstFutureTag) / kPastRows + 1 : 0;
}

// The calendar's day: a month below 1 is carried into the years before, and a day beyond
// the month's end is counted on from its first (February 31 is March 3 or 2).
QDate calendarDate(int year, int month, int day)
{
    while (month < 1) {
        month += 12;
        --year;
    }
    return QDate(year, month, 1).addDays(day - 1);
}

QDateTime midnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

// The value of the month-and-day step for tag; none for a tag that changes nothing.
std::optional<QDateTime> monthDayValue(int tag)
{
    if (tag == ZUNODateOptions::BlankTag)
        return QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const int row = pastRow(tag);
    if (row < 0)
        return std::nullopt;
    const QDateTime now = platform::Clock::instance().now().toLocalTime();
    // Today, one week and two weeks ago, counted in seconds.
    if (row <= 2)
        return now.addSecs(-7 * 86400 * row);
    // One and two calendar months ago, at midnight.
    const QDate today = now.date();
    return midnight(calendarDate(today.year(), today.month() - (row - 2), today.day()));
}

// Draws the rows as an item view does, where a leading tab indents the text (the menu look
// of a combo box reads a tab as the start of a shortcut column), and separators as a line.
class DateOptionsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!isSeparator(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const int y = option.rect.center().y();
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.left() + 4, y, option.rect.right() - 4, y);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return isSeparator(index) ? QSize(0, 7) : QStyledItemDelegate::sizeHint(option, index);
    }

private:
    static bool isSeparator(const QModelIndex &index)
    {
        return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    }
};

void addPastRows(QComboBox *popUp, const QString &prefix, int firstTag)
{
    for (int row = 0; row < kPastRows; ++row)
        ZUNODateOptions::addMenuItemTitle(prefix + platform::localized(QString::fromLatin1(kPastTitles[row])),
                                          firstTag + row, popUp);
}

} // namespace

void ZUNODateOptions::addDateOptionsToPopUp(QComboBox *popUp, bool useFutureOptions)
{
    popUp->clear();
    if (!dynamic_cast<DateOptionsDelegate *>(popUp->itemDelegate()))
        popUp->setItemDelegate(new DateOptionsDelegate(popUp));
    if (!useFutureOptions) {
        addPastRows(popUp, QString(), 0);
    } else {
        int firstTag = kFirstFutureTag;
        for (const char *heading : kFutureHeadings) {
            addMenuItemTitle(platform::localized(QString::fromLatin1(heading)), firstTag, popUp);
            addPastRows(popUp, QStringLiteral("\t"), firstTag);
            addMenuItemTitle(QString(), SeparatorTag, popUp);
            firstTag += kPastRows;
        }
    }
    addMenuItemTitle(platform::localized(QStringLiteral("Blank")), BlankTag, popUp);
}

void ZUNODateOptions::addMenuItemTitle(const QString &title, int tag, QComboBox *popUp)
{
    if (tag != SeparatorTag) {
        popUp->addItem(title, tag);
        return;
    }
    popUp->insertSeparator(popUp->count());
    popUp->setItemData(popUp->count() - 1, tag);
}

void ZUNODateOptions::processDate(QDateTimeEdit *picker, QComboBox *popUp)
{
    ZUNODatePickerCell::setPickerValue(picker, platform::Clock::instance().now());
    const int tag = popUp->currentData().toInt();
    adjustMonthDayValuesForDate(picker, tag);
    adjustYearValueForDate(picker, tag);
}

void ZUNODateOptions::adjustMonthDayValuesForDate(QDateTimeEdit *picker, int tag)
{
    if (const auto value = monthDayValue(tag))
        ZUNODatePickerCell::setPickerValue(picker, *value);
}

void ZUNODateOptions::adjustYearValueForDate(QDateTimeEdit *picker, int tag)
{
    const int years = yearsAhead(tag);
    if (years == 0)
        return;
    const QDate day = picker->dateTime().toLocalTime().date();
    ZUNODatePickerCell::setPickerValue(picker,
                                       midnight(calendarDate(day.year() + years, day.month(), day.day())));
}

} // namespace zuno::core
