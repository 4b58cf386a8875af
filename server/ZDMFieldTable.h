#pragma once
// A record class's list of its own fields, which drives both reading them from the class's
// XML element and copying them. For the record sources only; record headers never need it.
//
// Each entry names a member (by pointer), its key when the field is read as the table of key
// kinds says (by the member's type: text, integer, flag, date, texts at a path, records at a
// path, the record of the first element at a path), and how copy() treats it. The entries
// stand in the order in which the keys are read:
//
//   auto ZDMFileServer::fields()
//   {
//       using R = ZDMFileServer;
//       return std::tuple(field(u"id", &R::m_objectId), field(u"displayname", &R::m_name),
//                         ..., field(u"master", &R::m_master));
//   }
//
// A field read some other way (a building named by a text, an action that is always set) is
// listed without a key and read by the class's own code. objectId and name are copied by
// ZDMBase; a class lists them only when it reads them.
//
// The class's header ends with ZDM_RECORD_STEPS (ZDMBase.h); its source defines fields() and
// then ZDM_DEFINE_RECORD(Class, Base) (the constructor reads the table), or, when the class
// reads some keys itself, ZDM_DEFINE_COPY(Class, Base) with its own constructor and inflate().

#include "server/ZDMBase.h"

#include <tuple>
#include <type_traits>

namespace zuno::server::ZDMFields {

// How copy() treats a field.
enum class CopyRule {
    // By kind: a value as it is, a record as its copy, a list as a new list of copies (a none
    // list becomes empty).
    Copy,
    // The very value of the source (a list that source and copy share).
    Share,
    // A new list holding the very elements of the source's (none stays none).
    SameElements,
    // Not copied: the copy keeps the value of its own construction.
    Skip,
};

template <class Owner, class T> struct Field {
    QStringView key; // null: not read by the table
    T Owner::*member;
    CopyRule copyRule = CopyRule::Copy;
    bool flagDefault = false; // a missing flag key reads this
};

template <class Owner, class T>
constexpr Field<Owner, T> field(QStringView key, T Owner::*member, CopyRule rule = CopyRule::Copy)
{
    return {key, member, rule};
}

// A field that the table does not read, only copies.
template <class Owner, class T>
constexpr Field<Owner, T> field(T Owner::*member, CopyRule rule = CopyRule::Copy)
{
    return {QStringView(), member, rule};
}

// A flag whose missing key reads YES.
template <class Owner> constexpr Field<Owner, bool> flagDefaultYes(QStringView key, bool Owner::*member)
{
    return {key, member, CopyRule::Copy, true};
}

template <class T> struct IsRecordList : std::false_type {
};
template <class Record> struct IsRecordList<ZDMRecordList<Record>> : std::true_type {
    using Element = Record;
};

template <class T> struct IsRecord : std::false_type {
};
template <std::derived_from<ZDMBase> Record> struct IsRecord<std::shared_ptr<Record>> : std::true_type {
    using Element = Record;
};

template <class T> void readValue(const core::ZUNOXmlNode &node, QStringView key, T &value, bool flagDefault)
{
    if constexpr (std::is_same_v<T, QString>)
        value = readText(node, key);
    else if constexpr (std::is_same_v<T, int>)
        value = readInteger(node, key);
    else if constexpr (std::is_same_v<T, bool>)
        value = readFlag(node, key, flagDefault);
    else if constexpr (std::is_same_v<T, QDateTime>)
        value = readDate(node, key);
    else if constexpr (std::is_same_v<T, ZDMTextList>)
        value = readTexts(node, key);
    else if constexpr (IsRecordList<T>::value)
        value = readRecords<typename IsRecordList<T>::Element>(&node, key);
    else
        value = readRecord<typename IsRecord<T>::Element>(node, key);
}

template <class Self, class Owner, class T>
void readEntry(const core::ZUNOXmlNode &node, Self &self, const Field<Owner, T> &entry)
{
    if (!entry.key.isNull())
        readValue(node, entry.key, self.*entry.member, entry.flagDefault);
}

template <class Self, class Owner, class T>
void copyEntry(const Self &from, Self &to, const Field<Owner, T> &entry)
{
    const T &value = from.*entry.member;
    switch (entry.copyRule) {
    case CopyRule::Copy:
        to.*entry.member = copied(value);
        break;
    case CopyRule::Share:
        to.*entry.member = value;
        break;
    case CopyRule::SameElements:
        if constexpr (!ZDMValue<T> && !IsRecord<T>::value)
            to.*entry.member = newList(value);
        break;
    case CopyRule::Skip:
        break;
    }
}

// Reads every keyed field of the table from node; nothing without a node.
template <class Self, class... Entries>
void readFields(const core::ZUNOXmlNode *node, Self &self, const std::tuple<Entries...> &table)
{
    if (!node)
        return;
    std::apply([&](const auto &...entry) { (readEntry(*node, self, entry), ...); }, table);
}

// Copies every field of the table into copy, which is of the class Self.
template <class Self, class... Entries>
void copyFields(const Self &from, ZDMBase &copy, const std::tuple<Entries...> &table)
{
    // A class that forgot to make its own copies fails here rather than writing past a record.
    Self &to = dynamic_cast<Self &>(copy);
    std::apply([&](const auto &...entry) { (copyEntry(from, to, entry), ...); }, table);
}

} // namespace zuno::server::ZDMFields

// Inside namespace zuno::server.
#define ZDM_DEFINE_COPY(Class, Base)                                                                         \
    std::shared_ptr<ZDMBase> Class::newRecord() const                                                        \
    {                                                                                                        \
        return std::make_shared<Class>();                                                                    \
    }                                                                                                        \
    void Class::copyFieldsTo(ZDMBase &copy) const                                                            \
    {                                                                                                        \
        Base::copyFieldsTo(copy);                                                                            \
        ZDMFields::copyFields(*this, copy, fields());                                                        \
    }

#define ZDM_DEFINE_RECORD(Class, Base)                                                                       \
    Class::Class(const core::ZUNOXmlNode *node) : Base(node)                                                 \
    {                                                                                                        \
        inflate(node);                                                                                       \
    }                                                                                                        \
    void Class::inflate(const core::ZUNOXmlNode *node)                                                       \
    {                                                                                                        \
        ZDMFields::readFields(node, *this, fields());                                                        \
    }                                                                                                        \
    ZDM_DEFINE_COPY(Class, Base)
