#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace quillmar {

// When a stored item may be read. The Secret Service keeps no such rule: the
// option is recorded with the request so callers can state their intent.
enum class KeychainStoreAccessOptions {
    accessibleWhenUnlocked,
    accessibleWhenUnlockedThisDeviceOnly,
    accessibleAfterFirstUnlock,
    accessibleAfterFirstUnlockThisDeviceOnly,
    accessibleAlways,
    accessibleWhenPasscodeSetThisDeviceOnly,
    accessibleAlwaysThisDeviceOnly,
};

// The attribute names of a keychain request, as they appear in
// KeychainStore::lastQueryParameters().
namespace KeychainStoreConstants {
QString itemClass();
QString label();
QString service();
QString account();
QString valueData();
QString accessible();
QString returnData();
QString matchLimit();
QString accessGroup();
QString synchronizable();
} // namespace KeychainStoreConstants

// Status codes of keychain requests, kept in lastResultCode().
namespace KeychainStatus {
inline constexpr int success = 0;
inline constexpr int itemNotFound = -25300;
// The Secret Service could not be reached, or it failed the request.
inline constexpr int notAvailable = -25291;
// The keyring is locked and was not unlocked.
inline constexpr int interactionNotAllowed = -25308;
// A stored value read as text is not valid UTF-8.
inline constexpr int invalidEncoding = -67853;
} // namespace KeychainStatus

// What the user reads about a keychain status (empty for success).
QString keychainStatusDescription(int status);

// Small secrets as items of the Secret Service (the user's keyring), each under
// the account keyPrefix + key. Items carry the label "Quillmar" and our
// service; every read, delete and clear() matches our schema and service, so
// the store never reads or removes another program's secret. Writing replaces
// the old item only once the new one is stored: a failed write keeps it.
//
// No lock: an instance serves one thread at a time, and lastResultCode() and
// lastQueryParameters() describe its most recent request.
class KeychainStore {
public:
    KeychainStore();
    explicit KeychainStore(const QString& keyPrefix);

    bool set(const QString& value, const QString& key,
             std::optional<KeychainStoreAccessOptions> access = std::nullopt);
    bool setData(const QByteArray& value, const QString& key,
                 std::optional<KeychainStoreAccessOptions> access = std::nullopt);
    // Stored as the one byte 1 or 0.
    bool setBool(bool value, const QString& key,
                 std::optional<KeychainStoreAccessOptions> access = std::nullopt);

    // Absent when there is no item, or (with invalidEncoding) when the bytes
    // are not UTF-8.
    std::optional<QString> get(const QString& key);
    std::optional<QByteArray> getData(const QString& key);
    // Whether the first stored byte is 1; absent for no item or an empty value.
    std::optional<bool> getBool(const QString& key);

    // False with itemNotFound when the key has no item.
    bool deleteItem(const QString& key);
    // Removes every item of our service, whatever its key prefix.
    bool clear();

    // The attributes of the last request. The secret value is never kept here.
    const std::optional<QVariantMap>& lastQueryParameters() const { return lastQueryParameters_; }
    int lastResultCode() const { return lastResultCode_; }
    const QString& keyPrefix() const { return keyPrefix_; }
    const std::optional<QString>& accessGroup() const { return accessGroup_; }
    void setAccessGroup(const std::optional<QString>& group) { accessGroup_ = group; }
    bool synchronizable() const { return synchronizable_; }
    void setSynchronizable(bool value) { synchronizable_ = value; }

private:
    enum class Request { add, copy, remove };

    QVariantMap itemQuery(const QString& key) const;
    void complete(QVariantMap& query, Request request) const;
    bool store(const QByteArray& value, const QString& key,
               std::optional<KeychainStoreAccessOptions> access, const char* contentType);

    std::optional<QVariantMap> lastQueryParameters_;
    int lastResultCode_ = KeychainStatus::success;
    QString keyPrefix_;
    std::optional<QString> accessGroup_;
    bool synchronizable_ = false;
};

} // namespace quillmar
