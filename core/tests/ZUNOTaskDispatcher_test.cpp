#include "core/ZUNOLocalTask.h"
#include "core/ZUNOTaskDispatcher.h"
#include "core/ZUNOTaskRunner.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::core;

namespace {

// A dispatcher whose responses log "<id>:<stream>:<text before>" for every handler call.
class DispatcherTest : public ::testing::Test {
protected:
    std::shared_ptr<ZUNOTaskResponse> expect(int id, const QString &text,
                                             int type = ZUNOTaskResponse::EitherStream)
    {
        auto response = std::make_shared<ZUNOTaskResponse>();
        response->setResponseId(id);
        response->setResponseString(text);
        response->setResponseType(type);
        response->setHandler([this](ZUNOTaskResponse &r, const QString &before) {
            calls << QStringLiteral("%1:%2:%3").arg(r.responseId()).arg(r.responseType()).arg(before);
        });
        dispatcher.addExpectedResponse(response);
        return response;
    }

    ZUNOTaskDispatcher dispatcher;
    QStringList calls;
};

} // namespace

TEST_F(DispatcherTest, PromptMatchesIgnoringCaseAndKeepsTheRest)
{
    expect(1, QStringLiteral("Password:"), ZUNOTaskResponse::StdoutStream);
    dispatcher.notifyStdoutWithString(QStringLiteral("Connecting...\nPASSWORD: "));
    EXPECT_EQ(calls, QStringList{"1:1:Connecting...\n"});
    EXPECT_EQ(dispatcher.stdoutText(), " ");
}

TEST_F(DispatcherTest, TwoResponsesInOneChunkFireInTurn)
{
    expect(1, QStringLiteral("first"));
    expect(2, QStringLiteral("second"));
    dispatcher.notifyStdoutWithString(QStringLiteral("a first b second c"));
    EXPECT_EQ(calls, (QStringList{"1:1:a ", "2:1: b "}));
    EXPECT_EQ(dispatcher.stdoutText(), " c");
}

TEST_F(DispatcherTest, EarlierResponseInTheListWinsAndConsumesWhatItPasses)
{
    expect(2, QStringLiteral("second"));
    expect(1, QStringLiteral("first"));
    dispatcher.notifyStdoutWithString(QStringLiteral("a first b second c"));
    EXPECT_EQ(calls, QStringList{"2:1:a first b "});
    EXPECT_EQ(dispatcher.stdoutText(), " c");
}

TEST_F(DispatcherTest, UnmatchedTextWaitsForLaterChunks)
{
    expect(1, QStringLiteral("login:"));
    dispatcher.notifyStdoutWithString(QStringLiteral("log"));
    EXPECT_TRUE(calls.isEmpty());
    dispatcher.notifyStdoutWithString(QStringLiteral("in: "));
    EXPECT_EQ(calls, QStringList{"1:1:"});
}

TEST_F(DispatcherTest, WildcardFiresOnlyAfterDoneWithTheWholeRest)
{
    expect(9, ZUNOTaskResponseAny);
    dispatcher.notifyStdoutWithString(QStringLiteral("some output\n"));
    EXPECT_TRUE(calls.isEmpty());
    dispatcher.notifyStdoutWithString(QStringLiteral("more [DONE]\n"));
    EXPECT_EQ(calls, QStringList{"9:1:some output\nmore [DONE]\n"});
    EXPECT_EQ(dispatcher.stdoutText(), "");
}

TEST_F(DispatcherTest, WildcardDoesNotFireAfterAnotherMatchInTheSameCall)
{
    expect(1, QStringLiteral("ready"));
    expect(9, ZUNOTaskResponseAny);
    dispatcher.notifyStdoutWithString(QStringLiteral("ready [DONE] tail"));
    EXPECT_EQ(calls, QStringList{"1:1:"});
    EXPECT_EQ(dispatcher.stdoutText(), " [DONE] tail");
}

TEST_F(DispatcherTest, DoneInOneStreamLetsTheWildcardTakeTheOther)
{
    expect(9, ZUNOTaskResponseAny, ZUNOTaskResponse::StderrStream);
    dispatcher.notifyStderrWithString(QStringLiteral("warning\n"));
    dispatcher.notifyStdoutWithString(QStringLiteral("[DONE]"));
    EXPECT_EQ(calls, QStringList{"9:2:warning\n"});
    EXPECT_EQ(dispatcher.stderrText(), "");
    EXPECT_EQ(dispatcher.stdoutText(), "[DONE]");
}

TEST_F(DispatcherTest, EmptyChunkChangesNothing)
{
    expect(9, ZUNOTaskResponseAny);
    dispatcher.notifyStdoutWithString(QStringLiteral("[DONE]"));
    calls.clear();
    dispatcher.notifyStdoutWithString(QString());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(DispatcherTest, EitherStreamResponseBindsToTheFirstStreamItMatched)
{
    const auto response = expect(1, QStringLiteral("error"));
    dispatcher.notifyStderrWithString(QStringLiteral("error 1"));
    EXPECT_EQ(response->responseType(), ZUNOTaskResponse::StderrStream);
    dispatcher.notifyStdoutWithString(QStringLiteral("error 2"));
    EXPECT_EQ(calls, QStringList{"1:2:"});
    EXPECT_EQ(dispatcher.stdoutText(), "error 2");
}

TEST_F(DispatcherTest, ListensToARealRunner)
{
    ZUNOTaskRunner runner(QStringLiteral("expect"));
    expect(1, QStringLiteral("name?"));
    expect(2, QStringLiteral("bye"), ZUNOTaskResponse::StderrStream);
    dispatcher.startListening(&runner);
    EXPECT_EQ(dispatcher.taskRunner(), &runner);
    runner.runTasks(runner.buildTasksFromArray(
        QStringList{"/bin/sh", "-c", "printf 'your Name? '; sleep 0.1; printf 'ok bye\\n' >&2"}));
    EXPECT_EQ(calls, (QStringList{"1:1:your ", "2:2:ok "}));

    dispatcher.stopListening();
    calls.clear();
    runner.runTasks(runner.buildTasksFromArray(QStringList{"/bin/echo", "name?"}));
    EXPECT_TRUE(calls.isEmpty());
}
