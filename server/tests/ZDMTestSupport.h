#pragma once
// Helpers of the record tests: the fixture documents, and a record's fields written out one
// per line ("name: value"), so that a table of expected fields shows each field that differs
// and tells none from "".

#include "server/ZDMBase.h"

#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <typeinfo>

namespace zuno::server::testing {

inline QByteArray fixtureBytes(const char *name)
{
    QFile file(QStringLiteral(ZUNO_SERVER_FIXTURES "/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The root element of a fixture document.
inline std::shared_ptr<core::ZUNOXmlNode> fixture(const char *name)
{
    std::shared_ptr<core::ZUNOXmlNode> root = ZDMBase::loadXmlData(fixtureBytes(name));
    EXPECT_TRUE(root) << name;
    return root;
}

// The records of class T at path of a document read while it streams.
template <class T> ZDMRecordList<T> streamedRecords(const QByteArray &document, QStringView path)
{
    QXmlStreamReader reader(document);
    core::ZUNOXmlElementReader root(reader);
    if (!root.readRootElement())
        return nullptr;
    ZDMRecordList<T> records = ZDMBase::inflateElements<T>(root, path);
    return root.readRestOfDocument() ? records : nullptr;
}

// The records of class T at path in a fixture document, expecting count of them: read from the
// document's tree, or while the document streams in the record tests' second run (with
// ZDM_TEST_READ_AS_STREAM set, server/tests/CMakeLists.txt), so that both readings answer to
// every expectation.
template <class T>
QList<std::shared_ptr<T>> fixtureRecords(const char *name, QStringView path, qsizetype count)
{
    const ZDMRecordList<T> records = qEnvironmentVariableIsSet("ZDM_TEST_READ_AS_STREAM")
                                         ? streamedRecords<T>(fixtureBytes(name), path)
                                         : ZDMBase::inflateNodes<T>(fixture(name).get(), path);
    EXPECT_TRUE(records && records->size() == count) << name;
    return records && records->size() == count ? *records : QList<std::shared_ptr<T>>();
}

// Fields written out: a text as it is, "" for the empty text and (none) for none.
class Fields {
public:
    Fields &text(const char *field, const QString &value) { return add(field, shown(value)); }
    Fields &integer(const char *field, int value) { return add(field, QString::number(value)); }
    Fields &flag(const char *field, bool value) { return add(field, value ? "YES" : "NO"); }
    // A date in UTC, ISO 8601; (none) for none.
    Fields &date(const char *field, const QDateTime &value)
    {
        return add(field, value.isValid() ? value.toUTC().toString(Qt::ISODate) : QStringLiteral("(none)"));
    }
    Fields &texts(const char *field, const ZDMTextList &value)
    {
        return add(field, value ? QLatin1Char('[') + value->join(QStringLiteral(", ")) + QLatin1Char(']')
                                : QStringLiteral("(none)"));
    }
    // A record as "name #id".
    Fields &record(const char *field, const std::shared_ptr<ZDMBase> &value)
    {
        return add(field, value ? QStringLiteral("%1 #%2").arg(shown(value->name())).arg(value->objectId())
                                : QStringLiteral("(none)"));
    }
    Fields &base(const ZDMBase &record)
    {
        return integer("objectId", record.objectId()).text("name", record.name());
    }

    operator QStringList() const { return m_lines; }

private:
    static QString shown(const QString &text)
    {
        return text.isNull() ? QStringLiteral("(none)") : (text.isEmpty() ? QStringLiteral("\"\"") : text);
    }
    Fields &add(const char *field, const QString &value)
    {
        m_lines.append(QString::fromUtf8(field) + QStringLiteral(": ") + value);
        return *this;
    }

    QStringList m_lines;
};

// A copy is of the record's own class, holds the same fields (as fieldsOf writes them) and is
// not marked changed.
template <class T, class FieldsOf> void expectCopyHoldsTheFields(const T &record, FieldsOf fieldsOf)
{
    const std::shared_ptr<ZDMBase> copy = record.copy();
    ASSERT_TRUE(copy);
    const ZDMBase &copied = *copy;
    ASSERT_EQ(typeid(copied), typeid(record));
    EXPECT_NE(&copied, &record);
    EXPECT_EQ(fieldsOf(static_cast<const T &>(copied)), fieldsOf(record)) << typeid(T).name();
    EXPECT_FALSE(copied.changed());
}

} // namespace zuno::server::testing
