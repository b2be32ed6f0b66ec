/*
 * Makes the version tokens by which a write notices that content changed after it was read, and
 * the JSON that reports them. Texts are read through readNoteAssistantText(), whose size limit
 * thus applies to the files in a folder token too. Both kinds of token are SHA-256 digests of text
 * put together here, so equal input gives an equal token.
 */
#include "assistant/tools/NoteAssistantVersions.h"

#include "assistant/tools/NoteAssistantFileRecord.h"
#include "assistant/tools/NoteAssistantPaths.h"
#include "platform/core/FileReading.h"
#include "storage/StringDigest.h"

#include <QFileInfo>
#include <QStringConverter>
#include <QStringList>

namespace quillmar {

std::optional<QString> readNoteAssistantText(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > noteAssistantMaxReadBytes) {
        return std::nullopt;
    }
    const auto bytes = readFileBytes(path);
    // The size is tested again on the bytes read, since the file may have grown after the first
    // test.
    if (!bytes || bytes->size() > noteAssistantMaxReadBytes) {
        return std::nullopt;
    }
    // The text keeps a byte-order mark, so that its version is the digest of
    // exactly the bytes on disk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // Stateless decoding reports a character cut off at the end of the file as an error, so such a
    // file is refused too.
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QString contentVersion(const QString& text, const QList<Range>& selections) {
    QStringList ranges;
    ranges.reserve(selections.size());
    for (const Range& range : selections) {
        ranges.append(QString::number(range.location) + u':' + QString::number(range.length));
    }
    // Selections 3:4 and 10:0 hash as "3:4,10:0"; with none, the second digest is that of the
    // empty text.
    return sha256HexDigest(text) + u':' + sha256HexDigest(ranges.join(u','));
}

QString folderVersion(const QString& path, const NoteAssistantSourceRoots& roots) {
    QStringList lines;
    for (const NoteAssistantFileRecord& record : structureRecords(path)) {
        if (isExistingDirectory(record.path)) {
            lines.append(record.path + QStringLiteral(":dir"));
            continue;
        }
        const auto text =
            roots.contains(record.path) ? readNoteAssistantText(record.path) : std::nullopt;
        lines.append(record.path + u':' + sha256HexDigest(text.value_or(QString())));
    }
    // Paths are part of the lines, so renaming, adding or removing a record changes the token as
    // editing does.
    return sha256HexDigest(lines.join(u'\n'));
}

QJsonObject versionMismatchResult(const QString& currentVersion) {
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("conflict"), true},
            {QStringLiteral("current_version"), currentVersion},
            {QStringLiteral("error"),
             QStringLiteral("The file changed after it was read. Read it again before writing.")}};
}

QJsonObject selectionObject(const QString& id, Range range, const QString& text) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("range"),
             QJsonObject{{QStringLiteral("start"), static_cast<qint64>(range.location)},
                         {QStringLiteral("end"), static_cast<qint64>(range.end())},
                         {QStringLiteral("length"), static_cast<qint64>(range.length)}}},
            {QStringLiteral("text"), text}};
}

} // namespace quillmar
