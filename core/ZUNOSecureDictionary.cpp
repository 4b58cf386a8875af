#include "core/ZUNOSecureDictionary.h"

#include "core/ZUNOEncryptionUtility.h"
#include "core/ZUNOErrors.h"
#include "platform/PropertyList.h"
#include "platform/Trace.h"
#include "platform/ZUNOException.h"

namespace zuno::core {

namespace {

enum SecureStorageErrorCode { UnreadableFile = 1, ForeignKeyphrase = 2 };

bool storageError(ZUNOError *error, SecureStorageErrorCode code, const QString &message)
{
    return ZUNOErrors::buildError(error, code, ZUNOCoreSecureStorageObjectKey, message);
}

// The bytes to encrypt for a text or data value; nothing for any other type.
std::optional<QByteArray> plainBytesOf(const QVariant &object)
{
    switch (object.typeId()) {
    case QMetaType::QString:
        return object.toString().toUtf8();
    case QMetaType::QByteArray:
        return object.toByteArray();
    default:
        return std::nullopt;
    }
}

// The stored phrase decrypts with this process's key pair.
bool hasOwnKeyphrase(const QVariantMap &stored)
{
    try {
        QByteArray phrase = ZUNOEncryptionUtility::instance().RSADecryptData(
            stored.value(ZUNOSecureStorageKeyDataKey).toByteArray());
        ZUNOEncryptionUtility::wipeData(phrase);
        return true;
    } catch (const ZUNOException &) {
        return false;
    }
}

} // namespace

ZUNOSecureDictionary::ZUNOSecureDictionary()
{
    initKeyphrase();
}

ZUNOSecureDictionary::ZUNOSecureDictionary(const QVariantMap &dictionary)
{
    initKeyphrase();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        setObject(it.value(), it.key());
}

ZUNOSecureDictionary::ZUNOSecureDictionary(Stored, const QVariantMap &stored) : m_dictionary(stored) {}

std::optional<ZUNOSecureDictionary> ZUNOSecureDictionary::dictionaryWithContentsOfFile(const QString &path,
                                                                                       ZUNOError *error)
{
    ZUNOError readError;
    const QVariant contents = platform::readPropertyList(path, &readError);
    if (contents.typeId() != QMetaType::QVariantMap) {
        storageError(error, UnreadableFile,
                     QStringLiteral("Unable to read secure storage '%1': %2")
                         .arg(path, readError.isNull() ? QStringLiteral("no dictionary")
                                                       : readError.localizedDescription()));
        return std::nullopt;
    }
    const QVariantMap stored = contents.toMap();
    if (!hasOwnKeyphrase(stored)) {
        storageError(
            error, ForeignKeyphrase,
            QStringLiteral("The secure storage '%1' was written by another process and cannot be read")
                .arg(path));
        return std::nullopt;
    }
    return ZUNOSecureDictionary(Stored(), stored);
}

bool ZUNOSecureDictionary::writeToFile(const QString &path, ZUNOError *error) const
{
    return platform::writePropertyList(path, m_dictionary, error);
}

void ZUNOSecureDictionary::setObject(const QVariant &object, const QString &key)
{
    if (key == ZUNOSecureStorageKeyDataKey)
        throw ZUNOException(
            NSInternalInconsistencyException,
            QStringLiteral("The key \"%1\" is reserved for use by ZUNOSecureStorage. Overwriting "
                           "this key will destroy this object.")
                .arg(ZUNOSecureStorageKeyDataKey));
    std::optional<QByteArray> plain = plainBytesOf(object);
    if (!plain) {
        const char *type = object.typeName();
        throw ZUNOException(
            NSInternalInconsistencyException,
            QStringLiteral("ZUNOSecureStorage is unable to encrypt object of type \"%1\". Please "
                           "change to NSString or NSData and try again")
                .arg(type ? QString::fromLatin1(type) : QStringLiteral("(null)")));
    }
    QByteArray encrypted;
    QString reason = QStringLiteral("the cipher failed");
    try {
        QString phrase = keyphrase();
        encrypted = ZUNOEncryptionUtility::AESEncryptData(*plain, phrase);
        ZUNOEncryptionUtility::wipeText(phrase);
    } catch (const ZUNOException &exception) {
        reason = exception.reason();
    }
    ZUNOEncryptionUtility::wipeData(*plain);
    if (encrypted.isNull()) {
        ZUNO_TRACE_ERROR(QStringLiteral("ZUNOSecureStorage is unable to store the value for key \"%1\": %2")
                             .arg(key, reason));
        return;
    }
    m_dictionary.insert(key, encrypted);
}

QByteArray ZUNOSecureDictionary::objectForKey(const QString &key) const
{
    const auto found = m_dictionary.constFind(key);
    if (found == m_dictionary.cend())
        return QByteArray();
    try {
        QString phrase = keyphrase();
        QByteArray plain = ZUNOEncryptionUtility::AESDecryptData(found->toByteArray(), phrase);
        ZUNOEncryptionUtility::wipeText(phrase);
        return plain;
    } catch (const ZUNOException &) {
        return QByteArray();
    }
}

QVariantMap ZUNOSecureDictionary::insecureDictionary() const
{
    QVariantMap plain;
    for (auto it = m_dictionary.cbegin(); it != m_dictionary.cend(); ++it) {
        if (it.key() != ZUNOSecureStorageKeyDataKey)
            plain.insert(it.key(), objectForKey(it.key()));
    }
    return plain;
}

void ZUNOSecureDictionary::removeAllObjects()
{
    const QVariant keyData = m_dictionary.value(ZUNOSecureStorageKeyDataKey);
    m_dictionary.clear();
    m_dictionary.insert(ZUNOSecureStorageKeyDataKey, keyData);
}

bool ZUNOSecureDictionary::isEmpty() const
{
    return m_dictionary.size() < 2;
}

QString ZUNOSecureDictionary::description() const
{
    QString text = QStringLiteral("{\n");
    for (auto it = m_dictionary.cbegin(); it != m_dictionary.cend(); ++it)
        text += QStringLiteral("    %1 = <%2>;\n")
                    .arg(it.key(), QString::fromLatin1(it.value().toByteArray().toHex()));
    return text + QStringLiteral("}");
}

QString ZUNOSecureDictionary::keyphrase() const
{
    QByteArray bytes = ZUNOEncryptionUtility::instance().RSADecryptData(
        m_dictionary.value(ZUNOSecureStorageKeyDataKey).toByteArray());
    const QString phrase = QString::fromUtf8(bytes);
    ZUNOEncryptionUtility::wipeData(bytes);
    return phrase;
}

void ZUNOSecureDictionary::initKeyphrase()
{
    QString phrase = ZUNOEncryptionUtility::randomRSAKeyphraseGenerator();
    QByteArray bytes = phrase.toUtf8();
    m_dictionary.insert(ZUNOSecureStorageKeyDataKey, ZUNOEncryptionUtility::instance().RSAEncryptData(bytes));
    ZUNOEncryptionUtility::wipeData(bytes);
    ZUNOEncryptionUtility::wipeText(phrase);
}

} // namespace zuno::core
