/*
 * Turns wiki-link names into internal URLs and back, finds the files a name refers to, and creates
 * a note when asked. A name goes through link() into a URL and comes back out of noteName();
 * matches() then walks the root folders and tests each file with nameMatches(), while createNote()
 * claims a free file name on disk. Both build their results with matchFor(), so found and created
 * notes are described alike. The class holds no state, and every search reads the folders afresh.
 */
#include "markdown/MDFileLinkResolver.h"

#include "platform/core/FoldedText.h"
#include "storage/ItemNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillmar {

using namespace Qt::StringLiterals;

namespace {

constexpr StringCompareOptions foldingOptions =
    StringCompareOption::CaseInsensitive | StringCompareOption::DiacriticInsensitive;

// Both sides of a name comparison must pass through here, or case and accents would count again.
QString folded(QStringView text) {
    return foldedString(text, foldingOptions);
}

QString titleOf(const QFileInfo& file) {
    // Only the last extension is dropped: "a.b.md" gives "a.b". A name such as ".md" has nothing
    // before its dot and is shown whole.
    const QString base = file.completeBaseName();
    if (!base.isEmpty()) {
        return base;
    }
    return file.fileName().isEmpty() ? u"Untitled"_s : file.fileName();
}

QString subtitleOf(const QString& filePath, const QString& rootPath) {
    // The closing slash makes the test respect folder borders: "/notes2/a.md" does not count as
    // being inside "/notes". The root "/" already has it.
    const QString prefix = rootPath.endsWith(u'/') ? rootPath : rootPath + u'/';
    return filePath.startsWith(prefix) ? filePath.sliced(prefix.size())
                                       : QFileInfo(filePath).fileName();
}

QString standardized(const QString& path) {
    return standardizedPath(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

MDLinkedFileMatch matchFor(const QString& filePath, const QString& rootPath) {
    // The prefix test in subtitleOf() compares plain strings, so the file path is standardized as
    // the root path has to be by the caller.
    return {QUrl::fromLocalFile(filePath), QUrl::fromLocalFile(rootPath),
            titleOf(QFileInfo(filePath)), subtitleOf(standardized(filePath), rootPath)};
}

// Whether anything, a dangling symbolic link included, has this path.
bool itemExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QUrl MDFileLinkResolver::link(const QString& name) {
    QUrl url;
    url.setScheme(u"quillmar-file"_s);
    url.setHost(u"open"_s);
    // Encoding the name first keeps its own "&", "=" and "+" apart from the query syntax: "A&B" is
    // written as name=A%26B, which noteName() reads back whole.
    url.setQuery(u"name="_s + QString::fromLatin1(QUrl::toPercentEncoding(name)), QUrl::StrictMode);
    return url;
}

std::optional<QString> MDFileLinkResolver::noteName(const QUrl& link) {
    if (link.scheme() != u"quillmar-file" || !link.hasQuery()) {
        return std::nullopt;
    }
    // Items are read by hand so that "name" without "=" (no value) stays
    // apart from "name=" (an empty value), and "+" stays a plus.
    for (const QStringView item : QStringView(link.query(QUrl::FullyEncoded)).split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QStringView key = equals < 0 ? item : item.first(equals);
        // Decoding happens only after the query was split, so an encoded "&" or "=" stays part of
        // its key or value.
        if (QUrl::fromPercentEncoding(key.toUtf8()) != u"name") {
            continue;
        }
        // The first "name" item decides; when it lacks a value, later ones are not tried.
        if (equals < 0) {
            return std::nullopt;
        }
        return QUrl::fromPercentEncoding(item.sliced(equals + 1).toUtf8());
    }
    return std::nullopt;
}

// The term must already be folded with the same options, as only the file's side is folded here.
// An empty term would be contained in every name; matches() turns it away beforehand.
bool MDFileLinkResolver::nameMatches(const QUrl& url, const QString& foldedTerm, bool exact) {
    const QFileInfo file(url.toLocalFile());
    const QString candidates[] = {folded(titleOf(file)), folded(file.fileName()),
                                  folded(file.completeBaseName())};
    return std::ranges::any_of(candidates, [&](const QString& candidate) {
        return exact ? candidate == foldedTerm : candidate.contains(foldedTerm);
    });
}

QList<MDLinkedFileMatch> MDFileLinkResolver::matches(const QString& term,
                                                     const QStringList& rootFolders,
                                                     qsizetype limit, bool markdownOnly,
                                                     bool exact) {
    QList<MDLinkedFileMatch> results;
    const QString trimmed = term.trimmed();
    // The limit is tested only after a result was added, so a limit below 1 has to be caught here.
    if (trimmed.isEmpty() || limit < 1) {
        return results;
    }
    const QString foldedTerm = folded(trimmed);
    // Without the Hidden flag, hidden files and folders are not listed, and so nothing below a
    // hidden folder is visited.
    const QDir::Filters listed = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    for (const QString& root : rootFolders) {
        const QString rootPath = standardized(root);
        const QFileInfo rootInfo(rootPath);
        if (!rootInfo.isDir()) {
            continue;
        }
        // Depth first, each folder's items by name before the next sibling.
        QList<QFileInfo> pending = QDir(rootPath).entryInfoList(listed, QDir::Name);
        // The list serves as a stack read from its end. Items a, b, c are stored as c, b, a so
        // that a comes first, and a folder's children land on top, ahead of its next sibling.
        std::ranges::reverse(pending);
        while (!pending.isEmpty()) {
            const QFileInfo item = pending.takeLast();
            // A link is never followed: not into a folder outside the source,
            // not to a file elsewhere.
            if (item.isSymLink()) {
                continue;
            }
            if (item.isDir()) {
                QList<QFileInfo> children = QDir(item.filePath()).entryInfoList(listed, QDir::Name);
                std::ranges::reverse(children);
                pending.append(children);
                continue;
            }
            if (!item.isFile() ||
                (markdownOnly && item.suffix().compare(u"md", Qt::CaseInsensitive) != 0)) {
                continue;
            }
            const QUrl url = QUrl::fromLocalFile(item.filePath());
            if (nameMatches(url, foldedTerm, exact)) {
                results.append(matchFor(item.filePath(), rootPath));
                // The count runs across all roots, so earlier folders can use up the limit before
                // later ones are searched.
                if (results.size() >= limit) {
                    return results;
                }
            }
        }
    }
    return results;
}

std::expected<MDLinkedFileMatch, FileError> MDFileLinkResolver::createNote(const QString& name,
                                                                           const QString& folder) {
    // The one rule for typed names, applied twice so a doubled ".md" goes too.
    const QString fallback = u"Untitled"_s;
    const QString baseName =
        sanitizedItemName(sanitizedItemName(name, u"md"_s, fallback), u"md"_s, fallback);
    const QString folderPath = standardized(folder);
    const QDir directory(folderPath);
    // A refused name is reported before anything is touched on disk; the code is 0 because no
    // system call has failed.
    if (const auto refusal = itemNameRefusal(baseName)) {
        return std::unexpected(FileError{0, directory.filePath(baseName + u".md"_s), *refusal});
    }
    // Tries names until one is created or an error other than "already exists" occurs, such as a
    // missing folder or a denied permission.
    for (qsizetype number = 0;; ++number) {
        const QString fileName = number == 0 ? baseName + u".md"_s
                                             : baseName + u'.' + QString::number(number) + u".md"_s;
        const QString path = directory.filePath(fileName);
        if (itemExists(path)) {
            continue;
        }
        // An empty file is created whole or not at all; O_EXCL never replaces
        // an item that appeared since the test above.
        const QByteArray nativePath = QFile::encodeName(path);
        const int fd =
            ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // errno is saved at once, since building the message below makes calls that may change
            // it.
            const int code = errno;
            // Another process took the name after itemExists() saw it free, so the next number is
            // tried.
            if (code == EEXIST) {
                continue;
            }
            return std::unexpected(FileError::fromErrno(
                code, path,
                //: Error when creating a note for a wiki link; %1 is the file path
                QCoreApplication::translate("MDFileLinkResolver",
                                            "Could not create the note %1.")));
        }
        ::close(fd);
        return matchFor(path, folderPath);
    }
}

} // namespace quillmar
