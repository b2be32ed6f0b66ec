/*
 * Seals a note on disk, opens it through SecretContentUnlock::unlock, and checks both the answer
 * and what the keyring holds afterwards. The keyring is asked through secret-tool, so a password
 * counts as remembered only when another process can read it. Sealing has to come first, because
 * the metadata it returns carries the id under which the password is looked up.
 */
#include "SecretServiceFixture.h"
#include "secret/SecretContentUnlock.h"
#include "support/FileOpenCounter.h"

namespace quillmar {
namespace {

using test::rememberedPassword;
using Reason = SecretContentUnlock::Refusal::Reason;

const QString password = QStringLiteral("pw");

class SecretContentUnlockTest : public test::SecretServiceFixture {
protected:
    // A note sealed under password, nothing remembered yet.
    QString sealedNote(const QByteArray& text, SecretContentMetadata* metadata = nullptr) {
        const QString path = folder_.write(QStringLiteral("Secret.md"), text);
        // With biometrics off storePassword fails, so enabling leaves the keyring empty and a
        // password found later can only come from the unlock.
        const auto enabled = service(false).enableSecretContent(path, password);
        EXPECT_TRUE(enabled);
        if (metadata && enabled) {
            *metadata = *enabled;
        }
        return path;
    }
};

TEST_F(SecretContentUnlockTest, TheRightPasswordGivesTextAndStateFromOneReadAndIsRemembered) {
    SecretContentMetadata metadata;
    const QString path = sealedNote("# Plans", &metadata);
    // Counting starts after sealing, so the opens made by enabling are left out.
    test::FileOpenCounter counter(path);
    const auto unlocked = SecretContentUnlock::unlock(service(), path, password);
    EXPECT_EQ(counter.opens(), 1);
    ASSERT_TRUE(unlocked);
    EXPECT_EQ(unlocked->text, "# Plans");
    EXPECT_TRUE(unlocked->state.isSecretPayload);
    EXPECT_EQ(unlocked->state.metadata, metadata);
    EXPECT_EQ(rememberedPassword(metadata.id), password.toUtf8());
}

TEST_F(SecretContentUnlockTest, RefusalsSayWhyAndRememberNothing) {
    SecretContentMetadata metadata;
    const QString sealed = sealedNote("not a chat", &metadata);
    const QString plain = folder_.write(QStringLiteral("Plain.md"), "text");
    const QString damaged =
        folder_.write(QStringLiteral("Damaged.md"), "QuillmarSecretContent:v1:@@@@");
    // Turns down content that the right password has already opened.
    const auto refuseAll = [](const QString&) { return false; };
    const struct {
        const char* name;
        QString path;
        QString password;
        SecretContentUnlock::Acceptance accept;
        Reason reason;
        // Set only for Reason::unavailable; a wrong password and refused content carry no service
        // error.
        std::optional<SecretContentError> error;
    } rows[] = {
        {"WrongPassword", sealed, "nope", {}, Reason::incorrectPassword, std::nullopt},
        {"ContentTheHostRefuses", sealed, password, refuseAll, Reason::unopenable, std::nullopt},
        {"PlainFile",
         plain,
         password,
         {},
         Reason::unavailable,
         SecretContentError::Code::metadataUnavailable},
        {"DamagedEnvelope",
         damaged,
         password,
         {},
         Reason::unavailable,
         SecretContentError::Code::metadataUnavailable},
        {"MissingFile",
         folder_.filePath("Missing.md"),
         password,
         {},
         Reason::unavailable,
         SecretContentError::Code::metadataUnavailable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto refused =
            SecretContentUnlock::unlock(service(), row.path, row.password, row.accept);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().reason, row.reason);
        EXPECT_EQ(refused.error().error, row.error);
    }
    // Two rows use this id, and one of them gives the right password. Nothing may be remembered
    // until the content is accepted too.
    EXPECT_FALSE(rememberedPassword(metadata.id));
}

} // namespace
} // namespace quillmar
