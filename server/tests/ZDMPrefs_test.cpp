#include "server/ZDMGlobalPrefs.h"
#include "server/ZDMKesmarPrefs.h"
#include "server/tests/ZDMTestSupport.h"

using namespace zuno::server;
using namespace zuno::server::testing;

namespace {

QStringList globalFields(const ZDMGlobalPrefs &p)
{
    return Fields()
        .base(p)
        .text("randomDelay", p.randomDelay())
        .text("delay", p.delay())
        .flag("loadBalanced", p.isLoadBalanced())
        .text("freeSpace", p.freeSpace())
        .flag("createStartupScript", p.isCreateStartupScript())
        .flag("startupLog", p.isStartupLog())
        .flag("startupPolicies", p.isStartupPolicies())
        .flag("startupSSH", p.isStartupSSH())
        .flag("createHooks", p.isCreateHooks())
        .flag("hookLog", p.isHookLog())
        .flag("hookPolicies", p.isHookPolicies())
        .flag("hookHideRestore", p.isHookHideRestore())
        .flag("backgroundHooks", p.isBackgroundHooks())
        .flag("installVNC", p.isInstallVNC())
        .flag("runKesmar", p.isRunKesmar())
        .text("runKesmarAsUser", p.runKesmarAsUser())
        .text("runKesmarPassword", p.runKesmarPassword())
        .text("compareCachedUsing", p.compareCachedUsing());
}

QStringList fieldFields(const ZDMField &f)
{
    return Fields().base(f).text("label", f.label()).flag("required", f.isRequired());
}

QStringList customPathFields(const ZDMCustomPath &p)
{
    return Fields().base(p).text("scope", p.scope()).text("path", p.path()).text("platform", p.platform());
}

QStringList attributeFields(const ZDMExtensionAttribute &a)
{
    return Fields()
        .base(a)
        .integer("type", a.type())
        .text("promptInSection", a.promptInSection())
        .text("valueOnClient", a.valueOnClient())
        .texts("choices", a.choices());
}

template <class T, class FieldsOf> QStringList listFields(const ZDMRecordList<T> &list, FieldsOf fieldsOf)
{
    if (!list)
        return {"(none)"};
    QStringList fields;
    for (const auto &record : *list)
        fields << fieldsOf(*record);
    return fields;
}

QStringList kesmarFields(const ZDMKesmarPrefs &p)
{
    const QStringList flags = Fields()
                                  .base(p)
                                  .flag("ldap", p.isLdapEnabled())
                                  .flag("gsx", p.isGsxEnabled())
                                  .flag("includeFonts", p.isIncludeFonts())
                                  .flag("includePlugins", p.isIncludePlugins())
                                  .flag("includeSWU", p.isIncludeSWU())
                                  .flag("calculateSizes", p.isCalculateSizes())
                                  .flag("includePackages", p.isIncludePackages())
                                  .flag("includeTasks", p.isIncludeTasks())
                                  .flag("includeAccounts", p.isIncludeAccounts())
                                  .flag("includeHiddenAccounts", p.isIncludeHiddenAccounts())
                                  .flag("includePrinters", p.isIncludePrinters())
                                  .flag("includeServices", p.isIncludeServices())
                                  .flag("includeUnixReports", p.isIncludeUnixReports());
    return flags + listFields(p.fields(), fieldFields) + listFields(p.customPaths(), customPathFields) +
           listFields(p.extensionAttributes(), attributeFields);
}

QList<std::shared_ptr<ZDMKesmarPrefs>> allKesmarPrefs()
{
    return fixtureRecords<ZDMKesmarPrefs>("prefs.xml", u"kesmarPrefs", 4);
}

} // namespace

TEST(ZDMGlobalPrefs, ReadsEveryKey)
{
    const auto prefs = fixtureRecords<ZDMGlobalPrefs>("prefs.xml", u"globalPrefs", 1);
    ASSERT_EQ(prefs.size(), 1);
    // "randomDelay" as an attribute.
    EXPECT_EQ(globalFields(*prefs[0]), QStringList({"objectId: -1",
                                                    "name: \"\"",
                                                    "randomDelay: 300",
                                                    "delay: 15",
                                                    "loadBalanced: YES",
                                                    "freeSpace: 2048",
                                                    "createStartupScript: YES",
                                                    "startupLog: YES",
                                                    "startupPolicies: YES",
                                                    "startupSSH: YES",
                                                    "createHooks: YES",
                                                    "hookLog: YES",
                                                    "hookPolicies: YES",
                                                    "hookHideRestore: YES",
                                                    "backgroundHooks: YES",
                                                    "installVNC: YES",
                                                    "runKesmar: YES",
                                                    "runKesmarAsUser: inventory",
                                                    "runKesmarPassword: aW52LXB3",
                                                    "compareCachedUsing: modification date"}));
    const QStringList empty = globalFields(ZDMGlobalPrefs());
    EXPECT_EQ(empty.mid(2, 5), QStringList({"randomDelay: (none)", "delay: (none)", "loadBalanced: NO",
                                            "freeSpace: (none)", "createStartupScript: NO"}));
    EXPECT_EQ(empty.last(3), QStringList({"runKesmarAsUser: (none)", "runKesmarPassword: (none)",
                                          "compareCachedUsing: (none)"}));
    expectCopyHoldsTheFields(*prefs[0], globalFields);
}

