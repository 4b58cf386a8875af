#pragma once
// Property lists (XML and binary) read into QVariant and written as XML.
// Dictionaries are QVariantMap, arrays QVariantList, strings QString, integers qint64 (or
// quint64 above its range), reals double, booleans bool, dates QDateTime (UTC), data QByteArray.

#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace zuno::platform {

inline const QString PropertyListErrorDomain = QStringLiteral("com.zunosoftware.platform.plist");

// Reads XML or binary property-list bytes; an invalid QVariant and an error on failure.
QVariant propertyListFromData(const QByteArray &data, ZUNOError *error = nullptr);
QVariant readPropertyList(const QString &path, ZUNOError *error = nullptr);

// The XML form of a value; an empty array and an error when a value cannot be written.
QByteArray propertyListToXml(const QVariant &value, ZUNOError *error = nullptr);

// Writes the XML form atomically: a temporary file in the same folder, flushed to disk,
// then renamed over path. On failure the old file is left as it was.
bool writePropertyList(const QString &path, const QVariant &value, ZUNOError *error = nullptr);

// Replaces path with data atomically, as above; for any file the system writes whole.
bool writeFileAtomically(const QString &path, const QByteArray &data, ZUNOError *error = nullptr);

} // namespace zuno::platform
