/*
 * Keeps two lists of sources, the built-in ones and the user's, and joins them in the saved order
 * whenever a caller asks. Both lists are filled on demand, and most queries go through
 * orderedSections(), which triggers that. The lists returned are new, but their elements are the
 * shared section objects, so a change to a section is seen by every holder. Moving a section
 * updates the user's list first and then saves it, because the saver reads that list back from
 * this service.
 */
#include "storage/SourceService.h"

#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/SectionModel.h"
#include "storage/SectionSettingsStore.h"
#include "storage/Settings.h"
#include "storage/SourceSectionSettings.h"
#include "storage/SystemService.h"

#include <QCoreApplication>

namespace quillmar {

SourceService& SourceService::shared() {
    static SourceService service;
    return service;
}

const QList<std::shared_ptr<SectionModel>>& SourceService::defaultSections() {
    // The sections are built once and kept, so a later change of the stored iCloud path is picked
    // up only after reset().
    if (defaultSections_.isEmpty()) {
        const QString iCloud = QStringLiteral("default_icloud");
        const QString local = QStringLiteral("default_local");
        defaultSections_ = {
            // The notes folder in the user's documents; its identifier keeps
            // the name it has on every system.
            std::make_shared<SectionModel>(iCloud,
                                           //: Sidebar source section name
                                           QCoreApplication::translate("SourceService", "Notes"),
                                           Settings::iCloudSourcePath(),
                                           Settings::sourceSectionEmoji(iCloud), false),
            std::make_shared<SectionModel>(local,
                                           //: Sidebar source section name
                                           QCoreApplication::translate("SourceService", "Local"),
                                           localFolderPath(), Settings::sourceSectionEmoji(local),
                                           false)};
    }
    return defaultSections_;
}

QString SourceService::localFolderPath() {
    const auto folder = SystemService::applicationSupportURL(QStringLiteral("Data"));
    return folder ? folder->toLocalFile() : QString();
}

void SourceService::reset() {
    sections_.clear();
    defaultSections_.clear();
}

QList<std::shared_ptr<SectionModel>> SourceService::orderedSections() {
    const auto& defaults = defaultSections();
    // Empty stands for "not read yet", so without user sources the defaults are read on each call.
    // A list emptied through sections() must be saved before the next call, or the stored sources
    // come back.
    if (sections_.isEmpty()) {
        sections_ = Settings::sourceSections();
    }
    return Settings::sortedBySectionOrder(defaults + sections_);
}

QList<QUrl> SourceService::rootUrls() {
    QList<QUrl> roots;
    for (const auto& section : orderedSections()) {
        roots.append(QUrl::fromLocalFile(section->path()));
    }
    return roots;
}

std::shared_ptr<SectionModel> SourceService::section(const QUrl& url) {
    // One snapshot serves both the roots and the lookup below, so the root found belongs to a
    // section in this list.
    const auto sections = orderedSections();
    QList<QUrl> roots;
    for (const auto& section : sections) {
        roots.append(QUrl::fromLocalFile(section->path()));
    }
    const auto root = SectionSettingsStore::rootUrl(url, roots);
    if (!root) {
        return nullptr;
    }
    const QString rootPath = standardizedPath(*root);
    for (const auto& section : sections) {
        // Both paths are standardized, so differences in spelling do not matter. If two sections
        // share a folder, the first in display order wins.
        if (standardizedPath(QUrl::fromLocalFile(section->path())) == rootPath) {
            return section;
        }
    }
    return nullptr;
}

QList<std::shared_ptr<SectionModel>> SourceService::filteredSections(const QString& query) {
    const QString lowered = query.toLower();
    QList<std::shared_ptr<SectionModel>> filtered;
    for (const auto& section : orderedSections()) {
        const auto root = section->rootFolder()->filtered(lowered);
        if (root) {
            filtered.append(std::make_shared<SectionModel>(section->copyWithItems(root->items())));
        }
    }
    return filtered;
}

void SourceService::forgetFolderContents() {
    // Reads the members directly, so nothing is loaded just to be forgotten.
    for (const auto& section : defaultSections_ + sections_) {
        section->forgetRootFolder();
    }
}

std::optional<qsizetype> SourceService::moveSection(qsizetype from, qsizetype to) {
    auto ordered = orderedSections();
    if (from < 0 || from >= ordered.size() || to < 0 || to > ordered.size()) {
        return std::nullopt;
    }
    // The drop position counts the section while it is still in place, and taking it out shifts
    // later places down by one. In A, B, C, moving 0 to 2 gives target 1 and B, A, C; moving 0 to
    // 1 gives target 0, which is no move and saves nothing.
    const qsizetype target = from < to ? to - 1 : to;
    if (target == from) {
        return from;
    }
    const auto moved = ordered.takeAt(from);
    ordered.insert(std::min(target, ordered.size()), moved);
    // The user's list is rebuilt in the new order from the editable sections alone. This must come
    // before saveSourceSections(), which stores that list; the order saved after it covers all
    // sections.
    sections_.clear();
    for (const auto& section : ordered) {
        if (section->editable()) {
            sections_.append(section);
        }
    }
    Settings::saveSourceSections();
    Settings::saveSourceSectionOrder(ordered);
    return ordered.indexOf(moved);
}

} // namespace quillmar
