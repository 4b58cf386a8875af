#include "platform/Injectable.h"
#include "platform/LoginWindow.h"
#include "platform/UserDatabase.h"
#include "platform/linux/Login1.h"

namespace zuno::platform {

namespace {

// Somebody is logged in while seat0's active session is a user's; the login screen runs in
// a session of the class "greeter", a locked screen stays in the user's.
class LogindLoginWindow : public LoginWindow {
public:
    QString lastUser() const override
    {
        if (!login1::isAvailable())
            return QString();
        const auto session = login1::activeSessionOfSeat0();
        if (!session || login1::sessionProperty(session->path, QStringLiteral("Class")).toString() !=
                            QLatin1String("user"))
            return QStringLiteral("loggedout");
        const auto uid = login1::sessionUid(session->path);
        return uid ? userNameForUid(*uid) : QString();
    }
};

} // namespace

LoginWindow &LoginWindow::instance()
{
    return Injectable<LoginWindow, LogindLoginWindow>::instance();
}

void LoginWindow::install(LoginWindow *source)
{
    Injectable<LoginWindow, LogindLoginWindow>::install(source);
}

} // namespace zuno::platform
