#include "agent/ZBCommand.h"

#include "agent/ZBEnvironmentInfo.h"
#include "agent/ZBLogLevelSettings.h"
#include "agent/ZBLogging.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/Clock.h"
#include "platform/ZUNOException.h"
#include "support/ZUNOManipulation.h"
#include "support/ZUNOSearch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <random>

namespace zuno::agent {

namespace {

using support::ZUNOManipulation::trim;

const QString kTarget = QStringLiteral("target");

// The process-wide settings. They are written only while commands are made, on the main
// thread; the two the loggers read from any thread are atomic.
struct Globals {
    QString target = QStringLiteral("");
    QString overrideVrqUrl;
    bool verboseSet = false;
    std::atomic<bool> verbose{false};
    std::atomic<bool> debug{false};
    bool displayVrqTraffic = false;
    bool displayVrqTrafficHasBeenSet = false;
    // Not touched by resetGlobals: the PID line and the delay happen once per process.
    bool hasShownPID = false;
    bool randomDelaySecondsDone = false;
};

Globals &globals()
{
    static Globals instance;
    return instance;
}

// The flag without one leading "-".
QString withoutOneDash(const QString &flag)
{
    return flag.startsWith(QLatin1Char('-')) ? flag.mid(1) : flag;
}

quint32 uniformDelay(quint32 maximum)
{
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<quint32>(1, maximum)(generator);
}

// The log's answers come from here: the command line's verbose and debug settings, the
// computer name and the client preferences' level. Installed as the agent library loads, so
// that every line has them, those of a process that makes no command included.
class CommandLoggingDelegate final : public ZBLoggingDelegate {
public:
    CommandLoggingDelegate() { ZBLogging::setDelegate(this); }
    ~CommandLoggingDelegate() override { ZBLogging::setDelegate(nullptr); }
    CommandLoggingDelegate(const CommandLoggingDelegate &) = delete;
    CommandLoggingDelegate &operator=(const CommandLoggingDelegate &) = delete;

    bool verbose() override { return ZBCommand::verbose(); }
    bool debug() override { return ZBCommand::debug(); }
    QString computerName() override { return ZBEnvironmentInfo::getComputerName(); }
    int readGlobalLogLevel() override { return ZBLogLevelSettings().readGlobalLogLevel(); }
};

CommandLoggingDelegate g_loggingDelegate;

} // namespace

ZBCommand::ZBCommand() = default;

ZBCommand::~ZBCommand() = default;

void ZBCommand::initWithArguments(const QStringList &arguments)
{
    m_argumentArray = arguments;
    parseArgumentsIntoOptions(arguments);
    parseOptions();
    preInitialize();
    onInitialize();
    showPidOnce();
}

void ZBCommand::showPidOnce()
{
    if (!m_options.contains(QStringLiteral("showPID")) || globals().hasShownPID)
        return;
    globals().hasShownPID = true;
    ZBLogging::println(QStringLiteral("Running with PID:(%1)").arg(ZBEnvironmentInfo::getProcessId()));
}

int ZBCommand::validateAndExecute()
{
    if (rootRequired())
        ZBEnvironmentInfo::rootCheck();
    validateOptions();
    return execute();
}

int ZBCommand::execute()
{
    unsupportedOperationCalledForMethod(QStringLiteral("execute"));
}

bool ZBCommand::isOptionFlag(const QString &argument) const
{
    return trim(argument).startsWith(QLatin1Char('-')) && !support::ZUNOSearch::isNumeric(argument);
}

QString ZBCommand::cleanOptionFlag(const QString &argument) const
{
    const QString dash = QStringLiteral("-");
    return support::ZUNOManipulation::trimTrailingCharacters(
        support::ZUNOManipulation::trimLeadingCharacters(trim(argument), dash), dash);
}

bool ZBCommand::doesArgRequireValue(const QString &argument) const
{
    const QString name = withoutOneDash(argument);
    if (name == kTarget)
        return true;
    const QStringList required = optionsWithRequiredValues();
    return std::any_of(required.cbegin(), required.cend(),
                       [&](const QString &option) { return withoutOneDash(option) == name; });
}

void ZBCommand::addOption(const QString &value, const QString &key, Options &dictionary) const
{
    const QString name = cleanOptionFlag(key);
    if (!name.isEmpty())
        dictionary.insert(name, value);
}

void ZBCommand::parseArgumentsIntoOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!isOptionFlag(argument))
            continue;
        QString value = QStringLiteral("");
        const bool hasNext = i + 1 < arguments.size();
        if (hasNext && (doesArgRequireValue(argument) || !isOptionFlag(arguments.at(i + 1))))
            value = arguments.at(++i);
        addOption(value, argument, options);
    }
    m_options = options;
}

