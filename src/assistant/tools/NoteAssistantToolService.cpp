/*
 * Turns a tool's name and JSON arguments into a call of the matching method, and provides what the
 * tools share: the source roots, the open document and hops to the main thread. execute() makes a
 * run, binds a copy of the service to it and calls executeNow() in the background, which goes
 * through runTool(). The run reaches the hops through run_, so cancelling it affects that copy
 * alone. The document context is guarded by a mutex because it may be set on one thread while a
 * tool reads it on another.
 */
#include "assistant/tools/NoteAssistantToolService.h"

#include "assistant/tools/NoteAssistantDocumentContext.h"
#include "assistant/tools/NoteAssistantMainThread.h"
#include "assistant/tools/NoteAssistantToolCall.h"
#include "assistant/tools/NoteAssistantToolResult.h"
#include "assistant/tools/NoteAssistantToolRun.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "storage/FileModel.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "storage/SourceService.h"

#include <QJsonArray>

namespace quillmar {

namespace {

// A missing key yields an undefined value, which is no string, so absence and a wrong kind both
// give none; an empty string still counts as given.
std::optional<QString> stringArgument(const QJsonObject& arguments, const QString& key) {
    const QJsonValue value = arguments.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// An array whose elements are all strings; anything else counts as missing.
std::optional<QStringList> stringListArgument(const QJsonObject& arguments, const QString& key) {
    const QJsonValue value = arguments.value(key);
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList strings;
    for (const QJsonValue& element : value.toArray()) {
        // One wrong element rejects the whole list: ["md", 3] gives none, not ["md"], while []
        // gives an empty list that counts as present.
        if (!element.isString()) {
            return std::nullopt;
        }
        strings.append(element.toString());
    }
    return strings;
}

// An array whose elements are all objects; anything else counts as missing.
std::optional<QJsonArray> objectArrayArgument(const QJsonObject& arguments, const QString& key) {
    const QJsonValue value = arguments.value(key);
    if (!value.isArray()) {
        return std::nullopt;
    }
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject()) {
            return std::nullopt;
        }
    }
    return value.toArray();
}

// The default for Environment::sourcePaths; sourceRoots() calls it through a main-thread hop
// because it walks SourceService's sections.
QStringList sectionPaths() {
    QStringList paths;
    for (const auto& section : SourceService::shared().orderedSections()) {
        paths.append(section->path());
    }
    return paths;
}

} // namespace

NoteAssistantToolService& NoteAssistantToolService::shared() {
    static NoteAssistantToolService service;
    return service;
}

NoteAssistantToolService::NoteAssistantToolService(Environment environment)
    : environment_(std::move(environment)) {
    // Filled in here so that sourceRoots() can use the function without testing it; calling an
    // empty std::function throws.
    if (!environment_.sourcePaths) {
        environment_.sourcePaths = sectionPaths;
    }
}

NoteAssistantToolService::NoteAssistantToolService(const NoteAssistantToolService& other,
                                                   std::shared_ptr<NoteAssistantToolRun> run)
    : environment_(other.environment_)
    , documentContext_([&] {
        // The other service's mutex is taken, not this one's: setDocumentContext() may be changing
        // the pointer there. A context set later does not reach this copy.
        const std::lock_guard lock(other.contextMutex_);
        return other.documentContext_;
    }())
    , run_(std::move(run)) {}

std::shared_ptr<const NoteAssistantToolService>
NoteAssistantToolService::boundTo(std::shared_ptr<NoteAssistantToolRun> run) const {
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<const NoteAssistantToolService>(
        new NoteAssistantToolService(*this, std::move(run)));
}

void NoteAssistantToolService::setDocumentContext(
    std::weak_ptr<NoteAssistantDocumentContext> context) {
    const std::lock_guard lock(contextMutex_);
    documentContext_ = std::move(context);
}

std::shared_ptr<NoteAssistantDocumentContext> NoteAssistantToolService::documentContext() const {
    const std::lock_guard lock(contextMutex_);
    // The shared pointer returned keeps the context alive while the caller uses it, after the
    // mutex is released.
    return documentContext_.lock();
}

NoteAssistantSourceRoots NoteAssistantToolService::sourceRoots() const {
    // A call may block on the main thread, so a tool such as replaceFile() asks once and passes
    // the roots on to its helpers.
    return NoteAssistantSourceRoots(runOnMainThreadAndWait(run_.get(), environment_.sourcePaths));
}

