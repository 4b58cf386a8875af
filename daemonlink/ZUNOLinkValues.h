#pragma once
// Dictionaries on the wire: a{sv}. Texts travel as s, every integer as x (t only beyond the
// signed range), booleans as b, other numbers as d, dictionaries as a{sv}, lists as av and an
// error as the struct (sxa{sv}) of domain, code and user info. toWire() makes a dictionary
// fit for sending (values without a value are left out); fromWire() turns what QtDBus hands
// over (nested parts as QDBusArgument) back into plain values, errors into ZUNOError.

#include "platform/ZUNOError.h"

#include <QDBusArgument>
#include <QMetaType>
#include <QVariantMap>

namespace zuno {

QDBusArgument &operator<<(QDBusArgument &argument, const ZUNOError &error);
const QDBusArgument &operator>>(const QDBusArgument &argument, ZUNOError &error);

} // namespace zuno

Q_DECLARE_METATYPE(zuno::ZUNOError)

namespace zuno::daemonlink::ZUNOLinkValues {

// Makes the error struct and the argument types of the exported slots known to QtDBus; every
// class of the link calls it before its first call or export, so callers need not.
void registerTypes();

QVariantMap toWire(const QVariantMap &dictionary);
QVariant toWire(const QVariant &value);
QVariantMap fromWire(const QVariantMap &dictionary);
QVariant fromWire(const QVariant &value);

} // namespace zuno::daemonlink::ZUNOLinkValues
