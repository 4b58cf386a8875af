#pragma once
// Jobs that the system's service manager keeps: a program with its arguments, for the whole
// system (started as root, also at each start of the machine) or for one user (started with
// the user's own sessions). On Linux a job is a systemd unit: the system's in /etc/systemd
// (below the test root), the user's in ~/.config/systemd/user, and systemctl ("/bin/systemctl"
// through the tool map) loads and starts it.

#include <QString>
#include <QStringList>

namespace zuno::platform {

class PrivilegeBackend;

namespace ServiceJobs {

struct Job {
    // A plain name, checked by the caller: [A-Za-z0-9][A-Za-z0-9._-]*, no "..".
    QString label;
    // The program (an absolute path) and its arguments.
    QStringList command;
    // Started again whenever it ends.
    bool keepAlive = false;
};

// Whether the service manager can be given the job's command line: control characters cannot
// be written in it. A caller asks before it puts anything in place for the job.
bool canDescribe(const Job &job);

enum class Outcome {
    Installed,
    NotDescribable, // canDescribe() is false
    StepFailed,     // a step ran and failed; *output holds what it said
    NotAuthorized,  // a step could not be run as root
};

// The system's job: its description installed as root through session, then the service
// manager reloaded and the job enabled and started.
Outcome installSystemJob(const Job &job, PrivilegeBackend &session, QString *output = nullptr);
// The user's job: its description in the user's own folder, then the user's service manager
// reloaded and the job enabled and started, run as this process's user.
Outcome installUserJob(const Job &job, QString *output = nullptr);

} // namespace ServiceJobs
} // namespace zuno::platform
