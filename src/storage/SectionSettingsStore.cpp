#include "storage/SectionSettingsStore.h"

#include "platform/core/AtomicWrite.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileMove.h"
#include "platform/core/FileReading.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/StrictJson.h"
#include "storage/ItemNames.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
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

// One serial queue per source folder for its edits. A queue is made on the
// first edit of its folder and kept: there are only a few sources.
class EditQueues {
public:
    static EditQueues& shared() {
        static EditQueues queues;
        return queues;
    }

    dispatch::SerialQueue& of(const QString& folder) {
        const std::lock_guard lock(mutex_);
        auto& queue = queues_[folder];
        if (!queue) {
            queue = std::make_unique<dispatch::SerialQueue>(
                QStringLiteral("com.corvantis.quillmar.source-settings"));
        }
        return *queue;
    }

    // Returns once the edits queued for folder before the call have ended.
    void waitForEarlierEdits(const QString& folder) {
        dispatch::SerialQueue* queue = nullptr;
        {
            const std::lock_guard lock(mutex_);
            const auto found = queues_.find(folder);
            if (found == queues_.end()) {
                return;
            }
            queue = found->second.get();
        }
        waitForQueue(*queue);
    }

    void waitForAll() {
        std::vector<dispatch::SerialQueue*> queues;
        {
            const std::lock_guard lock(mutex_);
            for (const auto& [folder, queue] : queues_) {
                queues.push_back(queue.get());
            }
        }
        for (dispatch::SerialQueue* queue : queues) {
            waitForQueue(*queue);
        }
    }

private:
    // A queue runs its work in order: a marker put at its end runs once
    // everything before it has.
    static void waitForQueue(dispatch::SerialQueue& queue) {
        auto reached = std::make_shared<std::promise<void>>();
        std::future<void> done = reached->get_future();
        queue.async([reached] { reached->set_value(); });
        done.wait();
    }

    std::mutex mutex_;
    std::map<QString, std::unique_ptr<dispatch::SerialQueue>> queues_;
};

