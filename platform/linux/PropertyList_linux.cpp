#include "platform/IntegerKind.h"
#include "platform/OutputFile.h"
#include "platform/ProcessRights.h"
#include "platform/PropertyList.h"
#include "platform/linux/PropertyListScreen.h"
#include "platform/linux/PropertyListXmlReader.h"

#include <QDateTime>
#include <QFile>
#include <plist/plist.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace zuno::platform {

namespace {

// Property-list dates count seconds from 2001-01-01 UTC.
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

QString takeCString(char *text)
{
    const QString value = text ? propertyListText(text, qsizetype(std::strlen(text))) : QString();
    std::free(text);
    return value;
}

// The XML form of node: libplist's getters cannot tell everything that it writes.
QByteArray xmlOf(plist_t node)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    const QByteArray result(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return result;
}

// Integers are kept in 64 bits; whether one with the top bit set is negative or above the
// signed range shows only in its written form.
QVariant integerOf(plist_t node)
{
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    if (value <= uint64_t(std::numeric_limits<qint64>::max()) || xmlOf(node).contains("<integer>-"))
        return qint64(value);
    return quint64(value);
}

// The date getter answers seconds cut toward 2001 in 32 bits, which cannot carry dates
// before 1932-12-13 or after 2069-01-19, and the fraction without its sign; the written
// form, to the second (also cut toward 2001), can carry any date.
QVariant plistDateOf(plist_t node)
{
    int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    const QByteArray xml = xmlOf(node);
    const qsizetype start = xml.indexOf("<date>") + 6;
    const QDateTime whole = QDateTime::fromString(
        QString::fromLatin1(xml.mid(start, xml.indexOf("</date>", start) - start)), Qt::ISODate);
    if (!whole.isValid())
        return QVariant();
    // Within the second after or before 2001-01-01 the fraction's sign is lost: the whole
    // second stands.
    const qint64 fractionMs = sec > 0 ? usec / 1000 : sec < 0 ? -(usec / 1000) : 0;
    const QDateTime exact = referenceDate().addMSecs(qint64(sec) * 1000 + fractionMs);
    return std::abs(whole.msecsTo(exact)) < 1000 ? exact : whole.toUTC();
}

// Converts node; an invalid QVariant for a value that cannot be read as it stands.
// Nesting is bounded by the screen the data passed.
QVariant toVariant(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            const QString name = takeCString(key);
            const QVariant converted = toVariant(value);
            if (!converted.isValid()) {
                std::free(it);
                return QVariant();
            }
            map.insert(name, converted);
        }
        std::free(it);
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            const QVariant converted = toVariant(plist_array_get_item(node, i));
            if (!converted.isValid())
                return QVariant();
            list.append(converted);
        }
        return list;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        return propertyListText(text, qsizetype(length));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT:
        return integerOf(node);
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return QByteArray(bytes, qsizetype(length));
    }
    case PLIST_DATE:
        return plistDateOf(node);
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return qint64(value);
    }
    default:
        return QVariant();
    }
}

// plist_new_uint writes every value as signed; the parsed written form keeps one above
// the signed range unsigned.
plist_t unsignedNode(quint64 value)
{
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return plist_new_uint(value);
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><integer>" +
                           QByteArray::number(value) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_memory(xml.constData(), uint32_t(xml.size()), &node);
    return node;
}

// libplist takes text up to its first U+0000 and dates as 32-bit seconds.
const QString kTypeRefused = QStringLiteral("The value holds a type that a property list cannot hold.");
const QString kTextRefused =
    QStringLiteral("The value holds a text with U+0000, which a property list cannot hold.");
const QString kDateRefused = QStringLiteral(
    "The value holds a date that a property list cannot hold (before 1932-12-13 or after 2069-01-19 UTC).");

plist_t dateNode(const QDateTime &date, QString &refused)
{
    const qint64 ms = date.isValid() ? referenceDate().msecsTo(date) : 0;
    const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    if (!date.isValid() || sec < std::numeric_limits<int32_t>::min() ||
        sec > std::numeric_limits<int32_t>::max()) {
        refused = kDateRefused;
        return nullptr;
    }
    // XML carries whole seconds: the fraction goes here, so that the written second is the
    // one the date falls in, before 2001 too.
    return plist_new_date(int32_t(sec), 0);
}

