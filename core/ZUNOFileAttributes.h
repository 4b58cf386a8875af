#pragma once
// The attributes of one file-system item as a dictionary under the system's attribute keys
// (platform/FileSystem.h), so that it goes to the attribute calls unchanged: the nine
// permission bits with an accessor each, owner and group names, dates, size and type.
// A value object; ZUNOFileInfo reads and writes it for a path.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace zuno::core {

class ZUNOFileAttributes {
public:
    // Bit positions of the nine permission bits.
    enum Position : int {
        WorldExecute = 0,
        WorldWrite = 1,
        WorldRead = 2,
        GroupExecute = 3,
        GroupWrite = 4,
        GroupRead = 5,
        OwnerExecute = 6,
        OwnerWrite = 7,
        OwnerRead = 8,
    };

    ZUNOFileAttributes() = default;
    // A copy of dictionary; permissions, owner and group are set again from its values, so
    // that permissions 0 or a missing owner leave their keys out.
    explicit ZUNOFileAttributes(const QVariantMap &dictionary);
    explicit ZUNOFileAttributes(uint perms, const QString &owner = QString(),
                                const QString &group = QString());
    // Permissions read from octal text by setOctalPerms().
    static ZUNOFileAttributes withOctalPermissions(const QString &octal);

    QVariantMap attributes() const { return m_attributes; }
    void setAttributes(const QVariantMap &attributes) { m_attributes = attributes; }

    // The permission bits (the low twelve mode bits); 0 when none are set. Setting 0 removes
    // the key.
    uint perms() const;
    void setPerms(uint perms);
    // One of the nine bits (position 0 to 8); other positions read as false and are never set.
    bool permissionAtPosition(int position) const;
    void setPermission(bool set, int position);

    bool ownerReadable() const { return permissionAtPosition(OwnerRead); }
    void setOwnerReadable(bool set) { setPermission(set, OwnerRead); }
    bool ownerWritable() const { return permissionAtPosition(OwnerWrite); }
    void setOwnerWritable(bool set) { setPermission(set, OwnerWrite); }
    bool ownerExecutable() const { return permissionAtPosition(OwnerExecute); }
    void setOwnerExecutable(bool set) { setPermission(set, OwnerExecute); }
    bool groupReadable() const { return permissionAtPosition(GroupRead); }
    void setGroupReadable(bool set) { setPermission(set, GroupRead); }
    bool groupWritable() const { return permissionAtPosition(GroupWrite); }
    void setGroupWritable(bool set) { setPermission(set, GroupWrite); }
    bool groupExecutable() const { return permissionAtPosition(GroupExecute); }
    void setGroupExecutable(bool set) { setPermission(set, GroupExecute); }
    bool worldReadable() const { return permissionAtPosition(WorldRead); }
    void setWorldReadable(bool set) { setPermission(set, WorldRead); }
    bool worldWritable() const { return permissionAtPosition(WorldWrite); }
    void setWorldWritable(bool set) { setPermission(set, WorldWrite); }
    bool worldExecutable() const { return permissionAtPosition(WorldExecute); }
    void setWorldExecutable(bool set) { setPermission(set, WorldExecute); }

    // The bits in octal without leading zeros ("755"; "0" when none are set).
    QString octalPerms() const;
    // Each character counts as its code minus that of "0" times 8 to the power of its place
    // from the right; the characters are not checked. "" removes the permissions.
    void setOctalPerms(const QString &octal);

    // Account names; a null name removes the key.
    QString owner() const;
    void setOwner(const QString &owner);
    QString group() const;
    void setGroup(const QString &group);

    QDateTime createdDate() const;
    void setCreatedDate(const QDateTime &date);
    QDateTime modifiedDate() const;
    void setModifiedDate(const QDateTime &date);

    // The size of a regular file; 0 for anything else.
    quint64 fileSize() const;
    QString fileType() const;
    bool isFile() const;
    bool isDirectory() const;
    bool isSymbolicLink() const;

    bool operator==(const ZUNOFileAttributes &other) const = default;

private:
    void setText(const QString &key, const QString &value);
    void setDate(const QString &key, const QDateTime &date);

    QVariantMap m_attributes;
};

} // namespace zuno::core
