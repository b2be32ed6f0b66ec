/*
 * Checks how secret texts are sealed and opened, how passwords are verified, and the strict Base64
 * and error texts that go with them. Sealing takes a text, a password and the metadata with its
 * salts, and gives a Base64 box that opens only with the same password and encryption salt. The
 * failure tests change one input at a time and expect a particular error code. The password
 * verifier is worked out a second time with Qt's own hash, so its format is pinned independently.
 */
#include "SecretTestSupport.h"
#include "secret/StrictBase64.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::makeSecretMetadata;

// Holds a character outside ASCII, so that the tests also cover how the password is turned into
// bytes.
const QString sealingPassword = QStringLiteral("correct horse ✓");

TEST(SecretContentCrypto, SealsAndOpensTexts) {
    const SecretContentMetadata metadata = makeSecretMetadata(sealingPassword);
    // The empty text, a plain one, and one with joined emoji and a no-break space, which would
    // show any normalising or trimming on the way.
    for (const QString& text : {QString(), QStringLiteral("plain ascii\nsecond line"),
                                QStringLiteral("emoji 👩‍👩‍👧 and é, \u00a0ß")}) {
        const auto sealed = SecretContentCrypto::sealContent(text, sealingPassword, metadata);
        ASSERT_TRUE(sealed) << sealed.error().description().toStdString();
        const auto box = StrictBase64::decode(*sealed);
        ASSERT_TRUE(box);
        // A box is 28 bytes longer than the UTF-8 text. The plain text has 11 + 1 + 11 = 23 bytes,
        // so its box has 12 + 23 + 16 = 51. The size counts UTF-8 bytes, not QString's UTF-16
        // units.
        EXPECT_EQ(box->size(), 12 + text.toUtf8().size() + 16);
        const auto opened = SecretContentCrypto::openContent(*sealed, sealingPassword, metadata);
        ASSERT_TRUE(opened);
        EXPECT_EQ(*opened, text);
    }
}

TEST(SecretContentCrypto, EmptyTextSealsToTwentyEightByteBox) {
    const SecretContentMetadata metadata = makeSecretMetadata(sealingPassword);
    const auto sealed = SecretContentCrypto::sealContent(QString(), sealingPassword, metadata);
    ASSERT_TRUE(sealed);
    // 28 bytes make nine full Base64 groups of three and one byte over, so ten groups of four
    // characters, or 40.
    EXPECT_EQ(sealed->size(), 40);
}

TEST(SecretContentCrypto, SealingTwiceUsesFreshNonces) {
    const SecretContentMetadata metadata = makeSecretMetadata(sealingPassword);
    const auto first =
        SecretContentCrypto::sealContent(QStringLiteral("same"), sealingPassword, metadata);
    const auto second =
        SecretContentCrypto::sealContent(QStringLiteral("same"), sealingPassword, metadata);
    ASSERT_TRUE(first && second);
    // Equal input must not give equal output, or two files would reveal that they hold the same
    // text. Both still open, so whatever differs travels inside the box.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(SecretContentCrypto::openContent(*first, sealingPassword, metadata).value(), "same");
    EXPECT_EQ(SecretContentCrypto::openContent(*second, sealingPassword, metadata).value(), "same");
}

TEST(SecretContentCrypto, FailingRandomSourceFailsTheSeal) {
    const SecretContentMetadata metadata = makeSecretMetadata(sealingPassword);
    // The last argument replaces the source of random bytes. A source that returns false has to
    // stop the seal, instead of letting it go on with a buffer that was never filled.
    const auto sealed =
        SecretContentCrypto::sealContent(QStringLiteral("text"), sealingPassword, metadata,
                                         [](std::span<unsigned char>) { return false; });
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.error(), SecretContentError::Code::unableToEncryptContent);
}

