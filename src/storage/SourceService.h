#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace quillmar {

class SectionModel;

// The ordered list of sources: the two default sources ("default_icloud",
// "default_local"), which always exist, and the user's own, arranged by the
// saved order. It tells which source holds a URL, filters every source by
// name for quick open, and moves a source in the order. No lock: used from
// the main thread, except filteredSections(), whose caller picks the thread
// and must keep others from changing sections() meanwhile.
class SourceService {
public:
    // The process's one instance, created on first use.
    static SourceService& shared();

    // Every source in display order. The first call builds the default
    // sources (creating the local one's folder) and reads the user's.
    QList<std::shared_ptr<SectionModel>> orderedSections();
    // The file URL of every ordered source's folder, in the same order: the
    // roots for the pins and the records that follow moves.
    QList<QUrl> rootUrls();
    // The source whose folder is or holds url (the innermost of nested ones).
    std::shared_ptr<SectionModel> section(const QUrl& url);
    // Copies of the sources with hits, each holding only the matching part of
    // its tree (FolderModel::filtered()); query is lower-cased here.
    QList<std::shared_ptr<SectionModel>> filteredSections(const QString& query);
    // Moves the source at from to the drop position to (0 ... count, the
    // place before which it lands) and saves the order; returns its new
    // position, or none when a position is out of range.
    std::optional<qsizetype> moveSection(qsizetype from, qsizetype to);
    // Drops what every source's folders listed, so that the next filtering
    // and lookup list them afresh: for a change of the sources' files, as
    // "SourceListUpdated" announces one.
    void forgetFolderContents();

    // The user's sources, in their saved order. The sources page edits this
    // list and saves it through the Settings savers.
    QList<std::shared_ptr<SectionModel>>& sections() { return sections_; }
    const QList<std::shared_ptr<SectionModel>>& defaultSections();
    // The "Local" source's folder, "Data" in the application's data folder,
    // made when it is missing: always listed by the sidebar.
    static QString localFolderPath();
    // Forgets every source, so the next call builds them again from the user
    // defaults and the home folder of the moment (a new start of the
    // application inside one process, as in tests).
    void reset();

private:
    SourceService() = default;

    QList<std::shared_ptr<SectionModel>> sections_;
    QList<std::shared_ptr<SectionModel>> defaultSections_;
};

} // namespace quillmar
