/*
 * Exercises the on-disk history that keeps assistant chats per note or folder, using real files in
 * a temporary folder. The store maps an item's path to a randomly named folder through map.json;
 * that folder holds one timestamped file per chat and an active.json naming the current one. Tests
 * go back and forth between calling the store and reading, damaging or replacing those files by
 * hand. Building a second store over the same root shows what survives a restart. Tests about
 * secret notes swap a process-wide service and must put the earlier one back.
 */
#include "assistant/ChatModel.h"
#include "assistant/NoteAssistantHistoryStore.h"
#include "storage/SecretContentAccess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar {
namespace {

using json = nlohmann::json;

// The history root is only named here, not created, so a test can tell whether the store wrote
// anything. Member order matters: store_ is initialised through makeStore(), which reads folder_,
// so folder_ must be declared first.
class NoteAssistantHistory : public ::testing::Test {
protected:
    QString root() const { return folder_.filePath(QStringLiteral("AssistantHistory")); }
    QUrl item(const QString& path) const { return QUrl::fromLocalFile(folder_.filePath(path)); }

    json readJSON(const QString& path) const {
        QFile file(path);
        // This must be an EXPECT, since GoogleTest's fatal assertions work only in functions
        // returning void. If the file can't be opened, parsing the empty text throws and the test
        // fails anyway.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return json::parse(file.readAll().toStdString());
    }
    // Gives an empty list when the root doesn't exist, so it can also be used to check that
    // nothing was written.
    QStringList folders() const {
        return QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // The single user message also supplies the title under which the store lists the chat.
    static std::shared_ptr<ChatModel> chatSaying(const QString& text) {
        auto chat = ChatModel::make();
        chat->messages.append(MessageModel::make(QStringLiteral("user"), text,
                                                 QStringLiteral("text"), QString(), true));
        return chat;
    }
    // The root is captured by value, so the store doesn't point back into the fixture. Each call
    // gives a store that knows only what is on disk.
    std::unique_ptr<NoteAssistantHistoryStore> makeStore() const {
        return std::make_unique<NoteAssistantHistoryStore>(
            [root = root()] { return std::optional(QUrl::fromLocalFile(root)); });
    }

    test::TemporaryFolder folder_;
    std::unique_ptr<NoteAssistantHistoryStore> store_ = makeStore();
};

// Neither listing, loading nor saving an empty chat may leave a trace. Otherwise merely looking at
// a note would create a folder and a map entry for it.
TEST_F(NoteAssistantHistory, AnItemWithoutHistoryWritesNothing) {
    EXPECT_TRUE(store_->entries(item("a.md")).isEmpty());
    EXPECT_TRUE(store_->loadActiveChat(item("a.md"))->messages.isEmpty());
    store_->saveActiveChat(*ChatModel::make(), item("a.md"));
    EXPECT_TRUE(folders().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(root()).filePath("map.json")));
}

TEST_F(NoteAssistantHistory, FirstSaveCreatesFolderTimestampedFileAndActiveRecord) {
    store_->saveActiveChat(*chatSaying("Hello"), item("a.md"));
    ASSERT_EQ(folders().size(), 1);
    const QString name = folders().first();
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
            .match(name)
            .hasMatch());
    // Compares the whole map, so an additional entry would fail too. Keys are full file paths and
    // values are folder names relative to the root.
    const json map = readJSON(QDir(root()).filePath("map.json"));
    EXPECT_EQ(map, json({{folder_.filePath("a.md").toStdString(), name.toStdString()}}));
    const QDir itemFolder(QDir(root()).filePath(name));
    const json active = readJSON(itemFolder.filePath("active.json"));
    const QString chatFile = QString::fromStdString(active["activeFile"].get<std::string>());
    // The name is a local-looking timestamp down to the millisecond, for instance
    // 2025-03-07_14-05-09-123.json.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d{3}\\.json$"))
                    .match(chatFile)
                    .hasMatch());
    EXPECT_EQ(readJSON(itemFolder.filePath(chatFile))["messages"][0]["content"], "Hello");

    // This is a different ChatModel object, yet it replaces the stored text. The store goes by the
    // item's active file, not by the identity of the chat, so a second chat file appears only
    // after startNewChat.
    store_->saveActiveChat(*chatSaying("Again"), item("a.md"));
    EXPECT_EQ(itemFolder.entryList(QDir::Files).size(), 2); // the chat and active.json
    EXPECT_EQ(store_->loadActiveChat(item("a.md"))->messages.first()->content,
              QStringLiteral("Again"));
    // A fresh store reads the same layout back.
    const auto entries = makeStore()->entries(item("a.md"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().title, QStringLiteral("Again"));
    EXPECT_TRUE(entries.first().isActive);
}

