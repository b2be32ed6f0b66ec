#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace quillmar {

// The longest file-name component Linux file systems take, in UTF-8 bytes.
inline constexpr qsizetype MaximumItemNameBytes = 255;

// Turns a typed or derived name into one path component: white space and line
// breaks trimmed from both ends, every "/", line break and other C0 control
// (NUL included) made a blank, cut to MaximumItemNameBytes UTF-8 bytes without
// splitting a character. An empty result, "." and ".." give the fallback. All
// else stays as typed: colons, dots, runs of blanks, leading dots. A null name
// counts as empty.
QString sanitizedItemName(const QString& name, const QString& fallback);

// As above, for a name that the caller will give the extension: one trailing
// ".<extension>" in any case is dropped (x.md.md gives x.md for "md") and the
// rest cleaned again, and the cut leaves room for "." and the extension so the
// final file name still fits. A null or blank extension drops nothing.
QString sanitizedItemName(const QString& name, const QString& pathExtension,
                          const QString& fallback);

// Why an item may not take a cleaned name, for the user; none when it may. A
// name that starts with "." would hide the item: the sidebar, file choosers
// and file managers leave such names out, so a typed or derived name (a
// rename, a legacy display name, a wiki link) is refused instead.
std::optional<QString> itemNameRefusal(const QString& cleanedName);

// The path that identifies an item: the URL's path with "." and ".." resolved,
// doubled and trailing "/" removed, symbolic links not resolved.
QString standardizedPath(const QUrl& url);

// The counterpart of url after the item at from moved to to: to itself when
// url is from, to plus the rest of the path when url lies under from (its
// standardized path starts with from's followed by "/"), else none. Paths are
// compared as exact, case-sensitive strings.
std::optional<QUrl> rebasedUrl(const QUrl& url, const QUrl& from, const QUrl& to);

} // namespace quillmar
