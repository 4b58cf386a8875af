#include "packaging/ZUNOPackageSigning.h"

#include "core/ZUNOFileManager.h"
#include "core/ZUNOLocalTask.h"
#include "core/ZUNOOsInfo.h"
#include "platform/IdentityStore.h"
#include "platform/PathMap.h"
#include "platform/ToolMap.h"
#include "platform/Trace.h"

#include <QFileInfo>
#include <algorithm>

namespace zuno::packaging {

namespace {

const QString Productsign = QStringLiteral("/usr/bin/productsign");
const QString LoginKeychain = QStringLiteral("~/Library/Keychains/login.keychain");

} // namespace

ZUNOPackageSigning::ZUNOPackageSigning(Variant variant)
    : m_variant(variant), m_fileManager(std::make_shared<core::ZUNOFileManager>())
{
}

bool ZUNOPackageSigning::canSignPackage() const
{
    return QFileInfo::exists(platform::toolPath(Productsign));
}

QString ZUNOPackageSigning::renameToUnsignedFile(const QString &packagePath, bool *moved)
{
    const QString unsignedPath = packagePath + QStringLiteral(".unsigned");
    m_fileManager->removeItemAtPath(unsignedPath);
    const bool done = m_fileManager->moveItemAtPath(packagePath, unsignedPath);
    if (moved)
        *moved = done;
    return unsignedPath;
}

QStringList ZUNOPackageSigning::productsignArguments(const QString &unsignedPath,
                                                     const QString &packagePath) const
{
    core::ZUNOOsInfo osInfo;
    osInfo.update();
    QStringList args;
    if (core::ZUNOOsInfo::isVersion(osInfo.osVersion(), QStringLiteral("10.8")))
        args << QStringLiteral("--timestamp=none");
    return args << QStringLiteral("--sign") << m_identity << unsignedPath << packagePath;
}

bool ZUNOPackageSigning::signPackage(const QString &packagePath)
{
    if (!m_fileManager || m_identity.isEmpty() || !canSignPackage())
        return false;
    bool moved = false;
    const QString unsignedPath = renameToUnsignedFile(packagePath, &moved);
    // Nothing moved aside: the package must stay where it is, untouched.
    if (!moved)
        return false;
    // As the user: the identities are the user's own, and productsign needs no more rights.
    core::ZUNOLocalTask task(platform::toolPath(Productsign),
                             productsignArguments(unsignedPath, packagePath));
    m_response = task.runWithInputData(QByteArray());
    if (m_response.contains(QLatin1String("Wrote signed product"))) {
        m_fileManager->removeItemAtPath(unsignedPath);
        return true;
    }
    if (m_variant == Variant::Host)
        ZUNO_TRACE_ERROR(QStringLiteral("Productsign failed: %1").arg(m_response));
    restore(unsignedPath, packagePath);
    return false;
}

void ZUNOPackageSigning::restore(const QString &unsignedPath, const QString &packagePath)
{
    if (!QFileInfo::exists(unsignedPath))
        return;
    m_fileManager->removeItemAtPath(packagePath);
    m_fileManager->moveItemAtPath(unsignedPath, packagePath);
}

bool ZUNOPackageSigning::gatherCertificates()
{
    platform::IdentityStore store(platform::mapPath(LoginKeychain));
    if (!store.open())
        return false;
    for (const platform::SigningIdentity &identity : store.identities()) {
        const QString name = m_variant == Variant::Catalog ? identity.label() : identity.commonName();
        if (!name.isEmpty())
            m_certificateIdentities.append(name);
    }
    std::stable_sort(
        m_certificateIdentities.begin(), m_certificateIdentities.end(),
        [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return true;
}

} // namespace zuno::packaging
