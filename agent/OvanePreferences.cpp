#include "agent/OvanePreferences.h"

#include "agent/DirectoryServiceWrapper.h"
#include "agent/ZBLogging.h"
#include "agent/ZUNONetworking/ZUNOHTTPLoadedGet.h"
#include "agent/ZUNONetworking/ZUNONetworkingException.h"
#include "platform/CurrentProcess.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemIds.h"
#include "platform/IntegerKind.h"
#include "platform/LoadableLibrary.h"
#include "platform/PathMap.h"
#include "platform/PreferenceStore.h"
#include "platform/ProcessRights.h"
#include "platform/PropertyList.h"
#include "platform/UserDatabase.h"
#include "support/ZUNOHardwareIdentification.h"
#include "support/ZUNOSystemInformation.h"
#include "support/ZUNOUrlHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <utility>

namespace zuno::agent {

namespace {

const QString &kPrefsFile = daemonlink::OvanePreferencesFile;

// A home that would put the file somewhere other than below it.
bool isUsableHome(const QString &home)
{
    return !home.isEmpty() && QDir::isAbsolutePath(home);
}

// The HTTP client, loaded with Qt Network on the first fetch: an agent at rest maps neither.
// A library that cannot be loaded fails the fetch as the request would, and is tried again at
// a fetch a minute or more later, so that a library missing for a while (an upgrade under way)
// does not fail every fetch until the agent restarts.
ZUNOHTTPGetResponseData httpGetResponseData()
{
    static platform::OurLibrarySymbol get(ZUNOHTTPLibrary, ZUNOHTTPGetResponseDataSymbol);
    QString whyNotLoaded;
    if (const auto function = get.function<ZUNOHTTPGetResponseData>(&whyNotLoaded))
        return function;
    throw ZUNONetworkingException(whyNotLoaded);
}

} // namespace

OvanePreferences::OvanePreferences()
{
    m_ovanePreferencesPath = ovanePrefsPath();
}

OvanePreferences::OvanePreferences(const QString &homeFolder) : m_homeFolder(homeFolder)
{
    if (isUsableHome(homeFolder))
        m_ovanePreferencesPath = platform::mapPathForHome(kPrefsFile, homeFolder);
}

OvanePreferences::~OvanePreferences() = default;

QString OvanePreferences::ovanePrefsPath()
{
    m_homeFolder = homeDirectory();
    return isUsableHome(m_homeFolder) ? platform::mapPathForHome(kPrefsFile, m_homeFolder) : QString();
}

QString OvanePreferences::homeDirectory()
{
    const QString userName = currentConsoleUsername();
    if (!userName.isEmpty())
        return homeDirectoryForUsername(userName);
    // Nobody at the console: the agent's own home from the user database, never from the
    // environment, which a root agent may have inherited from anyone.
    return platform::homeFolderForUid(platform::startingUserId());
}

QString OvanePreferences::homeDirectoryForUsername(const QString &name)
{
    return DirectoryServiceWrapper().userAccountByUsername(name).homeDirectory();
}

QString OvanePreferences::currentConsoleUsername()
{
    return support::ZUNOSystemInformation().currentlyLoggedInUsername();
}

void OvanePreferences::readPrefs()
{
    m_ovanePlist.reset();
    if (m_ovanePreferencesPath.isEmpty())
        return;
    asHomeOwner([this] {
        if (!QFileInfo::exists(m_ovanePreferencesPath))
            return;
        const QVariant contents = platform::readPropertyList(m_ovanePreferencesPath);
        if (contents.typeId() == QMetaType::QVariantMap)
            m_ovanePlist = contents.toMap();
    });
}

QVariantMap OvanePreferences::mutableDictionaryFromPrefsFilePath(const QString &path)
{
    return mutableDictionaryWithContentsOfFile(path);
}

QVariantMap OvanePreferences::mutableDictionaryWithContentsOfFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    return platform::readPropertyList(path).toMap();
}

bool OvanePreferences::asHomeOwner(const std::function<void()> &body, ZUNOError *homeUnreadable) const
{
    // A root agent acts as the home's owner, so that a link placed in the home cannot lead a
    // read or write, the lock file or a folder made on the way out of the owner's reach.
    uint uid = 0;
    uint gid = 0;
    if (!platform::ScopedFileSystemIds::ownerOf(platform::rootPrefix() + m_homeFolder, &uid, &gid,
                                                homeUnreadable))
        return false;
    QString failure;
    {
        const platform::ScopedFileSystemIds owner(uid, gid);
        failure = owner.failure();
        if (failure.isEmpty())
            body();
    }
    if (failure.isEmpty())
        return true;
    ZBLogging::logEvent(failure);
    return false;
}

bool OvanePreferences::modifyFile(const QString &path, const std::function<void(QVariantMap &)> &change)
{
    if (path.isEmpty() || path != m_ovanePreferencesPath)
        return false;
    bool written = false;
    ZUNOError error;
    ZUNOError homeUnreadable;
    asHomeOwner(
        [&] {
            written = platform::PreferenceStore(OvanePreferencesDomain, m_homeFolder).modify(change, &error);
        },
        &homeUnreadable);
    // The client log is root's: written after the owner's rights are given back.
    if (!error.isNull())
        ZBLogging::logEvent(error.localizedDescription());
    // A user without a home (or one not mounted yet) gets none from us; every change until then
    // is dropped, and one line is enough to say so.
    if (!homeUnreadable.isNull() && !std::exchange(m_reportedUnreadableHome, true))
        ZBLogging::logEvent(QStringLiteral("Unable to write %1: %2; its home folder is not created")
                                .arg(path, homeUnreadable.localizedDescription()));
    return written;
}

