/*
 * Converts dictionaries to and from the types that QtDBus carries inside a{sv}. toWire() recurses
 * through maps, hashes and lists, reduces the number types to a few and drops invalid values from
 * their containers. fromWire() goes the other way: it unwraps QDBusVariant and reads QDBusArgument
 * by its current type, and the helpers call it again on the elements, so nested parts are resolved
 * too. The stream operators for ZUNOError use the same two functions for its user info, so an
 * error may sit inside a dictionary and hold one itself.
 */
#include "daemonlink/ZUNOLinkValues.h"

#include "platform/IntegerKind.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantList>
#include <limits>
#include <mutex>

namespace zuno {

QDBusArgument &operator<<(QDBusArgument &argument, const ZUNOError &error)
{
    argument.beginStructure();
    // The order of the fields and the cast to qlonglong must match ErrorSignature, by which the
    // reader recognises an error.
    argument << error.domain() << qlonglong(error.code())
             << daemonlink::ZUNOLinkValues::toWire(error.userInfo());
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ZUNOError &error)
{
    QString domain;
    qlonglong code = 0;
    QVariantMap userInfo;
    argument.beginStructure();
    argument >> domain >> code >> userInfo;
    argument.endStructure();
    // User info just read can still hold nested parts as QDBusArgument, hence fromWire().
    error = ZUNOError(domain, code, daemonlink::ZUNOLinkValues::fromWire(userInfo));
    return argument;
}

} // namespace zuno

namespace zuno::daemonlink::ZUNOLinkValues {

namespace {

const char *const ErrorSignature = "(sxa{sv})";

QVariantList listToWire(const QVariantList &list)
{
    QVariantList result;
    result.reserve(list.size());
    for (const QVariant &item : list) {
        // An invalid item is dropped and later ones move up: [1, invalid, 3] is sent as [1, 3].
        const QVariant wire = toWire(item);
        if (wire.isValid())
            result << wire;
    }
    return result;
}

QVariant mapFromArgument(const QDBusArgument &argument)
{
    QVariantMap result;
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        // Key first, then value, because each read advances the argument. Keys that are not text
        // become text, so 5 turns into "5".
        const QVariant key = fromWire(argument.asVariant());
        const QVariant value = fromWire(argument.asVariant());
        argument.endMapEntry();
        result.insert(key.toString(), value);
    }
    argument.endMap();
    return result;
}

QVariant listFromArgument(const QDBusArgument &argument)
{
    QVariantList result;
    argument.beginArray();
    while (!argument.atEnd())
        result << fromWire(argument.asVariant());
    argument.endArray();
    return result;
}

QVariant structureFromArgument(const QDBusArgument &argument)
{
    // Tested before the structure is entered, since operator>> opens it itself; other structures
    // become plain lists of their fields.
    if (argument.currentSignature() == QLatin1String(ErrorSignature)) {
        ZUNOError error;
        argument >> error;
        return QVariant::fromValue(error);
    }
    QVariantList fields;
    argument.beginStructure();
    while (!argument.atEnd())
        fields << fromWire(argument.asVariant());
    argument.endStructure();
    return fields;
}

QVariant fromArgument(const QDBusArgument &argument)
{
    switch (argument.currentType()) {
    case QDBusArgument::MapType:
        return mapFromArgument(argument);
    case QDBusArgument::ArrayType:
        return listFromArgument(argument);
    case QDBusArgument::StructureType:
        return structureFromArgument(argument);
    default:
        return fromWire(argument.asVariant());
    }
}

} // namespace

void registerTypes()
{
    // Repeated calls, from different threads too, run the registration once.
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<ZUNOError>();
        // Introspection looks the slots' argument types up by name: a type whose name is not
        // registered yet is left out of the first answer.
        qRegisterMetaType<QDBusObjectPath>();
    });
}

QVariantMap toWire(const QVariantMap &dictionary)
{
    QVariantMap result;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        const QVariant wire = toWire(it.value());
        if (wire.isValid())
            result.insert(it.key(), wire);
    }
    return result;
}

QVariant toWire(const QVariant &value)
{
    switch (platform::integerKind(value)) {
    case platform::IntegerKind::Signed:
        return QVariant(value.toLongLong());
    case platform::IntegerKind::Unsigned: {
        const qulonglong number = value.toULongLong();
        // An unsigned 5 is sent as signed 5, while 9223372036854775808, one past the signed
        // maximum, stays unsigned.
        if (number > qulonglong(std::numeric_limits<qlonglong>::max()))
            return QVariant(number);
        return QVariant(qlonglong(number));
    }
    case platform::IntegerKind::None:
        break;
    }
    switch (value.typeId()) {
    // D-Bus has no single-precision type.
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QVariantMap:
        return toWire(value.toMap());
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
        return toWire(map);
    }
    case QMetaType::QVariantList:
        return listToWire(value.toList());
    // Text, booleans, doubles and ZUNOError pass unchanged, and so does an invalid value, which
    // the calling map or list then leaves out.
    default:
        return value;
    }
}

QVariantMap fromWire(const QVariantMap &dictionary)
{
    QVariantMap result;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        result.insert(it.key(), fromWire(it.value()));
    return result;
}

QVariant fromWire(const QVariant &value)
{
    // The content may itself be a variant or an argument, so it is converted again.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return fromWire(value.value<QDBusVariant>().variant());
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return fromArgument(value.value<QDBusArgument>());
    return value;
}

} // namespace zuno::daemonlink::ZUNOLinkValues
