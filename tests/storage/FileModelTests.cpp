/*
 * Tests how file models load and save notes and chats on real files in a temporary folder, with a
 * fake codec and fake secret access installed as services. Loading decodes a record and binds the
 * chat through OpenChatRegistry, so that models of the same file share it; saving replaces the
 * file and posts a notification. Many tests make a fresh model for a file already in use, which
 * shows that the state belongs to the path and not to the model.
 */
#include "ChatFakes.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UnprivilegedFileAccess.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/OpenChatRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QObject>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace quillmar {
namespace {

using test::chatRecord;
using test::FakeChat;
using test::TemporaryFolder;

// Gives 0 when the file cannot be examined. A changed number for the same path means another file
// has taken its place.
ino_t inodeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// Counts the notifications of one name.
class NotificationCounter {
public:
    explicit NotificationCounter(QLatin1StringView name) {
        NotificationCenter::defaultCenter().addObserver(&owner_, QString(name),
                                                        [this](const Notification& notification) {
                                                            ++count;
                                                            last = notification.object;
                                                        });
    }
    int count = 0;
    QVariant last;

private:
    QObject owner_;
};

// Each test gets its own folder and fresh fakes. The services are shared by the whole process, so
// they are taken out again afterwards and cannot reach a later test.
class FileModelTest : public testing::Test {
protected:
    void SetUp() override {
        InstalledService<ChatDocumentCodec>::install(std::make_shared<test::FakeChatCodec>());
        InstalledService<SecretContentAccess>::install(std::make_shared<test::FakeSecretAccess>());
    }
    void TearDown() override {
        InstalledService<ChatDocumentCodec>::install(nullptr);
        InstalledService<SecretContentAccess>::install(nullptr);
    }

    std::shared_ptr<FileModel> fileAt(const QString& name) const {
        return FileModel::create(QUrl::fromLocalFile(folder.filePath(name)));
    }

