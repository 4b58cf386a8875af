#include "platform/LowLevelIO.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <plist/plist.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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
    const QString value = QString::fromUtf8(text ? text : "");
    std::free(text);
    return value;
}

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
            map.insert(takeCString(key), toVariant(value));
        }
        std::free(it);
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            list.append(toVariant(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_STRING: {
        char *text = nullptr;
        plist_get_string_val(node, &text);
        return takeCString(text);
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qint64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        const QByteArray data(bytes, qsizetype(length));
        std::free(bytes);
        return data;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return referenceDate().addMSecs(qint64(sec) * 1000 + usec / 1000);
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return qint64(value);
    }
    default:
        return QVariant();
    }
}

// Builds a node for value; nullptr for a type a property list cannot hold.
plist_t fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t item = fromVariant(it.value());
            if (!item) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), item);
        }
        return dict;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant &element : value.toList()) {
            plist_t item = fromVariant(element);
            if (!item) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, item);
        }
        return array;
    }
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = referenceDate().msecsTo(value.toDateTime());
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(int32_t(sec), int32_t((ms - sec * 1000) * 1000));
    }
    default:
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
    plist_t root = nullptr;
    if (!data.isEmpty())
        plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    if (!root) {
        setError(error, plistError(1, QStringLiteral("The data is not a property list.")));
        return QVariant();
    }
    PlistPtr owner(root);
    return toVariant(root);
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
    PlistPtr root(fromVariant(value));
    if (!root) {
        setError(error,
                 plistError(3, QStringLiteral("The value holds a type that a property list cannot hold.")));
        return QByteArray();
    }
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    const QByteArray result(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return result;
}

bool writeFileAtomically(const QString &path, const QByteArray &data, ZUNOError *error)
{
    const QFileInfo info(path);
    QByteArray tempPath = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                            QStringLiteral(".XXXXXX"));
    const int fd = mkostemp(tempPath.data(), O_CLOEXEC);
    auto fail = [&](const QString &what) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
            ::unlink(tempPath.constData());
        }
        setError(error,
                 plistError(4, QStringLiteral("Unable to write '%1': %2 (%3)").arg(path, what, reason)));
        return false;
    };
    if (fd < 0)
        return fail(QStringLiteral("create"));
    if (!writeFully(fd, data))
        return fail(QStringLiteral("write"));
    // Keep the mode of the file being replaced, else the usual 0644.
    struct stat old {};
    const mode_t mode = ::stat(QFile::encodeName(path).constData(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return fail(QStringLiteral("sync"));
    if (::rename(tempPath.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QStringLiteral("rename"));
    ::close(fd);
    return true;
}

bool writePropertyList(const QString &path, const QVariant &value, ZUNOError *error)
{
    const QByteArray xml = propertyListToXml(value, error);
    if (xml.isEmpty())
        return false;
    return writeFileAtomically(path, xml, error);
}

} // namespace zuno::platform
