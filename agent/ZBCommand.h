#pragma once
// The base of every verb of the agent's command framework. A command is made with create(),
// which parses the argument vector into options and settles the process-wide settings, then
// validateAndExecute() runs it once.
//
// Options: an argument is a flag when, trimmed of blanks and tabs, it begins with "-" and is
// not a number (-5, -.5 and a lone "-" are not flags). A flag takes the next argument as its
// value unless there is none or that is a flag too (then ""); "target" and the names of
// optionsWithRequiredValues always take the next argument. Names are stored without their
// leading and trailing dashes; the last occurrence wins. The whole vector is walked, the
// program path and the verb word included.
//
// Process-wide settings, written only while commands are made (on the main thread, before
// the agent starts other threads): verbose (the first command's decision wins), debug,
// displayVRQTraffic, overrideVRQ and target (the first value wins), the random start delay
// and the PID line (once per process).

#include "agent/ZBLocalTask.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

namespace zuno::agent {

class ZBCommand {
public:
    using Options = QMap<QString, QString>;

    ZBCommand();
    virtual ~ZBCommand();
    ZBCommand(const ZBCommand &) = delete;
    ZBCommand &operator=(const ZBCommand &) = delete;

    // A command of class Command made and initialised from the argument vector (the program
    // path first).
    template <typename Command> static std::unique_ptr<Command> create(const QStringList &arguments)
    {
        auto command = std::make_unique<Command>();
        static_cast<ZBCommand &>(*command).initWithArguments(arguments);
        return command;
    }

    // Runs the root check for verbs that require root, validateOptions, then execute; its status.
    int validateAndExecute();
    // The verb's work. The base throws "Unsupported Operation".
    virtual int execute();
    // Throws InvalidSyntaxException when the options cannot be used; the base accepts all.
    virtual void validateOptions() {}
    // Option names that always take the next argument as their value, besides "target".
    virtual QStringList optionsWithRequiredValues() const { return {}; }

    // Parsing steps, each usable alone.
    bool isOptionFlag(const QString &argument) const;
    QString cleanOptionFlag(const QString &argument) const;
    bool doesArgRequireValue(const QString &argument) const;
    void addOption(const QString &value, const QString &key, Options &dictionary) const;
    void parseArgumentsIntoOptions(const QStringList &arguments);
    void parseOptions();
    void parseOverrideVRQ();
    void parseTargetOption();
    // The seconds slept for randomDelaySeconds: 1 to N the first time a command of the
    // process sees a positive N, else 0.
    quint32 parseSleepRandomSecondsOption();
    void sleepSeconds(quint32 seconds);

    // Throws ZUNOException "Unsupported Operation" naming this command's class and method.
    [[noreturn]] void unsupportedOperationCalledForMethod(const QString &method) const;

    Options options() const { return m_options; }
    QStringList argumentArray() const { return m_argumentArray; }
    ZBLocalTask &localTask() { return m_localTask; }
    QString verb() const { return m_verb; }
    void setVerb(const QString &verb) { m_verb = verb; }
    QString target() const { return m_target; }
    void setTarget(const QString &target) { m_target = target; }
    // This command's display-traffic flag or the process's.
    bool displayVrqTraffic() const;
    void setDisplayVrqTraffic(bool value);
    // "<ClassName: 0x...> " and the parsed state as one JSON object: options, target,
    // overrideVrqUrl, verbose and displayVrqTraffic.
    QString description() const;

    // Facts of the command's class; the base requires root and hides nothing.
    virtual bool hiddenVerb() const { return false; }
    virtual bool rootRequired() const { return true; }
    virtual QString hiddenHelp() const { return QStringLiteral(""); }
    virtual bool onlyHelp() const { return false; }

    // The process-wide settings.
    static void resetGlobals();
    static bool verbose();
    // Only the process's first decision is kept.
    static void setVerbose(bool value);
    // Clears the process's debug setting and answers false: the option changes no output.
    static bool debug();
    // Sets the process's debug setting; false never clears it.
    static void setDebug(bool value);
    static QString overrideVrqUrl();
    // Keeps the first URL that is not null.
    static void setOverrideVrqUrl(const QString &url);
    static bool globalDisplayVrqTraffic();
    static QString globalTarget();

protected:
    // Hooks run at the end of initialisation, in this order; empty in the base.
    virtual void preInitialize() {}
    virtual void onInitialize() {}
    virtual QString className() const { return QStringLiteral("ZBCommand"); }

private:
    void initWithArguments(const QStringList &arguments);
    void showPidOnce();

    Options m_options;
    ZBLocalTask m_localTask;
    bool m_displayVrqTraffic = false;
    QStringList m_argumentArray;
    QString m_verb;
    QString m_target;
};

} // namespace zuno::agent
