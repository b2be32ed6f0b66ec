#pragma once

#include "platform/core/FileError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <expected>
#include <optional>

namespace quillmar {

// One note file a wiki-link name or a typed prefix refers to.
struct MDLinkedFileMatch {
    QUrl url;     // the note file
    QUrl rootURL; // the standardized folder it was found (or created) under
    // The file name without its extension (else the whole name, else
    // "Untitled").
    QString title;
    // The file's path relative to rootURL, or its name when outside it.
    QString subtitle;

    friend bool operator==(const MDLinkedFileMatch&, const MDLinkedFileMatch&) = default;
};

// Wiki links ("[[Name]]") after tokenizing: the "quillmar-file" link URL and
// its name, the note files a name refers to in the user's source folders, and
// the note created for a name that has no file yet. Names compare folded: case-
// and diacritic-insensitively ("Éte" finds "ete.md").
class MDFileLinkResolver {
public:
    MDFileLinkResolver() = delete;

    // The link URL of a note name: quillmar-file://open?name=<name>.
    static QUrl link(const QString& name);
    // The name of a link URL; none for another scheme or without a "name"
    // query item that has a value.
    static std::optional<QString> noteName(const QUrl& link);

    // The note files under the root folders (searched in the given order)
    // whose title, file name or name without extension equals (exact) or
    // contains the trimmed term, in the order found, at most limit of them.
    // markdownOnly keeps files with the extension "md" only. The walk skips
    // hidden items and never follows a symbolic link, so it stays inside each
    // source; missing or unreadable folders are skipped. It stops as soon as
    // limit files are found.
    static QList<MDLinkedFileMatch> matches(const QString& term, const QStringList& rootFolders,
                                            qsizetype limit, bool markdownOnly, bool exact);

    // Creates an empty note for a requested name in folder: the name made a
    // file-name component ("/" and line breaks become blanks, a doubled ".md"
    // is dropped, empty gives "Untitled"), numbered "name.1.md", "name.2.md",
    // ... when taken. Never replaces an existing item. A name starting with
    // "." is refused (itemNameRefusal()): the note would be hidden.
    static std::expected<MDLinkedFileMatch, FileError> createNote(const QString& name,
                                                                  const QString& folder);

    // Whether the file at url matches a folded term.
    static bool nameMatches(const QUrl& url, const QString& foldedTerm, bool exact);
};

} // namespace quillmar
