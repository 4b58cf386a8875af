#include "server/ZDMPackage.h"
#include "server/tests/ZDMTestSupport.h"

using namespace zuno::server;
using namespace zuno::server::testing;
using zuno::core::ZUNOStringHelpers::ComparisonResult;

namespace {

QStringList payloadFields(const ZDMPayload &p)
{
    return Fields()
        .base(p)
        .text("code", p.code())
        .text("shortName", p.shortName())
        .text("longName", p.longName())
        .text("version", p.version());
}

QStringList itemFields(const ZDMOsInstallItem &i)
{
    return Fields()
        .base(i)
        .text("label", i.label())
        .text("itemDescription", i.itemDescription())
        .flag("enabled", i.isEnabled())
        .flag("visible", i.isVisible())
        .text("value", i.value());
}

QStringList categoryFields(const ZDMOsInstallCategory &c)
{
    QStringList fields = Fields()
                             .base(c)
                             .text("label", c.label())
                             .text("categoryDescription", c.categoryDescription())
                             .flag("enabled", c.isEnabled())
                             .flag("visible", c.isVisible())
                             .text("value", c.value());
    if (!c.osInstallItems())
        return fields << "osInstallItems: (none)";
    for (const auto &item : *c.osInstallItems())
        fields << itemFields(*item);
    return fields;
}

QStringList packageFields(const ZDMPackage &p)
{
    QStringList fields =
        Fields()
            .base(p)
            .text("filename", p.filename())
            .text("groupID", p.groupID())
            .text("priority", p.priority())
            .text("info", p.info())
            .text("notes", p.notes())
            .flag("displayFillUserTemplate", p.isDisplayFillUserTemplate())
            .flag("displayBootVolumeRequired", p.isDisplayBootVolumeRequired())
            .flag("displayFillExistingUsers", p.isDisplayFillExistingUsers())
            .flag("displayIfSWU", p.isDisplayIfSWU())
            .flag("displayRebootRequired", p.isDisplayRebootRequired())
            .flag("displayUninstall", p.isDisplayUninstall())
            .flag("displayIndexed", p.isDisplayIndexed())
            .text("stage", p.stage())
            .text("osRequirements", p.osRequirements())
            .text("requiredProcessor", p.requiredProcessor())
            .text("switchWithPackageID", p.switchWithPackageID())
            .flag("displayAdobeInstall", p.isDisplayAdobeInstall())
            .flag("displayAdobeInstallerImage", p.isDisplayAdobeInstallerImage())
            .flag("displayAdobeUpdater", p.isDisplayAdobeUpdater())
            .text("adobeInstallerImageID", p.adobeInstallerImageID())
            .text("parentPackageID", p.parentPackageID())
            .text("packageSerialNumber", p.packageSerialNumber())
            .text("basePath", p.basePath())
            .flag("displayIgnoreConflictingProcesses", p.isDisplayIgnoreConflictingProcesses())
            .flag("displaySuppressFromDock", p.isDisplaySuppressFromDock())
            .flag("displaySuppressEULA", p.isDisplaySuppressEULA())
            .flag("displaySuppressRegistration", p.isDisplaySuppressRegistration())
            .flag("displaySuppressUpdates", p.isDisplaySuppressUpdates())
            .text("installLanguage", p.installLanguage())
            .text("selfHealingAction", p.selfHealingAction())
            .flag("displaySelfHealingNotify", p.isDisplaySelfHealingNotify())
            .flag("displayOsInstall", p.isDisplayOsInstall())
            .text("action", p.action())
            .text("updateAutorun", p.updateAutorun());
    fields << (p.payloads() ? QStringLiteral("payloads: %1").arg(p.payloads()->size()) : "payloads: (none)");
    if (p.payloads())
        for (const auto &payload : *p.payloads())
            fields << payloadFields(*payload);
    fields << (p.osInstallCategories()
                   ? QStringLiteral("osInstallCategories: %1").arg(p.osInstallCategories()->size())
                   : "osInstallCategories: (none)");
    if (p.osInstallCategories())
        for (const auto &category : *p.osInstallCategories())
            fields << categoryFields(*category);
    return fields;
}

QList<std::shared_ptr<ZDMPackage>> packages()
{
    return fixtureRecords<ZDMPackage>("packages.xml", u"packages/package", 2);
}

// Package 12 "Drivers" as the host has it before a submission: to install, fill-existing-users off.
std::shared_ptr<ZDMPackage> drivers()
{
    const auto read = packages();
    if (read.isEmpty())
        return std::make_shared<ZDMPackage>();
    read[0]->setAction(QStringLiteral("Install"));
    read[0]->setUpdateAutorun(QStringLiteral("true"));
    read[0]->setDisplayFillExistingUsers(false);
    return read[0];
}

} // namespace

