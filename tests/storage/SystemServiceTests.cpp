/*
 * Runs SystemService against real temporary folders: creating, moving and removing items, saving
 * chats, and loading a root folder in the background. Much of the checking concerns what surrounds
 * a file operation, since pins, folded headers, folder expansion, the recent item, open chats and
 * history all refer to items by path and must follow a move or a removal. The other recurring rule
 * is that existing content survives, whether a name is already taken, a move is refused or a save
 * fails. Results that arrive later, such as pin edits and loaded folders, have to be waited for
 * before they are checked.
 */
#include "LibraryFixture.h"
#include "platform/core/UnprivilegedFileAccess.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/OpenChatRegistry.h"
#include "storage/SectionSettingsStore.h"
#include "storage/Settings.h"
#include "storage/SystemService.h"
#include "support/LimitedFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QThread>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;

std::shared_ptr<FolderModel> folderAt(const QString& path) {
    return FolderModel::create(QUrl::fromLocalFile(path), {}, false, false);
}

// Pin edits run in the background; these wait for them.
QStringList pinPaths(const QUrl& root) {
    // The edit fills this local by reference, so the wait has to come before the return: it makes
    // the list complete and keeps the reference valid. The pins themselves are left as they are.
    QStringList paths;
    SectionSettingsStore::update(root, [&](QList<SectionSettingsStore::Pin>& pins) {
        for (const auto& pin : pins) {
            paths.append(pin.path);
        }
    });
    SectionSettingsStore::waitForEdits();
    return paths;
}

void pin(const QUrl& root, const QString& path) {
    // Waiting here means a later move or removal finds the pin already stored.
    SectionSettingsStore::update(root, [&](QList<SectionSettingsStore::Pin>& pins) {
        SectionSettingsStore::setPinned(true, path, pins);
    });
    SectionSettingsStore::waitForEdits();
}

class SystemServiceTest : public test::LibraryFixture {};

TEST_F(SystemServiceTest, NewItemsTakeFreeUntitledNames) {
    const auto folder = folderAt(first.path());
    // A new file model reserves a name without writing anything, so asking twice gives the same
    // name and leaves no file behind.
    EXPECT_EQ(SystemService::newFileModel(*folder, "md")->url(), urlIn(first, "Untitled.md"));
    EXPECT_EQ(SystemService::newFileModel(*folder, "md")->url(), urlIn(first, "Untitled.md"));
    EXPECT_FALSE(QFile::exists(first.filePath("Untitled.md")));
    first.write("Untitled.md", "");
    first.write("Untitled.1.md", "");
    // Untitled.md and Untitled.1.md are taken, so the count goes on to 2. The spaces around the
    // extension are trimmed and do not reach the name.
    EXPECT_EQ(SystemService::newFileModel(*folder, " md ")->url(), urlIn(first, "Untitled.2.md"));

    // Unlike a new file model, this creates the folder at once, so the second call already finds
    // "Untitled" taken.
    EXPECT_EQ(SystemService::createFolder(*folder)->url(), urlIn(first, "Untitled"));
    const auto next = SystemService::createFolder(*folder);
    EXPECT_EQ(next->url(), urlIn(first, "Untitled.1"));
    EXPECT_TRUE(QFileInfo(first.filePath("Untitled.1")).isDir());
    EXPECT_FALSE(next->isRoot() || next->isLoaded());

    // A board is a folder with an extension; the number goes before that extension, and main.json
    // is written along with it.
    EXPECT_EQ(SystemService::createKanbanIn(*folder)->url(), urlIn(first, "Untitled.kanban"));
    EXPECT_EQ(SystemService::createKanbanIn(*folder)->url(), urlIn(first, "Untitled.1.kanban"));
    EXPECT_TRUE(QFile::exists(first.filePath("Untitled.1.kanban/main.json")));
}

