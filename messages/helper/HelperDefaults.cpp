#include "messages/helper/HelperDefaults.h"

#include "platform/StringValues.h"

namespace zuno::helper {

HelperDefaults::HelperDefaults(const QStringList &arguments) : m_store(HelperDomain)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')) || isSwitch(argument))
            continue;
        if (i + 1 < arguments.size())
            m_arguments.insert(argument.mid(1), arguments.at(++i));
    }
}

bool HelperDefaults::isSwitch(const QString &argument)
{
    static const QStringList switches = {QStringLiteral("-countdown"), QStringLiteral("-lockHUD"),
                                         QStringLiteral("-fullScreenIcon"), QStringLiteral("-help"),
                                         QStringLiteral("-kill")};
    return switches.contains(argument) ||
           argument.compare(QLatin1String("-startlaunchd"), Qt::CaseInsensitive) == 0;
}

QVariant HelperDefaults::objectForKey(const QString &key) const
{
    const auto it = m_arguments.constFind(key);
    return it != m_arguments.constEnd() ? it.value() : m_store.value(key);
}

QString HelperDefaults::stringForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return value.toString();
    default:
        return QString();
    }
}

qint64 HelperDefaults::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return platform::StringValues::integerValue(value.toString());
    return value.toLongLong();
}

bool HelperDefaults::boolForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return platform::StringValues::boolValue(value.toString());
    return value.toDouble() != 0;
}

void HelperDefaults::setObject(const QVariant &value, const QString &key)
{
    m_store.setValue(key, value);
}

void HelperDefaults::removeObjectForKey(const QString &key)
{
    m_store.removeValue(key);
}

bool HelperDefaults::synchronize(ZUNOError *error)
{
    return m_store.synchronize(error);
}

} // namespace zuno::helper
