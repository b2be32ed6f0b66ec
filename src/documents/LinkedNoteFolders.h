#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace quillmar {

class SectionModel;

// Where the wiki links of a note look for their targets and where a note
// created from a link goes: inside the open note's own source, or across all
// sources when the note lies in none (or there is no note, as for the draft).
class LinkedNoteFolders {
public:
    using Sections = QList<std::shared_ptr<SectionModel>>;

    LinkedNoteFolders() = delete;

    // The first source, in order, whose folder is the note or holds it.
    static std::optional<QUrl> sourceRootURL(const std::optional<QUrl>& note,
                                             const Sections& sections);
    // The note's source folder alone, else every source folder in order.
    static QStringList linkSearchRoots(const std::optional<QUrl>& note, const Sections& sections);
    // The note's own folder when it is an existing folder inside its source,
    // else the source; a note outside every source uses its own folder; without
    // a note, the first source, else the home folder.
    static QUrl folderForNewLinkedNote(const std::optional<QUrl>& note, const Sections& sections);
};

} // namespace quillmar
