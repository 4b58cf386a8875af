/*
 * Checks what directory binding records take from a document's element, and that a copy keeps both
 * the class and the fields of every level. The helper functions build on one another as the
 * classes do: the lines common to all bindings come first, then those of the subclass, with the
 * ADmitMac helper stacked on the Active Directory one. Expected lists are put together the same
 * way from readBinding and the unset lines of each class. The comparison is by position, so a
 * field added to a helper needs its line at the same place in each expected list.
 */
#include "server/ZDMADmitMacDirectoryBinding.h"
#include "server/ZDMCentrifyDirectoryBinding.h"
#include "server/ZDMLikewiseDirectoryBinding.h"
#include "server/ZDMOpenDirectoryBinding.h"
#include "server/tests/ZDMTestSupport.h"

using namespace zuno::server;
using namespace zuno::server::testing;

namespace {

// The common first part of the other helpers' lists. Its order has to match readBinding, which is
// compared with it line by line.
QStringList bindingFields(const ZDMDirectoryBinding &b)
{
    return Fields()
        .base(b)
        .text("type", b.type())
        .text("priority", b.priority())
        .text("domain", b.domain())
        .text("username", b.username())
        .text("password", b.password())
        .text("ou", b.ou());
}

// Takes the Active Directory class by reference, so it also accepts the ADmitMac class derived
// from it and lists the inherited fields for that one too.
QStringList activeDirectoryFields(const ZDMActiveDirectoryBinding &b)
{
    return bindingFields(b) + Fields()
                                  .flag("cacheLastUser", b.isCacheLastUser())
                                  .flag("requireConfirmation", b.isRequireConfirmation())
                                  .flag("localHome", b.isLocalHome())
                                  .flag("useUNCPath", b.isUseUNCPath())
                                  .text("mountStyle", b.mountStyle())
                                  .text("defaultShell", b.defaultShell())
                                  .text("uid", b.uid())
                                  .text("userGID", b.userGID())
                                  .text("gid", b.gid())
                                  .flag("multipleDomains", b.isMultipleDomains())
                                  .text("preferredDomain", b.preferredDomain())
                                  .text("adminGroups", b.adminGroups());
}

QStringList openDirectoryFields(const ZDMOpenDirectoryBinding &b)
{
    return bindingFields(b) + Fields()
                                  .flag("encryptUsingSSL", b.isEncryptUsingSSL())
                                  .flag("performSecureBind", b.isPerformSecureBind())
                                  .flag("useForAuthentication", b.isUseForAuthentication())
                                  .flag("useForContacts", b.isUseForContacts());
}

// Three levels in one list: the binding's lines, the Active Directory lines and then its own. An
// integer has no unset form, so cachedCredentials shows 0 where an unset text shows "(none)".
QStringList admitMacFields(const ZDMADmitMacDirectoryBinding &b)
{
    return activeDirectoryFields(b) + Fields()
                                          .flag("mountNetworkHome", b.isMountNetworkHome())
                                          .text("homeDirectoryType", b.homeDirectoryType())
                                          .text("placeHomeFolders", b.placeHomeFolders())
                                          .integer("cachedCredentials", b.cachedCredentials())
                                          .flag("addUserToLocal", b.isAddUserToLocal())
                                          .text("usersOU", b.usersOU())
                                          .text("groupsOU", b.groupsOU())
                                          .text("printersOU", b.printersOU())
                                          .text("sharedFoldersOU", b.sharedFoldersOU())
                                          .text("homeDirectory", b.homeDirectory());
}

// Starts from the plain binding's lines and not from the Active Directory ones, so
// preferredDomainServer here has nothing to do with preferredDomain there.
QStringList centrifyFields(const ZDMCentrifyDirectoryBinding &b)
{
    return bindingFields(b) + Fields()
                                  .flag("workstationMode", b.isWorkstationMode())
                                  .text("zone", b.zone())
                                  .text("preferredDomainServer", b.preferredDomainServer())
                                  .flag("overwrite", b.isOverwrite())
                                  .flag("updatePAM", b.isUpdatePAM());
}

// What the fixture's one binding holds for the keys every class reads. Tests for subclasses append
// their own lines to it, so a change to the fixture's binding has to be repeated only here.
const QStringList readBinding = {"objectId: 5",
                                 "name: Corp AD",
                                 "type: Active Directory",
                                 "priority: 1",
                                 "domain: corp.example.com",
                                 "username: binder",
                                 "password: YmluZC1wdw==",
                                 "ou: OU=Macs,DC=corp"};

// The pointer leads into the tree that root owns, so the caller has to hold on to root for as long
// as it uses the element. A fixture that did not load gives null, which the tests check before
// building a record.
const zuno::core::ZUNOXmlNode *bindingElement(const std::shared_ptr<zuno::core::ZUNOXmlNode> &root)
{
    return root ? root->firstNodeAtPath(u"directoryBindings/directoryBinding") : nullptr;
}

} // namespace

