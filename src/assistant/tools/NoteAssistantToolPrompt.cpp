/*
 * Writes the prompt that teaches a model to use the tools through plain text. It joins a fixed
 * introduction, one line per entry of the tool table and a closing part that sets the reply
 * format. The argument lists are derived from each tool's JSON Schema, so a changed schema shows
 * up in the prompt without an edit here. The introduction can also be had alone.
 */
#include "assistant/tools/NoteAssistantToolPrompt.h"

#include "assistant/tools/NoteAssistantToolDefinition.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace quillmar {

namespace {

// Tool names such as move_file and list_structure_files are written out in this prose, so renaming
// a tool in the table means changing them here as well.
const QString introduction = QStringLiteral(
    "You are the Quillmar note assistant. Help the user write, edit, organize, and reason about "
    "their notes.\n"
    "You may read files, inspect the current selection, search notes, and edit only markdown and "
    "kanban structure files.\n"
    "Other file types are read-only context. Never attempt to edit unsupported files.\n"
    "Use tools whenever the answer depends on current file content, current selections, sidebar "
    "paths, search results, or any real file change.\n"
    "If the user's requested outcome requires changing Quillmar files, perform that change with "
    "the write, create, selection, or move tool that matches the requested outcome. Do not answer "
    "as if a file changed unless the relevant tool result returned ok true.\n"
    "Prefer reading the current file and any related files before editing. For kanban boards, use "
    "current board context or list_structure_files to inspect containers and card paths before "
    "moving or editing cards.\n"
    "Use move_file for real markdown file moves and kanban card moves. Do not simulate a move by "
    "copying content and leaving the original in place.\n"
    "Before writing, use the latest version returned by read_file, read_current_file, or "
    "get_current_selections. If a write reports a conflict, read the file again before retrying.\n"
    "Preserve existing file structure and formatting unless the user asks for a broader rewrite.\n"
    "A kanban board is a .kanban folder. Its main.json is {\"boardOrder\": [column ids]}. Each "
    "column is boards/<column id>/main.json, {\"name\": \"...\", \"cardOrder\": [card ids]}, and "
    "each card is boards/<column id>/<card id>.json, {\"body\": \"markdown\"}. Ids are uppercase "
    "UUIDs. A new board has no columns: to add a column, create its main.json and add its id to "
    "boardOrder; to add a card, create its file and add its id to the column's cardOrder. Move "
    "cards between columns with move_file, which updates both cardOrder lists.");

// The tags and the "name" and "arguments" keys must match what parseNoteAssistantToolCall looks
// for; they are separate literals, and a change to one side alone would leave calls unrecognized.
// The leading line breaks are needed because the tool list ends without one.
const QString closing = QStringLiteral(
    "\n\nWhen you need a tool, respond only with:\n"
    "<quillmar_tool_call>{\"name\":\"tool_name\",\"arguments\":{...}}</quillmar_tool_call>\n\n"
    "After receiving a tool result in the conversation, continue normally or request another tool "
    "using the same tag.\n"
    "If the requested outcome requires changing Quillmar files, call the appropriate tool and only "
    "report success after the tool result has ok true.");

// Code-point order; QString's operator< compares UTF-16 units, which differs
// for characters beyond the Basic Multilingual Plane.
bool codePointLess(const QString& a, const QString& b) {
    // For example U+1F600 is stored as D83D DE00, which by units sorts before U+FF5E; compared as
    // code points it comes after.
    const auto first = a.toUcs4();
    const auto second = b.toUcs4();
    return std::lexicographical_compare(first.begin(), first.end(), second.begin(), second.end());
}

// A type that is missing or not a single string gives an empty text, which the caller leaves out.
QString typeText(const QJsonObject& property) {
    const QJsonValue type = property.value(QStringLiteral("type"));
    if (!type.isString()) {
        return {};
    }
    const QJsonValue items = property.value(QStringLiteral("items"));
    // The "replacements" argument becomes "array of {content, id}", while "file_types", whose
    // elements are plain strings, stays "array".
    if (type.toString() == u"array" && items.isObject() &&
        items.toObject().value(QStringLiteral("properties")).isObject()) {
        QStringList names = items.toObject().value(QStringLiteral("properties")).toObject().keys();
        std::sort(names.begin(), names.end(), codePointLess);
        return QStringLiteral("array of {") + names.join(QStringLiteral(", ")) + u'}';
    }
    return type.toString();
}

} // namespace

// Required arguments come first, each group sorted by name. For move_file this gives
// "destination_path (string, required), path (string, required), expected_version (string,
// optional), insert_index (integer, optional)".
QString noteAssistantArgumentsText(const QJsonValue& schema) {
    const QJsonValue properties = schema.toObject().value(QStringLiteral("properties"));
    if (!schema.isObject() || !properties.isObject()) {
        return {};
    }
    QSet<QString> required;
    // A missing or non-array "required" reads as an empty array, which makes the properties all
    // optional.
    for (const QJsonValue& name : schema.toObject().value(QStringLiteral("required")).toArray()) {
        if (name.isString()) {
            required.insert(name.toString());
        }
    }
    QStringList requiredNames;
    QStringList optionalNames;
    for (const QString& name : properties.toObject().keys()) {
        (required.contains(name) ? requiredNames : optionalNames).append(name);
    }
    std::sort(requiredNames.begin(), requiredNames.end(), codePointLess);
    std::sort(optionalNames.begin(), optionalNames.end(), codePointLess);

    QStringList entries;
    for (const QString& name : requiredNames + optionalNames) {
        // A property whose schema is not an object reads as an empty one, so only the need is
        // printed, as in "path (required)".
        const QString type = typeText(properties.toObject().value(name).toObject());
        const QString need =
            required.contains(name) ? QStringLiteral("required") : QStringLiteral("optional");
        entries.append(name + QStringLiteral(" (") +
                       (type.isEmpty() ? QString() : type + QStringLiteral(", ")) + need + u')');
    }
    return entries.join(QStringLiteral(", "));
}

QString noteAssistantPromptIntroduction() {
    return introduction;
}

QString noteAssistantTextToolPrompt() {
    QStringList lines;
    for (const auto& definition : noteAssistantToolDefinitions()) {
        const QString arguments = noteAssistantArgumentsText(definition.inputSchema);
        // An empty argument text is spelled out as "none", so the line for read_current_file ends
        // in "Arguments: none."
        lines.append(QStringLiteral("- ") + definition.name + QStringLiteral(": ") +
                     definition.description + QStringLiteral(" Arguments: ") +
                     (arguments.isEmpty() ? QStringLiteral("none") : arguments) + u'.');
    }
    return introduction + QStringLiteral("\n\nTools available:\n") + lines.join(u'\n') + closing;
}

} // namespace quillmar
