#include "agent/InvalidSyntaxException.h"
#include "agent/tests/AgentTestKit.h"
#include "platform/ZUNOException.h"
#include "testing/Unprivileged.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;

namespace {

class Command : public testkit::AgentTest {};

// A verb that records its life and takes "-id" and "name" with a value.
class RecordingCommand : public ZBCommand {
public:
    QStringList optionsWithRequiredValues() const override { return {"-id", "name"}; }
    void validateOptions() override
    {
        events << "validateOptions";
        if (options().value("id") == "bad")
            throw InvalidSyntaxException("bad id");
    }
    int execute() override
    {
        events << "execute";
        return 7;
    }
    bool rootRequired() const override { return false; }
    QStringList events;

protected:
    void preInitialize() override { events << "preInitialize"; }
    void onInitialize() override { events << "onInitialize"; }
};

} // namespace

TEST_F(Command, ParsingSteps)
{
    const auto command = ZBCommand::create<RecordingCommand>({"zunoAgent"});
    for (const char *flag : {"-a", " -a ", "\t-a", "--", "-5a", "-verbose-", "- 5"})
        EXPECT_TRUE(command->isOptionFlag(flag)) << flag;
    for (const char *word : {"-5", "-1.5", "-.5", "-", " - ", "a", "", "5", "a-"})
        EXPECT_FALSE(command->isOptionFlag(word)) << word;

    const struct {
        const char *flag;
        const char *name;
    } names[] = {{"--verbose", "verbose"}, {"-verbose-", "verbose"}, {" -a-b- ", "a-b"}, {"---", ""}};
    for (const auto &c : names)
        EXPECT_EQ(command->cleanOptionFlag(c.flag), c.name) << c.flag;

    for (const char *flag : {"-target", "target", "-id", "id", "-name"})
        EXPECT_TRUE(command->doesArgRequireValue(flag)) << flag;
    for (const char *flag : {"--target", "-Target", "--id", "-other"})
        EXPECT_FALSE(command->doesArgRequireValue(flag)) << flag;
}

TEST_F(Command, RequiredValuesAndTheLifeOfACommand)
{
    const auto command = ZBCommand::create<RecordingCommand>(
        {"zunoAgent", "run", "-id", "-5x", "-name", "-n", "-flag", "---", "x"});
    EXPECT_EQ(command->options(), ZBCommand::Options({{"id", "-5x"}, {"name", "-n"}, {"flag", ""}}));
    EXPECT_EQ(command->validateAndExecute(), 7);
    EXPECT_EQ(command->events, QStringList({"preInitialize", "onInitialize", "validateOptions", "execute"}));

    const auto bad = ZBCommand::create<RecordingCommand>({"zunoAgent", "run", "-id", "bad"});
    EXPECT_THROW(bad->validateAndExecute(), InvalidSyntaxException);
    EXPECT_FALSE(bad->events.contains("execute"));
}

TEST_F(Command, TheFirstCommandSettlesTheProcessWideSettings)
{
    const auto first = ZBCommand::create<ZBCommand>(
        {"zunoAgent", "-target", "first/", "-overrideVRQ", "https://one", "-displayVRQTraffic"});
    const auto second =
        ZBCommand::create<ZBCommand>({"zunoAgent", "-verbose", "-overrideVRQ", "https://two"});
    const auto third = ZBCommand::create<ZBCommand>({"zunoAgent", "-target", "third"});
    EXPECT_FALSE(ZBCommand::verbose());
    EXPECT_EQ(ZBCommand::overrideVrqUrl(), "https://one/");
    EXPECT_EQ(first->target(), "first");
    EXPECT_EQ(second->target(), "first");
    EXPECT_EQ(third->target(), "third");
    EXPECT_EQ(ZBCommand::globalTarget(), "first");
    EXPECT_TRUE(ZBCommand::globalDisplayVrqTraffic());
    EXPECT_TRUE(third->displayVrqTraffic());
    EXPECT_EQ(first->argumentArray().size(), 6);
}

TEST_F(Command, ThePlainCommandHasNoWork)
{
    const auto command = ZBCommand::create<ZBCommand>({"zunoAgent"});
    EXPECT_TRUE(command->rootRequired());
    EXPECT_FALSE(command->hiddenVerb());
    EXPECT_FALSE(command->onlyHelp());
    EXPECT_EQ(command->hiddenHelp(), "");
    try {
        command->execute();
        ADD_FAILURE() << "execute returned";
    } catch (const ZUNOException &exception) {
        EXPECT_EQ(exception.name(), "Unsupported Operation");
        EXPECT_EQ(exception.reason(),
                  "An abstract method on the parent class was unexpectedly called. ZBCommand "
                  "should override the execute method to fix this.");
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "the root check's refusal is checked as a user that root drops to";
    // It requires root: as another user the root check refuses before execute runs.
    const int status = zuno::testing::runUnprivileged([] {
        try {
            ZBCommand::create<ZBCommand>({"zunoAgent"})->validateAndExecute();
        } catch (const ZUNOException &exception) {
            return exception.name() == "ZUNO Root User" ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(status, 0);
}
