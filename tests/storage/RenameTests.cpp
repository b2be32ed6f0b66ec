/*
 * Renames real files and folders through FileModel and FolderModel and checks the resulting URL,
 * what is on disk and the "SourceListUpdated" notification. The fixture makes items in its first
 * library folder; the observer records each notification and can take a snapshot while it is being
 * delivered. That snapshot is how two tests prove the order of steps: records kept by path must
 * already carry the new path when the rename is announced. Tests of refused or failed renames
 * expect no notification at all.
 */
#include "LibraryFixture.h"
#include "platform/core/NotificationCenter.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/Notifications.h"
#include "storage/OpenChatRegistry.h"
#include "storage/SectionSettingsStore.h"
#include "storage/Settings.h"

#include <QDir>
#include <QObject>
#include <future>

namespace quillmar {
namespace {

// The "SourceListUpdated" notifications, with a snapshot taken at each.
class SourceListObserver {
public:
    explicit SourceListObserver(std::function<QStringList()> snapshot = {})
        : snapshot_(std::move(snapshot)) {
        NotificationCenter::defaultCenter().addObserver(&owner_,
                                                        QString(notifications::sourceListUpdated),
                                                        [this](const Notification& notification) {
                                                            received.append(notification);
                                                            // received and snapshots share their indexes when a
                                                            // snapshot function is given; without one, snapshots
                                                            // stays empty.
                                                            if (snapshot_) {
                                                                snapshots.append(snapshot_());
                                                            }
                                                        });
    }
    QList<Notification> received;
    QList<QStringList> snapshots;

private:
    QObject owner_;
    std::function<QStringList()> snapshot_;
};

class Rename : public test::LibraryFixture {
protected:
    // The file holds its own original name, so a test can tell after a rename which file is where:
    // "Idea.1.md" holds "idea.md" below.
    std::shared_ptr<FileModel> file(const QString& name) {
        first.write(name, name.toUtf8());
        return FileModel::create(urlIn(first, name));
    }
    std::shared_ptr<FolderModel> folder(const QString& name) {
        // mkpath also succeeds on a folder that is already there, so this can wrap one that a test
        // has filled before. EXPECT is used because ASSERT cannot leave a function that returns a
        // value.
        EXPECT_TRUE(QDir().mkpath(first.filePath(name)));
        return FolderModel::create(urlIn(first, name), {}, false, false);
    }
    QString nameOf(const QUrl& url) const {
        return QDir(first.path()).relativeFilePath(url.toLocalFile());
    }
};

TEST_F(Rename, SameNameOnlyAnnounces) {
    const auto plan = file("Plan.md");
    // Trimmed and given back the extension, each of these is the present name "Plan.md", so
    // nothing moves: the notification has no user info, unlike the one for a move.
    for (const char* name : {"Plan.md", "Plan", " Plan "}) {
        SourceListObserver observer;
        plan->rename(name);
        EXPECT_EQ(nameOf(plan->url()), "Plan.md");
        ASSERT_EQ(observer.received.size(), 1) << name;
        EXPECT_TRUE(observer.received[0].userInfo.isEmpty());
        EXPECT_EQ(observer.received[0].object.value<FileModel*>(), plan.get());
    }
}

TEST_F(Rename, FilesTakeFreeNamesAndKeepTheirExtension) {
    first.write("Note.md", "other");
    const auto old = file("Old.md");
    old->rename("Note");
    EXPECT_EQ(nameOf(old->url()), "Note.1.md");
    const auto older = file("Older.md");
    // A typed ".md" is not doubled. "Note.md" and "Note.1.md" are taken by now, so the next free
    // number is 2.
    older->rename("Note.md");
    EXPECT_EQ(nameOf(older->url()), "Note.2.md");

    const auto blank = file("blank.txt");
    blank->rename("   ");
    EXPECT_EQ(nameOf(blank->url()), "Untitled.txt");

    // Without an extension the number goes at the end: "Info" is taken, so "README" becomes
    // "Info.1".
    first.write("Info", "taken");
    const auto readme = file("README");
    readme->rename("Info");
    EXPECT_EQ(nameOf(readme->url()), "Info.1");
    EXPECT_EQ(first.read("Info"), "taken");
}

TEST_F(Rename, NamesThatWouldHideTheItemAreRefusedWithAMessage) {
    const auto note = file("note.md");
    const auto work = folder("🚀.Work");
    const auto board = folder("Board.kanban");
    SourceListObserver observer;
    for (const char* name : {".hidden", " .hidden", ".hidden.md", "..x"}) {
        const auto renamed = note->rename(name);
        ASSERT_FALSE(renamed) << name;
        EXPECT_TRUE(renamed.error().contains(u'.')) << renamed.error().toStdString();
    }
    // Without its emoji "🚀.Work" would be left as ".Work", which is hidden.
    EXPECT_FALSE(work->setEmoji(std::nullopt));
    EXPECT_FALSE(board->rename(".tasks"));
    EXPECT_EQ(nameOf(note->url()), "note.md");
    EXPECT_EQ(nameOf(work->url()), "🚀.Work");
    EXPECT_EQ(nameOf(board->url()), "Board.kanban");
    EXPECT_TRUE(observer.received.isEmpty());
    EXPECT_TRUE(QDir(first.path())
                    .entryList({".*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());

    ASSERT_TRUE(note->rename("Hidden no more"));
    EXPECT_EQ(nameOf(note->url()), "Hidden no more.md");
}

TEST_F(Rename, CaseOnlyRenamesNeverReplaceAnotherFile) {
    const auto lower = file("note.md");
    SourceListObserver observer;
    lower->rename("Note");
    EXPECT_EQ(nameOf(lower->url()), "Note.md");
    ASSERT_EQ(observer.received.size(), 1);
    EXPECT_EQ(observer.received[0].userInfo,
              fileMovedUserInfo(urlIn(first, "note.md"), urlIn(first, "Note.md")));

    // On a case-sensitive file system "idea.md" and "Idea.md" are two files.
    first.write("Idea.md", "capital");
    // This half needs a case-sensitive file system: elsewhere this write would replace the content
    // of "Idea.md". The wanted name belongs to a different file, so a number is added instead.
    const auto idea = file("idea.md");
    idea->rename("Idea");
    EXPECT_EQ(nameOf(idea->url()), "Idea.1.md");
    EXPECT_EQ(first.read("Idea.md"), "capital");
    EXPECT_EQ(first.read("Idea.1.md"), "idea.md");
}

TEST_F(Rename, FoldersKeepTheirEmojiAndBoardsTheirExtension) {
    const auto work = folder("📁 Work");
    work->rename("Home");
    // The kept emoji is joined to the new name without the old space. A name that brings its own
    // emoji, as in the next step, replaces the old one and keeps the space typed.
    EXPECT_EQ(nameOf(work->url()), "📁Home");
    work->rename("🚀 Launch");
    EXPECT_EQ(nameOf(work->url()), "🚀 Launch");
    work->setEmoji(std::nullopt);
    EXPECT_EQ(nameOf(work->url()), "Launch");
    work->setEmoji(QStringLiteral("📁"));
    EXPECT_EQ(nameOf(work->url()), "📁Launch");

    const auto board = folder("Board.kanban");
    board->rename("Tasks");
    EXPECT_EQ(nameOf(board->url()), "Tasks.kanban");
    board->rename("Plans.kanban");
    EXPECT_EQ(nameOf(board->url()), "Plans.kanban");
    const auto upper = folder("Board.KANBAN");
    // "Tasks.kanban" is free again since the first board moved on to "Plans.kanban", so no number
    // is added; the extension comes out in lower case.
    upper->rename("Tasks");
    EXPECT_EQ(nameOf(upper->url()), "Tasks.kanban");

    const auto root = FolderModel::create(QUrl::fromLocalFile(first.path()), {}, true, false);
    SourceListObserver observer;
    // The root of a source keeps its name: both calls leave the URL as it was and announce
    // nothing.
    root->rename("Other");
    root->setEmoji(QStringLiteral("📁"));
    EXPECT_EQ(root->url(), QUrl::fromLocalFile(first.path()));
    EXPECT_TRUE(observer.received.isEmpty());
}

TEST_F(Rename, FolderRenameCarriesEveryRecordBeforeAnnouncing) {
    first.write("Work/Sub/n.md", "");
    first.write("Work/c.llm", "{}");
    const QString oldSub = first.filePath("Work/Sub");
    const QString oldNote = first.filePath("Work/Sub/n.md");
    const QString newNote = first.filePath("Jobs/Sub/n.md");
    FolderModel::setFolderExpansion({{oldSub, true}});
    // Written out now so that the restart at the end has a stored expansion to read back, which
    // must by then name the new path.
    FolderModel::persistExpansionState();
    ApplicationStateStore::setHeaderFolded(true, "h", oldNote);
    SectionSettingsStore::update(QUrl::fromLocalFile(first.path()),
                                 [](QList<SectionSettingsStore::Pin>& pins) {
                                     SectionSettingsStore::setPinned(true, "Work/Sub/n.md", pins);
                                 });
    (void)UserDefaults::standard()->setObject(QString(Settings::Key::recentItem), oldNote);
    const auto chatFile = FileModel::create(urlIn(first, "Work/c.llm"));
    const auto chat = std::static_pointer_cast<test::FakeChat>(chatFile->loadChatModel().value());
    QStringList events;
    chat->events = &events;
    history->events = &events;

    // Runs inside the announcement, so it sees what other receivers would find if they looked up
    // the new paths at that moment.
    SourceListObserver observer([&] {
        events.append("SourceListUpdated");
        QStringList seen;
        seen << QString::number(FolderModel::folderExpansion().contains(first.filePath("Jobs/Sub")))
             << QString::number(ApplicationStateStore::foldedHeaders(newNote).size())
             << UserDefaults::standard()
                    ->stringForKey(QString(Settings::Key::recentItem))
                    .value_or("")
             << QString::number(chat->moves.size()) << QString::number(history->moves.size())
             << chat->fileUrl().value_or(QUrl()).toLocalFile();
        // get() blocks this thread until the callback has set the pins, which also keeps the
        // promise alive for it. A callback that needed this thread's event loop would hang here.
        std::promise<QList<SectionSettingsStore::PinnedItem>> pins;
        SectionSettingsStore::pinnedItems(
            QUrl::fromLocalFile(first.path()),
            [&](const QList<SectionSettingsStore::PinnedItem>& items) { pins.set_value(items); });
        for (const auto& item : pins.get_future().get()) {
            seen << item.url.toLocalFile();
        }
        return seen;
    });
    const auto work = FolderModel::create(urlIn(first, "Work"), {}, false, false);
    // Loaded first, so that isLoaded() being false below shows that the rename dropped the loaded
    // state.
    work->load();
    work->rename("Jobs");

    ASSERT_EQ(observer.received.size(), 1);
    EXPECT_EQ(observer.received[0].userInfo,
              fileMovedUserInfo(urlIn(first, "Work"), urlIn(first, "Jobs")));
    // In the order of the snapshot: the subfolder is expanded, one header is folded, the recent
    // item is the moved note, the chat and the history were each told of one move, then the chat's
    // new file and the one pin.
    EXPECT_EQ(observer.snapshots[0],
              (QStringList{"1", "1", newNote, "1", "1", first.filePath("Jobs/c.llm"), newNote}));
    EXPECT_EQ(work->url(), urlIn(first, "Jobs"));
    EXPECT_FALSE(work->isLoaded());
    EXPECT_EQ(history->moves[0], std::make_pair(urlIn(first, "Work"), urlIn(first, "Jobs")));
    EXPECT_EQ(OpenChatRegistry::registeredChat(urlIn(first, "Jobs/c.llm")), chat);

    // And after a restart the subfolder is still expanded.
    test::IsolatedState::restart();
    EXPECT_TRUE(FolderModel::folderExpansion().contains(first.filePath("Jobs/Sub")));
    EXPECT_EQ(ApplicationStateStore::foldedHeaders(newNote).size(), 1);
}

// A chat's title renames its file while the chat answers a second question.
// The model bound to the open chat took its new URL while the records were
// carried, so the rename was announced without the move (and the sidebar
// opened the chat as a file just made); the loading mark of its row stayed
// on the old name, which the next new chat takes. The move is announced,
// and the marks move first, with a renamed file and with a renamed folder's
// files.
TEST_F(Rename, AChatRenamedWhileItAnswersAnnouncesTheMoveAndCarriesItsMark) {
    first.write("Untitled.llm", "{}");
    first.write("Work/c.llm", "{}");
    const auto chatFile = FileModel::create(urlIn(first, "Untitled.llm"));
    const auto chat = std::static_pointer_cast<test::FakeChat>(chatFile->loadChatModel().value());
    chat->boundFile = chatFile;
    const auto inFolder = FileModel::create(urlIn(first, "Work/c.llm"));
    chatFile->setLoading(true);
    inFolder->setLoading(true);
    const auto marks = [this] {
        QStringList names;
        for (const QString& path : FileModel::loadingPaths()) {
            names.append(nameOf(QUrl::fromLocalFile(path)));
        }
        names.sort();
        return names;
    };
    SourceListObserver observer(marks);

    chatFile->rename("Herbs for soup");
    folder("Work")->rename("Jobs");
    chatFile->setLoading(false);
    // A new model at the new path clears the mark, so marks belong to paths and not to model
    // objects. A mark left on "Work/c.llm" would still be listed at the end.
    FileModel::create(urlIn(first, "Jobs/c.llm"))->setLoading(false);

    ASSERT_EQ(observer.received.size(), 2);
    EXPECT_EQ(observer.received[0].userInfo,
              fileMovedUserInfo(urlIn(first, "Untitled.llm"), urlIn(first, "Herbs for soup.llm")));
    EXPECT_EQ(chatFile->url(), urlIn(first, "Herbs for soup.llm"));
    // The first announcement finds "Work/c.llm" unchanged, as the folder is renamed after it; the
    // second finds both marks under new names.
    EXPECT_EQ(observer.snapshots, (QList<QStringList>{{"Herbs for soup.llm", "Work/c.llm"},
                                                      {"Herbs for soup.llm", "Jobs/c.llm"}}));
    EXPECT_TRUE(FileModel::loadingPaths().isEmpty());
}

TEST_F(Rename, FailedRenameChangesNothing) {
    // No file is written for this model, so the rename has nothing to move on disk and fails; the
    // model must keep its URL.
    const auto gone = FileModel::create(urlIn(first, "gone.md"));
    SourceListObserver observer;
    gone->rename("Other");
    EXPECT_EQ(gone->url(), urlIn(first, "gone.md"));
    EXPECT_TRUE(observer.received.isEmpty());
    EXPECT_TRUE(history->moves.isEmpty());
}

} // namespace
} // namespace quillmar
