/*
 * Edits the list of sources held by the source service. Adding, removing and replacing a source
 * first change the list in memory, then save it, and post the update notification last, so that
 * observers reading the list or the settings find the new state. Sources that are not editable
 * refuse deletion, renaming and a new folder with an error value, but their emoji and position can
 * still change.
 */
#include "settings/SourceListEditor.h"

#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "storage/SourceSectionSettings.h"
#include "storage/SourceService.h"

#include <QDir>
#include <QUuid>

namespace quillmar {

QString SourceEditError::description() const {
    switch (kind) {
    case Kind::cannotDeleteDefault:
        //: Settings > Source
        return QCoreApplication::translate("SourceListEditor", "Default section cannot be deleted");
    case Kind::cannotRenameDefault:
        //: Settings > Source
        return QCoreApplication::translate("SourceListEditor", "Default section cannot be renamed");
    case Kind::cannotChangeDefault:
        //: Settings > Source
        return QCoreApplication::translate("SourceListEditor", "Default section cannot be changed");
    }
    // Reached only for a value outside the enumeration; it also gives every path a return.
    return {};
}

namespace {

void postSourceListUpdated() {
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
}

} // namespace

SourceListEditor::SourceListEditor(SourceService& service)
    : service_(service) {}

QList<SourceListEditor::Section> SourceListEditor::orderedSections() const {
    return service_.orderedSections();
}

SourceListEditor::Section SourceListEditor::addSource() {
    service_.orderedSections(); // loads the stored sources before appending
    // The new source gets a fresh random id, no emoji and the editable flag, which is what later
    // allows it to be renamed, moved to another folder or deleted.
    auto section = std::make_shared<SectionModel>(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
        //: Settings > Source, default name of a new source
        tr("Untitled"), QDir::home().filePath(QStringLiteral("Documents/Quillmar/Data")),
        std::nullopt, true);
    service_.sections().append(section);
    Settings::saveSourceSections();
    postSourceListUpdated();
    return section;
}

std::expected<void, SourceEditError> SourceListEditor::removeSource(const Section& section) {
    if (!section->editable()) {
        return std::unexpected(SourceEditError{SourceEditError::Kind::cannotDeleteDefault});
    }
    // Matches the very record passed in, so a handle that renaming or setPath() has since replaced
    // removes nothing.
    service_.sections().removeAll(section);
    Settings::saveSourceSections();
    // Saved after the removal, so the stored order is taken from a list that no longer holds the
    // source.
    Settings::saveSourceSectionOrder(service_.orderedSections());
    postSourceListUpdated();
    return {};
}

std::expected<SourceListEditor::Section, SourceEditError>
SourceListEditor::renameSource(const Section& section, const QString& name) {
    if (!section->editable()) {
        return std::unexpected(SourceEditError{SourceEditError::Kind::cannotRenameDefault});
    }
    // Returns a different record from the one passed in; callers must go on with the result,
    // because the old handle is no longer in the list.
    return replace(section, name, section->path());
}

std::expected<SourceListEditor::Section, SourceEditError>
SourceListEditor::setPath(const Section& section, const QString& path) {
    if (!section->editable()) {
        return std::unexpected(SourceEditError{SourceEditError::Kind::cannotChangeDefault});
    }
    return replace(section, section->name(), path);
}

std::expected<SourceListEditor::Section, SourceEditError>
SourceListEditor::replace(const Section& section, const QString& name, const QString& path) {
    // A source's name and folder are fixed at creation, so the changed source
    // is a new record with the same id; its root folder is rebuilt on use.
    auto changed =
        std::make_shared<SectionModel>(section->id(), name, path, section->emoji(), true);
    auto& sections = service_.sections();
    const qsizetype index = sections.indexOf(section);
    // A record no longer in the list is handed back unchanged, with nothing saved or posted, and
    // the caller sees this as success.
    if (index < 0) {
        return section;
    }
    sections[index] = changed;
    Settings::saveSourceSections();
    postSourceListUpdated();
    return changed;
}

// Changes the record in place, unlike a new name or folder, so existing handles stay valid.
void SourceListEditor::setEmoji(const Section& section, const std::optional<QString>& text) {
    section->setEmoji(text);
    Settings::saveSourceSectionEmoji(*section);
    // The emoji is saved on its own for every source; for editable ones the source list is written
    // again as well.
    if (section->editable()) {
        Settings::saveSourceSections();
    }
    postSourceListUpdated();
}

std::optional<qsizetype> SourceListEditor::moveSource(const QString& id, qsizetype dropIndex) {
    const auto sections = service_.orderedSections();
    // Searches by id, which survives a rename, where a held record might be outdated. An unknown
    // id ends the move without a notification.
    const auto found =
        std::ranges::find_if(sections, [&](const Section& section) { return section->id() == id; });
    if (found == sections.end()) {
        return std::nullopt;
    }
    // The drop index counts gaps between rows, so the list size itself is allowed and means after
    // the last row. With four sources, 9 becomes 4 and -1 becomes 0.
    const auto moved = service_.moveSection(std::distance(sections.begin(), found),
                                            std::clamp<qsizetype>(dropIndex, 0, sections.size()));
    // An empty result means the service moved nothing, so observers are not told to reload.
    if (moved) {
        postSourceListUpdated();
    }
    return moved;
}

} // namespace quillmar
