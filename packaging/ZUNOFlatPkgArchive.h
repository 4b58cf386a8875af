#pragma once
// A flat package: one xar archive holding "Distribution", "Resources" and the component
// packages ("payload.pkg", and "preflight.pkg"/"postflight.pkg" when the host asks for
// them), each a ZUNOFlatPkgPayload.
//
// A build assembles the components in a new temporary folder (buildTempDir()), writes the
// descriptions and packs the folder's entries with XarWriter (topLevelFiles() gives their
// order); buildFinalize() removes the folder whether the archive was written or not.
//
// An extraction unpacks the package with xar to keep its property list, scripts and
// localizations. For the install it makes a copy whose "payload.pkg" has no scripts and
// whose description names none, in a private work folder of this object's own
// (tempFlatPackagePath()), which reenableInstallScripts() removes.

#include "packaging/ZUNOBasePkgArchive.h"
#include "packaging/ZUNOFlatPkgPayload.h"

#include <memory>

namespace zuno::packaging {

class ZUNOFlatPkgArchive : public ZUNOBasePkgArchive {
public:
    explicit ZUNOFlatPkgArchive(const QString &archiveFile = QString());

    bool buildFileStructure() override;
    bool buildPackageMetadata() override;
    bool buildCompressedArchive() override;
    bool buildBillOfMaterials() override;
    bool buildScripts() override;
    bool buildFinalize() override;
    bool extractMetadataFiles() override;
    // The script-free copy of archiveFile(), or archiveFile() itself when it cannot be made.
    QString disableInstallScripts() override;
    // Removes the work folder; always true.
    bool reenableInstallScripts() override;

    // Unpacks archiveFile() into a new temporary folder; its path, or null on failure.
    QString extractFlatPackage();
    // The work folder of the script-free copy: made on first use in the temporary folder
    // ("vessloPkgTmp.XXXXXX", only this process may enter it) with "pkgSource",
    // "pkgSource/payload.pkg" and "pkgSource/Resources"; null when it cannot be made.
    QString tempFlatPackagePath();

    // Sets preinstall()/postinstall() to the scripts of scriptsPath() that exist; a missing
    // one leaves its path as it was.
    void updateScriptsPaths();
    // The entries of the archive, relative to buildTempDir(), in the order they are added.
    QStringList topLevelFiles() const;
    // Writes the xar archive at path with the entries contents below buildTempDir(): "Payload"
    // and "Scripts" stored as they are, everything else gzip-compressed. An entry whose
    // parent folder was not added is left out; any entry left out fails the write, but the
    // archive is still written.
    bool createArchiveFile(const QString &path, const QStringList &contents);
    // Writes the "PackageInfo" at path with its "<scripts>" element emptied to "<path>.new".
    // false, with nothing written, when there is no such element or nothing in it.
    static bool modifyPackageInfo(const QString &path);
    // "xar -xf <package> [PackageInfo]" in folder: the whole package, or only the member
    // "PackageInfo" when allPackageInfo is false.
    bool extractFlatPackage(const QString &package, const QString &folder, bool allPackageInfo);
    // "pkgutil --flatten . <package>" in folder, the expanded package.
    static bool createFlatPackage(const QString &package, const QString &folder);

    QString buildTempDir() const { return m_buildTempDir; }
    void setBuildTempDir(const QString &path) { m_buildTempDir = path; }
    std::shared_ptr<ZUNOFlatPkgPayload> payload() const { return m_payload; }
    QString payloadDir() const { return m_payloadDir; }
    // The identifiers of the flight components; null for none.
    QString preflight() const { return m_preflight; }
    void setPreflight(const QString &value) { m_preflight = value; }
    QString postflight() const { return m_postflight; }
    void setPostflight(const QString &value) { m_postflight = value; }
    QString preinstall() const { return m_preinstall; }
    QString postinstall() const { return m_postinstall; }

private:
    QString workPath(const QString &relative) const;
    // Builds "<name>.pkg" for a flight: identifier "<payload identifier>.<name>", an empty
    // payload, the archive's scripts, script "./<name>". Failures are logged only.
    void buildFlightComponent(const QString &name, const QString &emptyFolder);
    bool writeDistribution(const QString &title);
    bool failWithManagerError(const QString &line);
    // The unpacked component folder that holds the metadata: "payload.pkg", else the first
    // "*.pkg".
    QString metadataComponent(const QString &unpacked) const;
    bool extractScriptsArchive(const QString &unpacked, const QString &component);
    bool extractInfoPlist(const QString &unpacked, const QString &component);
    void extractLocalizations(const QString &unpacked);
    // The steps of disableInstallScripts() after the work folder is made; null on failure.
    QString writeScriptFreeCopy(const QString &workFolder);
    // The Distribution of a copy made from a package that is one component.
    bool writeTempDistribution() const;

    QString m_buildTempDir;
    std::shared_ptr<ZUNOFlatPkgPayload> m_payload;
    QString m_payloadDir;
    QString m_preflight;
    QString m_postflight;
    QString m_preinstall;
    QString m_postinstall;
    QString m_workFolder;
};

} // namespace zuno::packaging
