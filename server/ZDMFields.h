#pragma once
// The field kit of the server records: the storage types of their fields, one macro per kind
// of field that declares the member with its getter and setter, and the helpers that read a
// key from a record's XML element, copy a field and compare texts. ZDMFieldTable.h builds a
// class's reading and copying from one list of its fields.
//
// Storage, the same in every record class:
//   text    QString; a null QString is none. A text read from XML is never none.
//   integer int.  flag bool.  date QDateTime; an invalid one is none.
//   record  std::shared_ptr<Record>, null for none; the setter keeps the very record.
//   list    ZDMRecordList<Record> or ZDMTextList, null for none. Records in a list are held by
//           shared_ptr, so a new list with the same elements holds the very records.
//
// Declaring fields, in a class's public part (each macro leaves the class public; the member
// is private, named m_ plus the field's name). The last argument, when given, is the default:
//   ZDM_TEXT(ip, setIp, ZDMFields::emptyText())     none unless a default is given
//   ZDM_INTEGER(buildingID, setBuildingID)          0 unless a default is given
//   ZDM_FLAG(master, isMaster, setMaster)           the getter is named apart
//   ZDM_DATE(poDate, setPoDate)                     none unless a default is given
//   ZDM_RECORD(ZDMBuilding, building, setBuilding)
//   ZDM_LIST(ZDMUser, users, setUsers)              the setter stores a new list, same elements
//   ZDM_SHARED_LIST(ZDMPartition, partitions, setPartitions)   the setter keeps the very list
//   ZDM_TEXT_LIST(parameters, setParameters)  and  ZDM_SHARED_TEXT_LIST(...)

#include "core/ZUNOStringHelpers.h"
#include "core/ZUNOXmlElementReader.h"
#include "core/ZUNOXmlNode.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <memory>
#include <string>

