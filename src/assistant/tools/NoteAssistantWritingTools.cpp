// The tools that check or change content: validate_file_content,
// replace_file, replace_current_file, replace_current_selections and
// create_file.

#include "assistant/tools/NoteAssistantDocumentContext.h"
#include "assistant/tools/NoteAssistantFileClassifier.h"
#include "assistant/tools/NoteAssistantMainThread.h"
#include "assistant/tools/NoteAssistantToolResult.h"
#include "assistant/tools/NoteAssistantToolService.h"
#include "assistant/tools/NoteAssistantVersions.h"
#include "kanban/KanbanBoardStore.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/StrictJson.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/PathComponents.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringConverter>
#include <filesystem>

namespace quillmar {

namespace {

QJsonObject valid() {
    return toolSuccess({{QStringLiteral("valid"), true}});
}

// Content is JSON when its UTF-8 form parses with an array or an object at
// the top; nothing of the board documents' structure is checked.
QJsonObject validateJSON(const QString& content) {
    // A lone surrogate has no UTF-8 form; the stateless encoder reports one at the very end as an
    // error too, rather than waiting for its other half.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(content);
    if (encoder.hasError()) {
        return toolFailure(QStringLiteral("Content is not valid UTF-8."));
    }
    const auto document = parseQtJsonStrictly(bytes);
    if (!document) {
        return toolFailure(QStringLiteral("Invalid JSON: ") + document.error().description);
    }
    if (!document->isObject() && !document->isArray()) {
        return toolFailure(QStringLiteral("Invalid JSON: ") +
                           QStringLiteral("the top level is not an array or an object"));
    }
    return valid();
}

// Goes by the last name alone, so it also answers for a board package that does not exist yet.
bool isPackagePath(const QString& path) {
    return pathExtension(lastFilePathComponent(path)) == u"kanban";
}

QString typeMismatch(NoteAssistantFileType requested, NoteAssistantFileType actual) {
    return QStringLiteral("Requested type ") + rawValue(requested) +
           QStringLiteral(" does not match actual type ") + rawValue(actual) + u'.';
}

// Whether a component of path below the root that holds it begins with "."
// (the root's own name does not count).
bool hasHiddenComponent(const QString& path, const NoteAssistantSourceRoots& roots) {
    // The first root strictly above path decides. A path that is itself a root, or lies under
    // none, gives false.
    for (const QString& root : roots.paths()) {
        if (path != root && pathIsAtOrBelow(path, root)) {
            // The slash after the root is dropped as well: for root "/notes" and path
            // "/notes/a/.b/c.md", sliced(7) leaves "a/.b/c.md", whose second component is hidden.
            // A root such as "/" already ends in its slash, so nothing more is dropped.
            const QString below = path.sliced(root.endsWith(u'/') ? root.size() : root.size() + 1);
            for (const QString& component : below.split(u'/', Qt::SkipEmptyParts)) {
                if (component.startsWith(u'.')) {
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

// Whether the path's name fits the type that create_file was asked for.
bool nameFitsType(const QString& path, NoteAssistantFileType type) {
    const NoteAssistantFileType named = NoteAssistantFileClassifier::fileType(path);
    // A package name passes for a board whatever the classifier says of it; for other names the
    // classifier must agree with the request.
    if (type == NoteAssistantFileType::kanbanBoard && isPackagePath(path)) {
        return true;
    }
    return named == type;
}

std::expected<void, FileError> createFolders(const QString& path) {
    std::error_code error;
    // Makes missing parents too, and treats a folder that already exists as success. The
    // error_code overload reports a failed creation without throwing, so the caller can turn it
    // into a tool result.
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        //: Note assistant tool error: a folder for a new file could not be made; %1 is its path
        return std::unexpected(FileError::fromErrno(
            error.value(), path,
            QCoreApplication::translate("NoteAssistantTools", "Unable to create the folder %1.")));
    }
    return {};
}

} // namespace

// Judges content by the rules of the requested type. The actual type matters only when something
// exists at path: a new file has no type to contradict yet. Callers that have settled the type
// beforehand, such as replaceFile() and createFile(), pass it twice, which makes the first test
// pass.
QJsonObject NoteAssistantToolService::validateContent(const QString& content, const QString& path,
                                                      NoteAssistantFileType requested,
                                                      NoteAssistantFileType actual) const {
    if (requested != actual && itemExists(path)) {
        return toolFailure(typeMismatch(requested, actual));
    }
    switch (requested) {
    case NoteAssistantFileType::markdown:
        return valid();
    case NoteAssistantFileType::kanbanBoard:
        // A package is a folder, so its content text is not examined; a board given as a single
        // file must be JSON.
        return isPackagePath(path) ? valid() : validateJSON(content);
    case NoteAssistantFileType::kanbanCard:
        return validateJSON(content);
    case NoteAssistantFileType::chat:
    case NoteAssistantFileType::folder:
    case NoteAssistantFileType::unknown:
        break;
    }
    return toolFailure(QStringLiteral("This semantic type is read-only."));
}

QJsonObject
NoteAssistantToolService::validateFileContent(const std::optional<QString>& path,
                                              const std::optional<QString>& type,
                                              const std::optional<QString>& content) const {
    const NoteAssistantSourceRoots roots = sourceRoots();
    // An existing item is tried first, then a path where one could be made, so content can be
    // checked before createFile() is asked to write it.
    auto resolved = roots.resolvedExistingPath(path);
    if (!resolved) {
        resolved = roots.resolvedNewPath(path);
    }
    if (!resolved) {
        return toolFailure(QStringLiteral("Path is missing or outside Quillmar source roots."));
    }
    const NoteAssistantFileType actual = NoteAssistantFileClassifier::fileType(*resolved);
    // A missing or unrecognised type falls back to the classifier's answer, which then matches
    // itself; missing content is checked as empty text.
    const auto requested = type ? noteAssistantFileType(*type) : std::nullopt;
    return validateContent(content.value_or(QString()), *resolved, requested.value_or(actual),
                           actual);
}

// Runs a chain of refusals with the write at the end. The open file is diverted first, then come
// type, sealed content, validation and version, so a refusal leaves the disk untouched. The
// version check stands directly before the write, which keeps short the time in which another
// program could change the file.
QJsonObject
NoteAssistantToolService::replaceFile(const std::optional<QString>& path,
                                      const std::optional<QString>& content,
                                      const std::optional<QString>& expectedVersion) const {
    const NoteAssistantSourceRoots roots = sourceRoots();
    const auto resolved = roots.resolvedExistingPath(path);
    if (!resolved || !content || !expectedVersion) {
        return toolFailure(QStringLiteral("path, content, and expected_version are required."));
    }
    // The open item is never written behind its editor's back.
    if (isOpenFile(*resolved)) {
        // The resolved path goes along as the expected path, because the open file may change
        // between the test above and the edit's own main-thread turn.
        return replaceCurrentFile(content, resolved, expectedVersion);
    }
    const NoteAssistantFileType type = NoteAssistantFileClassifier::fileType(*resolved);
    if (!NoteAssistantFileClassifier::canEdit(*resolved, type)) {
        return toolFailure(
            QStringLiteral("Only markdown files and kanban structure JSON files can be replaced."));
    }
    // A sealed file's version is that of its envelope, which a conflict
    // answer would hand out; writing with it would replace the secret
    // content with plain text. Secret content changes only through its
    // unlocked editor (the open note, above).
    if (SecretContentEnvelope::fileStartsWithMarker(*resolved)) {
        return toolFailure(QStringLiteral(
            "Secret content can only be changed when it is the currently unlocked file."));
    }
    const QJsonObject validation = validateContent(*content, *resolved, type, type);
    if (!isToolSuccess(validation)) {
        return validation;
    }
    const auto currentText = readNoteAssistantText(*resolved);
    if (!currentText) {
        return toolFailure(QStringLiteral("Unable to read current file content before writing."));
    }
    // Computed without selections, as for a file read from disk. A token taken while the file was
    // open with its caret at 5:0 therefore differs in its second half and is answered as a
    // conflict, even if the text is the same.
    const QString currentVersion = contentVersion(*currentText);
    if (currentVersion != *expectedVersion) {
        return versionMismatchResult(currentVersion);
    }
    if (const auto written = writeFileAtomically(*resolved, content->toUtf8()); !written) {
        return toolFailure(written.error().description);
    }
    reloadAfterWrite(*resolved, roots);
    // The new version comes from the text just written, so the next replacement can quote it
    // without another read.
    return toolSuccess({{QStringLiteral("path"), *resolved},
                        {QStringLiteral("type"), rawValue(type)},
                        {QStringLiteral("version"), contentVersion(*content)}});
}

// Finds the document, tests whether it may be edited and runs edit in a single main-thread turn,
// so other work queued for that thread cannot come between test and edit. The local shared pointer
// holds the context for the whole turn. As edit runs on the main thread, it must not wait for
// another tool.
QJsonObject NoteAssistantToolService::editCurrentFile(
    const std::function<QJsonObject(NoteAssistantDocumentContext&)>& edit) const {
    return runOnMainThreadAndWait(run_.get(), [&] {
        const auto context = documentContext();
        if (!context) {
            return toolFailure(QStringLiteral("No editable current file is open."));
        }
        if (!context->isCurrentFileEditableByAssistant()) {
            return toolFailure(
                QStringLiteral("The current file is not editable by the assistant."));
        }
        return edit(*context);
    });
}

QJsonObject
NoteAssistantToolService::replaceCurrentFile(const std::optional<QString>& content,
                                             const std::optional<QString>& expectedPath,
                                             const std::optional<QString>& expectedVersion) const {
    // Tested before the hop, so the lambda may dereference the optionals; path and version go to
    // the document in the same turn as the edit.
    if (!content || !expectedPath || !expectedVersion) {
        return toolFailure(
            QStringLiteral("content, expected_path, and expected_version are required."));
    }
    return editCurrentFile([&](NoteAssistantDocumentContext& current) {
        return current.assistantReplaceFile(*content, *expectedPath, *expectedVersion);
    });
}

QJsonObject NoteAssistantToolService::replaceCurrentSelections(
    const std::optional<QJsonArray>& replacements, const std::optional<QString>& expectedPath,
    const std::optional<QString>& expectedVersion) const {
    if (!replacements || !expectedPath || !expectedVersion) {
        return toolFailure(
            QStringLiteral("replacements, expected_path, and expected_version are required."));
    }
    return editCurrentFile([&](NoteAssistantDocumentContext& current) {
        return current.assistantReplaceSelections(*replacements, *expectedPath, *expectedVersion);
    });
}

// Makes the tests that need no writing first: path, type, hidden names, an existing item, the name
// and the content. A refused request thus leaves no folders behind.
QJsonObject NoteAssistantToolService::createFile(const std::optional<QString>& path,
                                                 const std::optional<QString>& type,
                                                 const std::optional<QString>& content) const {
    const QString unusable = QStringLiteral("path and a supported type are required.");
    const NoteAssistantSourceRoots roots = sourceRoots();
    const auto resolved = roots.resolvedNewPath(path);
    const auto requested = type ? noteAssistantFileType(*type) : std::nullopt;
    if (!resolved || !requested) {
        return toolFailure(unusable);
    }
    if (*requested != NoteAssistantFileType::markdown &&
        *requested != NoteAssistantFileType::kanbanBoard &&
        *requested != NoteAssistantFileType::kanbanCard) {
        return toolFailure(
            QStringLiteral("Only markdown, kanban_board, and kanban_card files can be created."));
    }
    // Names beginning with "." hold the sources' own settings and whatever
    // other programs keep there; the assistant never makes one.
    if (hasHiddenComponent(*resolved, roots)) {
        return toolFailure(QStringLiteral(
            "Hidden names (beginning with \".\") cannot be created by the assistant."));
    }
    // An existing item is refused, as this tool takes no expected version to guard its content;
    // replaceFile() does.
    if (itemExists(*resolved)) {
        return toolFailure(QStringLiteral("A file already exists at this path."));
    }
    if (!nameFitsType(*resolved, *requested)) {
        return toolFailure(
            typeMismatch(*requested, NoteAssistantFileClassifier::fileType(*resolved)));
    }
    const QString text = content.value_or(QString());
    // The requested type is passed as the actual one too, because nothing was found at path and
    // the name has already been matched.
    const QJsonObject validation = validateContent(text, *resolved, *requested, *requested);
    if (!isToolSuccess(validation)) {
        return validation;
    }

    // KanbanBoardStore makes the package; the given content takes no part in it.
    if (*requested == NoteAssistantFileType::kanbanBoard && isPackagePath(*resolved)) {
        if (const auto created = KanbanBoardStore().createPackage(QUrl::fromLocalFile(*resolved));
            !created) {
            return toolFailure(created.error().description());
        }
    } else {
        if (const auto folders = createFolders(parentFilePath(*resolved)); !folders) {
            return toolFailure(folders.error().description);
        }
        if (const auto written = writeFileAtomically(*resolved, text.toUtf8()); !written) {
            return toolFailure(written.error().description);
        }
    }
    // Posted once the item is on disk, so whoever rereads the sources on hearing it can find the
    // item there.
    postSourceListUpdated({});
    // A board package is a directory by now and gets a folder token; a single file gets the token
    // of its text.
    return toolSuccess({{QStringLiteral("path"), *resolved},
                        {QStringLiteral("type"), rawValue(*requested)},
                        {QStringLiteral("version"), isExistingDirectory(*resolved)
                                                        ? folderVersion(*resolved, roots)
                                                        : contentVersion(text)}});
}

} // namespace quillmar
