// Secret chat files in the chat pane: setting secret content up and turning
// it off, the lock screen, unlocking with the password and locking again,
// with the real keyring and files on disk.
#include "ChatPaneFixture.h"
#include "LargeChat.h"
#include "secret/BiometricContext.h"
#include "secret/BiometricError.h"
#include "secret/SecretContentService.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/FileModel.h"
#include "storage/SystemService.h"
#include "support/FileOpenCounter.h"
#include "support/LimitedFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillmar::test {
namespace {

constexpr auto Marker = "plaintext-marker";

// A machine whose fingerprint reader is set up, so that passwords are remembered.
class AvailableBiometrics : public BiometricContext {
public:
    std::expected<void, BiometricError> canEvaluate() override { return {}; }
    void evaluate(const QString&, Reply reply) override { reply(true, std::nullopt); }
    void invalidate() override {}
};

class ChatSecretContentTest : public ChatPaneFixture {
protected:
    void SetUp() override {
        ChatPaneFixture::SetUp();
        ChatViewController::Environment environment;
        environment.dialogs.showSecretContentAlert = [this](const QString& message) {
            alerts.append(message);
        };
        environment.dialogs.askSecretContentPasswords =
            [this](QWidget*) -> std::optional<NoteDialogs::SecretPasswords> {
            if (answers.empty())
                return std::nullopt;
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        };
        environment.dialogs.confirmTurnOffSecretContent = [this](QWidget*) {
            return confirmTurnOff;
        };
        makePane(std::move(environment));
        url = writeChat("Secret.llm",
                        {{"user", "Where is the plaintext-marker?"}, {"system", "It is here."}});
        openChat(url);
    }

