/*
 * Stores pin changes as a JSON array of objects with a folder, a before list and an after list,
 * and replays a change onto a current pin list. keep() and forget() load the array, edit it in
 * memory and write it back under one mutex; all() loads it under the same mutex. The load and
 * write helpers take no lock themselves, so their caller must hold it. applyTo() touches neither
 * the file nor the lock.
 */
#include "storage/KeptPinChanges.h"

#include "platform/core/ApplicationIdentity.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/FileMove.h"
#include "platform/core/FileReading.h"
#include "platform/core/StrictJson.h"
#include "storage/Logger.h"
#include "storage/PinJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <mutex>

namespace quillmar {

namespace {

using json = nlohmann::json;
using Pin = SectionSettingsStore::Pin;

QString keptChangesPath() {
    return ApplicationIdentity::applicationSupportPath() +
           QStringLiteral("/UnsavedPinChanges.json");
}

// Every access reads and writes the whole file under this lock: changes are
// kept only at a quit and taken back at a start, so there are few.
std::mutex& fileMutex() {
    static std::mutex mutex;
    return mutex;
}

void logProblem(const QString& text) {
    Logger::console(QStringLiteral("Unsaved pin changes: ") + text);
}

QList<KeptPinChange> readChanges(const QString& path) {
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        // No file is the normal state when no change waits, so ENOENT is not logged.
        if (bytes.error().code != ENOENT) {
            logProblem(bytes.error().description);
        }
        return {};
    }
    const auto parsed = parseJsonStrictly(*bytes);
    if (!parsed || !parsed->is_array()) {
        const auto kept = moveUnreadableFileAside(path);
        logProblem(kept ? QStringLiteral("kept the unreadable file as ") + *kept
                        : kept.error().description);
        return {};
    }
    QList<KeptPinChange> changes;
    for (const json& element : *parsed) {
        const auto folder = element.find("folder");
        // find() on a JSON value that is not an object gives end(), so it may run before the type
        // check. The contains() checks must come before the element is indexed below, as
        // operator[] on a const object needs the key to exist. A malformed element is skipped
        // alone.
        if (!element.is_object() || folder == element.end() || !folder->is_string() ||
            !element.contains("before") || !element.contains("after")) {
            continue;
        }
        changes.append({QString::fromStdString(folder->get<std::string>()),
                        pin_json::decoded(element["before"]), pin_json::decoded(element["after"])});
    }
    return changes;
}

void writeChanges(const QString& path, const QList<KeptPinChange>& changes) {
    // An empty list is stored as no file. A failed remove is logged only if the file is still
    // there, since it may not have existed at all.
    if (changes.isEmpty()) {
        if (!QFile::remove(path) && QFile::exists(path)) {
            logProblem(QStringLiteral("cannot remove ") + path);
        }
        return;
    }
    json array = json::array();
    for (const KeptPinChange& change : changes) {
        array.push_back({{"folder", change.folder.toStdString()},
                         {"before", pin_json::encoded(change.before)},
                         {"after", pin_json::encoded(change.after)}});
    }
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    const std::string text = array.dump(2, ' ', false, json::error_handler_t::replace);
    QDir().mkpath(QFileInfo(path).path());
    if (const auto written =
            writeFileAtomically(path, QByteArrayView(text.data(), qsizetype(text.size())));
        !written) {
        logProblem(written.error().description);
    }
}

} // namespace

void KeptPinChange::applyTo(QList<Pin>& pins) const {
    if (pins == before) {
        pins = after;
        return;
    }
    const auto hasPath = [](const QList<Pin>& list, const QString& path) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Pin& pin) { return pin.path == path; });
    };
    // With before A, B and after B, C, while pins are now B, A, D: A goes, B is left alone, C is
    // appended, giving B, D, C. D is in neither list, so it stays.
    pins.removeIf(
        [&](const Pin& pin) { return hasPath(before, pin.path) && !hasPath(after, pin.path); });
    for (const Pin& pin : after) {
        // contains() compares whole pins, so one whose path is the same but whose other values
        // changed is not skipped.
        if (before.contains(pin)) {
            continue;
        }
        const auto same = std::find_if(pins.begin(), pins.end(),
                                       [&](const Pin& other) { return other.path == pin.path; });
        if (same != pins.end()) {
            *same = pin;
        } else {
            pins.append(pin);
        }
    }
}

void KeptPinChanges::keep(const KeptPinChange& change) {
    const std::lock_guard lock(fileMutex());
    const QString path = keptChangesPath();
    QList<KeptPinChange> changes = readChanges(path);
    // With A, B kept, keeping A again gives B, A: the folder's new entry goes to the end.
    changes.removeIf([&](const KeptPinChange& kept) { return kept.folder == change.folder; });
    changes.append(change);
    writeChanges(path, changes);
}

QList<KeptPinChange> KeptPinChanges::all() {
    const std::lock_guard lock(fileMutex());
    return readChanges(keptChangesPath());
}

void KeptPinChanges::forget(const QString& folder) {
    const std::lock_guard lock(fileMutex());
    const QString path = keptChangesPath();
    QList<KeptPinChange> changes = readChanges(path);
    // The file is rewritten only if an entry went; taking out the last one makes writeChanges()
    // delete it.
    if (changes.removeIf([&](const KeptPinChange& kept) { return kept.folder == folder; }) > 0) {
        writeChanges(path, changes);
    }
}

} // namespace quillmar
