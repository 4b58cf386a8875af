#include "core/ZUNOPreferences.h"

#include "platform/AppInfo.h"

#include <cmath>
#include <limits>

namespace zuno::core {

namespace {

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A stored number as an integer, reals cut toward zero; none for NaN, an infinity or a
// number beyond the 64-bit range.
std::optional<qint64> integerNumber(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double) {
        // Both bounds are exact doubles; the test is false for NaN.
        const double number = value.toDouble();
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
            return std::nullopt;
        return qint64(number);
    }
    if (value.typeId() == QMetaType::ULongLong &&
        value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value.toLongLong();
}

std::optional<qint64> integerText(const QString &text)
{
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

ZUNOPreferences::ZUNOPreferences(const QString &appIdentifier)
{
    setAppIdentifier(appIdentifier);
}

ZUNOPreferences ZUNOPreferences::withCurrentApplication()
{
    return ZUNOPreferences(currentAppIdentifier());
}

ZUNOPreferences ZUNOPreferences::withVrq()
{
    return ZUNOPreferences(vrqAppIdentifier());
}

QString ZUNOPreferences::currentAppIdentifier()
{
    return platform::AppInfo::instance().bundleIdentifier();
}

QString ZUNOPreferences::vrqAppIdentifier()
{
    return QStringLiteral("com.zunosoftware.vrq");
}

void ZUNOPreferences::setAppIdentifier(const QString &appIdentifier)
{
    m_appIdentifier = appIdentifier;
    m_store = std::make_shared<platform::PreferenceStore>(appIdentifier);
}

QString ZUNOPreferences::stringForKey(const QString &key, const QString &defaultValue) const
{
    const QVariant value = m_store->value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return isNumber(value) ? value.toString() : defaultValue;
}

std::optional<QStringList> ZUNOPreferences::stringArrayForKey(const QString &key) const
{
    const QVariant value = m_store->value(key);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return value.toStringList();
}

qint64 ZUNOPreferences::integerForKey(const QString &key, qint64 defaultValue) const
{
    const QVariant value = m_store->value(key);
    if (isNumber(value) || value.typeId() == QMetaType::Bool)
        return integerNumber(value).value_or(defaultValue);
    if (value.typeId() == QMetaType::QString)
        return integerText(value.toString()).value_or(defaultValue);
    return defaultValue;
}

bool ZUNOPreferences::boolForKey(const QString &key, bool defaultValue) const
{
    const QVariant value = m_store->value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value) && !std::isnan(value.toDouble()))
        return value.toDouble() != 0;
    if (value.typeId() != QMetaType::QString)
        return defaultValue;
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    const std::optional<qint64> number = integerText(text);
    return number ? *number != 0 : defaultValue;
}

void ZUNOPreferences::setString(const QString &value, const QString &key)
{
    m_store->setValue(key, value.isNull() ? QVariant() : QVariant(value));
}

void ZUNOPreferences::setStringArray(const std::optional<QStringList> &value, const QString &key)
{
    m_store->setValue(key, value ? QVariant(*value) : QVariant());
}

void ZUNOPreferences::setInteger(qint64 value, const QString &key)
{
    m_store->setValue(key, value);
}

void ZUNOPreferences::setBool(bool value, const QString &key)
{
    m_store->setValue(key, value);
}

bool ZUNOPreferences::synchronize()
{
    return m_store->synchronize();
}

} // namespace zuno::core
