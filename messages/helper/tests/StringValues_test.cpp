/*
 * Checks with one table how a text turns into a 64-bit integer, an int and a truth value.
 */
#include "platform/StringValues.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zuno::platform;

TEST(StringValues, LeadingNumbersAndTruth)
{
    // Leading white space and anything after the digits are skipped; a text without a leading
    // number gives 0. A number beyond a type's range stops at its limit: 99999999999 fits 64 bits
    // but becomes the largest int. YES and true count as true although their number is 0.
    const struct {
        QString text;
        qint64 integer;
        int integer32;
        bool boolean;
    } cases[] = {
        {"60,", 60, 60, true},
        {"  \n 42 apples", 42, 42, true},
        {"+7", 7, 7, true},
        {"-300", -300, -300, true},
        {"", 0, 0, false},
        {"abc", 0, 0, false},
        {"0010", 10, 10, true},
        {"0", 0, 0, false},
        {"YES", 0, 0, true},
        {"yes", 0, 0, true},
        {"true", 0, 0, true},
        {"NO", 0, 0, false},
        {"false", 0, 0, false},
        {"99999999999", 99999999999, std::numeric_limits<int>::max(), true},
        {"-99999999999999999999", std::numeric_limits<qint64>::min(), std::numeric_limits<int>::min(), true},
        {"9223372036854775807", std::numeric_limits<qint64>::max(), std::numeric_limits<int>::max(), true},
        {"9223372036854775808", std::numeric_limits<qint64>::max(), std::numeric_limits<int>::max(), true},
    };
    for (const auto &c : cases) {
        const std::string name = c.text.toStdString();
        EXPECT_EQ(StringValues::integerValue(c.text), c.integer) << name;
        EXPECT_EQ(StringValues::intValue(c.text), c.integer32) << name;
        EXPECT_EQ(StringValues::boolValue(c.text), c.boolean) << name;
    }
}
