#pragma once
// The management server's addresses that the catalog application loads: the catalog page,
// which names this computer (its first two hardware addresses, its hardware UUID), the user
// and the application's version, and with client parameters the moment of the request
// (weekday, hour and minute, local time) and whether a wired connection is active; and the
// base of the server's item resources. Every call reads the clock and asks the support
// library afresh (the Ethernet check runs networksetup each time), so it may take a moment.
//
// Threads: any, once the client preferences are loaded.

#include <QString>

namespace ovane {

class OvaneClientPreferences;

class OvaneURLBuilder {
public:
    // preferences are not owned and must outlive the builder. userName: the user the page is
    // for; null for the user running the program.
    explicit OvaneURLBuilder(const OvaneClientPreferences &preferences, const QString &userName = QString());

    // The catalog page: "<server>/ovane2/index.html?en0=..&en1=..&uuid=..<client
    // parameters>&localUsername=..&ovVersion=..", without "&en1=.." when there is no second
    // address; the short form "<server>/ovane2/index.html?localUsername=..&ovVersion=..".
    // <server> is vrq_url, with one "/" after it whether or not it ends with one.
    QString getOvaneURL(bool withClientParameters = true) const;
    // "<server>/ovane2/ovresource", joined the same way.
    QString getOvaneResourceURL() const;
    // "&day=..&clientHour=..&clientMinute=..&networkRequirements=Ethernet|Unknown".
    QString clientSideLimitationsParamsForDay(const QString &day, const QString &hour,
                                              const QString &minute) const;
    static bool hasActiveEthernetConnection();
    // text percent-encoded from its UTF-8 bytes, every character but letters, digits and
    // "-._~" escaped.
    static QString formatStringForUrl(const QString &text);

private:
    // path below the server address.
    QString onServer(const QString &path) const;

    const OvaneClientPreferences &m_preferences;
    QString m_userName;
};

} // namespace ovane
