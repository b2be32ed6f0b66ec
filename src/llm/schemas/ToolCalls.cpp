/*
 * Lays down the wire form of tool calls, their outputs and reasoning items. Enum functions tie
 * type and status values to strings, and record functions tie members to keys; nested records,
 * such as a file search result, have codecs of their own. Two resource types are put together by
 * merging records instead of by naming keys. The status lists differ from tool to tool, so a
 * status has to be read against the enum of its own type.
 */
#include "llm/schemas/ToolCalls.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

const EnumCodec& wireCodec(FunctionToolCall::_TypePayload) {
    static const auto codec =
        stringEnum<FunctionToolCall::_TypePayload>("_TypePayload", {"function_call"});
    return codec;
}

const EnumCodec& wireCodec(FunctionToolCall::StatusPayload) {
    // The strings pair with the enumerators by position, so their order must follow the enum.
    // "completed" is second here but third in the file search list, so the number behind a status
    // means nothing outside its own enum.
    static const auto codec = stringEnum<FunctionToolCall::StatusPayload>(
        "StatusPayload", {"in_progress", "completed", "incomplete"});
    return codec;
}

const Codec& FunctionToolCall::wireCodec() {
    // Has two identifiers: "id" is the item's own, while "call_id" also appears in
    // FunctionToolCallOutput and links an output to its call.
    static const RecordCodec codec(
        "FunctionToolCall",
        {field<&FunctionToolCall::id>("id"), field<&FunctionToolCall::_type>("type"),
         field<&FunctionToolCall::callId>("call_id"), field<&FunctionToolCall::name>("name"),
         field<&FunctionToolCall::arguments>("arguments"),
         field<&FunctionToolCall::status>("status")});
    return codec;
}

const EnumCodec& wireCodec(FunctionToolCallOutput::_TypePayload) {
    static const auto codec =
        stringEnum<FunctionToolCallOutput::_TypePayload>("_TypePayload", {"function_call_output"});
    return codec;
}

const EnumCodec& wireCodec(FunctionToolCallOutput::StatusPayload) {
    static const auto codec = stringEnum<FunctionToolCallOutput::StatusPayload>(
        "StatusPayload", {"in_progress", "completed", "incomplete"});
    return codec;
}

const Codec& FunctionToolCallOutput::wireCodec() {
    // No function name is mapped here. To learn which function an output belongs to, find the
    // FunctionToolCall with the same "call_id".
    static const RecordCodec codec("FunctionToolCallOutput",
                                   {field<&FunctionToolCallOutput::id>("id"),
                                    field<&FunctionToolCallOutput::_type>("type"),
                                    field<&FunctionToolCallOutput::callId>("call_id"),
                                    field<&FunctionToolCallOutput::output>("output"),
                                    field<&FunctionToolCallOutput::status>("status")});
    return codec;
}

const Codec& FunctionToolCallResource::Value2Payload::wireCodec() {
    // A record of "id" alone, meant to be merged into the resource type and not to stand under a
    // key of its own.
    static const RecordCodec codec("Value2Payload",
                                   {field<&FunctionToolCallResource::Value2Payload::id>("id")});
    return codec;
}

const Codec& FunctionToolCallResource::wireCodec() {
    // merged takes no key where field takes one, so the keys of value1 and value2 lie side by side
    // in one object. The id of value2 is thus the top-level "id", not something like
    // {"value2":{"id":"x"}}.
    static const RecordCodec codec(
        "FunctionToolCallResource",
        {merged<&FunctionToolCallResource::value1>(), merged<&FunctionToolCallResource::value2>()});
    return codec;
}

const Codec& FunctionToolCallOutputResource::Value2Payload::wireCodec() {
    // Has the same label as the payload of FunctionToolCallResource, so the label alone does not
    // tell which type is meant.
    static const RecordCodec codec(
        "Value2Payload", {field<&FunctionToolCallOutputResource::Value2Payload::id>("id")});
    return codec;
}

const Codec& FunctionToolCallOutputResource::wireCodec() {
    static const RecordCodec codec("FunctionToolCallOutputResource",
                                   {merged<&FunctionToolCallOutputResource::value1>(),
                                    merged<&FunctionToolCallOutputResource::value2>()});
    return codec;
}

