#include "packaging/ZUNOFlatPkgInfoXml.h"
#include "core/ZUNOString.h"

namespace zuno::packaging {

using core::ZUNOString;

QString ZUNOFlatPkgInfoXml::xml() const
{
    const auto escaped = [](const QString &value) { return ZUNOString::xmlEntityEncode(value); };
    const QString restart = m_restartAction.isNull()
                                ? QString()
                                : QStringLiteral(" postinstall-action=\"%1\"").arg(escaped(m_restartAction));
    QString text = QStringLiteral("\n<pkg-info format-version=\"2\" identifier=\"%1\" version=\"%2\" "
                                  "install-location=\"%3\" auth=\"%4\"%5>\n")
                       .arg(escaped(m_bundleIdentifier), escaped(m_version), QStringLiteral("/"),
                            m_rootAuth ? QStringLiteral("root") : QStringLiteral("none"), restart);
    text += QStringLiteral("  <payload installKBytes=\"%1\" numberOfFiles=\"%2\"/>\n")
                .arg(QString::number(m_installedSize), QString::number(m_fileCount));
    if (!m_preinstallScript.isNull() || !m_postinstallScript.isNull()) {
        text += QStringLiteral("  <scripts>\n");
        if (!m_preinstallScript.isNull())
            text += QStringLiteral("    <preinstall file=\"%1\"/>\n").arg(escaped(m_preinstallScript));
        if (!m_postinstallScript.isNull())
            text += QStringLiteral("    <postinstall file=\"%1\"/>\n").arg(escaped(m_postinstallScript));
        text += QStringLiteral("  </scripts>\n");
    }
    return text + QStringLiteral("</pkg-info>\n");
}

} // namespace zuno::packaging
