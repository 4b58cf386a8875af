#include "platform/CurrentProcess.h"
#include "testing/Unprivileged.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno::platform;

TEST(CurrentProcess, AForkedChildAnswersWithItsOwnId)
{
    const qint64 parent = currentProcessId();
    ASSERT_EQ(parent, qint64(::getpid()));
    // The parent's id is kept by now; the child must not answer with it.
    const int answer = zuno::testing::runInChild([parent] {
        const qint64 own = currentProcessId();
        return own == qint64(::getpid()) && own != parent ? 0 : 1;
    });
    EXPECT_EQ(answer, 0) << "the forked child answered with its parent's id";
    EXPECT_EQ(currentProcessId(), parent);
}
