/*
 * Turns server events of a streamed response into one nested variant, and writes that variant in a
 * keyed form. An event arrives either with its name beside the data, where the name picks the
 * record to decode, or as a bare object, where several record types are tried in a fixed order.
 * Either way the decoded record passes through a wrap overload, or through lifecycle() for the
 * five stage events, which places it in the right case. Failures come back as values, either a
 * DecodingError or a ResponseStreamEventDecodingError, and the codec at the end translates both
 * for the generic decoder.
 */
#include "llm/responses/ResponseStreamEvent.h"

#include "llm/schemas/EventDescriptions.h"
#include "llm/wire/CustomCodec.h"
#include "llm/wire/Declare.h"
#include "llm/wire/Wire.h"

#include <map>
#include <nlohmann/json.hpp>

namespace quillmar::responses {

using namespace quillmar::wire;
namespace S = Components::Schemas;

using Event = ResponseStreamEvent;
using Result = std::expected<ResponseStreamEvent, ResponseStreamEvent::Failure>;

// The keyed forms of the nested enumerations, case names in variant order.

const Codec& Event::OutputItemEvent::wireCodec() {
    // Names go by variant position, "added" for index 0 and "done" for index 1. Swapping the
    // alternatives without the names would mislabel what is written.
    static const auto codec = keyed<&OutputItemEvent::value>("OutputItemEvent", {"added", "done"});
    return codec;
}

const Codec& Event::ContentPartEvent::wireCodec() {
    static const auto codec =
        keyed<&ContentPartEvent::value>("ContentPartEvent", {"added", "done"});
    return codec;
}

const Codec& Event::OutputTextEvent::wireCodec() {
    static const auto codec =
        keyed<&OutputTextEvent::value>("OutputTextEvent", {"delta", "annotationAdded", "done"});
    return codec;
}

// Names the active case and inserts the description of its payload, so a text delta reads
// "OutputTextEvent.delta(delta: ...)".
QString Event::OutputTextEvent::description() const {
    switch (value.index()) {
    case 0:
        return QStringLiteral("OutputTextEvent.delta(delta: %1)")
            .arg(S::description(std::get<0>(value)));
    case 1:
        return QStringLiteral("OutputTextEvent.annotationAdded(annotation: %1)")
            .arg(S::description(std::get<1>(value)));
    // Stands for index 2, the done case. std::get<2> throws std::bad_variant_access for another
    // index, so a fourth alternative needs its own branch.
    default:
        return QStringLiteral("OutputTextEvent.done(done: %1)")
            .arg(S::description(std::get<2>(value)));
    }
}

const Codec& Event::AudioEvent::wireCodec() {
    static const auto codec = keyed<&AudioEvent::value>("AudioEvent", {"delta", "done"});
    return codec;
}

const Codec& Event::AudioTranscriptEvent::wireCodec() {
    static const auto codec =
        keyed<&AudioTranscriptEvent::value>("AudioTranscriptEvent", {"delta", "done"});
    return codec;
}

const Codec& Event::CodeInterpreterCallEvent::CodeEvent::wireCodec() {
    static const auto codec = keyed<&CodeEvent::value>("CodeEvent", {"delta", "done"});
    return codec;
}

const Codec& Event::CodeInterpreterCallEvent::wireCodec() {
    // The "code" case holds a CodeEvent, a variant with its own keyed form, so its delta and done
    // events are written one level deeper than the other three cases.
    static const auto codec = keyed<&CodeInterpreterCallEvent::value>(
        "CodeInterpreterCallEvent", {"code", "completed", "inProgress", "interpreting"});
    return codec;
}

const Codec& Event::FileSearchCallEvent::wireCodec() {
    static const auto codec = keyed<&FileSearchCallEvent::value>(
        "FileSearchCallEvent", {"inProgress", "searching", "completed"});
    return codec;
}

const Codec& Event::FunctionCallArgumentsEvent::wireCodec() {
    static const auto codec =
        keyed<&FunctionCallArgumentsEvent::value>("FunctionCallArgumentsEvent", {"delta", "done"});
    return codec;
}

const Codec& Event::RefusalEvent::wireCodec() {
    static const auto codec = keyed<&RefusalEvent::value>("RefusalEvent", {"delta", "done"});
    return codec;
}

const Codec& Event::WebSearchCallEvent::wireCodec() {
    static const auto codec = keyed<&WebSearchCallEvent::value>(
        "WebSearchCallEvent", {"inProgress", "searching", "completed"});
    return codec;
}

// Stores the envelope under the case for the given stage. The same ResponseEvent type goes in for
// all five stages, so the variant index alone records the stage, and emplace has to name it. The
// envelope's own "type" is not consulted.
Event Event::lifecycle(Case stage, ResponseEvent event) {
    Event result;
    switch (stage) {
    case Case::created:
        result.value.emplace<0>(std::move(event));
        break;
    case Case::inProgress:
        result.value.emplace<1>(std::move(event));
        break;
    case Case::completed:
        result.value.emplace<2>(std::move(event));
        break;
    case Case::failed:
        result.value.emplace<3>(std::move(event));
        break;
    default:
        // Callers must pass one of the five lifecycle stages. Q_ASSERT is compiled out when
        // QT_NO_DEBUG is defined, so the condition is the caller's to keep.
        Q_ASSERT(stage == Case::incomplete);
        result.value.emplace<4>(std::move(event));
        break;
    }
    return result;
}

namespace {

// The event of each record that a case carries.
template <class Payload> Event top(Payload payload) {
    // The assignment picks the variant's alternative from the payload's type, so it suits payloads
    // whose type occurs once. The lifecycle stages share a type and go through lifecycle()
    // instead.
    Event event;
    event.value = std::move(payload);
    return event;
}

using CodeInterpreter = Event::CodeInterpreterCallEvent;

// The wrap overloads map a record type to its place in the nested variant. Overload resolution
// does the dispatch, so decodeNamed and caseOfUnion can handle different records with the same
// code. A new record type needs an overload here before either can use it.
Event wrap(ResponseOutputItemAddedEvent r) {
    return top(Event::OutputItemEvent{std::move(r)});
}
Event wrap(ResponseOutputItemDoneEvent r) {
    return top(Event::OutputItemEvent{std::move(r)});
}
Event wrap(S::ResponseContentPartAddedEvent r) {
    return top(Event::ContentPartEvent{std::move(r)});
}
Event wrap(S::ResponseContentPartDoneEvent r) {
    return top(Event::ContentPartEvent{std::move(r)});
}
Event wrap(S::ResponseTextDeltaEvent r) {
    return top(Event::OutputTextEvent{std::move(r)});
}
Event wrap(S::ResponseTextAnnotationDeltaEvent r) {
    return top(Event::OutputTextEvent{std::move(r)});
}
Event wrap(S::ResponseTextDoneEvent r) {
    return top(Event::OutputTextEvent{std::move(r)});
}
Event wrap(S::ResponseAudioDeltaEvent r) {
    return top(Event::AudioEvent{std::move(r)});
}
Event wrap(S::ResponseAudioDoneEvent r) {
    return top(Event::AudioEvent{std::move(r)});
}
Event wrap(S::ResponseAudioTranscriptDeltaEvent r) {
    return top(Event::AudioTranscriptEvent{std::move(r)});
}
Event wrap(S::ResponseAudioTranscriptDoneEvent r) {
    return top(Event::AudioTranscriptEvent{std::move(r)});
}
// Two layers go around the code events: the record becomes a CodeEvent, which becomes a
// CodeInterpreterCallEvent. The completed, in-progress and interpreting records below skip the
// inner layer.
Event wrap(S::ResponseCodeInterpreterCallCodeDeltaEvent r) {
    return top(CodeInterpreter{CodeInterpreter::CodeEvent{std::move(r)}});
}
Event wrap(S::ResponseCodeInterpreterCallCodeDoneEvent r) {
    return top(CodeInterpreter{CodeInterpreter::CodeEvent{std::move(r)}});
}
Event wrap(S::ResponseCodeInterpreterCallCompletedEvent r) {
    return top(CodeInterpreter{std::move(r)});
}
Event wrap(S::ResponseCodeInterpreterCallInProgressEvent r) {
    return top(CodeInterpreter{std::move(r)});
}
Event wrap(S::ResponseCodeInterpreterCallInterpretingEvent r) {
    return top(CodeInterpreter{std::move(r)});
}
// The error record is itself a case of the event, so it has no group around it.
Event wrap(S::ResponseErrorEvent r) {
    return top(std::move(r));
}
Event wrap(S::ResponseFileSearchCallInProgressEvent r) {
    return top(Event::FileSearchCallEvent{std::move(r)});
}
Event wrap(S::ResponseFileSearchCallSearchingEvent r) {
    return top(Event::FileSearchCallEvent{std::move(r)});
}
Event wrap(S::ResponseFileSearchCallCompletedEvent r) {
    return top(Event::FileSearchCallEvent{std::move(r)});
}
Event wrap(S::ResponseFunctionCallArgumentsDeltaEvent r) {
    return top(Event::FunctionCallArgumentsEvent{std::move(r)});
}
Event wrap(S::ResponseFunctionCallArgumentsDoneEvent r) {
    return top(Event::FunctionCallArgumentsEvent{std::move(r)});
}
Event wrap(S::ResponseRefusalDeltaEvent r) {
    return top(Event::RefusalEvent{std::move(r)});
}
Event wrap(S::ResponseRefusalDoneEvent r) {
    return top(Event::RefusalEvent{std::move(r)});
}
Event wrap(S::ResponseWebSearchCallInProgressEvent r) {
    return top(Event::WebSearchCallEvent{std::move(r)});
}
Event wrap(S::ResponseWebSearchCallSearchingEvent r) {
    return top(Event::WebSearchCallEvent{std::move(r)});
}
Event wrap(S::ResponseWebSearchCallCompletedEvent r) {
    return top(Event::WebSearchCallEvent{std::move(r)});
}

// The lifecycle stage of an event type, if it names one.
std::optional<Event::Case> lifecycleStage(const QString& type) {
    // The five names are compared exactly and in full. They are kept apart from namedDecoders()
    // because they share one record type and need the stage passed along.
    static const std::vector<std::pair<QString, Event::Case>> stages{
        {QStringLiteral("response.created"), Event::Case::created},
        {QStringLiteral("response.in_progress"), Event::Case::inProgress},
        {QStringLiteral("response.completed"), Event::Case::completed},
        {QStringLiteral("response.failed"), Event::Case::failed},
        {QStringLiteral("response.incomplete"), Event::Case::incomplete}};
    for (const auto& [name, stage] : stages) {
        if (name == type)
            return stage;
    }
    // No match is an ordinary outcome here: callers go on to try the other kinds of event.
    return std::nullopt;
}

// Shared by the decoder table and fromEventObject, so both entry points recognise the output-item
// events by the same strings.
const QString outputItemAdded = QStringLiteral("response.output_item.added");
const QString outputItemDone = QStringLiteral("response.output_item.done");

// Wraps an event-level error in the Failure variant; JSON and record errors are wrapped where they
// occur.
Result failure(ResponseStreamEventDecodingError error) {
    return std::unexpected(Event::Failure(std::move(error)));
}

// Decodes the data as one fixed record type and wraps it. Each instantiation has the same
// signature, which lets the table hold them as plain function pointers. A decoding error is moved
// into the Failure and wrap is not called.
template <class Record> Result decodeNamed(const QByteArray& data) {
    auto record = decode<Record>(data);
    if (!record)
        return std::unexpected(Event::Failure(std::move(record.error())));
    return wrap(std::move(*record));
}

// The stage comes from the event name the caller matched, so the "type" inside the data does not
// affect the resulting case.
Result decodeLifecycle(const QByteArray& data, Event::Case stage) {
    auto envelope = decode<ResponseEvent>(data);
    if (!envelope)
        return std::unexpected(Event::Failure(std::move(envelope.error())));
    return Event::lifecycle(stage, std::move(*envelope));
}

using NamedDecoder = Result (*)(const QByteArray&);

const std::map<QString, NamedDecoder>& namedDecoders() {
    // Built once, on the first lookup. An entry ties a wire name to a record type, and the wrap
    // overload for that type settles the case: "response.output_text.delta" decodes a
    // ResponseTextDeltaEvent, which ends up as outputText holding a delta.
    static const std::map<QString, NamedDecoder> decoders{
        {outputItemAdded, &decodeNamed<ResponseOutputItemAddedEvent>},
        {outputItemDone, &decodeNamed<ResponseOutputItemDoneEvent>},
        {"response.content_part.added", &decodeNamed<S::ResponseContentPartAddedEvent>},
        {"response.content_part.done", &decodeNamed<S::ResponseContentPartDoneEvent>},
        {"response.output_text.delta", &decodeNamed<S::ResponseTextDeltaEvent>},
        {"response.output_text.annotation.added",
         &decodeNamed<S::ResponseTextAnnotationDeltaEvent>},
        {"response.output_text.done", &decodeNamed<S::ResponseTextDoneEvent>},
        {"response.audio.delta", &decodeNamed<S::ResponseAudioDeltaEvent>},
        {"response.audio.done", &decodeNamed<S::ResponseAudioDoneEvent>},
        {"response.audio.transcript.delta", &decodeNamed<S::ResponseAudioTranscriptDeltaEvent>},
        {"response.audio.transcript.done", &decodeNamed<S::ResponseAudioTranscriptDoneEvent>},
        {"response.code_interpreter_call.code.delta",
         &decodeNamed<S::ResponseCodeInterpreterCallCodeDeltaEvent>},
        {"response.code_interpreter_call.code.done",
         &decodeNamed<S::ResponseCodeInterpreterCallCodeDoneEvent>},
        {"response.code_interpreter_call.completed",
         &decodeNamed<S::ResponseCodeInterpreterCallCompletedEvent>},
        {"response.code_interpreter_call.in_progress",
         &decodeNamed<S::ResponseCodeInterpreterCallInProgressEvent>},
        {"response.code_interpreter_call.interpreting",
         &decodeNamed<S::ResponseCodeInterpreterCallInterpretingEvent>},
        {"error", &decodeNamed<S::ResponseErrorEvent>},
        {"response.file_search_call.in_progress",
         &decodeNamed<S::ResponseFileSearchCallInProgressEvent>},
        {"response.file_search_call.searching",
         &decodeNamed<S::ResponseFileSearchCallSearchingEvent>},
        {"response.file_search_call.completed",
         &decodeNamed<S::ResponseFileSearchCallCompletedEvent>},
        {"response.function_call_arguments.delta",
         &decodeNamed<S::ResponseFunctionCallArgumentsDeltaEvent>},
        {"response.function_call_arguments.done",
         &decodeNamed<S::ResponseFunctionCallArgumentsDoneEvent>},
        {"response.refusal.delta", &decodeNamed<S::ResponseRefusalDeltaEvent>},
        {"response.refusal.done", &decodeNamed<S::ResponseRefusalDoneEvent>},
        {"response.web_search_call.in_progress",
         &decodeNamed<S::ResponseWebSearchCallInProgressEvent>},
        {"response.web_search_call.searching",
         &decodeNamed<S::ResponseWebSearchCallSearchingEvent>},
        {"response.web_search_call.completed",
         &decodeNamed<S::ResponseWebSearchCallCompletedEvent>}};
    return decoders;
}

// The case of the member of the schema union that is present, examined in
// member order; none for the lifecycle, output-item and reasoning-summary
// members, whose cases only the application's own records produce.
std::optional<Event> caseOfUnion(const S::ResponseStreamEvent& u) {
    std::optional<Event> event;
    // Does nothing once an event is found, so the order of the calls below is the order of
    // precedence. The member is copied, not moved, which leaves the union whole for the caller to
    // place in an UnknownEvent error.
    const auto take = [&event](const auto& member) {
        if (!event && member)
            event = wrap(*member);
    };
    take(u.value1);
    take(u.value2);
    take(u.value3);
    take(u.value4);
    take(u.value5);
    take(u.value6);
    take(u.value7);
    take(u.value8);
    take(u.value9);
    // value10 is skipped, as are value13 and value20 to value28 further down. When just one of
    // those is present, the result is empty.
    take(u.value11);
    take(u.value12);
    take(u.value14);
    take(u.value15);
    take(u.value16);
    take(u.value17);
    take(u.value18);
    take(u.value19);
    take(u.value29);
    take(u.value30);
    take(u.value31);
    take(u.value32);
    take(u.value33);
    take(u.value34);
    take(u.value35);
    take(u.value36);
    return event;
}

const KeyedCodec& keyedForm() {
    // Sixteen names in the variant's order; the first five are the lifecycle stages at index 0 to
    // 4, matching the emplace calls in lifecycle().
    static const auto codec = keyed<&Event::value>(
        "ResponseStreamEvent",
        {"created", "inProgress", "completed", "failed", "incomplete", "outputItem", "contentPart",
         "outputText", "audio", "audioTranscript", "codeInterpreterCall", "error", "fileSearchCall",
         "functionCallArguments", "refusal", "webSearchCall"});
    return codec;
}

QString errorCaseName(const ResponseStreamEventDecodingError& error) {
    // Reduces the error to its case name for the generic decoder's message, so the payload, such
    // as the unknown type's name, is not part of it.
    switch (error.value.index()) {
    case 0:
        return QStringLiteral("unknownEventType");
    case 1:
        return QStringLiteral("unknownEvent");
    default:
        return QStringLiteral("unexpectedParsingCase");
    }
}

} // namespace

// For streams that give the event name separately. The name alone chooses the decoder, so the data
// is parsed for a single record type, unlike the successive attempts of fromEventObject.
Result Event::fromNamedEvent(const QString& name, const QByteArray& data) {
    if (const auto stage = lifecycleStage(name))
        return decodeLifecycle(data, *stage);
    const auto& decoders = namedDecoders();
    const auto found = decoders.find(name);
    // A name in neither list gives UnknownEventType with that name, and the data is not parsed at
    // all.
    if (found == decoders.end())
        return failure({ResponseStreamEventDecodingError::UnknownEventType{name}});
    return found->second(data);
}

Result Event::fromEventObject(const QByteArray& data) {
    auto json = parseJson(data);
    // Text that is not valid JSON ends here, before an event type is tried.
    if (!json)
        return std::unexpected(Failure(std::move(json.error())));
    return fromEventObject(*json);
}

Result Event::fromEventObject(const Json& json) {
    // Each attempt reads the whole object afresh; the errors of the first
    // three are dropped.
    if (auto envelope = decodeJson<ResponseEvent>(json)) {
        // The envelope's "type" is free text, so a successful decode does not yet prove a
        // lifecycle event; the stage lookup decides. Otherwise the envelope is dropped and the
        // next attempt starts from the same JSON.
        if (const auto stage = lifecycleStage(envelope->type))
            return lifecycle(*stage, std::move(*envelope));
    }
    // Added and done events have the same keys, so the comparison with the expected type is what
    // separates them. Without it, a done event would be returned as added.
    if (auto added = decodeJson<ResponseOutputItemAddedEvent>(json);
        added && added->type == outputItemAdded)
        return wrap(std::move(*added));
    if (auto done = decodeJson<ResponseOutputItemDoneEvent>(json);
        done && done->type == outputItemDone)
        return wrap(std::move(*done));

    // The last attempt, and the one whose decoding error is reported. A lifecycle event with a bad
    // response thus yields the schema's error, or UnknownEvent if the schema accepts it, and not
    // the envelope's error.
    auto schema = decodeJson<S::ResponseStreamEvent>(json);
    if (!schema)
        return std::unexpected(Failure(std::move(schema.error())));
    // caseOfUnion skips these two members, so without this check they would end as UnknownEvent.
    // It has to stand before that lookup, because another present member would otherwise win.
    if (schema->value23 || schema->value24)
        return failure({ResponseStreamEventDecodingError::UnexpectedParsingCase{}});
    if (auto event = caseOfUnion(*schema))
        return std::move(*event);
    // The reasoning-summary events, and a lifecycle event whose response
    // only the schema accepts.
    return failure({ResponseStreamEventDecodingError::UnknownEvent{std::move(*schema)}});
}

const Codec& Event::wireCodec() {
    static const CustomCodec<Event> codec(
        "ResponseStreamEvent", Shape::Object,
        {[](Decoder& decoder, const Json& json, Event& event) {
             // Reads the flat event object with its "type", the same route as the public function.
             // The target event is assigned on success only and keeps its former value on failure.
             auto result = fromEventObject(json);
             if (result) {
                 event = std::move(*result);
                 return true;
             }
             // A DecodingError is passed on as it is. The other kind of failure has no counterpart
             // in the decoder, so it is recast below as a Custom error at the current coding path,
             // with the case name as its text.
             if (auto* error = std::get_if<DecodingError>(&result.error()))
                 return decoder.fail(std::move(*error));
             return decoder.fail(
                 {DecodingError::Kind::Custom,
                  decoder.codingPath(),
                  QStringLiteral("ResponseStreamEventDecodingError"),
                  {},
                  errorCaseName(std::get<ResponseStreamEventDecodingError>(result.error())),
                  {}});
         },
         [](Encoder& encoder, const Event& event, Json& json) {
             // Writing uses the keyed form, one key per nesting level: a text delta goes under
             // "outputText" and then "delta". That is a different shape from the flat object read
             // above, so output is not meant to be fed back in.
             return keyedForm().encode(encoder, &event, json);
         },
         [](const Event& a, const Event& b) { return keyedForm().equal(&a, &b); },
         [](Hasher& hasher, const Event& event) { keyedForm().hash(hasher, &event); }});
    return codec;
}

} // namespace quillmar::responses
