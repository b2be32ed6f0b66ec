#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <expected>
#include <memory>
#include <optional>

namespace quillmar {

class SectionModel;
class SourceService;

// Why a change to a source was refused: the two default sources keep their
// name and folder and cannot be removed.
struct SourceEditError {
    enum class Kind { cannotDeleteDefault, cannotRenameDefault, cannotChangeDefault };
    Kind kind;

    QString description() const;
};

// Every change the Source settings page makes to the list of sources. Each
// change is stored at once through the Settings savers and announced with
// "SourceListUpdated"; refused changes store and post nothing. Sources are
// told apart by identity. Main thread only.
class SourceListEditor {
    Q_DECLARE_TR_FUNCTIONS(SourceListEditor)
public:
    using Section = std::shared_ptr<SectionModel>;

    explicit SourceListEditor(SourceService& service);

    // The sources in sidebar order.
    QList<Section> orderedSections() const;

    // A user source "Untitled" at "Documents/Quillmar/Data" in the home
    // folder (not created), appended to the user sources.
    Section addSource();
    // Takes a user source out of the list; its folder stays on disk.
    std::expected<void, SourceEditError> removeSource(const Section& section);
    // The name is kept as typed, untrimmed (an empty one too). Gives the
    // source that now stands in the list for the renamed one.
    std::expected<Section, SourceEditError> renameSource(const Section& section,
                                                         const QString& name);
    // Points a user source at another folder; gives the source that now
    // stands in the list for it.
    std::expected<Section, SourceEditError> setPath(const Section& section, const QString& path);
    // The source's emoji becomes the normalized emoji of text (none removes
    // it); allowed for every source.
    void setEmoji(const Section& section, const std::optional<QString>& text);
    // Moves the source with that id to the drop position (clamped to
    // 0 ... count) and gives its new index; none when no source has the id.
    std::optional<qsizetype> moveSource(const QString& id, qsizetype dropIndex);

private:
    std::expected<Section, SourceEditError> replace(const Section& section, const QString& name,
                                                    const QString& path);

    SourceService& service_;
};

} // namespace quillmar
