/*
 * Turns a search root into candidates and hands them to the feed. collectCandidates() settles what
 * the root is: a file gives one candidate, a folder is walked depth first, each level in name
 * order, with a folder's own candidate ahead of its contents. Kinds come from the extension and
 * the directory flag, and the name is matched against the query on the way. File contents are not
 * read here; a candidate only records whether its link leads out of the root.
 */
#include "sidebar/SearchItemWalk.h"

#include "platform/core/NameOrder.h"
#include "storage/ICloudPlaceholders.h"
#include "storage/PathComponents.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace quillmar::NoteContentSearch {

namespace {

// The path with every symbolic link resolved; none when it cannot be.
std::optional<QString> resolvedPath(const QString& path) {
    char resolved[PATH_MAX];
    // Fails for a link whose target is missing, among others.
    if (!::realpath(QFile::encodeName(path).constData(), resolved)) {
        return std::nullopt;
    }
    return QFile::decodeName(resolved);
}

bool nameMatches(const NoteSearchQuery& query, const QString& displayName) {
    // One occurrence is enough to know that the name matches, hence the limit of 1.
    return !query.ranges(displayName, 1).empty();
}

class FolderWalk {
public:
    FolderWalk(const NoteSearchQuery& query, const NoteSearchCancellation& cancellation,
               CandidateFeed& feed, QString resolvedRoot)
        : query_(query)
        , cancellation_(cancellation)
        , feed_(feed)
        , rootPrefix_(resolvedRoot.endsWith(u'/') ? resolvedRoot : resolvedRoot + u'/') {}

    // folderPath is the folder's path relative to the root, empty for the root itself.
    void walkFolder(const QUrl& folder, const QString& folderPath) {
        // Tested once on entering a folder; the entries of a folder already listed are still gone
        // through.
        if (cancellation_.isCancelled() || feed_.isStopped()) {
            return;
        }
        const auto listing = contentsResolvingICloudPlaceholders(folder);
        // A folder that cannot be listed is passed over, and the walk goes on with its siblings.
        if (!listing) {
            return;
        }
        struct Entry {
            QUrl url;
            QString name;
            QByteArray key;
        };
        std::vector<Entry> entries;
        entries.reserve(listing->size());
        for (const QUrl& url : *listing) {
            QString name = url.fileName();
            QByteArray key = localizedStandardSortKey(name);
            entries.push_back({url, std::move(name), std::move(key)});
        }
        std::ranges::stable_sort(entries, [](const Entry& first, const Entry& second) {
            return first.key < second.key;
        });
        for (const Entry& entry : entries) {
            const QString path = entry.url.toLocalFile();
            struct stat status {};
            // An entry whose type cannot be read (a cloud placeholder's
            // missing file) counts as a file. Links are not followed.
            const bool readable = ::lstat(QFile::encodeName(path).constData(), &status) == 0;
            // Since lstat describes the link, a link to a folder is no directory here. It is never
            // entered, so links cannot send the walk round in circles.
            const bool isDirectory = readable && S_ISDIR(status.st_mode);
            Candidate candidate;
            candidate.url = entry.url;
            candidate.kind = itemKind(entry.name, isDirectory);
            candidate.folderPath = folderPath;
            candidate.nameMatches =
                nameMatches(query_, searchDisplayName(entry.name, candidate.kind));
            // A link whose target cannot be resolved counts as leaving the source.
            candidate.leavesSource = readable && S_ISLNK(status.st_mode) && !liesInside(path);
            // Read before the candidate is moved into the feed. A board is not entered, so it
            // stays a single item.
            const bool descend = candidate.kind == NoteSearchItemKind::folder;
            feed_.append(std::move(candidate));
            if (descend) {
                walkFolder(entry.url,
                           folderPath.isEmpty() ? entry.name : folderPath + u'/' + entry.name);
            }
        }
    }

private:
    bool liesInside(const QString& path) const {
        const auto target = resolvedPath(path);
        // A link to the root folder itself counts as outside, because its path lacks the prefix's
        // final slash.
        return target && target->startsWith(rootPrefix_);
    }

    // The walk only refers to these three, so they must outlive it.
    const NoteSearchQuery& query_;
    const NoteSearchCancellation& cancellation_;
    CandidateFeed& feed_;
    // Ends with a slash, so that the root /notes does not take in /notes2/a.
    QString rootPrefix_;
};

} // namespace

NoteSearchItemKind itemKind(QStringView fileName, bool isDirectory) {
    const QString extension = pathExtension(fileName).toLower();
    if (isDirectory) {
        return extension == u"kanban" ? NoteSearchItemKind::board : NoteSearchItemKind::folder;
    }
    if (extension == u"md") {
        return NoteSearchItemKind::note;
    }
    return extension == u"llm" ? NoteSearchItemKind::chat : NoteSearchItemKind::file;
}

QString searchDisplayName(QStringView fileName, NoteSearchItemKind kind) {
    if (kind == NoteSearchItemKind::folder) {
        // A dot in a folder's name is part of the name, so "v1.2" is searched whole.
        return fileName.toString();
    }
    QString name = deletingPathExtension(fileName);
    // A name with nothing left after removing the extension is searched in full.
    return name.isEmpty() ? fileName.toString() : name;
}

void collectCandidates(const NoteSearchRoot& root, const NoteSearchQuery& query,
                       const NoteSearchCancellation& cancellation, CandidateFeed& feed) {
    const QString path = root.url.toLocalFile();
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    // stat follows links, so a root may itself be a link. A URL that is not a local file has an
    // empty path and gives no candidates, like a missing root.
    if (path.isEmpty() || ::stat(encoded.constData(), &status) != 0) {
        return;
    }
    if (!S_ISDIR(status.st_mode)) {
        Candidate candidate;
        candidate.url = root.url;
        candidate.kind = itemKind(root.url.fileName(), false);
        candidate.nameMatches =
            nameMatches(query, searchDisplayName(root.url.fileName(), candidate.kind));
        feed.append(std::move(candidate));
        return;
    }
    // Link targets are compared as resolved paths, so the root must be resolved too: if /a links
    // to /b, the target /b/x would never start with /a/.
    const QString resolved = resolvedPath(path).value_or(path);
    struct stat linkStatus {};
    const bool isLink =
        ::lstat(encoded.constData(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
    FolderWalk walk(query, cancellation, feed, resolved);
    // For a linked root the candidates' URLs lie under the link's target, otherwise under the URL
    // given.
    walk.walkFolder(isLink ? QUrl::fromLocalFile(resolved) : root.url, QString());
}

} // namespace quillmar::NoteContentSearch
