// The desktop's keychain through libsecret. Items use a schema of their own with the
// attributes "service" and "account"; the item's D-Bus object path is its reference.

// GLib's headers name a field "signals", which Qt defines as a keyword; a unity build may
// have read Qt's headers before this file, so the keyword is set aside around them. The item
// lookup by object path is part of libsecret's API marked unstable, unchanged since 0.7.
#define SECRET_API_SUBJECT_TO_CHANGE
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/KeychainBackend.h"

namespace zuno::platform {

namespace {

const char *const kSchemaName = "com.zunosoftware.zuno.GenericPassword";
const char *const kSecretServiceAttribute = "service";
const char *const kSecretAccountAttribute = "account";

// The schema is built on the first call and lives until the process ends, so the returned pointer
// can be passed on freely.
const SecretSchema *genericPasswordSchema()
{
    static const SecretSchema schema = [] {
        // Zeroed first, because libsecret reads the attributes up to the first one without a name.
        SecretSchema made{};
        made.name = kSchemaName;
        // Without the flag against it, a search also matches the schema's name, so items of other
        // programs with equal attributes are not found.
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {kSecretServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {kSecretAccountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

// Drops one reference, so the pointer must be given a reference of its own and not a borrowed one.
template <typename T> struct GObjectDeleter {
    void operator()(T *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorDeleter {
    void operator()(GError *error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct HashTableDeleter {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableDeleter>;

struct SecretValueDeleter {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

// A GError of libsecret or of the bus as a stable status with libsecret's message.
KeychainResult failureFrom(GError *raw)
{
    // Takes over the error, which must not be null, and frees it on return. The message is copied
    // before that.
    const GErrorPtr error(raw);
    const QString message = QString::fromUtf8(error->message);
    // Codes have a meaning only within their domain, so the domain is compared first.
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return KeychainResult::failure(errSecItemNotFound, message);
        case SECRET_ERROR_IS_LOCKED:
            return KeychainResult::failure(errSecInteractionNotAllowed, message);
        case SECRET_ERROR_ALREADY_EXISTS:
            return KeychainResult::failure(errSecDuplicateItem, message);
        default:
            return KeychainResult::failure(errSecDecode, message);
        }
    }
    // Must come before the general test of G_IO_ERROR, which would report a cancelled request as
    // an unavailable keychain.
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        return KeychainResult::failure(errSecUserCanceled, message);
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        return KeychainResult::failure(errSecNotAvailable, message);
    return KeychainResult::failure(errSecInternalComponent, message);
}

// Neither keys nor values are freed with the table, as it is made without destroy functions.
HashTablePtr attributesFor(const QByteArray &service, const QByteArray *account)
{
    // The table borrows the bytes; the caller keeps them alive while it is used.
    HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char *>(kSecretServiceAttribute),
                        const_cast<char *>(service.constData()));
    // Leaving the account out makes a search match items of the service under any account.
    if (account)
        g_hash_table_insert(table.get(), const_cast<char *>(kSecretAccountAttribute),
                            const_cast<char *>(account->constData()));
    return table;
}

// The text is copied before the table is released. A missing attribute gives a null string.
QString attributeOf(SecretItem *item, const char *name)
{
    const HashTablePtr attributes(secret_item_get_attributes(item));
    return QString::fromUtf8(static_cast<const char *>(g_hash_table_lookup(attributes.get(), name)));
}

// Fills everything but the secret, which only copyContent adds. The path belongs to the proxy, so
// it is copied.
void fillItemFromSecret(SecretItem *secretItem, KeychainItem *item)
{
    item->reference = QByteArray(g_dbus_proxy_get_object_path(G_DBUS_PROXY(secretItem)));
    item->service = attributeOf(secretItem, kSecretServiceAttribute);
    item->account = attributeOf(secretItem, kSecretAccountAttribute);
}

class SecretServiceKeychain : public KeychainBackend {
public:
    // Takes over the caller's reference to the service and drops it on destruction.
    explicit SecretServiceKeychain(SecretService *service) : m_service(service) {}

    // A null account searches the service alone, while an empty one asks for an item whose account
    // is empty. A locked match is unlocked by the search, which can prompt the user.
    KeychainResult findGenericPassword(const QString &service, const QString &account,
                                       KeychainItem *item) override
    {
        // Named variables, not temporaries, because the attribute table points into them until the
        // search is over.
        const QByteArray serviceBytes = service.toUtf8();
        const QByteArray accountBytes = account.toUtf8();
        const HashTablePtr attributes =
            attributesFor(serviceBytes, account.isNull() ? nullptr : &accountBytes);
        GError *error = nullptr;
        // Without SECRET_SEARCH_ALL the search answers the first item only.
        GList *found = secret_service_search_sync(m_service.get(), genericPasswordSchema(), attributes.get(),
                                                  SECRET_SEARCH_UNLOCK, nullptr, &error);
        // An empty result is a null list as well, so the error has to be tested first to tell
        // failure from no match.
        if (error)
            return failureFrom(error);
        if (!found)
            return KeychainResult::failure(errSecItemNotFound);
        if (item)
            fillItemFromSecret(SECRET_ITEM(found->data), item);
        // Frees the list together with its reference to the item, which is why the item was filled
        // before.
        g_list_free_full(found, g_object_unref);
        return {};
    }

    // The service name doubles as the label that keychain programs show. Storing with attributes
    // that an item of the default collection already has updates that item.
    KeychainResult addGenericPassword(const QString &service, const QString &account,
                                      const QByteArray &secret) override
    {
        const QByteArray serviceBytes = service.toUtf8();
        const QByteArray accountBytes = account.toUtf8();
        const HashTablePtr attributes = attributesFor(serviceBytes, &accountBytes);
        // The length is passed along, so a secret may contain zero bytes. The value keeps a copy
        // of its own.
        const SecretValuePtr value(secret_value_new(secret.constData(), secret.size(), "text/plain"));
        GError *error = nullptr;
        secret_service_store_sync(m_service.get(), genericPasswordSchema(), attributes.get(),
                                  SECRET_COLLECTION_DEFAULT, serviceBytes.constData(), value.get(), nullptr,
                                  &error);
        return error ? failureFrom(error) : KeychainResult();
    }

    // The old secret is not needed, so the item is opened without loading it. Attributes and label
    // stay as they were.
    KeychainResult modifySecret(const QByteArray &reference, const QByteArray &secret) override
    {
        GObjectPtr<SecretItem> item;
        if (KeychainResult result = itemAt(reference, SECRET_ITEM_NONE, item); !result.ok())
            return result;
        const SecretValuePtr value(secret_value_new(secret.constData(), secret.size(), "text/plain"));
        GError *error = nullptr;
        secret_item_set_secret_sync(item.get(), value.get(), nullptr, &error);
        return error ? failureFrom(error) : KeychainResult();
    }

    // Succeeds only if the secret could be loaded, even when item is null and nothing is copied
    // out.
    KeychainResult copyContent(const QByteArray &reference, KeychainItem *item) override
    {
        GObjectPtr<SecretItem> secretItem;
        if (KeychainResult result = itemAt(reference, SECRET_ITEM_LOAD_SECRET, secretItem); !result.ok())
            return result;
        const SecretValuePtr value(secret_item_get_secret(secretItem.get()));
        // Opening by path does not unlock the item, and libsecret then reports no error but has no
        // secret to give.
        if (!value)
            return KeychainResult::failure(errSecInteractionNotAllowed,
                                           QStringLiteral("The keychain item is locked."));
        if (item) {
            fillItemFromSecret(secretItem.get(), item);
            gsize length = 0;
            const gchar *bytes = secret_value_get(value.get(), &length);
            // Copied by length, so zero bytes in the secret survive, and the copy outlives value.
            item->secret = QByteArray(bytes, qsizetype(length));
        }
        return {};
    }

private:
    // On success item holds a reference of its own. reference must be an object path as
    // fillItemFromSecret stored it, since it goes to libsecret as it is.
    KeychainResult itemAt(const QByteArray &reference, SecretItemFlags flags, GObjectPtr<SecretItem> &item)
    {
        GError *error = nullptr;
        item.reset(secret_item_new_for_dbus_path_sync(m_service.get(), reference.constData(), flags, nullptr,
                                                      &error));
        return error ? failureFrom(error) : KeychainResult();
    }

    GObjectPtr<SecretService> m_service;
};

} // namespace

// Returns null on failure and then writes the reason to result, if given. On success result is
// left untouched, so callers decide by the pointer.
std::unique_ptr<KeychainBackend> openSecretServiceKeychain(KeychainResult *result)
{
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        // failureFrom frees the error; without a result to fill it must be freed here.
        if (result)
            *result = failureFrom(error);
        else
            g_error_free(error);
        return nullptr;
    }
    // The shared connection would end the whole process when its bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // The session that carries secrets is set up now, so a service that cannot provide one fails
    // here and not at the first lookup.
    SecretService *service =
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    // GLib shares one session connection across the process. This drops only the reference taken
    // above, and the service holds its own.
    g_object_unref(bus);
    if (!service) {
        if (result)
            *result = failureFrom(error);
        else
            g_error_free(error);
        return nullptr;
    }
    return std::make_unique<SecretServiceKeychain>(service);
}

} // namespace zuno::platform