const EnumCodec& wireCodec(FileSearchToolCall::_TypePayload) {
    static const auto codec =
        stringEnum<FileSearchToolCall::_TypePayload>("_TypePayload", {"file_search_call"});
    return codec;
}

const EnumCodec& wireCodec(FileSearchToolCall::StatusPayload) {
    // The one list here with both "incomplete" and "failed", so code that waits for a file search
    // to end has three final states to handle, with "completed".
    static const auto codec = stringEnum<FileSearchToolCall::StatusPayload>(
        "StatusPayload", {"in_progress", "searching", "completed", "incomplete", "failed"});
    return codec;
}

const Codec& FileSearchToolCall::ResultsPayloadPayload::wireCodec() {
    // One search hit, nested under the "results" key of the call.
    static const RecordCodec codec(
        "ResultsPayloadPayload",
        {field<&FileSearchToolCall::ResultsPayloadPayload::fileId>("file_id"),
         field<&FileSearchToolCall::ResultsPayloadPayload::text>("text"),
         field<&FileSearchToolCall::ResultsPayloadPayload::filename>("filename"),
         field<&FileSearchToolCall::ResultsPayloadPayload::attributes>("attributes"),
         field<&FileSearchToolCall::ResultsPayloadPayload::score>("score")});
    return codec;
}

const Codec& FileSearchToolCall::wireCodec() {
    static const RecordCodec codec("FileSearchToolCall",
                                   {field<&FileSearchToolCall::id>("id"),
                                    field<&FileSearchToolCall::_type>("type"),
                                    field<&FileSearchToolCall::status>("status"),
                                    field<&FileSearchToolCall::queries>("queries"),
                                    field<&FileSearchToolCall::results>("results")});
    return codec;
}

const EnumCodec& wireCodec(WebSearchToolCall::_TypePayload) {
    static const auto codec =
        stringEnum<WebSearchToolCall::_TypePayload>("_TypePayload", {"web_search_call"});
    return codec;
}

const EnumCodec& wireCodec(WebSearchToolCall::StatusPayload) {
    // Without "incomplete", "failed" moves up to fourth place, where the file search list has it
    // fifth. Strings copied from one list to the other would no longer line up with the enum.
    static const auto codec = stringEnum<WebSearchToolCall::StatusPayload>(
        "StatusPayload", {"in_progress", "searching", "completed", "failed"});
    return codec;
}

const Codec& WebSearchToolCall::wireCodec() {
    // Maps no queries and no results, unlike the file search call, so this record tells only that
    // a search ran and how far it got.
    static const RecordCodec codec("WebSearchToolCall",
                                   {field<&WebSearchToolCall::id>("id"),
                                    field<&WebSearchToolCall::_type>("type"),
                                    field<&WebSearchToolCall::status>("status")});
    return codec;
}

const EnumCodec& wireCodec(CodeInterpreterTextOutput::_TypePayload) {
    static const auto codec =
        stringEnum<CodeInterpreterTextOutput::_TypePayload>("_TypePayload", {"logs"});
    return codec;
}

const Codec& CodeInterpreterTextOutput::wireCodec() {
    // "logs" does two jobs: it is the type string of this output and also the key of its text.
    static const RecordCodec codec("CodeInterpreterTextOutput",
                                   {field<&CodeInterpreterTextOutput::_type>("type"),
                                    field<&CodeInterpreterTextOutput::logs>("logs")});
    return codec;
}

const EnumCodec& wireCodec(CodeInterpreterFileOutput::_TypePayload) {
    static const auto codec =
        stringEnum<CodeInterpreterFileOutput::_TypePayload>("_TypePayload", {"files"});
    return codec;
}

const Codec& CodeInterpreterFileOutput::FilesPayloadPayload::wireCodec() {
    // Carries a file id and a MIME type but not the file's bytes, so the content has to be
    // obtained separately by that id.
    static const RecordCodec codec(
        "FilesPayloadPayload",
        {field<&CodeInterpreterFileOutput::FilesPayloadPayload::mimeType>("mime_type"),
         field<&CodeInterpreterFileOutput::FilesPayloadPayload::fileId>("file_id")});
    return codec;
}

