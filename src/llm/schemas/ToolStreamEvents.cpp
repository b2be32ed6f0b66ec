/*
 * Defines how the stream events for audio, tool calls and reasoning summaries map to their wire
 * form. An event has an enum codec for its type string and a record codec that binds its members
 * to wire keys, with nested part payloads getting a pair of their own. The codecs are
 * function-local statics built on first use, so none depends on the order in which source files
 * are initialised. They are constant and shared by every caller. The key and type strings here are
 * the wire contract, while the C++ member names can change freely.
 */
#include "llm/schemas/ToolStreamEvents.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

// The parameter has no name because its type alone matters: it selects this overload among the
// enum codecs, and the value passed is ignored.
const EnumCodec& wireCodec(ResponseAudioDeltaEvent::_TypePayload) {
    // The list names no enumerators, so strings pair with them by position: entry 0,
    // "response.audio.delta", goes with response_audio_delta, whose value is 0. Initialisation
    // runs once even when several threads make the first call together.
    static const auto codec =
        stringEnum<ResponseAudioDeltaEvent::_TypePayload>("_TypePayload", {"response.audio.delta"});
    return codec;
}

// Each row takes a member pointer as a template argument, so a renamed or removed member fails to
// compile, while a mistyped key string compiles and shows up as a wire mismatch.
const Codec& ResponseAudioDeltaEvent::wireCodec() {
    static const RecordCodec codec("ResponseAudioDeltaEvent",
                                   {field<&ResponseAudioDeltaEvent::_type>("type"),
                                    field<&ResponseAudioDeltaEvent::delta>("delta")});
    return codec;
}

// Differs from the delta event's string in the last segment alone, and that segment is what tells
// the end of the audio from another piece of it.
const EnumCodec& wireCodec(ResponseAudioDoneEvent::_TypePayload) {
    static const auto codec =
        stringEnum<ResponseAudioDoneEvent::_TypePayload>("_TypePayload", {"response.audio.done"});
    return codec;
}

// The record has no payload beyond its type, so a consumer that needs the whole audio must have
// kept the deltas that came before.
const Codec& ResponseAudioDoneEvent::wireCodec() {
    static const RecordCodec codec("ResponseAudioDoneEvent",
                                   {field<&ResponseAudioDoneEvent::_type>("type")});
    return codec;
}

// The transcript strings extend the audio prefix: "response.audio.transcript.delta" also begins
// with "response.audio.", so match whole strings and not prefixes.
const EnumCodec& wireCodec(ResponseAudioTranscriptDeltaEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseAudioTranscriptDeltaEvent::_TypePayload>(
        "_TypePayload", {"response.audio.transcript.delta"});
    return codec;
}

// Has the same two keys as the audio delta, so the type string is the one thing in the record that
// separates transcript text from audio data.
const Codec& ResponseAudioTranscriptDeltaEvent::wireCodec() {
    static const RecordCodec codec("ResponseAudioTranscriptDeltaEvent",
                                   {field<&ResponseAudioTranscriptDeltaEvent::_type>("type"),
                                    field<&ResponseAudioTranscriptDeltaEvent::delta>("delta")});
    return codec;
}

const EnumCodec& wireCodec(ResponseAudioTranscriptDoneEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseAudioTranscriptDoneEvent::_TypePayload>(
        "_TypePayload", {"response.audio.transcript.done"});
    return codec;
}

// Like the audio done event, this gives no final text. The transcript has to be put together from
// its deltas.
const Codec& ResponseAudioTranscriptDoneEvent::wireCodec() {
    static const RecordCodec codec("ResponseAudioTranscriptDoneEvent",
                                   {field<&ResponseAudioTranscriptDoneEvent::_type>("type")});
    return codec;
}

// The dots separate segments and the underscores belong to a segment: "code_interpreter_call" is
// one segment, spelled codeInterpreterCall inside the enumerator name.
const EnumCodec& wireCodec(ResponseCodeInterpreterCallCodeDeltaEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseCodeInterpreterCallCodeDeltaEvent::_TypePayload>(
        "_TypePayload", {"response.code_interpreter_call.code.delta"});
    return codec;
}

// Adds output_index to the delta, which lets a consumer keep the code of several calls apart.
// There is no item id in this record, so the index is the key to group by.
const Codec& ResponseCodeInterpreterCallCodeDeltaEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseCodeInterpreterCallCodeDeltaEvent",
        {field<&ResponseCodeInterpreterCallCodeDeltaEvent::_type>("type"),
         field<&ResponseCodeInterpreterCallCodeDeltaEvent::outputIndex>("output_index"),
         field<&ResponseCodeInterpreterCallCodeDeltaEvent::delta>("delta")});
    return codec;
}

