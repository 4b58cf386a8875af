#include "messages/notifier/ArgumentParser.h"
#include "messages/notifier/Notification.h"
#include "testing/ManualClock.h"

#include <gtest/gtest.h>

using notivo::ArgumentParser;
using notivo::Notification;

namespace {

struct ParseCase {
    const char *name;
    QStringList arguments; // after the program's path
    QVariantMap options;
};

const QVariantMap kEncoded{{"encoded", true}};

QVariantMap with(QVariantMap options, const QVariantMap &more)
{
    options.insert(more);
    return options;
}

} // namespace

TEST(ArgumentParser, Table)
{
    const std::vector<ParseCase> cases = {
        {"capitals", {"-MESSAGE", "hi"}, {{"message", "hi"}}},
        {"twice, the later wins", {"-message", "one", "-message", "two"}, {{"message", "two"}}},
        {"key as the last argument", {"-title", "t", "-message"}, {{"title", "t"}}},
        {"encoded after the message",
         {"-message", "a%20b%C3%A9", "-encoded"},
         with(kEncoded, {{"message", "a bé"}})},
        {"not hexadecimal", {"-message", "%zz", "-encoded"}, kEncoded},
        {"not UTF-8", {"-message", "%C3%28", "-encoded"}, kEncoded},
        {"cut short", {"-encoded", "-message", "100%", "-title", "%4"}, kEncoded},
        {"a value that does not decode removes an earlier one",
         {"-message", "ok", "-message", "%zz", "-ENCODED"},
         kEncoded},
        {"without -encoded nothing is decoded", {"-message", "%zz%20"}, {{"message", "%zz%20"}}},
        {"alert anywhere", {"-message", "m", "-OvaneAlert"}, {{"message", "m"}, {"ovanealert", true}}},
        {"values beginning with a dash",
         {"-message", "-title", "-title", "-subtitle", "-deliverydelay", "-5"},
         {{"message", "-title"},
          {"title", "-subtitle"},
          {"subtitle", "-deliverydelay"},
          {"deliverydelay", "-5"}}},
        {"a switch as a value still counts",
         {"-message", "-ovanealert"},
         {{"message", "-ovanealert"}, {"ovanealert", true}}},
        {"every key",
         {"-entityid", "12", "-entitytype", "policy", "-messageid", "7", "-deliverydelay", "60"},
         {{"entityid", "12"}, {"entitytype", "policy"}, {"messageid", "7"}, {"deliverydelay", "60"}}},
        {"unknown and bare words", {"-colour", "red", "message", "x", "--message", "y"}, {}},
    };
    for (const ParseCase &test : cases)
        EXPECT_EQ(ArgumentParser::parse(QStringList{"/usr/local/bin/Notivo"} + test.arguments), test.options)
            << test.name;
}

TEST(Notification, FromOptions)
{
    zuno::testing::ManualClock clock;
    const Notification plain = Notification::notificationFromUserOptions({{"message", "hi"}});
    EXPECT_EQ(plain.notification().title, "Management Notification");
    EXPECT_TRUE(plain.notification().subtitle.isNull());
    EXPECT_EQ(plain.notification().informativeText, "hi");
    EXPECT_FALSE(plain.notification().deliveryDate.isValid());
    EXPECT_TRUE(plain.notification().userInfo.isEmpty());

    const Notification full = Notification::notificationFromUserOptions({{"message", "m"},
                                                                         {"title", ""},
                                                                         {"subtitle", "s"},
                                                                         {"entityid", "12"},
                                                                         {"entitytype", "policy"},
                                                                         {"messageid", "7"},
                                                                         {"ovanealert", true},
                                                                         {"encoded", true},
                                                                         {"deliverydelay", " 60 seconds"}});
    EXPECT_EQ(full.notification().title, "");
    EXPECT_EQ(full.notification().subtitle, "s");
    EXPECT_EQ(full.notification().deliveryDate, clock.now().addSecs(60));
    EXPECT_EQ(full.notification().userInfo,
              QVariantMap(
                  {{"entityid", "12"}, {"entitytype", "policy"}, {"messageid", "7"}, {"ovanealert", true}}));
}

TEST(Notification, DeliveryDateFromTheDelaysLeadingInteger)
{
    zuno::testing::ManualClock clock;
    const QDateTime now = clock.now();
    const auto dateFor = [](const QString &delay) {
        return Notification::notificationFromUserOptions({{"message", "m"}, {"deliverydelay", delay}})
            .notification()
            .deliveryDate;
    };
    EXPECT_EQ(dateFor("2"), now.addSecs(2));
    EXPECT_EQ(dateFor("-30"), now.addSecs(-30));
    EXPECT_EQ(dateFor("soon"), now);
    const QDateTime far = dateFor("99999999999999999999999");
    EXPECT_TRUE(far.isValid());
    EXPECT_GT(far, now.addYears(900));
}