    QByteArray onDisk() const {
        QFile file(url.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    SecretContentViewController& lockScreen() const { return *pane->secretContentViewController(); }
    // Types the password into the lock screen, presses Return and waits for
    // the unlock's read of the file to end.
    void typeIntoLockScreen(const QString& password) {
        QLineEdit* field = lockScreen().passwordField();
        field->clear();
        QTest::keyClicks(field, password);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([this] { return !pane->isUnlocking(); }));
    }
    // Turns Secret Content on or off, as the command does, and waits for
    // the file's new form.
    void toggleSecret(bool enabled) {
        pane->setSecretContentEnabled(enabled);
        ASSERT_TRUE(waitUntil([this] { return !pane->isTogglingSecretContent(); }));
    }
    void setUpSecret(const QString& password) {
        answers.push_back({password, password});
        toggleSecret(true);
    }

    QUrl url;
    std::deque<NoteDialogs::SecretPasswords> answers;
    bool confirmTurnOff = true;
    QStringList alerts;
};

TEST_F(ChatSecretContentTest, SetUpSealsTheFileAndTheLockScreenOpensItWithThePassword) {
    // An empty password and a mismatch ask again.
    answers = {{"", "typed"}, {"one", "two"}, {"secret", "secret"}};
    ASSERT_TRUE(pane->canToggleSecretContent());
    toggleSecret(true);
    EXPECT_EQ(alerts, QStringList({"Enter a content password.", "Passwords do not match."}));
    EXPECT_TRUE(pane->isSecretContentUnlocked());
    EXPECT_TRUE(onDisk().startsWith("QuillmarSecretContent:v1:"));
    EXPECT_FALSE(onDisk().contains(Marker));
    EXPECT_EQ(chat().messages.size(), 2);
    EXPECT_TRUE(lockScreen().view()->isHidden());

    ASSERT_TRUE(pane->lockSecretContent());
    EXPECT_TRUE(pane->isLocked());
    EXPECT_TRUE(chat().messages.isEmpty());
    EXPECT_FALSE(lockScreen().view()->isHidden());
    EXPECT_FALSE(pane->inputTextView()->isEditable());
    EXPECT_FALSE(pane->canToggleSecretContent());
    EXPECT_FALSE(pane->contentFinder()->canFind());

    typeIntoLockScreen("wrong");
    EXPECT_TRUE(pane->isLocked());
    EXPECT_EQ(lockScreen().passwordErrorLabel()->text(), "Incorrect password.");
    EXPECT_TRUE(lockScreen().passwordErrorLabel()->isVisibleTo(lockScreen().view()));

    typeIntoLockScreen("secret");
    EXPECT_FALSE(pane->isLocked());
    ASSERT_EQ(chat().messages.size(), 2);
    EXPECT_EQ(chat().messages.first()->content, "Where is the plaintext-marker?");
    EXPECT_TRUE(lockScreen().view()->isHidden());
    EXPECT_TRUE(pane->contentFinder()->canFind());

    // Saving keeps the file sealed.
    pane->deleteMessage(chat().messages.last());
    EXPECT_TRUE(onDisk().startsWith("QuillmarSecretContent:v1:"));
    EXPECT_FALSE(onDisk().contains(Marker));
    ASSERT_TRUE(pane->lockSecretContent());
    typeIntoLockScreen("secret");
    EXPECT_EQ(chat().messages.size(), 1);
}

// The password check, the decryption and the remembering of the password
// all work from one read of the file.
TEST_F(ChatSecretContentTest, UnlockingReadsTheFileOnce) {
    setUpSecret("secret");
    ASSERT_TRUE(pane->lockSecretContent());
    FileOpenCounter counter(url.toLocalFile());
    typeIntoLockScreen("secret");
    ASSERT_FALSE(pane->isLocked());
    EXPECT_EQ(chat().messages.size(), 2);
    EXPECT_EQ(counter.opens(), 1);
}

// A long secret chat shows locked from its header and unlocks from one read
// and decode, which run off the main thread: the main thread reads no more
// than the ends of the file, and the process reads it whole once.
TEST_F(ChatSecretContentTest, ALongChatOpensLockedAndUnlocksFromOneReadOffTheMainThread) {
    const auto record = makeLargeChat(40, 2048, 48 * 1024);
    const QString path = folder.write("Long.llm", chatFileBytes(*record));
    ASSERT_TRUE(SecretContentService().enableSecretContent(path, "secret"));
    const qint64 size = QFileInfo(path).size();

    const qint64 mainThreadBefore = bytesRead("/proc/thread-self/io");
    const qint64 processBefore = bytesRead("/proc/self/io");
    openChat(QUrl::fromLocalFile(path));
    ASSERT_TRUE(pane->isLocked());
    EXPECT_TRUE(lockScreen().view()->isVisible());
    QTest::keyClicks(lockScreen().passwordField(), "secret");
    QTest::keyClick(lockScreen().passwordField(), Qt::Key_Return);
    EXPECT_TRUE(pane->isUnlocking());
    ASSERT_TRUE(waitUntil([this] { return !pane->isUnlocking(); }));
    ASSERT_FALSE(pane->isLocked());
    ASSERT_EQ(chat().messages.size(), record->messages.size());
    EXPECT_EQ(chat().messages.last()->content, record->messages.last()->content);
    EXPECT_LT(bytesRead("/proc/thread-self/io") - mainThreadBefore, size / 4);
    EXPECT_LT(bytesRead("/proc/self/io") - processBefore, size + size / 2);
}

// The window's change check (on activation, after the watcher's event) comes
// while the unlock reads the file: the unlock ends, with the chat as read.
TEST_F(ChatSecretContentTest, AChangeCheckWhileUnlockingLetsTheUnlockEnd) {
    setUpSecret("secret");
    ASSERT_TRUE(pane->lockSecretContent());
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(url.toLocalFile()).constData(), times, 0), 0);
    QTest::keyClicks(lockScreen().passwordField(), "secret");
    QTest::keyClick(lockScreen().passwordField(), Qt::Key_Return);
    ASSERT_TRUE(pane->isUnlocking());
    pane->reloadIfFileChanged();
    ASSERT_TRUE(waitUntil([this] { return !pane->isUnlocking(); }));
    EXPECT_FALSE(pane->isLocked());
    EXPECT_EQ(chat().messages.size(), 2);
}

