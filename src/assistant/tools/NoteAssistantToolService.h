#pragma once

#include "assistant/tools/NoteAssistantFileType.h"
#include "assistant/tools/NoteAssistantPaths.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillmar {

class NoteAssistantDocumentContext;
class NoteAssistantToolRun;
struct NoteAssistantFileRecord;

// The note assistant's twelve file tools. Every tool answers with a result
// object: {"ok": true, ...} or {"ok": false, "error": <sentence>}; nothing
// throws. A tool only ever touches items inside the sources, after resolving
// symbolic links; writes quote the version token the model last read.
//
// Tools may run on any thread; reading the source list and talking to the
// open document happen on the main thread (a blocking hop from elsewhere), so
// the main thread must never wait for a tool's result. A tool started by
// execute() runs on a copy of the service bound to its run, which the caller
// may cancel (NoteAssistantToolRun).
class NoteAssistantToolService {
public:
    struct Environment {
        // The source folders in display order. Called on the main thread;
        // unset means the sections of SourceService.
        std::function<QStringList()> sourcePaths;
        // The search path on which "/usr/bin/env" looks for "rg"; none keeps
        // the inherited one.
        std::optional<QString> searchProgramPath;
    };

    static constexpr qsizetype maxSearchResults = 100;
    static constexpr qsizetype maxListedFiles = 300;
    static constexpr qsizetype maxPreviewLength = 300;

    // The process's one instance, with the default environment.
    static NoteAssistantToolService& shared();

    explicit NoteAssistantToolService(Environment environment = {});

    // The open document's side of the tools; held weakly, so a document host
    // that goes away leaves the tools behaving as if nothing were open.
    void setDocumentContext(std::weak_ptr<NoteAssistantDocumentContext> context);

    // Runs the named tool with its arguments (values of the wrong JSON kind
    // count as missing) and returns its result, on the calling thread.
    // Unknown names give "Unknown Quillmar tool: <name>"; a tool whose run is
    // cancelled on the way gives a failure saying it was stopped.
    QJsonObject executeNow(const QString& name, const QJsonObject& arguments) const;
    // The same on the background pool, with a copy of this service (boundTo()),
    // so the caller need not keep the service alive. completion runs there
    // with the result, unless the returned run is cancelled first.
    std::shared_ptr<NoteAssistantToolRun>
    execute(const QString& name, const QJsonObject& arguments,
            std::function<void(QJsonObject)> completion) const;
    // A copy of this service for one run of a tool: it keeps this service's
    // environment and document context, and its hops to the main thread and
    // its search stop when run is cancelled.
    std::shared_ptr<const NoteAssistantToolService>
    boundTo(std::shared_ptr<NoteAssistantToolRun> run) const;

    // The <quillmar_current_context> block that tells the model what is open.
    QString currentContextBlock() const;

    // The tools.
    QJsonObject listFiles(const std::optional<QString>& path) const;
    QJsonObject listStructureFiles(const std::optional<QString>& path) const;
    QJsonObject readFile(const std::optional<QString>& path) const;
    QJsonObject readCurrentFile() const;
    QJsonObject getCurrentSelections() const;
    QJsonObject searchFiles(const std::optional<QString>& query,
                            const std::optional<QStringList>& fileTypes) const;
    QJsonObject validateFileContent(const std::optional<QString>& path,
                                    const std::optional<QString>& type,
                                    const std::optional<QString>& content) const;
    QJsonObject replaceFile(const std::optional<QString>& path,
                            const std::optional<QString>& content,
                            const std::optional<QString>& expectedVersion) const;
    QJsonObject replaceCurrentFile(const std::optional<QString>& content,
                                   const std::optional<QString>& expectedPath,
                                   const std::optional<QString>& expectedVersion) const;
    QJsonObject replaceCurrentSelections(const std::optional<QJsonArray>& replacements,
                                         const std::optional<QString>& expectedPath,
                                         const std::optional<QString>& expectedVersion) const;
    QJsonObject moveFile(const std::optional<QString>& path,
                         const std::optional<QString>& destinationPath,
                         const std::optional<QString>& expectedVersion,
                         std::optional<qint64> insertIndex) const;
    QJsonObject createFile(const std::optional<QString>& path, const std::optional<QString>& type,
                           const std::optional<QString>& content) const;

private:
    NoteAssistantToolService(const NoteAssistantToolService& other,
                             std::shared_ptr<NoteAssistantToolRun> run);

    QJsonObject runTool(const QString& name, const QJsonObject& arguments) const;
    QString contextBlock() const;
    // The sources as the tools see them, read on the main thread.
    NoteAssistantSourceRoots sourceRoots() const;
    // The standardized path of the open file; none without a document or file.
    std::optional<QString> currentFilePath() const;
    // Ends the tool (NoteAssistantToolStopped) when its run is cancelled.
    void stopIfCancelled() const;
    std::shared_ptr<NoteAssistantDocumentContext> documentContext() const;
    // Runs edit with the open document on the main thread and waits, when
    // the assistant may edit that document; else the refusal.
    QJsonObject
    editCurrentFile(const std::function<QJsonObject(NoteAssistantDocumentContext&)>& edit) const;
    QJsonObject listingResult(QList<NoteAssistantFileRecord> records) const;
    QJsonObject readFileResult(const QString& path, const NoteAssistantSourceRoots& roots) const;
    std::optional<QJsonObject> currentSnapshot() const;
    // The open file's snapshot as a tool result; without one, the user is
    // asked to unlock a secret file first and a refusal is the result. None
    // when there is still no snapshot after that.
    std::optional<QJsonObject> unlockedSnapshotResult() const;
    QJsonObject validateContent(const QString& content, const QString& path,
                                NoteAssistantFileType requested,
                                NoteAssistantFileType actual) const;
    QJsonObject moveMarkdownFile(const QString& from, const QString& to,
                                 const NoteAssistantSourceRoots& roots) const;
    QJsonObject moveKanbanCard(const QString& from, const QString& to,
                               std::optional<qint64> insertIndex,
                               const NoteAssistantSourceRoots& roots) const;
    // Paths given to the two below are resolved; they are handed on in the
    // library's form (NoteAssistantSourceRoots::libraryPath()).
    void didMoveItem(const QString& from, const QString& to,
                     const NoteAssistantSourceRoots& roots) const;
    void reloadAfterWrite(const QString& path, const NoteAssistantSourceRoots& roots) const;
    // Whether path (resolved) is the file open in the main pane, comparing
    // both with their links resolved.
    bool isOpenFile(const QString& path) const;
    // Posts "SourceListUpdated" on the main thread and waits for it.
    void postSourceListUpdated(const QVariantMap& userInfo) const;
    QJsonObject boardContext(const QString& packagePath,
                             const NoteAssistantSourceRoots& roots) const;

    Environment environment_;
    mutable std::mutex contextMutex_;
    std::weak_ptr<NoteAssistantDocumentContext> documentContext_;
    // The run this copy serves; none for the shared service and direct calls.
    std::shared_ptr<NoteAssistantToolRun> run_;
};

} // namespace quillmar