TEST_F(SystemServiceTest, ANewNoteNeverReplacesAFileThatTookItsNameMeanwhile) {
    const auto folder = folderAt(first.path());
    // Both names are chosen while the folder is empty. The first save has to check them again,
    // because other files can appear in between.
    const auto note = SystemService::newFileModel(*folder, "md");
    const auto chat = SystemService::newFileModel(*folder, "llm");
    ASSERT_EQ(note->url(), urlIn(first, "Untitled.md"));
    // A sync tool puts files, and a dangling link, where the new ones go.
    first.write("Untitled.md", "synced");
    // QFile::exists follows links and reports false for a dangling one, so such a check alone
    // would take this name for free. The note must skip it and end up at Untitled.2.md.
    ASSERT_TRUE(QFile::link(first.filePath("nowhere"), first.filePath("Untitled.1.md")));
    first.write("Untitled.llm", "{\"synced\": true}");

    ASSERT_TRUE(note->save(QStringLiteral("mine")));
    EXPECT_EQ(note->url(), urlIn(first, "Untitled.2.md"));
    // The chat takes a different save path without text, and the same rule moves it from
    // Untitled.llm to Untitled.1.llm.
    ASSERT_TRUE(chat->save());
    EXPECT_EQ(chat->url(), urlIn(first, "Untitled.1.llm"));
    EXPECT_EQ(first.read("Untitled.md"), "synced");
    EXPECT_EQ(first.read("Untitled.llm"), "{\"synced\": true}");
    EXPECT_TRUE(QFileInfo(first.filePath("Untitled.1.md")).isSymLink());
    EXPECT_EQ(first.read("Untitled.2.md"), "mine");

    // Once on disk, the note is saved over itself as usual.
    ASSERT_TRUE(note->save(QStringLiteral("mine, later")));
    EXPECT_EQ(note->url(), urlIn(first, "Untitled.2.md"));
    EXPECT_EQ(first.read("Untitled.2.md"), "mine, later");
}

TEST_F(SystemServiceTest, MovesTakeFreeNamesAndNeverReplace) {
    first.write("Plan.md", "moved plan");
    first.write("Ideas/a.md", "");
    first.write("Board.kanban/main.json", "{}");
    second.write("Plan.md", "kept plan");
    second.write("Ideas/b.md", "");
    second.write("Board.kanban/main.json", "{}");
    const TreeItem destination = folderAt(second.path());

    EXPECT_EQ(SystemService::moveItem(first.filePath("Plan.md"), destination),
              urlIn(second, "Plan.1.md"));
    EXPECT_EQ(second.read("Plan.md"), "kept plan");
    EXPECT_EQ(second.read("Plan.1.md"), "moved plan");
    // A folder whose name is taken gets a number as well; it is not merged with the folder already
    // there.
    EXPECT_EQ(SystemService::moveItem(first.filePath("Ideas"), destination),
              urlIn(second, "Ideas.1"));
    EXPECT_EQ(SystemService::moveItem(first.filePath("Board.kanban"), destination),
              urlIn(second, "Board.1.kanban"));
    // The file is already in the destination, so its own name does not count as taken and it keeps
    // its URL. Plan.2.md would be wrong here.
    EXPECT_EQ(SystemService::moveItem(second.filePath("Plan.md"), destination),
              urlIn(second, "Plan.md"));
}

TEST_F(SystemServiceTest, RefusedMovesChangeNothing) {
    first.write("Outer/Inner/n.md", "");
    first.write("file.md", "");
    // Four moves that cannot work: a folder into its own subfolder, a folder into itself, a folder
    // onto a file, and a source that does not exist. The first would cut the tree off from its
    // parent.
    EXPECT_FALSE(
        SystemService::moveItem(first.filePath("Outer"), folderAt(first.filePath("Outer/Inner"))));
    EXPECT_FALSE(
        SystemService::moveItem(first.filePath("Outer"), folderAt(first.filePath("Outer"))));
    EXPECT_FALSE(SystemService::moveItem(first.filePath("Outer"),
                                         FileModel::create(urlIn(first, "file.md"))));
    EXPECT_FALSE(SystemService::moveItem(first.filePath("missing.md"), folderAt(second.path())));
    EXPECT_TRUE(QFile::exists(first.filePath("Outer/Inner/n.md")));
}