const EnumCodec& wireCodec(ResponseCodeInterpreterCallCodeDoneEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseCodeInterpreterCallCodeDoneEvent::_TypePayload>(
        "_TypePayload", {"response.code_interpreter_call.code.done"});
    return codec;
}

// The payload key is "code" here and "delta" in the event before it, so a handler cannot read both
// events through one key.
const Codec& ResponseCodeInterpreterCallCodeDoneEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseCodeInterpreterCallCodeDoneEvent",
        {field<&ResponseCodeInterpreterCallCodeDoneEvent::_type>("type"),
         field<&ResponseCodeInterpreterCallCodeDoneEvent::outputIndex>("output_index"),
         field<&ResponseCodeInterpreterCallCodeDoneEvent::code>("code")});
    return codec;
}

const EnumCodec& wireCodec(ResponseCodeInterpreterCallInProgressEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseCodeInterpreterCallInProgressEvent::_TypePayload>(
        "_TypePayload", {"response.code_interpreter_call.in_progress"});
    return codec;
}

// Carries a whole CodeInterpreterToolCall under "code_interpreter_call", so this record relies on
// the codec of that struct, and a change to the call's keys changes this event too.
const Codec& ResponseCodeInterpreterCallInProgressEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseCodeInterpreterCallInProgressEvent",
        {field<&ResponseCodeInterpreterCallInProgressEvent::_type>("type"),
         field<&ResponseCodeInterpreterCallInProgressEvent::outputIndex>("output_index"),
         field<&ResponseCodeInterpreterCallInProgressEvent::codeInterpreterCall>(
             "code_interpreter_call")});
    return codec;
}

// This string and the "interpreting" status of the nested call are separate values with separate
// codecs. Changing one leaves the other as it was.
const EnumCodec& wireCodec(ResponseCodeInterpreterCallInterpretingEvent::_TypePayload) {
    static const auto codec =
        stringEnum<ResponseCodeInterpreterCallInterpretingEvent::_TypePayload>(
            "_TypePayload", {"response.code_interpreter_call.interpreting"});
    return codec;
}

// Has the same keys as the in-progress and completed events, so one handler can treat the three
// alike once the type has been told apart.
const Codec& ResponseCodeInterpreterCallInterpretingEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseCodeInterpreterCallInterpretingEvent",
        {field<&ResponseCodeInterpreterCallInterpretingEvent::_type>("type"),
         field<&ResponseCodeInterpreterCallInterpretingEvent::outputIndex>("output_index"),
         field<&ResponseCodeInterpreterCallInterpretingEvent::codeInterpreterCall>(
             "code_interpreter_call")});
    return codec;
}

const EnumCodec& wireCodec(ResponseCodeInterpreterCallCompletedEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseCodeInterpreterCallCompletedEvent::_TypePayload>(
        "_TypePayload", {"response.code_interpreter_call.completed"});
    return codec;
}

// The nested call is where the results are found, in its results list. This record has no key for
// them at its own level.
const Codec& ResponseCodeInterpreterCallCompletedEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseCodeInterpreterCallCompletedEvent",
        {field<&ResponseCodeInterpreterCallCompletedEvent::_type>("type"),
         field<&ResponseCodeInterpreterCallCompletedEvent::outputIndex>("output_index"),
         field<&ResponseCodeInterpreterCallCompletedEvent::codeInterpreterCall>(
             "code_interpreter_call")});
    return codec;
}

// The file search events follow the scheme of the code interpreter ones, with "file_search_call"
// as the middle segment and the stage as the last.
const EnumCodec& wireCodec(ResponseFileSearchCallInProgressEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseFileSearchCallInProgressEvent::_TypePayload>(
        "_TypePayload", {"response.file_search_call.in_progress"});
    return codec;
}

// Names the call by item_id instead of nesting it, so a consumer needs to have the
// FileSearchToolCall already, or to wait for it, to learn its queries.
const Codec& ResponseFileSearchCallInProgressEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseFileSearchCallInProgressEvent",
        {field<&ResponseFileSearchCallInProgressEvent::_type>("type"),
         field<&ResponseFileSearchCallInProgressEvent::outputIndex>("output_index"),
         field<&ResponseFileSearchCallInProgressEvent::itemId>("item_id")});
    return codec;
}

const EnumCodec& wireCodec(ResponseFileSearchCallSearchingEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseFileSearchCallSearchingEvent::_TypePayload>(
        "_TypePayload", {"response.file_search_call.searching"});
    return codec;
}

