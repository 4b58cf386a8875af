#include "core/ZUNODirectoryServices.h"

#include "core/ZUNOLocalTask.h"
#include "core/ZUNOString.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/Trace.h"

namespace zuno::core {

using ZUNOStringHelpers::CharacterSet;

namespace {

const QString kDscl = QStringLiteral("/usr/bin/dscl");
const QString kRecordSeparator = QStringLiteral("\n-\n");

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// A scanner over one record that skips a set of characters before each item, as the
// directory tool's records are read; labels match without regard to case.
class RecordScanner {
public:
    RecordScanner(const QString &text, CharacterSet skipped) : m_text(text), m_skipped(skipped) {}

    bool scanLabel(const QString &label)
    {
        skip();
        if (!QStringView(m_text).mid(m_position).startsWith(label, Qt::CaseInsensitive))
            return false;
        m_position += label.size();
        return true;
    }

    // The text up to label (not empty), leaving the scanner at label.
    bool scanUpToLabel(const QString &label, QString &text)
    {
        skip();
        const qsizetype end = m_text.indexOf(label, m_position, Qt::CaseInsensitive);
        if (end <= m_position)
            return false;
        text = m_text.mid(m_position, end - m_position);
        m_position = end;
        return true;
    }

    bool scanInteger(qint64 &value)
    {
        skip();
        if (m_position < m_text.size() && !m_skipped(m_text.at(m_position)) &&
            ZUNOStringHelpers::isWhiteSpaceOrNewline(m_text.at(m_position)))
            return false;
        return ZUNOStringHelpers::scanInteger(m_text, m_position, &value);
    }

    // The next run of characters up to white space or a newline (not empty).
    bool scanWord(QString &word)
    {
        skip();
        const qsizetype start = m_position;
        while (m_position < m_text.size() && !ZUNOStringHelpers::isWhiteSpaceOrNewline(m_text.at(m_position)))
            ++m_position;
        word = m_text.mid(start, m_position - start);
        return !word.isEmpty();
    }

private:
    void skip()
    {
        while (m_position < m_text.size() && m_skipped(m_text.at(m_position)))
            ++m_position;
    }

    QString m_text;
    CharacterSet m_skipped;
    qsizetype m_position = 0;
};

} // namespace

QVariantMap ZUNODirectoryServices::users()
{
    return load(m_users, QStringLiteral("/Local/Default/Users"),
                {QStringLiteral("Username"), QStringLiteral("UniqueID")}, QStringLiteral("UniqueID:"),
                loadUserRecord, QStringLiteral("users"));
}

QVariantMap ZUNODirectoryServices::groups()
{
    return load(m_groups, QStringLiteral("/Local/Default/Groups"), {QStringLiteral("PrimaryGroupID")},
                QStringLiteral("PrimaryGroupID:"), loadGroupRecord, QStringLiteral("groups"));
}

QVariantMap ZUNODirectoryServices::load(Records &records, const QString &node, const QStringList &attributes,
                                        const QString &idLabel, RecordLoader loader, const QString &kind)
{
    if (records.loaded)
        return records.byName;
    records.loaded = true;
    ZUNOLocalTask task(kDscl, QStringList{QStringLiteral("localhost"), QStringLiteral("readall"), node} +
                                  attributes);
    ZUNOError error;
    const QString output = task.runWithInputData(QByteArray(), &error);
    if (output.isEmpty()) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to run dscl command to retrieve system %1: %2")
                             .arg(kind, error.localizedDescription()));
        return records.byName;
    }
    for (const QString &record : output.split(kRecordSeparator))
        loader(record, QStringLiteral("RecordName:"), idLabel, records.byName);
    return records.byName;
}

void ZUNODirectoryServices::loadUserRecord(const QString &record, const QString &nameLabel,
                                           const QString &idLabel, QVariantMap &dictionary)
{
    RecordScanner scanner(record, isSpaceOrTab);
    QString name;
    qint64 id = 0;
    if (!scanner.scanLabel(nameLabel) || !scanner.scanUpToLabel(idLabel, name) ||
        !scanner.scanLabel(idLabel) || !scanner.scanInteger(id))
        return;
    QString key;
    if (RecordScanner(ZUNOString::trim(name), ZUNOStringHelpers::isWhiteSpaceOrNewline).scanWord(key))
        dictionary.insert(key, id);
}

void ZUNODirectoryServices::loadGroupRecord(const QString &record, const QString &nameLabel,
                                            const QString &idLabel, QVariantMap &dictionary)
{
    QString text = record;
    for (QChar &c : text) {
        if (ZUNOStringHelpers::isNewline(c))
            c = QLatin1Char(' ');
    }
    RecordScanner scanner(text, ZUNOStringHelpers::isWhiteSpaceOrNewline);
    QString name;
    qint64 id = 0;
    if (scanner.scanLabel(idLabel) && scanner.scanInteger(id) && scanner.scanLabel(nameLabel) &&
        scanner.scanWord(name))
        dictionary.insert(name, id);
}

} // namespace zuno::core