TEST(ZDMKesmarPrefs, ReadsEveryKeyAndItsThreeLists)
{
    const auto prefs = allKesmarPrefs();
    ASSERT_EQ(prefs.size(), 4);
    // "ldap" and several list records' keys as attributes; "valueOnClient" is not a key.
    EXPECT_EQ(kesmarFields(*prefs[0]), QStringList({"objectId: -1",
                                                    "name: \"\"",
                                                    "ldap: YES",
                                                    "gsx: NO",
                                                    "includeFonts: YES",
                                                    "includePlugins: YES",
                                                    "includeSWU: YES",
                                                    "calculateSizes: YES",
                                                    "includePackages: YES",
                                                    "includeTasks: YES",
                                                    "includeAccounts: YES",
                                                    "includeHiddenAccounts: YES",
                                                    "includePrinters: YES",
                                                    "includeServices: YES",
                                                    "includeUnixReports: YES",
                                                    "objectId: -1",
                                                    "name: Asset",
                                                    "label: Asset tag",
                                                    "required: YES",
                                                    "objectId: -1",
                                                    "name: Room",
                                                    "label: Room number",
                                                    "required: NO",
                                                    "objectId: -1",
                                                    "name: \"\"",
                                                    "scope: user",
                                                    "path: /Applications/Tools",
                                                    "platform: Mac",
                                                    "objectId: 41",
                                                    "name: Battery",
                                                    "type: 2",
                                                    "promptInSection: Hardware",
                                                    "valueOnClient: Good",
                                                    "choices: [Good, Poor]",
                                                    "objectId: 42",
                                                    "name: Owner",
                                                    "type: 0",
                                                    "promptInSection: \"\"",
                                                    "valueOnClient: \"\"",
                                                    "choices: []"}));
    // An empty element: empty lists.
    EXPECT_EQ(kesmarFields(*prefs[1]).mid(15), QStringList());
    EXPECT_TRUE(prefs[1]->fields() && prefs[1]->customPaths() && prefs[1]->extensionAttributes());
    // Without an element (a document without "kesmarPrefs"): lists none.
    const ZDMKesmarPrefs none;
    EXPECT_FALSE(none.fields() || none.customPaths() || none.extensionAttributes());
    EXPECT_EQ(attributeFields(ZDMExtensionAttribute()),
              QStringList({"objectId: -1", "name: \"\"", "type: 0", "promptInSection: \"\"",
                           "valueOnClient: \"\"", "choices: []"}));
    EXPECT_EQ(fieldFields(ZDMField()),
              QStringList({"objectId: -1", "name: \"\"", "label: (none)", "required: NO"}));
    EXPECT_EQ(customPathFields(ZDMCustomPath()), QStringList({"objectId: -1", "name: \"\"", "scope: (none)",
                                                              "path: (none)", "platform: (none)"}));
}

TEST(ZDMKesmarPrefs, GsxIsOnUnlessTheElementSaysOtherwise)
{
    const auto prefs = allKesmarPrefs();
    ASSERT_EQ(prefs.size(), 4);
    struct Case {
        const char *what;
        bool gsx;
        bool expected;
    };
    const ZDMKesmarPrefs withoutElement;
    const Case cases[] = {
        {"\"0\"", prefs[0]->isGsxEnabled(), false},
        {"missing key", prefs[1]->isGsxEnabled(), true},
        {"empty element", prefs[2]->isGsxEnabled(), false},
        {"\"false\"", prefs[3]->isGsxEnabled(), false},
        {"no kesmarPrefs element", withoutElement.isGsxEnabled(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.gsx, c.expected) << c.what;
}

TEST(ZDMKesmarPrefs, ACopyHoldsNewListsOfCopies)
{
    const auto prefs = allKesmarPrefs();
    ASSERT_EQ(prefs.size(), 4);
    const ZDMKesmarPrefs &source = *prefs[0];
    expectCopyHoldsTheFields(source, kesmarFields);
    const std::shared_ptr<ZDMKesmarPrefs> copy = copyOf(source);
    EXPECT_NE(copy->fields(), source.fields());
    EXPECT_NE(copy->fields()->at(0), source.fields()->at(0));
    EXPECT_NE(copy->customPaths(), source.customPaths());
    EXPECT_NE(copy->customPaths()->at(0), source.customPaths()->at(0));
    EXPECT_NE(copy->extensionAttributes(), source.extensionAttributes());
    EXPECT_NE(copy->extensionAttributes()->at(0), source.extensionAttributes()->at(0));

    const std::shared_ptr<ZDMKesmarPrefs> fromNone = copyOf(ZDMKesmarPrefs());
    EXPECT_TRUE(fromNone->fields() && fromNone->fields()->isEmpty());
    EXPECT_TRUE(fromNone->customPaths() && fromNone->customPaths()->isEmpty());
    EXPECT_TRUE(fromNone->extensionAttributes() && fromNone->extensionAttributes()->isEmpty());
}

TEST(ZDMExtensionAttribute, ACopySharesTheVeryChoicesList)
{
    const auto prefs = allKesmarPrefs();
    ASSERT_EQ(prefs.size(), 4);
    ZDMExtensionAttribute &source = *prefs[0]->extensionAttributes()->at(0);
    expectCopyHoldsTheFields(source, attributeFields);
    const std::shared_ptr<ZDMExtensionAttribute> copy = copyOf(source);
    EXPECT_EQ(copy->choices(), source.choices());
    copy->choices()->append(QStringLiteral("Dead"));
    EXPECT_EQ(*source.choices(), QStringList({"Good", "Poor", "Dead"}));
    EXPECT_NE(ZDMExtensionAttribute().choices(), ZDMExtensionAttribute().choices())
        << "each record its own list";
}
