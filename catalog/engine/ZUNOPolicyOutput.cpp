#include "catalog/engine/ZUNOPolicyOutput.h"

#include <QUrl>

#include <algorithm>
#include <optional>

#include <cmath>
#include <utility>

namespace ovane::policyoutput {

namespace {

// (line contains, text removed from the line) for the rules that name what follows.
constexpr std::pair<const char *, const char *> kRemovalRules[] = {
    {"Mapping Printer", "Mapping Printer "},
    {"Running script", "Running script "},
    {"Creating user", "Creating user "},
    {"Searching for file", "Searching for file "},
    {"Searching for process", "Searching for process "},
    {"Killing process", "Killing process "},
    {"Locating files that match", "Locating files that match "},
    {"Flushing", "Flushing "},
    {"Verifying Disk mounted", "Verifying Disk mounted at "},
    {"Set Computer Name", "Set Computer Name to "},
};

QString removed(QString line, const QString &text)
{
    return line.remove(text);
}

QString downloadName(const QString &line)
{
    if (!line.contains(QLatin1String("http")))
        return removed(line, QStringLiteral("Downloading "));
    const QString lastPiece = line.mid(line.lastIndexOf(QLatin1Char('/')) + 1);
    return QUrl::fromPercentEncoding(lastPiece.toUtf8());
}

// A finite number within the range of int, clamped to 0..kMaxSteps; nullopt otherwise.
std::optional<int> stepCount(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(kMaxSteps)));
}

bool containsFailureWord(const QString &line)
{
    static const QString sessionError = QStringLiteral("Error></sessionLastError>");
    qsizetype at = line.indexOf(QLatin1String("Error"), 0, Qt::CaseInsensitive);
    // An empty session-error element is no failure by itself: look on after it.
    if (at >= 0 && line.mid(at, sessionError.size()) == sessionError)
        at = line.indexOf(QLatin1String("Error"), at + sessionError.size(), Qt::CaseInsensitive);
    if (at >= 0)
        return true;
    return line.contains(QLatin1String("fail"), Qt::CaseInsensitive) ||
           line.contains(QLatin1String("zuno: No such file or directory"), Qt::CaseInsensitive);
}

} // namespace

QString trimLeadingWhitespace(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t')))
        ++start;
    return text.mid(start);
}

QString nameFromOutput(const QString &line, const QString &itemName)
{
    if (line.contains(QLatin1String("Installing")) &&
        !line.contains(QLatin1String("Installing all available Software Updates")))
        return removed(line, QStringLiteral("Installing "));
    if (line.contains(QLatin1String("Downloading")))
        return downloadName(line);
    for (const auto &[contains, removal] : kRemovalRules) {
        if (line.contains(QLatin1String(contains)))
            return removed(line, QLatin1String(removal));
    }
    return itemName;
}

QList<StepMarker> stepMarkers(const QString &line)
{
    static const QString opening = QStringLiteral("[STEP ");
    QList<StepMarker> markers;
    qsizetype from = 0;
    while (from < line.size()) {
        const qsizetype start = line.indexOf(opening, from);
        if (start < 0)
            break;
        const qsizetype end = line.indexOf(QLatin1Char(']'), start);
        if (end < 0)
            break;
        from = end;
        const QStringList parts = line.mid(start, end - start).split(QLatin1Char(' '));
        if (parts.size() < 4)
            continue;
        bool stepOk = false;
        const double step = parts[1].toDouble(&stepOk);
        bool countOk = false;
        const auto count = stepCount(parts[3].toDouble(&countOk));
        if (stepOk && countOk && std::isfinite(step) && count)
            markers.append({step, *count});
    }
    return markers;
}

bool showsFailure(const QString &output, bool isPatch)
{
    if (output.isEmpty())
        return true;
    const QString exempt =
        QStringLiteral("Executing %1Policy").arg(isPatch ? QStringLiteral("Patch ") : QString());
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (containsFailureWord(line) && !line.startsWith(exempt, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace ovane::policyoutput
