#include "packaging/ZUNOFlatPkgDistributionXml.h"
#include "core/ZUNOString.h"

namespace zuno::packaging {

using core::ZUNOString;

namespace {

QString onConclusion(const QString &restartAction)
{
    if (restartAction == QLatin1String("restart"))
        return QStringLiteral(" onConclusion=\"RequireRestart\"");
    if (restartAction == QLatin1String("shutdown"))
        return QStringLiteral(" onConclusion=\"RequireShutdown\"");
    if (restartAction == QLatin1String("logout"))
        return QStringLiteral(" onConclusion=\"RequireLogout\"");
    return QString();
}

// The lines of one flight component (pre or post); present only when it is set.
struct Flight {
    QString outlineLine;
    QString choice;
    QString reference;
};

Flight flight(bool present, const QString &kind, const QString &kindTitle, const QString &title,
              const QString &identifier, const QString &version)
{
    if (!present)
        return {};
    return {QStringLiteral("    <line choice=\"%1\"/>\n").arg(kind),
            QStringLiteral("  <choice id=\"%1\" title=\"%2 %3\" start_visible=\"false\">\n"
                           "    <pkg-ref id=\"%4.%1.pkg\"/>\n"
                           "  </choice>\n")
                .arg(kind, title, kindTitle, identifier),
            QStringLiteral("  <pkg-ref id=\"%1.%2.pkg\" installKBytes=\"0\" version=\"%3\" "
                           "auth=\"Root\">#%2.pkg</pkg-ref>\n")
                .arg(identifier, kind, version)};
}

} // namespace

ZUNOFlatPkgDistributionXml::ZUNOFlatPkgDistributionXml(std::shared_ptr<ZUNOFlatPkgInfoXml> packageInfo)
    : m_packageInfo(std::move(packageInfo))
{
}

QString ZUNOFlatPkgDistributionXml::xml() const
{
    const ZUNOFlatPkgInfoXml info = m_packageInfo ? *m_packageInfo : ZUNOFlatPkgInfoXml();
    const QString title =
        ZUNOString::xmlEntityEncode(m_title.isNull() ? QStringLiteral("Software Package") : m_title);
    const QString identifier = ZUNOString::xmlEntityEncode(info.bundleIdentifier());
    const QString version = ZUNOString::xmlEntityEncode(info.version());
    const Flight pre = flight(!m_preflightScript.isNull(), QStringLiteral("preflight"),
                              QStringLiteral("Preflight"), title, identifier, version);
    const Flight post = flight(!m_postflightScript.isNull(), QStringLiteral("postflight"),
                               QStringLiteral("Postflight"), title, identifier, version);
    QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
        "<installer-script minSpecVersion=\"1.000000\" authoringTool=\"com.zunosoftware.Vesslo\" "
        "authoringToolVersion=\"8.4\" authoringToolBuild=\"1\">\n");
    text += QStringLiteral("  <title>%1</title>\n").arg(title);
    text += QStringLiteral("  <options customize=\"%1\" allow-external-scripts=\"no\"/>\n")
                .arg(QStringLiteral("never"));
    text += QStringLiteral("  <domains %1=\"true\"/>\n")
                .arg(info.isRootVolumeOnly() ? QStringLiteral("enable_localSystem")
                                             : QStringLiteral("enable_anywhere"));
    text += QStringLiteral("  <choices-outline>\n") + pre.outlineLine +
            QStringLiteral("    <line choice=\"payload\"/>\n") + post.outlineLine +
            QStringLiteral("  </choices-outline>\n");
    text += pre.choice;
    text += QStringLiteral("  <choice id=\"payload\" title=\"%1\">\n"
                           "    <pkg-ref id=\"%2.payload.pkg\"/>\n"
                           "  </choice>\n")
                .arg(title, identifier);
    text += post.choice;
    text += pre.reference;
    text += QStringLiteral("  <pkg-ref id=\"%1.payload.pkg\" installKBytes=\"%2\" "
                           "version=\"%3\"%4%5>#payload.pkg</pkg-ref>\n")
                .arg(identifier, QString::number(info.installedSize()), version,
                     info.isRootAuth() ? QStringLiteral(" auth=\"Root\"") : QString(),
                     onConclusion(info.restartAction()));
    text += post.reference;
    return text + QStringLiteral("</installer-script>\n");
}

} // namespace zuno::packaging