bool OvanePreferences::writePrefData(const QVariant &value, const QString &key, const QString &path)
{
    return modifyFile(path, [&](QVariantMap &values) {
        if (value.isValid())
            values.insert(key, value);
        else
            values.remove(key);
    });
}

bool OvanePreferences::writeDictionary(const QVariantMap &dictionary, const QString &path)
{
    return modifyFile(path, [&](QVariantMap &values) { values = dictionary; });
}

void OvanePreferences::updatePermissions()
{
    if (m_ovanePreferencesPath.isEmpty())
        return;
    ZUNOError error;
    const bool acted = asHomeOwner([&] {
        platform::setAttributesOfRegularFile({{platform::NSFilePosixPermissions, 0755}},
                                             m_ovanePreferencesPath, &error);
    });
    if (acted && !error.isNull())
        ZBLogging::logEventAndPrintVerbose(QStringLiteral("Failed to set the attributes of %1: %2")
                                               .arg(m_ovanePreferencesPath, error.localizedDescription()));
}

void OvanePreferences::addToOvanePlistBadgeQty(qint64 delta)
{
    const bool written = modifyFile(m_ovanePreferencesPath, [delta](QVariantMap &values) {
        const qint64 count = values.value(OvaneBadgeNbrKey).toLongLong();
        // Saturating, so that no count and delta reach below the floor by overflowing.
        values.insert(OvaneBadgeNbrKey, std::max<qint64>(platform::saturatingAdd(count, delta), 0));
    });
    if (!written)
        return;
    updatePermissions();
    synchronizePrefs();
}

void OvanePreferences::updateOvanePlistWithBadgeQty(qint64 quantity)
{
    if (!writePrefData(quantity, OvaneBadgeNbrKey, m_ovanePreferencesPath))
        return;
    updatePermissions();
    synchronizePrefs();
}

QString OvanePreferences::lastLoggedInUser()
{
    readPrefs();
    if (!m_ovanePlist || !m_ovanePlist->contains(LastLoggedInUserKey))
        return QString();
    return m_ovanePlist->value(LastLoggedInUserKey).toString();
}

bool OvanePreferences::userLoggedInForFirstTime()
{
    readPrefs();
    if (!m_ovanePlist || !m_ovanePlist->contains(UserLoggedInForFirstTimeKey))
        return true;
    return m_ovanePlist->value(UserLoggedInForFirstTimeKey).toBool();
}

bool OvanePreferences::isLastLoggedInUserSetAlready()
{
    readPrefs();
    return m_ovanePlist && m_ovanePlist->contains(LastLoggedInUserKey);
}

void OvanePreferences::writeLastLoggedInUser(const QString &name)
{
    const bool written = modifyFile(m_ovanePreferencesPath, [&](QVariantMap &values) {
        if (!values.contains(LastLoggedInUserKey))
            values.insert(UserLoggedInForFirstTimeKey, true);
        values.insert(LastLoggedInUserKey, name);
    });
    if (!written)
        return;
    updatePermissions();
    synchronizePrefs();
}

void OvanePreferences::clearUserLoggedInForFirstTime()
{
    if (!isLastLoggedInUserSetAlready())
        return;
    bool changed = false;
    const bool written = modifyFile(m_ovanePreferencesPath, [&](QVariantMap &values) {
        if (!values.contains(LastLoggedInUserKey))
            return;
        values.insert(UserLoggedInForFirstTimeKey, false);
        changed = true;
    });
    if (!written || !changed)
        return;
    updatePermissions();
    synchronizePrefs();
}

QString OvanePreferences::ovaneUrlFromVrqUrl(const QString &vrqUrl) const
{
    return support::ZUNOUrlHelpers::stringByAppendingUrlComponentNoUrlEncode(
        vrqUrl, QStringLiteral("ovane2/ovresource/username?uuid=%1")
                    .arg(support::ZUNOHardwareIdentification::getHardwareUUID()));
}

QString OvanePreferences::loggedInUsernameFromVrqResponseData(const QByteArray &data)
{
    if (data.isEmpty())
        return QStringLiteral("");
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError() || text.contains(QLatin1String("OVANE_ERROR_TOKEN")))
        return QStringLiteral("");
    return text;
}

QString OvanePreferences::retrieveLoggedInUserFromAuthUrl(const QUrl &url, bool allowInvalidCertificate)
{
    return loggedInUsernameFromVrqResponseData(httpGetResponseData()(url, allowInvalidCertificate));
}

QString OvanePreferences::retrieveLoggedInUserWithVrqUrl(const QString &vrqUrl, bool allowInvalidCertificate)
{
    QString name;
    try {
        name = retrieveLoggedInUserFromAuthUrl(QUrl(ovaneUrlFromVrqUrl(vrqUrl)), allowInvalidCertificate);
    } catch (const ZUNONetworkingException &exception) {
        ZBLogging::logEventAndPrint(QStringLiteral("Exception occurred while getting the LDAP user: %1")
                                        .arg(exception.description()));
        name = QStringLiteral("");
    }
    writePrefData(name, LastLoggedInUserKey, m_ovanePreferencesPath);
    return name;
}

} // namespace zuno::agent
