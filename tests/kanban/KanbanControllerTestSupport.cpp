/*
 * Runs a board controller under test with hand-driven time, recorded views and file events the
 * test delivers. The test constructor hands the controller a scheduler, a factory for watchers and
 * the view. openFixture then copies a package, starts a write log on it and opens the board. From
 * there a test moves time with advance, changes files with writeOutside, and reads results from
 * the view's fields and the log. FileSizeLimit stands apart and makes large writes fail.
 */
#include "KanbanControllerTestSupport.h"

#include "storage/FileModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quillmar::test {

dispatch::CancellationFlag ManualScheduler::schedule(std::chrono::milliseconds delay,
                                                     Action action) {
    dispatch::CancellationFlag flag;
    items_.push_back({now_ + delay, nextOrder_++, flag, std::move(action)});
    return flag;
}

// Runs one item per turn and looks again, so work scheduled by an action can still run in the same
// call. From time 0, advance(100) runs an item due at 40; if that schedules a delay of 50 it is
// due at 90 and runs too, while a delay of 70 is due at 110 and waits.
void ManualScheduler::advance(std::chrono::milliseconds by) {
    const auto target = now_ + by;
    while (true) {
        // Repeated on each turn, since the action just run may have cancelled others.
        std::erase_if(items_, [](const Item& item) { return item.flag.isCancelled(); });
        const auto next =
            std::min_element(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
                // Items due at the same time run in the order they were scheduled.
                return std::tie(a.due, a.order) < std::tie(b.due, b.order);
            });
        if (next == items_.end() || next->due > target) {
            break;
        }
        // Taken out before it runs: the action may call schedule, which can move the vector's
        // storage and leave next dangling. The clock is set first as well, so new delays count
        // from this item's due time.
        const Item item = std::move(*next);
        items_.erase(next);
        now_ = item.due;
        item.action();
    }
    now_ = target;
}

int ManualScheduler::pendingCount() const {
    return int(std::count_if(items_.begin(), items_.end(),
                             [](const Item& item) { return !item.flag.isCancelled(); }));
}

bool RecordingBoardView::revealCard(const QString& cardID, bool beginEditing) {
    revealed.append(cardID + (beginEditing ? " editing" : ""));
    return true;
}

void RecordingBoardView::showStatusOverlay(const QString& text, bool busy) {
    overlayText = text;
    overlayBusy = busy;
}

void RecordingBoardView::showKanbanAlert(const QString& message) {
    alerts.append(message);
    // Cleared before the call, so a second alert raised from inside the callback does not run it
    // again.
    if (const auto during = std::exchange(duringAlert, nullptr)) {
        during();
    }
}

bool RecordingBoardView::confirmDeleteContainer(const QString& name) {
    deleteQuestions.append(name);
    return confirmsDelete;
}

auto RecordingBoardView::askForSecretContentPassword() -> std::optional<PasswordEntry> {
    ++passwordQuestions;
    if (passwordAnswers.empty()) {
        return std::nullopt;
    }
    PasswordEntry entry = passwordAnswers.front();
    passwordAnswers.pop_front();
    return entry;
}

void RecordingBoardView::showUnlockError(const QString& message, bool selectPassword) {
    unlockErrors.append(message + (selectPassword ? " (selected)" : ""));
}

FileSizeLimit::FileSizeLimit(long bytes) {
    // The write then fails with EFBIG instead of the process being stopped.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered; the hard one stays, so the destructor may raise it again. An
    // unlimited value becomes -1 here and converts back to the same rlim_t.
    previous_ = long(limit.rlim_cur);
    limit.rlim_cur = rlim_t(bytes);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(previous_);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

// The descriptor does not block, so read() returns once the queue is drained. Files already
// present are watched but not logged.
PackageWriteLog::PackageWriteLog(const QString& root)
    : root_(QDir::cleanPath(root))
    , descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(descriptor_, 0);
    watchFolder(QString(), false);
}

PackageWriteLog::~PackageWriteLog() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

// An inotify watch covers one folder, not its tree, hence the recursion. The watch is added before
// the listing, so a file that appears in between is not missed.
void PackageWriteLog::watchFolder(const QString& relativePath, bool recordFiles) {
    const QString folder = relativePath.isEmpty() ? root_ : root_ + u'/' + relativePath;
    const int watch =
        inotify_add_watch(descriptor_, QFile::encodeName(folder).constData(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_CREATE | IN_ONLYDIR);
    // A folder may be gone again by the time its creation is read.
    if (watch < 0) {
        return;
    }
    folders_.insert(watch, relativePath);
    const QFileInfoList items =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& item : items) {
        const QString relative =
            relativePath.isEmpty() ? item.fileName() : relativePath + u'/' + item.fileName();
        if (item.isDir()) {
            watchFolder(relative, recordFiles);
        } else if (recordFiles) {
            entries_.append("write " + relative);
        }
    }
}

void PackageWriteLog::read() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (true) {
        const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
        if (length <= 0) {
            return;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Records vary in length: a 16-byte header, then a padded name. For t1.json the name
            // takes 16 bytes, so the step is 32. It comes before any continue, or the loop would
            // not end.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
            if (!folders_.contains(event->wd) || name.isEmpty() || name.startsWith(u'.')) {
                continue;
            }
            const QString folder = folders_.value(event->wd);
            const QString relative = folder.isEmpty() ? name : folder + u'/' + name;
            const bool isFolder = event->mask & IN_ISDIR;
            // A created plain file matches no branch; its entry comes when it is closed.
            if ((event->mask & IN_CREATE) && isFolder) {
                watchFolder(relative, true);
            } else if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                entries_.append("write " + relative);
            } else if (event->mask & IN_DELETE) {
                if (isFolder) {
                    // After "delete boards/NEW/n1.json", removing boards/NEW leaves just "delete
                    // boards/NEW". The slash keeps entries of a folder such as boards/NEW2.
                    entries_.removeIf([&](const QString& entry) {
                        return entry.startsWith("delete " + relative + u'/');
                    });
                }
                entries_.append("delete " + relative);
            }
        }
    }
}

QStringList PackageWriteLog::take() {
    read();
    return std::exchange(entries_, QStringList());
}

KanbanControllerTest::KanbanControllerTest() {
    KanbanBoardController::Environment environment;
    environment.secrets = store_.secrets();
    environment.scheduler = scheduler_;
    environment.makeWatching = [this](std::function<void()> onChange) {
        auto watching = std::make_unique<FakePackageWatching>(std::move(onChange));
        // The controller owns the watching; this pointer is for fileEvent, which needs one to have
        // been made.
        watching_ = watching.get();
        return watching;
    };
    controller_ = std::make_unique<KanbanBoardController>(std::move(environment));
    controller_->setView(&view_);
    controller_->setLockScreen(&view_);
}

KanbanControllerTest::~KanbanControllerTest() = default;

void KanbanControllerTest::openFixture(const QString& name) {
    // A table of cases opens the fixture afresh for each.
    writes_.reset();
    QDir(folder_.filePath(QStringLiteral("around-") + name)).removeRecursively();
    package_ = copyFixture(name);
    // Started after the copy and before the open, so the log leaves out the copying but has
    // whatever opening writes.
    writes_ = std::make_unique<PackageWriteLog>(package_.toLocalFile());
    controller_->open(FileModel::create(package_), std::nullopt);
}

// The write also lands in writes_, so take() it before checking what the controller wrote. The
// file is closed before the event, so the controller finds the full bytes.
void KanbanControllerTest::writeOutside(const QString& relativePath, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path(relativePath)).path());
    QFile file(path(relativePath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    fileEvent();
}

} // namespace quillmar::test
