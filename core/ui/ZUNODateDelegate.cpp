#include "core/ui/ZUNODateDelegate.h"

#include "core/ui/ZUNODatePickerCell.h"
#include "platform/Clock.h"

namespace zuno::core {

bool ZUNODateDelegate::isDateBlank(const QDateTime &date)
{
    return date.toSecsSinceEpoch() < 172800;
}

void ZUNODateDelegate::dateChanged(QDateTimeEdit *picker)
{
    if (isDateBlank(picker->dateTime())) {
        ZUNODatePickerCell::setTextColor(picker, ZUNODatePickerCell::clearColor());
        return;
    }
    const bool wasBlank = ZUNODatePickerCell::textColor(picker).alpha() == 0;
    if (wasBlank && ZUNODatePickerCell::isBlankDate(picker->dateTime()))
        ZUNODatePickerCell::setPickerValue(picker, platform::Clock::instance().now());
    ZUNODatePickerCell::setTextColor(picker, ZUNODatePickerCell::controlTextColor(picker));
}

} // namespace zuno::core
