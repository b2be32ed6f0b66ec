#pragma once

#include "platform/core/Range.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace quillmar {

class NoteAssistantSourceRoots;

// The largest file, in bytes, whose text the tools read; a bound on what one
// read can cost. A file of exactly this size is still read.
inline constexpr qint64 noteAssistantMaxReadBytes = 2'097'152;

// The text of a regular file of at most noteAssistantMaxReadBytes that is
// valid UTF-8; none otherwise (a named pipe or device is never opened).
std::optional<QString> readNoteAssistantText(const QString& path);

// "<sha256 of the text>:<sha256 of the ranges>", where the ranges are written
// "location:length" and joined with ",". Files read from disk use no ranges;
// the open note uses its editor's selections, so moving its caret changes
// its version.
QString contentVersion(const QString& text, const QList<Range>& selections = {});
// The SHA-256 of one line per record of structureRecords(path): "<path>:dir"
// for a directory, "<path>:<sha256 of its text>" for a file (of the empty
// text when it cannot be read, or when a link takes it out of the roots).
QString folderVersion(const QString& path, const NoteAssistantSourceRoots& roots);

// {"ok": false, "conflict": true, "current_version", "error"}.
QJsonObject versionMismatchResult(const QString& currentVersion);
// {"id", "range": {"start", "end", "length"}, "text"}.
QJsonObject selectionObject(const QString& id, Range range, const QString& text);

} // namespace quillmar
