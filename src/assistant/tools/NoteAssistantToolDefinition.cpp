/*
 * Builds the table of tools offered to the model, each with guidance on when to use it and a JSON
 * Schema for its arguments. Small helpers make the schema of one property,
 * noteAssistantObjectSchema wraps a set of them into a tool's input schema, and
 * noteAssistantToolDefinitions puts the entries together. The name check walks that same table, so
 * a name the model is told about and a name accepted in its reply cannot drift apart. Nothing is
 * cached or changed between calls.
 */
#include "assistant/tools/NoteAssistantToolDefinition.h"

#include "assistant/tools/NoteAssistantFileType.h"

#include <QJsonArray>

namespace quillmar {

namespace {

// The other property helpers build on this pair of keys and insert what their kind needs.
// QJsonObject keeps its keys sorted, so the order in which they are written here does not affect
// the serialized schema.
QJsonObject property(const QString& type, const QString& description) {
    return {{QStringLiteral("type"), type}, {QStringLiteral("description"), description}};
}

QJsonObject stringProperty(const QString& description) {
    return property(QStringLiteral("string"), description);
}

// The model sees the raw values, the same strings that searchFileTypes compares a file type filter
// against. The order of the list carries over into the array.
QJsonArray typeNames(const QList<NoteAssistantFileType>& types) {
    QJsonArray names;
    for (const auto type : types) {
        names.append(rawValue(type));
    }
    return names;
}

// The values are a parameter because tools differ in what they take: validate_file_content offers
// the full list of types, while create_file offers only the three it names. An empty list would
// give an enum that no value satisfies, so callers must pass at least one type.
QJsonObject enumProperty(const QList<NoteAssistantFileType>& types, const QString& description) {
    QJsonObject schema = stringProperty(description);
    schema.insert(QStringLiteral("enum"), typeNames(types));
    return schema;
}

// The items argument is the complete schema of one element, not a type name. Its shape also
// decides how the text prompt shows the argument: elements with a "properties" object are printed
// with their field names, others simply as "array".
QJsonObject arrayProperty(const QJsonObject& items, const QString& description) {
    QJsonObject schema = property(QStringLiteral("array"), description);
    schema.insert(QStringLiteral("items"), items);
    return schema;
}

// Shared by validate_file_content and replace_file, whose paths are described without naming the
// tool they should come from; the other tools word their path descriptions themselves.
const QString absoluteFilePath = QStringLiteral("Absolute file path.");

} // namespace

// A name in required must also be a key of properties. That is not checked here, and the text
// prompt walks the properties, so a required name without a property would never be shown to the
// model.
QJsonObject noteAssistantObjectSchema(const QStringList& required, const QJsonObject& properties) {
    // With additionalProperties false an argument outside the listed ones does not fit the schema.
    // A tool without arguments, such as read_current_file, therefore gets an empty properties
    // object that permits nothing but {}.
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("additionalProperties"), false}};
    // Some drafts of JSON Schema forbid an empty "required" array, so the key is dropped instead.
    // Readers must treat a missing key as "all optional", as noteAssistantArgumentsText does.
    if (!required.isEmpty()) {
        schema.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    }
    return schema;
}