TEST(ZDMPackage, ReadsEveryKeyWithItsPayloadsAndInstallerChoices)
{
    const auto read = packages();
    ASSERT_EQ(read.size(), 2);
    // "id" as an attribute wins; action and updateAutorun are never read.
    EXPECT_EQ(packageFields(*read[0]), QStringList({"objectId: 12",
                                                    "name: Drivers",
                                                    "filename: Drivers.pkg",
                                                    "groupID: G-3",
                                                    "priority: 10",
                                                    "info: Printer drivers",
                                                    "notes: Site licence",
                                                    "displayFillUserTemplate: YES",
                                                    "displayBootVolumeRequired: YES",
                                                    "displayFillExistingUsers: YES",
                                                    "displayIfSWU: YES",
                                                    "displayRebootRequired: YES",
                                                    "displayUninstall: YES",
                                                    "displayIndexed: YES",
                                                    "stage: Testing",
                                                    "osRequirements: 10.9",
                                                    "requiredProcessor: x86",
                                                    "switchWithPackageID: 13",
                                                    "displayAdobeInstall: YES",
                                                    "displayAdobeInstallerImage: YES",
                                                    "displayAdobeUpdater: YES",
                                                    "adobeInstallerImageID: 14",
                                                    "parentPackageID: 15",
                                                    "packageSerialNumber: SN-16",
                                                    "basePath: /Deploy",
                                                    "displayIgnoreConflictingProcesses: YES",
                                                    "displaySuppressFromDock: YES",
                                                    "displaySuppressEULA: YES",
                                                    "displaySuppressRegistration: YES",
                                                    "displaySuppressUpdates: YES",
                                                    "installLanguage: en",
                                                    "selfHealingAction: repair",
                                                    "displaySelfHealingNotify: YES",
                                                    "displayOsInstall: YES",
                                                    "action: (none)",
                                                    "updateAutorun: (none)",
                                                    "payloads: 1",
                                                    "objectId: -1",
                                                    "name: \"\"",
                                                    "code: P1",
                                                    "shortName: drv",
                                                    "longName: Driver set",
                                                    "version: 2.1",
                                                    "osInstallCategories: 1",
                                                    "objectId: -1",
                                                    "name: \"\"",
                                                    "label: Languages",
                                                    "categoryDescription: Extra languages",
                                                    "enabled: YES",
                                                    "visible: YES",
                                                    "value: lang",
                                                    "objectId: -1",
                                                    "name: \"\"",
                                                    "label: French",
                                                    "itemDescription: French language",
                                                    "enabled: YES",
                                                    "visible: YES",
                                                    "value: fr"}));
    // Without "payload" or "osInstallCategory" children: empty lists.
    EXPECT_EQ(packageFields(*read[1]).last(2), QStringList({"payloads: 0", "osInstallCategories: 0"}));

    const QStringList empty = packageFields(ZDMPackage());
    EXPECT_EQ(empty.mid(0, 8), QStringList({"objectId: -1", "name: \"\"", "filename: (none)",
                                            "groupID: (none)", "priority: (none)", "info: (none)",
                                            "notes: (none)", "displayFillUserTemplate: NO"}));
    EXPECT_EQ(empty.last(2), QStringList({"payloads: (none)", "osInstallCategories: (none)"}));
    EXPECT_EQ(payloadFields(ZDMPayload()),
              QStringList({"objectId: -1", "name: \"\"", "code: (none)", "shortName: (none)",
                           "longName: (none)", "version: (none)"}));
}

TEST(ZDMPackage, ReadsFutAsAFlag)
{
    const auto futs = fixtureRecords<ZDMPackage>("packages.xml", u"futs/package", 7);
    ASSERT_EQ(futs.size(), 7);
    const struct {
        const char *text;
        bool expected;
    } cases[] = {{"Yes", true}, {"1", true}, {"true", true},  {"no", false},
                 {"0", false},  {"", false}, {"false", false}};
    for (qsizetype i = 0; i < futs.size(); ++i)
        EXPECT_EQ(futs[i]->isDisplayFillUserTemplate(), cases[i].expected)
            << "fut \"" << cases[i].text << '"';
}

TEST(ZDMPackage, ACopyHoldsEveryFieldAndNewListsOfCopies)
{
    const std::shared_ptr<ZDMPackage> source = drivers();
    expectCopyHoldsTheFields(*source, packageFields);
    const std::shared_ptr<ZDMPackage> copy = copyOf(*source);
    EXPECT_NE(copy->payloads(), source->payloads());
    EXPECT_NE(copy->payloads()->at(0), source->payloads()->at(0));
    EXPECT_NE(copy->osInstallCategories(), source->osInstallCategories());
    const ZDMOsInstallCategory &category = *source->osInstallCategories()->at(0);
    const ZDMOsInstallCategory &copiedCategory = *copy->osInstallCategories()->at(0);
    EXPECT_NE(&copiedCategory, &category);
    EXPECT_NE(copiedCategory.osInstallItems(), category.osInstallItems());
    EXPECT_NE(copiedCategory.osInstallItems()->at(0), category.osInstallItems()->at(0));

    const std::shared_ptr<ZDMPackage> fromEmpty = copyOf(ZDMPackage());
    EXPECT_TRUE(fromEmpty->payloads() && fromEmpty->payloads()->isEmpty());
    EXPECT_TRUE(fromEmpty->osInstallCategories() && fromEmpty->osInstallCategories()->isEmpty());
    const std::shared_ptr<ZDMOsInstallCategory> emptyCategory = copyOf(ZDMOsInstallCategory());
    EXPECT_TRUE(emptyCategory->osInstallItems() && emptyCategory->osInstallItems()->isEmpty());
}

