#pragma once

#include "secret/BiometricContext.h"
#include "secret/FprintdBiometricContext.h"
#include "secret/SecretContentError.h"
#include "secret/SecretContentMetadata.h"

#include <QLatin1StringView>
#include <QMap>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class UserDefaults;

// Remembered content passwords for biometric unlock. Each secret item's
// password lives in the keychain under "secret-content-password:" + id,
// with its last use (seconds since 1970) under "secret-content-password:" +
// "last-used:" + id; a copy of the last uses in the user defaults lets the
// launch purge work without reading the keychain. A password not used for
// more than 30 days is forgotten.
//
// Cheap to copy; called from the main thread (the keychain and the user
// defaults hold no lock for it).
class SecretPasswordMemory {
public:
    static constexpr QLatin1StringView keyPrefix{"secret-content-password:"};
    static constexpr QLatin1StringView lastUsedKeyPrefix{"last-used:"};
    static constexpr QLatin1StringView usageDefaultsKey{
        "com.corvantis.Quillmar.secretContentPasswordUsage"};
    // A remembered password is recent while its last use is at most this
    // many seconds (30 days) ago.
    static constexpr double recentWindowSeconds = 2'592'000;

    // Seconds since 1970; tests set the time.
    using Clock = std::function<double()>;
    static double systemNow();

    using PasswordUsageMap = QMap<QString, double>;

    // Null defaults mean the standard user defaults; the biometric contexts
    // reach fprintd on the system bus unless told otherwise.
    explicit SecretPasswordMemory(
        std::shared_ptr<UserDefaults> defaults = nullptr,
        BiometricContextFactory biometrics = FprintdBiometricContext::factory(),
        Clock clock = systemNow);

    void purgeExpiredStoredPasswords(double now) const;
    void removeStoredPassword(const QString& id) const;
    // Purges first, then asks a new biometric context whether it can evaluate.
    bool isBiometricUnlockAvailable() const;
    std::expected<void, SecretContentError> storePassword(const QString& password,
                                                          const QString& id) const;
    std::optional<QString> storedPassword(const QString& id) const;
    std::optional<double> lastUseDate(const QString& id) const;
    bool isStoredPasswordRecent(const QString& id) const;
    // The keychain's result code of writing the last use (0 on success).
    int recordLastUse(const QString& id, double date) const;

    PasswordUsageMap loadPasswordUsage() const;
    void savePasswordUsage(const PasswordUsageMap& usage) const;
    void recordUsage(const QString& id, double timestamp) const;

    // Whether the lock screen may offer biometric unlock for the item. A
    // remembered password that expired or no longer matches is forgotten.
    bool canUnlockWithBiometrics(const SecretContentMetadata& metadata) const;
    // The same checks without the availability test, failing instead.
    std::expected<QString, SecretContentError>
    storedPasswordForBiometrics(const SecretContentMetadata& metadata) const;

    BiometricContextFactory biometrics() const { return biometrics_; }
    double now() const { return clock_(); }

    // The word that names the unlock method in texts such as "Use biometrics".
    // No Linux reader is Touch ID, so it is always the localized "biometrics".
    static QString unlockMethodName();

private:
    // The remembered password when it is recent and matches the verifier;
    // one that does not is forgotten.
    std::optional<QString> verifiedStoredPassword(const SecretContentMetadata& metadata) const;

    std::shared_ptr<UserDefaults> defaults_;
    BiometricContextFactory biometrics_;
    Clock clock_;
};

} // namespace quillmar
