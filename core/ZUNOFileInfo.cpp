#include "core/ZUNOFileInfo.h"

#include "core/ZUNOLocalTask.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Localized.h"
#include "platform/Trace.h"
#include "platform/Volumes.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QScopeGuard>
#include <QStringDecoder>

namespace zuno::core {

namespace {

// Shells read a script without running it under "-n"; no other interpreter has such a
// mode (perl -c runs BEGIN blocks), so no other is asked.
QString syntaxChecker(const QString &interpreter)
{
    static const QStringList shells = {QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("dash"),
                                       QStringLiteral("zsh"), QStringLiteral("ksh")};
    const QString name = interpreter.section(QLatin1Char('/'), -1);
    return shells.contains(name) ? QStringLiteral("/bin/") + name : QString();
}

// The pieces of text between white-space characters, empty ones kept.
QStringList wordsOf(const QString &text)
{
    QStringList words(1);
    for (const QChar c : text) {
        if (ZUNOStringHelpers::isWhiteSpace(c))
            words << QString();
        else
            words.last() += c;
    }
    return words;
}

QString firstLine(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && !ZUNOStringHelpers::isNewline(text.at(end)))
        ++end;
    return text.left(end);
}

// The whole file as UTF-8 text; null when it cannot be read or is no valid UTF-8.
QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return QString();
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

ZUNOFileInfo::ZUNOFileInfo(const QString &filePath) : m_filePath(filePath)
{
    ZUNOError error;
    if (!readFilePermissions(&error))
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to retrieve file attributes for file %1: %2")
                             .arg(m_filePath, error.localizedDescription()));
}

bool ZUNOFileInfo::readFilePermissions(ZUNOError *error)
{
    ZUNOError failure;
    const QVariantMap attributes = platform::attributesOfItem(m_filePath, &failure);
    if (attributes.isEmpty()) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to access UNIX permissions for file: %1").arg(m_filePath));
        setError(error, failure);
        return false;
    }
    m_attributes = ZUNOFileAttributes(attributes);
    return true;
}

bool ZUNOFileInfo::writeFilePermissions(ZUNOError *error)
{
    ZUNOError failure;
    if (!platform::setAttributesOfItem(m_attributes.attributes(), m_filePath, &failure)) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to assign new permissions (%1 %2:%3) to file: %4\n%5")
                             .arg(QString::number(m_attributes.perms()), m_attributes.owner(),
                                  m_attributes.group(), m_filePath, failure.localizedDescription()));
        setError(error, failure);
        return false;
    }
    if (!readFilePermissions(&failure)) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to refresh old file permissions after re-assigning them: %1")
                             .arg(failure.localizedDescription()));
        setError(error, failure);
        return false;
    }
    return true;
}

quint64 ZUNOFileInfo::volumeContentSize() const
{
    const auto usage = platform::volumeUsage(m_filePath);
    return usage ? usage->usedBytes : 0;
}

quint64 ZUNOFileInfo::volumeFileCount() const
{
    const auto usage = platform::volumeUsage(m_filePath);
    return usage ? usage->fileCount : 0;
}

quint64 ZUNOFileInfo::calculateContentSize() const
{
    quint64 size = 0;
    calculateContentSizeAndFileQty(&size, nullptr);
    return size;
}

void ZUNOFileInfo::calculateContentSizeAndFileQty(quint64 *size, quint32 *count) const
{
    quint64 totalSize = 0;
    quint32 total = 0;
    const auto store = qScopeGuard([&] {
        if (size)
            *size = totalSize;
        if (count)
            *count = total;
    });
    const ZUNOFileAttributes own(platform::attributesOfItem(m_filePath));
    if (own.isFile()) {
        totalSize = own.fileSize();
        total = 1;
        return;
    }
    ZUNOError error;
    const auto paths = platform::subpathsOfDirectory(m_filePath, &error);
    if (!paths) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to find directory size for file path: %1 (%2)")
                             .arg(m_filePath, error.localizedDescription()));
        totalSize = ContentSizeUnknown;
        return;
    }
    total = quint32(paths->size());
    for (const QString &path : *paths)
        totalSize +=
            ZUNOFileAttributes(platform::attributesOfItem(m_filePath + QLatin1Char('/') + path)).fileSize();
}

QString ZUNOFileInfo::scriptShell() const
{
    if (QFileInfo(m_filePath).isDir())
        return QString();
    const QString text = readUtf8(m_filePath);
    if (text.isNull()) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to read script file: %1").arg(m_filePath));
        return QString();
    }
    const QString line = firstLine(text);
    if (!line.startsWith(QLatin1String("#!")))
        return QString();
    const QStringList words = wordsOf(line.mid(2));
    const QString interpreter = words.first();
    if (interpreter.contains(QLatin1String("/usr/bin/perl")) ||
        !interpreter.contains(QLatin1String("/usr/bin/env")))
        return interpreter;
    if (words.size() < 2)
        return QString();
    return words[1] == QLatin1String("sh") ? QStringLiteral("/bin/sh") : words[1];
}

bool ZUNOFileInfo::validateScriptSyntax()
{
    m_lastScriptValidationError = QString();
    m_lastScriptShell = scriptShell();
    if (m_lastScriptShell.isNull())
        return true;
    const QString notChecked =
        platform::localizedFormat(QStringLiteral("%@ does not exist."), {m_lastScriptShell});
    const QString checker = syntaxChecker(m_lastScriptShell);
    if (checker.isNull()) {
        m_lastScriptValidationError = notChecked;
        return true;
    }
    ZUNOLocalTask task(checker, {QStringLiteral("-n"), QStringLiteral("--"), m_filePath});
    QObject timer;
    platform::Clock::instance().singleShot(SyntaxCheckTimeoutMs, &timer, [&task] { task.cancel(); });
    const QString output = task.runWithInputData(QByteArray());
    if (output.isNull()) {
        m_lastScriptValidationError = notChecked;
        return true;
    }
    if (output.isEmpty())
        return true;
    m_lastScriptValidationError = output;
    return false;
}

} // namespace zuno::core
