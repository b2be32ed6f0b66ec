#include "IsolatedState.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "storage/KeptPinChanges.h"
#include "storage/Notifications.h"
#include "storage/SectionSettingsStore.h"
#include "support/FolderLockTimeout.h"
#include "support/HeldFolderLock.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace quillmar {
namespace {

using SettingsStore = SectionSettingsStore;
using test::FolderLockTimeout;
using test::HeldFolderLock;
using test::TemporaryFolder;
using json = nlohmann::json;

QUrl urlIn(const TemporaryFolder& folder, const QString& name) {
    return QUrl::fromLocalFile(folder.filePath(name));
}

json settingsOf(const TemporaryFolder& folder) {
    return json::parse(folder.read(".quillmar.json").toStdString());
}

QStringList pinPaths(const json& settings) {
    QStringList paths;
    for (const auto& pin : settings["pinned"]) {
        paths.append(QString::fromStdString(pin["path"].get<std::string>()));
    }
    return paths;
}

// Edits run in the background; these return once the edit has ended.
void edit(const QUrl& root, const std::function<void(QList<SettingsStore::Pin>&)>& change) {
    SettingsStore::update(root, change);
    SettingsStore::waitForEdits();
}

// Asks for the pins of the source at root; returns at once.
std::future<QList<SettingsStore::PinnedItem>> askForPinnedItems(const QUrl& root) {
    auto pins = std::make_shared<std::promise<QList<SettingsStore::PinnedItem>>>();
    SettingsStore::pinnedItems(
        root, [pins](const QList<SettingsStore::PinnedItem>& items) { pins->set_value(items); });
    return pins->get_future();
}

// Waits for the pins asked for; none, and a failure, when they do not come
// within the hang guard.
QList<SettingsStore::PinnedItem> pinsOnceRead(std::future<QList<SettingsStore::PinnedItem>> read) {
    if (read.wait_for(std::chrono::milliseconds(test::hangGuardMs)) != std::future_status::ready) {
        ADD_FAILURE() << "the pins were not read";
        return {};
    }
    return read.get();
}

// Reads the pins of the source at root and waits for them.
QList<SettingsStore::PinnedItem> pinnedItemsOf(const QUrl& root) {
    return pinsOnceRead(askForPinnedItems(root));
}

QList<QUrl> urlsOf(const QList<SettingsStore::PinnedItem>& items) {
    QList<QUrl> urls;
    for (const auto& item : items) {
        urls.append(item.url);
    }
    return urls;
}

// Asks to pin or unpin an item without waiting for it.
void askToSetPinned(bool pinned, const TemporaryFolder& folder, const QString& path) {
    SettingsStore::update(QUrl::fromLocalFile(folder.path()),
                          [pinned, path](QList<SettingsStore::Pin>& pins) {
                              SettingsStore::setPinned(pinned, path, pins);
                          });
}

void pin(const TemporaryFolder& folder, const QString& path) {
    askToSetPinned(true, folder, path);
    SettingsStore::waitForEdits();
}

// Renames an item of the source on disk and carries its pins, as the sidebar
// does; returns at once.
void renameItem(const TemporaryFolder& source, const QString& from, const QString& to) {
    ASSERT_TRUE(QFile::rename(source.filePath(from), source.filePath(to)));
    SettingsStore::moveItem(urlIn(source, from), urlIn(source, to),
                            {QUrl::fromLocalFile(source.path())});
}

// Makes the notes Ideas.md and Other.md and pins them in that order.
void pinTwoNotes(const TemporaryFolder& source) {
    for (const char* name : {"Ideas.md", "Other.md"}) {
        source.write(name, "");
        pin(source, name);
    }
}

// Lets go of the source's lock and waits until the kept pin changes are
// written, the source then pinning paths, and kept no longer.
void releaseAndWaitForPins(HeldFolderLock& holder, const TemporaryFolder& source,
                           const QStringList& paths) {
    holder.release();
    ASSERT_TRUE(test::waitUntil([&] { return pinPaths(settingsOf(source)) == paths; }));
    SettingsStore::waitForEdits();
    EXPECT_TRUE(KeptPinChanges::all().isEmpty());
}

QList<QUrl> pinnedUrlsOf(const TemporaryFolder& source) {
    return urlsOf(pinnedItemsOf(QUrl::fromLocalFile(source.path())));
}

// Counts the times a file of the folder is put in place (created or renamed
// to its name) from now on.
class FilePlacements {
public:
    FilePlacements(const QString& folder, QByteArray name)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
        , name_(std::move(name)) {
        EXPECT_GE(::inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                                      IN_CREATE | IN_MOVED_TO),
                  0);
    }
    ~FilePlacements() { ::close(fd_); }
    FilePlacements(const FilePlacements&) = delete;
    FilePlacements& operator=(const FilePlacements&) = delete;

    int count() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t length; (length = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                count_ += event->len > 0 && name_ == event->name ? 1 : 0;
                offset += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return count_;
    }

private:
    int fd_;
    QByteArray name_;
    int count_ = 0;
};