std::optional<QString> NoteAssistantToolService::currentFilePath() const {
    return runOnMainThreadAndWait(run_.get(), [this]() -> std::optional<QString> {
        const auto context = documentContext();
        const auto file = context ? context->fileModel() : nullptr;
        if (!file) {
            return std::nullopt;
        }
        return standardizedFilePath(file->url().toLocalFile());
    });
}

// Without a run, as in the shared service, this does nothing; otherwise the exception unwinds the
// tool, and executeNow() turns it into a failure result.
void NoteAssistantToolService::stopIfCancelled() const {
    if (run_ && run_->isCancelled()) {
        throw NoteAssistantToolStopped{};
    }
}

QJsonObject NoteAssistantToolService::executeNow(const QString& name,
                                                 const QJsonObject& arguments) const {
    try {
        return runTool(name, arguments);
    } catch (const NoteAssistantToolStopped&) {
        return toolFailure(QStringLiteral("The tool was stopped before it finished."));
    }
}

QJsonObject NoteAssistantToolService::runTool(const QString& name,
                                              const QJsonObject& arguments) const {
    // Absent arguments travel on as empty optionals, since the tools themselves decide what they
    // require.
    const auto text = [&](const char* key) {
        return stringArgument(arguments, QString::fromLatin1(key));
    };
    if (name == u"list_files") {
        return listFiles(text("path"));
    }
    if (name == u"list_structure_files") {
        return listStructureFiles(text("path"));
    }
    if (name == u"read_file") {
        return readFile(text("path"));
    }
    if (name == u"read_current_file") {
        return readCurrentFile();
    }
    if (name == u"get_current_selections") {
        return getCurrentSelections();
    }
    if (name == u"search_files") {
        return searchFiles(text("query"),
                           stringListArgument(arguments, QStringLiteral("file_types")));
    }
    if (name == u"validate_file_content") {
        return validateFileContent(text("path"), text("type"), text("content"));
    }
    if (name == u"replace_file") {
        return replaceFile(text("path"), text("content"), text("expected_version"));
    }
    if (name == u"replace_current_file") {
        return replaceCurrentFile(text("content"), text("expected_path"), text("expected_version"));
    }
    if (name == u"replace_current_selections") {
        return replaceCurrentSelections(
            objectArrayArgument(arguments, QStringLiteral("replacements")), text("expected_path"),
            text("expected_version"));
    }
    if (name == u"move_file") {
        return moveFile(text("path"), text("destination_path"), text("expected_version"),
                        integerArgument(arguments.value(QStringLiteral("insert_index"))));
    }
    if (name == u"create_file") {
        return createFile(text("path"), text("type"), text("content"));
    }
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("error"), QStringLiteral("Unknown Quillmar tool: ") + name}};
}

std::shared_ptr<NoteAssistantToolRun>
NoteAssistantToolService::execute(const QString& name, const QJsonObject& arguments,
                                  std::function<void(QJsonObject)> completion) const {
    auto run = std::make_shared<NoteAssistantToolRun>();
    dispatch::runInBackground(
        [service = boundTo(run), run, name, arguments, completion = std::move(completion)] {
            // A run cancelled while still queued never starts its tool.
            if (run->isCancelled()) {
                return;
            }
            QJsonObject result = service->executeNow(name, arguments);
            // Checked again because the run may have been cancelled while the tool was working;
            // its result is then dropped.
            if (!run->isCancelled()) {
                completion(std::move(result));
            }
        });
    return run;
}

bool NoteAssistantToolService::isOpenFile(const QString& path) const {
    const auto current = currentFilePath();
    if (!current) {
        return false;
    }
    // The emptiness test comes first because two empty optionals compare equal: without it, an
    // open file and a path that both fail to resolve would count as the same file.
    const auto resolvedCurrent = resolvedFilePath(*current);
    return resolvedCurrent && resolvedCurrent == resolvedFilePath(path);
}

void NoteAssistantToolService::reloadAfterWrite(const QString& path,
                                                const NoteAssistantSourceRoots& roots) const {
    const QUrl url = QUrl::fromLocalFile(roots.libraryPath(path));
    // Capturing url by reference works because the call blocks until the lambda has run or been
    // given up.
    runOnMainThreadAndWait(run_.get(), [&] {
        if (const auto context = documentContext()) {
            context->reloadAfterAssistantWrite(url);
        }
    });
}

void NoteAssistantToolService::postSourceListUpdated(const QVariantMap& userInfo) const {
    runOnMainThreadAndWait(run_.get(), [&] {
        NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated), {},
                                                 userInfo);
    });
}

} // namespace quillmar