plist_t textNode(const QString &text, QString &refused)
{
    if (text.contains(QChar(0))) {
        refused = kTextRefused;
        return nullptr;
    }
    return plist_new_string(text.toUtf8().constData());
}

// Builds a node for value; nullptr, with the reason in refused, for anything that a
// property list cannot carry as it is.
plist_t fromVariant(const QVariant &value, QString &refused)
{
    switch (integerKind(value)) {
    case IntegerKind::Signed:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case IntegerKind::Unsigned:
        return unsignedNode(value.toULongLong());
    case IntegerKind::None:
        break;
    }
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        PlistPtr dict(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.key().contains(QChar(0))) {
                refused = kTextRefused;
                return nullptr;
            }
            plist_t item = fromVariant(it.value(), refused);
            if (!item)
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), item);
        }
        return dict.release();
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        for (const QVariant &element : value.toList()) {
            plist_t item = fromVariant(element, refused);
            if (!item)
                return nullptr;
            plist_array_append_item(array.get(), item);
        }
        return array.release();
    }
    case QMetaType::QString:
        return textNode(value.toString(), refused);
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime:
        return dateNode(value.toDateTime(), refused);
    default:
        refused = kTypeRefused;
        return nullptr;
    }
}

ZUNOError plistError(qint64 code, const QString &message)
{
    return ZUNOError::withMessage(PropertyListErrorDomain, code, message);
}

} // namespace

QVariant propertyListFromData(const QByteArray &data, ZUNOError *error)
{
    // What our writer made (a keychain's thousand items above all) is read without a node tree.
    if (QVariant written; readWrittenXmlPropertyList(data, &written))
        return written;
    plist_t root = nullptr;
    if (!data.isEmpty() && isSafeForLibplist(data))
        plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    PlistPtr owner(root);
    const QVariant value = root ? toVariant(root) : QVariant();
    if (!value.isValid())
        setError(error, plistError(1, QStringLiteral("The data is not a property list.")));
    return value;
}

QVariant readPropertyList(const QString &path, ZUNOError *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error,
                 plistError(2, QStringLiteral("Unable to read '%1': %2").arg(path, file.errorString())));
        return QVariant();
    }
    return propertyListFromData(file.readAll(), error);
}

QByteArray propertyListToXml(const QVariant &value, ZUNOError *error)
{
    QString refused;
    PlistPtr root(fromVariant(value, refused));
    if (!root) {
        setError(error, plistError(3, refused));
        return QByteArray();
    }
    return xmlOf(root.get());
}

bool writeFileAtomically(const QString &path, const QByteArray &data, ZUNOError *error)
{
    return writeFileAtomically(path, data, NewFileMode::Shared, error);
}

bool writeFileAtomically(const QString &path, const QByteArray &data, NewFileMode newFileMode,
                         ZUNOError *error)
{
    const UserFileAccess asUser(path);
    OutputFile file;
    ZUNOError failure;
    const char *step = "create";
    if (file.open(path, OutputFile::Creation::Rewrite, newFileMode == NewFileMode::Private ? 0600 : 0644,
                  &failure)) {
        step = "write";
        if (file.write(data, &failure)) {
            step = "close";
            if (file.close(&failure))
                return true;
        }
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(int(failure.code())));
    setError(error,
             plistError(
                 4, QStringLiteral("Unable to write '%1': %2 (%3)").arg(path, QLatin1String(step), reason)));
    return false;
}

bool writePropertyList(const QString &path, const QVariant &value, ZUNOError *error)
{
    return writePropertyList(path, value, NewFileMode::Shared, error);
}

bool writePropertyList(const QString &path, const QVariant &value, NewFileMode newFileMode, ZUNOError *error)
{
    const QByteArray xml = propertyListToXml(value, error);
    if (xml.isEmpty())
        return false;
    return writeFileAtomically(path, xml, newFileMode, error);
}

} // namespace zuno::platform
