#include "agent/ZUNOPrefsFile.h"
#include "agent/tests/AgentTestKit.h"
#include "platform/FileSystem.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/ZUNOException.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;

namespace {

const QString kFixtures = QStringLiteral(ZUNO_AGENT_FIXTURES);

QByteArray fixture(const char *name)
{
    return zuno::testing::readFile(kFixtures + QLatin1Char('/') + QLatin1String(name));
}

QByteArray plist(const QVariantMap &values)
{
    return platform::propertyListToXml(values);
}

class PrefsFile : public testkit::AgentTest {
protected:
    QString plistPlace() const { return platform::mapPath(ZUNOPrefsFilePath); }
    QString legacyPlace() const { return platform::mapPath(ZUNOLegacyConfPath); }
    void put(const QString &place, const QByteArray &data) const
    {
        root.writeFile(place.mid(root.path().size()), data);
    }
};

} // namespace

TEST_F(PrefsFile, AppliesEachFileAsItsRulesSay)
{
    enum Kind { Plist, Legacy };
    const struct Row {
        const char *name;
        Kind kind;
        QByteArray data;
        QString url;
        bool allowInvalid = false;
        qint64 skew = -1;
        qint64 checkTimeout = 10, storedCheck = 0, defaultTimeout = 60, storedDefault = 0;
        bool appendUsers = false;
    } rows[] = {
        {"xml", Plist, fixture("zuno-full.plist"), "https://h:8443/x/", true, 1, 10, -5, 60, 0},
        {"binary", Plist, fixture("zuno-binary.plist"), "https://h:8443/x/", true, 1, 10, -5, 60, 0},
        {"garbage", Plist, fixture("zuno-garbage.plist"), QString()},
        {"slashes only", Plist, plist({{"vrq_url", "///"}}), QString()},
        {"blanks only", Plist, plist({{"vrq_url", " \t "}}), QString()},
        {"time-outs of 1", Plist,
         plist({{"check_vrq_connection_timeout", 1}, {"default_connection_timeout", "1"}}), QString(), false,
         -1, 1, 1, 1, 1},
        {"skew as text", Plist, plist({{"max_clock_skew", "15"}}), QString(), false, 15},
        {"negative skew", Plist, plist({{"max_clock_skew", qint64(0xFFFFFFFF)}}), QString(), false, -1},
        {"dcsl alone", Plist, plist({{"append_users_not_in_dcsl", true}}), QString(), false, -1, 10, 0, 60, 0,
         true},
        {"ssl", Legacy, fixture("zuno-ssl.conf"), "https://addr:8443/sub/", false},
        {"empty port", Legacy, "serverAddress=addr\nserverPort=\nserverPath=/sub", "http://addr:9006//sub/",
         true},
        {"spaces", Legacy, fixture("zuno-spaces.conf"), "http://addr:9443/a/", true},
        {"carriage returns", Legacy, fixture("zuno-crlf.conf"), "http://addr\r:\r//sub\r/", true},
        {"no port", Legacy, fixture("zuno-noport.conf"), "http://addr:/", true},
        {"invalid UTF-8", Legacy, fixture("zuno-badutf8.conf"), "http://:/", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.data.isEmpty());
        ZUNOPrefsFile prefs(false);
        if (row.kind == Plist)
            prefs.loadPlistData(row.data);
        else
            prefs.loadLegacyData(row.data);
        EXPECT_EQ(prefs.vrqUrl(), row.url);
        EXPECT_EQ(prefs.vrqUrl().isNull(), row.url.isNull());
        EXPECT_EQ(prefs.allowInvalidCertificate(), row.allowInvalid);
        EXPECT_EQ(prefs.maxClockSkew(), row.skew);
        EXPECT_EQ(prefs.checkVrqConnectionTimeout(), row.checkTimeout);
        EXPECT_EQ(prefs.storedCheckVrqConnectionTimeout(), row.storedCheck);
        EXPECT_EQ(prefs.defaultConnectionTimeout(), row.defaultTimeout);
        EXPECT_EQ(prefs.storedDefaultConnectionTimeout(), row.storedDefault);
        EXPECT_EQ(prefs.appendUsersNotInDscl(), row.appendUsers);
        if (row.kind == Legacy) {
            EXPECT_TRUE(prefs.ovaneAppPath().isNull());
        }
    }
}