// Two calls in a row can share a timestamp, so the name alone must not decide; otherwise the
// second chat would take over the first one's file. Unlike saving an empty chat, starting a new
// one writes a file at once.
TEST_F(NoteAssistantHistory, NewChatsInOneMillisecondGetDistinctFiles) {
    store_->startNewChat(item("a.md"));
    store_->startNewChat(item("a.md"));
    const QDir itemFolder(QDir(root()).filePath(folders().first()));
    // The pattern matches names starting with a year and so leaves out active.json.
    const QStringList chats = itemFolder.entryList({QStringLiteral("20*.json")}, QDir::Files);
    EXPECT_EQ(chats.size(), 2);
}

TEST_F(NoteAssistantHistory, LegacyChatIsCopiedOnceAndBecomesActive) {
    // This save only serves to create the item's folder and its map entry. Its files are then
    // deleted, leaving the state of an item that has nothing but an old chat.json.
    store_->saveActiveChat(*chatSaying("x"), item("a.md"));
    const QDir itemFolder(QDir(root()).filePath(folders().first()));
    for (const QString& name : itemFolder.entryList(QDir::Files)) {
        QFile::remove(itemFolder.filePath(name));
    }
    const auto legacy = ChatModel::make();
    legacy->messages.append(MessageModel::make("user", "Old\nsecond line", "text", "", true));
    QFile file(itemFolder.filePath("chat.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(legacy->record().dump()));
    file.close();

    // Listing alone triggers the import. The title is the first line of the message, so
    // "Old\nsecond line" becomes "Old".
    auto entries = store_->entries(item("a.md"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().title, QStringLiteral("Old"));
    EXPECT_TRUE(entries.first().isActive);
    EXPECT_TRUE(QFile::exists(itemFolder.filePath("chat.json")));
    // chat.json is still there after the copy, so a second listing must notice that the import is
    // done and not add another entry.
    entries = store_->entries(item("a.md"));
    EXPECT_EQ(entries.size(), 1);
}

// Tries a path leading out of the folder, a reserved name, a wrong extension and a file that
// doesn't exist. Each time the stored chat must still load, and active.json must be rewritten so
// that the bad name doesn't remain.
TEST_F(NoteAssistantHistory, ActiveRecordNamingNoUsableFileFallsBackToTheNewest) {
    store_->saveActiveChat(*chatSaying("Kept"), item("a.md"));
    const QDir itemFolder(QDir(root()).filePath(folders().first()));
    for (const char* named : {"../x.json", "map.json", "note.txt", "missing.json"}) {
        QFile active(itemFolder.filePath("active.json"));
        ASSERT_TRUE(active.open(QIODevice::WriteOnly));
        active.write(QByteArray::fromStdString(json{{"activeFile", named}}.dump()));
        active.close();
        EXPECT_EQ(store_->loadActiveChat(item("a.md"))->messages.first()->content,
                  QStringLiteral("Kept"))
            << named;
        EXPECT_NE(readJSON(itemFolder.filePath("active.json"))["activeFile"], named);
    }
}

TEST_F(NoteAssistantHistory, DamagedChatFilesAreNeverWrittenOverNorMadeActive) {
    store_->saveActiveChat(*chatSaying("Good"), item("a.md"));
    const QDir itemFolder(QDir(root()).filePath(folders().first()));
    const std::string goodName = readJSON(itemFolder.filePath("active.json"))["activeFile"];
    // The name has the proper timestamp form, so the file is turned down for its content and not
    // for its name.
    QFile damaged(itemFolder.filePath("2020-01-01_00-00-00-000.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{ not json");
    damaged.close();

    EXPECT_EQ(store_->openChat(QStringLiteral("2020-01-01_00-00-00-000.json"), item("a.md")),
              nullptr);
    // A failed open must not have touched the record first, or the next load would start from the
    // damaged file.
    EXPECT_EQ(readJSON(itemFolder.filePath("active.json"))["activeFile"], goodName);

    // The active chat file is damaged behind the store's back: a save goes to a new file.
    QFile active(itemFolder.filePath(QString::fromStdString(goodName)));
    ASSERT_TRUE(active.open(QIODevice::WriteOnly));
    active.write("garbage");
    active.close();
    // Loading gives an empty chat instead of an error, which is why the following save must not
    // reuse that file: it would destroy text that might still be recovered.
    EXPECT_TRUE(store_->loadActiveChat(item("a.md"))->messages.isEmpty());
    store_->saveActiveChat(*chatSaying("New"), item("a.md"));
    QFile kept(itemFolder.filePath(QString::fromStdString(goodName)));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("garbage"));
    EXPECT_EQ(store_->loadActiveChat(item("a.md"))->messages.first()->content,
              QStringLiteral("New"));
}

// Moving changes only the keys in map.json. The folder names stay as they were, so no chat file
// has to be moved, and each new key must hold the value of its old one.
TEST_F(NoteAssistantHistory, MovesReKeyTheItemAndItsChildrenButNotSiblings) {
    // "Px/c.md" begins with the same letter as the moved folder but isn't inside it, which catches
    // a plain prefix comparison without the separator.
    for (const char* path : {"P", "P/a.md", "P/sub/b.md", "Px/c.md"}) {
        store_->saveActiveChat(*chatSaying(path), item(path));
    }
    const QString mapPath = QDir(root()).filePath("map.json");
    const json before = readJSON(mapPath);
    store_->moveHistory(item("P"), item("Q"));
    const json after = readJSON(mapPath);
    const auto key = [&](const char* path) { return folder_.filePath(path).toStdString(); };
    EXPECT_EQ(after[key("Q")], before[key("P")]);
    EXPECT_EQ(after[key("Q/a.md")], before[key("P/a.md")]);
    EXPECT_EQ(after[key("Q/sub/b.md")], before[key("P/sub/b.md")]);
    EXPECT_EQ(after[key("Px/c.md")], before[key("Px/c.md")]);
    EXPECT_FALSE(after.contains(key("P/a.md")));
    EXPECT_EQ(makeStore()->loadActiveChat(item("Q/a.md"))->messages.first()->content,
              QStringLiteral("P/a.md"));

    // With no map on disk, moving an item that has no history must not create one.
    QFile::remove(mapPath);
    store_->moveHistory(item("Nothing"), item("Else"));
    EXPECT_FALSE(QFile::exists(mapPath));
}

// Every file counts as secret.
class AllSecret final : public SecretContentAccess {
public:
    // Both flags are set for whatever path is asked about.
    std::optional<SecretPayloadState> readSecretPayload(const QString&) const override {
        return SecretPayloadState{true, true};
    }
    std::expected<void, FileError> writeContent(const QString&, const QString&,
                                                const QString&) const override {
        return {};
    }
};

// Saving and starting a new chat are separate ways to write, so both are tried. The root must stay
// without folders, even though startNewChat otherwise writes a file straight away.
TEST_F(NoteAssistantHistory, ChatsAboutSecretNotesAreNotStored) {
    folder_.write(QStringLiteral("secret.md"), "sealed");
    // The service is shared by the whole process. The earlier one is kept and put back before the
    // check, so later tests don't find every note secret.
    const auto previous = InstalledService<SecretContentAccess>::get();
    InstalledService<SecretContentAccess>::install(std::make_shared<AllSecret>());
    store_->saveActiveChat(*chatSaying("the secret text"), item("secret.md"));
    store_->startNewChat(item("secret.md"));
    InstalledService<SecretContentAccess>::install(previous);
    EXPECT_TRUE(folders().isEmpty());
}

// Only a board's main document is secret.
class SecretBoards final : public SecretContentAccess {
public:
    std::optional<SecretPayloadState> readSecretPayload(const QString& path) const override {
        // The board's folder path itself isn't reported as secret. The store has to ask about the
        // main.json inside it to find out.
        const bool secret = path.endsWith(u"/main.json");
        return SecretPayloadState{secret, secret};
    }
    std::expected<void, FileError> writeContent(const QString&, const QString&,
                                                const QString&) const override {
        return {};
    }
};

TEST_F(NoteAssistantHistory, RemovingAnItemsHistoryDeletesItsChatsAndThoseBelowIt) {
    // "B.kanban/inner.md" must go together with its board, while "Bx.md" only shares a first
    // letter and must stay.
    for (const char* path : {"note.md", "B.kanban", "B.kanban/inner.md", "Bx.md"}) {
        store_->saveActiveChat(*chatSaying(path), item(path));
    }
    const QString mapPath = QDir(root()).filePath("map.json");
    const auto key = [&](const char* path) { return folder_.filePath(path).toStdString(); };
    json map = readJSON(mapPath);
    // Remembers the folder name of the one item that should survive, as the names are random.
    const QString kept = QString::fromStdString(map[key("Bx.md")]);
    // A map entry naming a folder outside the store is dropped, never followed.
    folder_.write("outside/keep.txt", "keep");
    map[key("hostile.md")] = "../outside";
    folder_.write("AssistantHistory/map.json", QByteArray::fromStdString(map.dump()));
    // A new store makes sure the edited map is read from disk.
    store_ = makeStore();

    store_->removeHistory(item("note.md"));
    store_->removeHistory(item("B.kanban"));
    store_->removeHistory(item("hostile.md"));
    // Three folders are gone after removing two stored items, because the board took its inner
    // note along. The map must shrink to the same single entry, without the one that pointed
    // outside.
    EXPECT_EQ(folders(), QStringList{kept});
    EXPECT_EQ(readJSON(mapPath), (json{{key("Bx.md"), kept.toStdString()}}));
    EXPECT_EQ(folder_.read("outside/keep.txt"), "keep");
    EXPECT_TRUE(store_->loadActiveChat(item("note.md"))->messages.isEmpty());

    // A board whose main document is secret keeps no chats either.
    QDir().mkpath(folder_.filePath("B.kanban"));
    const auto previous = InstalledService<SecretContentAccess>::get();
    InstalledService<SecretContentAccess>::install(std::make_shared<SecretBoards>());
    store_->saveActiveChat(*chatSaying("the cards"), item("B.kanban"));
    InstalledService<SecretContentAccess>::install(previous);
    EXPECT_EQ(folders(), QStringList{kept});
}

TEST(NoteAssistantHistoryNames, ValidNamesAndCreationDates) {
    EXPECT_TRUE(NoteAssistantHistoryStore::isValidChatFileName("2025-03-07_14-05-09-123.json"));
    // These are the store's own record files, the old single-chat name, a name with a path in it
    // and a wrong extension.
    for (const char* name : {"active.json", "map.json", "chat.json", "a/b.json", "x.txt"}) {
        EXPECT_FALSE(NoteAssistantHistoryStore::isValidChatFileName(name)) << name;
    }
    // A trailing counter such as "-2" must not disturb the date: the milliseconds are 123, read
    // from their fixed place. A name too short to hold a timestamp gives no date.
    const auto date = NoteAssistantHistoryStore::creationDate("2025-03-07_14-05-09-123-2.json");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->time().msec(), 123);
    EXPECT_FALSE(NoteAssistantHistoryStore::creationDate("short.json"));
}

} // namespace
} // namespace quillmar
