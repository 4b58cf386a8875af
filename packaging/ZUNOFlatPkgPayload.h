#pragma once
// One component package of a flat package, built as a folder: "PackageInfo" (the
// description), "Bom" (bill of materials of the payload folder), "Payload" (the payload
// folder packed by ditto) and, when there is a scripts folder, "Scripts" packed the same way.
// The tools run through the owning archive, which also takes every error.

#include "packaging/ZUNOFlatPkgInfoXml.h"

#include <QString>
#include <memory>

namespace zuno::packaging {

class ZUNOBasePkgArchive;

class ZUNOFlatPkgPayload {
public:
    // pkg must outlive the component.
    explicit ZUNOFlatPkgPayload(ZUNOBasePkgArchive &pkg);

    ZUNOBasePkgArchive &pkg() const { return m_pkg; }
    // Shared: whoever holds it changes the description that buildPackageInfo() writes.
    std::shared_ptr<ZUNOFlatPkgInfoXml> pkgInfo() const { return m_pkgInfo; }
    void setPkgInfo(std::shared_ptr<ZUNOFlatPkgInfoXml> info) { m_pkgInfo = std::move(info); }
    QString basePkgDir() const { return m_basePkgDir; }
    void setBasePkgDir(const QString &path) { m_basePkgDir = path; }
    QString payloadPath() const { return m_payloadPath; }
    void setPayloadPath(const QString &path) { m_payloadPath = path; }
    // Null for a component without scripts.
    QString scriptsPath() const { return m_scriptsPath; }
    void setScriptsPath(const QString &path) { m_scriptsPath = path; }

    // Counts the items below payloadPath() into the description and writes its text.
    bool buildPackageInfo();
    bool buildBillOfMaterials();
    bool buildPayload();
    // Success without a scripts folder.
    bool buildScripts();
    // The four above in order, up to the first failure.
    bool buildPackage();

private:
    QString componentPath(const QString &name) const;

    ZUNOBasePkgArchive &m_pkg;
    std::shared_ptr<ZUNOFlatPkgInfoXml> m_pkgInfo = std::make_shared<ZUNOFlatPkgInfoXml>();
    QString m_basePkgDir;
    QString m_payloadPath;
    QString m_scriptsPath;
};

} // namespace zuno::packaging
