#include "KeyChainCases.h"

#include "platform/FileKeychain.h"
#include "testing/TempRoot.h"

using namespace zuno::core;
using zuno::ZUNOError;

namespace {

// The keychain cases on the file store, in a temporary root.
class ZUNOKeyChainOnFileStore : public zuno::testing::TempRootTest {
protected:
    ZUNOKeyChainOnFileStore() : keychain(root.path() + "/keychains/login.keychain")
    {
        zuno::platform::KeychainBackend::install(&keychain);
    }
    ~ZUNOKeyChainOnFileStore() override { zuno::platform::KeychainBackend::install(nullptr); }

    zuno::platform::FileKeychain keychain;
};

} // namespace

TEST_F(ZUNOKeyChainOnFileStore, StoreAddsThenReplacesOnlyThePassword)
{
    zuno::core::testing::expectStoreAddsThenReplacesOnlyThePassword();
}

TEST_F(ZUNOKeyChainOnFileStore, MissingAccountGivesItemNotFound)
{
    zuno::core::testing::expectMissingAccountGivesItemNotFound();
}

TEST_F(ZUNOKeyChainOnFileStore, NullUserNameGivesTheFirstItem)
{
    zuno::core::testing::expectNullUserNameGivesTheFirstItem();
    const auto item = ZUNOKeyChainService("com.zunosoftware.tests.first").itemForUsername(QString());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->username(), "alice") << "the file store keeps the order of addition";
}

TEST_F(ZUNOKeyChainOnFileStore, AnUnreadableStoreIsAnErrorWithItsMessage)
{
    ZUNOKeyChainService service("com.zunosoftware.tests.damaged");
    ASSERT_TRUE(service.storeUserName("admin", "secret"));
    const auto item = service.itemForUsername("admin");
    ASSERT_TRUE(item);
    QFile::remove(keychain.path() + ".key");

    ZUNOError error;
    EXPECT_FALSE(service.storeUserName("admin", "other", &error));
    EXPECT_EQ(error.code(), zuno::platform::errSecDecode);
    EXPECT_TRUE(error.localizedDescription().contains("key")) << error.localizedDescription().toStdString();
    ZUNOKeyChainItem reloaded;
    EXPECT_FALSE(reloaded.loadFromItemRef(item->itemRef(), &error));
    EXPECT_EQ(error.code(), zuno::platform::errSecDecode);
}
