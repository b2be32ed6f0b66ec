/*
 * Declares the JSON forms of runs, their steps and the queries about them. A run's codec reaches
 * the requested calls through required_action, submit_tool_outputs and tool_calls; the steps
 * result reaches its calls through data, step_details and tool_calls. Each record lists only its
 * own keys and leaves those of a nested record to that record's codec, so a key is changed in one
 * place.
 */
#include "llm/endpoints/RunResult.h"

#include "llm/wire/CustomCodec.h"
#include "llm/wire/Declare.h"

#include <nlohmann/json.hpp>

namespace quillmar {

using namespace wire;

// The strings pair with the enum's cases by position, so reordering the cases without the strings
// would change what a status is read as.
const EnumCodec& wireCodec(RunResult::Status) {
    static const auto codec = stringEnum<RunResult::Status>(
        "Status", {"queued", "in_progress", "requires_action", "cancelling", "cancelled", "failed",
                   "completed", "expired"});
    return codec;
}

const Codec& RunResult::ToolCall::wireCodec() {
    static const RecordCodec codec("ToolCall",
                                   {field<&ToolCall::id>("id"), field<&ToolCall::type>("type"),
                                    field<&ToolCall::function>("function")});
    return codec;
}

const Codec& RunResult::SubmitToolOutputs::wireCodec() {
    static const RecordCodec codec("SubmitToolOutputs",
                                   {field<&SubmitToolOutputs::toolCalls>("tool_calls")});
    return codec;
}

const Codec& RunResult::RequiredAction::wireCodec() {
    static const RecordCodec codec(
        "RequiredAction", {field<&RequiredAction::submitToolOutputs>("submit_tool_outputs")});
    return codec;
}

const Codec& RunResult::wireCodec() {
    static const RecordCodec codec(
        "RunResult", {field<&RunResult::id>("id"), field<&RunResult::threadId>("thread_id"),
                      field<&RunResult::status>("status"),
                      field<&RunResult::requiredAction>("required_action")});
    return codec;
}

// A request without members. Decoding accepts whatever JSON it is given without looking at it, two
// values compare equal in every case, and the hash adds nothing, which agrees with that equality.
const Codec& RunRetrieveQuery::wireCodec() {
    static const CustomCodec<RunRetrieveQuery> codec(
        "RunRetrieveQuery", Shape::Object,
        {[](Decoder&, const Json&, RunRetrieveQuery&) { return true; },
         [](Encoder&, const RunRetrieveQuery&, Json& json) {
             // Makes the encoded form {} explicitly, since a default-constructed Json value is
             // null, not an empty object.
             json = Json::object();
             return true;
         },
         [](const RunRetrieveQuery&, const RunRetrieveQuery&) { return true; },
         [](Hasher&, const RunRetrieveQuery&) {}});
    return codec;
}

using Step = RunRetrieveStepsResult::StepDetailsTopLevel;
using Details = Step::StepDetailsSecondLevel;
using StepToolCall = Details::ToolCall;
using CodeCall = StepToolCall::CodeInterpreterCall;

const EnumCodec& wireCodec(StepToolCall::ToolType) {
    static const auto codec = stringEnum<StepToolCall::ToolType>(
        "ToolType", {"code_interpreter", "function", "file_search"});
    return codec;
}

const Codec& CodeCall::CodeInterpreterCallOutput::wireCodec() {
    using R = CodeInterpreterCallOutput;
    static const RecordCodec codec("CodeInterpreterCallOutput",
                                   {field<&R::type>("type"), field<&R::logs>("logs")});
    return codec;
}

const Codec& CodeCall::wireCodec() {
    // The string is the type's own name without its scope; CodeCall is only the alias used in this
    // code.
    static const RecordCodec codec("CodeInterpreterCall", {field<&CodeCall::input>("input"),
                                                           field<&CodeCall::outputs>("outputs")});
    return codec;
}

const Codec& StepToolCall::FunctionCall::wireCodec() {
    static const RecordCodec codec("FunctionCall", {field<&FunctionCall::name>("name"),
                                                    field<&FunctionCall::arguments>("arguments"),
                                                    field<&FunctionCall::output>("output")});
    return codec;
}

const Codec& StepToolCall::wireCodec() {
    // Has the same codec name, "ToolCall", as the record nested in RunResult but is a type of its
    // own, with a key for each of two kinds of tool. There is none for "file_search", so of such a
    // call only id and type are mapped.
    static const RecordCodec codec(
        "ToolCall", {field<&StepToolCall::id>("id"), field<&StepToolCall::type>("type"),
                     field<&StepToolCall::codeInterpreter>("code_interpreter"),
                     field<&StepToolCall::function>("function")});
    return codec;
}

const Codec& Details::wireCodec() {
    static const RecordCodec codec("StepDetailsSecondLevel",
                                   {field<&Details::toolCalls>("tool_calls")});
    return codec;
}

const Codec& Step::wireCodec() {
    // The step's id stays at this level while its tool calls sit one level down, inside the record
    // under "step_details".
    static const RecordCodec codec(
        "StepDetailsTopLevel", {field<&Step::id>("id"), field<&Step::stepDetails>("step_details")});
    return codec;
}

const Codec& RunRetrieveStepsResult::wireCodec() {
    static const RecordCodec codec("RunRetrieveStepsResult",
                                   {field<&RunRetrieveStepsResult::data>("data")});
    return codec;
}

const Codec& RunsQuery::wireCodec() {
    static const RecordCodec codec("RunsQuery", {field<&RunsQuery::assistantId>("assistant_id")});
    return codec;
}

const Codec& RunToolOutputsQuery::ToolOutput::wireCodec() {
    // The id ties an output to the call it answers: a call read from a run with the id "call_1" is
    // answered by an output whose tool_call_id is "call_1".
    static const RecordCodec codec("ToolOutput", {field<&ToolOutput::toolCallId>("tool_call_id"),
                                                  field<&ToolOutput::output>("output")});
    return codec;
}

const Codec& RunToolOutputsQuery::wireCodec() {
    // The outputs sit under a key of the body, not at its top level.
    static const RecordCodec codec("RunToolOutputsQuery",
                                   {field<&RunToolOutputsQuery::toolOutputs>("tool_outputs")});
    return codec;
}

} // namespace quillmar