TEST(SectionSettingsStore, FirstPinCreatesTheFileAndRepeatsWriteNothing) {
    TemporaryFolder source;
    const QUrl root = QUrl::fromLocalFile(source.path());
    edit(root,
         [](QList<SettingsStore::Pin>& pins) { SettingsStore::setPinned(false, "a.md", pins); });
    EXPECT_FALSE(QFile::exists(source.filePath(".quillmar.json")));

    pin(source, "a.md");
    const json settings = settingsOf(source);
    EXPECT_EQ(settings.size(), 1u);
    EXPECT_EQ(pinPaths(settings), QStringList{"a.md"});
    const std::string date = settings["pinned"][0]["pinned_at"];
    EXPECT_EQ(date.size(), 24u) << date; // 2025-01-31T08:05:09.120Z

    struct stat before {};
    ::stat(QFile::encodeName(source.filePath(".quillmar.json")).constData(), &before);
    pin(source, "a.md");
    edit(root,
         [](QList<SettingsStore::Pin>& pins) { SettingsStore::setPinned(false, "b.md", pins); });
    struct stat after {};
    ::stat(QFile::encodeName(source.filePath(".quillmar.json")).constData(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(settingsOf(source)["pinned"][0]["pinned_at"], date);
}

TEST(SectionSettingsStore, MalformedAndEscapingPinsAreSkippedAndForeignKeysKept) {
    TemporaryFolder source;
    source.write("a.md", "");
    source.write("Work/b.md", "");
    source.write(".quillmar.json", R"({
        "theme": {"accent": "blue"},
        "pinned": [
            {"path": "a.md"},
            {"path": "a.md", "pinned_at": "yesterday"},
            {"path": ""},
            {"pinned_at": "2025-01-31T08:05:09.120Z"},
            {"path": "/etc/passwd"},
            {"path": "../outside.md"},
            {"path": "Work/./b.md"},
            {"path": "Work//b.md"},
            {"path": "Work/b.md", "pinned_at": "2025-01-31T08:05:09Z"},
            {"path": "gone.md", "pinned_at": "2025-01-31T08:05:09.120+01:00"}
        ]})");

    const auto items = pinnedItemsOf(QUrl::fromLocalFile(source.path()));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].url, urlIn(source, "a.md"));
    EXPECT_EQ(items[0].pinnedAt.date(), QDate(1, 1, 1));
    EXPECT_EQ(items[1].url, urlIn(source, "Work/b.md"));
    EXPECT_EQ(items[1].pinnedAt, QDateTime::fromString("2025-01-31T08:05:09Z", Qt::ISODate));

    pin(source, "c.md");
    const json settings = settingsOf(source);
    EXPECT_EQ(settings["theme"], json({{"accent", "blue"}}));
    EXPECT_EQ(pinPaths(settings), (QStringList{"a.md", "Work/b.md", "gone.md", "c.md"}));
    EXPECT_EQ(settings["pinned"][2]["pinned_at"], "2025-01-31T07:05:09.120Z");
}

