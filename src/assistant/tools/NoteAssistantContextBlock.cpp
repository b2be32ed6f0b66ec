// The current-context block: which note or board is open, and for a board
// its columns and cards, so that the model can choose tools without a round
// of listing first.

#include "assistant/tools/NoteAssistantDocumentContext.h"
#include "assistant/tools/NoteAssistantFileRecord.h"
#include "assistant/tools/NoteAssistantMainThread.h"
#include "assistant/tools/NoteAssistantText.h"
#include "assistant/tools/NoteAssistantToolService.h"
#include "assistant/tools/NoteAssistantVersions.h"
#include "kanban/KanbanBoardStore.h"
#include "storage/FileModel.h"

#include <QJsonDocument>

namespace quillmar {

namespace {

// This one text answers both for no open file and for a refused hop to the main thread, so the
// model gets a well-formed block with a null path in either case.
QString nothingOpenBlock() {
    return QStringLiteral(
        "<quillmar_current_context>\n"
        "{\"current_path\":null,\"current_type\":\"unknown\",\"current_editable\":false}\n"
        "</quillmar_current_context>\n"
        "No current editable Quillmar note or kanban board is open. If the user asks to edit "
        "content, ask them to open a supported note or kanban board.");
}

// Card previews are short: enough to recognise a card among many.
constexpr qsizetype cardPreviewLength = 160;

// Plain values copied out of the open document on the main thread, so that contextBlock() can go
// on afterwards without touching the document's objects from its own thread.
struct OpenItem {
    QString path;
    NoteAssistantFileType type = NoteAssistantFileType::unknown;
    bool editable = false;
};

// Describes one column from the model already loaded, without reading its files again. Paths are
// built from ids, not from the display name: card k7 of container c1 in /n/B.kanban becomes
// /n/B.kanban/boards/c1/k7.json, the three-part layout that kanbanStructureType() takes for a
// card.
QJsonObject containerContext(const KanbanContainerModel& container, const QString& packagePath) {
    const QString folder = packagePath + QStringLiteral("/boards/") + container.id;
    QJsonArray order;
    QJsonArray cards;
    for (const KanbanCardModel& card : container.cards) {
        // A card without a body is described like one with empty text, so its length and preview
        // keys are present all the same.
        const QString body = card.body.value_or(QString());
        order.append(card.id);
        // The length is taken from the whole body and not from the preview, so the model can tell
        // when a card holds more than it is shown.
        cards.append(
            QJsonObject{{QStringLiteral("id"), card.id},
                        {QStringLiteral("path"), folder + u'/' + card.id + QStringLiteral(".json")},
                        {QStringLiteral("type"), rawValue(NoteAssistantFileType::kanbanCard)},
                        {QStringLiteral("content_length"), characterCount(body)},
                        {QStringLiteral("preview"), oneLinePreview(body, cardPreviewLength)}});
    }
    return {{QStringLiteral("id"), container.id},
            {QStringLiteral("name"), container.name},
            {QStringLiteral("folder_path"), folder},
            {QStringLiteral("metadata_path"), folder + QStringLiteral("/main.json")},
            {QStringLiteral("card_order"), order},
            {QStringLiteral("cards"), cards}};
}

} // namespace

// The answer has one of two shapes, both with path and type: "version" and "containers" when the
// board loads, "error" and "files" when it does not.
QJsonObject NoteAssistantToolService::boardContext(const QString& packagePath,
                                                   const NoteAssistantSourceRoots& roots) const {
    // No password: a secret board is described by its error and file list.
    const auto board = KanbanBoardStore().loadBoard(QUrl::fromLocalFile(packagePath), std::nullopt);
    QJsonObject context{{QStringLiteral("path"), packagePath},
                        {QStringLiteral("type"), rawValue(NoteAssistantFileType::kanbanBoard)}};
    // A board that cannot be loaded still gives the model something to work with:
    // structureRecords() needs only the directory tree, not readable board content. The early
    // return leaves "version" out.
    if (!board) {
        QJsonArray files;
        for (const auto& record : structureRecords(packagePath)) {
            files.append(record.jsonObject());
        }
        context.insert(QStringLiteral("error"), board.error().description());
        context.insert(QStringLiteral("files"), files);
        return context;
    }
    QJsonArray containers;
    for (const KanbanContainerModel& container : board->containers) {
        containers.append(containerContext(container, packagePath));
    }
    context.insert(QStringLiteral("version"), folderVersion(packagePath, roots));
    context.insert(QStringLiteral("containers"), containers);
    return context;
}

// NoteAssistantToolStopped must not leave the tool service, so it ends here, and a stopped run
// gets the same text as one with no open file. Other exceptions pass through.
QString NoteAssistantToolService::currentContextBlock() const {
    // Off the main thread the hops are refused once the application is ending.
    try {
        return contextBlock();
    } catch (const NoteAssistantToolStopped&) {
        return nothingOpenBlock();
    }
}

// Works in two steps: a short hop copies what is needed from the open document, then the board is
// loaded and the JSON built on the calling thread, which keeps that work off the main thread when
// the caller is elsewhere. Throws NoteAssistantToolStopped when the hop is refused, so
// currentContextBlock() wraps it.
QString NoteAssistantToolService::contextBlock() const {
    // Path, type and editability are read in a single hop so that they describe the same document;
    // with separate hops the user could switch files in between. Without a run the pointer is
    // null, and only the application's end can refuse the hop.
    const auto open = runOnMainThreadAndWait(run_.get(), [this]() -> std::optional<OpenItem> {
        const auto context = documentContext();
        // A missing host and a host with no file open lead to the same empty result.
        const auto file = context ? context->fileModel() : nullptr;
        if (!file) {
            return std::nullopt;
        }
        return OpenItem{standardizedFilePath(file->url().toLocalFile()),
                        context->assistantFileType(), context->isCurrentFileEditableByAssistant()};
    });
    if (!open) {
        return nothingOpenBlock();
    }

    // These keys are written for every open item, whatever its type; the kanban keys are added
    // below only where they apply.
    QJsonObject context{
        {QStringLiteral("current_path"), open->path},
        {QStringLiteral("current_type"), rawValue(open->type)},
        {QStringLiteral("current_editable"), open->editable},
        {QStringLiteral("editable_types"), QJsonArray{rawValue(NoteAssistantFileType::markdown),
                                                      rawValue(NoteAssistantFileType::kanbanBoard),
                                                      rawValue(NoteAssistantFileType::kanbanCard)}},
        {QStringLiteral("tool_rule"),
         QStringLiteral("If the requested outcome requires changing Quillmar files, use Quillmar "
                        "tools and only report success after a tool result has ok true.")}};
    // An open card brings its whole board along, because a move needs the other columns as
    // destinations. Notes and chats add nothing here.
    if (open->type == NoteAssistantFileType::kanbanCard) {
        // When no location can be derived from the path, both kanban keys stay out and the block
        // still names the open card in "current_path".
        if (const auto location =
                KanbanBoardStore::cardFileLocation(QUrl::fromLocalFile(open->path))) {
            context.insert(QStringLiteral("current_kanban_card"),
                           QJsonObject{{QStringLiteral("path"), location->cardURL.toLocalFile()},
                                       {QStringLiteral("container_id"), location->containerID},
                                       {QStringLiteral("card_id"), location->cardID}});
            context.insert(QStringLiteral("kanban_board"),
                           boardContext(location->boardURL.toLocalFile(), sourceRoots()));
        }
    } else if (open->type == NoteAssistantFileType::kanbanBoard) {
        context.insert(QStringLiteral("kanban_board"), boardContext(open->path, sourceRoots()));
    }
    // QJsonObject keeps its keys sorted, so the text is stable between sends.
    const QString json =
        QString::fromUtf8(QJsonDocument(context).toJson(QJsonDocument::Indented)).trimmed();
    // The advice on moving cards relies on the "path" and "folder_path" values that
    // containerContext() writes, so those keys and this wording have to change together.
    return QStringLiteral("<quillmar_current_context>\n") + json +
           QStringLiteral("\n</quillmar_current_context>\nUse this current context before choosing "
                          "tools. For current-note content changes, read_current_file first so "
                          "you have the complete latest content and version. For kanban card "
                          "moves, use the listed card paths and destination container paths with "
                          "move_file.");
}

} // namespace quillmar
