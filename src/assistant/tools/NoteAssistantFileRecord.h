#pragma once

#include "assistant/tools/NoteAssistantFileType.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace quillmar {

// One listed item: "folder" for an existing directory (a board package
// included), "file" otherwise, with its type and capabilities.
struct NoteAssistantFileRecord {
    QString path;
    QString kind;
    NoteAssistantFileType type = NoteAssistantFileType::unknown;
    QStringList capabilities;

    // The record for the item at path, as the file system has it now.
    static NoteAssistantFileRecord describing(const QString& path);
    // {"path", "kind", "type", "capabilities"}.
    QJsonObject jsonObject() const;
};

// The item and, for a directory, everything below it (board packages
// entered), in the Finder's order of paths. Hidden items are skipped and
// linked folders are listed but not entered, so a walk never leaves the tree.
QList<NoteAssistantFileRecord> structureRecords(const QString& path);
// Everything below the folder as the sidebar shows it: board packages are
// listed but not entered; the folder itself is left out.
QList<NoteAssistantFileRecord> visibleRecords(const QString& folder);
// Sorts records by path in the file browser's order
// (localizedStandardCompare()). Stable.
void sortByFinderOrder(QList<NoteAssistantFileRecord>& records);

} // namespace quillmar
