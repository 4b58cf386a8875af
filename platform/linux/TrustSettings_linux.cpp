/*
 * Keeps certificates and their trust settings in property list files, one for the administrator
 * and one for each user. A change locks the file, reads its entries, replaces one and writes the
 * whole list back. Both the change and the query read through the same check of the file's owner,
 * mode and size, and a file that fails it counts as empty. Entries are keyed by a hash of the
 * certificate, which the query computes again before it believes an entry.
 */
#include "platform/TrustSettings.h"

#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/SidecarFileLock.h"
#include "platform/UserDatabase.h"
#include "platform/linux/RegularFileRead.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace zuno::platform {

namespace {

// These names are the file format: with another name for the entries, lists already on disk would
// read as empty. The version is written but not looked at when reading.
const QString kTrustVersionKey = QStringLiteral("Version");
const QString kTrustEntriesKey = QStringLiteral("Entries");
const QString kTrustCertificateKey = QStringLiteral("Certificate");
const QString kTrustSettingsKey = QStringLiteral("TrustSettings");
// Far above any real list of trusted certificates; a larger file is not read into memory.
constexpr qint64 kLargestTrustFile = 16 * 1024 * 1024;

// The 64 hex digits of the SHA-256 of the DER bytes, so storing the same certificate again
// replaces its entry instead of adding a second one.
QString entryKey(const Certificate &certificate)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(certificate.der(), QCryptographicHash::Sha256).toHex());
}

// Who may have written a domain's file: root for the administrator's, the user for their own.
uid_t ownerOfDomain(int domain)
{
    // The effective id counts, as it does for the home folder in pathOfDomain. A process running
    // with effective id 0 thus expects root as the owner in both domains.
    return domain == TrustSettingsDomainAdmin ? 0 : ::geteuid();
}

// The entries of a domain's file; none for a missing file and for one that another user could
// have written, since trust must come from the domain's owner alone.
QVariantMap readEntries(int domain)
{
    const QString path = FileTrustSettings::pathOfDomain(domain);
    UniqueDescriptor fd;
    struct stat st {};
    // The mask 022 picks the write bits of group and others: mode 0644 leaves 0 and passes, 0664
    // leaves 020 and is refused. The size is checked before the buffer of that size is made.
    if (path.isNull() || openRegularFile(path, &fd, &st, nullptr) != RegularFileOpen::Opened ||
        st.st_uid != ownerOfDomain(domain) || (st.st_mode & 022) != 0 || st.st_size > kLargestTrustFile)
        return {};
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    if (!readExactly(fd.get(), st.st_size, bytes.data()))
        return {};
    // A value of another type becomes an empty map at either toMap(), so a file of the wrong shape
    // yields no entries.
    return propertyListFromData(bytes).toMap().value(kTrustEntriesKey).toMap();
}

} // namespace

// Null for a domain that has no file here, the system's included; readEntries takes that as an
// empty list.
QString FileTrustSettings::pathOfDomain(int domain)
{
    switch (domain) {
    case TrustSettingsDomainAdmin:
        return mapPath(QStringLiteral("/Library/Application Support/ZUNO/TrustSettings.plist"));
    case TrustSettingsDomainUser:
        return mapPathForHome(QStringLiteral("~/Library/Keychains/TrustSettings.plist"),
                              homeFolderForUid(::geteuid()));
    default:
        return QString();
    }
}

KeychainResult FileTrustSettings::setTrustSettings(const Certificate &certificate, int domain,
                                                   const QVariant &trustSettings)
{
    if (domain == TrustSettingsDomainSystem)
        return KeychainResult::failure(errSecDataNotModifiable);
    if (certificate.isNull() || (domain != TrustSettingsDomainAdmin && domain != TrustSettingsDomainUser))
        return KeychainResult::failure(errSecParam);
    if (domain == TrustSettingsDomainAdmin && ::geteuid() != 0)
        return KeychainResult::failure(errSecInteractionNotAllowed);
    const QString path = pathOfDomain(domain);
    const QString folder = QFileInfo(path).absolutePath();
    // Only the user's folder is made, and it must be there before the lock is taken beside the
    // file. Just the last folder gets mode 0700; parents made on the way keep the default rights.
    if (domain == TrustSettingsDomainUser && !QFileInfo::exists(folder) &&
        (!QDir().mkpath(folder) ||
         !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)))
        return KeychainResult::failure(errSecIO,
                                       QStringLiteral("Unable to create the folder %1").arg(folder));
    const SidecarFileLock lock(path);
    if (!lock.isHeld())
        return KeychainResult::failure(errSecNotAvailable, lock.failure());
    // Read under the lock that is held until the new list is written, so that two writers cannot
    // drop each other's entry.
    QVariantMap entries = readEntries(domain);
    QVariantMap entry{{kTrustCertificateKey, certificate.der()}};
    // Without valid settings the key is left out, which fullyTrusted reads as trust without
    // restriction.
    if (trustSettings.isValid())
        entry.insert(kTrustSettingsKey, trustSettings);
    entries.insert(entryKey(certificate), entry);
    const QVariantMap contents{{kTrustVersionKey, 1}, {kTrustEntriesKey, entries}};
    ZUNOError error;
    const NewFileMode mode = domain == TrustSettingsDomainAdmin ? NewFileMode::Shared : NewFileMode::Private;
    if (!writePropertyList(path, contents, mode, &error))
        return KeychainResult::failure(errSecIO, error.localizedDescription());
    return {};
}

QList<Certificate> FileTrustSettings::fullyTrusted(int domain) const
{
    QList<Certificate> trusted;
    const QVariantMap entries = readEntries(domain);
    for (auto each = entries.cbegin(); each != entries.cend(); ++each) {
        const QVariantMap entry = each.value().toMap();
        const QVariant settings = entry.value(kTrustSettingsKey);
        // Absent settings and an empty list both mean full trust; an entry with a filled list is
        // limited in some way and does not belong in this answer.
        if (settings.isValid() && !settings.toList().isEmpty())
            continue;
        const Certificate certificate = Certificate::fromDer(entry.value(kTrustCertificateKey).toByteArray());
        // An entry whose certificate does not hash to its own key is dropped, as is one that does
        // not parse.
        if (!certificate.isNull() && entryKey(certificate) == each.key())
            trusted << certificate;
    }
    return trusted;
}

} // namespace zuno::platform