TEST_F(SystemServiceTest, MoveFromTmpfsCarriesEveryRecord) {
    // /dev/shm is normally a file system of its own, and a plain rename cannot cross file systems.
    // The move then has to copy the tree and delete the source.
    QTemporaryDir memory(QStringLiteral("/dev/shm/quillmar-test-XXXXXX"));
    ASSERT_TRUE(memory.isValid());
    const QString folder = memory.filePath("Notes");
    ASSERT_TRUE(QDir().mkpath(folder + "/Sub"));
    QFile note(folder + "/Sub/n.md");
    ASSERT_TRUE(note.open(QIODevice::WriteOnly) && note.write("on tmpfs") == 8);
    note.close();
    // Makes the temporary folder a source too, so the move goes from one source to another and the
    // pin has to change roots.
    SourceService::shared().sections().append(
        std::make_shared<SectionModel>("memory", "Memory", memory.path(), std::nullopt, true));

    const QUrl from = QUrl::fromLocalFile(folder);
    const QUrl to = urlIn(second, "Notes");
    // Each record below points inside the moved folder, not at the folder itself, so the move has
    // to rewrite paths by their leading part. Expansion, folded headers and the recent item use
    // absolute paths; the pin is relative to its source's root.
    FolderModel::setFolderExpansion({{folder + "/Sub", true}});
    ApplicationStateStore::setHeaderFolded(true, "h", folder + "/Sub/n.md");
    pin(QUrl::fromLocalFile(memory.path()), "Notes/Sub/n.md");
    (void)UserDefaults::standard()->setObject(QString(Settings::Key::recentItem),
                                              folder + "/Sub/n.md");
    const auto chat = std::make_shared<test::FakeChat>();
    // The chat is registered under a path with no file behind it, so its new URL has to come from
    // the registry and not from the files that were copied.
    OpenChatRegistry::registerChat(QUrl::fromLocalFile(folder + "/Sub/c.llm"), chat);

    ASSERT_EQ(SystemService::moveItem(folder, folderAt(second.path())), to);
    EXPECT_EQ(second.read("Notes/Sub/n.md"), "on tmpfs");
    EXPECT_FALSE(QFile::exists(folder));
    const QString moved = second.filePath("Notes/Sub/n.md");
    EXPECT_EQ(FolderModel::folderExpansion(),
              (QHash<QString, bool>{{second.filePath("Notes/Sub"), true}}));
    EXPECT_EQ(ApplicationStateStore::foldedHeaders(moved).size(), 1);
    // The relative path happens to be the same under both roots, so the pin has to appear in the
    // new one and also be gone from the old one.
    EXPECT_EQ(pinPaths(QUrl::fromLocalFile(second.path())), QStringList{"Notes/Sub/n.md"});
    EXPECT_TRUE(pinPaths(QUrl::fromLocalFile(memory.path())).isEmpty());
    EXPECT_EQ(UserDefaults::standard()->stringForKey(QString(Settings::Key::recentItem)), moved);
    EXPECT_EQ(chat->fileUrl(), QUrl::fromLocalFile(second.filePath("Notes/Sub/c.llm")));
    // History gets one entry for the folder as a whole, not one for each item inside it.
    ASSERT_EQ(history->moves.size(), 1);
    EXPECT_EQ(history->moves[0], std::make_pair(from, to));
}

