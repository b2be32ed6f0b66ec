#include "assistant/tools/NoteAssistantFileRecord.h"

#include "assistant/tools/NoteAssistantFileClassifier.h"
#include "assistant/tools/NoteAssistantPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>

namespace quillmar {

namespace {

// The run of digits starting at position.
QStringView digitRun(QStringView text, qsizetype position) {
    qsizetype end = position;
    while (end < text.size() && text[end].isDigit()) {
        ++end;
    }
    return text.sliced(position, end - position);
}

// Digit runs by value: without leading zeros, the longer run is larger, and
// runs of one length compare digit by digit.
int compareNumbers(QStringView first, QStringView second) {
    const auto significant = [](QStringView run) {
        qsizetype zeros = 0;
        while (zeros + 1 < run.size() && run[zeros] == u'0') {
            ++zeros;
        }
        return run.sliced(zeros);
    };
    const QStringView a = significant(first);
    const QStringView b = significant(second);
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b);
}

// Visits the folder's entries depth-first. Hidden entries (names starting
// with ".") are skipped; a linked folder is reported but never entered, so
// the walk cannot follow a link out of the tree or round a loop.
void walk(const QString& folder, bool enterPackages, QList<NoteAssistantFileRecord>& records) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(u'.')) {
            continue;
        }
        const QString path = folder + u'/' + entry.fileName();
        const NoteAssistantFileRecord record = NoteAssistantFileRecord::describing(path);
        records.append(record);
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

int finderOrderCompare(const QString& first, const QString& second) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < first.size() && j < second.size()) {
        if (first[i].isDigit() && second[j].isDigit()) {
            const QStringView a = digitRun(first, i);
            const QStringView b = digitRun(second, j);
            if (const int order = compareNumbers(a, b); order != 0) {
                return order < 0 ? -1 : 1;
            }
            i += a.size();
            j += b.size();
            continue;
        }
        const char16_t a = first[i].toCaseFolded().unicode();
        const char16_t b = second[j].toCaseFolded().unicode();
        if (a != b) {
            return a < b ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < first.size()) {
        return 1;
    }
    return j < second.size() ? -1 : 0;
}

void sortByFinderOrder(QList<NoteAssistantFileRecord>& records) {
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return finderOrderCompare(a.path, b.path) < 0;
    });
}

QList<NoteAssistantFileRecord> structureRecords(const QString& path) {
    QList<NoteAssistantFileRecord> records{NoteAssistantFileRecord::describing(path)};
    if (isExistingDirectory(path)) {
        walk(path, true, records);
    }
    sortByFinderOrder(records);
    return records;
}

QList<NoteAssistantFileRecord> visibleRecords(const QString& folder) {
    QList<NoteAssistantFileRecord> records;
    walk(folder, false, records);
    sortByFinderOrder(records);
    return records;
}

} // namespace quillmar