namespace zuno::server {

class ZDMBase;

template <class Record> using ZDMRecordList = std::shared_ptr<QList<std::shared_ptr<Record>>>;
using ZDMTextList = std::shared_ptr<QStringList>;

// The kinds of field that are copied as they are.
template <class T>
concept ZDMValue =
    std::same_as<T, QString> || std::same_as<T, int> || std::same_as<T, bool> || std::same_as<T, QDateTime>;

namespace ZDMFields {

// The empty text "", which is not none.
inline QString emptyText()
{
    return QStringLiteral("");
}

// Every text read from XML passes here: none becomes "".
inline QString xmlText(const QString &text)
{
    return text.isNull() ? emptyText() : text;
}

// A key's value from its text, as every reading of a key gives it; a null text is a key the
// element does not have.
// The text itself; "" for a missing key.
QString textValue(const QString &text);
// Its leading decimal integer; 0 when no number begins it or the key is missing.
int integerValue(const QString &text);
// Its truth by the flag rule (Y, y, T, t or a digit 1-9 after white space, a sign and zeros);
// defaultValue only for a missing key, so an empty text is NO.
bool flagValue(const QString &text, bool defaultValue);
// Its date; none for a missing key or a text that reads no date.
QDateTime dateValue(const QString &text);

// Reading a key of a record's element. Keys are literals and never copied; names match
// exactly, case included; an attribute of the element wins over a child element.

// The attribute key, else the text of the first element at path key, else "".
QString readText(const core::ZUNOXmlNode &node, QStringView key);
// That text's leading decimal integer; 0 when the key is missing or no number begins it.
int readInteger(const core::ZUNOXmlNode &node, QStringView key);
// That text judged by the node's flag rule (Y, y, T, t or a digit 1-9 after white space, a
// sign and zeros); defaultValue only when the key is missing, so an empty element is NO.
bool readFlag(const core::ZUNOXmlNode &node, QStringView key, bool defaultValue = false);
// None when there is neither the attribute nor an element at key; else the text's date.
QDateTime readDate(const core::ZUNOXmlNode &node, QStringView key);
// The text of each element at path, in document order; an empty list when none match.
ZDMTextList readTexts(const core::ZUNOXmlNode &node, QStringView path);
// The element's own text.
QString ownText(const core::ZUNOXmlNode &node);

// One record of class Record made from each element at path, in document order; an empty
// list when none match; none when there is no node.
template <class Record> ZDMRecordList<Record> readRecords(const core::ZUNOXmlNode *node, QStringView path);
// The record of the first element at path; none when there is none.
template <class Record> std::shared_ptr<Record> readRecord(const core::ZUNOXmlNode &node, QStringView path);

// The same while the element streams (core/ZUNOXmlElementReader.h): each reads the element
// the reader stands at to its end, taking the elements at path below it in document order.
ZDMTextList readTexts(core::ZUNOXmlElementReader &element, QStringView path);
template <class Record>
ZDMRecordList<Record> readRecords(core::ZUNOXmlElementReader &element, QStringView path);

// Whether path's first step takes an element of that name (the name itself, or "*"); rest is
// then the path after that step, null when it was the last. An empty step takes nothing.
// Inline and compared as plain UTF-16 units: it is asked for every key of a table at every
// child element.
inline bool takesStep(QStringView path, QStringView name, QStringView *rest)
{
    auto isStep = [&](QStringView step) {
        return !step.isEmpty() && step.size() <= path.size() &&
               (path.size() == step.size() || path[step.size()] == u'/') &&
               std::char_traits<char16_t>::compare(path.utf16(), step.utf16(), size_t(step.size())) == 0;
    };
    qsizetype size = 0;
    if (isStep(name))
        size = name.size();
    else if (isStep(u"*"))
        size = 1;
    else
        return false;
    *rest = size == path.size() ? QStringView() : path.sliced(size + 1);
    return true;
}
// Reads the element the reader stands at to its end: each element at path below it, in
// document order, goes to read, which reads it to its end; the others are skipped.
template <class Read>
void readElementsAtPath(core::ZUNOXmlElementReader &element, QStringView path, Read &&read);
// For a child that a class reads with its own code, as a node's first element of that name:
// when child is named key, read reads it if it is the first of that name (taken then becomes
// true) and a later one is skipped; true when child is named key.
template <class Read>
bool readFirstChildNamed(core::ZUNOXmlElementReader &child, QStringView key, bool &taken, Read &&read);

// A new list with the same elements; none stays none (what a list setter stores).
template <class T> std::shared_ptr<QList<T>> newList(const std::shared_ptr<QList<T>> &list)
{
    return list ? std::make_shared<QList<T>>(*list) : nullptr;
}

// Copying a field into a copy of its record: a value as it is; a record as its copy (none stays
// none); a list as a new list of copies of its elements (none becomes empty).
template <ZDMValue T> T copied(const T &value)
{
    return value;
}
template <std::derived_from<ZDMBase> Record>
std::shared_ptr<Record> copied(const std::shared_ptr<Record> &record);
template <std::derived_from<ZDMBase> Record> ZDMRecordList<Record> copied(const ZDMRecordList<Record> &list);
ZDMTextList copied(const ZDMTextList &list);

// Texts compared as the records' equality needs them: equalTexts holds for two texts with the
// same characters, never for none (not even none and none); equalOrBothNone also holds for
// two nones. QString's own == takes none and "" for equal, which neither rule does.
bool equalTexts(const QString &first, const QString &second);
bool equalOrBothNone(const QString &first, const QString &second);
// Case-insensitive order; none comes before every text, two nones are the same.
core::ZUNOStringHelpers::ComparisonResult compareCaseInsensitive(const QString &first, const QString &second);
// A text as a description shows it: none as "(null)".
QString described(const QString &text);

template <class Record> ZDMRecordList<Record> readRecords(const core::ZUNOXmlNode *node, QStringView path)
{
    if (!node)
        return nullptr;
    auto records = std::make_shared<QList<std::shared_ptr<Record>>>();
    for (const core::ZUNOXmlNode *element : node->nodesAtPath(path))
        records->append(std::make_shared<Record>(element));
    return records;
}

template <class Record> std::shared_ptr<Record> readRecord(const core::ZUNOXmlNode &node, QStringView path)
{
    const core::ZUNOXmlNode *element = node.firstNodeAtPath(path);
    return element ? std::make_shared<Record>(element) : nullptr;
}

template <class Read>
void readElementsAtPath(core::ZUNOXmlElementReader &element, QStringView path, Read &&read)
{
    while (element.readNextChild()) {
        QStringView rest;
        if (!takesStep(path, element.name(), &rest))
            element.skipElement();
        else if (rest.isNull())
            read(element);
        else
            readElementsAtPath(element, rest, read);
    }
}

template <class Read>
bool readFirstChildNamed(core::ZUNOXmlElementReader &child, QStringView key, bool &taken, Read &&read)
{
    if (child.name() != key)
        return false;
    if (taken) {
        child.skipElement();
    } else {
        taken = true;
        read(child);
    }
    return true;
}

template <class Record>
ZDMRecordList<Record> readRecords(core::ZUNOXmlElementReader &element, QStringView path)
{
    auto records = std::make_shared<QList<std::shared_ptr<Record>>>();
    readElementsAtPath(element, path, [&](core::ZUNOXmlElementReader &match) {
        records->append(Record::template initWithElement<Record>(match));
    });
    return records;
}

template <std::derived_from<ZDMBase> Record>
std::shared_ptr<Record> copied(const std::shared_ptr<Record> &record)
{
    return record ? std::static_pointer_cast<Record>(record->copy()) : nullptr;
}

template <std::derived_from<ZDMBase> Record> ZDMRecordList<Record> copied(const ZDMRecordList<Record> &list)
{
    auto copies = std::make_shared<QList<std::shared_ptr<Record>>>();
    if (!list)
        return copies;
    copies->reserve(list->size());
    for (const std::shared_ptr<Record> &record : *list)
        copies->append(copied(record));
    return copies;
}

} // namespace ZDMFields

} // namespace zuno::server

