#pragma once
// How the daemon link is carried over D-Bus (docs/daemon-link.md has the whole contract):
// the daemon's centre at CenterPath under the well-known name CenterName, each client's
// observer at a path of its own, the error names of the link, and which failures prove that
// a call was never delivered (the only ones after which a request may be sent again).

#include "platform/ZUNOError.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QString>
#include <climits>

namespace zuno::daemonlink {

inline const QString CenterPath = QStringLiteral("/com/zunosoftware/zuno/NotificationCenter");
inline const QString CenterInterface = QStringLiteral("com.zunosoftware.zuno.NotificationCenter");
inline const QString ObserverInterface = QStringLiteral("com.zunosoftware.zuno.NotificationObserver");
// Each client's observers are exported below this path.
inline const QString ObserverPathPrefix = QStringLiteral("/com/zunosoftware/zuno/Observer/");

// The observer does not answer the selector: the daemon skips it and keeps it.
inline const QString UnknownSelectorError = QStringLiteral("com.zunosoftware.zuno.Error.UnknownSelector");
// A handler failed.
inline const QString ExceptionError = QStringLiteral("com.zunosoftware.zuno.Error.Exception");
// The caller may not make that call (the daemon's sender checks, a client's check of the daemon).
inline const QString AccessDeniedError = QStringLiteral("com.zunosoftware.zuno.Error.AccessDenied");

// How long a client waits for the daemon's answer to any call, a post included: the bus's usual
// time-out for a method call. A post is answered once the daemon has called every observer of
// it, and the daemon waits for each at most ZUNONotificationServer::DeliverTimeoutMs, below
// this; a call that gets no answer in time fails with NoReply.
constexpr int CallTimeoutMs = 25 * 1000;
// The daemon's calls into clients have no time-out: a policy may run for hours inside one, and
// the daemon counts each until it ends, as the bus does (libdbus's infinite time-out). The post
// that made it stops waiting for it after DeliverTimeoutMs.
constexpr int InfiniteTimeout = INT_MAX;

namespace ZUNOLinkProtocol {

// A failed call as an error: the D-Bus error name is the domain, its message the description.
ZUNOError linkError(const QDBusError &error);
ZUNOError linkError(const QDBusMessage &errorReply);
// Whether error proves that the call never reached the daemon (no owner, no such object,
// unknown unique name, not connected): only then may it be sent again without risk of
// doing the work twice.
bool provesNonDelivery(const ZUNOError &error);

} // namespace ZUNOLinkProtocol

} // namespace zuno::daemonlink