// Shares its key set with the in-progress and completed events of file search. The stage is told
// by the type alone, as there is no status key.
const Codec& ResponseFileSearchCallSearchingEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseFileSearchCallSearchingEvent",
        {field<&ResponseFileSearchCallSearchingEvent::_type>("type"),
         field<&ResponseFileSearchCallSearchingEvent::outputIndex>("output_index"),
         field<&ResponseFileSearchCallSearchingEvent::itemId>("item_id")});
    return codec;
}

const EnumCodec& wireCodec(ResponseFileSearchCallCompletedEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseFileSearchCallCompletedEvent::_TypePayload>(
        "_TypePayload", {"response.file_search_call.completed"});
    return codec;
}

// Signals the end of the search but holds no hits. Those belong to FileSearchToolCall::results, in
// the item that item_id names.
const Codec& ResponseFileSearchCallCompletedEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseFileSearchCallCompletedEvent",
        {field<&ResponseFileSearchCallCompletedEvent::_type>("type"),
         field<&ResponseFileSearchCallCompletedEvent::outputIndex>("output_index"),
         field<&ResponseFileSearchCallCompletedEvent::itemId>("item_id")});
    return codec;
}

// Differs from the file search string in the middle segment, "web_search_call", so a copied codec
// that keeps the old segment would still compile.
const EnumCodec& wireCodec(ResponseWebSearchCallInProgressEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseWebSearchCallInProgressEvent::_TypePayload>(
        "_TypePayload", {"response.web_search_call.in_progress"});
    return codec;
}

// Uses the keys of the file search events, yet the structs are distinct types, so the rows must
// point at this struct's own members.
const Codec& ResponseWebSearchCallInProgressEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseWebSearchCallInProgressEvent",
        {field<&ResponseWebSearchCallInProgressEvent::_type>("type"),
         field<&ResponseWebSearchCallInProgressEvent::outputIndex>("output_index"),
         field<&ResponseWebSearchCallInProgressEvent::itemId>("item_id")});
    return codec;
}

const EnumCodec& wireCodec(ResponseWebSearchCallSearchingEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseWebSearchCallSearchingEvent::_TypePayload>(
        "_TypePayload", {"response.web_search_call.searching"});
    return codec;
}

// Both output_index and item_id are bound: the first gives a position in the output and the second
// an identity that does not depend on position.
const Codec& ResponseWebSearchCallSearchingEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseWebSearchCallSearchingEvent",
        {field<&ResponseWebSearchCallSearchingEvent::_type>("type"),
         field<&ResponseWebSearchCallSearchingEvent::outputIndex>("output_index"),
         field<&ResponseWebSearchCallSearchingEvent::itemId>("item_id")});
    return codec;
}

const EnumCodec& wireCodec(ResponseWebSearchCallCompletedEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseWebSearchCallCompletedEvent::_TypePayload>(
        "_TypePayload", {"response.web_search_call.completed"});
    return codec;
}

// Nothing in this record tells success from failure. WebSearchToolCall::status is where a failed
// state can be expressed.
const Codec& ResponseWebSearchCallCompletedEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseWebSearchCallCompletedEvent",
        {field<&ResponseWebSearchCallCompletedEvent::_type>("type"),
         field<&ResponseWebSearchCallCompletedEvent::outputIndex>("output_index"),
         field<&ResponseWebSearchCallCompletedEvent::itemId>("item_id")});
    return codec;
}

// Types the event itself. The part inside it has its own type enum with its own codec, so one
// message carries two "type" keys at different depths.
const EnumCodec& wireCodec(ResponseReasoningSummaryPartAddedEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseReasoningSummaryPartAddedEvent::_TypePayload>(
        "_TypePayload", {"response.reasoning_summary_part.added"});
    return codec;
}

// The full qualification matters: without PartPayload in the name, this would be the outer event's
// enum and a second definition of the overload above.
const EnumCodec& wireCodec(ResponseReasoningSummaryPartAddedEvent::PartPayload::_TypePayload) {
    static const auto codec =
        stringEnum<ResponseReasoningSummaryPartAddedEvent::PartPayload::_TypePayload>(
            "_TypePayload", {"summary_text"});
    return codec;
}

// Maps the object nested under "part". The codec name "PartPayload" is also used for the part of
// the done event, so that name alone does not tell which event is meant.
const Codec& ResponseReasoningSummaryPartAddedEvent::PartPayload::wireCodec() {
    static const RecordCodec codec(
        "PartPayload", {field<&ResponseReasoningSummaryPartAddedEvent::PartPayload::_type>("type"),
                        field<&ResponseReasoningSummaryPartAddedEvent::PartPayload::text>("text")});
    return codec;
}