// The field macros (see the top of this file).
#define ZDM_FIELD_STORING(Type, field, getter, setter, store, ...)                                           \
public:                                                                                                      \
    Type getter() const                                                                                      \
    {                                                                                                        \
        return m_##field;                                                                                    \
    }                                                                                                        \
    void setter(const Type &value)                                                                           \
    {                                                                                                        \
        m_##field = store(value);                                                                            \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type m_##field{__VA_ARGS__};                                                                             \
                                                                                                             \
public:

#define ZDM_FIELD(Type, field, getter, setter, ...)                                                          \
    ZDM_FIELD_STORING(Type, field, getter, setter, , __VA_ARGS__)

#define ZDM_TEXT(field, setter, ...) ZDM_FIELD(QString, field, field, setter, __VA_ARGS__)
#define ZDM_INTEGER(field, setter, ...) ZDM_FIELD(int, field, field, setter, __VA_ARGS__)
#define ZDM_FLAG(field, getter, setter, ...) ZDM_FIELD(bool, field, getter, setter, __VA_ARGS__)
#define ZDM_DATE(field, setter, ...) ZDM_FIELD(QDateTime, field, field, setter, __VA_ARGS__)
#define ZDM_RECORD(Record, field, setter) ZDM_FIELD(std::shared_ptr<Record>, field, field, setter)
#define ZDM_LIST(Record, field, setter, ...)                                                                 \
    ZDM_FIELD_STORING(::zuno::server::ZDMRecordList<Record>, field, field, setter,                           \
                      ::zuno::server::ZDMFields::newList, __VA_ARGS__)
#define ZDM_SHARED_LIST(Record, field, setter, ...)                                                          \
    ZDM_FIELD(::zuno::server::ZDMRecordList<Record>, field, field, setter, __VA_ARGS__)
#define ZDM_TEXT_LIST(field, setter, ...)                                                                    \
    ZDM_FIELD_STORING(::zuno::server::ZDMTextList, field, field, setter, ::zuno::server::ZDMFields::newList, \
                      __VA_ARGS__)
#define ZDM_SHARED_TEXT_LIST(field, setter, ...)                                                             \
    ZDM_FIELD(::zuno::server::ZDMTextList, field, field, setter, __VA_ARGS__)
