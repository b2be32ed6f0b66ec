#pragma once

#include "sidebar/NoteContentSearchTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

// The readers of the content search: what of an item is searched, read
// without ever decrypting secret content, without reading large or binary
// files and without downloading cloud files. Safe on many threads at once.
namespace quillmar::NoteContentSearch {

// A file larger than this (8 MiB) is not searched: one note scan stays
// bounded in time and memory.
inline constexpr qint64 largestSearchedFileSize = 8'388'608;
// A NUL byte among the first 8 KiB marks a binary file.
inline constexpr qsizetype binaryProbeLength = 8'192;

// Whether symbolic links are followed when a file is read.
enum class LinkPolicy { follow, refuse };

// The content of a candidate: secret, unreadable or its text blocks.
SearchableContent searchableTextBlocks(const Candidate& candidate);

// The bytes of a file; secret when they start with the secret content
// marker, unreadable when they cannot be read or hold a NUL byte early.
SearchableData readSearchableData(const QString& path, LinkPolicy links = LinkPolicy::follow);

// The whole content of a regular file of at most largestSearchedFileSize
// bytes; none for anything else or on a read error. With LinkPolicy::refuse
// a symbolic link gives none.
std::optional<QByteArray> readRegularFile(const QByteArray& path,
                                          LinkPolicy links = LinkPolicy::follow);

// Whether a lower-case extension names a format whose content is never read
// (images, media, archives, office documents, fonts, executables).
bool isBinaryFileExtension(QStringView lowerCaseExtension);

} // namespace quillmar::NoteContentSearch
