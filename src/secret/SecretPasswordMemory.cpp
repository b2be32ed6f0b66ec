/*
 * Keeps passwords in the keychain under an item's id, with the time of last use in a second entry,
 * and mirrors those times in a JSON map in the user defaults. The keychain's time decides whether
 * a password may still be offered; the map gives a purge its list of ids. Storing writes the
 * password, then its time, then the map. Reading back for biometric unlock checks the age and the
 * header's verifier, and deletes a password that fails either.
 */
#include "secret/SecretPasswordMemory.h"

#include "platform/core/StrictJson.h"
#include "platform/core/UserDefaults.h"
#include "secret/SecretContentCrypto.h"
#include "storage/KeychainStore.h"

#include <QCoreApplication>
#include <QLocale>
#include <chrono>
#include <nlohmann/json.hpp>

namespace quillmar {

namespace {

// Each operation makes its own store, as the store keeps the result of its
// last request only.
KeychainStore passwordStore() {
    return KeychainStore(SecretPasswordMemory::keyPrefix);
}

QString lastUsedKey(const QString& id) {
    return SecretPasswordMemory::lastUsedKeyPrefix + id;
}

constexpr auto deviceOnly = KeychainStoreAccessOptions::accessibleWhenUnlockedThisDeviceOnly;

} // namespace

// Wall-clock seconds since the Unix epoch, so that a time stored in one run can be compared in a
// later one.
double SecretPasswordMemory::systemNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

SecretPasswordMemory::SecretPasswordMemory(std::shared_ptr<UserDefaults> defaults,
                                           BiometricContextFactory biometrics, Clock clock)
    : defaults_(defaults ? std::move(defaults) : UserDefaults::standard())
    , biometrics_(std::move(biometrics))
    , clock_(std::move(clock)) {}

SecretPasswordMemory::PasswordUsageMap SecretPasswordMemory::loadPasswordUsage() const {
    const auto data = defaults_->dataForKey(usageDefaultsKey);
    if (!data) {
        return {};
    }
    const auto parsed = parseJsonStrictly(*data);
    if (!parsed || !parsed->is_object()) {
        return {};
    }
    const nlohmann::json& object = *parsed;
    PasswordUsageMap usage;
    for (const auto& [id, time] : object.items()) {
        // One value that is not a number discards the whole map, so the next save writes just what
        // was added since. isStoredPasswordRecent() puts entries back from the keychain as their
        // ids are checked.
        if (!time.is_number()) {
            return {};
        }
        usage.insert(QString::fromStdString(id), time.get<double>());
    }
    return usage;
}

void SecretPasswordMemory::savePasswordUsage(const PasswordUsageMap& usage) const {
    if (usage.isEmpty()) {
        // A failed write keeps the change in memory and is retried with the next one.
        (void)defaults_->removeObject(usageDefaultsKey);
        return;
    }
    nlohmann::json object = nlohmann::json::object();
    for (auto entry = usage.cbegin(); entry != usage.cend(); ++entry) {
        object[entry.key().toStdString()] = entry.value();
    }
    // Compact JSON; the replace handler substitutes invalid UTF-8 in an id, where the default one
    // would throw.
    const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    (void)defaults_->setObject(usageDefaultsKey, QByteArray::fromStdString(text));
}

void SecretPasswordMemory::recordUsage(const QString& id, double timestamp) const {
    PasswordUsageMap usage = loadPasswordUsage();
    const auto found = usage.constFind(id);
    // An unchanged time costs no write, which matters because isStoredPasswordRecent() comes here
    // on every successful check.
    if (found != usage.cend() && found.value() == timestamp) {
        return;
    }
    usage.insert(id, timestamp);
    savePasswordUsage(usage);
}

int SecretPasswordMemory::recordLastUse(const QString& id, double date) const {
    KeychainStore store = passwordStore();
    // The shortest decimal text that reads back to the same double.
    const QString text = QString::number(date, 'f', QLocale::FloatingPointShortest);
    // The map follows only a time that the keychain took. The code returned below is still that of
    // this set(), as recordUsage() does not use the store.
    if (store.set(text, lastUsedKey(id), deviceOnly)) {
        recordUsage(id, date);
    }
    return store.lastResultCode();
}

std::expected<void, SecretContentError>
SecretPasswordMemory::storePassword(const QString& password, const QString& id) const {
    if (!isBiometricUnlockAvailable()) {
        return std::unexpected(SecretContentError::Code::biometricUnavailable);
    }
    // The old password and its time go first, so a failure further down leaves nothing remembered
    // for the id, rather than a password that was replaced.
    removeStoredPassword(id);
    KeychainStore store = passwordStore();
    QByteArray bytes = password.toUtf8();
    const bool stored = store.setData(bytes, id, deviceOnly);
    bytes.fill('\0');
    if (!stored) {
        return std::unexpected(SecretContentError::keychainFailure(store.lastResultCode()));
    }
    const int status = recordLastUse(id, clock_());
    // A password without a time would count as not recent and could never be offered, so it is
    // taken back out.
    if (status != KeychainStatus::success) {
        removeStoredPassword(id);
        return std::unexpected(SecretContentError::keychainFailure(status));
    }
    return {};
}

std::optional<QString> SecretPasswordMemory::storedPassword(const QString& id) const {
    return passwordStore().get(id);
}

std::optional<double> SecretPasswordMemory::lastUseDate(const QString& id) const {
    const auto text = passwordStore().get(lastUsedKey(id));
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const double seconds = text->toDouble(&ok);
    // Text that is not a number counts as no date, which makes the password not recent.
    return ok ? std::optional(seconds) : std::nullopt;
}

bool SecretPasswordMemory::isStoredPasswordRecent(const QString& id) const {
    const auto lastUse = lastUseDate(id);
    // An age of exactly recentWindowSeconds still passes, here as in the purge, so the two agree
    // on the boundary.
    if (!lastUse || clock_() - *lastUse > recentWindowSeconds) {
        return false;
    }
    // The keychain's time, not the current one: the usage map follows the keychain.
    recordUsage(id, *lastUse);
    return true;
}

void SecretPasswordMemory::removeStoredPassword(const QString& id) const {
    KeychainStore store = passwordStore();
    store.deleteItem(id);
    store.deleteItem(lastUsedKey(id));
    PasswordUsageMap usage = loadPasswordUsage();
    usage.remove(id);
    savePasswordUsage(usage);
}

// Goes by the map alone: a keychain entry whose id is missing from it is not found here, but is
// still caught by the age check when it is read.
void SecretPasswordMemory::purgeExpiredStoredPasswords(double now) const {
    PasswordUsageMap usage = loadPasswordUsage();
    // Ids are collected first because removing from the map while iterating over it would
    // invalidate the iterator. With none expired, neither the keychain nor the defaults are
    // written.
    QStringList expired;
    for (auto entry = usage.cbegin(); entry != usage.cend(); ++entry) {
        if (now - entry.value() > recentWindowSeconds) {
            expired.append(entry.key());
        }
    }
    if (expired.isEmpty()) {
        return;
    }
    KeychainStore store = passwordStore();
    for (const QString& id : expired) {
        store.deleteItem(id);
        store.deleteItem(lastUsedKey(id));
        usage.remove(id);
    }
    savePasswordUsage(usage);
}

bool SecretPasswordMemory::isBiometricUnlockAvailable() const {
    // Asking for availability also purges, even when there is no biometric context, so
    // storePassword() and canUnlockWithBiometrics() both start from a purged store.
    purgeExpiredStoredPasswords(clock_());
    const std::unique_ptr<BiometricContext> context = biometrics_ ? biometrics_() : nullptr;
    return context && context->canEvaluate().has_value();
}

std::optional<QString>
SecretPasswordMemory::verifiedStoredPassword(const SecretContentMetadata& metadata) const {
    auto password = storedPassword(metadata.id);
    if (!password) {
        return std::nullopt;
    }
    // The age is tested first, so an expired password is not run against the verifier. A password
    // that no longer matches, as after the file was sealed under another one, is forgotten here.
    if (!isStoredPasswordRecent(metadata.id) ||
        !SecretContentCrypto::passwordMatches(*password, metadata)) {
        removeStoredPassword(metadata.id);
        return std::nullopt;
    }
    return password;
}

// Not a pure query: besides the purge, it deletes a remembered password that is too old or does
// not match.
bool SecretPasswordMemory::canUnlockWithBiometrics(const SecretContentMetadata& metadata) const {
    return metadata.isSecret && isBiometricUnlockAvailable() &&
           verifiedStoredPassword(metadata).has_value();
}

std::expected<QString, SecretContentError>
SecretPasswordMemory::storedPasswordForBiometrics(const SecretContentMetadata& metadata) const {
    if (!metadata.isSecret) {
        return std::unexpected(SecretContentError::Code::metadataUnavailable);
    }
    // Checks age and verifier again, since the password may have expired or been removed after
    // canUnlockWithBiometrics() said yes. Biometric availability is not checked here.
    auto password = verifiedStoredPassword(metadata);
    if (!password) {
        return std::unexpected(SecretContentError::Code::biometricPasswordUnavailable);
    }
    return std::move(*password);
}

QString SecretPasswordMemory::unlockMethodName() {
    //: Secret content lock screen, unlock method name inserted into texts such as 'Use biometrics'
    return QCoreApplication::translate("SecretPasswordMemory", "biometrics");
}

} // namespace quillmar
