#include "packaging/ZUNOFlatPkgPayload.h"

#include "core/ZUNOFileInfo.h"
#include "packaging/ZUNOBasePkgArchive.h"
#include "platform/Trace.h"

namespace zuno::packaging {

ZUNOFlatPkgPayload::ZUNOFlatPkgPayload(ZUNOBasePkgArchive &pkg) : m_pkg(pkg) {}

QString ZUNOFlatPkgPayload::componentPath(const QString &name) const
{
    return m_basePkgDir + QLatin1Char('/') + name;
}

bool ZUNOFlatPkgPayload::buildPackageInfo()
{
    quint64 size = 0;
    quint32 count = 0;
    core::ZUNOFileInfo(m_payloadPath).calculateContentSizeAndFileQty(&size, &count);
    m_pkgInfo->setFileCount(qint32(count));
    core::ZUNOAdminFileManager &mgr = m_pkg.mgr();
    if (mgr.writeString(m_pkgInfo->xml(), componentPath(QStringLiteral("PackageInfo"))))
        return true;
    m_pkg.setLastError(mgr.error());
    ZUNO_TRACE_ERROR(QStringLiteral("Failed to create PKG PackageInfo XML file: %1")
                         .arg(mgr.error().localizedDescription()));
    return false;
}

bool ZUNOFlatPkgPayload::buildBillOfMaterials()
{
    return m_pkg.createBomFile(componentPath(QStringLiteral("Bom")), m_payloadPath);
}

bool ZUNOFlatPkgPayload::buildPayload()
{
    return m_pkg.createDittoArchive(componentPath(QStringLiteral("Payload")), m_payloadPath);
}

bool ZUNOFlatPkgPayload::buildScripts()
{
    return m_scriptsPath.isNull() ||
           m_pkg.createDittoArchive(componentPath(QStringLiteral("Scripts")), m_scriptsPath);
}

bool ZUNOFlatPkgPayload::buildPackage()
{
    return buildPackageInfo() && buildBillOfMaterials() && buildPayload() && buildScripts();
}

} // namespace zuno::packaging
