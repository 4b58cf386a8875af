#include "agent/PolicyRun.h"

#include <gtest/gtest.h>

using zuno::agent::PolicyRun;

TEST(PolicyRun, TheServersUserNameBecomesAnArgumentOnlyAsAPlainName)
{
    const struct {
        QString server;
        QString argument;
    } cases[] = {
        {"user1", "user1"},
        {"user1\n", "user1"},
        {" first.last_2@corp-example.com ", "first.last_2@corp-example.com"},
        {"-target", ""},
        {"--help", ""},
        {"a b", ""},
        {"user1\nuser2", ""},
        {"a;b", ""},
        {"", ""},
        {QString(), ""},
        {QString(256, 'a'), QString(256, 'a')},
        {QString(257, 'a'), ""},
    };
    for (const auto &c : cases) {
        const QString argument = PolicyRun::userArgument(c.server);
        EXPECT_EQ(argument, c.argument) << c.server.toStdString();
        EXPECT_FALSE(argument.isNull()) << "the argument after -username is always there";
    }
    EXPECT_EQ(PolicyRun::commandLine(12, "user1"),
              QStringList({"/usr/local/zuno/bin/zuno", "policy", "-id", "12", "-showSteps", "-username",
                           "user1", "-ovaneOnly", "-forceNoKesmar"}));
}
