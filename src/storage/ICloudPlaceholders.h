#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <expected>
#include <optional>

namespace quillmar {

// A file that lives only in the cloud is stood for by a hidden placeholder in
// the same folder: "." + the file's name + ".icloud". These helpers let the
// rest of the system see through placeholders. No cloud daemon runs on Linux:
// a file needs downloading only when its placeholder is there and the file is
// not, and a download request can only report that.

// The placeholder's URL for the file at url.
QUrl iCloudPlaceholderUrl(const QUrl& url);

// Whether url is a file whose content is not on disk: nothing exists at its
// path while its placeholder does.
bool needsICloudDownload(const QUrl& url);

// Whether url has a local copy older than the cloud's. Always false here: no
// sync service tells us about versions.
bool hasOutdatedICloudCopy(const QUrl& url);

// Asks for the download when one is needed and returns whether it was needed.
// There is no sync service to ask, so the request itself does nothing; a
// sync tool of the user's may bring the file in its own time.
bool startICloudDownloadIfNeeded(const QUrl& url);

// For a placeholder URL (".X.icloud" with X not empty and not starting with
// "."), the URL of the file X it stands for in the same folder.
std::optional<QUrl> resolvedICloudPlaceholderUrl(const QUrl& url);

struct FolderListingError {
    QString path;
    QString reason; // the system's explanation, for the log
    QString localizedDescription() const;
};

// The folder's entries in listing order, hidden entries dropped except
// placeholders, which are replaced by the files they stand for. When a
// placeholder was replaced, entries with the same name are kept once (a
// downloaded file and a stale placeholder of it give one entry).
std::expected<QList<QUrl>, FolderListingError>
contentsResolvingICloudPlaceholders(const QUrl& folder);

} // namespace quillmar
