/*
 * Reads, writes and deletes small values in the desktop's keyring through libsecret's blocking
 * calls. Text and booleans are turned into bytes and go through store() and getData(), which do
 * the actual requests; deleteItem() and clear() share removeItems(). Each request is described
 * twice: as a SecretAttributes table that libsecret matches on, and as a QVariantMap that is only
 * recorded for the caller. The two are built separately, so a change to how items are named must
 * be made in both. Every request leaves its outcome in lastResultCode_.
 */
#include "storage/KeychainStore.h"

#include "platform/core/ApplicationIdentity.h"
#include "platform/core/StrictUtf8.h"

#include <QCoreApplication>
#include <QStringEncoder>

// glib names a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace quillmar {

namespace {

// Every item is written under this label; reads never depend on it.
constexpr const char* itemLabel = "Quillmar";

const QString& serviceName() {
    static const QString name = QString(ApplicationIdentity::identifier);
    return name;
}

// Our own schema: the Secret Service matches its name on every search, so
// items that other programs stored under the same attribute values stay out
// of reach.
const SecretSchema* schema() {
    // The schema keeps only a pointer to these bytes, so they must be static and live as long as
    // the schema does.
    static const QByteArray name = serviceName().toUtf8();
    static const SecretSchema value = {
        name.constData(),
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &value;
}

// The attributes of one Secret Service request: our service always, the
// account when the request names one. The table borrows the UTF-8 copies.
class SecretAttributes {
public:
    // The table is made without free functions and holds bare pointers into service_ and account_.
    // That is why account_ is filled before it is inserted, and why neither may change while the
    // table is in use.
    explicit SecretAttributes(const std::optional<QString>& account)
        : service_(serviceName().toUtf8())
        , table_(g_hash_table_new(g_str_hash, g_str_equal)) {
        insert("service", service_);
        if (account) {
            account_ = account->toUtf8();
            insert("account", account_);
        }
    }
    ~SecretAttributes() { g_hash_table_unref(table_); }
    // A copy would unref the same table twice and share pointers into the other object's byte
    // arrays.
    SecretAttributes(const SecretAttributes&) = delete;
    SecretAttributes& operator=(const SecretAttributes&) = delete;

    GHashTable* table() const { return table_; }

private:
    void insert(const char* name, const QByteArray& value) {
        g_hash_table_insert(table_, const_cast<char*>(name), const_cast<char*>(value.constData()));
    }

    QByteArray service_;
    QByteArray account_;
    GHashTable* table_;
};

// Maps a failed request onto the keychain's status codes and frees the error.
int statusOf(GError* error) {
    // Only a locked keyring has a code of its own; any other error, such as no service on the bus,
    // becomes notAvailable.
    const int status = g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)
                           ? KeychainStatus::interactionNotAllowed
                           : KeychainStatus::notAvailable;
    g_error_free(error);
    return status;
}

// Deletes every item of our service, or only that of one account; the status
// of the request.
int removeItems(const std::optional<QString>& account) {
    const SecretAttributes attributes(account);
    GError* error = nullptr;
    // The call returns false without an error when nothing matched, so the error has to be looked
    // at first to tell a failure from a missing item.
    const bool deleted = secret_password_clearv_sync(schema(), attributes.table(), nullptr, &error);
    if (error) {
        return statusOf(error);
    }
    return deleted ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

QString accessibleName(std::optional<KeychainStoreAccessOptions> access) {
    // No option counts as accessibleWhenUnlocked. The name ends up in the recorded query only and
    // does not change how the item is stored.
    switch (access.value_or(KeychainStoreAccessOptions::accessibleWhenUnlocked)) {
    case KeychainStoreAccessOptions::accessibleWhenUnlocked:
        return QStringLiteral("whenUnlocked");
    case KeychainStoreAccessOptions::accessibleWhenUnlockedThisDeviceOnly:
        return QStringLiteral("whenUnlockedThisDeviceOnly");
    // The "always" options were retired in favour of after-first-unlock.
    case KeychainStoreAccessOptions::accessibleAfterFirstUnlock:
    case KeychainStoreAccessOptions::accessibleAlways:
        return QStringLiteral("afterFirstUnlock");
    case KeychainStoreAccessOptions::accessibleAfterFirstUnlockThisDeviceOnly:
    case KeychainStoreAccessOptions::accessibleAlwaysThisDeviceOnly:
        return QStringLiteral("afterFirstUnlockThisDeviceOnly");
    case KeychainStoreAccessOptions::accessibleWhenPasscodeSetThisDeviceOnly:
        return QStringLiteral("whenPasscodeSetThisDeviceOnly");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<QByteArray> utf8Bytes(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    // A QString may hold a lone surrogate, which has no UTF-8 form. Refusing it keeps a
    // replacement character from being stored in place of the real value.
    if (encoder.hasError()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

namespace KeychainStoreConstants {
// These strings are keys of the recorded query. The schema and SecretAttributes spell "service"
// and "account" themselves, so editing a string here does not change how stored items are found.
QString itemClass() {
    return QStringLiteral("class");
}
QString label() {
    return QStringLiteral("label");
}
QString service() {
    return QStringLiteral("service");
}
QString account() {
    return QStringLiteral("account");
}
QString valueData() {
    return QStringLiteral("valueData");
}
QString accessible() {
    return QStringLiteral("accessible");
}
QString returnData() {
    return QStringLiteral("returnData");
}
QString matchLimit() {
    return QStringLiteral("matchLimit");
}
QString accessGroup() {
    return QStringLiteral("accessGroup");
}
QString synchronizable() {
    return QStringLiteral("synchronizable");
}
} // namespace KeychainStoreConstants

QString keychainStatusDescription(int status) {
    switch (status) {
    case KeychainStatus::success:
        return {};
    case KeychainStatus::itemNotFound:
        //: Keyring error: no stored item has that name
        return QCoreApplication::translate("KeychainStore", "The item was not found.");
    case KeychainStatus::interactionNotAllowed:
        //: Keyring error
        return QCoreApplication::translate("KeychainStore", "The keyring is locked.");
    case KeychainStatus::invalidEncoding:
        //: Keyring error
        return QCoreApplication::translate("KeychainStore", "The value is not valid text.");
    // Takes notAvailable and any code not listed above.
    default:
        //: Keyring error: the desktop's Secret Service failed or could not be reached
        return QCoreApplication::translate(
            "KeychainStore", "The keyring (Secret Service) could not be reached or refused it.");
    }
}

KeychainStore::KeychainStore() = default;

KeychainStore::KeychainStore(const QString& keyPrefix)
    : keyPrefix_(keyPrefix) {}

bool KeychainStore::set(const QString& value, const QString& key,
                        std::optional<KeychainStoreAccessOptions> access) {
    // Text that cannot be encoded returns false before any request is made, so the last result
    // code and query still describe the request before it.
    const auto bytes = utf8Bytes(value);
    return bytes && store(*bytes, key, access, "text/plain");
}

bool KeychainStore::setData(const QByteArray& value, const QString& key,
                            std::optional<KeychainStoreAccessOptions> access) {
    return store(value, key, access, "application/octet-stream");
}

bool KeychainStore::setBool(bool value, const QString& key,
                            std::optional<KeychainStoreAccessOptions> access) {
    return setData(QByteArray(1, value ? '\1' : '\0'), key, access);
}

bool KeychainStore::store(const QByteArray& value, const QString& key,
                          std::optional<KeychainStoreAccessOptions> access,
                          const char* contentType) {
    // The Secret Service replaces the item of the same attributes only once
    // the new one is stored, so a failed write leaves the old value in place.
    using namespace KeychainStoreConstants;
    QVariantMap query = itemQuery(key);
    query.insert(label(), QString::fromLatin1(itemLabel));
    query.insert(accessible(), accessibleName(access));
    complete(query, Request::add);
    // Recorded before the call, so that a failed request can be inspected too. The value is not
    // put into the map.
    lastQueryParameters_ = query;

    const SecretAttributes attributes(keyPrefix_ + key);
    // libsecret copies the bytes into its own secret value, which is released right after the call
    // whether or not it succeeded.
    SecretValue* secret = secret_value_new(value.constData(), value.size(), contentType);
    GError* error = nullptr;
    const bool stored =
        secret_password_storev_binary_sync(schema(), attributes.table(), SECRET_COLLECTION_DEFAULT,
                                           itemLabel, secret, nullptr, &error);
    secret_value_unref(secret);
    // statusOf() also frees the error. A call that reports neither an error nor success counts as
    // notAvailable.
    lastResultCode_ =
        error ? statusOf(error) : (stored ? KeychainStatus::success : KeychainStatus::notAvailable);
    return lastResultCode_ == KeychainStatus::success;
}

std::optional<QString> KeychainStore::get(const QString& key) {
    const auto bytes = getData(key);
    if (!bytes) {
        return std::nullopt;
    }
    auto text = decodeStrictUtf8(*bytes, InitialByteOrderMark::drop);
    if (!text) {
        // getData() has already set success, so the code must be replaced here; otherwise a caller
        // would see no value together with a success status.
        lastResultCode_ = KeychainStatus::invalidEncoding;
    }
    return text;
}

std::optional<QByteArray> KeychainStore::getData(const QString& key) {
    using namespace KeychainStoreConstants;
    QVariantMap query = itemQuery(key);
    query.insert(returnData(), true);
    query.insert(matchLimit(), QStringLiteral("one"));
    complete(query, Request::copy);
    lastQueryParameters_ = query;

    const SecretAttributes attributes(keyPrefix_ + key);
    GError* error = nullptr;
    SecretValue* secret =
        secret_password_lookupv_binary_sync(schema(), attributes.table(), nullptr, &error);
    if (error) {
        lastResultCode_ = statusOf(error);
        return std::nullopt;
    }
    // A null result without an error means that no item matched.
    if (!secret) {
        lastResultCode_ = KeychainStatus::itemNotFound;
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* data = secret_value_get(secret, &length);
    // Copied with its length, so zero bytes inside the value survive, and before the unref, which
    // may free the memory data points to.
    QByteArray bytes(data, static_cast<qsizetype>(length));
    secret_value_unref(secret);
    lastResultCode_ = KeychainStatus::success;
    return bytes;
}

std::optional<bool> KeychainStore::getBool(const QString& key) {
    const auto bytes = getData(key);
    if (!bytes || bytes->isEmpty()) {
        return std::nullopt;
    }
    // Compares with the byte 1, not the digit: a value stored by set("1") is the byte 0x31 and
    // reads as false.
    return bytes->front() == '\1';
}

bool KeychainStore::deleteItem(const QString& key) {
    QVariantMap query = itemQuery(key);
    complete(query, Request::remove);
    lastQueryParameters_ = query;
    lastResultCode_ = removeItems(keyPrefix_ + key);
    return lastResultCode_ == KeychainStatus::success;
}

bool KeychainStore::clear() {
    using namespace KeychainStoreConstants;
    // Without an account the request matches on the service alone, so items stored under other key
    // prefixes go as well.
    QVariantMap query{{itemClass(), QStringLiteral("genericPassword")}, {service(), serviceName()}};
    complete(query, Request::remove);
    lastQueryParameters_ = query;
    lastResultCode_ = removeItems(std::nullopt);
    return lastResultCode_ == KeychainStatus::success;
}

QVariantMap KeychainStore::itemQuery(const QString& key) const {
    using namespace KeychainStoreConstants;
    // Prefix and key are joined without a separator: prefix "a" with key "bc" and prefix "ab" with
    // key "c" name the same item.
    return {{itemClass(), QStringLiteral("genericPassword")},
            {service(), serviceName()},
            {account(), keyPrefix_ + key}};
}

// Adds the optional settings to the recorded query only. SecretAttributes does not carry them, so
// the access group and the synchronizable flag do not affect which item is read, written or
// removed.
void KeychainStore::complete(QVariantMap& query, Request request) const {
    if (accessGroup_) {
        query.insert(KeychainStoreConstants::accessGroup(), *accessGroup_);
    }
    if (synchronizable_) {
        // An added item is marked true, while a lookup or removal says "any", meaning items with
        // or without the mark.
        query.insert(KeychainStoreConstants::synchronizable(),
                     request == Request::add ? QVariant(true) : QVariant(QStringLiteral("any")));
    }
}

} // namespace quillmar