TEST(SecretContentCrypto, OpeningFailuresGiveTheirErrors) {
    using Code = SecretContentError::Code;
    const SecretContentMetadata metadata = makeSecretMetadata(sealingPassword);
    const QString sealed =
        SecretContentCrypto::sealContent(QStringLiteral("the secret"), sealingPassword, metadata)
            .value();
    QByteArray tampered = StrictBase64::decode(sealed).value();
    // The text has 10 bytes, so the box has 12 + 10 + 16 = 38. Index 14 lies past the first 12
    // bytes and before the last 16, and flipping one bit there must be enough to fail the opening.
    tampered[14] = char(tampered[14] ^ 0x01);
    SecretContentMetadata badSalt = metadata;
    badSalt.encryptionSalt = QStringLiteral("not base64!");
    SecretContentMetadata otherSalt = metadata;
    // A well-formed salt that is merely the wrong one. It leads to a different key, and so to a
    // decryption error, where the undecodable salt above has an error of its own.
    otherSalt.encryptionSalt = SecretContentCrypto::randomSaltString();

    // One opening that has to fail. The name is printed with a failure, as all rows share the same
    // assertions.
    struct Case {
        const char* name;
        QString ciphertext;
        QString password;
        SecretContentMetadata metadata;
        Code expected;
    };
    // The first row fails in decryption, while an empty password is turned away as missing. A salt
    // that is not Base64 gives the encryption error even though the call is an opening. The box of
    // 27 bytes is one short of the smallest possible, the 28 of an empty text. The added line
    // break shows that the ciphertext is decoded strictly.
    const Case cases[] = {
        {"wrong password", sealed, QStringLiteral("wrong"), metadata, Code::unableToDecryptContent},
        {"empty password", sealed, QString(), metadata, Code::passwordRequired},
        {"salt not Base64", sealed, sealingPassword, badSalt, Code::unableToEncryptContent},
        {"other salt", sealed, sealingPassword, otherSalt, Code::unableToDecryptContent},
        {"changed byte", StrictBase64::encode(tampered), sealingPassword, metadata,
         Code::unableToDecryptContent},
        {"box of 27 bytes", StrictBase64::encode(QByteArray(27, 'x')), sealingPassword, metadata,
         Code::unableToDecryptContent},
        {"ciphertext not Base64", sealed + "\n", sealingPassword, metadata,
         Code::unableToDecryptContent},
    };
    for (const Case& c : cases) {
        const auto opened = SecretContentCrypto::openContent(c.ciphertext, c.password, c.metadata);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error(), c.expected) << c.name;
    }
}

TEST(SecretContentCrypto, OpensWithTheKeptKeyOfItsOwnSaltOnly) {
    const SecretContentMetadata metadata = makeSecretMetadata(sealingPassword);
    // Made from the same password, so only the salts can make the two derived keys differ.
    const SecretContentMetadata other = makeSecretMetadata(sealingPassword);
    const QString sealed =
        SecretContentCrypto::sealContent("card", sealingPassword, metadata).value();
    EXPECT_EQ(SecretContentCrypto::openContent(
                  sealed, SecretContentCrypto::deriveSecretKey(sealingPassword, metadata).value()),
              "card");
    EXPECT_EQ(
        SecretContentCrypto::openContent(
            sealed, SecretContentCrypto::deriveSecretKey(sealingPassword, other).value()),
        std::unexpected(SecretContentError(SecretContentError::Code::unableToDecryptContent)));
    // An empty key is refused with an error, as a caller may hold one when no key was kept.
    EXPECT_FALSE(SecretContentCrypto::openContent(sealed, SecretBytes()));
}

TEST(SecretContentCrypto, EmptyPasswordCannotSeal) {
    // Sealing has to refuse an empty password just as opening does, or a text could be sealed that
    // the opening side then turns away.
    const auto sealed = SecretContentCrypto::sealContent(QStringLiteral("x"), QString(),
                                                         makeSecretMetadata(sealingPassword));
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.error(), SecretContentError::Code::passwordRequired);
}