    TemporaryFolder folder;
};

TEST_F(FileModelTest, LoadingMarkChangesPostOnce) {
    NotificationCounter changes(notifications::fileLoadingChanged);
    const auto file = fileAt("a.md");
    // Another spelling of the same path, so both models must share one loading mark.
    const auto twin = fileAt("./a.md");

    file->setLoading(false);
    // Clearing a mark that is not set changes nothing and posts nothing.
    EXPECT_EQ(changes.count, 0);
    file->setLoading(true);
    twin->setLoading(true);
    // The twin's call finds the mark already set, so the one notification is the first model's, as
    // the next check confirms.
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(changes.last.value<FileModel*>(), file.get());
    EXPECT_TRUE(FileModel::loadingPaths().contains(folder.filePath("a.md")));
    // The mark is not counted: set through both models, it goes with a single clearing from
    // either.
    twin->setLoading(false);
    EXPECT_EQ(changes.count, 2);
    EXPECT_FALSE(FileModel::loadingPaths().contains(folder.filePath("a.md")));
}

TEST_F(FileModelTest, LoadingMarkFromAnotherThreadArrivesOnTheMainThread) {
    NotificationCounter changes(notifications::fileLoadingChanged);
    const auto file = fileAt("b.md");
    std::thread([file] { file->setLoading(true); }).join();
    // The join guarantees that setLoading has returned, yet nothing is counted until the main
    // thread runs its events in waitUntil.
    EXPECT_EQ(changes.count, 0);
    ASSERT_TRUE(test::waitUntil([&] { return changes.count == 1; }));
    EXPECT_TRUE(FileModel::loadingPaths().contains(folder.filePath("b.md")));
    // The loading paths are kept outside the model, so the mark is cleared before the test ends.
    file->setLoading(false);
}

TEST_F(FileModelTest, SecretChatGivesADetachedEmptyChat) {
    // The fake secret access looks only at this prefix; what follows it need not be real sealed
    // content.
    folder.write("s.llm", "QuillmarSecretContent:v1:AAAA");
    const auto file = fileAt("s.llm");
    const auto chat = file->loadChatModel();
    ASSERT_TRUE(chat);
    EXPECT_EQ((*chat)->record(), nlohmann::json::object());
    // Without a URL, a binding or a registry entry, the empty chat stands apart from the sealed
    // file.
    EXPECT_FALSE((*chat)->fileUrl());
    EXPECT_FALSE(file->chatModel());
    EXPECT_FALSE(OpenChatRegistry::registeredChat(file->url()));
}

TEST_F(FileModelTest, ChatRecordIsDecodedBoundAndShared) {
    folder.write("c.llm", QByteArray::fromStdString(chatRecord("gpt").dump()));
    const auto first = fileAt("c.llm");
    const auto chat = first->loadChatModel();
    ASSERT_TRUE(chat);
    EXPECT_EQ((*chat)->record()["model"], "gpt");
    EXPECT_EQ((*chat)->fileUrl(), first->url());
    EXPECT_EQ(first->chatModel(), *chat);
    // Loading again returns the very same chat, compared by pointer; below, a second model for the
    // path gets it too instead of decoding its own copy.
    EXPECT_EQ(first->loadChatModel().value(), *chat);

    const auto second = fileAt("c.llm");
    EXPECT_EQ(second->loadChatModel().value(), *chat);
}

TEST_F(FileModelTest, EmptyChatFilesGiveNewBoundChats) {
    for (const char* content : {"", "  \n", "{}", "{ }\n"}) {
        // The hash gives each content its own file name, so no round finds the chat that an
        // earlier one registered.
        const QString name = QStringLiteral("empty-%1.llm").arg(qHash(QByteArray(content)));
        folder.write(name, content);
        const auto file = fileAt(name);
        const auto chat = file->loadChatModel();
        ASSERT_TRUE(chat) << content;
        EXPECT_EQ(file->chatModel(), *chat);
        EXPECT_EQ(OpenChatRegistry::registeredChat(file->url()), *chat);
    }
}

TEST_F(FileModelTest, ChatFileThatIsNoChatRecordFailsAndIsKept) {
    const struct {
        const char* name;
        // Each content fails differently: no JSON at all, JSON that is not an object, an object
        // with one of the seven required keys, and JSON cut short. An empty object is absent
        // because it counts as a new chat.
        QByteArray content;
    } cases[] = {{"text.llm", "hello"},
                 {"array.llm", "[]"},
                 {"partial.llm", R"({"model": "x"})"},
                 {"broken.llm", R"({"createdAt": )"}};
    for (const auto& row : cases) {
        folder.write(row.name, row.content);
        const auto file = fileAt(row.name);
        const auto chat = file->loadChatModel();
        ASSERT_FALSE(chat) << row.name;
        EXPECT_FALSE(chat.error().description.isEmpty());
        EXPECT_FALSE(file->chatModel());
        EXPECT_FALSE(OpenChatRegistry::registeredChat(file->url()));
        EXPECT_EQ(folder.read(row.name), row.content);
    }
}

TEST_F(FileModelTest, UnreadableChatFileFails) {
    // FF and FE never occur in UTF-8, so the file fails as text before its content matters.
    folder.write("latin1.llm", "\xff\xfe{}");
    EXPECT_FALSE(fileAt("latin1.llm")->loadChatModel());
    EXPECT_EQ(fileAt("missing.llm")->loadChatModel().error().code, ENOENT);

    // Without a codec even a file holding an empty object, which loads otherwise, must give an
    // error. TearDown installs null again, which does no harm.
    InstalledService<ChatDocumentCodec>::install(nullptr);
    folder.write("fine.llm", "{}");
    EXPECT_FALSE(fileAt("fine.llm")->loadChatModel());
}

TEST_F(FileModelTest, SavingNothingCreatesEmptyNotesAndChats) {
    NotificationCounter saves(notifications::searchableContentChanged);
    // Saving without content writes the empty document of the file's kind: no bytes for a note, an
    // empty JSON object for a chat.
    ASSERT_TRUE(fileAt("new.md")->save());
    EXPECT_EQ(folder.read("new.md"), "");
    ASSERT_TRUE(fileAt("new.llm")->save());
    EXPECT_EQ(nlohmann::json::parse(folder.read("new.llm").toStdString()),
              nlohmann::json::object());
    EXPECT_EQ(saves.count, 2);
    EXPECT_EQ(saves.last.toUrl(), QUrl::fromLocalFile(folder.filePath("new.llm")));
}

TEST_F(FileModelTest, OnlyNotesAndChatsAreSaved) {
    NotificationCounter saves(notifications::searchableContentChanged);
    // The suffix is compared with its case, so MD and LLM count as neither notes nor chats.
    for (const char* name : {"upper.MD", "plain.txt", "chat.LLM"}) {
        EXPECT_FALSE(fileAt(name)->save(QStringLiteral("text"))) << name;
        EXPECT_FALSE(QFile::exists(folder.filePath(name)));
    }
    EXPECT_EQ(saves.count, 0);
}

TEST_F(FileModelTest, PreviewFilesAreNeverWritten) {
    NotificationCounter saves(notifications::searchableContentChanged);
    folder.write("p.md", "original");
    const auto file = fileAt("p.md");
    file->setWillNotSave(true);
    // The save reports success although it writes nothing, so callers need not treat a preview as
    // a failure.
    EXPECT_TRUE(file->save(QStringLiteral("changed")));
    EXPECT_EQ(folder.read("p.md"), "original");
    EXPECT_EQ(saves.count, 0);
}

TEST_F(FileModelTest, NoteSaveReplacesTheFileWhole) {
    folder.write("n.md", "old text");
    const ino_t before = inodeOf(folder.filePath("n.md"));
    ASSERT_TRUE(fileAt("n.md")->save(QStringLiteral("neue Zeile ✓")));
    EXPECT_EQ(folder.read("n.md"), QStringLiteral("neue Zeile ✓").toUtf8());
    // A new inode shows that the text went to another file that took the name, and was not written
    // over the old one.
    EXPECT_NE(inodeOf(folder.filePath("n.md")), before);
    // Hidden files are listed too, so a temporary file left beside the note would show up here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"n.md"});
}

// A draft saved as a note (or any new note) takes a name that was free when
// it was picked; a file another program put there since keeps it.
TEST_F(FileModelTest, ANewNoteLeavesAFileThatTookItsNameAndTakesTheNextOne) {
    // createNew only picks the free name and leaves the disk alone, so another file can still take
    // Plan.md before the first save.
    const auto note =
        FileModel::createNew(QUrl::fromLocalFile(folder.path()), "Plan", QStringLiteral("md"));
    ASSERT_EQ(note->url().fileName(), "Plan.md");
    folder.write("Plan.md", "written elsewhere");

    ASSERT_TRUE(note->save(QStringLiteral("# Plan")));
    EXPECT_EQ(note->url().fileName(), "Plan.1.md");
    EXPECT_EQ(folder.read("Plan.md"), "written elsewhere");
    EXPECT_EQ(folder.read("Plan.1.md"), "# Plan");
    // Once on disk it is an ordinary note that saves in place.
    ASSERT_TRUE(note->save(QStringLiteral("# Plan\nmore")));
    EXPECT_EQ(folder.read("Plan.1.md"), "# Plan\nmore");
}

// One thread reads without pause while the main thread saves two texts of different length and
// letters in turn. A read that is empty, cut short or mixed equals neither text and counts as
// torn.
TEST_F(FileModelTest, ReaderNeverSeesAPartialNote) {
    const QString first(200000, u'a');
    const QString second(300000, u'b');
    folder.write("big.md", first.toUtf8());
    const auto file = fileAt("big.md");
    std::atomic<bool> done = false;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (!done) {
            const QByteArray seen = folder.read("big.md");
            if (seen != first.toUtf8() && seen != second.toUtf8()) {
                ++torn;
            }
        }
    });
    for (int round = 0; round < 40; ++round) {
        // The file starts with the first text, so round 0 writes the second and every round
        // changes the content.
        ASSERT_TRUE(file->save(round % 2 ? first : second));
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

// The folder is made read-only, not the note: replacing a file needs the right to create and
// rename entries in its folder. The rights are given back before the checks.
TEST_F(FileModelTest, FailedNoteSaveIsReportedAndKeepsTheOldFile) {
    NotificationCounter saves(notifications::searchableContentChanged);
    const QString path = folder.write("locked/n.md", "precious");
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder.filePath("locked")).constData(), 0555);
    // Declared outside the block so that it outlives the dropped privileges. It starts as a
    // success, so the check below passes only if the save itself failed.
    std::expected<void, FileError> result;
    {
        test::UnprivilegedFileAccess unprivileged;
        // Root ignores permission bits, so where its access cannot be dropped the save would
        // succeed and the test is skipped.
        if (!unprivileged.permissionsApply()) {
            GTEST_SKIP() << "cannot drop root's file access here";
        }
        result = FileModel::create(QUrl::fromLocalFile(path))->save(QStringLiteral("new"));
    }
    ::chmod(QFile::encodeName(folder.filePath("locked")).constData(), 0755);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, EACCES);
    EXPECT_EQ(folder.read("locked/n.md"), "precious");
    // The notification is posted for the failed save as well, so observers must not take it as
    // proof that new content is on disk.
    EXPECT_EQ(saves.count, 1);
}

