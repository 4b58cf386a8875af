/*
 * Names the user at the console by asking logind for seat0's active session, then that session's
 * uid, which the user database turns into a name.
 */
#include "platform/ConsoleUser.h"
#include "platform/Injectable.h"
#include "platform/UserDatabase.h"
#include "platform/linux/Login1.h"

namespace zuno::platform {

namespace {

// The console is seat0; its active session belongs to the console user.
class LogindConsoleUser : public ConsoleUser {
public:
    QString userName() const override
    {
        const auto session = login1::activeSessionOfSeat0();
        const auto uid = session ? login1::sessionUid(session->path) : std::nullopt;
        // Without a session or a uid the name is empty but not null, as below for a uid without a
        // name.
        if (!uid)
            return QStringLiteral("");
        const QString name = userNameForUid(*uid);
        return name.isNull() ? QStringLiteral("") : name;
    }
};

} // namespace

ConsoleUser &ConsoleUser::instance()
{
    return Injectable<ConsoleUser, LogindConsoleUser>::instance();
}

void ConsoleUser::install(ConsoleUser *source)
{
    // Needs the same template arguments as instance(): another pair would be a separate Injectable
    // class.
    Injectable<ConsoleUser, LogindConsoleUser>::install(source);
}

} // namespace zuno::platform
