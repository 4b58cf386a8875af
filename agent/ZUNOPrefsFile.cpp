#include "agent/ZUNOPrefsFile.h"

#include "agent/ZBLogging.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/FileSystem.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/ZUNOException.h"
#include "support/PERMISSIONS.h"
#include "support/ZUNOManipulation.h"
#include "support/ZUNOSearch.h"

#include <QFile>
#include <QStringDecoder>

namespace zuno::agent {

namespace {

using support::ZUNOManipulation::trim;
using support::ZUNOManipulation::trimTrailingCharacters;
using support::ZUNOSearch::isEmptyAfterTrim;

const QString kSlash = QStringLiteral("/");

// A property-list entry read as the platform reads a boolean: strings by their text,
// numbers true when non-zero; absent is false.
bool boolOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return core::ZUNOStringHelpers::boolValue(value.toString());
    return value.isValid() && value.toDouble() != 0;
}

// Numbers as they are, strings by their leading decimal integer; anything else 0.
qint64 integerOf(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value.canConvert<qint64>() ? value.toLongLong() : 0;
    qsizetype position = 0;
    qint64 result = 0;
    return core::ZUNOStringHelpers::scanInteger(value.toString(), position, &result) ? result : 0;
}

// Strings as they are, numbers by their decimal text; absent stays null.
QString stringOf(const QVariant &value)
{
    return value.isValid() ? value.toString() : QString();
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a legacy file: strict UTF-8 split at line feeds only; none when undecodable.
QStringList legacyLines(const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return {};
    return text.split(QLatin1Char('\n'));
}

} // namespace

ZUNOPrefsFile::ZUNOPrefsFile() : ZUNOPrefsFile(true) {}

ZUNOPrefsFile::ZUNOPrefsFile(bool load)
{
    if (load)
        loadPreferencesData();
}

void ZUNOPrefsFile::loadPreferencesData()
{
    const QString plist = platform::mapPath(ZUNOPrefsFilePath);
    if (QFile::exists(plist))
        return loadPlistData(readWhole(plist));
    const QString legacy = platform::mapPath(ZUNOLegacyConfPath);
    if (QFile::exists(legacy))
        return loadLegacyData(readWhole(legacy));
    throw ZUNOException(ZUNOVrqUrlRequiredException,
                        QStringLiteral("The file %1 does not exist. Use the createConf verb to create it.")
                            .arg(ZUNOPrefsFilePath));
}

void ZUNOPrefsFile::loadPlistData(const QByteArray &data)
{
    const QVariantMap values = platform::propertyListFromData(data).toMap();
    const auto value = [&values](const char *key) { return values.value(QLatin1String(key)); };
    setVrqUrl(stringOf(value("vrq_url")));
    m_lastManagementFrameworkChangeID = stringOf(value("last_management_framework_change_id"));
    m_allowInvalidCertificate = boolOf(value("allowInvalidCertificate"));
    m_doNotUpgradeZuno = boolOf(value("do_not_upgrade_zuno"));
    m_doNotUpgradeOvane = boolOf(value("do_not_upgrade_ovane"));
    m_checkVrqConnectionTimeout = integerOf(value("check_vrq_connection_timeout"));
    m_defaultConnectionTimeout = integerOf(value("default_connection_timeout"));
    m_ovaneAppPath = stringOf(value("ovane_app_path"));
    m_packageValidationLevel = stringOf(value("package_validation_level"));
    m_doNotMigrateZuno = boolOf(value("do_not_migrate_zuno"));
    const QVariant skew = value("max_clock_skew");
    m_maxClockSkew = skew.isValid() ? qint64(qint32(quint32(quint64(integerOf(skew))))) : -1;
    for (const char *key : {"append_users_not_in_dcsl", "append_users_not_in_dscl"}) {
        if (values.contains(QLatin1String(key)))
            m_appendUsersNotInDscl = boolOf(value(key));
    }
    m_disableScreenShare = boolOf(value("disable_vnc"));
}

void ZUNOPrefsFile::loadLegacyData(const QByteArray &data)
{
    QString address = QStringLiteral(""), port = address, securePort = address, path = address;
    bool ssl = false;
    bool signedCert = false;
    for (const QString &rawLine : legacyLines(data)) {
        const QString line = trim(rawLine);
        if (!line.contains(QLatin1Char('=')))
            continue;
        const QString value = trim(line.split(QLatin1Char('=')).value(1));
        const auto orDefault = [&value](const char *fallback) {
            return isEmptyAfterTrim(value) ? QString::fromLatin1(fallback) : value;
        };
        if (line.startsWith(QLatin1String("serverAddress")))
            address = value;
        else if (line.startsWith(QLatin1String("serverPort")))
            port = orDefault("9006");
        else if (line.startsWith(QLatin1String("securePort")))
            securePort = orDefault("8443");
        else if (line.startsWith(QLatin1String("ssl")))
            ssl = value == QLatin1String("true");
        else if (line.startsWith(QLatin1String("serverPath"))) {
            const QString rest = trimTrailingCharacters(value, kSlash);
            path = isEmptyAfterTrim(rest) ? QStringLiteral("") : rest + kSlash;
        } else if (line.startsWith(QLatin1String("signedCert")))
            signedCert = value == QLatin1String("true");
    }
    const QString url = ssl ? QStringLiteral("https://%1:%2/%3").arg(address, securePort, path)
                            : QStringLiteral("http://%1:%2/%3").arg(address, port, path);
    setVrqUrl(url);
    m_maxClockSkew = -1;
    m_allowInvalidCertificate = !signedCert;
    if (m_allowInvalidCertificate)
        ZBLogging::logEvent(QStringLiteral("The legacy configuration file has no \"signedCert=true\" line: "
                                           "the server's certificate will not be checked."));
}

void ZUNOPrefsFile::setVrqUrl(const QString &url)
{
    const QString rest = trimTrailingCharacters(trim(url), kSlash);
    m_vrqUrl = url.isNull() || isEmptyAfterTrim(rest) ? QString() : rest + kSlash;
}

QString ZUNOPrefsFile::configFilePath() const
{
    if (m_target.isEmpty())
        return ZUNOPrefsFilePath;
    return trimTrailingCharacters(m_target, kSlash) + ZUNOPrefsFilePath;
}

QString ZUNOPrefsFile::saveFile() const
{
    if (m_target.isEmpty())
        return ZUNOPrefsFilePath;
    // The file's Linux place, without the root prefix that the map puts in front of it.
    const QString place = platform::mapPath(ZUNOPrefsFilePath).mid(platform::rootPrefix().size());
    return trimTrailingCharacters(m_target, kSlash) + place;
}

void ZUNOPrefsFile::savePrefs()
{
    const QString file = saveFile();
    if (!isEmptyAfterTrim(m_vrqUrl))
        m_defaultsWrapper.writeStringValue(m_vrqUrl, QStringLiteral("vrq_url"), file);
    if (!m_lastManagementFrameworkChangeID.isNull())
        m_defaultsWrapper.writeStringValue(m_lastManagementFrameworkChangeID,
                                           QStringLiteral("last_management_framework_change_id"), file);
    if (m_vrqUrl.startsWith(QLatin1String("https")))
        m_defaultsWrapper.writeBooleanValue(m_allowInvalidCertificate,
                                            QStringLiteral("allowInvalidCertificate"), file);
    if (m_maxClockSkew != 0)
        m_defaultsWrapper.writeStringValue(QString::number(m_maxClockSkew), QStringLiteral("max_clock_skew"),
                                           file);
    if (!isEmptyAfterTrim(m_ovaneAppPath))
        m_defaultsWrapper.writeStringValue(m_ovaneAppPath, QStringLiteral("ovane_app_path"), file);
    if (!isEmptyAfterTrim(m_packageValidationLevel))
        m_defaultsWrapper.writeStringValue(m_packageValidationLevel,
                                           QStringLiteral("package_validation_level"), file);
    // Never through a link at the file's place; a failure is not reported.
    const QString written = m_target.isEmpty() ? platform::mapPath(file) : file;
    platform::setAttributesOfItem(support::PERMISSIONS::permissionsDictionaryWithOwner(0, 0, 0644), written);
}

void ZUNOPrefsFile::writeDoNotUpgradeZUNO(bool value)
{
    m_doNotUpgradeZuno = value;
    m_defaultsWrapper.writeBooleanValue(value, QStringLiteral("do_not_upgrade_zuno"), saveFile());
}

} // namespace zuno::agent