TEST_F(FileModelTest, ChatSaveWritesThePrettyRecord) {
    const auto file = fileAt("c.llm");
    const FakeChat chat(chatRecord("gpt-5"));
    ASSERT_TRUE(file->save(chat));
    const QByteArray written = folder.read("c.llm");
    // A compact dump would be a single line; the line break shows that the record is indented.
    EXPECT_TRUE(written.contains('\n'));
    EXPECT_EQ(nlohmann::json::parse(written.toStdString()), chatRecord("gpt-5"));
}

TEST_F(FileModelTest, ContentThatCannotBeWrittenLeavesTheFile) {
    folder.write("c.llm", "{\"keep\": true}");
    folder.write("n.md", "note");
    // The JSON library accepts these bytes in a string but by default throws when it writes them
    // out, since they are not UTF-8. The save must turn that into an error before the file is
    // touched.
    const FakeChat invalidText(nlohmann::json{{"model", "\xff\xfe"}});
    const FakeChat notAnObject(nlohmann::json::array());

    EXPECT_FALSE(fileAt("c.llm")->save(invalidText));
    EXPECT_FALSE(fileAt("c.llm")->save(notAnObject));
    EXPECT_FALSE(fileAt("c.llm")->save(QStringLiteral("text for a chat")));
    // The kind of content must fit the suffix in both directions: text is refused for a chat, and
    // a chat for a note.
    EXPECT_FALSE(fileAt("n.md")->save(FakeChat(chatRecord("m"))));
    EXPECT_EQ(folder.read("c.llm"), "{\"keep\": true}");
    EXPECT_EQ(folder.read("n.md"), "note");
}

