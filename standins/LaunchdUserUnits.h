#pragma once
// launchctl's reach beyond the jobs it loaded itself: a launch agent that the installation
// made a systemd user unit of the same name (the per-user agent). Unloading or removing its
// label stops that unit for the calling user.

#include <QString>

namespace zuno::standins {

// When "<label>.service" is a loaded user unit, asks systemd to stop it without waiting (the
// caller may be the unit's own program) and answers true; false when it is not loaded or
// systemctl cannot tell.
bool stopLoadedUserUnit(const QString &label);

} // namespace zuno::standins
