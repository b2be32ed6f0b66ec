/*
 * Checks how secret chats and notes behave when they are saved through SystemService and FileModel
 * while a SecretContentFileAccess is installed. The fixture fills the
 * InstalledService<SecretContentAccess> slot before a test and empties it afterwards, and some
 * tests fetch the access object from there to query a file directly. The save tests seal a file in
 * place, try to save over it, and then compare the stored bytes or decrypt them. A refused save
 * has to leave those bytes exactly as they were.
 */
#include "SecretServiceFixture.h"
#include "secret/SecretContentEnvelope.h"
#include "secret/SecretContentFileAccess.h"
#include "storage/ChatDocument.h"
#include "storage/FileModel.h"
#include "storage/SystemService.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace quillmar {
namespace {

const QString chatPassword = QStringLiteral("chat 🔑");

// A chat whose record is fixed JSON.
class RecordChat : public ChatDocument {
public:
    explicit RecordChat(nlohmann::json record)
        : record_(std::move(record)) {}
    nlohmann::json record() const override { return record_; }
    // Does nothing, because the fixed record names no files that would have to follow a move.
    void relocateBoundFiles(const QUrl&, const QUrl&) override {}

private:
    nlohmann::json record_;
};

// The note library saving chats through the installed secret-content access,
// as the application installs it.
class SecretContentFileAccessTest : public test::SecretServiceFixture {
protected:
    // The base set-up comes first, since service(false) belongs to the base fixture and the access
    // object is built from it.
    void SetUp() override {
        SecretServiceFixture::SetUp();
        InstalledService<SecretContentAccess>::install(
            std::make_shared<SecretContentFileAccess>(service(false)));
    }
    // Empties the slot before the base fixture goes, so an access object built on this test's
    // service does not stay installed for the next one.
    void TearDown() override {
        InstalledService<SecretContentAccess>::install(nullptr);
        SecretServiceFixture::TearDown();
    }

    // Seals an existing chat in place and returns a file model for it. The check is EXPECT and not
    // ASSERT because gtest's ASSERT macros return without a value, which does not compile in a
    // function that returns one.
    std::shared_ptr<FileModel> secretChat() {
        const QString path = folder_.write(QStringLiteral("talk.llm"), R"({"old": true})");
        EXPECT_TRUE(service(false).enableSecretContent(path, chatPassword));
        return FileModel::create(QUrl::fromLocalFile(path));
    }

