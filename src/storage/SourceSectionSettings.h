#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <memory>

namespace quillmar {

class SectionModel;

// The user's sources in the user defaults: "source_sections" (one record per
// source), "source_section_order" (identifiers in display order) and
// "source_section_emoji" (identifier to emoji).
namespace Settings {

// Where the "default_icloud" source lives: a folder the user's sync tool
// keeps. Empty or absent gives the default, "Quillmar" in the desktop's
// documents folder (for example ~/Documents/Quillmar).
inline constexpr QLatin1StringView iCloudSourcePathKey{"icloud_source_path"};
QString iCloudSourcePath();

// The stored user sources, each editable; a value that is not a list of
// string-keyed records gives none.
QList<std::shared_ptr<SectionModel>> sourceSections();
// Stores the user sources of SourceService::shared(), in their order.
void saveSourceSections();
// The sections in the stored order: those named in "source_section_order"
// first, in that order (unknown and repeated identifiers skipped), then the
// others in their previous order.
QList<std::shared_ptr<SectionModel>>
sortedBySectionOrder(QList<std::shared_ptr<SectionModel>> sections);
void saveSourceSectionOrder(const QList<std::shared_ptr<SectionModel>>& sections);
// Stores the section's normalized emoji under its identifier, or removes the
// entry when it has none.
void saveSourceSectionEmoji(const SectionModel& section);

} // namespace Settings
} // namespace quillmar