// A file that holds no settings is kept beside the new one at the first
// change of the pins, and the window is told once; a change that changes
// nothing leaves it in place.
TEST(SectionSettingsStore, UnparsableFilesAreKeptAsideForANewOne) {
    const QByteArray deep = QByteArray(20000, '[') + QByteArray(20000, ']');
    const struct {
        const char* name;
        QByteArray content;
    } unparsable[] = {
        {"not JSON", "{ broken"},
        {"not an object", R"(["a.md"])"},
        {"NUL and junk after the object", QByteArray("{\"theme\": 1}\0junk", 17)},
        {"nested past the limit", R"({"theme": )" + deep + "}"},
    };
    QObject observer;
    QList<QVariantMap> keptAside;
    NotificationCenter::defaultCenter().addObserver(
        &observer, QString(notifications::sourceSettingsFileKeptAside),
        [&](const Notification& notification) { keptAside.append(notification.userInfo); });
    for (const auto& row : unparsable) {
        SCOPED_TRACE(row.name);
        keptAside.clear();
        TemporaryFolder source;
        source.write("a.md", "");
        source.write(".quillmar.json", row.content);
        EXPECT_TRUE(pinnedItemsOf(QUrl::fromLocalFile(source.path())).isEmpty());
        edit(QUrl::fromLocalFile(source.path()), [](QList<SettingsStore::Pin>& pins) {
            SettingsStore::setPinned(false, "a.md", pins);
        });
        EXPECT_EQ(source.read(".quillmar.json"), row.content);

        pin(source, "a.md");
        pin(source, "b.md");
        EXPECT_EQ(pinPaths(settingsOf(source)), (QStringList{"a.md", "b.md"}));
        EXPECT_EQ(source.read(".quillmar.json.unreadable"), row.content);
        EXPECT_FALSE(QFileInfo::exists(source.filePath(".quillmar.json.unreadable.1")));
        ASSERT_TRUE(test::waitUntil([&] { return !keptAside.isEmpty(); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(keptAside.size(), 1);
        EXPECT_EQ(keptAside[0].value("path"), source.filePath(".quillmar.json"));
        EXPECT_EQ(keptAside[0].value("keptPath"), source.filePath(".quillmar.json.unreadable"));
    }

    // A name taken by an earlier kept file is not replaced.
    keptAside.clear();
    TemporaryFolder source;
    source.write(".quillmar.json", "{ second");
    source.write(".quillmar.json.unreadable", "{ first");
    pin(source, "a.md");
    EXPECT_EQ(source.read(".quillmar.json.unreadable"), "{ first");
    EXPECT_EQ(source.read(".quillmar.json.unreadable.1"), "{ second");
    EXPECT_EQ(pinPaths(settingsOf(source)), QStringList{"a.md"});
    ASSERT_TRUE(test::waitUntil([&] { return !keptAside.isEmpty(); }));
    EXPECT_EQ(keptAside[0].value("keptPath"), source.filePath(".quillmar.json.unreadable.1"));
}

TEST(SectionSettingsStore, UnreadableOrSpecialFilesAreNeverReplaced) {
    // A folder, a FIFO (whose open would wait for a writer) and a device
    // (endless bytes) in the file's place are read as nothing and left there;
    // later pin operations still run.
    TemporaryFolder folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath(".quillmar.json")));
    TemporaryFolder fifo;
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo.filePath(".quillmar.json")).constData(), 0600), 0);
    TemporaryFolder device;
    ASSERT_TRUE(QFile::link("/dev/zero", device.filePath(".quillmar.json")));
    for (const TemporaryFolder* source : {&folder, &fifo, &device}) {
        source->write("a.md", "");
        EXPECT_TRUE(pinnedItemsOf(QUrl::fromLocalFile(source->path())).isEmpty());
        pin(*source, "a.md");
        pin(*source, "a.md");
    }
    EXPECT_TRUE(QFileInfo(folder.filePath(".quillmar.json")).isDir());
    EXPECT_EQ(QFileInfo(fifo.filePath(".quillmar.json")).isFile(), false);
    EXPECT_EQ(QFileInfo(device.filePath(".quillmar.json")).symLinkTarget(), "/dev/zero");
}

TEST(SectionSettingsStore, RenameInOneSourceKeepsDatesAndPlaces) {
    TemporaryFolder source;
    for (const char* path : {"Workshop.md", "Work", "Other.md", "Work/Ideas.md"}) {
        pin(source, path);
    }
    const json before = settingsOf(source);
    const QList<QUrl> roots{QUrl::fromLocalFile(source.path())};
    SettingsStore::moveItem(urlIn(source, "Work"), urlIn(source, "Jobs"), roots);
    SettingsStore::waitForEdits();

    const json after = settingsOf(source);
    EXPECT_EQ(pinPaths(after), (QStringList{"Workshop.md", "Jobs", "Other.md", "Jobs/Ideas.md"}));
    for (int index = 0; index < 4; ++index) {
        EXPECT_EQ(after["pinned"][index]["pinned_at"], before["pinned"][index]["pinned_at"]);
    }
}

TEST(SectionSettingsStore, PinsMoveBetweenSourcesAndDropOutsideThem) {
    TemporaryFolder first;
    TemporaryFolder second;
    TemporaryFolder outside;
    first.write(".quillmar.json", R"({"first": 1})");
    second.write(".quillmar.json", R"({"second": 2, "pinned": [
        {"path": "Ideas.md", "pinned_at": "2020-01-01T00:00:00.000Z"},
        {"path": "Keep.md", "pinned_at": "2020-01-01T00:00:00.000Z"}]})");
    pin(first, "Work/Ideas.md");
    pin(first, "Stay.md");
    const json ideaDate = settingsOf(first)["pinned"][0]["pinned_at"];
    const QList<QUrl> roots{QUrl::fromLocalFile(first.path()), QUrl::fromLocalFile(second.path())};

    SettingsStore::moveItem(urlIn(first, "Work/Ideas.md"), urlIn(second, "Ideas.md"), roots);
    SettingsStore::waitForEdits();
    EXPECT_EQ(pinPaths(settingsOf(first)), QStringList{"Stay.md"});
    EXPECT_EQ(settingsOf(first)["first"], 1);
    const json arrived = settingsOf(second);
    EXPECT_EQ(pinPaths(arrived), (QStringList{"Keep.md", "Ideas.md"}));
    EXPECT_EQ(arrived["pinned"][1]["pinned_at"], ideaDate);
    EXPECT_EQ(arrived["second"], 2);

    SettingsStore::moveItem(urlIn(second, "Keep.md"), urlIn(outside, "Keep.md"), roots);
    SettingsStore::waitForEdits();
    EXPECT_EQ(pinPaths(settingsOf(second)), QStringList{"Ideas.md"});
    SettingsStore::removeItem(urlIn(second, "Ideas.md"), roots);
    SettingsStore::waitForEdits();
    EXPECT_TRUE(pinPaths(settingsOf(second)).isEmpty());
}