TEST_F(SystemServiceTest, RemovingGoesToTheTrashAndClearsRecords) {
    first.write("Old/n.md", "trash me");
    pin(QUrl::fromLocalFile(first.path()), "Old/n.md");
    // This pin lies outside the removed folder and has to survive, which shows that records are
    // cleared by path and not wholesale.
    pin(QUrl::fromLocalFile(first.path()), "Kept.md");
    ApplicationStateStore::setHeaderFolded(true, "h", first.filePath("Old/n.md"));

    ASSERT_TRUE(SystemService::removeFile(urlIn(first, "Old")));
    EXPECT_FALSE(QFile::exists(first.filePath("Old")));
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QStringList trashed;
    // The trashed item is a folder, so its note lies a level down, as in files/Old/n.md. Searching
    // by content finds it even if the trash had to give the folder another name.
    QDirIterator entries(trash + "/files", QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        QFile file(entries.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == "trash me") {
            trashed.append(file.fileName());
        }
    }
    EXPECT_EQ(trashed.size(), 1);
    // The freedesktop record that lets the desktop restore it.
    const QString infoName = QFileInfo(trashed.value(0)).dir().dirName() + ".trashinfo";
    // The record is named after the trashed folder as found above: files/Old/n.md leads to
    // info/Old.trashinfo. Its Path entry holds the original location.
    QFile info(trash + "/info/" + infoName);
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains(("Path=" + first.filePath("Old")).toUtf8()));
    EXPECT_EQ(pinPaths(QUrl::fromLocalFile(first.path())), QStringList{"Kept.md"});
    EXPECT_TRUE(ApplicationStateStore::foldedHeaders(first.filePath("Old/n.md")).isEmpty());

    // Removing a file that is not on disk succeeds, and it still clears records left under that
    // path.
    ApplicationStateStore::setHeaderFolded(true, "h", first.filePath("never.md"));
    EXPECT_TRUE(SystemService::removeFile(urlIn(first, "never.md")));
    EXPECT_TRUE(ApplicationStateStore::foldedHeaders(first.filePath("never.md")).isEmpty());
}

TEST_F(SystemServiceTest, ChatsSaveAsPlainOrSecretAndNeverLoseContent) {
    const test::FakeChat chat(test::chatRecord("gpt"));
    const auto plain = FileModel::create(urlIn(first, "plain.llm"));
    // A password alone does not make this chat secret: the new file is written as readable JSON.
    // Comparing parsed values keeps key order and spacing out of the check.
    ASSERT_TRUE(SystemService::saveChat(chat, *plain, QStringLiteral("unused")));
    EXPECT_EQ(nlohmann::json::parse(first.read("plain.llm").toStdString()),
              test::chatRecord("gpt"));

    // The fake reads no metadata: a secret file it cannot decode is kept.
    first.write("secret.llm", "QuillmarSecretContent:v1:sealed");
    EXPECT_FALSE(SystemService::saveChat(chat, *FileModel::create(urlIn(first, "secret.llm")),
                                         QStringLiteral("pw")));
    EXPECT_EQ(first.read("secret.llm"), "QuillmarSecretContent:v1:sealed");

    first.write("kept.llm", "{\"keep\": 1}");
    // The byte \xff is not valid UTF-8, and nlohmann::json by default throws when asked to
    // serialize it. The failure has to come before kept.llm is touched.
    const test::FakeChat broken(nlohmann::json{{"model", "\xff"}});
    EXPECT_FALSE(SystemService::saveChat(broken, *FileModel::create(urlIn(first, "kept.llm")),
                                         std::nullopt));
    EXPECT_EQ(first.read("kept.llm"), "{\"keep\": 1}");
}

