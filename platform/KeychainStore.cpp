#include "platform/KeychainStore.h"

// The items and queries of a keychain, on its decrypted contents; the file, its key and its
// lock state are in linux/KeychainStore_linux.cpp.

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

namespace zuno::platform {

namespace {

namespace Q = KeychainQuery;

// The stored item: {"Id", "Class", "Attributes", "Data"}; a key's access object is the
// attribute "access".
const QString kItemsKey = QStringLiteral("Items");
const QString kAccessKey = QStringLiteral("Access");
const QString kItemIdKey = QStringLiteral("Id");
const QString kItemClassKey = QStringLiteral("Class");
const QString kItemAttributesKey = QStringLiteral("Attributes");
const QString kItemDataKey = QStringLiteral("Data");
const QString kItemAccessKey = QStringLiteral("access");
// Stored attribute names.
const QString kServiceName = QStringLiteral("service");
const QString kAccountName = QStringLiteral("account");
const QString kLabelName = QStringLiteral("label");
const QString kSubjectName = QStringLiteral("subject");
const QString kIssuerName = QStringLiteral("issuer");
const QString kSerialName = QStringLiteral("serial");
const QString kPublicKeyHashName = QStringLiteral("pkhh");
const QString kKeyClassName = QStringLiteral("kcls");
const QString kApplicationLabelName = QStringLiteral("klbl");
const QString kKeyTypeName = QStringLiteral("type");
const QString kKeyBitsName = QStringLiteral("bits");

const QSet<QString> &queryKeys()
{
    static const QSet<QString> keys{Q::Class,       Q::MatchLimit,       Q::MatchSearchList, Q::ReturnRef,
                                    Q::ReturnData,  Q::ReturnAttributes, Q::ValueRef,        Q::ValueData,
                                    Q::UseKeychain, Q::Service,          Q::Account,         Q::Label};
    return keys;
}

template <typename T> bool holds(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<T>();
}

QString classOf(const QVariantMap &item)
{
    return item.value(kItemClassKey).toString();
}

QVariantMap attributesOf(const QVariantMap &item)
{
    return item.value(kItemAttributesKey).toMap();
}

QString idOf(const QVariantMap &item)
{
    return item.value(kItemIdKey).toString();
}

QVariantMap newItem(const QString &itemClass, const QVariantMap &attributes, const QByteArray &data)
{
    return {{kItemIdKey, QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {kItemClassKey, itemClass},
            {kItemAttributesKey, attributes},
            {kItemDataKey, data}};
}

bool isGenericPassword(const QVariantMap &item, const QString &service, const QString &account)
{
    if (classOf(item) != Q::ClassGenericPassword)
        return false;
    const QVariantMap attributes = attributesOf(item);
    return attributes.value(kServiceName).toString() == service &&
           (account.isNull() || attributes.value(kAccountName).toString() == account);
}

qsizetype indexOfId(const QVariantList &items, const QString &id)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (idOf(items.at(i).toMap()) == id)
            return i;
    }
    return -1;
}

void fillGenericPassword(const QVariantMap &stored, KeychainItem *item, bool withSecret)
{
    if (!item)
        return;
    const QVariantMap attributes = attributesOf(stored);
    item->reference = idOf(stored).toUtf8();
    item->service = attributes.value(kServiceName).toString();
    item->account = attributes.value(kAccountName).toString();
    item->secret = withSecret ? stored.value(kItemDataKey).toByteArray() : QByteArray();
}

// Whether a new item would repeat one that is there: generic passwords are unique on service
// and account, certificates on their DER, keys on their application label and class.
bool repeats(const QVariantMap &existing, const QVariantMap &added)
{
    const QString itemClass = classOf(added);
    if (classOf(existing) != itemClass)
        return false;
    const QVariantMap a = attributesOf(existing);
    const QVariantMap b = attributesOf(added);
    if (itemClass == Q::ClassGenericPassword)
        return a.value(kServiceName) == b.value(kServiceName) &&
               a.value(kAccountName) == b.value(kAccountName);
    if (itemClass == Q::ClassCertificate)
        return existing.value(kItemDataKey) == added.value(kItemDataKey);
    return a.value(kApplicationLabelName) == b.value(kApplicationLabelName) &&
           a.value(kKeyClassName) == b.value(kKeyClassName);
}

// A query's paths of keychains (one path or a list) name this keychain.
bool namesKeychain(const QVariant &paths, const QString &path)
{
    QStringList list = paths.toStringList();
    if (paths.typeId() == QMetaType::QString)
        list = {paths.toString()};
    const QString own = QFileInfo(path).absoluteFilePath();
    return !list.isEmpty() && std::all_of(list.cbegin(), list.cend(), [&](const QString &named) {
        return QFileInfo(named).absoluteFilePath() == own;
    });
}

// An item of the store with, for an identity, its private key's item.
struct Match {
    QVariantMap item;
    QVariantMap keyItem;
};

// The items of a query's class in store order; identities are the certificates whose public
// key hash is a private key's application label.
QList<Match> itemsOfClass(const QVariantList &items, const QString &itemClass)
{
    QList<Match> found;
    const bool identities = itemClass == Q::ClassIdentity;
    for (const QVariant &stored : items) {
        const QVariantMap item = stored.toMap();
        if (classOf(item) != (identities ? Q::ClassCertificate : itemClass))
            continue;
        if (!identities) {
            found.append({item, {}});
            continue;
        }
        const QVariant hash = attributesOf(item).value(kPublicKeyHashName);
        for (const QVariant &candidate : items) {
            const QVariantMap key = candidate.toMap();
            const QVariantMap keyAttributes = attributesOf(key);
            if (classOf(key) == Q::ClassKey &&
                keyAttributes.value(kKeyClassName).toInt() == int(KeyClass::Private) &&
                keyAttributes.value(kApplicationLabelName) == hash) {
                found.append({item, key});
                break;
            }
        }
    }
    return found;
}

} // namespace