TEST(SectionSettingsStore, RootsAndRelativePaths) {
    const QList<QUrl> roots{QUrl::fromLocalFile("/s/outer"), QUrl::fromLocalFile("/s/outer/inner"),
                            QUrl::fromLocalFile("/s/out")};
    EXPECT_EQ(SettingsStore::rootUrl(QUrl::fromLocalFile("/s/outer/inner/x.md"), roots), roots[1]);
    EXPECT_EQ(SettingsStore::rootUrl(QUrl::fromLocalFile("/s/outer/x.md"), roots), roots[0]);
    EXPECT_EQ(SettingsStore::rootUrl(QUrl::fromLocalFile("/s/outer"), roots), roots[0]);
    EXPECT_FALSE(SettingsStore::rootUrl(QUrl::fromLocalFile("/s/outside/x.md"), roots));
    EXPECT_EQ(SettingsStore::relativePath(QUrl::fromLocalFile("/s/out/./a/b.md"), roots[2]),
              "a/b.md");
    EXPECT_EQ(SettingsStore::relativePath(QUrl::fromLocalFile("/s/out"), roots[2]), "");
    EXPECT_FALSE(SettingsStore::relativePath(QUrl::fromLocalFile("/s/outer/a.md"), roots[2]));
}

// A folder lock that another program keeps is waited for a bounded time:
// then an edit is kept for later, with a line in the log and a notice for the
// window, and a read goes on, with the edit made on what it read.
TEST(SectionSettingsStore, AFolderLockHeldElsewhereIsWaitedForABoundedTime) {
    const test::IsolatedState state;
    TemporaryFolder source;
    source.write("note.md", "x");
    source.write("other.md", "x");
    pin(source, "note.md");
    // Why the edits of this source (and no other) were not saved.
    QObject observer;
    QStringList notSaved;
    NotificationCenter::defaultCenter().addObserver(
        &observer, QString(notifications::sourceSettingsNotSaved),
        [&](const Notification& notification) {
            if (notification.userInfo.value("path") == source.filePath(".quillmar.json")) {
                notSaved.append(notification.userInfo.value("reason").toString());
            }
        });
    HeldFolderLock holder(source.path());
    {
        const FolderLockTimeout timeout(std::chrono::milliseconds(100));
        testing::internal::CaptureStdout();
        pin(source, "other.md");
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("Kept the pin changes of " +
                              source.filePath(".quillmar.json").toStdString() +
                              " until the lock of the source folder is free"),
                  std::string::npos)
            << output;
        EXPECT_EQ(pinPaths(settingsOf(source)), QStringList{"note.md"});
        EXPECT_EQ(pinnedUrlsOf(source),
                  (QList<QUrl>{urlIn(source, "note.md"), urlIn(source, "other.md")}));
    }
    ASSERT_TRUE(test::waitUntil([&] { return !notSaved.isEmpty(); }));
    EXPECT_EQ(notSaved, QStringList{"Another program holds the lock of the source folder. The "
                                    "change is kept and saved once the lock is free."});

    holder.release();
    pin(source, "other.md");
    EXPECT_EQ(pinPaths(settingsOf(source)), (QStringList{"note.md", "other.md"}));
}

// Another copy keeps one source's folder locked. The edit of that source
// waits in the background: neither its caller, nor the edits and reads of
// another source, nor a read of the locked one (which has the edit) are
// held up by it. Once the lock is free the edit is saved.
TEST(SectionSettingsStore, AnEditWaitingForAFolderLockHoldsUpNothingElse) {
    TemporaryFolder locked;
    TemporaryFolder other;
    locked.write("a.md", "");
    other.write("b.md", "");
    const QUrl lockedRoot = QUrl::fromLocalFile(locked.path());
    const QUrl otherRoot = QUrl::fromLocalFile(other.path());
    // Far longer than the steps below take, also on a loaded machine.
    const FolderLockTimeout timeout(std::chrono::minutes(1));
    HeldFolderLock holder(locked.path());

    SettingsStore::update(lockedRoot, [](QList<SettingsStore::Pin>& pins) {
        SettingsStore::setPinned(true, "a.md", pins);
    });
    std::promise<QList<SettingsStore::PinnedItem>> lockedPins;
    SettingsStore::pinnedItems(lockedRoot, [&](const QList<SettingsStore::PinnedItem>& items) {
        lockedPins.set_value(items);
    });
    std::future<QList<SettingsStore::PinnedItem>> read = lockedPins.get_future();
    SettingsStore::update(otherRoot, [](QList<SettingsStore::Pin>& pins) {
        SettingsStore::setPinned(true, "b.md", pins);
    });
    const auto otherPins = pinnedItemsOf(otherRoot);
    ASSERT_EQ(otherPins.size(), 1);
    EXPECT_EQ(otherPins[0].url, urlIn(other, "b.md"));
    const QList<SettingsStore::PinnedItem> readPins = read.get();
    ASSERT_EQ(readPins.size(), 1);
    EXPECT_EQ(readPins[0].url, urlIn(locked, "a.md"));
    EXPECT_FALSE(QFile::exists(locked.filePath(".quillmar.json")));

    holder.release();
    SettingsStore::waitForEdits();
    EXPECT_EQ(pinPaths(settingsOf(locked)), QStringList{"a.md"});
}