// A chat file in a folder the person may not write is written in place. An
// I/O error part way leaves it partly rewritten; the chat's next save writes
// it whole, as the bytes left are the chat's own, not another program's.
TEST_F(SystemServiceTest, AfterAChatSaveInPlaceFailsPartWayTheNextSaveWritesItWhole) {
    test::FakeChat chat(test::chatRecord("gpt"));
    const auto file = FileModel::create(urlIn(first, "shared/chat.llm"));
    ASSERT_TRUE(SystemService::ensureDirectory(urlIn(first, "shared")));
    ASSERT_TRUE(SystemService::saveChat(chat, *file, std::nullopt));
    const QString path = file->url().toLocalFile();
    const QByteArray shared = QFile::encodeName(first.filePath("shared"));
    // These modes set up the case for another user: 0755 lets that user reach the folder, 0666
    // lets them write the file, and 0555 stops them creating or renaming entries beside it.
    // Replacing the file through a temporary one is thereby ruled out.
    ASSERT_EQ(::chmod(QFile::encodeName(first.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    ASSERT_EQ(::chmod(shared.constData(), 0555), 0);
    // Changing the record makes the new text differ from the file, so a partial write leaves bytes
    // that match neither version.
    chat.record_["codexReasoningEffort"] = "high";
    {
        // The reduced rights last until the end of this block; the chmod after it needs the
        // original ones.
        test::UnprivilegedFileAccess unprivileged;
        if (!unprivileged.permissionsApply()) {
            GTEST_SKIP() << "running as root without CAP_SETUID: cannot make a folder read-only";
        }
        {
            // Past the first key, where the new text differs.
            const test::FailingWrite failing(path, first.read("shared/chat.llm").size() / 2);
            // The failure is limited to the inner block, so the next save meets a working file
            // system. hasFailed shows that the save got as far as the injected error and was not
            // refused earlier.
            EXPECT_FALSE(SystemService::saveChat(chat, *file, std::nullopt));
            EXPECT_TRUE(failing.hasFailed());
        }
        const auto again = SystemService::saveChat(chat, *file, std::nullopt);
        EXPECT_TRUE(again) << again.error().description.toStdString();
    }
    // Gives back write access, without which the folder's contents could not be deleted during
    // cleanup.
    ASSERT_EQ(::chmod(shared.constData(), 0755), 0);
    EXPECT_EQ(nlohmann::json::parse(first.read("shared/chat.llm").toStdString()), chat.record_);
    // Hidden files are listed too, so a leftover temporary file would show up here.
    EXPECT_EQ(QDir(first.filePath("shared")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"chat.llm"});
}

// Without the secret-content service nothing can seal a chat, so a chat
// saved with its password is refused rather than written as plain text.
TEST_F(SystemServiceTest, ASecretChatIsNeverWrittenPlainWhenItCannotBeSealed) {
    InstalledService<SecretContentAccess>::install(nullptr);
    first.write("secret.llm", "old");
    const test::FakeChat chat(test::chatRecord("gpt"));
    EXPECT_FALSE(SystemService::saveChat(chat, *FileModel::create(urlIn(first, "secret.llm")),
                                         QStringLiteral("pw")));
    // The old text must outlive the refusal, so the error has to come before the file is changed.
    EXPECT_EQ(first.read("secret.llm"), "old");
}

// Reports metadata for every secret file and records the sealed writes.
class MetadataSecretAccess : public test::FakeSecretAccess {
public:
    // The base class decides whether a file is secret; this adds the metadata flag to those alone.
    // Plain files and unreadable ones, with no state, pass through unchanged.
    std::optional<SecretPayloadState> readSecretPayload(const QString& path) const override {
        auto state = FakeSecretAccess::readSecretPayload(path);
        if (state && state->isSecretPayload) {
            state->metadataIsSecret = true;
        }
        return state;
    }
    // Reports success without touching the disk, so the file's bytes can show whether saveChat
    // wrote to it by another route.
    std::expected<void, FileError> writeContent(const QString& text, const QString&,
                                                const QString& password) const override {
        sealed.append({text, password});
        return {};
    }
    // Mutable because the overridden method that fills it is const.
    mutable QList<std::pair<QString, QString>> sealed;
};

TEST_F(SystemServiceTest, SecretChatsNeedTheirPassword) {
    const auto access = std::make_shared<MetadataSecretAccess>();
    InstalledService<SecretContentAccess>::install(access);
    first.write("secret.llm", "QuillmarSecretContent:v1:sealed");
    const auto file = FileModel::create(urlIn(first, "secret.llm"));
    const test::FakeChat chat(test::chatRecord("gpt"));

    // Without a password the save has to fail before it reaches writeContent, hence the empty
    // list.
    EXPECT_FALSE(SystemService::saveChat(chat, *file, std::nullopt));
    EXPECT_TRUE(access->sealed.isEmpty());
    ASSERT_TRUE(SystemService::saveChat(chat, *file, QStringLiteral("pw")));
    ASSERT_EQ(access->sealed.size(), 1);
    EXPECT_EQ(access->sealed[0].second, "pw");
    // What is handed over for sealing is the chat's complete JSON, so nothing is lost on the way
    // to the secret service.
    EXPECT_EQ(nlohmann::json::parse(access->sealed[0].first.toStdString()),
              test::chatRecord("gpt"));
    EXPECT_EQ(first.read("secret.llm"), "QuillmarSecretContent:v1:sealed");
}

TEST_F(SystemServiceTest, FoldersAndDates) {
    first.write("file", "x");
    // A file in the way is an error and keeps its content. Missing parents, by contrast, are
    // created, as a/b/c shows.
    EXPECT_FALSE(SystemService::ensureDirectory(urlIn(first, "file")));
    EXPECT_EQ(first.read("file"), "x");
    EXPECT_TRUE(SystemService::ensureDirectory(urlIn(first, "a/b/c")));
    EXPECT_TRUE(QFileInfo(first.filePath("a/b/c")).isDir());

    // Asking for the URL also creates the folder, so callers can write into it straight away.
    const auto data = SystemService::applicationSupportURL("Data");
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->toLocalFile().endsWith("/com.corvantis.Quillmar/Data"));
    EXPECT_TRUE(QFileInfo(data->toLocalFile()).isDir());

    // A missing file yields no date at all, which callers can tell apart from a real one.
    EXPECT_FALSE(SystemService::modificationDate(urlIn(first, "missing")));
    ASSERT_TRUE(FileModel::create(urlIn(first, "n.md"))->save(QStringLiteral("1")));
    // The keyword "struct" is needed because the function stat hides the type of the same name.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(first.filePath("n.md")).constData(), &status), 0);
    const auto date = SystemService::modificationDate(urlIn(first, "n.md"));
    ASSERT_TRUE(date);
    // Seconds and nanoseconds are compared separately with the file's own status, so a date
    // rounded to milliseconds would be noticed.
    EXPECT_EQ(date->seconds, status.st_mtim.tv_sec);
    EXPECT_EQ(date->nanoseconds, status.st_mtim.tv_nsec);
}

TEST_F(SystemServiceTest, RootFolderLoadsInTheBackgroundAndArrivesOnTheMainThread) {
    first.write("Legacy/meta.json",
                R"({"names": {"3F2504E0-4F89-11D3-9A0C-0305E82C3301.md": "N"}})");
    first.write("Legacy/3F2504E0-4F89-11D3-9A0C-0305E82C3301.md", "n");
    first.write("Open/x.md", "");
    FolderModel::setFolderExpansion({{first.filePath("Legacy/Open"), true}});
    const SectionModel section("s", "S", first.filePath("Legacy"), std::nullopt, true);
    // The callback writes to these locals by reference, so the test has to wait for it before
    // going on.
    std::shared_ptr<FolderModel> root;
    bool onMain = false;
    SystemService::loadRootFolderInBackground(section, [&](std::shared_ptr<FolderModel> loaded) {
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        root = std::move(loaded);
    });
    ASSERT_TRUE(test::waitUntil([&] { return root != nullptr; }));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(root->isRoot() && root->isLoaded());
    // Loading also converts the legacy layout: the title "N" in meta.json turns the UUID-named
    // note into N.md.
    EXPECT_TRUE(QFile::exists(first.filePath("Legacy/N.md")));

    // A null folder is the expected answer here, so it cannot also signal arrival; this flag does
    // that.
    bool called = false;
    // Starts out non-null, so the final check passes only if the callback really delivered null.
    std::shared_ptr<FolderModel> none = folderAt(first.path());
    // A regular file cannot have children, so the source path blocker/x can neither be opened nor
    // created.
    first.write("blocker", "");
    SystemService::loadRootFolder(
        SectionModel("b", "B", first.filePath("blocker/x"), std::nullopt, true),
        [&](std::shared_ptr<FolderModel> loaded) {
            called = true;
            none = std::move(loaded);
        });
    ASSERT_TRUE(test::waitUntil([&] { return called; }));
    EXPECT_FALSE(none);
}

} // namespace
} // namespace quillmar