TEST_F(PrefsFile, FullPropertyListFillsEveryProperty)
{
    ZUNOPrefsFile prefs(false);
    prefs.loadPlistData(fixture("zuno-full.plist"));
    EXPECT_EQ(prefs.lastManagementFrameworkChangeID(), "42");
    EXPECT_TRUE(prefs.doNotUpgradeZuno());
    EXPECT_FALSE(prefs.doNotUpgradeOvane());
    EXPECT_EQ(prefs.ovaneAppPath(), "/Applications/Ovane.app");
    EXPECT_EQ(prefs.packageValidationLevel(), "standard");
    EXPECT_TRUE(prefs.doNotMigrateZuno());
    EXPECT_FALSE(prefs.appendUsersNotInDscl()); // the dscl key wins over dcsl
    EXPECT_TRUE(prefs.disableScreenShare());
}

TEST_F(PrefsFile, ChoosesThePropertyListOverTheLegacyFileAndRaisesWithNeither)
{
    try {
        ZUNOPrefsFile prefs;
        FAIL() << "no exception";
    } catch (const ZUNOException &exception) {
        EXPECT_EQ(exception.name(), "VRQ URL Required");
        EXPECT_EQ(exception.reason(),
                  "The file /Library/Preferences/com.zunosoftware.zuno.plist does not exist. "
                  "Use the createConf verb to create it.");
    }
    EXPECT_NO_THROW(ZUNOPrefsFile::withoutLoadingData());

    put(legacyPlace(), fixture("zuno-ssl.conf"));
    EXPECT_EQ(ZUNOPrefsFile().vrqUrl(), "https://addr:8443/sub/");
    put(plistPlace(), plist({{"vrq_url", "http://plist"}, {"ovane_app_path", "/o"}}));
    const ZUNOPrefsFile prefs;
    EXPECT_EQ(prefs.vrqUrl(), "http://plist/");
    EXPECT_EQ(prefs.ovaneAppPath(), "/o");
    EXPECT_TRUE(prefs.target().isEmpty());
}

TEST_F(PrefsFile, SavesTheSavableKeys)
{
    for (const char *url : {"https://h/", "http://h/"}) {
        SCOPED_TRACE(url);
        QFile::remove(plistPlace());
        ZUNOPrefsFile prefs(false);
        prefs.setVrqUrl(url);
        prefs.setMaxClockSkew(-1);
        prefs.setAllowInvalidCertificate(true);
        prefs.setOvaneAppPath(QStringLiteral("  "));
        prefs.setPackageValidationLevel(QStringLiteral("strict"));
        prefs.setCheckVrqConnectionTimeout(5);
        prefs.savePrefs();
        EXPECT_EQ(prefs.configFilePath(), ZUNOPrefsFilePath);

        const QVariantMap saved = platform::readPropertyList(plistPlace()).toMap();
        QVariantMap expected = {
            {"vrq_url", url}, {"max_clock_skew", "-1"}, {"package_validation_level", "strict"}};
        if (QString::fromLatin1(url).startsWith("https"))
            expected.insert("allowInvalidCertificate", true);
        EXPECT_EQ(saved, expected);
        if (saved.contains("allowInvalidCertificate")) {
            EXPECT_EQ(saved.value("allowInvalidCertificate").typeId(), QMetaType::Bool);
        }
        if (::geteuid() == 0) {
            const QVariantMap attributes = platform::attributesOfItem(plistPlace());
            EXPECT_EQ(attributes.value(platform::NSFilePosixPermissions).toUInt(), 0644u);
            EXPECT_EQ(attributes.value(platform::NSFileOwnerAccountID).toUInt(), 0u);
            EXPECT_EQ(attributes.value(platform::NSFileGroupOwnerAccountID).toUInt(), 0u);
        }
    }
}

TEST_F(PrefsFile, WritesDoNotUpgradeAtOnce)
{
    ZUNOPrefsFile prefs(false);
    for (bool value : {true, false}) {
        prefs.writeDoNotUpgradeZUNO(value);
        EXPECT_EQ(prefs.doNotUpgradeZuno(), value);
        EXPECT_EQ(platform::readPropertyList(plistPlace()).toMap().value("do_not_upgrade_zuno"),
                  QVariant(value));
        EXPECT_EQ(ZUNOPrefsFile().doNotUpgradeZuno(), value);
    }
}

TEST_F(PrefsFile, SavesBelowATarget)
{
    const QString target = root.path() + QStringLiteral("/Volumes/Other");
    QDir().mkpath(target + QStringLiteral("/etc/zuno"));
    ZUNOPrefsFile prefs(false);
    prefs.setTarget(target + QLatin1Char('/'));
    prefs.setVrqUrl(QStringLiteral("http://other"));
    prefs.savePrefs();
    EXPECT_EQ(prefs.configFilePath(), target + ZUNOPrefsFilePath);
    const QVariantMap saved =
        platform::readPropertyList(target + QStringLiteral("/etc/zuno/com.zunosoftware.zuno.plist")).toMap();
    EXPECT_EQ(saved.value("vrq_url"), "http://other/");
    EXPECT_FALSE(QFile::exists(plistPlace()));
}
