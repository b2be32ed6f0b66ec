#include "storage/SectionSettingsStore.h"

#include "platform/core/AtomicWrite.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileMove.h"
#include "platform/core/FileReading.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/StrictJson.h"
#include "storage/ItemNames.h"
#include "storage/KeptPinChanges.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "storage/PinJson.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace quillmar {

namespace {

using json = nlohmann::json;
using Pin = SectionSettingsStore::Pin;
using Clock = std::chrono::steady_clock;

std::atomic<std::chrono::milliseconds::rep>& folderLockTimeout() {
    static std::atomic<std::chrono::milliseconds::rep> timeout =
        SectionSettingsStore::defaultFolderLockTimeout.count();
    return timeout;
}

std::atomic<std::chrono::milliseconds::rep>& keptEditRetryInterval() {
    static std::atomic<std::chrono::milliseconds::rep> interval =
        SectionSettingsStore::defaultKeptEditRetryInterval.count();
    return interval;
}

// When waits for folder locks end however long they have been: set while the
// quit waits for the edits, never otherwise.
std::atomic<Clock::rep>& lockWaitCutOff() {
    static std::atomic<Clock::rep> cutOff = Clock::time_point::max().time_since_epoch().count();
    return cutOff;
}

Clock::time_point lockWaitsEnd() {
    return Clock::time_point(Clock::duration(lockWaitCutOff().load()));
}

bool lockWaitsAreCutShort() {
    return lockWaitsEnd() != Clock::time_point::max();
}

// Tells a lock waiter when a handle on the folder itself is closed. Every
// access lets go of its folder lock by closing its handle, so a close shows
// that the lock may have changed hands: the holders are taking turns rather
// than one of them keeping it. A private inotify instance lives only while a
// lock is contended; without one, waits just pass and no close is seen.
class FolderCloseWatch {
public:
    explicit FolderCloseWatch(const QString& folder)
        : fd_(::inotify_init1(IN_CLOEXEC)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                                            IN_CLOSE_NOWRITE | IN_ONLYDIR) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderCloseWatch() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FolderCloseWatch(const FolderCloseWatch&) = delete;
    FolderCloseWatch& operator=(const FolderCloseWatch&) = delete;

    // Waits at most timeout; true when the folder itself was closed meanwhile
    // (closes of files inside it do not count).
    bool waitForClose(std::chrono::milliseconds timeout) {
        if (fd_ < 0) {
            std::this_thread::sleep_for(timeout);
            return false;
        }
        pollfd descriptor{fd_, POLLIN, 0};
        if (::poll(&descriptor, 1, int(timeout.count())) <= 0) {
            return false;
        }
        alignas(inotify_event) char buffer[4096];
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        bool closed = false;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Nameless events are about the folder itself, or report lost
            // events (IN_Q_OVERFLOW), which may have been closes too.
            closed = closed || event->len == 0;
            offset += ssize_t(sizeof(inotify_event)) + event->len;
        }
        return closed;
    }

private:
    int fd_;
};

// An advisory lock on a source folder, shared with other processes that use
// the same file: held from before the settings file is read until after it
// is replaced. The folder, not the file, carries the lock, since an atomic
// write puts a new file in place. Another process may hold it for good (a
// hung copy of the application), so the wait is bounded: it gives up once one
// holder has kept the lock for the whole time-out. While holders take turns
// the wait goes on, since a busy or loaded machine must not cost an edit, but
// never past longestWaitInTimeOuts time-outs: a close of the folder may also
// be a listing of it (a file manager, a sync client), which goes on beside a
// hung holder. The quit may cut every wait short (lockWaitsEnd). While it
// waits, keepWaiting runs at least every retry period, so that the caller
// can answer what need not wait for the lock, or end the wait.
class FolderLock {
public:
    static constexpr std::chrono::milliseconds retryPeriod{10};
    static constexpr int longestWaitInTimeOuts = 6;

