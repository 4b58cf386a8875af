#include "catalog/app/CatalogOrigin.h"

namespace ovane {

namespace {

int defaultPortOf(const QString &scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

} // namespace

CatalogOrigin::CatalogOrigin(const QUrl &url)
{
    if (!url.isValid())
        return;
    m_scheme = url.scheme().toLower();
    m_host = url.host(QUrl::FullyEncoded).toLower();
    m_port = url.port(defaultPortOf(m_scheme));
}

bool CatalogOrigin::matches(const QUrl &url) const
{
    return isValid() && CatalogOrigin(url) == *this;
}

QString CatalogOrigin::serialized() const
{
    if (!isValid())
        return QString();
    const QString host =
        m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host;
    QString text = m_scheme + QStringLiteral("://") + host;
    if (m_port != -1 && m_port != defaultPortOf(m_scheme))
        text += QLatin1Char(':') + QString::number(m_port);
    return text;
}

} // namespace ovane