// Adding an entry here is enough to have a tool listed in the prompt and its name accepted by the
// reply parser; this table holds no code that carries the tool out. Renaming one also means
// editing the prose that mentions it, both in the other descriptions and in the prompt's
// introduction.
QList<NoteAssistantToolDefinition> noteAssistantToolDefinitions() {
    using Type = NoteAssistantFileType;
    // Describes one element of search_files' file_types. It has no description of its own, since
    // that text belongs to the array around it. The enum guides the model only: searchFileTypes
    // passes over strings that are no type and uses its default when none is left.
    const QJsonObject typeItems{{QStringLiteral("type"), QStringLiteral("string")},
                                {QStringLiteral("enum"), typeNames(allNoteAssistantFileTypes())}};
    // One element of replace_current_selections' list, pairing a selection id with its new text;
    // both fields are required. It is written out by hand and, unlike the schemas of the tools
    // themselves, does not rule out further fields. Because it has "properties", the text prompt
    // shows the argument as "array of {content, id}".
    const QJsonObject replacementItems{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("id"), QStringLiteral("content")}},
        {QStringLiteral("properties"),
         QJsonObject{
             {QStringLiteral("id"), QJsonObject{{QStringLiteral("type"), "string"}}},
             {QStringLiteral("content"), QJsonObject{{QStringLiteral("type"), "string"}}}}}};

    // Each entry fills name, description and inputSchema by position, so the three must stay in
    // the order of the struct's fields. The descriptions and schemas form one protocol: read_file,
    // read_current_file and get_current_selections return a version, and the matching replace tool
    // requires it back as expected_version. For move_file the version is optional, and create_file
    // has none, there being no earlier content to compare with. Change a reader and its writer
    // together, or the model is told to pass a value it was never given.
    return {
        {QStringLiteral("list_files"),
         QStringLiteral("Discover visible Quillmar sidebar items when you need paths before "
                        "reading, searching, creating, moving, or editing files. Returns each item "
                        "path, semantic type, and capabilities. Large listings are truncated; pass "
                        "path to list one folder."),
         noteAssistantObjectSchema(
             {}, {{QStringLiteral("path"),
                   stringProperty(QStringLiteral(
                       "Optional absolute folder path to list instead of every source."))}})},
        {QStringLiteral("list_structure_files"),
         QStringLiteral("Inspect a folder, note package, or kanban board package recursively. Use "
                        "this when a task depends on the structure of a board, folder, or package, "
                        "especially before moving kanban cards between containers."),
         noteAssistantObjectSchema(
             {QStringLiteral("path")},
             {{QStringLiteral("path"),
               stringProperty(QStringLiteral("Absolute path returned by list_files or "
                                             "read_current_file."))}})},
        {QStringLiteral("read_file"),
         QStringLiteral("Read the latest content and version of a file by absolute path. Use this "
                        "before replacing a file so expected_version is current, and whenever you "
                        "need file content to answer accurately."),
         noteAssistantObjectSchema(
             {QStringLiteral("path")},
             {{QStringLiteral("path"),
               stringProperty(QStringLiteral("Absolute path returned by list_files or "
                                             "list_structure_files."))}})},
        {QStringLiteral("read_current_file"),
         QStringLiteral("Read the currently opened note or kanban board. Use this when the user "
                        "refers to the current note, this file, this board, or asks for a rewrite, "
                        "translation, summary, or edit of the open item. Returns the current path, "
                        "semantic type, content/context, and version for safe writes."),
         noteAssistantObjectSchema({}, {})},
        {QStringLiteral("get_current_selections"),
         QStringLiteral("Return the current editor selections and version. Use this when the user "
                        "asks to change only selected text. Multiple selections are supported for "
                        "markdown notes."),
         noteAssistantObjectSchema({}, {})},
        {QStringLiteral("search_files"),
         QStringLiteral("Search readable files by plain text query when the user asks to find "
                        "related notes or when you need supporting context before answering or "
                        "editing. Results include path, semantic type, line, and preview."),
         noteAssistantObjectSchema(
             {QStringLiteral("query")},
             {{QStringLiteral("query"), stringProperty(QStringLiteral("Plain text search query."))},
              {QStringLiteral("file_types"),
               arrayProperty(typeItems, QStringLiteral("Optional semantic file type filter."))}})},
        {QStringLiteral("validate_file_content"),
         QStringLiteral("Validate complete proposed content for a semantic file type before "
                        "writing. Use this when you are unsure whether generated markdown or "
                        "kanban JSON is valid for the target path."),
         noteAssistantObjectSchema(
             {QStringLiteral("path"), QStringLiteral("type"), QStringLiteral("content")},
             {{QStringLiteral("path"), stringProperty(absoluteFilePath)},
              {QStringLiteral("type"),
               enumProperty(allNoteAssistantFileTypes(), QStringLiteral("Semantic content type."))},
              {QStringLiteral("content"),
               stringProperty(QStringLiteral("Proposed complete file content."))}})},
        {QStringLiteral("replace_file"),
         QStringLiteral("Actually write changes by replacing the full content of an editable "
                        "markdown or kanban structure file at a path. Use this for file edits "
                        "after reading the latest version. Do not claim the file changed unless "
                        "this tool returns ok true."),
         noteAssistantObjectSchema(
             {QStringLiteral("path"), QStringLiteral("content"),
              QStringLiteral("expected_version")},
             {{QStringLiteral("path"), stringProperty(absoluteFilePath)},
              {QStringLiteral("content"),
               stringProperty(QStringLiteral("Complete replacement file content."))},
              {QStringLiteral("expected_version"),
               stringProperty(
                   QStringLiteral("Version returned by read_file or read_current_file."))}})},
        {QStringLiteral("replace_current_file"),
         QStringLiteral("Actually rewrite, translate, or update the currently opened editable note "
                        "by replacing its full content. Use this after read_current_file when the "
                        "user wants the current note changed. Do not claim the current note "
                        "changed unless this tool returns ok true."),
         noteAssistantObjectSchema(
             {QStringLiteral("expected_path"), QStringLiteral("content"),
              QStringLiteral("expected_version")},
             {{QStringLiteral("expected_path"),
               stringProperty(QStringLiteral("Current file path returned by read_current_file."))},
              {QStringLiteral("content"),
               stringProperty(QStringLiteral("Complete replacement content."))},
              {QStringLiteral("expected_version"),
               stringProperty(QStringLiteral("Version returned by read_current_file."))}})},
        {QStringLiteral("replace_current_selections"),
         QStringLiteral("Actually change only the selected text in the current markdown note. Use "
                        "this after get_current_selections when the user wants selected content "
                        "edited. Do not claim selections changed unless this tool returns ok "
                        "true."),
         noteAssistantObjectSchema(
             {QStringLiteral("expected_path"), QStringLiteral("expected_version"),
              QStringLiteral("replacements")},
             {{QStringLiteral("expected_path"),
               stringProperty(
                   QStringLiteral("Current file path returned by get_current_selections."))},
              {QStringLiteral("expected_version"),
               stringProperty(QStringLiteral("Version returned by get_current_selections."))},
              {QStringLiteral("replacements"),
               arrayProperty(replacementItems,
                             QStringLiteral("Replacement text keyed by selection id."))}})},
        {QStringLiteral("move_file"),
         QStringLiteral("Actually move an editable markdown file or kanban card file. Use this for "
                        "real moves, including moving cards between kanban containers. Moving a "
                        "kanban card updates source and destination card order metadata. Do not "
                        "simulate a move by copying content, and do not claim the move happened "
                        "unless this tool returns ok true."),
         noteAssistantObjectSchema(
             {QStringLiteral("path"), QStringLiteral("destination_path")},
             {{QStringLiteral("path"),
               stringProperty(QStringLiteral("Absolute source file path returned by list_files, "
                                             "list_structure_files, or read_file."))},
              {QStringLiteral("destination_path"),
               stringProperty(QStringLiteral("Absolute destination file path, or an existing "
                                             "destination folder/container path."))},
              {QStringLiteral("expected_version"),
               stringProperty(
                   QStringLiteral("Optional version returned by read_file for the source file."))},
              {QStringLiteral("insert_index"),
               property(QStringLiteral("integer"),
                        QStringLiteral("Optional zero-based destination order for kanban card "
                                       "moves. Defaults to append."))}})},
        {QStringLiteral("create_file"),
         QStringLiteral("Actually create a new markdown note, kanban board package, or kanban "
                        "structure file inside a Quillmar source root. Use this when the user asks "
                        "for a new file or board. Do not claim creation succeeded unless this tool "
                        "returns ok true."),
         noteAssistantObjectSchema(
             {QStringLiteral("path"), QStringLiteral("type"), QStringLiteral("content")},
             {{QStringLiteral("path"),
               stringProperty(QStringLiteral("Absolute destination path inside a Quillmar source "
                                             "root."))},
              {QStringLiteral("type"),
               enumProperty({Type::markdown, Type::kanbanBoard, Type::kanbanCard},
                            QStringLiteral("Semantic content type to create."))},
              {QStringLiteral("content"),
               stringProperty(QStringLiteral(
                   "Initial content. For kanban_board packages this may be empty."))}})},
    };
}

// The comparison is exact and nothing is trimmed, so "Read_File" or "read_file " is refused. Each
// call builds the whole table, schemas included, which suits one check per parsed candidate but
// would be wasteful in a tight loop.
bool isNoteAssistantToolName(const QString& name) {
    // The loop keeps the temporary list alive until it ends; a reference to a definition must not
    // be kept beyond it.
    for (const auto& definition : noteAssistantToolDefinitions()) {
        if (definition.name == name) {
            return true;
        }
    }
    return false;
}

} // namespace quillmar