// A part is found by two indexes, output_index for the item and summary_index for the part within
// its summary, so 2 and 0 mean the first part of the third output item.
const Codec& ResponseReasoningSummaryPartAddedEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseReasoningSummaryPartAddedEvent",
        {field<&ResponseReasoningSummaryPartAddedEvent::_type>("type"),
         field<&ResponseReasoningSummaryPartAddedEvent::itemId>("item_id"),
         field<&ResponseReasoningSummaryPartAddedEvent::outputIndex>("output_index"),
         field<&ResponseReasoningSummaryPartAddedEvent::summaryIndex>("summary_index"),
         field<&ResponseReasoningSummaryPartAddedEvent::part>("part")});
    return codec;
}

const EnumCodec& wireCodec(ResponseReasoningSummaryPartDoneEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseReasoningSummaryPartDoneEvent::_TypePayload>(
        "_TypePayload", {"response.reasoning_summary_part.done"});
    return codec;
}

// Repeats the "summary_text" mapping because this PartPayload is a different C++ type from the one
// in the added event. A change to the string has to be made in both, and in the codec for
// ReasoningItem's summary entries.
const EnumCodec& wireCodec(ResponseReasoningSummaryPartDoneEvent::PartPayload::_TypePayload) {
    static const auto codec =
        stringEnum<ResponseReasoningSummaryPartDoneEvent::PartPayload::_TypePayload>(
            "_TypePayload", {"summary_text"});
    return codec;
}

const Codec& ResponseReasoningSummaryPartDoneEvent::PartPayload::wireCodec() {
    static const RecordCodec codec(
        "PartPayload", {field<&ResponseReasoningSummaryPartDoneEvent::PartPayload::_type>("type"),
                        field<&ResponseReasoningSummaryPartDoneEvent::PartPayload::text>("text")});
    return codec;
}

// Has the same layout as the added event, so the type string is what shows whether the part is
// being opened or closed.
const Codec& ResponseReasoningSummaryPartDoneEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseReasoningSummaryPartDoneEvent",
        {field<&ResponseReasoningSummaryPartDoneEvent::_type>("type"),
         field<&ResponseReasoningSummaryPartDoneEvent::itemId>("item_id"),
         field<&ResponseReasoningSummaryPartDoneEvent::outputIndex>("output_index"),
         field<&ResponseReasoningSummaryPartDoneEvent::summaryIndex>("summary_index"),
         field<&ResponseReasoningSummaryPartDoneEvent::part>("part")});
    return codec;
}

// Uses the segment "reasoning_summary_text", where the part events use "reasoning_summary_part".
// The first follows the text of a part and the second the part as a whole.
const EnumCodec& wireCodec(ResponseReasoningSummaryTextDeltaEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseReasoningSummaryTextDeltaEvent::_TypePayload>(
        "_TypePayload", {"response.reasoning_summary_text.delta"});
    return codec;
}

// Keep the pieces apart by item_id and summary_index together, since summary_index alone repeats
// from one reasoning item to the next.
const Codec& ResponseReasoningSummaryTextDeltaEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseReasoningSummaryTextDeltaEvent",
        {field<&ResponseReasoningSummaryTextDeltaEvent::_type>("type"),
         field<&ResponseReasoningSummaryTextDeltaEvent::itemId>("item_id"),
         field<&ResponseReasoningSummaryTextDeltaEvent::outputIndex>("output_index"),
         field<&ResponseReasoningSummaryTextDeltaEvent::summaryIndex>("summary_index"),
         field<&ResponseReasoningSummaryTextDeltaEvent::delta>("delta")});
    return codec;
}

const EnumCodec& wireCodec(ResponseReasoningSummaryTextDoneEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseReasoningSummaryTextDoneEvent::_TypePayload>(
        "_TypePayload", {"response.reasoning_summary_text.done"});
    return codec;
}

// Carries "text" where the delta event carries "delta", with the other keys the same, so one
// lookup of the target part serves both.
const Codec& ResponseReasoningSummaryTextDoneEvent::wireCodec() {
    static const RecordCodec codec(
        "ResponseReasoningSummaryTextDoneEvent",
        {field<&ResponseReasoningSummaryTextDoneEvent::_type>("type"),
         field<&ResponseReasoningSummaryTextDoneEvent::itemId>("item_id"),
         field<&ResponseReasoningSummaryTextDoneEvent::outputIndex>("output_index"),
         field<&ResponseReasoningSummaryTextDoneEvent::summaryIndex>("summary_index"),
         field<&ResponseReasoningSummaryTextDoneEvent::text>("text")});
    return codec;
}

} // namespace quillmar::Components::Schemas
