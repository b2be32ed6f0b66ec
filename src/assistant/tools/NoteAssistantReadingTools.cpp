// The tools that only look: list_files, list_structure_files, read_file,
// read_current_file and get_current_selections.

#include "assistant/tools/NoteAssistantDocumentContext.h"
#include "assistant/tools/NoteAssistantFileClassifier.h"
#include "assistant/tools/NoteAssistantFileRecord.h"
#include "assistant/tools/NoteAssistantMainThread.h"
#include "assistant/tools/NoteAssistantToolResult.h"
#include "assistant/tools/NoteAssistantToolService.h"
#include "assistant/tools/NoteAssistantVersions.h"
#include "platform/core/NameOrder.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/FileModel.h"

#include <QJsonArray>
#include <algorithm>

namespace quillmar {

namespace {

QJsonArray recordObjects(const QList<NoteAssistantFileRecord>& records) {
    QJsonArray objects;
    for (const auto& record : records) {
        objects.append(record.jsonObject());
    }
    return objects;
}

const QString outsideSources = QStringLiteral("Path is missing or outside Quillmar source roots.");

} // namespace

QJsonObject NoteAssistantToolService::listingResult(QList<NoteAssistantFileRecord> records) const {
    if (records.size() <= maxListedFiles) {
        return {{QStringLiteral("files"), recordObjects(records)}};
    }
    // Cutting the shallowest items keeps the outline's top levels, from which
    // the model can ask for one folder at a time.
    const qsizetype total = records.size();
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        const qsizetype depthA = a.path.count(u'/');
        const qsizetype depthB = b.path.count(u'/');
        if (depthA != depthB) {
            return depthA < depthB;
        }
        return localizedStandardCompare(a.path, b.path) < 0;
    });
    records.resize(maxListedFiles);
    return {{QStringLiteral("files"), recordObjects(records)},
            {QStringLiteral("truncated"), true},
            {QStringLiteral("total_count"), total},
            {QStringLiteral("note"),
             QStringLiteral("Only the ") + QString::number(maxListedFiles) +
                 QStringLiteral(" shallowest items are listed. Call list_files with a folder "
                                "path, or use search_files, to narrow the results.")}};
}

QJsonObject NoteAssistantToolService::listFiles(const std::optional<QString>& path) const {
    const NoteAssistantSourceRoots roots = sourceRoots();
    QStringList folders;
    if (!path || path->trimmed().isEmpty()) {
        folders = roots.paths();
    } else {
        const auto resolved = roots.resolvedExistingPath(path);
        if (!resolved || !isExistingDirectory(*resolved)) {
            return toolFailure(
                QStringLiteral("path must be a folder inside Quillmar source roots."));
        }
        folders = {*resolved};
    }
    QList<NoteAssistantFileRecord> records;
    for (const QString& folder : folders) {
        records += visibleRecords(folder);
    }
    QJsonObject result = listingResult(std::move(records));
    result.insert(QStringLiteral("source_roots"), QJsonArray::fromStringList(roots.paths()));
    return toolSuccess(result);
}

QJsonObject NoteAssistantToolService::listStructureFiles(const std::optional<QString>& path) const {
    const auto resolved = sourceRoots().resolvedExistingPath(path);
    if (!resolved) {
        return toolFailure(outsideSources);
    }
    return toolSuccess(listingResult(structureRecords(*resolved)));
}

QJsonObject NoteAssistantToolService::readFile(const std::optional<QString>& path) const {
    const NoteAssistantSourceRoots roots = sourceRoots();
    const auto resolved = roots.resolvedExistingPath(path);
    if (!resolved) {
        return toolFailure(outsideSources);
    }
    return readFileResult(*resolved, roots);
}

std::optional<QJsonObject> NoteAssistantToolService::currentSnapshot() const {
    return runOnMainThreadAndWait(run_.get(), [this]() -> std::optional<QJsonObject> {
        const auto context = documentContext();
        return context ? context->assistantFileSnapshot() : std::nullopt;
    });
}