    // The ASCII word "hello" can be searched for in the stored bytes, where it must not appear
    // once the chat is sealed.
    const RecordChat chat{nlohmann::json{{"model", "gpt"}, {"messages", "hello 👋"}}};
};

TEST_F(SecretContentFileAccessTest, SavingASecretChatSealsItUnderItsPassword) {
    const auto file = secretChat();
    const QString path = file->url().toLocalFile();

    ASSERT_TRUE(SystemService::saveChat(chat, *file, chatPassword));

    const QByteArray stored = folder_.read(QStringLiteral("talk.llm"));
    EXPECT_TRUE(stored.startsWith("QuillmarSecretContent:v1:"));
    EXPECT_FALSE(stored.contains("hello"));
    const auto plain = service(false).decryptContent(path, chatPassword);
    ASSERT_TRUE(plain);
    // Compares parsed JSON, so spacing and key order in the saved text do not matter.
    EXPECT_EQ(nlohmann::json::parse(plain->toStdString()), chat.record());
}

TEST_F(SecretContentFileAccessTest, SavingASecretChatFailsWithoutOrWithTheWrongPassword) {
    const auto file = secretChat();
    const QByteArray sealed = folder_.read(QStringLiteral("talk.llm"));

    // A missing password and a wrong one are separate cases, and both must fail before anything is
    // written.
    EXPECT_FALSE(SystemService::saveChat(chat, *file, std::nullopt));
    const auto wrong = SystemService::saveChat(chat, *file, QStringLiteral("wrong"));
    ASSERT_FALSE(wrong);
    EXPECT_FALSE(wrong.error().description.isEmpty());
    EXPECT_EQ(folder_.read(QStringLiteral("talk.llm")), sealed);
}

// The file model has no password: saving a secret chat through it writes
// nothing, so the chat stays sealed with its old content.
TEST_F(SecretContentFileAccessTest, SavingASecretChatThroughItsFileModelKeepsItSealed) {
    const auto file = secretChat();
    const QByteArray sealed = folder_.read(QStringLiteral("talk.llm"));

    EXPECT_FALSE(file->save(chat));
    EXPECT_FALSE(file->save());

    EXPECT_EQ(folder_.read(QStringLiteral("talk.llm")), sealed);
    const auto plain = service(false).decryptContent(file->url().toLocalFile(), chatPassword);
    ASSERT_TRUE(plain);
    EXPECT_EQ(nlohmann::json::parse(plain->toStdString()), (nlohmann::json{{"old", true}}));
}

// A long secret chat or note whose sealed box was damaged in the middle
// still shows its metadata at both ends of the file. A save refuses to write
// over it, with or without the password, and says why: sealing over it would
// lose what a repair could still save.
TEST_F(SecretContentFileAccessTest, ASaveNeverWritesOverASecretFileDamagedInTheMiddle) {
    // A line has 29 characters, so the loop stops after 6897 lines with 200,013 characters, which
    // are as many bytes in UTF-8.
    QString longText;
    while (longText.size() < 200'000) {
        longText += QStringLiteral("a line of a long secret text\n");
    }
    // Pairs each file name with a way of saving it: the chat with its correct password, the note
    // through the file model, which is given none.
    const struct {
        const char* name;
        std::function<std::expected<void, FileError>(FileModel&)> save;
    } saves[] = {
        {"talk.llm",
         [this](FileModel& file) { return SystemService::saveChat(chat, file, chatPassword); }},
        {"note.md", [](FileModel& file) { return file.save(QStringLiteral("new text")); }},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        const QString path = folder_.write(save.name, longText.toUtf8());
        ASSERT_TRUE(service(false).enableSecretContent(path, chatPassword));
        QByteArray damaged = folder_.read(save.name);
        // One byte changes halfway in, so the length and both ends of the file stay as they were.
        damaged[damaged.size() / 2] = '!';
        folder_.write(save.name, damaged);
        // Confirms the premise of the test: the header can still be read, so the refusal below has
        // to come from the damaged middle.
        const auto header = InstalledService<SecretContentAccess>::get()->readSecretHeader(path);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->metadataIsSecret, true);

        const auto saved = save.save(*FileModel::create(QUrl::fromLocalFile(path)));
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().description,
                  QStringLiteral("The secret file “%1” cannot be read, so it was not overwritten.")
                      .arg(path));
        EXPECT_EQ(folder_.read(save.name), damaged);
    }
}

TEST_F(SecretContentFileAccessTest, ReportsTheEnvelopeStateOfFiles) {
    const auto access = InstalledService<SecretContentAccess>::get();
    const auto sealed = access->readSecretPayload(secretChat()->url().toLocalFile());
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(sealed->isSecretPayload);
    EXPECT_EQ(sealed->metadataIsSecret, true);

    // The prefix is enough to mark a file as secret. What follows it does not decode, so no secret
    // metadata is reported.
    const auto damaged = access->readSecretPayload(
        folder_.write(QStringLiteral("damaged.llm"), "QuillmarSecretContent:v1:@@"));
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(damaged->isSecretPayload);
    EXPECT_FALSE(damaged->metadataIsSecret);

    const auto plain = access->readSecretPayload(folder_.write(QStringLiteral("plain.llm"), "{}"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isSecretPayload);
    EXPECT_FALSE(plain->metadataIsSecret);

    // The bytes 0xFF and 0xFE never occur in UTF-8, so the read itself fails and does not report a
    // plain file.
    EXPECT_FALSE(access->readSecretPayload(folder_.write(QStringLiteral("bad.llm"), "\xff\xfe")));
}

} // namespace
} // namespace quillmar
