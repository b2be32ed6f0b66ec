/*
 * Checks how SecretPasswordMemory keeps a password and the time of its last use, and when it
 * forgets them. The time lives in two places, a keyring item and a usage map in user defaults, and
 * several tests remove or spoil the map to see which one decides. Each call of memory() builds a
 * new object over the same keyring, defaults and clock, so what one call stores the next has to
 * read back from storage. Time moves only through setNow or the time handed to a purge.
 */
#include "SecretServiceFixture.h"
#include "SecretTestSupport.h"

#include <nlohmann/json.hpp>

namespace quillmar {
namespace {

using test::rememberedLastUse;
using test::rememberedPassword;

const QString storedPassword = QStringLiteral("remember me");
const QString firstId = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString secondId = QStringLiteral("22222222-2222-4222-8222-222222222222");
constexpr double start = 1765564800.0;
constexpr double window = SecretPasswordMemory::recentWindowSeconds;

class SecretPasswordMemoryTest : public test::SecretServiceFixture {
protected:
    // A missing key gives a null value, which differs from an empty object. Tests that expect null
    // therefore also require that no empty map is left behind.
    nlohmann::json usageJson() const {
        const auto data = defaults_->dataForKey(SecretPasswordMemory::usageDefaultsKey);
        return data ? nlohmann::json::parse(data->toStdString()) : nlohmann::json();
    }
};

TEST_F(SecretPasswordMemoryTest, StoringWithoutBiometricsFailsAndWritesNothing) {
    // The refusal comes before any write: neither keyring item nor the usage map may exist
    // afterwards.
    const auto stored = memory(false).storePassword(storedPassword, firstId);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().description(), "Biometric unlock is not available on this device.");
    EXPECT_FALSE(rememberedPassword(firstId));
    EXPECT_FALSE(rememberedLastUse(firstId));
    EXPECT_TRUE(usageJson().is_null());
}

TEST_F(SecretPasswordMemoryTest, StoresPasswordAndLastUseInKeychainAndUsageMap) {
    // An eighth of a second is exact in binary, so the time can be compared without tolerance,
    // both as keyring text and as a JSON number.
    setNow(start + 0.125);
    ASSERT_TRUE(memory().storePassword(storedPassword, firstId));
    EXPECT_EQ(rememberedPassword(firstId), storedPassword.toUtf8());
    EXPECT_EQ(rememberedLastUse(firstId), "1765564800.125");
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(usageJson(), (nlohmann::json{{firstId.toStdString(), start + 0.125}}));
    EXPECT_EQ(memory().storedPassword(firstId), storedPassword);
    EXPECT_EQ(memory().lastUseDate(firstId), start + 0.125);
}

TEST_F(SecretPasswordMemoryTest, RecentUpToExactlyThirtyDays) {
    setNow(start);
    ASSERT_TRUE(memory().storePassword(storedPassword, firstId));
    // The limit is inclusive: an age of exactly one window is still recent, one second more is
    // not.
    setNow(start + window);
    EXPECT_TRUE(memory().isStoredPasswordRecent(firstId));
    setNow(start + window + 1);
    EXPECT_FALSE(memory().isStoredPasswordRecent(firstId));
    // An id with nothing stored counts as not recent.
    EXPECT_FALSE(memory().isStoredPasswordRecent(secondId));
}

TEST_F(SecretPasswordMemoryTest, PurgeForgetsOnlyPasswordsOlderThanThirtyDays) {
    setNow(start);
    ASSERT_TRUE(memory().storePassword(storedPassword, firstId));
    setNow(start + 1);
    ASSERT_TRUE(memory().storePassword(storedPassword, secondId));

    // The first password is now window + 1 seconds old and goes; the second, stored a second
    // later, is exactly one window old and stays.
    memory().purgeExpiredStoredPasswords(start + window + 1);
    EXPECT_FALSE(rememberedPassword(firstId));
    EXPECT_FALSE(rememberedLastUse(firstId));
    EXPECT_EQ(rememberedPassword(secondId), storedPassword.toUtf8());
    EXPECT_EQ(usageJson(), (nlohmann::json{{secondId.toStdString(), start + 1}}));

    // The second password's age is now 2 * window - 1. With the last entry gone the defaults key
    // itself is removed, not left holding an empty map.
    memory().purgeExpiredStoredPasswords(start + 2 * window);
    EXPECT_FALSE(rememberedPassword(secondId));
    EXPECT_FALSE(defaults_->objectForKey(SecretPasswordMemory::usageDefaultsKey).isValid());
}

TEST_F(SecretPasswordMemoryTest, AvailabilityTestPurgesFirst) {
    setNow(start);
    ASSERT_TRUE(memory().storePassword(storedPassword, firstId));
    setNow(start + window + 1);
    // No purge is called here: asking for availability has the side effect of forgetting expired
    // passwords.
    EXPECT_TRUE(memory().isBiometricUnlockAvailable());
    EXPECT_FALSE(rememberedPassword(firstId));
}

TEST_F(SecretPasswordMemoryTest, UndecodableUsageMapCountsAsEmpty) {
    setNow(start);
    ASSERT_TRUE(memory().storePassword(storedPassword, firstId));
    // Valid JSON, but the time is a string instead of a number, and that makes the whole map count
    // as empty.
    ASSERT_TRUE(defaults_->setObject(SecretPasswordMemory::usageDefaultsKey,
                                     QByteArray(R"({"a": "yesterday"})")));
    EXPECT_TRUE(memory().loadPasswordUsage().isEmpty());
    // The purge finds nothing to forget without a usable map, although the time in the keyring is
    // ten windows old.
    memory().purgeExpiredStoredPasswords(start + 10 * window);
    EXPECT_TRUE(rememberedPassword(firstId));
}

TEST_F(SecretPasswordMemoryTest, OffersBiometricsOnlyForARecentMatchingPassword) {
    setNow(start);
    const SecretContentMetadata metadata = test::makeSecretMetadata(storedPassword);
    EXPECT_FALSE(memory().canUnlockWithBiometrics(metadata));
    EXPECT_EQ(memory().storedPasswordForBiometrics(metadata).error(),
              SecretContentError::Code::biometricPasswordUnavailable);

    ASSERT_TRUE(memory().storePassword(storedPassword, metadata.id));
    EXPECT_TRUE(memory().canUnlockWithBiometrics(metadata));
    // The password is still stored and recent; only the fingerprint daemon is absent.
    EXPECT_FALSE(memory(false).canUnlockWithBiometrics(metadata));
    EXPECT_EQ(memory().storedPasswordForBiometrics(metadata), storedPassword);

    SecretContentMetadata notSecret = metadata;
    // An item that is not secret is reported as such, and asking about it must leave the
    // remembered password in place.
    notSecret.isSecret = false;
    EXPECT_FALSE(memory().canUnlockWithBiometrics(notSecret));
    EXPECT_EQ(memory().storedPasswordForBiometrics(notSecret).error(),
              SecretContentError::Code::metadataUnavailable);
    EXPECT_TRUE(rememberedPassword(metadata.id));
}

TEST_F(SecretPasswordMemoryTest, ForgetsARememberedPasswordThatNoLongerMatches) {
    setNow(start);
    const SecretContentMetadata metadata = test::makeSecretMetadata(storedPassword);
    // Stored under the item's id, but the item's verifier was made from another password.
    ASSERT_TRUE(memory().storePassword(QStringLiteral("old password"), metadata.id));
    // The question itself deletes: a password that fails the verifier is dropped from the keyring
    // and from the usage map.
    EXPECT_FALSE(memory().canUnlockWithBiometrics(metadata));
    EXPECT_FALSE(rememberedPassword(metadata.id));
    EXPECT_FALSE(rememberedLastUse(metadata.id));
    EXPECT_TRUE(usageJson().is_null());
}

TEST_F(SecretPasswordMemoryTest, ForgetsAnExpiredPasswordMissingFromTheUsageMap) {
    setNow(start);
    const SecretContentMetadata metadata = test::makeSecretMetadata(storedPassword);
    ASSERT_TRUE(memory().storePassword(storedPassword, metadata.id));
    // Leaves the keyring item as the only record of the last use, so the expiry below must be read
    // from there.
    ASSERT_TRUE(defaults_->removeObject(SecretPasswordMemory::usageDefaultsKey));
    setNow(start + window + 1);
    EXPECT_EQ(memory().storedPasswordForBiometrics(metadata).error(),
              SecretContentError::Code::biometricPasswordUnavailable);
    EXPECT_FALSE(rememberedPassword(metadata.id));
}

TEST_F(SecretPasswordMemoryTest, RecencyCopiesTheKeychainTimeIntoTheUsageMap) {
    setNow(start);
    ASSERT_TRUE(memory().storePassword(storedPassword, firstId));
    ASSERT_TRUE(defaults_->removeObject(SecretPasswordMemory::usageDefaultsKey));
    setNow(start + 100);
    EXPECT_TRUE(memory().isStoredPasswordRecent(firstId));
    // The copied time is that of the storing, start, and not start + 100: checking recency does
    // not count as a use and cannot prolong the password's life.
    EXPECT_EQ(usageJson(), (nlohmann::json{{firstId.toStdString(), start}}));
}

TEST(SecretUnlockTexts, NamesTheMethodAndRecognisesCancellations) {
    EXPECT_EQ(SecretPasswordMemory::unlockMethodName(), "biometrics");
    using B = BiometricError::Code;
    // BiometricUnlockError takes codes of both error kinds. Choosing the fallback counts as a
    // cancellation, whereas lockout, missing enrolment and a failed match are real failures.
    const std::pair<BiometricUnlockError, bool> cases[] = {
        {B::appCancel, true},
        {B::systemCancel, true},
        {B::userFallback, true},
        {B::userCancel, true},
        {B::authenticationFailed, false},
        {B::biometryLockout, false},
        {B::biometryNotEnrolled, false},
        {SecretContentError::Code::biometricAuthenticationFailed, false},
    };
    for (const auto& [error, cancelled] : cases) {
        EXPECT_EQ(isUserCancellation(error), cancelled) << describe(error).toStdString();
    }
}

} // namespace
} // namespace quillmar
