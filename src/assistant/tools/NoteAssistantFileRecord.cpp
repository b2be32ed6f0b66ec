/*
 * Turns items on disk into flat lists of records and each record into JSON. describing() takes
 * type and capabilities from the classifier, walk() gathers the records recursively, and
 * structureRecords() and visibleRecords() sort the finished list by path. The two differ in
 * whether the starting item is listed and whether board packages are entered.
 */
#include "assistant/tools/NoteAssistantFileRecord.h"

#include "assistant/tools/NoteAssistantFileClassifier.h"
#include "assistant/tools/NoteAssistantPaths.h"
#include "platform/core/NameOrder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>

namespace quillmar {

namespace {

// Visits the folder's entries depth-first. Hidden entries (names starting
// with ".") are skipped; a linked folder is reported but never entered, so
// the walk cannot follow a link out of the tree or round a loop.
void walk(const QString& folder, bool enterPackages, QList<NoteAssistantFileRecord>& records) {
    // QDir lists links whose target is missing only when System is given.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(u'.')) {
            continue;
        }
        const QString path = folder + u'/' + entry.fileName();
        const NoteAssistantFileRecord record = NoteAssistantFileRecord::describing(path);
        records.append(record);
        // isDir() follows links, so a linked folder has to be ruled out separately. The record is
        // already in the list by now, so a package or link that is not entered still appears.
        const bool enter = entry.isDir() && !entry.isSymLink() &&
                           (enterPackages || record.type != NoteAssistantFileType::kanbanBoard);
        if (enter) {
            walk(path, enterPackages, records);
        }
    }
}

} // namespace

NoteAssistantFileRecord NoteAssistantFileRecord::describing(const QString& path) {
    return {path, isExistingDirectory(path) ? QStringLiteral("folder") : QStringLiteral("file"),
            NoteAssistantFileClassifier::fileType(path),
            NoteAssistantFileClassifier::capabilities(path)};
}

QJsonObject NoteAssistantFileRecord::jsonObject() const {
    return {{QStringLiteral("path"), path},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("type"), rawValue(type)},
            {QStringLiteral("capabilities"), QJsonArray::fromStringList(capabilities)}};
}

void sortByFinderOrder(QList<NoteAssistantFileRecord>& records) {
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompare(a.path, b.path) < 0;
    });
}

QList<NoteAssistantFileRecord> structureRecords(const QString& path) {
    // The item's own record goes in first, so a plain file or a missing path gives a list of one.
    QList<NoteAssistantFileRecord> records{NoteAssistantFileRecord::describing(path)};
    if (isExistingDirectory(path)) {
        walk(path, true, records);
    }
    sortByFinderOrder(records);
    return records;
}

QList<NoteAssistantFileRecord> visibleRecords(const QString& folder) {
    QList<NoteAssistantFileRecord> records;
    // The flag is tested only for entries below the starting folder, so a board package passed in
    // as that folder is itself still read.
    walk(folder, false, records);
    sortByFinderOrder(records);
    return records;
}

} // namespace quillmar
