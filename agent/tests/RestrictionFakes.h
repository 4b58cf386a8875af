#pragma once
// Stand-ins for the facilities the restricted-software enforcement acts through: a process
// table of fixed entries, and a kill, a removal and a command that record what they were asked;
// and the text of a list file.

#include "agent/StrategyCommand.h"
#include "platform/ProcessSignal.h"
#include "platform/ProcessTable.h"
#include "platform/SafeRemoval.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>

namespace zuno::agent::testkit {

class FixedProcessTable : public platform::ProcessTable {
public:
    bool snapshot(QList<platform::ProcessEntry> &out) const override
    {
        out = readable ? entries : QList<platform::ProcessEntry>();
        return readable;
    }
    QList<platform::ProcessEntry> entries;
    bool readable = true;
};

// Answers every kill with answer (the run: the pid's own unless runs names one), and ends
// otherRuns for every look for a program's other runs.
class RecordingSignal : public platform::ProcessSignal {
public:
    platform::ProcessKill killIfSame(qint64 pid, const platform::ProcessIdentity &identity) const override
    {
        kills.append({pid, identity});
        return {answer, runs.value(pid, quint64(pid))};
    }
    bool identityOf(qint64, platform::ProcessIdentity &identity) const override
    {
        identity = currentIdentity;
        return examinable;
    }
    QList<platform::KilledProcess> killOtherRunsOf(const platform::ProcessEntry &program,
                                                   uint realUid) const override
    {
        looks.append({program, realUid});
        return otherRuns;
    }
    mutable QList<QPair<qint64, platform::ProcessIdentity>> kills;
    mutable QList<QPair<platform::ProcessEntry, uint>> looks;
    platform::ProcessKill::Outcome answer = platform::ProcessKill::Outcome::Killed;
    QHash<qint64, quint64> runs;
    QList<platform::KilledProcess> otherRuns;
    platform::ProcessIdentity currentIdentity{9, 9, 9};
    bool examinable = true;
};

class RecordingRemoval : public platform::SafeRemoval {
public:
    QString removeProgram(const QString &target, const platform::ProcessEntry &) const override
    {
        removed.append(target);
        return refusal;
    }
    mutable QStringList removed;
    QString refusal; // null: the removal goes ahead
};

class RecordingCommand : public StrategyCommand {
public:
    QString userName() const override { return user; }
    void postNotificationToDaemon(const QString &name, const QVariantMap &userInfo) override
    {
        posts.append({name, userInfo});
    }
    QString user = QStringLiteral("alice");
    QList<QPair<QString, QVariantMap>> posts;
};

// One entry of a restricted-software list file.
struct Entry {
    QString id; // null: no id element
    QString process;
    bool exact = false;
    bool kill = false;
    bool remove = false;
    QStringList whitelist = {};
};

inline QByteArray element(const char *name, const QString &text)
{
    return "<ns2:" + QByteArray(name) + ">" + text.toUtf8() + "</ns2:" + name + ">";
}

inline QByteArray listXml(const QList<Entry> &entries)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    QByteArray xml = "<ns2:list xmlns:ns2=\"urn:test:restricted\">";
    for (const Entry &entry : entries) {
        xml += "<ns2:blacklisted>";
        if (!entry.id.isNull())
            xml += element("id", entry.id);
        xml += element("process", entry.process) + element("requireExactMatch", flag(entry.exact)) +
               element("kill", flag(entry.kill)) + element("delete", flag(entry.remove)) +
               "<ns2:whitelistedUsers>";
        for (const QString &user : entry.whitelist)
            xml += element("username", user);
        xml += "</ns2:whitelistedUsers></ns2:blacklisted>";
    }
    return xml + "</ns2:list>";
}

} // namespace zuno::agent::testkit