std::optional<QJsonObject> NoteAssistantToolService::unlockedSnapshotResult() const {
    if (const auto snapshot = currentSnapshot()) {
        return toolSuccess(*snapshot);
    }
    const QJsonObject access = runOnMainThreadAndWait(run_.get(), [this] {
        const auto context = documentContext();
        return context ? context->assistantSecretAccess()
                       : QJsonObject{{QStringLiteral("ok"), true}};
    });
    if (!isToolSuccess(access)) {
        return access;
    }
    if (const auto snapshot = currentSnapshot()) {
        return toolSuccess(*snapshot);
    }
    return std::nullopt;
}

QJsonObject NoteAssistantToolService::readFileResult(const QString& path,
                                                     const NoteAssistantSourceRoots& roots) const {
    // The open note is read from its editor (unsaved text, selections in the
    // version), after the user unlocked it when it is secret. Both sides are
    // compared with their links resolved, so a source reached through a link
    // still finds its open note.
    if (isOpenFile(path)) {
        if (auto result = unlockedSnapshotResult()) {
            return *result;
        }
    }

    const NoteAssistantFileType type = NoteAssistantFileClassifier::fileType(path);
    const QJsonArray capabilities =
        QJsonArray::fromStringList(NoteAssistantFileClassifier::capabilities(path));
    if (!isExistingDirectory(path)) {
        if (type == NoteAssistantFileType::folder) {
            return toolFailure(
                QStringLiteral("Unsupported file type is not readable by the assistant."));
        }
        if (SecretContentEnvelope::fileStartsWithMarker(path)) {
            return toolFailure(QStringLiteral(
                "Secret content can only be read when it is the currently unlocked file."));
        }
        const auto text = readNoteAssistantText(path);
        if (!text) {
            return toolFailure(QStringLiteral(
                "Unable to read this file as UTF-8 text, or the file is too large."));
        }
        return toolSuccess({{QStringLiteral("path"), path},
                            {QStringLiteral("kind"), QStringLiteral("file")},
                            {QStringLiteral("type"), rawValue(type)},
                            {QStringLiteral("capabilities"), capabilities},
                            {QStringLiteral("version"), contentVersion(*text)},
                            {QStringLiteral("content"), *text}});
    }
    if (type != NoteAssistantFileType::folder && type != NoteAssistantFileType::kanbanBoard) {
        return toolFailure(QStringLiteral(
            "Only folders and kanban board packages can be listed as directory paths."));
    }
    return toolSuccess({{QStringLiteral("path"), path},
                        {QStringLiteral("kind"), QStringLiteral("folder")},
                        {QStringLiteral("type"), rawValue(type)},
                        {QStringLiteral("capabilities"), capabilities},
                        {QStringLiteral("version"), folderVersion(path, roots)},
                        {QStringLiteral("children"), recordObjects(structureRecords(path))}});
}

QJsonObject NoteAssistantToolService::readCurrentFile() const {
    if (auto result = unlockedSnapshotResult()) {
        return *result;
    }
    const auto openPath = runOnMainThreadAndWait(run_.get(), [this]() -> std::optional<QString> {
        const auto context = documentContext();
        const auto file = context ? context->fileModel() : nullptr;
        return file ? std::optional<QString>(file->url().toLocalFile()) : std::nullopt;
    });
    if (!openPath) {
        return toolFailure(QStringLiteral("No current note or kanban board is open."));
    }
    return readFileResult(*openPath, sourceRoots());
}

QJsonObject NoteAssistantToolService::getCurrentSelections() const {
    return toolSuccess(runOnMainThreadAndWait(run_.get(), [this] {
        const auto context = documentContext();
        if (context) {
            return context->assistantSelections();
        }
        return QJsonObject{{QStringLiteral("path"), QJsonValue::Null},
                           {QStringLiteral("type"), rawValue(NoteAssistantFileType::unknown)},
                           {QStringLiteral("version"), QString()},
                           {QStringLiteral("selections"), QJsonArray()}};
    }));
}

} // namespace quillmar
