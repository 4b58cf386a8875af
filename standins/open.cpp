// Stand-in for the system's open: "open <operand>..." hands each operand (a file or an
// address) to the desktop's opener, xdg-open; "open -b <bundle identifier> <operand>..."
// starts the application that the identifier stands for (platform/UrlOpener.h) with the
// operands, through its desktop entry and `gio launch`. Like the system's tool it never
// waits for what it starts: each child gets no stream of ours and a process group of its
// own, and the tool ends as soon as the child has started.

#include "platform/ChildProcess.h"
#include "platform/UrlOpener.h"
#include "standins/StandInMessages.h"

#include <QFileInfo>
#include <QStandardPaths>

using namespace zuno::platform;

namespace {

const char *const kTool = "open";
const char *const kUsage = "open [-b <bundle identifier> | --] <file or address>...";

// Starts program, found on PATH.
bool startDetached(const QString &program, const QStringList &args, QString *reason)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *reason = program + QStringLiteral(" is not installed");
        return false;
    }
    ChildProcess::Options options;
    options.stdio = ChildProcess::Stdio::Null;
    options.processGroup = true;
    ChildProcess child;
    return child.start(path, args, options, reason);
}

// xdg-open and gio take an operand that begins with "-" for an option of their own (gio's
// "--" ends its options only before the desktop entry: one after it is passed on as a file).
// Such an operand can only be a file, which its absolute path names as well.
QStringList operandsAsArguments(const QStringList &operands)
{
    QStringList arguments;
    for (const QString &operand : operands)
        arguments << (operand.startsWith(QLatin1Char('-')) ? QFileInfo(operand).absoluteFilePath() : operand);
    return arguments;
}

int openWithDefaults(const QStringList &operands)
{
    for (const QString &operand : operandsAsArguments(operands)) {
        QString reason;
        if (!startDetached(QStringLiteral("xdg-open"), {operand}, &reason))
            return standin::fail(kTool, reason);
    }
    return 0;
}

int openWithApplication(const QString &identifier, const QStringList &operands)
{
    const QString entry = SystemUrlOpener().applicationForBundleIdentifier(identifier);
    if (entry.isEmpty())
        return standin::fail(
            kTool, QStringLiteral("Unable to find application with bundle identifier %1").arg(identifier));
    QString reason;
    if (!startDetached(QStringLiteral("gio"),
                       QStringList{QStringLiteral("launch"), QStringLiteral("--"), entry} +
                           operandsAsArguments(operands),
                       &reason))
        return standin::fail(kTool, reason);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // "-b <identifier>" comes first; whatever follows it, or a "--", is an operand.
    QStringList args = standin::arguments(argc, argv);
    QString identifier;
    if (args.value(0) == QLatin1String("-b") && args.size() > 1) {
        identifier = args.at(1);
        args = args.mid(2);
    } else if (args.value(0) == QLatin1String("--")) {
        args.removeFirst();
    } else if (args.value(0).startsWith(QLatin1Char('-'))) {
        return standin::usage(kUsage);
    }
    if (args.isEmpty())
        return standin::usage(kUsage);
    return identifier.isNull() ? openWithDefaults(args) : openWithApplication(identifier, args);
}