TEST(SecretContentCrypto, VerifierIsSha256OfSaltAndPassword) {
    const QString salt = SecretContentCrypto::randomSaltString();
    EXPECT_EQ(salt.size(), 24);
    // The salt is hashed as its decoded bytes, not as its Base64 text, and comes before the UTF-8
    // password. Changing either would make the verifiers in existing files useless.
    const QByteArray expected =
        QCryptographicHash::hash(QByteArray::fromBase64(salt.toLatin1()) + sealingPassword.toUtf8(),
                                 QCryptographicHash::Sha256)
            .toBase64();
    EXPECT_EQ(SecretContentCrypto::passwordVerifier(sealingPassword, salt),
              QString::fromLatin1(expected));
    // SHA-256 gives 32 bytes, which take eleven Base64 groups of four characters, or 44.
    EXPECT_EQ(SecretContentCrypto::passwordVerifier(sealingPassword, salt).size(), 44);

    // A salt that does not decode counts as no salt at all.
    const QByteArray unsalted =
        QCryptographicHash::hash(sealingPassword.toUtf8(), QCryptographicHash::Sha256).toBase64();
    EXPECT_EQ(SecretContentCrypto::passwordVerifier(sealingPassword, QStringLiteral("%%%")),
              QString::fromLatin1(unsalted));
}

TEST(SecretContentCrypto, PasswordMatchesOnlyItsOwnVerifier) {
    SecretContentMetadata metadata = makeSecretMetadata(sealingPassword);
    EXPECT_TRUE(SecretContentCrypto::passwordMatches(sealingPassword, metadata));
    // A trailing space makes another password: nothing is trimmed before the comparison.
    EXPECT_FALSE(SecretContentCrypto::passwordMatches(sealingPassword + " ", metadata));
    EXPECT_FALSE(SecretContentCrypto::passwordMatches(QString(), metadata));
    // A verifier cut by one character must fail even for the right password, so a matching
    // beginning is not enough.
    metadata.passwordVerifier.chop(1);
    EXPECT_FALSE(SecretContentCrypto::passwordMatches(sealingPassword, metadata));
}

TEST(StrictBase64, DecodesOnlyPaddedStandardAlphabet) {
    // No value means that the text is refused, which differs from an empty result: the empty text
    // is valid and decodes to no bytes.
    struct Case {
        const char* text;
        std::optional<QByteArray> expected;
    };
    // Valid texts come in groups of four: one byte gives "QQ==", two give "QUI=", three give
    // "QUJD". The refused rows have padding that is missing, short, too long or in the middle,
    // contain white space, or use the URL alphabet with '-' and '_'. A lenient decoder would let
    // many of them through, and one content could then be written in several ways.
    const Case cases[] = {
        {"", QByteArray()},
        {"QQ==", QByteArray("A")},
        {"QUI=", QByteArray("AB")},
        {"QUJD", QByteArray("ABC")},
        {"+/+/", QByteArray::fromBase64("+/+/")},
        {"QQ", std::nullopt},
        {"QQ=", std::nullopt},
        {"QQ===", std::nullopt},
        {"Q===", std::nullopt},
        {"QUJD\n", std::nullopt},
        {"QU JD", std::nullopt},
        {"Q=JD", std::nullopt},
        {"-_-_", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrictBase64::decode(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
}

TEST(SecretContentError, DescribesEveryCase) {
    using Code = SecretContentError::Code;
    // The first error carries a status number, which has to show up in its text; the others are
    // built from a code alone. A code added later is not covered until it gets a row here.
    const std::pair<SecretContentError, const char*> cases[] = {
        {SecretContentError::keychainFailure(-25300),
         "Keychain operation failed with status -25300."},
        {Code::passwordRequired, "Enter a content password."},
        {Code::metadataUnavailable, "Secret content metadata is missing."},
        {Code::biometricUnavailable, "Biometric unlock is not available on this device."},
        {Code::biometricPasswordUnavailable,
         "Saved biometric password is not available for this content."},
        {Code::biometricAuthenticationFailed, "Biometric authentication failed."},
        {Code::unableToReadContent, "Unable to read this content."},
        {Code::unableToEncryptContent, "Unable to encrypt this content."},
        {Code::unableToDecryptContent, "Unable to decrypt this content."},
    };
    for (const auto& [error, text] : cases) {
        // Compared word for word, so a change of wording has to be made here too.
        EXPECT_EQ(error.description(), QString::fromUtf8(text));
    }
}

} // namespace
} // namespace quillmar
