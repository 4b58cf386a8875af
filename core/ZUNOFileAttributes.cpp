#include "core/ZUNOFileAttributes.h"

#include "platform/FileSystem.h"

namespace zuno::core {

using namespace zuno::platform;

namespace {

constexpr int kPermissionBits = 9;

} // namespace

ZUNOFileAttributes::ZUNOFileAttributes(const QVariantMap &dictionary) : m_attributes(dictionary)
{
    setPerms(dictionary.value(NSFilePosixPermissions).toUInt());
    setOwner(dictionary.value(NSFileOwnerAccountName).toString());
    setGroup(dictionary.value(NSFileGroupOwnerAccountName).toString());
}

ZUNOFileAttributes::ZUNOFileAttributes(uint perms, const QString &owner, const QString &group)
{
    setPerms(perms);
    setOwner(owner);
    setGroup(group);
}

ZUNOFileAttributes ZUNOFileAttributes::withOctalPermissions(const QString &octal)
{
    ZUNOFileAttributes attributes;
    attributes.setOctalPerms(octal);
    return attributes;
}

uint ZUNOFileAttributes::perms() const
{
    return m_attributes.value(NSFilePosixPermissions).toUInt();
}

void ZUNOFileAttributes::setPerms(uint perms)
{
    if (perms == 0)
        m_attributes.remove(NSFilePosixPermissions);
    else
        m_attributes.insert(NSFilePosixPermissions, perms);
}

bool ZUNOFileAttributes::permissionAtPosition(int position) const
{
    return position >= 0 && position < kPermissionBits && (perms() >> position) & 1u;
}

void ZUNOFileAttributes::setPermission(bool set, int position)
{
    if (position < 0 || position >= kPermissionBits)
        return;
    const uint bit = 1u << position;
    setPerms(set ? perms() | bit : perms() & ~bit);
}

QString ZUNOFileAttributes::octalPerms() const
{
    return QString::number(perms(), 8);
}

void ZUNOFileAttributes::setOctalPerms(const QString &octal)
{
    // Unsigned arithmetic, so that any text gives some value and never overflows.
    quint64 value = 0;
    quint64 place = 1;
    for (qsizetype i = octal.size() - 1; i >= 0; --i, place *= 8)
        value += quint64(qint64(octal.at(i).unicode()) - '0') * place;
    setPerms(uint(value));
}

QString ZUNOFileAttributes::owner() const
{
    return m_attributes.value(NSFileOwnerAccountName).toString();
}

void ZUNOFileAttributes::setOwner(const QString &owner)
{
    setText(NSFileOwnerAccountName, owner);
}

QString ZUNOFileAttributes::group() const
{
    return m_attributes.value(NSFileGroupOwnerAccountName).toString();
}

void ZUNOFileAttributes::setGroup(const QString &group)
{
    setText(NSFileGroupOwnerAccountName, group);
}

QDateTime ZUNOFileAttributes::createdDate() const
{
    return m_attributes.value(NSFileCreationDate).toDateTime();
}

void ZUNOFileAttributes::setCreatedDate(const QDateTime &date)
{
    setDate(NSFileCreationDate, date);
}

QDateTime ZUNOFileAttributes::modifiedDate() const
{
    return m_attributes.value(NSFileModificationDate).toDateTime();
}

void ZUNOFileAttributes::setModifiedDate(const QDateTime &date)
{
    setDate(NSFileModificationDate, date);
}

quint64 ZUNOFileAttributes::fileSize() const
{
    return isFile() ? m_attributes.value(NSFileSize).toULongLong() : 0;
}

QString ZUNOFileAttributes::fileType() const
{
    return m_attributes.value(NSFileType).toString();
}

bool ZUNOFileAttributes::isFile() const
{
    return fileType() == NSFileTypeRegular;
}

bool ZUNOFileAttributes::isDirectory() const
{
    return fileType() == NSFileTypeDirectory;
}

bool ZUNOFileAttributes::isSymbolicLink() const
{
    return fileType() == NSFileTypeSymbolicLink;
}

void ZUNOFileAttributes::setText(const QString &key, const QString &value)
{
    if (value.isNull())
        m_attributes.remove(key);
    else
        m_attributes.insert(key, value);
}

void ZUNOFileAttributes::setDate(const QString &key, const QDateTime &date)
{
    if (date.isValid())
        m_attributes.insert(key, date);
    else
        m_attributes.remove(key);
}

} // namespace zuno::core