// Another program keeps the folder locked for good. Edits that change
// nothing there (pinning the pinned, unpinning the unpinned, moving or
// removing items without pins) end without waiting for it.
TEST(SectionSettingsStore, EditsThatChangeNothingTakeNoLock) {
    TemporaryFolder source;
    TemporaryFolder other;
    source.write(".quillmar.json",
                 R"({"pinned": [{"path": "a.md", "pinned_at": "2025-01-31T08:05:09.120Z"}]})");
    const QByteArray before = source.read(".quillmar.json");
    const QUrl root = QUrl::fromLocalFile(source.path());
    const QList<QUrl> roots{root, QUrl::fromLocalFile(other.path())};
    // Past the hang guard: an edit that waited for the lock would hang.
    const FolderLockTimeout timeout(std::chrono::hours(1));
    HeldFolderLock holder(source.path());

    SettingsStore::update(root, [](QList<SettingsStore::Pin>& pins) {
        SettingsStore::setPinned(true, "a.md", pins);
    });
    SettingsStore::update(root, [](QList<SettingsStore::Pin>& pins) {
        SettingsStore::setPinned(false, "b.md", pins);
    });
    SettingsStore::moveItem(urlIn(source, "b.md"), urlIn(source, "c.md"), roots);
    SettingsStore::moveItem(urlIn(source, "Work"), urlIn(other, "Work"), roots);
    SettingsStore::removeItem(urlIn(source, "Gone"), roots);
    std::atomic<bool> ended = false;
    std::thread waiter([&] {
        SettingsStore::waitForEdits();
        ended = true;
    });
    const bool endedWhileLocked = test::waitUntil([&] { return ended.load(); });
    holder.release();
    waiter.join();
    EXPECT_TRUE(endedWhileLocked);
    EXPECT_EQ(source.read(".quillmar.json"), before);
    EXPECT_FALSE(QFileInfo::exists(other.filePath(".quillmar.json")));
}

// Edits asked for while one waits for the folder lock are written with it,
// in the order asked for, under the same lock: one write for them all.
TEST(SectionSettingsStore, EditsAskedForDuringALockWaitAreWrittenWithIt) {
    TemporaryFolder source;
    const QUrl root = QUrl::fromLocalFile(source.path());
    const FolderLockTimeout timeout(std::chrono::hours(1));
    HeldFolderLock holder(source.path());
    QStringList expected;
    for (int index = 0; index < 20; ++index) {
        const QString path = QString("note-%1.md").arg(index);
        SettingsStore::update(root, [path](QList<SettingsStore::Pin>& pins) {
            SettingsStore::setPinned(true, path, pins);
        });
        expected.append(index == 3 ? "renamed.md" : path);
    }
    SettingsStore::moveItem(urlIn(source, "note-3.md"), urlIn(source, "renamed.md"), {root});
    FilePlacements writes(source.path(), ".quillmar.json");

    holder.release();
    SettingsStore::waitForEdits();
    EXPECT_EQ(pinPaths(settingsOf(source)), expected);
    EXPECT_EQ(writes.count(), 1);
}

