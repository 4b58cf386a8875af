#pragma once
// The start of a zunoHelper run, up to the window: the stored keys, the walk over the
// arguments, the window-type check and the choice between reporting at once, removing the
// launchd job, handing the run over to launchd and opening a window.

#include "messages/helper/HelperDefaults.h"
#include "messages/helper/OSVersion.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace zuno::helper {

// What one walk over the arguments (the program's name included) found. Each argument is
// compared exactly; the first of "-help" and "-kill" ends the walk, so what follows it is
// not looked at.
struct ArgumentWalk {
    enum class Stop { None, Help, Kill };
    Stop stop = Stop::None;
    bool lockHUD = false;
    bool countdown = false;
    bool fullScreenIcon = false;
    bool sawDescription = false;
    // The argument after "-description"; null when it was the last one.
    QString description;
};

ArgumentWalk walkArguments(const QStringList &arguments);

// True when any argument, lower-cased, is "-startlaunchd": a run that launchd started.
bool startedByLaunchd(const QStringList &arguments);

enum class WindowType { HUD, Utility, FullScreen };

// The exit status of a run that showed nothing (no display, a failed hand-over): no outcome of
// a window ends with 1, and 0 would read as button 1.
inline constexpr int NothingShownStatus = 1;

struct StartDecision {
    enum class Action {
        Report,     // print printed (and failure on standard error), end with status
        Kill,       // remove the launchd job
        HandOver,   // hand the run to launchd
        OpenWindow, // show windowType
    };
    Action action = Action::Report;
    QString printed;
    // Why nothing is shown: one line for standard error, empty when all went well.
    QString failure;
    int status = 0;
    WindowType windowType = WindowType::HUD;
    bool lockHUD = false;
};

// Steps one to five of a run: stores OSVersion, fullScreenIcon, countdown, description and
// asLaunchD in the stored domain (written before it returns) and decides what follows.
// hasGraphicalSession is asked once a window type is known: without a display the run is
// handed over to launchd when that is possible, else it ends with status 1 and says why.
// The hand-over needs asRoot (the process runs as root): the job runs as root and its file
// lies where only root may write, so anyone else could only fail at writing it.
StartDecision decideStart(const QStringList &arguments, HelperDefaults &defaults, const OSVersion &os,
                          const std::function<bool()> &hasGraphicalSession, bool asRoot);

} // namespace zuno::helper