std::atomic<std::chrono::milliseconds::rep>& folderLockTimeout() {
    static std::atomic<std::chrono::milliseconds::rep> timeout =
        SectionSettingsStore::defaultFolderLockTimeout.count();
    return timeout;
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
// hung holder.
class FolderLock {
public:
    static constexpr std::chrono::milliseconds retryPeriod{10};
    static constexpr int longestWaitInTimeOuts = 6;

    FolderLock(const QString& folder, int operation)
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
            // A close wakes the wait at once; the retry period covers a lock
            // freed where no close is seen (another host on a network drive).
            // Past the deadline, closes already queued still count: the wait
            // itself may have been kept from running.
            const auto now = std::chrono::steady_clock::now();
            if (now >= lastChance) {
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

    // False when one holder kept the lock past the time-out (or the folder
    // could not be opened, when no other process can lock it either).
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

// A pin names an item inside its source, never one outside it.
bool isConfinedPath(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/')) {
        return false;
    }
    for (const QStringView component : QStringView(path).split(u'/')) {
        if (component.isEmpty() || component == u"." || component == u"..") {
            return false;
        }
    }
    return true;
}

QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// Internet date-time: with or without fractional seconds, always with a zone.
std::optional<QDateTime> parsedDate(const json& value) {
    static const QRegularExpression internetDateTime(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$)"));
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    if (!internetDateTime.match(text).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::string formattedDate(const QDateTime& date) {
    return date.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

QList<Pin> decodedPins(const json& settings) {
    const auto pinned = settings.find("pinned");
    if (pinned == settings.end() || !pinned->is_array() ||
        !std::all_of(pinned->begin(), pinned->end(),
                     [](const json& element) { return element.is_object(); })) {
        return {};
    }
    QList<Pin> pins;
    for (const json& element : *pinned) {
        const auto path = element.find("path");
        if (path == element.end() || !path->is_string()) {
            continue;
        }
        const QString relative = QString::fromStdString(path->get<std::string>());
        if (!isConfinedPath(relative) ||
            std::any_of(pins.begin(), pins.end(),
                        [&](const Pin& earlier) { return earlier.path == relative; })) {
            continue;
        }
        const auto date = element.find("pinned_at");
        pins.append(
            {relative,
             (date == element.end() ? std::nullopt : parsedDate(*date)).value_or(distantPast())});
    }
    return pins;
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

// Runs edit on the pins of the source at folder under the folder's lock and
// writes the file when they changed.
std::expected<void, FileError> applyEdit(const QString& folder,
                                         const std::function<void(QList<Pin>&)>& edit) {
    const QString path = settingsPath(folder);
    const FolderLock folderLock(folder, LOCK_EX);
    if (!folderLock.isHeldOrUnneeded()) {
        //: Why a change of the pins was not saved: another program (or another copy of the
        //: application) kept the source folder's settings file locked
        return std::unexpected(FileError{
            EWOULDBLOCK, path,
            QCoreApplication::translate("SectionSettingsStore",
                                        "Another program holds the lock of the source folder.")});
    }
    auto settings = readSettings(path);
    const bool unparsable = !settings && settings.error().unparsable;
    if (!settings && !unparsable) {
        return std::unexpected(settings.error().error);
    }
    if (unparsable) {
        settings = json::object();
    }
    const QList<Pin> pins = decodedPins(*settings);
    QList<Pin> edited = pins;
    edit(edited);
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
    json pinned = json::array();
    for (const Pin& pin : edited) {
        pinned.push_back(
            {{"path", pin.path.toStdString()}, {"pinned_at", formattedDate(pin.pinnedAt)}});
    }
    (*settings)["pinned"] = std::move(pinned);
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

// An edit's whole run on its folder's queue: a failure is reported.
void runEdit(const QString& folder, const std::function<void(QList<Pin>&)>& edit) {
    if (const auto edited = applyEdit(folder, edit); !edited) {
        reportSaveFailure(folder, edited.error());
    }
}

} // namespace

void SectionSettingsStore::setFolderLockTimeout(std::chrono::milliseconds timeout) {
    folderLockTimeout() = timeout.count();
}

QList<SectionSettingsStore::PinnedItem> SectionSettingsStore::pinnedItems(const QUrl& folder) {
    const QString root = standardizedPath(folder);
    EditQueues::shared().waitForEarlierEdits(root);
    QList<Pin> pins;
    {
        // Without the lock the file is still read: it is only ever replaced
        // whole, so a reader sees the old or the new one.
        const FolderLock folderLock(root, LOCK_SH);
        pins = decodedPins(readSettings(settingsPath(root)).value_or(json::object()));
    }
    QList<PinnedItem> items;
    for (const Pin& pin : pins) {
        const QString path = root + u'/' + pin.path;
        if (QFileInfo::exists(path)) {
            items.append({QUrl::fromLocalFile(path), pin.pinnedAt});
        }
    }
    return items;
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
    const QString root = standardizedPath(folder);
    EditQueues::shared().of(root).async([root, edit = std::move(edit)] { runEdit(root, edit); });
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

    // The pins that leave for another source. That source's edit is queued
    // at once, so that its reads and later edits come after it, and waits
    // there for the pins this edit takes out.
    auto taken = std::make_shared<std::promise<QList<Pin>>>();
    const std::shared_future<QList<Pin>> arriving = taken->get_future().share();
    EditQueues::shared().of(sourceRoot).async([=, moved = *movedPath] {
        QList<Pin> leaving;
        runEdit(sourceRoot, [&](QList<Pin>& pins) {
            QList<Pin> kept;
            for (const Pin& pin : pins) {
                const auto suffix = pinSuffix(pin.path, moved);
                if (!suffix) {
                    kept.append(pin);
                } else if (carried) {
                    (sameSource ? kept : leaving).append({*newPath + *suffix, pin.pinnedAt});
                }
            }
            pins = std::move(kept);
        });
        taken->set_value(leaving);
    });
    if (!destination || sameSource || !carried) {
        return;
    }
    EditQueues::shared().of(destinationRoot).async([destinationRoot, arriving] {
        const QList<Pin>& arrived = arriving.get();
        if (arrived.isEmpty()) {
            return;
        }
        runEdit(destinationRoot, [&](QList<Pin>& pins) {
            pins.removeIf([&](const Pin& pin) {
                return std::any_of(arrived.begin(), arrived.end(),
                                   [&](const Pin& other) { return other.path == pin.path; });
            });
            pins.append(arrived);
        });
    });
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

void SectionSettingsStore::waitForEdits() {
    EditQueues::shared().waitForAll();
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
