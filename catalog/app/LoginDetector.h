#pragma once
// The catalog page's login detection. At each ".html" request of the main catalog view the
// page on screen is asked (loginDetectionScript) what it is: the login page answers the name
// typed into its form, the catalog page the main-page marker, any other page the other marker.
// LoginDetector keeps the pending name and reports a signed-in user once, when the catalog page
// answers after the login page.

#include <QString>
#include <QVariant>
#include <optional>

namespace ovane {

inline const QString ZUNO_OVANE_MAIN_PAGE = QStringLiteral("com.zunosoftware.osxovane.isMainPage");
inline const QString ZUNO_OVANE_NOT_MAIN_OR_LOGIN_PAGE =
    QStringLiteral("com.zunosoftware.osxovane.notMainPageOrLoginPage");

// The script run in the page on screen, with the two markers filled in.
QString loginDetectionScript();

class LoginDetector {
public:
    // What the controller should do after one answer of the page.
    struct Step {
        // The name to report ("UserLoggedIn") and to keep as loggedInUsername; null for none.
        QString report;
        // Set loggedInUsername to "" (the catalog page was shown and no user was known).
        bool setEmptyUsername = false;
    };

    // One answer of the script (a result that is no text counts as null text), with the
    // controller's loggedInUsername as it is now (null while none was set).
    Step feed(const QVariant &result, const QString &loggedInUsername);

    const QString &pendingName() const { return m_pending; }

private:
    QString m_pending;
};

} // namespace ovane
