/*
 * Converts the user's sources between SectionModel objects and user defaults records, and keeps
 * their order and emoji under keys of their own. The records come from SourceService's current
 * list, while the order is saved from whatever list the caller passes, so it can also place
 * sections that have no record. Because the order refers to sections by identifier only, it may
 * name sections that no longer exist, and sorting tolerates that.
 */
#include "storage/SourceSectionSettings.h"

#include "platform/core/UserDefaults.h"
#include "storage/Logger.h"
#include "storage/NormalizedEmoji.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"
#include "storage/SourceService.h"

#include <QStandardPaths>

namespace quillmar::Settings {

namespace {

// A failed write keeps the value in memory; the log tells why it did not last.
void store(QLatin1StringView key, const QVariant& value, const char* function, int line) {
    if (const auto stored = UserDefaults::standard()->setObject(key, value); !stored) {
        Logger::error(stored.error().description, function, line);
    }
}

} // namespace

QString iCloudSourcePath() {
    const auto stored = UserDefaults::standard()->stringForKey(iCloudSourcePathKey);
    if (stored && !stored->isEmpty()) {
        return *stored;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/Quillmar");
}

QList<std::shared_ptr<SectionModel>> sourceSections() {
    const auto stored = UserDefaults::standard()->arrayForKey(Key::sourceSections);
    if (!stored) {
        return {};
    }
    QList<std::shared_ptr<SectionModel>> sections;
    for (const QVariant& record : *stored) {
        if (record.typeId() != QMetaType::QVariantMap) {
            return {};
        }
        sections.append(
            std::make_shared<SectionModel>(SectionModel::fromDictionary(record.toMap())));
    }
    return sections;
}

void saveSourceSections() {
    QVariantList records;
    // The list is taken from the shared service and not from the caller, so sections() must
    // already hold the new state when this is called.
    for (const auto& section : SourceService::shared().sections()) {
        records.append(section->dictionary());
    }
    store(Key::sourceSections, records, "saveSourceSections()", __LINE__);
}

// Taken by value, because each section found is moved out of the list and what remains is appended
// at the end. With the order c, x, a and the sections a, b, c, the result is c, a, b. A repeated
// identifier finds nothing the second time.
QList<std::shared_ptr<SectionModel>>
sortedBySectionOrder(QList<std::shared_ptr<SectionModel>> sections) {
    const QStringList order = UserDefaults::standard()
                                  ->stringArrayForKey(Key::sourceSectionOrder)
                                  .value_or(QStringList());
    if (order.isEmpty()) {
        return sections;
    }
    QList<std::shared_ptr<SectionModel>> sorted;
    for (const QString& id : order) {
        const auto found = std::find_if(sections.begin(), sections.end(),
                                        [&](const auto& section) { return section->id() == id; });
        if (found != sections.end()) {
            sorted.append(*found);
            // Erasing invalidates found, so the section has to be appended first.
            sections.erase(found);
        }
    }
    return sorted + sections;
}

void saveSourceSectionOrder(const QList<std::shared_ptr<SectionModel>>& sections) {
    QStringList ids;
    for (const auto& section : sections) {
        ids.append(section->id());
    }
    store(Key::sourceSectionOrder, ids, "saveSourceSectionOrder(_:)", __LINE__);
}

void saveSourceSectionEmoji(const SectionModel& section) {
    QVariantMap emoji =
        UserDefaults::standard()->dictionaryForKey(Key::sourceSectionEmoji).value_or(QVariantMap());
    // sourceSectionEmoji() rejects a map with even one value that is not a string. Starting afresh
    // in that case keeps the entry written below readable.
    if (!std::all_of(emoji.cbegin(), emoji.cend(),
                     [](const QVariant& value) { return value.typeId() == QMetaType::QString; })) {
        emoji.clear();
    }
    if (const auto normalized = normalizedEmoji(section.emoji())) {
        emoji.insert(section.id(), *normalized);
    } else {
        emoji.remove(section.id());
    }
    store(Key::sourceSectionEmoji, emoji, "saveSourceSectionEmoji(for:)", __LINE__);
}

} // namespace quillmar::Settings
