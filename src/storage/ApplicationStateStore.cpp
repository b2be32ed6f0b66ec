/*
 * Keeps two pieces of interface state in memory behind one mutex and mirrors them to JSON files in
 * the cache folder. Readers take the lock, load the file on first use and return copies. Changes
 * run as a lambda inside changeFileStates() or changeSourceState(), which load, edit and hand the
 * whole encoded state to save() for the background writer. Loading must come before saving,
 * because the load records which files may not be replaced or must first be moved aside. The
 * lambdas run with the lock held and the mutex is not recursive, so they must not call the class's
 * other locking operations.
 */
#include "storage/ApplicationStateStore.h"

#include "platform/core/ApplicationIdentity.h"
#include "platform/core/BackgroundFileWriter.h"
#include "platform/core/FileMove.h"
#include "platform/core/FileReading.h"
#include "platform/core/StrictJson.h"
#include "storage/ItemNames.h"
#include "storage/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>

namespace quillmar {

namespace {

using json = nlohmann::json;
using FileStates = ApplicationStateStore::FileStates;
using FileItemState = ApplicationStateStore::FileItemState;
using SourceState = ApplicationStateStore::SourceState;

const QString fileStatesFileName = QStringLiteral("file_states.json");
const QString sourceStatesFileName = QStringLiteral("source_states.json");

struct Store {
    std::mutex mutex;
    // Empty means not loaded yet. A missing or rejected file still leaves an engaged, empty map
    // here, which is what stops further reads.
    std::optional<FileStates> fileStates;
    // Set by the writer's thread too, when a write of the file states ends.
    std::atomic<bool> lastFileStatesWriteFailed = false;
    std::optional<SourceState> sourceState;
    // State files found but not parsed, by name: each is moved aside before
    // the first write, so its content is kept.
    QSet<QString> unparsableFiles;
    // State files found but not read (no access, not a regular file): never
    // replaced while the application runs.
    QSet<QString> unreadableFiles;
};

// The one instance for the process, built on first use. Write callbacks keep a reference to it, so
// it must not become an object with a shorter life.
Store& store() {
    static Store instance;
    return instance;
}

// Milliseconds become fractional seconds, so 1500 ms gives 1.5. Both this and currentSeconds()
// count from the Unix epoch, which makes their results comparable in pruneFileStates().
double secondsSince1970(const QDateTime& date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

double currentSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Every key must be there with the right kind; anything else rejects the file.
std::optional<QHash<QString, bool>> decodeFlags(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    QHash<QString, bool> flags;
    for (const auto& [key, flag] : value.items()) {
        if (!flag.is_boolean()) {
            return std::nullopt;
        }
        flags.insert(QString::fromStdString(key), flag.get<bool>());
    }
    return flags;
}

// Starts from an explicit empty object because a default json value is null, and decodeFlags()
// would reject null when an empty map is read back. The object keeps its keys sorted, so the
// hash's arbitrary order does not reach the file.
json encodeFlags(const QHash<QString, bool>& flags) {
    json object = json::object();
    for (auto entry = flags.cbegin(); entry != flags.cend(); ++entry) {
        object[entry.key().toStdString()] = entry.value();
    }
    return object;
}

// The pointer refers into the given object and is valid only while that lives unchanged. Null
// means the key is absent; a key holding a JSON null gives a non-null pointer, which the callers'
// kind checks then turn down.
const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// All or nothing: one malformed note entry rejects the whole map, so callers never see part of a
// file. Unknown extra keys are ignored.
std::optional<FileStates> decodeFileStates(const json& root) {
    const json* entries = root.is_object() ? member(root, "fileExpansion") : nullptr;
    if (!entries || !entries->is_object()) {
        return std::nullopt;
    }
    FileStates states;
    for (const auto& [path, entry] : entries->items()) {
        if (!entry.is_object()) {
            return std::nullopt;
        }
        const json* headers = member(entry, "headers");
        const json* lastAccess = member(entry, "last_access");
        // An integer such as 1700000000 is accepted as well as a fraction; both are read as a
        // double below.
        if (!headers || !lastAccess || !lastAccess->is_number()) {
            return std::nullopt;
        }
        auto folded = decodeFlags(*headers);
        if (!folded) {
            return std::nullopt;
        }
        states.insert(QString::fromStdString(path),
                      FileItemState{std::move(*folded), lastAccess->get<double>()});
    }
    return states;
}

// Mirrors decodeFileStates(): key names and nesting must change in both together, or the next
// start rejects the file and begins with no folded headings.
json encodeFileStates(const FileStates& states) {
    json entries = json::object();
    for (auto entry = states.cbegin(); entry != states.cend(); ++entry) {
        entries[entry.key().toStdString()] = {{"headers", encodeFlags(entry.value().headers)},
                                              {"last_access", entry.value().lastAccess}};
    }
    return {{"fileExpansion", entries}};
}

std::optional<SourceState> decodeSourceState(const json& root) {
    if (!root.is_object()) {
        return std::nullopt;
    }
    const json* sources = member(root, "sourceExpansion");
    const json* folders = member(root, "folderExpansion");
    if (!sources || !folders) {
        return std::nullopt;
    }
    auto sourceExpansion = decodeFlags(*sources);
    auto folderExpansion = decodeFlags(*folders);
    // Both maps must decode; a damaged folder map discards the section map as well.
    if (!sourceExpansion || !folderExpansion) {
        return std::nullopt;
    }
    return SourceState{std::move(*sourceExpansion), std::move(*folderExpansion)};
}

json encodeSourceState(const SourceState& state) {
    return {{"folderExpansion", encodeFlags(state.folderExpansion)},
            {"sourceExpansion", encodeFlags(state.sourceExpansion)}};
}

// The parsed state file; none when there is no cache folder or file, or when
// the file cannot be read or parsed, which is logged and remembered for save().
// Call with the lock held.
std::optional<json> readStateFile(Store& state, const QString& name) {
    const auto folder = ApplicationStateStore::cacheDirectoryPath();
    if (!folder) {
        return std::nullopt;
    }
    const QString path = *folder + u'/' + name;
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        // A file that does not exist is the normal first run: nothing is logged, and save()
        // remains free to create it.
        if (bytes.error().code != ENOENT) {
            Logger::error(bytes.error().description, "load(_:)", __LINE__);
            state.unreadableFiles.insert(name);
        }
        return std::nullopt;
    }
    auto root = parseJsonStrictly(*bytes);
    if (!root) {
        Logger::error(path + u' ' + root.error().description, "load(_:)", __LINE__);
        state.unparsableFiles.insert(name);
        return std::nullopt;
    }
    return std::move(*root);
}

// Call with the lock held.
FileStates& loadFileStates(Store& state) {
    if (!state.fileStates) {
        const auto root = readStateFile(state, fileStatesFileName);
        // Falls back to an empty map both when there was no JSON to decode and when its shape was
        // wrong.
        state.fileStates = (root ? decodeFileStates(*root) : std::nullopt).value_or(FileStates());
    }
    return *state.fileStates;
}

// Call with the lock held.
SourceState& loadSourceState(Store& state) {
    if (!state.sourceState) {
        const auto root = readStateFile(state, sourceStatesFileName);
        state.sourceState =
            (root ? decodeSourceState(*root) : std::nullopt).value_or(SourceState());
    }
    return *state.sourceState;
}

// Asks for the encoded state to be written to the file in the cache folder,
// off the calling thread; false when it cannot be. A write that fails is
// logged. Call with the lock held, so the writes follow the changes.
bool save(Store& state, const json& value, const QString& name) {
    const auto folder = ApplicationStateStore::cacheDirectoryPath();
    // Refusing here protects a file whose content could not be seen; writing would replace it with
    // a state that never included it.
    if (!folder || state.unreadableFiles.contains(name)) {
        return false;
    }
    const QString path = *folder + u'/' + name;
    if (state.unparsableFiles.contains(name)) {
        // The name leaves the set only after the move succeeds. If the move fails, nothing is
        // written and the next save tries it again.
        if (const auto moved = moveUnreadableFileAside(path); !moved) {
            Logger::error(moved.error().description, "save(_:to:)", __LINE__);
            return false;
        }
        state.unparsableFiles.remove(name);
    }
    // With the default handler, dump() throws on invalid UTF-8; replace substitutes the bad bytes
    // so that one odd key cannot stop the save.
    const std::string text = value.dump(2, ' ', false, json::error_handler_t::replace);
    BackgroundFileWriter::shared().write(
        path, QByteArray::fromStdString(text),
        [&state, name](const std::expected<void, FileError>& written) {
            if (!written) {
                Logger::error(written.error().description, "save(_:to:)", __LINE__);
            }
            if (name == fileStatesFileName) {
                // save() runs with this same mutex held, so the callback must never run inside
                // write() on the calling thread; it would lock a mutex that thread already owns.
                const std::lock_guard lock(state.mutex);
                state.lastFileStatesWriteFailed = !written;
            }
        });
    return true;
}

// Applies edit to the file states under the lock and writes them when they
// changed or when the last write failed.
template <typename Edit> void changeFileStates(Edit edit) {
    Store& state = store();
    const std::lock_guard lock(state.mutex);
    FileStates& current = loadFileStates(state);
    // The edit works on a copy so that the result can be compared with the state before it. The
    // hash shares its data until the edit modifies it, so an edit that changes nothing stays
    // cheap.
    FileStates updated = current;
    edit(updated);
    if (updated == current && !state.lastFileStatesWriteFailed) {
        return;
    }
    current = std::move(updated);
    // A write handed to the writer tells how it went when it ends.
    if (!save(state, encodeFileStates(current), fileStatesFileName)) {
        // Covers the refusals that never reach the writer, such as no cache folder, so that the
        // next call tries again even if its edit changes nothing.
        state.lastFileStatesWriteFailed = true;
    }
}

// Applies edit to the source state under the lock and always writes it.
template <typename Edit> void changeSourceState(Edit edit) {
    Store& state = store();
    const std::lock_guard lock(state.mutex);
    SourceState& current = loadSourceState(state);
    edit(current);
    // The result can be ignored because each change writes the whole state again, so a later
    // successful save also carries this one.
    save(state, encodeSourceState(current), sourceStatesFileName);
}

// The added slash keeps the match to whole path components: "/notes/a" covers "/notes/a/b.md" but
// not "/notes/ab.md".
bool liesAtOrBelow(const QString& path, const QString& base) {
    return path == base || path.startsWith(base + u'/');
}

} // namespace

std::optional<QString> ApplicationStateStore::cacheDirectoryPath() {
    const QString path = ApplicationIdentity::cachePath();
    // mkpath() also succeeds when the folder already exists and creates missing parents, so this
    // can run before each read and write.
    if (!QDir().mkpath(path)) {
        //: Log line when the application's cache folder could not be created; %1 is its path
        Logger::error(QCoreApplication::translate("ApplicationStateStore",
                                                  "Could not create the folder “%1”.")
                          .arg(path),
                      "cacheDirectoryURL()", __LINE__);
        return std::nullopt;
    }
    return path;
}

QHash<QString, bool> ApplicationStateStore::foldedHeaders(const QString& filePath) {
    Store& state = store();
    const std::lock_guard lock(state.mutex);
    // A note without an entry gives an empty hash, and asking does not create one.
    return loadFileStates(state).value(filePath).headers;
}

void ApplicationStateStore::setHeaderFolded(bool folded, const QString& header,
                                            const QString& filePath) {
    changeFileStates([&](FileStates& states) {
        FileItemState entry = states.value(filePath, FileItemState{{}, currentSeconds()});
        // Unfolding tests for presence rather than for true, so a false read from the file is
        // removed as well. Unfolding a heading of an unknown note counts as unchanged and
        // therefore adds no entry.
        const bool unchanged =
            folded ? entry.headers.value(header, false) : !entry.headers.contains(header);
        if (unchanged) {
            // Leaves before the time is touched, so folding an already folded heading neither
            // refreshes the last access nor causes a write by itself.
            return;
        }
        if (folded) {
            entry.headers.insert(header, true);
        } else {
            entry.headers.remove(header);
            if (entry.headers.isEmpty()) {
                states.remove(filePath);
                return;
            }
        }
        entry.lastAccess = currentSeconds();
        states.insert(filePath, entry);
    });
}

void ApplicationStateStore::setFoldedHeaders(const QSet<QString>& headers,
                                             const QString& filePath) {
    changeFileStates([&](FileStates& states) {
        if (headers.isEmpty()) {
            states.remove(filePath);
            return;
        }
        const QHash<QString, bool> current = states.value(filePath).headers;
        // Equal sizes plus every requested heading being true means equal sets. With a and b
        // stored and a and c requested, the sizes match, but c gives false and the entry is
        // replaced. When they are the same, the last access stays as it was.
        const bool same = current.size() == headers.size() &&
                          std::all_of(headers.begin(), headers.end(), [&](const QString& header) {
                              return current.value(header, false);
                          });
        if (same) {
            return;
        }
        FileItemState entry{{}, currentSeconds()};
        for (const QString& header : headers) {
            entry.headers.insert(header, true);
        }
        states.insert(filePath, entry);
    });
}

void ApplicationStateStore::updateLastAccess(const QString& filePath, const QDateTime& date) {
    changeFileStates([&](FileStates& states) {
        const auto entry = states.find(filePath);
        if (entry != states.end()) {
            // Writes through the iterator into the copied map, so changeFileStates() sees the
            // difference; setting the same time again compares equal.
            entry->lastAccess = secondsSince1970(date);
        }
    });
}

void ApplicationStateStore::pruneFileStates(const QDateTime& now) {
    // The age is 5,184,000 seconds, or 60 days. If now is 10,000,000, the cutoff is 4,816,000: an
    // entry at exactly that time stays, one at 4,815,999 goes.
    const double cutoff = secondsSince1970(now) - pruneAgeSeconds;
    changeFileStates([&](FileStates& states) {
        states.removeIf([&](const auto& entry) { return entry.value().lastAccess < cutoff; });
    });
}

void ApplicationStateStore::moveFileStates(const QUrl& from, const QUrl& to) {
    changeFileStates([&](FileStates& states) {
        // Builds a new map because inserting into or removing from a hash while iterating over it
        // would invalidate the iterator.
        FileStates moved;
        for (auto entry = states.cbegin(); entry != states.cend(); ++entry) {
            const auto rebased = rebasedUrl(QUrl::fromLocalFile(entry.key()), from, to);
            // An entry for which rebasedUrl() gives nothing keeps its key. Rebased ones are
            // standardized again so that later lookups by standardized path find them.
            moved.insert(rebased ? standardizedPath(*rebased) : entry.key(), entry.value());
        }
        states = std::move(moved);
    });
}

void ApplicationStateStore::removeFileStates(const QUrl& url) {
    // Brings the URL to the same form as the stored keys, since the comparison below is purely
    // textual.
    const QString path = standardizedPath(url);
    changeFileStates([&](FileStates& states) {
        states.removeIf([&](const auto& entry) { return liesAtOrBelow(entry.key(), path); });
    });
}

ApplicationStateStore::FileStates ApplicationStateStore::fileStates() {
    Store& state = store();
    const std::lock_guard lock(state.mutex);
    return loadFileStates(state);
}

bool ApplicationStateStore::isSourceExpanded(const QString& key, bool defaultValue) {
    Store& state = store();
    const std::lock_guard lock(state.mutex);
    // The default applies only to a key that was never stored; a stored false wins over a default
    // of true.
    return loadSourceState(state).sourceExpansion.value(key, defaultValue);
}

void ApplicationStateStore::setSourceExpanded(bool expanded, const QString& key) {
    changeSourceState([&](SourceState& current) { current.sourceExpansion.insert(key, expanded); });
}

QHash<QString, bool> ApplicationStateStore::folderExpansion() {
    Store& state = store();
    const std::lock_guard lock(state.mutex);
    return loadSourceState(state).folderExpansion;
}

void ApplicationStateStore::saveFolderExpansion(const QHash<QString, bool>& folderExpansion) {
    // Replaces rather than merges, so folders missing from the given map lose their stored flag.
    changeSourceState([&](SourceState& current) { current.folderExpansion = folderExpansion; });
}

void ApplicationStateStore::saveSourceState(const QHash<QString, bool>& sourceExpansion,
                                            const QHash<QString, bool>& folderExpansion) {
    changeSourceState([&](SourceState& current) {
        current = SourceState{sourceExpansion, folderExpansion};
    });
}

// The flush must come before the lock: a finishing write of the file states takes the lock in its
// callback, so waiting for it with the lock held could block both threads.
void ApplicationStateStore::discardCachedState() {
    // The next read sees what was stored.
    BackgroundFileWriter::shared().flush();
    Store& state = store();
    const std::lock_guard lock(state.mutex);
    state.fileStates.reset();
    state.sourceState.reset();
    state.lastFileStatesWriteFailed = false;
    // The notes about bad files go together with the state, because the next load judges each file
    // afresh; one that was unreadable may then be read and written again.
    state.unparsableFiles.clear();
    state.unreadableFiles.clear();
}

} // namespace quillmar
