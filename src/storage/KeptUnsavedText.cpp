#include "storage/KeptUnsavedText.h"

#include "platform/core/UserDefaults.h"
#include "storage/Settings.h"

#include <QVariantMap>
#include <mutex>

namespace quillmar {

namespace {

const QString pathKey = QStringLiteral("path");
const QString keptInKey = QStringLiteral("kept_in");
const QString reasonKey = QStringLiteral("reason");

// The entries stored; one that is not an object of three strings (an edited
// file) is passed over.
QList<KeptUnsavedText::Entry> storedEntries() {
    QList<KeptUnsavedText::Entry> entries;
    const auto stored =
        UserDefaults::standard()->arrayForKey(QString(Settings::Key::keptUnsavedText));
    for (const QVariant& value : stored.value_or(QVariantList())) {
        const QVariantMap map = value.toMap();
        const QVariant path = map.value(pathKey);
        const QVariant keptIn = map.value(keptInKey);
        const QVariant reason = map.value(reasonKey);
        if (path.typeId() == QMetaType::QString && keptIn.typeId() == QMetaType::QString &&
            reason.typeId() == QMetaType::QString) {
            entries.append({path.toString(), keptIn.toString(), reason.toString()});
        }
    }
    return entries;
}

void store(const QList<KeptUnsavedText::Entry>& entries) {
    const QString key(Settings::Key::keptUnsavedText);
    if (entries.isEmpty()) {
        (void)UserDefaults::standard()->removeObject(key);
        return;
    }
    QVariantList list;
    for (const KeptUnsavedText::Entry& entry : entries) {
        list.append(QVariantMap{
            {pathKey, entry.path}, {keptInKey, entry.keptIn}, {reasonKey, entry.reason}});
    }
    (void)UserDefaults::standard()->setObject(key, list);
}

// Each change reads the entries and stores them again: one at a time, as
// text is kept from the main thread and from work on chat files alike.
std::mutex& changes() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

void KeptUnsavedText::remember(const Entry& entry) {
    const std::lock_guard lock(changes());
    QList<Entry> entries = storedEntries();
    entries.removeIf([&](const Entry& stored) { return stored.path == entry.path; });
    entries.append(entry);
    store(entries);
}

void KeptUnsavedText::forget(const QString& path) {
    const std::lock_guard lock(changes());
    QList<Entry> entries = storedEntries();
    if (entries.removeIf([&](const Entry& stored) { return stored.path == path; }) > 0) {
        store(entries);
    }
}

QList<KeptUnsavedText::Entry> KeptUnsavedText::takeAll() {
    const std::lock_guard lock(changes());
    const QList<Entry> entries = storedEntries();
    if (!entries.isEmpty()) {
        store({});
    }
    return entries;
}

} // namespace quillmar