    FolderLock(const QString& folder, int operation, const std::function<bool()>& keepWaiting = {})
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) {
            return;
        }
        // Made on the first refusal, after this handle was opened, so that
        // its own opening and the common uncontended case cost nothing.
        std::optional<FolderCloseWatch> closes;
        const std::chrono::milliseconds timeout(folderLockTimeout().load());
        const auto start = std::chrono::steady_clock::now();
        const auto lastChance = start + longestWaitInTimeOuts * timeout;
        auto deadline = start + timeout;
        while (true) {
            if (::flock(fd_, operation | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EWOULDBLOCK) {
                return;
            }
            if (!closes) {
                closes.emplace(folder);
            }
            if (keepWaiting && !keepWaiting()) {
                return;
            }
            // A close wakes the wait at once; the retry period covers a lock
            // freed where no close is seen (another host on a network drive).
            // Past the deadline, closes already queued still count: the wait
            // itself may have been kept from running.
            const auto now = std::chrono::steady_clock::now();
            if (now >= lastChance || now >= lockWaitsEnd()) {
                return;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            const auto wait = std::clamp(left, std::chrono::milliseconds(0), retryPeriod);
            if (closes->waitForClose(wait)) {
                deadline = std::min(std::chrono::steady_clock::now() + timeout, lastChance);
            } else if (left <= std::chrono::milliseconds(0)) {
                return;
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when one holder kept the lock past the time-out or the wait was
    // ended (or the folder could not be opened, when no other process can
    // lock it either).
    bool isHeldOrUnneeded() const { return held_ || fd_ < 0; }

private:
    int fd_;
    bool held_ = false;
};

// The settings file of the source whose standardized root is folder.
QString settingsPath(const QString& folder) {
    return folder + u'/' + QLatin1StringView(SectionSettingsStore::fileName);
}

// An edit that could not be written: in the log, and to the window, which
// tells the user that the pin change did not last.
void reportSaveFailure(const QString& folder, const FileError& error) {
    Logger::console(QStringLiteral("Unable to save .quillmar.json: ") + error.description);
    NotificationCenter::defaultCenter().postOnMainThread(
        {QString(notifications::sourceSettingsNotSaved),
         {},
         {{QString(notifications::pathKey), settingsPath(folder)},
          {QString(notifications::reasonKey), error.description}}});
}

QString lockHeldElsewhereReason() {
    //: Why a change of the pins was not saved: another program (or another copy of the
    //: application) kept the source folder's settings file locked
    return QCoreApplication::translate("SectionSettingsStore",
                                       "Another program holds the lock of the source folder.");
}

FileError folderLockHeldElsewhere(const QString& folder) {
    return {EWOULDBLOCK, settingsPath(folder), lockHeldElsewhereReason()};
}

// Edits asked for that wait for the folder lock: in the log, and to the
// window, which tells the user that they are not saved yet, and will be.
void announceKeptEdits(const QString& folder) {
    Logger::console(QStringLiteral("Kept the pin changes of ") + settingsPath(folder) +
                    QStringLiteral(" until the lock of the source folder is free: another "
                                   "program holds it."));
    //: Said after "Another program holds the lock of the source folder." when a change of the
    //: pins waits for that lock: it is saved as soon as the other program lets go of it
    const QString kept = QCoreApplication::translate(
        "SectionSettingsStore", "The change is kept and saved once the lock is free.");
    NotificationCenter::defaultCenter().postOnMainThread(
        {QString(notifications::sourceSettingsNotSaved),
         {},
         {{QString(notifications::pathKey), settingsPath(folder)},
          {QString(notifications::reasonKey), lockHeldElsewhereReason() + u' ' + kept}}});
}

QList<Pin> decodedPins(const json& settings) {
    const auto pinned = settings.find("pinned");
    return pinned == settings.end() ? QList<Pin>() : pin_json::decoded(*pinned);
}

// Why a settings file gave no settings.
struct SettingsReadError {
    FileError error;
    // The file was read but holds no settings (not exactly one JSON object,
    // or one nested too deep): it can be kept aside for a new one. A file
    // that could not be read at all is left where it is.
    bool unparsable = false;
};

// The file's top-level object: empty when the file is missing; an error when
// it exists but cannot be read, is not a regular file, or does not hold one
// JSON object.
std::expected<json, SettingsReadError> readSettings(const QString& path) {
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        if (bytes.error().code == ENOENT) {
            return json::object();
        }
        return std::unexpected(SettingsReadError{bytes.error()});
    }
    auto settings = parseJsonStrictly(*bytes);
    if (!settings) {
        return std::unexpected(
            SettingsReadError{{0, path, path + u' ' + settings.error().description}, true});
    }
    if (!settings->is_object()) {
        //: Log detail when a source's settings file holds JSON that is not an object; %1 is its
        //: path
        return std::unexpected(
            SettingsReadError{{0, path,
                               QCoreApplication::translate("SectionSettingsStore",
                                                           "“%1” does not hold a JSON object.")
                                   .arg(path)},
                              true});
    }
    return std::move(*settings);
}

// Tells the window that the file that held no settings was kept as kept and
// the pins were saved in a new one.
void announceKeptFile(const QString& path, const QString& kept) {
    Logger::console(QStringLiteral("Kept the unreadable .quillmar.json as ") + kept);
    NotificationCenter::defaultCenter().postOnMainThread(
        {QString(notifications::sourceSettingsFileKeptAside),
         {},
         {{QString(notifications::pathKey), path}, {QString(notifications::keptPathKey), kept}}});
}

std::optional<QString> pinSuffix(const QString& pinPath, const QString& movedPath) {
    if (pinPath == movedPath) {
        return QString();
    }
    if (pinPath.startsWith(movedPath + u'/')) {
        return pinPath.sliced(movedPath.size());
    }
    return std::nullopt;
}

// An edit asked for and not yet ended.
struct QueuedEdit {
    std::function<void(QList<Pin>&)> edit;
    // Told once the edit has ended: whether it was carried out (written,
    // found to change nothing, or kept for a later try) or given up.
    std::function<void(bool carriedOut)> ended;
    // The pins another folder's edit hands over, which this edit takes in.
    std::optional<std::shared_future<QList<Pin>>> awaits;

    bool isWaitingForAnotherFolder() const {
        return awaits && awaits->wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }
};

QList<Pin> editedPins(QList<Pin> pins, const QList<QueuedEdit>& edits) {
    for (const QueuedEdit& queued : edits) {
        queued.edit(pins);
    }
    return pins;
}

// The first edits of a batch run on the pins as seen without the lock.
struct TrialRun {
    QList<Pin> seen;
    QList<Pin> edited;
    qsizetype editCount = 0;
};

// What edits make of pins. The edits of a trial run on the same pins are not
// run again: each edit runs once unless another program changed the pins in
// between.
QList<Pin> editedPins(const QList<Pin>& pins, const QList<QueuedEdit>& edits,
                      const std::optional<TrialRun>& trial) {
    if (trial && trial->seen == pins) {
        return editedPins(trial->edited, edits.mid(trial->editCount));
    }
    return editedPins(pins, edits);
}

// The pins as the file holds them, read without the folder lock: the file is
// only ever replaced whole, so the read sees one whole version. None when the
// file cannot be read; a file that holds no settings has no pins.
std::optional<QList<Pin>> pinsSeenWithoutLock(const QString& folder) {
    const auto settings = readSettings(settingsPath(folder));
    if (settings) {
        return decodedPins(*settings);
    }
    return settings.error().unparsable ? std::optional(QList<Pin>()) : std::nullopt;
}

// Runs edits on the pins of the source at folder and writes the file when
// they changed. The caller holds the folder lock.
std::expected<void, FileError> writeEdits(const QString& folder, const QList<QueuedEdit>& edits,
                                          const std::optional<TrialRun>& trial) {
    const QString path = settingsPath(folder);
    auto settings = readSettings(path);
    const bool unparsable = !settings && settings.error().unparsable;
    if (!settings && !unparsable) {
        return std::unexpected(settings.error().error);
    }
    if (unparsable) {
        settings = json::object();
    }
    const QList<Pin> pins = decodedPins(*settings);
    const QList<Pin> edited = editedPins(pins, edits, trial);
    if (edited == pins) {
        return {};
    }
    // A file that holds no settings is kept under another name, so that
    // nothing in it is lost, and the pins go to a new one.
    std::optional<QString> kept;
    if (unparsable) {
        auto moved = moveUnreadableFileAside(path);
        if (!moved) {
            return std::unexpected(moved.error());
        }
        kept = std::move(*moved);
    }
    (*settings)["pinned"] = pin_json::encoded(edited);
    const std::string text = settings->dump(2, ' ', false, json::error_handler_t::replace);
    const auto written =
        writeFileAtomically(path, QByteArrayView(text.data(), qsizetype(text.size())));
    if (!written) {
        return std::unexpected(written.error());
    }
    if (kept) {
        announceKeptFile(path, *kept);
    }
    return {};
}

// Counts the folders whose edits or reads are under way, for a wait for all
// of them to end.
class FolderActivity {
public:
    static FolderActivity& shared() {
        static FolderActivity activity;
        return activity;
    }

    FolderActivity() {
        // The application's end waits for the accesses under way, their lock
        // waits cut short, while it still takes the results they hand to the
        // main thread (a queued call to an application that is gone fails).
        qAddPostRoutine([] { SectionSettingsStore::waitForEdits(std::chrono::milliseconds(0)); });
    }

    void began() {
        const std::lock_guard lock(mutex_);
        ++busyFolders_;
    }
    void ended() {
        const std::lock_guard lock(mutex_);
        if (--busyFolders_ == 0) {
            allIdle_.notify_all();
        }
    }
    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        allIdle_.wait(lock, [this] { return busyFolders_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable allIdle_;
    int busyFolders_ = 0;
};

class FolderSettingsWorker;
FolderSettingsWorker& workerOf(const QString& folder);

// The edits and reads of one source folder's settings file. They run on a
// thread of the folder's own, so that a wait for the folder's lock, which
// another program may keep for long, holds up neither the background pool
// (where notes load) nor the other sources. The edits asked for meanwhile
// are merged and written under one lock, so that a held lock costs one wait
// however many edits come; edits that change nothing take no lock at all.
// Reads come after the edits asked for before them, so that a read after an
// edit sees it; all reads waiting share one look at the file.
//
// Edits that still find the lock held past the wait are kept as one change
// of the pins, which the next edits run on top of and the reads make on what
// they read, and which a timer tries again to write, with a longer pause
// after each try that finds the lock still held.
//
// Reads never hold up edits, nor wait for a lock that edits wait for: a
// read waiting for the lock gives way to an edit asked for meanwhile; while
// edits wait, the reads asked for meanwhile are answered with what those
// edits, and the ones asked for since, make of the pins; while changes are
// kept, a read does not wait for the lock at all. So the Pinned section
// follows the person's changes however long another program keeps the lock.
class FolderSettingsWorker {
public:
    using Reader = std::function<void(QList<SectionSettingsStore::PinnedItem>)>;

    // Each try that finds the lock held doubles the pause, at most this many
    // times.
    static constexpr int longestRetryPauseDoublings = 4;

    explicit FolderSettingsWorker(QString folder)
        : folder_(std::move(folder))
        , queue_(QStringLiteral("com.corvantis.quillmar.source-settings")) {}

    void ask(QueuedEdit edit) {
        const std::lock_guard lock(mutex_);
        edits_.append(std::move(edit));
        startIfIdle();
    }

    void read(Reader done) {
        const std::lock_guard lock(mutex_);
        readers_.append(std::move(done));
        startIfIdle();
    }

    // Takes changes kept when the application last ended in place of those
    // kept now (the same, unless they were written since), and tries them.
    void resume(QList<KeptPinChange> changes) {
        const std::lock_guard lock(mutex_);
        kept_ = std::move(changes);
        keptAreDue_ = true;
        startIfIdle();
    }

private:
    // Called with mutex_ held.
    void startIfIdle() {
        if (!running_) {
            running_ = true;
            FolderActivity::shared().began();
            queue_.async([this] { run(); });
        }
    }

    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            if (!edits_.isEmpty() && edits_.constFirst().isWaitingForAnotherFolder()) {
                // The pins a move hands over: that folder's edit ends, carried
                // out or kept, within its own bounded wait.
                const std::shared_future<QList<Pin>> awaited = *edits_.constFirst().awaits;
                lock.unlock();
                awaited.wait();
            } else if (!edits_.isEmpty() || keptAreDue_) {
                // The kept changes go with the edits.
                keptAreDue_ = false;
                lock.unlock();
                runEdits();
            } else if (!readers_.isEmpty()) {
                const QList<Reader> readers = std::exchange(readers_, {});
                lock.unlock();
                serve(readers);
            } else {
                running_ = false;
                FolderActivity::shared().ended();
                return;
            }
            lock.lock();
        }
    }

    // The edits in order up to the first that waits for another folder.
    QList<QueuedEdit> takeReadyEdits() {
        const std::lock_guard lock(mutex_);
        const auto waiting =
            std::find_if(edits_.begin(), edits_.end(), [](const QueuedEdit& queued) {
                return queued.isWaitingForAnotherFolder();
            });
        const qsizetype count = waiting - edits_.begin();
        QList<QueuedEdit> ready = edits_.first(count);
        edits_.remove(0, count);
        return ready;
    }

    // The kept changes, taken to be written with the edits now asked for.
    // While the folder is not there (its drive unplugged) they stay kept and
    // wait for it.
    QList<KeptPinChange> takeKeptChanges() {
        // Not under mutex_, which the main thread takes: a drive may be slow
        // to answer.
        const bool folderIsThere = QFileInfo(folder_).isDir();
        const std::lock_guard lock(mutex_);
        if (kept_.isEmpty()) {
            return {};
        }
        if (!folderIsThere) {
            scheduleRetry();
            return {};
        }
        return std::exchange(kept_, {});
    }

    // Puts the edits between the kept changes, made first, since what was
    // asked for since was asked for on the pins with them in it, and a last
    // step that leaves out the pins added to those the run started from for
    // items that are gone since (deleted, or moved on): written late, they
    // would pin paths that name nothing, or whatever comes to bear the name
    // later. Pins taken out stay out, as their items may live on elsewhere
    // (moved into another source). Edits asked for during the lock wait come
    // after that step; each run makes both steps anew.
    void surroundWithKeptChanges(QList<QueuedEdit>& edits, const QList<KeptPinChange>& kept) const {
        auto start = std::make_shared<QList<Pin>>();
        edits.prepend({[kept, start](QList<Pin>& pins) {
            *start = pins;
            for (const KeptPinChange& change : kept) {
                change.applyTo(pins);
            }
        }});
        edits.append({[start, folder = folder_](QList<Pin>& pins) {
            pins.removeIf([&](const Pin& pin) {
                const bool added = std::none_of(start->begin(), start->end(), [&](const Pin& old) {
                    return old.path == pin.path;
                });
                return added && !QFileInfo::exists(folder + u'/' + pin.path);
            });
        }});
    }

    void runEdits() {
        QList<QueuedEdit> edits = takeReadyEdits();
        const bool asked = !edits.isEmpty();
        const QList<KeptPinChange> kept = takeKeptChanges();
        const bool holdsKept = !kept.isEmpty();
        if (holdsKept) {
            surroundWithKeptChanges(edits, kept);
        }
        if (edits.isEmpty()) {
            return;
        }
        std::optional<TrialRun> trial;
        if (auto seen = pinsSeenWithoutLock(folder_)) {
            QList<Pin> edited = editedPins(*seen, edits);
            if (edited == *seen) {
                finish(edits, true, holdsKept);
                return;
            }
            trial = TrialRun{std::move(*seen), std::move(edited), edits.size()};
        }
        std::function<bool()> answerReads;
        if (trial) {
            answerReads = [this, &trial] {
                answerReadsWhileEditsWait(trial->edited);
                return true;
            };
        }
        const FolderLock folderLock(folder_, LOCK_EX, answerReads);
        // Edits asked for during the wait are written under the same lock.
        const QList<QueuedEdit> askedDuringTheWait = takeReadyEdits();
        edits.append(askedDuringTheWait);
        if (!folderLock.isHeldOrUnneeded()) {
            if (!keepUntilTheLockIsFree(edits, trial, kept,
                                        asked || !askedDuringTheWait.isEmpty())) {
                reportSaveFailure(folder_, folderLockHeldElsewhere(folder_));
                finish(edits, false, holdsKept);
            }
            return;
        }
        const auto written = writeEdits(folder_, edits, trial);
        if (!written) {
            reportSaveFailure(folder_, written.error());
        }
        finish(edits, written.has_value(), holdsKept);
    }

    // What the edits make of the pins as they are now is kept, to be tried
    // again later in this run, or at the next start when the quit cut the
    // wait short. False when the file cannot be read to tell. asked: the
    // edits hold some asked for since the last try, of which the user hears.
    bool keepUntilTheLockIsFree(const QList<QueuedEdit>& edits,
                                const std::optional<TrialRun>& trial,
                                const QList<KeptPinChange>& kept, bool asked) {
        const auto before = pinsSeenWithoutLock(folder_);
        if (!before) {
            return false;
        }
        const QList<Pin> after = editedPins(*before, edits, trial);
        if (after == *before) {
            finish(edits, true, !kept.isEmpty());
            return true;
        }
        const KeptPinChange change{folder_, *before, after};
        // A try that finds the lock still held, with nothing asked for
        // since, keeps what the application's data holds already.
        if (kept != QList{change}) {
            KeptPinChanges::keep(change);
        }
        if (asked) {
            announceKeptEdits(folder_);
        }
        tellEnded(edits, true);
        const std::lock_guard lock(mutex_);
        kept_ = {change};
        if (!lockWaitsAreCutShort()) {
            scheduleRetry();
        }
        return true;
    }

    // Called with mutex_ held.
    void scheduleRetry() {
        if (std::exchange(retryIsScheduled_, true)) {
            return;
        }
        const std::chrono::milliseconds pause =
            std::chrono::milliseconds(keptEditRetryInterval().load()) *
            (1 << std::min(failedRetries_++, longestRetryPauseDoublings));
        // The main thread only times the pause; the try runs here.
        dispatch::runOnMainThreadAfter(pause, [folder = folder_] { workerOf(folder).retry(); });
    }

    void retry() {
        const std::lock_guard lock(mutex_);
        retryIsScheduled_ = false;
        if (!kept_.isEmpty()) {
            keptAreDue_ = true;
            startIfIdle();
        }
    }

    static void tellEnded(const QList<QueuedEdit>& edits, bool carriedOut) {
        for (const QueuedEdit& queued : edits) {
            if (queued.ended) {
                queued.ended(carriedOut);
            }
        }
    }

    // Edits that ended here rather than being kept: kept changes among them
    // are kept no longer.
    void finish(const QList<QueuedEdit>& edits, bool carriedOut, bool holdsKept) {
        tellEnded(edits, carriedOut);
        if (holdsKept) {
            KeptPinChanges::forget(folder_);
            const std::lock_guard lock(mutex_);
            failedRetries_ = 0;
        }
    }

    // Answers the reads asked for while edits wait for the folder lock with
    // what they make of the pins (edited), run on by the edits asked for
    // since, which come before those reads. Reads that come after an edit
    // waiting for another folder's pins wait for it.
    void answerReadsWhileEditsWait(const QList<Pin>& edited) {
        QList<Reader> readers;
        QList<QueuedEdit> askedSince;
        {
            const std::lock_guard lock(mutex_);
            if (readers_.isEmpty() ||
                std::any_of(edits_.begin(), edits_.end(), [](const QueuedEdit& queued) {
                    return queued.isWaitingForAnotherFolder();
                })) {
                return;
            }
            readers = std::exchange(readers_, {});
            askedSince = edits_;
        }
        answer(readers, editedPins(edited, askedSince));
    }

    void serve(const QList<Reader>& readers) {
        QList<Pin> pins;
        {
            // Without the lock the file is still read: it is only ever
            // replaced whole, so a reader sees the old or the new one. Kept
            // changes show that another program keeps the lock for long: the
            // read does not wait for it then. An edit asked for during the
            // wait goes first, and answers the readers with what it makes of
            // the pins.
            std::optional<FolderLock> folderLock;
            bool editAsked = false;
            if (keptChanges().isEmpty()) {
                folderLock.emplace(folder_, LOCK_SH, [&] {
                    const std::lock_guard lock(mutex_);
                    editAsked = !edits_.isEmpty();
                    return !editAsked;
                });
            }
            if (editAsked) {
                const std::lock_guard lock(mutex_);
                readers_ = readers + readers_;
                return;
            }
            pins = decodedPins(readSettings(settingsPath(folder_)).value_or(json::object()));
        }
        for (const KeptPinChange& change : keptChanges()) {
            change.applyTo(pins);
        }
        answer(readers, pins);
    }

    QList<KeptPinChange> keptChanges() {
        const std::lock_guard lock(mutex_);
        return kept_;
    }

    // Hands the pins of the items that exist to the readers.
    void answer(const QList<Reader>& readers, const QList<Pin>& pins) const {
        QList<SectionSettingsStore::PinnedItem> items;
        for (const Pin& pin : pins) {
            const QString path = folder_ + u'/' + pin.path;
            if (QFileInfo::exists(path)) {
                items.append({QUrl::fromLocalFile(path), pin.pinnedAt});
            }
        }
        for (const Reader& done : readers) {
            done(items);
        }
    }

    const QString folder_;
    std::mutex mutex_;
    QList<QueuedEdit> edits_;
    QList<Reader> readers_;
    bool running_ = false;
    // The edits that wait for the lock, as changes of the pins, in the order
    // made; the application's data holds them too.
    QList<KeptPinChange> kept_;
    // A try of kept_ is asked for.
    bool keptAreDue_ = false;
    bool retryIsScheduled_ = false;
    // The tries since kept_ was last written, which set the next pause.
    int failedRetries_ = 0;
    // Last, so that it goes first, waiting for a run under way.
    dispatch::SerialQueue queue_;
};

// One worker per source folder, made on the first access of its folder and
// kept: there are only a few sources.
FolderSettingsWorker& workerOf(const QString& folder) {
    // Made first so that it goes last: the workers' runs report to it.
    [[maybe_unused]] static const FolderActivity& activity = FolderActivity::shared();
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<FolderSettingsWorker>> workers;
    const std::lock_guard lock(mutex);
    auto& worker = workers[folder];
    if (!worker) {
        worker = std::make_unique<FolderSettingsWorker>(folder);
    }
    return *worker;
}

} // namespace

void SectionSettingsStore::setFolderLockTimeout(std::chrono::milliseconds timeout) {
    folderLockTimeout() = timeout.count();
}

void SectionSettingsStore::setKeptEditRetryInterval(std::chrono::milliseconds interval) {
    keptEditRetryInterval() = interval.count();
}

void SectionSettingsStore::pinnedItems(const QUrl& folder,
                                       std::function<void(QList<PinnedItem>)> done) {
    workerOf(standardizedPath(folder)).read(std::move(done));
}

void SectionSettingsStore::setPinned(bool pinned, const QString& path, QList<Pin>& pins) {
    const bool present =
        std::any_of(pins.begin(), pins.end(), [&](const Pin& pin) { return pin.path == path; });
    if (present && !pinned) {
        pins.removeIf([&](const Pin& pin) { return pin.path == path; });
    } else if (!present && pinned) {
        pins.append({path, QDateTime::currentDateTimeUtc()});
    }
}

void SectionSettingsStore::update(const QUrl& folder, std::function<void(QList<Pin>&)> edit) {
    workerOf(standardizedPath(folder)).ask({std::move(edit)});
}

void SectionSettingsStore::moveItem(const QUrl& from, const QUrl& to, const QList<QUrl>& roots) {
    const auto source = rootUrl(from, roots);
    if (!source) {
        return;
    }
    const auto movedPath = relativePath(from, *source);
    if (!movedPath || movedPath->isEmpty()) {
        return;
    }
    const auto destination = rootUrl(to, roots);
    const auto newPath = destination ? relativePath(to, *destination) : std::nullopt;
    const QString sourceRoot = standardizedPath(*source);
    const QString destinationRoot = destination ? standardizedPath(*destination) : QString();
    const bool sameSource = destination && destinationRoot == sourceRoot;
    const bool carried = newPath && !newPath->isEmpty();

    // The pins that leave for another source, handed over once the source's
    // edit has ended. That source's edit is asked for at once, so that its
    // reads and later edits come after it, and takes them in then.
    auto leaving = std::make_shared<QList<Pin>>();
    auto handedOver = std::make_shared<std::promise<QList<Pin>>>();
    const std::shared_future<QList<Pin>> arriving = handedOver->get_future().share();
    workerOf(sourceRoot)
        .ask({[=, moved = *movedPath](QList<Pin>& pins) {
                  // An edit may run more than once; each run starts afresh.
                  leaving->clear();
                  QList<Pin> kept;
                  for (const Pin& pin : pins) {
                      const auto suffix = pinSuffix(pin.path, moved);
                      if (!suffix) {
                          kept.append(pin);
                      } else if (carried) {
                          (sameSource ? kept : *leaving).append({*newPath + *suffix, pin.pinnedAt});
                      }
                  }
                  pins = std::move(kept);
              },
              [leaving, handedOver](bool carriedOut) {
                  handedOver->set_value(carriedOut ? *leaving : QList<Pin>());
              }});
    if (!destination || sameSource || !carried) {
        return;
    }
    workerOf(destinationRoot)
        .ask({[arriving](QList<Pin>& pins) {
                  const QList<Pin>& arrived = arriving.get();
                  pins.removeIf([&](const Pin& pin) {
                      return std::any_of(arrived.begin(), arrived.end(),
                                         [&](const Pin& other) { return other.path == pin.path; });
                  });
                  pins.append(arrived);
              },
              {},
              arriving});
}

void SectionSettingsStore::removeItem(const QUrl& url, const QList<QUrl>& roots) {
    const auto source = rootUrl(url, roots);
    if (!source) {
        return;
    }
    const auto removedPath = relativePath(url, *source);
    if (!removedPath || removedPath->isEmpty()) {
        return;
    }
    update(*source, [removed = *removedPath](QList<Pin>& pins) {
        pins.removeIf([&](const Pin& pin) { return pinSuffix(pin.path, removed).has_value(); });
    });
}

void SectionSettingsStore::waitForEdits(std::chrono::milliseconds longest) {
    if (longest != std::chrono::milliseconds::max()) {
        lockWaitCutOff() = (Clock::now() + longest).time_since_epoch().count();
    }
    FolderActivity::shared().waitUntilIdle();
    lockWaitCutOff() = Clock::time_point::max().time_since_epoch().count();
}

void SectionSettingsStore::resumeKeptEdits() {
    std::map<QString, QList<KeptPinChange>> byFolder;
    for (const KeptPinChange& change : KeptPinChanges::all()) {
        byFolder[change.folder].append(change);
    }
    for (auto& [folder, changes] : byFolder) {
        if (QFileInfo(folder).isDir()) {
            Logger::console(QStringLiteral("Writing the pin changes kept at the last quit to ") +
                            settingsPath(folder));
        }
        workerOf(folder).resume(std::move(changes));
    }
}

std::optional<QUrl> SectionSettingsStore::rootUrl(const QUrl& item, const QList<QUrl>& roots) {
    std::optional<QUrl> best;
    qsizetype bestLength = -1;
    for (const QUrl& root : roots) {
        const QString rootPath = standardizedPath(root);
        if (relativePath(item, root) && rootPath.size() > bestLength) {
            best = root;
            bestLength = rootPath.size();
        }
    }
    return best;
}

std::optional<QString> SectionSettingsStore::relativePath(const QUrl& item, const QUrl& root) {
    const QString itemPath = standardizedPath(item);
    const QString rootPath = standardizedPath(root);
    if (itemPath == rootPath) {
        return QString();
    }
    if (itemPath.startsWith(rootPath + u'/')) {
        return itemPath.sliced(rootPath.size() + 1);
    }
    return std::nullopt;
}

} // namespace quillmar
