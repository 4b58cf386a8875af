#pragma once
// What a program that may be installed set-uid does first, in main, before any thread starts: a
// set-uid program keeps nothing of the user who started it but that user. Its starter chooses
// the state a program inherits (scheduling, limits, signals, the terminal, the working folder,
// open descriptors, the file mode mask, the environment); a program that runs with rights its
// starter lacks sets its own.

#include <QStringList>

namespace zuno::platform {

// The descriptor limit of a process with root's rights, soft and hard: generous room for the
// descriptors the kernel hands it with each program start it follows.
constexpr unsigned long kRootDescriptorLimit = 65536;

// In the kernel's secure mode (a set-uid or set-gid start), sets: the normal scheduling policy at
// nice 0 on every processor, the I/O priority that follows from it and the default timer slack;
// limits of its own (descriptors kRootDescriptorLimit, no core files, the stack at 8 MiB, threads
// made with 8 MiB stacks, every other limit unlimited); no interval timer, default signal
// dispositions (SIGPIPE ignored, as the agent's service is started), no pending signal and an
// empty signal mask; the working folder /; no descriptor but the standard three (each open, on
// /dev/null where it was not); the file mode mask 022; no controlling terminal and a session of
// its own; with root's rights, root's group and supplementary groups; and an environment of its
// own: PATH fixed, HOME, USER and LOGNAME from the password database for the real user, and of
// what it was given only the locale (LANG, LC_*), the time zone (TZ), which the C library checks
// itself in secure mode, and the login session (XDG_SESSION_ID, XDG_RUNTIME_DIR), which the
// programs check against the real user. A job of an interactive shell (a process group's leader
// in its shell's session), which may not make a session, goes on in a child made here, before
// any thread: the process the shell started stays in the terminal as its user's, waits for the
// child and ends with its status or its signal. Outside secure mode it changes nothing.
// Answers what could not be set, one item each; empty when everything was.
QStringList resetStartersState();

// Raises the descriptor limit to kRootDescriptorLimit where it is lower, for a process with
// root's rights (the root agent, which a plain root start leaves at the system's 1,024); false
// when it was lower and could not be raised.
bool raiseDescriptorLimit();

} // namespace zuno::platform
