#include "core/ZUNOAuthorization.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace zuno::core;

// Operation threads replace and read the shared authorization's form at the same time; every
// reader sees one whole form, never a torn or freed one.
TEST(ZUNOAuthorizationThreads, FormAndSettingsAreSafeFromSeveralThreads)
{
    ZUNOAuthorization &authorization = ZUNOAuthorization::sharedAuthorization();
    const QByteArray original = authorization.externalRef();
    const QByteArray first(32, 'a');
    const QByteArray second(32, 'b');
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            authorization.initWithExternalAuth(i % 2 ? first : second);
            authorization.setAllowUserInteraction(i % 2);
        }
        done = true;
    });
    while (!done) {
        const QByteArray form = authorization.externalRef();
        if (form != first && form != second && form != original)
            ++torn;
        (void)authorization.allowUserInteraction();
    }
    writer.join();
    EXPECT_EQ(torn.load(), 0);
    authorization.initWithExternalAuth(original);
    authorization.setAllowUserInteraction(true);
}