TEST(ZDMDirectoryBinding, ADocumentGivesPlainBindingsWhateverTheirType)
{
    const auto bindings =
        fixtureRecords<ZDMDirectoryBinding>("bindings.xml", u"directoryBindings/directoryBinding", 1);
    ASSERT_EQ(bindings.size(), 1);
    const ZDMDirectoryBinding &binding = *bindings[0];
    // Compares the exact class, where a dynamic cast would accept a subclass too. The type text
    // reads "Active Directory", yet it does not choose the class of the record.
    EXPECT_EQ(typeid(binding), typeid(ZDMDirectoryBinding));
    // "id" as an attribute wins.
    EXPECT_EQ(bindingFields(binding), readBinding);
    // In a fresh record the name is empty but present, while the binding's own texts are unset, so
    // the two print differently: "" against "(none)".
    EXPECT_EQ(bindingFields(ZDMDirectoryBinding()),
              QStringList({"objectId: -1", "name: \"\"", "type: (none)", "priority: (none)", "domain: (none)",
                           "username: (none)", "password: (none)", "ou: (none)"}));
    // Uses the binding that was read, not the default one, so every field has a value that a copy
    // could lose.
    expectCopyHoldsTheFields(binding, bindingFields);
}

// Builds each subclass from the same element by its constructor. The binding's keys have to be
// filled, and the fields a subclass adds have to stay as in a fresh record.
TEST(ZDMDirectoryBinding, ASubclassReadsOnlyTheBindingsKeys)
{
    const auto root = fixture("bindings.xml");
    const zuno::core::ZUNOXmlNode *element = bindingElement(root);
    ASSERT_TRUE(element);
    // Kept apart because it is used twice: for the Active Directory class itself and, followed by
    // further lines, for the ADmitMac class derived from it.
    const QStringList unsetActiveDirectory = {
        "cacheLastUser: NO",   "requireConfirmation: NO", "localHome: NO",
        "useUNCPath: NO",      "mountStyle: (none)",      "defaultShell: (none)",
        "uid: (none)",         "userGID: (none)",         "gid: (none)",
        "multipleDomains: NO", "preferredDomain: (none)", "adminGroups: (none)"};
    // The hardest case to get wrong unnoticed: the element's type matches this very class, and its
    // additional fields still stay unset.
    EXPECT_EQ(activeDirectoryFields(ZDMActiveDirectoryBinding(element)), readBinding + unsetActiveDirectory);
    EXPECT_EQ(openDirectoryFields(ZDMOpenDirectoryBinding(element)),
              readBinding + QStringList({"encryptUsingSSL: NO", "performSecureBind: NO",
                                         "useForAuthentication: NO", "useForContacts: NO"}));
    EXPECT_EQ(
        admitMacFields(ZDMADmitMacDirectoryBinding(element)),
        readBinding + unsetActiveDirectory +
            QStringList({"mountNetworkHome: NO", "homeDirectoryType: (none)", "placeHomeFolders: (none)",
                         "cachedCredentials: 0", "addUserToLocal: NO", "usersOU: (none)", "groupsOU: (none)",
                         "printersOU: (none)", "sharedFoldersOU: (none)", "homeDirectory: (none)"}));
    // The plain binding's helper is used for this class, so only the inherited fields are
    // compared.
    EXPECT_EQ(bindingFields(ZDMLikewiseDirectoryBinding(element)), readBinding);
    EXPECT_EQ(centrifyFields(ZDMCentrifyDirectoryBinding(element)),
              readBinding + QStringList({"workstationMode: NO", "zone: (none)",
                                         "preferredDomainServer: (none)", "overwrite: NO", "updatePAM: NO"}));
}

// Each record mixes values read from the element with values set by hand, so a copy that dropped
// either the binding's level or a subclass's level would differ.
TEST(ZDMDirectoryBinding, ACopyOfASubclassKeepsItsClassAndEveryLevelsFields)
{
    const auto root = fixture("bindings.xml");
    const zuno::core::ZUNOXmlNode *element = bindingElement(root);
    ASSERT_TRUE(element);

    ZDMADmitMacDirectoryBinding admitMac(element);
    // The setters reach two levels: cacheLastUser and preferredDomain come from the Active
    // Directory class, cachedCredentials and usersOU from ADmitMac. All four values differ from
    // the unset ones, since a lost default would go unseen.
    admitMac.setCacheLastUser(true);
    admitMac.setPreferredDomain(QStringLiteral("corp"));
    admitMac.setCachedCredentials(3);
    admitMac.setUsersOU(QStringLiteral("OU=Users"));
    expectCopyHoldsTheFields(admitMac, admitMacFields);
    // The cast gives null if copy() made an object of a base class, which equal fields alone might
    // not reveal.
    EXPECT_TRUE(std::dynamic_pointer_cast<ZDMADmitMacDirectoryBinding>(admitMac.copy()));

    ZDMActiveDirectoryBinding activeDirectory(element);
    activeDirectory.setMultipleDomains(true);
    activeDirectory.setGid(QStringLiteral("20"));
    expectCopyHoldsTheFields(activeDirectory, activeDirectoryFields);

    ZDMOpenDirectoryBinding openDirectory(element);
    openDirectory.setPerformSecureBind(true);
    expectCopyHoldsTheFields(openDirectory, openDirectoryFields);

    // The temporary lives until the end of the whole statement, so the helper can use it by
    // reference throughout.
    expectCopyHoldsTheFields(ZDMLikewiseDirectoryBinding(element), bindingFields);

    ZDMCentrifyDirectoryBinding centrify(element);
    centrify.setZone(QStringLiteral("Zone A"));
    centrify.setOverwrite(true);
    // Checked field by field besides the comparison at the end: zone and overwrite were set by
    // hand on the subclass, username was read from the element by the base class.
    const std::shared_ptr<ZDMCentrifyDirectoryBinding> copy = copyOf(centrify);
    EXPECT_EQ(copy->zone(), "Zone A");
    EXPECT_TRUE(copy->isOverwrite());
    EXPECT_EQ(copy->username(), "binder");
    expectCopyHoldsTheFields(centrify, centrifyFields);
}