const Codec& CodeInterpreterFileOutput::wireCodec() {
    // As with "logs", the word "files" is both the type string and the key, here for the nested
    // file records.
    static const RecordCodec codec("CodeInterpreterFileOutput",
                                   {field<&CodeInterpreterFileOutput::_type>("type"),
                                    field<&CodeInterpreterFileOutput::files>("files")});
    return codec;
}

const Codec& CodeInterpreterToolOutput::wireCodec() {
    // Takes a single member pointer, so the alternatives live in the one member value and not in a
    // row of optionals as in ResponseStreamEvent. The text and file outputs differ in their
    // "type", "logs" against "files".
    static const auto codec = oneOf<&CodeInterpreterToolOutput::value>("CodeInterpreterToolOutput");
    return codec;
}

const EnumCodec& wireCodec(CodeInterpreterToolCall::_TypePayload) {
    static const auto codec = stringEnum<CodeInterpreterToolCall::_TypePayload>(
        "_TypePayload", {"code_interpreter_call"});
    return codec;
}

const EnumCodec& wireCodec(CodeInterpreterToolCall::StatusPayload) {
    // Has neither "failed" nor "incomplete", so a handler shared with the other tools cannot count
    // on seeing those states here.
    static const auto codec = stringEnum<CodeInterpreterToolCall::StatusPayload>(
        "StatusPayload", {"in_progress", "interpreting", "completed"});
    return codec;
}

const Codec& CodeInterpreterToolCall::wireCodec() {
    // The code and its results travel in the same record, so no "call_id" is needed to match them
    // as it is for function calls.
    static const RecordCodec codec("CodeInterpreterToolCall",
                                   {field<&CodeInterpreterToolCall::id>("id"),
                                    field<&CodeInterpreterToolCall::_type>("type"),
                                    field<&CodeInterpreterToolCall::code>("code"),
                                    field<&CodeInterpreterToolCall::status>("status"),
                                    field<&CodeInterpreterToolCall::results>("results")});
    return codec;
}

const EnumCodec& wireCodec(ReasoningItem::_TypePayload) {
    static const auto codec =
        stringEnum<ReasoningItem::_TypePayload>("_TypePayload", {"reasoning"});
    return codec;
}

const EnumCodec& wireCodec(ReasoningItem::SummaryPayloadPayload::_TypePayload) {
    // Marks the inner summary entries, while "reasoning" marks the item around them. Both enums
    // are named _TypePayload, so the qualified name decides which overload is meant.
    static const auto codec = stringEnum<ReasoningItem::SummaryPayloadPayload::_TypePayload>(
        "_TypePayload", {"summary_text"});
    return codec;
}

const Codec& ReasoningItem::SummaryPayloadPayload::wireCodec() {
    static const RecordCodec codec("SummaryPayloadPayload",
                                   {field<&ReasoningItem::SummaryPayloadPayload::_type>("type"),
                                    field<&ReasoningItem::SummaryPayloadPayload::text>("text")});
    return codec;
}

const EnumCodec& wireCodec(ReasoningItem::StatusPayload) {
    // The same strings in the same order as the function call status, but a separate enum with its
    // own codec, so a change to one list does not carry over to the other.
    static const auto codec = stringEnum<ReasoningItem::StatusPayload>(
        "StatusPayload", {"in_progress", "completed", "incomplete"});
    return codec;
}

const Codec& ReasoningItem::wireCodec() {
    // The readable text sits one level down:
    // {"type":"reasoning","summary":[{"type":"summary_text","text":"x"}]} has one summary entry,
    // and x is in that entry's text member.
    static const RecordCodec codec("ReasoningItem", {field<&ReasoningItem::_type>("type"),
                                                     field<&ReasoningItem::id>("id"),
                                                     field<&ReasoningItem::summary>("summary"),
                                                     field<&ReasoningItem::status>("status")});
    return codec;
}

} // namespace quillmar::Components::Schemas
