#include "messages/helper/HelperStart.h"

#include "messages/helper/HelpPage.h"

#include <QHash>

namespace zuno::helper {

namespace {

const QString kCountdown = QStringLiteral("countdown");
const QString kDescription = QStringLiteral("description");
const QString kFullScreenIcon = QStringLiteral("fullScreenIcon");

StartDecision report(const QString &printed, int status)
{
    StartDecision decision;
    decision.printed = printed;
    decision.status = status;
    return decision;
}

StartDecision nothingShown(const QString &why)
{
    StartDecision decision = report(QString(), NothingShownStatus);
    decision.failure = why;
    return decision;
}

StartDecision withAction(StartDecision::Action action)
{
    StartDecision decision;
    decision.action = action;
    return decision;
}

// What the walk stores, as the walk stores it: only what it saw before it stopped.
void storeWalk(const ArgumentWalk &walk, HelperDefaults &defaults)
{
    if (walk.countdown)
        defaults.setObject(true, kCountdown);
    if (walk.fullScreenIcon)
        defaults.setObject(true, kFullScreenIcon);
    if (!walk.description.isNull())
        defaults.setObject(walk.description, kDescription);
    if (walk.stop != ArgumentWalk::Stop::None)
        return;
    if (!walk.countdown)
        defaults.setObject(false, kCountdown);
    if (!walk.sawDescription)
        defaults.removeObjectForKey(kDescription);
}

} // namespace

ArgumentWalk walkArguments(const QStringList &arguments)
{
    ArgumentWalk walk;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-lockHUD")) {
            walk.lockHUD = true;
        } else if (argument == QLatin1String("-countdown")) {
            walk.countdown = true;
        } else if (argument == QLatin1String("-help")) {
            walk.stop = ArgumentWalk::Stop::Help;
        } else if (argument == QLatin1String("-kill")) {
            walk.stop = ArgumentWalk::Stop::Kill;
        } else if (argument == QLatin1String("-fullScreenIcon")) {
            walk.fullScreenIcon = true;
        } else if (argument == QLatin1String("-description")) {
            walk.sawDescription = true;
            if (i + 1 < arguments.size())
                walk.description = arguments.at(++i);
        }
        if (walk.stop != ArgumentWalk::Stop::None)
            break;
    }
    return walk;
}

bool startedByLaunchd(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.toLower() == QLatin1String("-startlaunchd"))
            return true;
    }
    return false;
}

StartDecision decideStart(const QStringList &arguments, HelperDefaults &defaults, const OSVersion &os,
                          const std::function<bool()> &hasGraphicalSession, bool asRoot)
{
    defaults.setObject(os.storedText(), QStringLiteral("OSVersion"));
    defaults.setObject(false, kFullScreenIcon);
    const ArgumentWalk walk = walkArguments(arguments);
    storeWalk(walk, defaults);
    if (walk.stop != ArgumentWalk::Stop::None) {
        defaults.synchronize();
        return walk.stop == ArgumentWalk::Stop::Help ? report(helpPage(), 200)
                                                     : withAction(StartDecision::Action::Kill);
    }

    const QString windowType = defaults.stringForKey(QStringLiteral("windowType"));
    static const QHash<QString, WindowType> types = {{QStringLiteral("hud"), WindowType::HUD},
                                                     {QStringLiteral("utility"), WindowType::Utility},
                                                     {QStringLiteral("fs"), WindowType::FullScreen}};
    if (windowType.isNull() || !types.contains(windowType)) {
        defaults.synchronize();
        return windowType.isNull() ? report(QStringLiteral("255"), 255) : report(QStringLiteral("250"), 250);
    }

    const bool launchd = startedByLaunchd(arguments);
    defaults.setObject(launchd, QStringLiteral("asLaunchD"));
    defaults.synchronize();
    if (!hasGraphicalSession()) {
        if (os.isAtLeast(10, 7) && !launchd && asRoot)
            return withAction(StartDecision::Action::HandOver);
        return nothingShown(QStringLiteral("no display could be opened (DISPLAY, WAYLAND_DISPLAY)"));
    }
    StartDecision decision = withAction(StartDecision::Action::OpenWindow);
    decision.windowType = types.value(windowType);
    decision.lockHUD = walk.lockHUD;
    return decision;
}

} // namespace zuno::helper
