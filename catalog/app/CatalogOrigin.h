#pragma once
// The catalog's origin: scheme, host and port of the server address vrq_url. Only documents of
// this origin get the page bridge and count for the login detection. Scheme and host compare
// without letter case; a missing port is the scheme's default (80, 443). A host with a
// trailing dot is another host; user name and password play no part.

#include <QString>
#include <QUrl>

namespace ovane {

class CatalogOrigin {
public:
    CatalogOrigin() = default;
    explicit CatalogOrigin(const QUrl &url);

    // False for an address without scheme or host (no document has that origin).
    bool isValid() const { return !m_scheme.isEmpty() && !m_host.isEmpty(); }
    bool matches(const QUrl &url) const;
    bool operator==(const CatalogOrigin &other) const = default;

    // As a page's location.origin writes it: "https://host", "http://host:8080", "http://[::1]".
    QString serialized() const;

private:
    QString m_scheme;
    QString m_host;
    int m_port = -1;
};

} // namespace ovane
