#pragma once
// Installing a privileged helper tool as a job of the service manager (a systemd unit). The
// helper is "<helper folder>/<label>", with an optional job description "<label>.plist" beside
// it (Label, ProgramArguments, KeepAlive).
//
// Nothing can vouch for a helper's maker here, so only a helper that root alone could have put
// in place is installed: a regular file in the program's helper folder, it and every folder
// above it owned by root and writable by nobody else (a sticky folder excepted), with a plain
// label ([A-Za-z0-9][A-Za-z0-9._-]*, no "..").

#include "platform/ZUNOError.h"

#include <QString>

namespace zuno::platform {
class PrivilegeBackend;
}

namespace zuno::support::HelperJob {

// The system domain: the helper goes to "/Library/PrivilegedHelperTools/<label>" (0544) as
// root through session, and becomes a system job of the service manager there
// (platform/ServiceJobs.h). The user's domain: a job of the user's own service manager runs the
// helper in place. A null error on success, else
// CFErrorDomainLaunchd: 5 for a helper refused as above, 2 for a failing step with its
// output, 4 for a step that could not be run as root.
ZUNOError install(const QString &label, const QString &domain, platform::PrivilegeBackend &session);

} // namespace zuno::support::HelperJob
