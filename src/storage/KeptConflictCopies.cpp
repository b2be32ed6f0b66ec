/*
 * Keeps a list of conflict copies in the user defaults, each with the file's path, the copy's path
 * and a held-open flag. Every public operation reads the whole list, works on it in memory and
 * writes back what changed, all under one mutex. The copy's path identifies an entry, so one file
 * may have several copies listed.
 */
#include "storage/KeptConflictCopies.h"

#include "platform/core/UserDefaults.h"
#include "storage/Settings.h"

#include <QVariantMap>
#include <mutex>

namespace quillmar {

namespace {

const QString filePathKey = QStringLiteral("path");
const QString copyPathKey = QStringLiteral("copy_path");
const QString heldOpenKey = QStringLiteral("held_open");

// The entries stored; one that is not an object of two strings and a
// Boolean (an edited file) is passed over.
QList<KeptConflictCopies::Entry> storedCopies() {
    QList<KeptConflictCopies::Entry> entries;
    const auto stored =
        UserDefaults::standard()->arrayForKey(QString(Settings::Key::keptConflictCopies));
    for (const QVariant& value : stored.value_or(QVariantList())) {
        const QVariantMap map = value.toMap();
        const QVariant path = map.value(filePathKey);
        const QVariant copyPath = map.value(copyPathKey);
        const QVariant heldOpen = map.value(heldOpenKey);
        // The types must match exactly, with no conversion: a flag stored as the number 1, or a
        // missing key, rules the entry out.
        if (path.typeId() == QMetaType::QString && copyPath.typeId() == QMetaType::QString &&
            heldOpen.typeId() == QMetaType::Bool) {
            entries.append({path.toString(), copyPath.toString(), heldOpen.toBool()});
        }
    }
    return entries;
}

void storeCopies(const QList<KeptConflictCopies::Entry>& entries) {
    const QString key(Settings::Key::keptConflictCopies);
    // An empty list is stored as no key at all, which storedCopies() reads back as no entries.
    if (entries.isEmpty()) {
        (void)UserDefaults::standard()->removeObject(key);
        return;
    }
    QVariantList list;
    for (const KeptConflictCopies::Entry& entry : entries) {
        list.append(QVariantMap{{filePathKey, entry.path},
                                {copyPathKey, entry.copyPath},
                                {heldOpenKey, entry.heldOpen}});
    }
    (void)UserDefaults::standard()->setObject(key, list);
}

// Each change reads the entries and stores them again: one at a time, as
// copies are settled on background threads while the main thread tells.
std::mutex& copyChanges() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

void KeptConflictCopies::remember(const Entry& entry) {
    const std::lock_guard lock(copyChanges());
    QList<Entry> entries = storedCopies();
    // An entry for the same copy is replaced and goes to the end: with copies A, B, C stored,
    // remembering B again gives A, C, B.
    entries.removeIf([&](const Entry& stored) { return stored.copyPath == entry.copyPath; });
    entries.append(entry);
    storeCopies(entries);
}

void KeptConflictCopies::forget(const QString& copyPath) {
    const std::lock_guard lock(copyChanges());
    QList<Entry> entries = storedCopies();
    // An unknown copy path removes nothing, and the defaults are then left unwritten.
    if (entries.removeIf([&](const Entry& stored) { return stored.copyPath == copyPath; }) > 0) {
        storeCopies(entries);
    }
}

QList<KeptConflictCopies::Entry> KeptConflictCopies::takeAll() {
    const std::lock_guard lock(copyChanges());
    const QList<Entry> entries = storedCopies();
    // Reading and clearing share one lock, so an entry remembered meanwhile waits and lands in the
    // next list instead of being wiped.
    if (!entries.isEmpty()) {
        storeCopies({});
    }
    return entries;
}

} // namespace quillmar
