#include "daemonlink/ZUNODaemonAccess.h"

#include "daemonlink/ZUNODaemonMessages.h"

namespace zuno::daemonlink::ZUNODaemonAccess {

namespace {

bool isRoutedToUsers(const QString &name)
{
    return name == AgentRequestEventName || name == DaemonResponseEventName;
}

QString admitRequest(ZUNOPost &post, const QString &userName)
{
    if (post.userInfo.value(LocalUsernameKey).toString().isEmpty())
        return QStringLiteral("A request must name its user in LocalUsername");
    post.userInfo.insert(LocalUsernameKey, userName);
    post.userInfo.remove(VrqUrlKey);
    post.userInfo.remove(AllowInvalidCertificateKey);
    return {};
}

} // namespace

QString admitPost(ZUNOPost &post, const UserNames &userNames)
{
    if (post.senderUid == 0)
        return {};
    const bool request = post.name == DaemonRequestEventName;
    const bool report =
        post.name == AgentResponseEventName || ZUNODaemonMessages::isEventNotificationName(post.name);
    if (!request && !report)
        return QStringLiteral("Only the daemon may post %1").arg(post.name);
    const QString userName = userNames(post.senderUid);
    if (userName.isEmpty())
        return QStringLiteral("User %1 has no name").arg(post.senderUid);
    if (request)
        return admitRequest(post, userName);
    post.userInfo.insert(UsernameKey, userName);
    // The daemon passes answers on to the catalogs: an answer goes to its poster's own user.
    if (post.name == AgentResponseEventName)
        post.userInfo.insert(LocalUsernameKey, userName);
    return {};
}

QString admitObserver(uint uid, const QString &name)
{
    if (uid == 0 || isRoutedToUsers(name))
        return {};
    return QStringLiteral("Only the daemon may observe %1").arg(name);
}

bool deliversTo(uint observerUid, const ZUNOPost &post, const UserNames &userNames)
{
    if (observerUid == 0 || !isRoutedToUsers(post.name))
        return true;
    const QString target = post.userInfo.value(LocalUsernameKey).toString();
    return target.isEmpty() || userNames(observerUid) == target;
}

} // namespace zuno::daemonlink::ZUNODaemonAccess
