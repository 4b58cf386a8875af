#pragma once
// Which operating system runs (name, version and build as sw_vers prints them, and the
// numeric version), whether it is at least a given release, and the root file system's
// size and free space.

#include "platform/ZUNOError.h"

#include <QString>
#include <QVariantMap>

namespace zuno::core {

inline const QString NSFileSystemSize = QStringLiteral("NSFileSystemSize");
inline const QString NSFileSystemFreeSize = QStringLiteral("NSFileSystemFreeSize");
inline const QString NSFileSystemNodes = QStringLiteral("NSFileSystemNodes");
inline const QString NSFileSystemFreeNodes = QStringLiteral("NSFileSystemFreeNodes");

class ZUNOOsInfo {
public:
    // The three texts empty; nothing is run yet.
    ZUNOOsInfo() = default;

    // Runs sw_vers and fills osName, osVersion and osBuild.
    void update();
    // What "/usr/bin/sw_vers" prints (platform::swVersOutput), trimmed; null when it could not be run.
    static QString getOsInfoRawData();
    // The numeric system version; 10.0.0, with an error trace, when it cannot be told.
    // Only the parts asked for are written.
    static void getSystemVersionMajor(uint *major, uint *minor, uint *bugFix);
    // The version query's binary-coded form, used for releases before 10.4: 0x1039 is 10.3.9.
    static void systemVersionFromBcd(quint32 bcd, uint *major, uint *minor, uint *bugFix);
    // Part by part from the left as whole numbers, a missing part counting 0.
    static bool isVersion(const QString &version, const QString &atLeast);

    // The attributes of the file system holding path. The first successful answer is kept
    // and returned for every later call, whatever path it names.
    QVariantMap fileSystemAttributesForPath(const QString &path, ZUNOError *error = nullptr);
    // Bytes of the root file system; 0 when they cannot be read.
    quint64 fileSystemSize();
    quint64 fileSystemFreeSize();

    QString osName() const { return m_osName; }
    void setOsName(const QString &name) { m_osName = name; }
    QString osVersion() const { return m_osVersion; }
    void setOsVersion(const QString &version) { m_osVersion = version; }
    QString osBuild() const { return m_osBuild; }
    void setOsBuild(const QString &build) { m_osBuild = build; }

private:
    QString m_osName = QStringLiteral("");
    QString m_osVersion = QStringLiteral("");
    QString m_osBuild = QStringLiteral("");
    QVariantMap m_fileSystemAttributes;
};

} // namespace zuno::core
