/*
 * Builds the texts and flags of a reply's status. Each text is looked up in the "ChatModel"
 * translation context at the time of the call, so a status already made keeps its language. Only
 * callingTool() sets the tool-running flag.
 */
#include "assistant/ReplyStatus.h"

#include <QCoreApplication>

namespace quillmar {

namespace {

// QT_TRANSLATE_NOOP only marks a literal for extraction, and the lookup happens here. The context
// must match the one in the macros, or the English source comes back.
QString translated(const char* source) {
    return QCoreApplication::translate("ChatModel", source);
}

} // namespace

ReplyStatus ReplyStatus::thinking() {
    //: AI chat status
    return {translated(QT_TRANSLATE_NOOP("ChatModel", "Thinking...")), false};
}

ReplyStatus ReplyStatus::processingTools(const QStringList& names) {
    //: AI chat status
    return {translated(QT_TRANSLATE_NOOP("ChatModel", "Processing data of tools %1..."))
                .arg(names.join(QStringLiteral(", "))),
            false};
}

ReplyStatus ReplyStatus::goingToCallFunction(const QString& name) {
    //: AI chat status
    return {translated(QT_TRANSLATE_NOOP("ChatModel", "Going to call function %1")).arg(name),
            false};
}

ReplyStatus ReplyStatus::preparingToolCall() {
    //: AI chat status
    return {translated(QT_TRANSLATE_NOOP("ChatModel", "Preparing tool call...")), false};
}

ReplyStatus ReplyStatus::searchingTheInternet() {
    //: AI chat status
    return {translated(QT_TRANSLATE_NOOP("ChatModel", "Searching on the internet")), false};
}

ReplyStatus ReplyStatus::searchingCompleted() {
    //: AI chat status
    return {translated(QT_TRANSLATE_NOOP("ChatModel", "Searching is completed")), false};
}

// Takes only the text of callingTool(), so both read alike while isToolRunning() stays false here.
ReplyStatus ReplyStatus::agentCallingTool(const QString& title) {
    return {callingTool(title).text(), false};
}

ReplyStatus ReplyStatus::callingTool(const QString& name) {
    //: AI chat status
    return {translated(QT_TRANSLATE_NOOP("ChatModel", "Calling tool: %1...")).arg(name), true};
}

} // namespace quillmar