TEST(ZDMPackage, DescribesItselfAndWritesItsSubmissionLine)
{
    const std::shared_ptr<ZDMPackage> package = drivers();
    EXPECT_EQ(package->submissionString(),
              "12&Drivers&Install&YES&NO&true&&No&No&No&No&Flip4Mac WMV.mpkg&&false&false");
    EXPECT_EQ(package->description(),
              "Package ID: 12, Name: Drivers, Action: Install, FUT: YES, FEU: NO, Update Autorun true");

    // The server's format: texts go in as they are, none as "(null)".
    ZDMPackage bare;
    bare.setName(QStringLiteral("A&B %1"));
    EXPECT_EQ(bare.submissionString(),
              "-1&A&B %1&(null)&NO&NO&(null)&&No&No&No&No&Flip4Mac WMV.mpkg&&false&false");
    EXPECT_EQ(bare.description(),
              "Package ID: -1, Name: A&B %1, Action: (null), FUT: NO, FEU: NO, Update Autorun (null)");
}

TEST(ZDMPackage, EqualsAPackageWithTheSameTextsAndFlags)
{
    const std::shared_ptr<ZDMPackage> package = drivers();
    const auto other = [&](auto change) {
        std::shared_ptr<ZDMPackage> copy = copyOf(*package);
        change(*copy);
        return copy;
    };
    const struct {
        const char *what;
        std::shared_ptr<ZDMPackage> other;
        bool equal;
    } cases[] = {
        {"a copy", copyOf(*package), true},
        {"another id and file", other([](ZDMPackage &p) {
             p.setObjectId(99);
             p.setFilename(QStringLiteral("other.pkg"));
         }),
         true},
        {"another name", other([](ZDMPackage &p) { p.setName(QStringLiteral("drivers")); }), false},
        {"another action", other([](ZDMPackage &p) { p.setAction(QStringLiteral("Cache")); }), false},
        {"another update autorun", other([](ZDMPackage &p) { p.setUpdateAutorun(QStringLiteral("false")); }),
         false},
        {"another fill user template",
         other([](ZDMPackage &p) { p.setDisplayFillUserTemplate(!p.isDisplayFillUserTemplate()); }), false},
        {"another fill existing users",
         other([](ZDMPackage &p) { p.setDisplayFillExistingUsers(!p.isDisplayFillExistingUsers()); }), false},
        {"an empty update autorun", other([](ZDMPackage &p) { p.setUpdateAutorun(QStringLiteral("")); }),
         false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(package->isEqual(*c.other), c.equal) << c.what;
        EXPECT_EQ(c.other->isEqual(*package), c.equal) << c.what;
    }

    // A none text equals nothing: a package read from the document is not even its own copy.
    const auto read = packages();
    ASSERT_EQ(read.size(), 2);
    EXPECT_FALSE(read[0]->isEqual(*read[0]));
    EXPECT_FALSE(read[0]->isEqual(*copyOf(*read[0])));
    read[0]->setAction(QStringLiteral("Install"));
    EXPECT_FALSE(read[0]->isEqual(*copyOf(*read[0]))) << "updateAutorun still none";
    EXPECT_FALSE(package->isEqual(ZDMPayload()));
}

TEST(ZDMPackage, SortsByNameWithoutRegardToCaseNoneFirst)
{
    const auto named = [](const QString &name) {
        auto package = std::make_shared<ZDMPackage>();
        package->setName(name);
        return package;
    };
    const struct {
        QString first;
        QString second;
        ComparisonResult order;
    } cases[] = {
        {"drivers", "Drivers", ComparisonResult::OrderedSame},
        {"Apps", "drivers", ComparisonResult::OrderedAscending},
        {"fonts", "Drivers", ComparisonResult::OrderedDescending},
        {QString(), "", ComparisonResult::OrderedAscending},
        {"", QString(), ComparisonResult::OrderedDescending},
        {QString(), QString(), ComparisonResult::OrderedSame},
    };
    for (const auto &c : cases)
        EXPECT_EQ(named(c.first)->caseInsensitiveCompare(*named(c.second)), c.order)
            << c.first.isNull() << ' ' << c.first.toStdString() << " vs " << c.second.toStdString();
}