// Notes and chats are written by the same secret-aware writer as the chat
// view's saves: sealed content is never replaced by text in the clear, nor by
// an empty document.
TEST_F(FileModelTest, SecretFilesAreNotOverwrittenInTheClear) {
    folder.write("s.llm", "QuillmarSecretContent:v1:sealed");
    folder.write("s.md", "QuillmarSecretContent:v1:sealed");
    const auto chat = fileAt("s.llm");
    EXPECT_FALSE(chat->save(FakeChat(chatRecord("gpt"))));
    // A save without content is tried as well, because it would otherwise replace the sealed text
    // with the empty document.
    EXPECT_FALSE(chat->save());
    const auto note = fileAt("s.md");
    EXPECT_FALSE(note->save(QStringLiteral("plain text")));
    EXPECT_FALSE(note->save());
    EXPECT_EQ(folder.read("s.llm"), "QuillmarSecretContent:v1:sealed");
    EXPECT_EQ(folder.read("s.md"), "QuillmarSecretContent:v1:sealed");
}

TEST_F(FileModelTest, OpenChatsFollowTheirFolder) {
    const QUrl moved = QUrl::fromLocalFile(folder.filePath("Folder/a.llm"));
    // Folder2 begins with the same letters as Folder, so comparing plain prefixes would wrongly
    // move this chat too.
    const QUrl beside = QUrl::fromLocalFile(folder.filePath("Folder2/b.llm"));
    const auto movedChat = std::make_shared<FakeChat>();
    const auto besideChat = std::make_shared<FakeChat>();
    OpenChatRegistry::registerChat(moved, movedChat);
    OpenChatRegistry::registerChat(beside, besideChat);

    const QUrl from = QUrl::fromLocalFile(folder.filePath("Folder"));
    const QUrl to = QUrl::fromLocalFile(folder.filePath("Archive/Folder"));
    OpenChatRegistry::relocateOpenChats(from, to);

    const QUrl arrived = QUrl::fromLocalFile(folder.filePath("Archive/Folder/a.llm"));
    EXPECT_EQ(movedChat->fileUrl(), arrived);
    ASSERT_EQ(movedChat->moves.size(), 1);
    // The chat is told of the folder's move, not of its own file's, so it can work out the new
    // place of anything else below that folder.
    EXPECT_EQ(movedChat->moves[0], std::make_pair(from, to));
    EXPECT_EQ(OpenChatRegistry::registeredChat(arrived), movedChat);
    EXPECT_FALSE(OpenChatRegistry::registeredChat(moved));
    EXPECT_EQ(OpenChatRegistry::registeredChat(beside), besideChat);
    EXPECT_TRUE(besideChat->moves.isEmpty());
}

} // namespace
} // namespace quillmar