TEST_F(ChatSecretContentTest, TurningOffWritesThePlainChatBackAndNeedsThePasswordInMemory) {
    setUpSecret("secret");
    confirmTurnOff = false;
    toggleSecret(false);
    EXPECT_TRUE(pane->isSecretContent());

    confirmTurnOff = true;
    toggleSecret(false);
    EXPECT_FALSE(pane->isSecretContent());
    EXPECT_TRUE(onDisk().contains(Marker));
    const auto plain = readChat(url);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->messages.size(), 2);

    // Opened afresh (no password in memory) and unlocked: turning off works.
    setUpSecret("again");
    openChat(url);
    ASSERT_TRUE(pane->isLocked());
    typeIntoLockScreen("again");
    toggleSecret(false);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_FALSE(pane->isSecretContent());
}

// Another program writes the chat file right after Secret Content was turned
// on or off, before the pane takes note of what it wrote. The pane took the
// file at its path for its own version then, and its next save wrote over
// the other program's one; it records what the seal or the plain write put
// there, so that version is kept as a conflict copy.
TEST_F(ChatSecretContentTest, AWriteByAnotherProgramRightAfterTheToggleIsKeptByTheNextSave) {
    const auto conflictCopies = [&] {
        return QDir(folder.path()).entryList({QStringLiteral("*conflict*")}, QDir::Files);
    };
    for (const bool turnsOn : {true, false}) {
        SCOPED_TRACE(turnsOn ? "turned on" : "turned off");
        url = writeChat(turnsOn ? "On.llm" : "Off.llm", {{"user", "First"}, {"system", "One"}});
        openChat(url);
        if (!turnsOn)
            setUpSecret("secret");
        const QByteArray other = "written elsewhere: " + url.fileName().toUtf8();
        std::atomic<bool> wrote = false;
        std::optional<AfterEachRename> elsewhere;
        elsewhere.emplace(folder.path(), [&] {
            if (!wrote.exchange(true))
                replaceByRename(url.toLocalFile(), other);
        });
        if (turnsOn)
            setUpSecret("secret");
        else
            toggleSecret(false);
        elsewhere.reset();
        ASSERT_TRUE(wrote);
        ASSERT_EQ(pane->isSecretContent(), turnsOn);
        const qsizetype copiesBefore = conflictCopies().size();

        pane->deleteMessage(chat().messages.last());
        ASSERT_TRUE(waitUntil([&] { return conflictCopies().size() == copiesBefore + 1; }));
        const QStringList copies = conflictCopies();
        EXPECT_TRUE(std::ranges::any_of(copies, [&](const QString& name) {
            QFile copy(folder.filePath(name));
            return copy.open(QIODevice::ReadOnly) && copy.readAll() == other;
        }));
    }
}

// A seal that cannot be written says why and asks for the set-up again; the
// file stays plain and the chat goes on being saved to it.
TEST_F(ChatSecretContentTest, ASealThatFailsShowsWhyAndAsksAgain) {
    std::optional<LimitedFileSystem> readOnly;
    readOnly.emplace(folder.path(), LimitedFileSystem::Kind::readOnly);
    answers = {{"secret", "secret"}};
    toggleSecret(true);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(pane->isSecretContent());
    EXPECT_TRUE(pane->canToggleSecretContent());
    readOnly.reset();
    pane->deleteMessage(chat().messages.last());
    const auto plain = readChat(url);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->messages.size(), 1);
}

