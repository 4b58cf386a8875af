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
// The same table reads the class's element while a document streams (readElementFields): the
// keys are then taken as their elements come, so two entries of a table never begin with the
// same step.
//
// The class's header ends with ZDM_RECORD_STEPS (ZDMBase.h); its source defines fields() and
// then ZDM_DEFINE_RECORD(Class, Base) (the constructor and the stream read the table), or, when
// the class reads some keys itself, ZDM_DEFINE_COPY(Class, Base) with its own constructor,
// inflate() and readElement().

#include "server/ZDMBase.h"

#include <QXmlStreamAttributes>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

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

// Keyed is false for a field the table only copies, so that reading passes over it for nothing.
template <class Owner, class T, bool Keyed = true> struct Field {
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
constexpr Field<Owner, T, false> field(T Owner::*member, CopyRule rule = CopyRule::Copy)
{
    return {QStringView(), member, rule};
}

template <class Table> constexpr bool hasKeyedFields = false;
template <class... Owners, class... Types, bool... Keyed>
constexpr bool hasKeyedFields<std::tuple<Field<Owners, Types, Keyed>...>> = (Keyed || ...);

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

template <class Self, class Owner, class T, bool Keyed>
void readEntry(const core::ZUNOXmlNode &node, Self &self, const Field<Owner, T, Keyed> &entry)
{
    if constexpr (Keyed) {
        if (!entry.key.isNull())
            readValue(node, entry.key, self.*entry.member, entry.flagDefault);
    }
}

// Reading while the element streams, entry by entry: the attributes at its start, each child
// element, what a missing key reads at its end. found tells whether the key was met.

template <class T> T valueOfText(const QString &text, bool flagDefault)
{
    if constexpr (std::is_same_v<T, QString>)
        return textValue(text);
    else if constexpr (std::is_same_v<T, int>)
        return integerValue(text);
    else if constexpr (std::is_same_v<T, bool>)
        return flagValue(text, flagDefault);
    else
        return dateValue(text);
}

// The value of the element's own text, which it reads to its end.
template <class T> T valueOfElement(core::ZUNOXmlElementReader &element, bool flagDefault)
{
    if constexpr (std::is_same_v<T, QString>) {
        return textValue(element.readText());
    } else {
        // Over the reader's buffer, without a copy: parsed at once, never kept.
        const QStringView text = element.readTextView();
        return valueOfText<T>(text.isEmpty() ? QStringLiteral("")
                                             : QString::fromRawData(text.data(), text.size()),
                              flagDefault);
    }
}

template <class Self, class Owner, class T, bool Keyed>
void startEntry(const QXmlStreamAttributes &attributes, Self &self, const Field<Owner, T, Keyed> &entry,
                bool &found)
{
    if constexpr (Keyed) {
        if (entry.key.isNull())
            return;
        T &value = self.*entry.member;
        if constexpr (ZDMValue<T>) {
            QString text;
            if (core::xmlAttribute(attributes, entry.key, &text)) {
                value = valueOfText<T>(text, entry.flagDefault);
                found = true;
            }
        } else if constexpr (std::is_same_v<T, ZDMTextList> || IsRecordList<T>::value) {
            value = std::make_shared<typename T::element_type>();
        }
    }
}

// An element at the entry's path.
template <class Self, class Owner, class T>
void readAtKey(core::ZUNOXmlElementReader &element, Self &self, const Field<Owner, T> &entry, bool &found)
{
    T &value = self.*entry.member;
    if constexpr (ZDMValue<T> || IsRecord<T>::value) {
        // The first element at the path holds the value.
        if (found) {
            element.skipElement();
            return;
        }
        found = true;
        if constexpr (ZDMValue<T>)
            value = valueOfElement<T>(element, entry.flagDefault);
        else
            value = ZDMBase::initWithElement<typename IsRecord<T>::Element>(element);
    } else if constexpr (std::is_same_v<T, ZDMTextList>) {
        value->append(xmlText(element.readText()));
    } else {
        value->append(ZDMBase::initWithElement<typename IsRecordList<T>::Element>(element));
    }
}

// True when the child, named name, is the entry's (read to its end).
template <class Self, class Owner, class T, bool Keyed>
bool readChildEntry(core::ZUNOXmlElementReader &child, QStringView name, Self &self,
                    const Field<Owner, T, Keyed> &entry, bool &found)
{
    if constexpr (Keyed) {
        QStringView rest;
        if (entry.key.isNull() || !takesStep(entry.key, name, &rest))
            return false;
        if (rest.isNull()) {
            readAtKey(child, self, entry, found);
        } else {
            readElementsAtPath(child, rest, [&](core::ZUNOXmlElementReader &match) {
                readAtKey(match, self, entry, found);
            });
        }
        return true;
    }
    return false;
}

template <class Self, class Owner, class T, bool Keyed>
void finishEntry(Self &self, const Field<Owner, T, Keyed> &entry, bool found)
{
    if constexpr (Keyed) {
        if (found || entry.key.isNull())
            return;
        if constexpr (ZDMValue<T>)
            self.*entry.member = valueOfText<T>(QString(), entry.flagDefault);
        else if constexpr (IsRecord<T>::value)
            self.*entry.member = nullptr;
    }
}

struct NoOwnKeys {
    bool operator()(core::ZUNOXmlElementReader &) const { return false; }
};

template <class Self, class Owner, class T, bool Keyed>
void copyEntry(const Self &from, Self &to, const Field<Owner, T, Keyed> &entry)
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

// Reads every keyed field of the table from the element that the reader stands at, to its end,
// as readFields reads them from the element's node. A child that ownKeys takes (answering true
// once it has read it) is one of the class's own keys.
template <class Self, class... Entries, class OwnKeys = NoOwnKeys>
void readElementFields(core::ZUNOXmlElementReader &element, Self &self, const std::tuple<Entries...> &table,
                       OwnKeys &&ownKeys = {})
{
    bool found[sizeof...(Entries) + 1] = {};
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        const QXmlStreamAttributes attributes = element.attributes();
        (startEntry(attributes, self, std::get<I>(table), found[I]), ...);
        while (element.readNextChild()) {
            if (ownKeys(element))
                continue;
            const QStringView name = element.name();
            if (!(readChildEntry(element, name, self, std::get<I>(table), found[I]) || ...))
                element.skipElement();
        }
        (finishEntry(self, std::get<I>(table), found[I]), ...);
    }
    (std::index_sequence_for<Entries...>{});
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

// A class below another record reads its base's keys; one whose table had keys of its own would
// need a reading step of its own, for a stream is read once.
#define ZDM_DEFINE_RECORD(Class, Base)                                                                       \
    Class::Class(const core::ZUNOXmlNode *node) : Base(node)                                                 \
    {                                                                                                        \
        inflate(node);                                                                                       \
    }                                                                                                        \
    void Class::inflate(const core::ZUNOXmlNode *node)                                                       \
    {                                                                                                        \
        ZDMFields::readFields(node, *this, fields());                                                        \
    }                                                                                                        \
    void Class::readElement(core::ZUNOXmlElementReader &element)                                             \
    {                                                                                                        \
        constexpr bool below = !std::is_same_v<Base, ZDMBase>;                                               \
        static_assert(!below || !ZDMFields::hasKeyedFields<decltype(fields())>);                             \
        if constexpr (below)                                                                                 \
            Base::readElement(element);                                                                      \
        else                                                                                                 \
            ZDMFields::readElementFields(element, *this, fields());                                          \
    }                                                                                                        \
    ZDM_DEFINE_COPY(Class, Base)