void ZBCommand::parseOptions()
{
    if (!verbose() && !globals().verboseSet)
        setVerbose(m_options.contains(QStringLiteral("verbose")));
    if (m_options.contains(QStringLiteral("debug")))
        setDebug(true);
    setDisplayVrqTraffic(m_options.contains(QStringLiteral("displayVRQTraffic")));
    parseOverrideVRQ();
    parseTargetOption();
    parseSleepRandomSecondsOption();
}

void ZBCommand::parseOverrideVRQ()
{
    QString url = trim(m_options.value(QStringLiteral("overrideVRQ")));
    if (url.isEmpty())
        return;
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    setOverrideVrqUrl(url);
}

void ZBCommand::parseTargetOption()
{
    const QString value = support::ZUNOManipulation::removeTrailingSlashes(trim(m_options.value(kTarget)));
    if (value.isEmpty()) {
        m_target = globals().target;
        return;
    }
    m_target = value;
    if (globals().target.isEmpty())
        globals().target = value;
}

quint32 ZBCommand::parseSleepRandomSecondsOption()
{
    const QString value = trim(m_options.value(QStringLiteral("randomDelaySeconds")));
    if (value.isEmpty() || globals().randomDelaySecondsDone)
        return 0;
    globals().randomDelaySecondsDone = true;
    const int maximum = core::ZUNOStringHelpers::intValue(value);
    if (maximum <= 0)
        return 0;
    const quint32 seconds = uniformDelay(quint32(maximum));
    ZBLogging::println(QStringLiteral("Delaying %1 seconds...").arg(seconds));
    sleepSeconds(seconds);
    return seconds;
}

void ZBCommand::sleepSeconds(quint32 seconds)
{
    platform::Clock::instance().sleepMs(qint64(seconds) * 1000);
}

void ZBCommand::unsupportedOperationCalledForMethod(const QString &method) const
{
    throw ZUNOException(
        QStringLiteral("Unsupported Operation"),
        QStringLiteral("An abstract method on the parent class was unexpectedly called. %1 should "
                       "override the %2 method to fix this.")
            .arg(className(), method));
}

bool ZBCommand::displayVrqTraffic() const
{
    return m_displayVrqTraffic || globals().displayVrqTraffic;
}

void ZBCommand::setDisplayVrqTraffic(bool value)
{
    m_displayVrqTraffic = value;
    if (globals().displayVrqTrafficHasBeenSet)
        return;
    globals().displayVrqTraffic = value;
    globals().displayVrqTrafficHasBeenSet = true;
}

QString ZBCommand::description() const
{
    QJsonObject options;
    for (auto it = m_options.cbegin(); it != m_options.cend(); ++it)
        options.insert(it.key(), it.value());
    const QJsonObject state{
        {QStringLiteral("options"), options},
        {QStringLiteral("target"), m_target},
        {QStringLiteral("overrideVrqUrl"),
         overrideVrqUrl().isNull() ? QJsonValue() : QJsonValue(overrideVrqUrl())},
        {QStringLiteral("verbose"), verbose()},
        {QStringLiteral("displayVrqTraffic"), displayVrqTraffic()},
    };
    return QStringLiteral("<%1: 0x%2> %3")
        .arg(className())
        .arg(quintptr(this), 0, 16)
        .arg(QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
}

void ZBCommand::resetGlobals()
{
    Globals &g = globals();
    g.target = QStringLiteral("");
    g.overrideVrqUrl = QString();
    g.verboseSet = false;
    g.verbose = false;
    g.debug = false;
    g.displayVrqTraffic = false;
    g.displayVrqTrafficHasBeenSet = false;
}

bool ZBCommand::verbose()
{
    return globals().verbose;
}

void ZBCommand::setVerbose(bool value)
{
    if (globals().verboseSet)
        return;
    globals().verbose = value;
    globals().verboseSet = true;
}

bool ZBCommand::debug()
{
    globals().debug = false;
    return false;
}

void ZBCommand::setDebug(bool value)
{
    if (value)
        globals().debug = true;
}

QString ZBCommand::overrideVrqUrl()
{
    return globals().overrideVrqUrl;
}

void ZBCommand::setOverrideVrqUrl(const QString &url)
{
    if (globals().overrideVrqUrl.isNull() && !url.isNull())
        globals().overrideVrqUrl = url;
}

bool ZBCommand::globalDisplayVrqTraffic()
{
    return globals().displayVrqTraffic;
}

QString ZBCommand::globalTarget()
{
    return globals().target;
}

} // namespace zuno::agent
