/*
 * Stores items under a service name and checks what lookups give back for a known account, a
 * missing one and no account at all. The functions use gtest's assertions inside plain inline
 * functions, so a failed ASSERT leaves only the function it stands in and the caller goes on. Each
 * case has service names of its own, which keeps its items out of the other cases' lookups.
 */
#pragma once
// The keychain cases that every keychain backend must pass through ZUNOKeyChainService; the
// caller installs the backend first.

#include "core/ZUNOErrors.h"
#include "core/ZUNOKeyChainService.h"

#include <gtest/gtest.h>

namespace zuno::core::testing {

inline void expectStoreAddsThenReplacesOnlyThePassword()
{
    ZUNOKeyChainService service(QStringLiteral("Vesslo: https://vrq.example.com:8443"));
    ZUNOError error;
    ASSERT_TRUE(service.storeUserName("admin", "first pässword", &error))
        << error.localizedDescription().toStdString();
    auto item = service.itemForUsername("admin", &error);
    ASSERT_TRUE(item) << error.localizedDescription().toStdString();
    EXPECT_EQ(item->username(), "admin");
    EXPECT_EQ(item->password(), QStringLiteral("first pässword"));

    ASSERT_TRUE(service.storeUserName("admin", "second", &error))
        << error.localizedDescription().toStdString();
    // The static lookup takes the service name directly and must see the replaced password as
    // well.
    item = ZUNOKeyChainService::itemForService(service.serviceName(), "admin", &error);
    ASSERT_TRUE(item) << error.localizedDescription().toStdString();
    EXPECT_EQ(item->username(), "admin");
    EXPECT_EQ(item->password(), "second");

    // Still one item for the account: a null user name finds it, and only it.
    platform::KeychainItem found;
    ASSERT_TRUE(
        platform::KeychainBackend::instance().findGenericPassword(service.serviceName(), {}, &found).ok());
    // The lookups with and without the account must lead to the same item; a duplicate left by the
    // second store could show here as another reference.
    EXPECT_EQ(found.reference, item->itemRef());
}

inline void expectMissingAccountGivesItemNotFound()
{
    ZUNOKeyChainService service(QStringLiteral("com.zunosoftware.tests.missing"));
    // The service holds another account, so the lookup below fails for the account's sake and not
    // because the service is empty.
    ASSERT_TRUE(service.storeUserName("present", "x"));
    ZUNOError error;
    EXPECT_FALSE(service.itemForUsername("absent", &error));
    EXPECT_EQ(error.code(), -25300);
    EXPECT_EQ(error.domain(), ZUNOCoreErrorDomain);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_TRUE(error.userInfo()
                    .value(ZUNOCoreKeyChainObjectKey)
                    .toString()
                    .contains("com.zunosoftware.tests.missing"));
    EXPECT_FALSE(ZUNOKeyChainService::itemForService("com.zunosoftware.tests.nothing", {}, &error));
    EXPECT_EQ(error.code(), -25300);
}

inline void expectNullUserNameGivesTheFirstItem()
{
    ZUNOKeyChainService service(QStringLiteral("com.zunosoftware.tests.first"));
    ASSERT_TRUE(service.storeUserName("alice", "a-secret"));
    ASSERT_TRUE(service.storeUserName("bob", "b-secret"));
    ZUNOError error;
    const auto item = service.itemForUsername(QString(), &error);
    ASSERT_TRUE(item) << error.localizedDescription().toStdString();
    // Either item may come first, but name and password must belong together: bob with a-secret
    // fails.
    EXPECT_TRUE(item->username() == "alice" || item->username() == "bob") << item->username().toStdString();
    EXPECT_EQ(item->password(), item->username() == "alice" ? "a-secret" : "b-secret");
}

} // namespace zuno::core::testing