// Another program keeps a source's folder locked while the application
// quits. The quit waits for it a bounded time however many edits wait (each
// would wait far past the hang guard on its own); what is still unwritten is
// logged and kept, pins arriving in an unlocked source are written, and the
// next start writes the kept edits once the lock is free, over what the
// other program changed meanwhile.
TEST(SectionSettingsStore, EditsHeldUpAtTheQuitAreWrittenAtTheNextStart) {
    const test::IsolatedState state;
    TemporaryFolder locked;
    TemporaryFolder other;
    locked.write(".quillmar.json", R"({"theme": 1, "pinned": [
        {"path": "Work/Ideas.md", "pinned_at": "2020-01-01T00:00:00.000Z"},
        {"path": "Old.md", "pinned_at": "2021-01-01T00:00:00.000Z"}]})");
    const QByteArray before = locked.read(".quillmar.json");
    const QUrl root = QUrl::fromLocalFile(locked.path());
    const QList<QUrl> roots{root, QUrl::fromLocalFile(other.path())};
    const FolderLockTimeout timeout(std::chrono::hours(1));
    HeldFolderLock holder(locked.path());
    // The items are there: kept pins of gone items are left out.
    locked.write("Jobs/Ideas.md", "");
    QStringList added;
    for (int index = 0; index < 40; ++index) {
        const QString path = QString("note-%1.md").arg(index);
        locked.write(path, "");
        SettingsStore::update(root, [path](QList<SettingsStore::Pin>& pins) {
            SettingsStore::setPinned(true, path, pins);
        });
        added.append(path);
    }
    SettingsStore::moveItem(urlIn(locked, "Work"), urlIn(locked, "Jobs"), roots);
    SettingsStore::moveItem(urlIn(locked, "Old.md"), urlIn(other, "Old.md"), roots);

    const test::StandardOutputCapture output;
    SettingsStore::waitForEdits(std::chrono::milliseconds(200));
    EXPECT_EQ(locked.read(".quillmar.json"), before);
    EXPECT_EQ(pinPaths(settingsOf(other)), QStringList{"Old.md"});
    EXPECT_TRUE(output.text().contains("Kept the pin changes of " +
                                       QFile::encodeName(locked.filePath(".quillmar.json"))))
        << output.text().toStdString();

    // The next start finds the source's drive away: the changes wait for a
    // start that finds it.
    holder.release();
    const QString away = locked.path() + "-away";
    ASSERT_TRUE(QDir().rename(locked.path(), away));
    SettingsStore::resumeKeptEdits();
    SettingsStore::waitForEdits();
    EXPECT_FALSE(QFileInfo::exists(locked.path()));
    ASSERT_TRUE(QDir().rename(away, locked.path()));

    // Meanwhile another copy pins an item of its own.
    json theirs = settingsOf(locked);
    theirs["pinned"].push_back({{"path", "theirs.md"}, {"pinned_at", "2022-01-01T00:00:00.000Z"}});
    locked.write(".quillmar.json", QByteArray::fromStdString(theirs.dump()));
    SettingsStore::resumeKeptEdits();
    SettingsStore::waitForEdits();
    const json after = settingsOf(locked);
    EXPECT_EQ(pinPaths(after), QStringList({"theirs.md", "Jobs/Ideas.md"}) + added);
    EXPECT_EQ(after["pinned"][1]["pinned_at"], "2020-01-01T00:00:00.000Z");
    EXPECT_EQ(after["theme"], 1);
    EXPECT_TRUE(output.text().contains("Writing the pin changes kept at the last quit"));

    // Written once: the next start has nothing left to write.
    locked.write(".quillmar.json", "{}");
    SettingsStore::resumeKeptEdits();
    SettingsStore::waitForEdits();
    EXPECT_EQ(locked.read(".quillmar.json"), "{}");
}

// Another program keeps the folder's lock while the person renames a pinned
// note, then renames it again and unpins another note. Each change waits
// past the time-out and is kept: the pins read meanwhile have it, the later
// changes run on top of it, and once the lock is free they are written while
// the application runs, the latest action winning.
TEST(SectionSettingsStore, PinChangesHeldUpByAFolderLockAreWrittenOnceItIsFree) {
    const test::IsolatedState state;
    TemporaryFolder source;
    pinTwoNotes(source);
    const QByteArray before = source.read(".quillmar.json");
    const json ideasDate = settingsOf(source)["pinned"][0]["pinned_at"];
    const FolderLockTimeout timeout(std::chrono::milliseconds(100), std::chrono::milliseconds(10));
    HeldFolderLock holder(source.path());

    renameItem(source, "Ideas.md", "Plans.md");
    SettingsStore::waitForEdits();
    ASSERT_EQ(pinnedUrlsOf(source),
              (QList<QUrl>{urlIn(source, "Plans.md"), urlIn(source, "Other.md")}));
    renameItem(source, "Plans.md", "Final.md");
    askToSetPinned(false, source, "Other.md");
    SettingsStore::waitForEdits();
    EXPECT_EQ(source.read(".quillmar.json"), before);
    EXPECT_EQ(pinnedUrlsOf(source), QList<QUrl>{urlIn(source, "Final.md")});

    releaseAndWaitForPins(holder, source, {"Final.md"});
    EXPECT_EQ(settingsOf(source)["pinned"][0]["pinned_at"], ideasDate);
}