// ---- Access objects ---------------------------------------------------------------------

KeychainResult TrustedApplication::fromPath(const QString &path, TrustedApplication *application)
{
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return KeychainResult::failure(errSecParam,
                                       QStringLiteral("'%1' is not a program that can be trusted").arg(path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return KeychainResult::failure(errSecIO, QStringLiteral("Unable to read '%1'").arg(path));
    if (application)
        *application = {path, hash.result()};
    return {};
}

KeychainAccess KeychainAccess::onlyRoot()
{
    KeychainAccess access;
    access.ownerUid = 0;
    access.ownerGid = 0;
    access.ownerType = 1;
    access.anyOperation = true;
    return access;
}

QVariantMap KeychainAccess::toPropertyList() const
{
    QVariantList entries;
    for (const TrustedApplication &application : applications)
        entries.append(QVariantMap{{QStringLiteral("Path"), application.path},
                                   {QStringLiteral("SHA256"), application.sha256}});
    QVariantMap stored{{QStringLiteral("Descriptor"), descriptor},
                       {QStringLiteral("Applications"), entries},
                       {QStringLiteral("AnyOperation"), anyOperation}};
    if (ownerUid >= 0 || ownerGid >= 0)
        stored.insert(QStringLiteral("Owner"), QVariantMap{{QStringLiteral("Uid"), ownerUid},
                                                           {QStringLiteral("Gid"), ownerGid},
                                                           {QStringLiteral("Type"), ownerType}});
    return stored;
}

KeychainAccess KeychainAccess::fromPropertyList(const QVariant &stored)
{
    const QVariantMap map = stored.toMap();
    KeychainAccess access;
    access.descriptor = map.value(QStringLiteral("Descriptor")).toString();
    for (const QVariant &entry : map.value(QStringLiteral("Applications")).toList()) {
        const QVariantMap application = entry.toMap();
        access.applications.append({application.value(QStringLiteral("Path")).toString(),
                                    application.value(QStringLiteral("SHA256")).toByteArray()});
    }
    access.anyOperation = map.value(QStringLiteral("AnyOperation")).toBool();
    if (map.contains(QStringLiteral("Owner"))) {
        const QVariantMap owner = map.value(QStringLiteral("Owner")).toMap();
        access.ownerUid = owner.value(QStringLiteral("Uid"), -1).toLongLong();
        access.ownerGid = owner.value(QStringLiteral("Gid"), -1).toLongLong();
        access.ownerType = owner.value(QStringLiteral("Type")).toInt();
    }
    return access;
}

// ---- Contents ---------------------------------------------------------------------------

KeychainResult Keychain::readItems(QVariantList &items) const
{
    QVariantMap contents;
    KeychainResult result = readContents(contents);
    items = contents.value(kItemsKey).toList();
    return result;
}

KeychainResult Keychain::modifyItems(const std::function<KeychainResult(QVariantList &)> &change)
{
    return modifyContents([&](QVariantMap &contents) {
        QVariantList items = contents.value(kItemsKey).toList();
        KeychainResult result = change(items);
        contents.insert(kItemsKey, items);
        return result;
    });
}

KeychainResult Keychain::access(KeychainAccess *access) const
{
    QVariantMap contents;
    KeychainResult result = readContents(contents);
    if (result.ok() && access)
        *access = KeychainAccess::fromPropertyList(contents.value(kAccessKey));
    return result;
}

// ---- Generic passwords ------------------------------------------------------------------

KeychainResult Keychain::findGenericPassword(const QString &service, const QString &account,
                                             KeychainItem *item)
{
    QVariantList items;
    if (KeychainResult result = readItems(items); !result.ok())
        return result;
    for (const QVariant &stored : std::as_const(items)) {
        const QVariantMap map = stored.toMap();
        if (isGenericPassword(map, service, account)) {
            fillGenericPassword(map, item, false);
            return {};
        }
    }
    return KeychainResult::failure(errSecItemNotFound);
}

KeychainResult Keychain::addGenericPassword(const QString &service, const QString &account,
                                            const QByteArray &secret)
{
    return addItem({{Q::Class, Q::ClassGenericPassword},
                    {Q::Service, service},
                    {Q::Account, account.isNull() ? QStringLiteral("") : account},
                    {Q::ValueData, secret}});
}

KeychainResult Keychain::modifySecret(const QByteArray &reference, const QByteArray &secret)
{
    return modifyItems([&](QVariantList &items) {
        const qsizetype index = indexOfId(items, QString::fromUtf8(reference));
        if (index < 0)
            return KeychainResult::failure(errSecInvalidItemRef);
        QVariantMap item = items.at(index).toMap();
        item.insert(kItemDataKey, secret);
        items[index] = item;
        return KeychainResult();
    });
}

KeychainResult Keychain::copyContent(const QByteArray &reference, KeychainItem *item)
{
    QVariantList items;
    if (KeychainResult result = readItems(items); !result.ok())
        return result;
    const qsizetype index = indexOfId(items, QString::fromUtf8(reference));
    if (index < 0)
        return KeychainResult::failure(errSecInvalidItemRef);
    fillGenericPassword(items.at(index).toMap(), item, true);
    return {};
}

KeychainResult Keychain::deleteItem(const QByteArray &reference)
{
    return modifyItems([&](QVariantList &items) {
        const qsizetype index = indexOfId(items, QString::fromUtf8(reference));
        if (index < 0)
            return KeychainResult::failure(errSecInvalidItemRef);
        items.removeAt(index);
        return KeychainResult();
    });
}

// ---- Queries ----------------------------------------------------------------------------

namespace {

// A checked query: its class, the filters and what each match gives.
struct ItemQuery {
    QString itemClass;
    bool all = false;
    bool returnRef = false;
    bool returnData = false;
    bool returnAttributes = false;
    QVariant reference;
    QVariant data;
    QVariantMap attributes; // stored names
};

KeychainResult checkQuery(const QVariantMap &query, const QString &path, ItemQuery *checked)
{
    const auto invalid = [](const QString &why) { return KeychainResult::failure(errSecParam, why); };
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        if (!queryKeys().contains(it.key()))
            return invalid(QStringLiteral("Unknown keychain query key %1").arg(it.key()));
    }
    checked->itemClass = query.value(Q::Class).toString();
    if (checked->itemClass != Q::ClassGenericPassword && checked->itemClass != Q::ClassCertificate &&
        checked->itemClass != Q::ClassKey && checked->itemClass != Q::ClassIdentity)
        return invalid(QStringLiteral("The query names no item class"));
    const QString limit = query.value(Q::MatchLimit, Q::MatchLimitOne).toString();
    if (limit != Q::MatchLimitOne && limit != Q::MatchLimitAll)
        return invalid(QStringLiteral("Unknown match limit"));
    checked->all = limit == Q::MatchLimitAll;
    for (const QString &key : {Q::MatchSearchList, Q::UseKeychain}) {
        if (query.contains(key) && !namesKeychain(query.value(key), path))
            return invalid(QStringLiteral("The query names another keychain"));
    }
    checked->returnRef = query.value(Q::ReturnRef).toBool();
    checked->returnData = query.value(Q::ReturnData).toBool();
    checked->returnAttributes = query.value(Q::ReturnAttributes).toBool();
    checked->reference = query.value(Q::ValueRef);
    checked->data = query.value(Q::ValueData);
    const std::pair<QString, QString> names[] = {
        {Q::Service, kServiceName}, {Q::Account, kAccountName}, {Q::Label, kLabelName}};
    for (const auto &[key, name] : names) {
        if (query.contains(key))
            checked->attributes.insert(name, query.value(key).toString());
    }
    return {};
}

// The item id that a reference value names, if it came from a keychain; else the stored
// data of an item with its content (for a key, its application label and class).
QString referenceId(const QVariant &reference)
{
    if (holds<Certificate>(reference))
        return QString::fromUtf8(reference.value<Certificate>().itemReference());
    if (holds<SecurityKey>(reference))
        return QString::fromUtf8(reference.value<SecurityKey>().itemReference());
    if (holds<Identity>(reference))
        return QString::fromUtf8(reference.value<Identity>().certificate().itemReference());
    if (holds<KeychainItem>(reference))
        return QString::fromUtf8(reference.value<KeychainItem>().reference);
    return QString();
}

bool matchesContent(const QVariantMap &item, const QVariant &reference)
{
    if (holds<Certificate>(reference))
        return item.value(kItemDataKey).toByteArray() == reference.value<Certificate>().der();
    if (holds<Identity>(reference))
        return item.value(kItemDataKey).toByteArray() == reference.value<Identity>().certificate().der();
    if (holds<SecurityKey>(reference)) {
        const SecurityKey key = reference.value<SecurityKey>();
        const QVariantMap attributes = attributesOf(item);
        return attributes.value(kApplicationLabelName).toByteArray() == key.applicationLabel() &&
               attributes.value(kKeyClassName).toInt() == int(key.keyClass());
    }
    return false;
}

bool matches(const Match &match, const ItemQuery &query)
{
    const QVariantMap attributes = attributesOf(match.item);
    for (auto it = query.attributes.cbegin(); it != query.attributes.cend(); ++it) {
        if (attributes.value(it.key()).toString() != it.value().toString())
            return false;
    }
    if (query.data.isValid() && match.item.value(kItemDataKey).toByteArray() != query.data.toByteArray())
        return false;
    if (!query.reference.isValid())
        return true;
    const QString id = referenceId(query.reference);
    return id.isEmpty() ? matchesContent(match.item, query.reference) : idOf(match.item) == id;
}

// The matches of a checked query: errSecItemNotFound for none, errSecInvalidItemRef when the
// query names the item of a reference that is gone.
KeychainResult findMatches(const QVariantList &items, const ItemQuery &query, QList<Match> *found)
{
    for (const Match &match : itemsOfClass(items, query.itemClass)) {
        if (matches(match, query))
            found->append(match);
    }
    if (!found->isEmpty())
        return {};
    if (query.reference.isValid() && !referenceId(query.reference).isEmpty())
        return KeychainResult::failure(errSecInvalidItemRef);
    return KeychainResult::failure(errSecItemNotFound);
}

// A stored key's attributes under the query's names.
QVariantMap returnedAttributes(const Match &match)
{
    QVariantMap attributes = attributesOf(match.item);
    const std::pair<QString, QString> names[] = {
        {kServiceName, Q::Service}, {kAccountName, Q::Account}, {kLabelName, Q::Label}};
    for (const auto &[name, key] : names) {
        if (attributes.contains(name))
            attributes.insert(key, attributes.take(name));
    }
    attributes.insert(Q::Class, classOf(match.item));
    return attributes;
}

} // namespace

QVariant Keychain::referenceOf(const QVariantMap &item)
{
    const QString itemClass = classOf(item);
    const QVariantMap attributes = attributesOf(item);
    const QByteArray data = item.value(kItemDataKey).toByteArray();
    if (itemClass == Q::ClassCertificate) {
        Certificate certificate = Certificate::fromDer(data);
        certificate.m_itemReference = idOf(item).toUtf8();
        return QVariant::fromValue(certificate);
    }
    if (itemClass == Q::ClassKey) {
        SecurityKey key = SecurityKey::fromDer(KeyClass(attributes.value(kKeyClassName).toInt()), data);
        key.m_label = attributes.value(kLabelName).toString();
        key.m_itemReference = idOf(item).toUtf8();
        return QVariant::fromValue(key);
    }
    KeychainItem generic;
    fillGenericPassword(item, &generic, false);
    return QVariant::fromValue(generic);
}

namespace {

// What one match gives, as the query asks.
KeychainResult resultOf(const Match &match, const ItemQuery &query,
                        const std::function<QVariant(const QVariantMap &)> &referenceOf, QVariant *result)
{
    const bool identity = !match.keyItem.isEmpty();
    QVariant reference;
    if (query.returnRef) {
        reference = identity ? QVariant::fromValue(Identity(referenceOf(match.item).value<Certificate>(),
                                                            referenceOf(match.keyItem).value<SecurityKey>()))
                             : referenceOf(match.item);
    }
    QVariant data;
    if (query.returnData) {
        const QVariantMap attributes = attributesOf(match.item);
        // A private key leaves only through an export with a pass phrase.
        if (classOf(match.item) == Q::ClassKey &&
            attributes.value(kKeyClassName).toInt() == int(KeyClass::Private))
            return KeychainResult::failure(errSecUnsupportedFormat);
        data = match.item.value(kItemDataKey);
    }
    const int asked = int(query.returnRef) + int(query.returnData) + int(query.returnAttributes);
    if (asked == 1)
        *result = query.returnRef ? reference : query.returnData ? data : QVariant(returnedAttributes(match));
    if (asked > 1) {
        QVariantMap all = query.returnAttributes ? returnedAttributes(match) : QVariantMap();
        if (query.returnRef)
            all.insert(Q::ValueRef, reference);
        if (query.returnData)
            all.insert(Q::ValueData, data);
        *result = all;
    }
    return {};
}

} // namespace

KeychainResult Keychain::copyMatching(const QVariantMap &query, QVariant *result)
{
    ItemQuery checked;
    if (KeychainResult valid = checkQuery(query, path(), &checked); !valid.ok())
        return valid;
    QVariantList items;
    if (KeychainResult read = readItems(items); !read.ok())
        return read;
    QList<Match> found;
    if (KeychainResult matched = findMatches(items, checked, &found); !matched.ok())
        return matched;
    if (!checked.all)
        found = found.mid(0, 1);
    QVariantList values;
    for (const Match &match : std::as_const(found)) {
        QVariant value;
        if (KeychainResult made = resultOf(match, checked, &Keychain::referenceOf, &value); !made.ok())
            return made;
        values.append(value);
    }
    if (result && int(checked.returnRef) + int(checked.returnData) + int(checked.returnAttributes) > 0)
        *result = checked.all ? QVariant(values) : values.first();
    return {};
}

KeychainResult Keychain::deleteMatching(const QVariantMap &query)
{
    ItemQuery checked;
    if (KeychainResult valid = checkQuery(query, path(), &checked); !valid.ok())
        return valid;
    return modifyItems([&](QVariantList &items) {
        QList<Match> found;
        if (KeychainResult matched = findMatches(items, checked, &found); !matched.ok())
            return matched;
        QSet<QString> doomed;
        for (const Match &match : std::as_const(found)) {
            doomed.insert(idOf(match.item));
            if (!match.keyItem.isEmpty())
                doomed.insert(idOf(match.keyItem));
        }
        items.removeIf([&](const QVariant &item) { return doomed.contains(idOf(item.toMap())); });
        return KeychainResult();
    });
}

QVariantMap Keychain::keyItem(const SecurityKey &key, const QString &label, const KeychainAccess &access)
{
    QVariantMap attributes{{kKeyClassName, int(key.keyClass())},
                           {kLabelName, label.isNull() ? QStringLiteral("") : label},
                           {kApplicationLabelName, key.applicationLabel()},
                           {kKeyTypeName, key.keyType()},
                           {kKeyBitsName, key.bits()}};
    if (!access.isEmpty())
        attributes.insert(kItemAccessKey, access.toPropertyList());
    return newItem(Q::ClassKey, attributes, key.storedForm());
}

KeychainResult Keychain::addItem(const QVariantMap &attributes, QVariant *result)
{
    ItemQuery checked;
    if (KeychainResult valid = checkQuery(attributes, path(), &checked); !valid.ok())
        return valid;
    const QString label = checked.attributes.value(kLabelName).toString();
    QVariantMap item;
    if (checked.itemClass == Q::ClassGenericPassword) {
        QVariantMap stored{{kServiceName, checked.attributes.value(kServiceName, QStringLiteral(""))},
                           {kAccountName, checked.attributes.value(kAccountName, QStringLiteral(""))}};
        if (!label.isNull())
            stored.insert(kLabelName, label);
        item = newItem(checked.itemClass, stored, checked.data.toByteArray());
    } else if (checked.itemClass == Q::ClassCertificate) {
        const Certificate certificate = holds<Certificate>(checked.reference)
                                            ? checked.reference.value<Certificate>()
                                            : Certificate::fromDer(checked.data.toByteArray());
        if (certificate.isNull())
            return KeychainResult::failure(
                checked.reference.isValid() || !checked.data.isValid() ? errSecParam : errSecDecode);
        const QString name = certificate.commonName();
        item = newItem(checked.itemClass,
                       {{kSubjectName, certificate.subjectName()},
                        {kIssuerName, certificate.issuerName()},
                        {kSerialName, certificate.serialNumber()},
                        {kLabelName, !label.isNull() ? label
                                     : name.isNull() ? QStringLiteral("")
                                                     : name},
                        {kPublicKeyHashName, certificate.publicKeyHash()}},
                       certificate.der());
    } else if (checked.itemClass == Q::ClassKey && holds<SecurityKey>(checked.reference) &&
               !checked.reference.value<SecurityKey>().isNull()) {
        item = keyItem(checked.reference.value<SecurityKey>(), label, {});
    } else {
        // An identity joins a keychain as its certificate and its private key.
        return KeychainResult::failure(errSecParam);
    }
    const KeychainResult added = modifyItems([&](QVariantList &items) {
        for (const QVariant &existing : std::as_const(items)) {
            if (repeats(existing.toMap(), item))
                return KeychainResult::failure(errSecDuplicateItem);
        }
        items.append(item);
        return KeychainResult();
    });
    if (!added.ok() || !result)
        return added;
    return resultOf({item, {}}, checked, &Keychain::referenceOf, result);
}

KeychainResult Keychain::generateKeyPair(const KeyPairRequest &request, SecurityKey *publicKey,
                                         SecurityKey *privateKey)
{
    SecurityKey publicPart;
    SecurityKey privatePart;
    if (KeychainResult made = SecurityKey::generateRsaPair(request.bits, &publicPart, &privatePart);
        !made.ok())
        return made;
    const QVariantMap privateItem = keyItem(privatePart, request.privateLabel, request.access);
    const QVariantMap publicItem = keyItem(publicPart, request.publicLabel, request.access);
    const KeychainResult stored = modifyItems([&](QVariantList &items) {
        items.append(privateItem);
        items.append(publicItem);
        return KeychainResult();
    });
    if (!stored.ok())
        return stored;
    for (auto [key, item] : {std::pair{&privatePart, &privateItem}, std::pair{&publicPart, &publicItem}}) {
        key->m_label = attributesOf(*item).value(kLabelName).toString();
        key->m_itemReference = idOf(*item).toUtf8();
    }
    if (publicKey)
        *publicKey = publicPart;
    if (privateKey)
        *privateKey = privatePart;
    return {};
}

} // namespace zuno::platform
