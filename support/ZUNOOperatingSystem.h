#pragma once
// An OS version of three numbers with ordering, equality and wildcard matching. Ordering
// compares the numbers; equality compares the version texts, so after a number is changed
// through its setter the two can disagree.

#include <QString>
#include <QStringList>

namespace zuno::support {

class ZUNOOperatingSystem {
public:
    ZUNOOperatingSystem() = default;
    // Stores the text and parses it (parseVersionString).
    explicit ZUNOOperatingSystem(const QString &versionString);

    // Reads the three numbers from versionString ("10.x.1" gives 10.0.1, "" gives 0.0.0) and
    // writes versionString again as "%ld.%ld.%ld".
    void parseVersionString();

    bool isLessThan(const ZUNOOperatingSystem &other) const;
    bool isLessThanOrEqualTo(const ZUNOOperatingSystem &other) const;
    bool isGreaterThan(const ZUNOOperatingSystem &other) const;
    bool isGreaterThanOrEqualTo(const ZUNOOperatingSystem &other) const;
    bool isLessThanVersionString(const QString &version) const;
    bool isLessThanOrEqualToVersionString(const QString &version) const;
    bool isGreaterThanVersionString(const QString &version) const;
    bool isGreaterThanOrEqualToVersionString(const QString &version) const;
    bool isEqualToZUNOOperatingSystem(const ZUNOOperatingSystem &other) const;
    bool isEqualToOsString(const QString &version) const;

    // Whether a pattern such as "10.9.x" names this version. The major part is never a
    // wildcard, a wildcard minor needs a wildcard point, and parts compare as text.
    bool matchesVersionString(const QString &pattern, const QString &wildCard) const;
    // The pattern's parts, at least three, with wildcards filled in as matching reads them.
    static QStringList versionStringPartsFromWildCardString(const QString &pattern, const QString &wildCard);

    QString versionString() const { return m_versionString; }
    void setVersionString(const QString &versionString) { m_versionString = versionString; }
    qint64 majorVersion() const { return m_majorVersion; }
    void setMajorVersion(qint64 majorVersion) { m_majorVersion = majorVersion; }
    qint64 minorVersion() const { return m_minorVersion; }
    void setMinorVersion(qint64 minorVersion) { m_minorVersion = minorVersion; }
    qint64 pointVersion() const { return m_pointVersion; }
    void setPointVersion(qint64 pointVersion) { m_pointVersion = pointVersion; }
    QString productName() const { return m_productName; }
    void setProductName(const QString &productName) { m_productName = productName; }
    QString buildVersion() const { return m_buildVersion; }
    void setBuildVersion(const QString &buildVersion) { m_buildVersion = buildVersion; }

private:
    QString m_versionString;
    qint64 m_majorVersion = 0;
    qint64 m_minorVersion = 0;
    qint64 m_pointVersion = 0;
    QString m_productName;
    QString m_buildVersion;
};

} // namespace zuno::support