// A pin change kept at the quit while another program holds the lock, which
// it still holds at the next start: the start's try waits past the time-out
// and keeps the change, the pins read have it, an unpin the person makes
// then runs on top of it, and both are written once the lock is free.
TEST(SectionSettingsStore, APinChangeKeptAtTheQuitOutlastsAStartWhileTheLockIsHeld) {
    const test::IsolatedState state;
    TemporaryFolder source;
    pinTwoNotes(source);
    const QByteArray before = source.read(".quillmar.json");
    HeldFolderLock holder(source.path());
    {
        // Only the quit ends the wait.
        const FolderLockTimeout timeout(std::chrono::hours(1));
        renameItem(source, "Ideas.md", "Plans.md");
        SettingsStore::waitForEdits(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(KeptPinChanges::all().size(), 1);

    const FolderLockTimeout timeout(std::chrono::milliseconds(100), std::chrono::milliseconds(10));
    SettingsStore::resumeKeptEdits();
    SettingsStore::waitForEdits();
    EXPECT_EQ(source.read(".quillmar.json"), before);
    ASSERT_EQ(KeptPinChanges::all().size(), 1);
    EXPECT_EQ(pinnedUrlsOf(source),
              (QList<QUrl>{urlIn(source, "Plans.md"), urlIn(source, "Other.md")}));
    askToSetPinned(false, source, "Other.md");
    SettingsStore::waitForEdits();

    releaseAndWaitForPins(holder, source, {"Plans.md"});
}

// Another program keeps the folder's lock for long while the person renames
// a pinned note and unpins the other. A read waiting for the lock gives way
// to those changes, and it and the reads asked for while they wait for the
// lock have them at once; so do the reads once the quit has kept them, and
// those while the next start's try waits. The changes are written once the
// lock is free.
TEST(SectionSettingsStore, PinsReadWhileChangesWaitForAHeldFolderLockHaveThemAtOnce) {
    const test::IsolatedState state;
    TemporaryFolder source;
    pinTwoNotes(source);
    const QByteArray before = source.read(".quillmar.json");
    HeldFolderLock holder(source.path());
    // Only the quit and the release end a wait.
    const FolderLockTimeout timeout(std::chrono::hours(1), std::chrono::hours(1));
    const QList<QUrl> changed{urlIn(source, "Plans.md")};

    auto waiting = askForPinnedItems(QUrl::fromLocalFile(source.path()));
    renameItem(source, "Ideas.md", "Plans.md");
    askToSetPinned(false, source, "Other.md");
    EXPECT_EQ(pinnedUrlsOf(source), changed);
    // The waiting read gave way to the rename; the unpin asked right after it
    // may come in time for its answer or not.
    const QList<QUrl> answered = urlsOf(pinsOnceRead(std::move(waiting)));
    EXPECT_TRUE(answered.contains(urlIn(source, "Plans.md")));
    EXPECT_FALSE(answered.contains(urlIn(source, "Ideas.md")));

    SettingsStore::waitForEdits(std::chrono::milliseconds(200));
    ASSERT_EQ(KeptPinChanges::all().size(), 1);
    EXPECT_EQ(pinnedUrlsOf(source), changed);

    SettingsStore::resumeKeptEdits();
    EXPECT_EQ(pinnedUrlsOf(source), changed);
    EXPECT_EQ(source.read(".quillmar.json"), before);
    releaseAndWaitForPins(holder, source, {"Plans.md"});
}

// Pin changes kept at the quit while another program held the locks, of
// notes that another program deletes before the next start: the pins of the
// gone notes are dropped from them, and a change left with nothing to do is
// dropped whole, so that no source pins a path that names nothing; the rest
// is written.
TEST(SectionSettingsStore, KeptPinChangesDropThePinsOfNotesThatAreGone) {
    const test::IsolatedState state;
    TemporaryFolder first;
    TemporaryFolder second;
    for (const char* name : {"Ideas.md", "Kept.md", "Doomed.md"}) {
        first.write(name, "");
    }
    second.write("Stay.md", "");
    second.write("Doomed.md", "");
    pin(first, "Ideas.md");
    pin(second, "Stay.md");
    const QByteArray secondBefore = second.read(".quillmar.json");
    {
        const FolderLockTimeout timeout(std::chrono::hours(1));
        HeldFolderLock firstHolder(first.path());
        HeldFolderLock secondHolder(second.path());
        renameItem(first, "Ideas.md", "Plans.md");
        askToSetPinned(true, first, "Kept.md");
        askToSetPinned(true, first, "Doomed.md");
        askToSetPinned(true, second, "Doomed.md");
        SettingsStore::waitForEdits(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(KeptPinChanges::all().size(), 2);
    for (const auto& [source, name] :
         {std::pair{&first, "Plans.md"}, std::pair{&first, "Doomed.md"},
          std::pair{&second, "Doomed.md"}}) {
        ASSERT_TRUE(QFile::remove(source->filePath(name)));
    }

    SettingsStore::resumeKeptEdits();
    SettingsStore::waitForEdits();
    EXPECT_EQ(pinPaths(settingsOf(first)), QStringList{"Kept.md"});
    EXPECT_EQ(second.read(".quillmar.json"), secondBefore);
    EXPECT_TRUE(KeptPinChanges::all().isEmpty());
}

// Listings of the folder close handles on it as a lock holder letting go
// does, yet they hand nothing on: beside a holder that keeps the lock, an
// edit still ends its wait in the end, kept for a later try.
TEST(SectionSettingsStore, ListingsBesideAHeldFolderLockDoNotKeepAnEditWaiting) {
    const test::IsolatedState state;
    TemporaryFolder source;
    const QByteArray folder = QFile::encodeName(source.path());
    HeldFolderLock holder(source.path());
    ASSERT_TRUE(holder.isHeld());
    SettingsStore::setFolderLockTimeout(std::chrono::milliseconds(100));
    std::atomic<bool> ended = false;
    testing::internal::CaptureStdout();
    std::thread writer([&] {
        pin(source, "note.md");
        ended = true;
    });
    // A minute is far past the longest wait; past it the edit would wait on
    // for as long as the listings go on.
    const auto start = std::chrono::steady_clock::now();
    while (!ended && std::chrono::steady_clock::now() - start < std::chrono::minutes(1)) {
        ::close(::open(folder.constData(), O_RDONLY | O_DIRECTORY));
    }
    const bool endedWhileListing = ended;
    holder.release();
    writer.join();
    const std::string output = testing::internal::GetCapturedStdout();
    SettingsStore::setFolderLockTimeout(SettingsStore::defaultFolderLockTimeout);
    EXPECT_TRUE(endedWhileListing);
    EXPECT_NE(output.find("Kept the pin changes of"), std::string::npos) << output;
    EXPECT_FALSE(QFile::exists(source.filePath(".quillmar.json")));
}

// Readers that hand the folder lock on to each other keep an edit from it for
// longer than the time-out, yet none of them keeps it: the edit waits for its
// turn and is saved.
TEST(SectionSettingsStore, AFolderLockTakenInTurnsIsWaitedForPastTheTimeOut) {
    TemporaryFolder source;
    const QByteArray folder = QFile::encodeName(source.path());
    const auto takeShared = [&] {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
        EXPECT_EQ(::flock(fd, LOCK_SH), 0);
        return fd;
    };
    const std::chrono::milliseconds timeout(1000);
    SettingsStore::setFolderLockTimeout(timeout);
    int reader = takeShared();
    const auto start = std::chrono::steady_clock::now();
    std::thread writer([&] { pin(source, "note.md"); });
    // The next reader locks before the last one lets go: the lock is never free.
    while (std::chrono::steady_clock::now() - start < 2 * timeout) {
        const int next = takeShared();
        ::close(reader);
        reader = next;
    }
    ::close(reader);
    writer.join();
    SettingsStore::setFolderLockTimeout(SettingsStore::defaultFolderLockTimeout);
    ASSERT_TRUE(QFile::exists(source.filePath(".quillmar.json")));
    EXPECT_EQ(pinPaths(settingsOf(source)), QStringList{"note.md"});
}

// Run only as a child process by the test below: pins many paths one by one.
TEST(SectionSettingsStoreChild, DISABLED_PinsItsShare) {
    const QString folder = qEnvironmentVariable("QUILLMAR_PIN_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    const QString prefix = qEnvironmentVariable("QUILLMAR_PIN_PREFIX");
    for (int index = 0; index < 40; ++index) {
        edit(QUrl::fromLocalFile(folder), [&](QList<SettingsStore::Pin>& pins) {
            SettingsStore::setPinned(true, prefix + QString::number(index), pins);
        });
    }
}

TEST(SectionSettingsStore, TwoProcessesPinningLoseNothing) {
    TemporaryFolder source;
    QList<QProcess*> children;
    for (const char* prefix : {"first-", "second-", "third-"}) {
        auto* child = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUILLMAR_PIN_FOLDER", source.path());
        environment.insert("QUILLMAR_PIN_PREFIX", prefix);
        child->setProcessEnvironment(environment);
        child->start(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests",
                      "--gtest_filter=SectionSettingsStoreChild.DISABLED_PinsItsShare"});
        children.append(child);
    }
    // Every pin is flushed to disk, which a loaded machine can make take
    // minutes in all: the children are waited for until they end.
    for (QProcess* child : children) {
        EXPECT_TRUE(child->waitForFinished(-1));
        EXPECT_EQ(child->exitCode(), 0);
        delete child;
    }
    EXPECT_EQ(pinPaths(settingsOf(source)).size(), 120);
}

// Run only as a child process by the test below: asks for the pins of a
// folder whose lock the parent keeps, handing them to the main thread as the
// window does, and ends while the read waits.
TEST(SectionSettingsStoreChild, DISABLED_EndsWhileAReadWaits) {
    SettingsStore::setFolderLockTimeout(std::chrono::hours(1));
    SettingsStore::pinnedItems(QUrl::fromLocalFile(qEnvironmentVariable("QUILLMAR_PIN_FOLDER")),
                               [](const QList<SettingsStore::PinnedItem>& items) {
                                   dispatch::runOnMainThread([items] { (void)items; });
                               });
}

// The application ends while a read of the pins waits for a folder lock that
// another program keeps: the wait is cut short and the read ends before the
// application does, so its result never goes to an application that is gone.
TEST(SectionSettingsStore, TheApplicationsEndCutsAWaitingReadShort) {
    TemporaryFolder source;
    HeldFolderLock holder(source.path());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLMAR_PIN_FOLDER", source.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=SectionSettingsStoreChild.DISABLED_EndsWhileAReadWaits"});
    const bool endedWhileLocked = child.waitForFinished(test::hangGuardMs);
    if (!endedWhileLocked) {
        child.kill();
        child.waitForFinished(-1);
    }
    ASSERT_TRUE(endedWhileLocked);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

} // namespace
} // namespace quillmar