// A pane that went while its seal ran waited for the seal in its destructor
// and showed the failure from there, as though the chat were still on
// screen. The failure is told once the seal has ended, with the chat's name,
// and nothing is asked again; the file stays plain.
TEST_F(ChatSecretContentTest, ASealThatFailsAfterThePaneWentIsToldWithTheChatsName) {
    std::optional<LimitedFileSystem> readOnly;
    readOnly.emplace(folder.path(), LimitedFileSystem::Kind::readOnly);
    answers = {{"secret", "secret"}, {"again", "again"}};
    pane->setSecretContentEnabled(true);
    ASSERT_TRUE(pane->isTogglingSecretContent());
    pane.reset();
    EXPECT_TRUE(alerts.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().startsWith("Secret Content of “Secret.llm” was not changed."))
        << alerts.first().toStdString();
    EXPECT_EQ(answers.size(), 1u);
    readOnly.reset();
    EXPECT_TRUE(onDisk().contains(Marker));
}

TEST_F(ChatSecretContentTest, TheToggleIsUnavailableWhileLockedOrStreamingAndInTheNoteAssistant) {
    setUpSecret("secret");
    chat().messages.last()->loading = true;
    EXPECT_FALSE(pane->canToggleSecretContent());
    // The automatic lock during an answer ends the answer and locks next time.
    EXPECT_FALSE(pane->lockSecretContent());
    EXPECT_FALSE(chat().messages.last()->loading);
    EXPECT_TRUE(pane->canToggleSecretContent());
    EXPECT_TRUE(pane->lockSecretContent());
    EXPECT_FALSE(pane->canToggleSecretContent());

    ChatViewController assistant;
    assistant.view();
    assistant.setUpNoteAssistant();
    EXPECT_FALSE(assistant.canToggleSecretContent());
    EXPECT_TRUE(assistant.secretContentViewController()->view()->isHidden());
}

TEST_F(ChatSecretContentTest, ContentThatCannotBeOpenedStaysLockedAndIsNeverOverwritten) {
    // The right password for content that is not a chat record.
    const QUrl broken = QUrl::fromLocalFile(folder.filePath("Broken.llm"));
    {
        QFile file(broken.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a chat");
    }
    ASSERT_TRUE(SecretContentService().enableSecretContent(broken.toLocalFile(), "secret"));
    QFile sealed(broken.toLocalFile());
    ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
    const QByteArray before = sealed.readAll();
    sealed.close();
    openChat(broken);
    ASSERT_TRUE(pane->isLocked());
    typeIntoLockScreen("secret");
    EXPECT_TRUE(pane->isLocked());
    EXPECT_EQ(alerts, QStringList({"Unable to open this content."}));
    EXPECT_TRUE(lockScreen().passwordField()->text().isEmpty());
    // Neither the automatic lock nor a save writes the empty chat over it.
    EXPECT_FALSE(pane->lockSecretContent());
    pane->saveChat(chat());
    ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
    EXPECT_EQ(sealed.readAll(), before);
}

// Another program turns the secret chat plain: opening it again forgets the
// password remembered for it. An envelope that no longer decodes forgets
// nothing.
TEST_F(ChatSecretContentTest, AChatTurnedPlainElsewhereForgetsItsRememberedPassword) {
    const SecretPasswordMemory memory(nullptr,
                                      [] { return std::make_unique<AvailableBiometrics>(); });
    const auto rememberedId = [&](const QString& password) {
        setUpSecret(password);
        const auto state = SecretContentEnvelope::readSecretPayload(url.toLocalFile());
        const QString id = state && state->metadata ? state->metadata->id : QString();
        EXPECT_TRUE(memory.storePassword(password, id));
        return id;
    };

    const QString first = rememberedId("secret");
    {
        QFile plain(writeChat("Plain.llm", {{"user", "Plain again"}}).toLocalFile());
        QFile file(url.toLocalFile());
        ASSERT_TRUE(plain.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly));
        file.write(plain.readAll());
    }
    openChat(url);
    EXPECT_FALSE(pane->isLocked());
    EXPECT_EQ(memory.storedPassword(first), std::nullopt);

    const QString second = rememberedId("other");
    {
        QFile file(url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(SecretContentEnvelope::prefix.data()) + "damaged");
    }
    openChat(url);
    EXPECT_EQ(memory.storedPassword(second), "other");
}

} // namespace
} // namespace quillmar::test
