#pragma once
// Who may do what on the daemon's centre. Root (the daemon and root's programs) may do
// anything. Any other caller
// - may post only the catalog's requests, the agents' answers and the event reports; the
//   centre writes the caller's own user name into them (LocalUsername of a request, which must
//   not be empty; Username of an answer or event, and LocalUsername of an answer, so that it
//   reaches only that user's catalog) and drops a server URL or certificate switch a request
//   brings along, which only the daemon may set;
// - may observe only the requests the daemon passes on to agents and the daemon's responses,
//   and receives of these only what is meant for its own user (LocalUsername) or for everyone
//   (no LocalUsername).

#include "daemonlink/ZUNOPost.h"

#include <functional>

namespace zuno::daemonlink::ZUNODaemonAccess {

// The user name of a user id; a null string when there is none.
using UserNames = std::function<QString(uint uid)>;

// An empty text when post may go ahead (its userInfo stamped for a caller other than root),
// else the reason for refusing it.
QString admitPost(ZUNOPost &post, const UserNames &userNames);
// An empty text when a caller running as uid may observe name, else the reason for refusing.
QString admitObserver(uint uid, const QString &name);
// Whether an observer registered by uid receives post.
bool deliversTo(uint observerUid, const ZUNOPost &post, const UserNames &userNames);

} // namespace zuno::daemonlink::ZUNODaemonAccess
