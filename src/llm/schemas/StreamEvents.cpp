/*
 * Lays down the wire form of the lifecycle, error and output events. Every event but the nested
 * ErrorEvent has two functions: a free wireCodec overload that ties its type enum to one string,
 * and a static member wireCodec that ties its members to keys. The overloads are chosen by the
 * type of their unnamed parameter, and its value is not read. Several events share the same keys,
 * so the type string is what separates them. Each codec is a static, built on the first call and
 * shared by later ones.
 */
#include "llm/schemas/StreamEvents.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

// The overload sits in the namespace of the struct that encloses the enum. Argument-dependent
// lookup searches there, so an unqualified wireCodec call on the enum value can find it; in an
// unrelated namespace that lookup would fail.
const EnumCodec& wireCodec(ResponseCreatedEvent::_TypePayload) {
    // The string is given without an enumerator beside it, so its place in the list is the only
    // link to the enum: the first string goes with the first enumerator, here "response.created"
    // with response_created. A second enumerator would need its string in second place.
    static const auto codec =
        stringEnum<ResponseCreatedEvent::_TypePayload>("_TypePayload", {"response.created"});
    return codec;
}

const Codec& ResponseCreatedEvent::wireCodec() {
    // The C++ name and the wire key are joined only by these entries. Renaming _type or response
    // in the struct leaves the wire form as it is, while editing a quoted key changes it.
    static const RecordCodec codec("ResponseCreatedEvent",
                                   {field<&ResponseCreatedEvent::_type>("type"),
                                    field<&ResponseCreatedEvent::response>("response")});
    return codec;
}

const EnumCodec& wireCodec(ResponseInProgressEvent::_TypePayload) {
    // The enumerator is response_inProgress but the wire says "in_progress", so the string cannot
    // be worked out from the enumerator by swapping underscores for dots.
    static const auto codec =
        stringEnum<ResponseInProgressEvent::_TypePayload>("_TypePayload", {"response.in_progress"});
    return codec;
}

const Codec& ResponseInProgressEvent::wireCodec() {
    // Has the same two keys as ResponseCreatedEvent. If two lifecycle events were given the same
    // type string, one object would fit both, and the union could no longer set just one member.
    static const RecordCodec codec("ResponseInProgressEvent",
                                   {field<&ResponseInProgressEvent::_type>("type"),
                                    field<&ResponseInProgressEvent::response>("response")});
    return codec;
}

const EnumCodec& wireCodec(ResponseCompletedEvent::_TypePayload) {
    static const auto codec =
        stringEnum<ResponseCompletedEvent::_TypePayload>("_TypePayload", {"response.completed"});
    return codec;
}

const Codec& ResponseCompletedEvent::wireCodec() {
    static const RecordCodec codec("ResponseCompletedEvent",
                                   {field<&ResponseCompletedEvent::_type>("type"),
                                    field<&ResponseCompletedEvent::response>("response")});
    return codec;
}

const EnumCodec& wireCodec(ResponseFailedEvent::_TypePayload) {
    static const auto codec =
        stringEnum<ResponseFailedEvent::_TypePayload>("_TypePayload", {"response.failed"});
    return codec;
}

const Codec& ResponseFailedEvent::wireCodec() {
    // A failed response comes as a Response under "response", with no error keys at this level.
    // ResponseErrorEvent is the one that has "code" and "message" at the top.
    static const RecordCodec codec("ResponseFailedEvent",
                                   {field<&ResponseFailedEvent::_type>("type"),
                                    field<&ResponseFailedEvent::response>("response")});
    return codec;
}

const EnumCodec& wireCodec(ResponseIncompleteEvent::_TypePayload) {
    static const auto codec =
        stringEnum<ResponseIncompleteEvent::_TypePayload>("_TypePayload", {"response.incomplete"});
    return codec;
}

const Codec& ResponseIncompleteEvent::wireCodec() {
    static const RecordCodec codec("ResponseIncompleteEvent",
                                   {field<&ResponseIncompleteEvent::_type>("type"),
                                    field<&ResponseIncompleteEvent::response>("response")});
    return codec;
}

const Codec& ErrorEvent::wireCodec() {
    // Reached through the "error" key of ResponseErrorEvent. All three members are optional, so
    // readers must expect an object in which none of them is set.
    static const RecordCodec codec("ErrorEvent", {field<&ErrorEvent::code>("code"),
                                                  field<&ErrorEvent::message>("message"),
                                                  field<&ErrorEvent::param>("param")});
    return codec;
}

const EnumCodec& wireCodec(ResponseErrorEvent::_TypePayload) {
    static const auto codec =
        stringEnum<ResponseErrorEvent::_TypePayload>("_TypePayload", {"error"});
    return codec;
}

const Codec& ResponseErrorEvent::wireCodec() {
    // The same facts have keys at two depths. {"type":"error","message":"x"} puts x in message and
    // leaves error empty, while {"type":"error","error":{"message":"x"}} puts it in error->message
    // and leaves the outer message empty. Nothing here copies one to the other, so a reader has to
    // look in both places.
    static const RecordCodec codec(
        "ResponseErrorEvent",
        {field<&ResponseErrorEvent::_type>("type"), field<&ResponseErrorEvent::code>("code"),
         field<&ResponseErrorEvent::message>("message"), field<&ResponseErrorEvent::param>("param"),
         field<&ResponseErrorEvent::error>("error")});
    return codec;
}

const EnumCodec& wireCodec(ResponseOutputItemAddedEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseOutputItemAddedEvent::_TypePayload>(
        "_TypePayload", {"response.output_item.added"});
    return codec;
}

const Codec& ResponseOutputItemAddedEvent::wireCodec() {
    // The item's place in the output travels beside the item, under "output_index", so code that
    // keeps only the item loses its place.
    static const RecordCodec codec(
        "ResponseOutputItemAddedEvent",
        {field<&ResponseOutputItemAddedEvent::_type>("type"),
         field<&ResponseOutputItemAddedEvent::outputIndex>("output_index"),
         field<&ResponseOutputItemAddedEvent::item>("item")});
    return codec;
}

const EnumCodec& wireCodec(ResponseOutputItemDoneEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseOutputItemDoneEvent::_TypePayload>(
        "_TypePayload", {"response.output_item.done"});
    return codec;
}

const Codec& ResponseOutputItemDoneEvent::wireCodec() {
    // Has the same keys as the added event, so on the wire the end of the type string, ".added" or
    // ".done", is what tells the two apart.
    static const RecordCodec codec(
        "ResponseOutputItemDoneEvent",
        {field<&ResponseOutputItemDoneEvent::_type>("type"),
         field<&ResponseOutputItemDoneEvent::outputIndex>("output_index"),
         field<&ResponseOutputItemDoneEvent::item>("item")});
    return codec;
}

const EnumCodec& wireCodec(ResponseContentPartAddedEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseContentPartAddedEvent::_TypePayload>(
        "_TypePayload", {"response.content_part.added"});
    return codec;
}

const Codec& ResponseContentPartAddedEvent::wireCodec() {
    // A part is found by two numbers, the output item and then the content part within it. Both
    // members are qint64, so swapping their pointers here would still compile and would silently
    // mix up the positions.
    static const RecordCodec codec(
        "ResponseContentPartAddedEvent",
        {field<&ResponseContentPartAddedEvent::_type>("type"),
         field<&ResponseContentPartAddedEvent::itemId>("item_id"),
         field<&ResponseContentPartAddedEvent::outputIndex>("output_index"),
         field<&ResponseContentPartAddedEvent::contentIndex>("content_index"),
         field<&ResponseContentPartAddedEvent::part>("part")});
    return codec;
}

const EnumCodec& wireCodec(ResponseContentPartDoneEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseContentPartDoneEvent::_TypePayload>(
        "_TypePayload", {"response.content_part.done"});
    return codec;
}

const Codec& ResponseContentPartDoneEvent::wireCodec() {
    // The id and both indexes use the same keys as in the added event, which lets a reader pair
    // the end of a part with its start.
    static const RecordCodec codec(
        "ResponseContentPartDoneEvent",
        {field<&ResponseContentPartDoneEvent::_type>("type"),
         field<&ResponseContentPartDoneEvent::itemId>("item_id"),
         field<&ResponseContentPartDoneEvent::outputIndex>("output_index"),
         field<&ResponseContentPartDoneEvent::contentIndex>("content_index"),
         field<&ResponseContentPartDoneEvent::part>("part")});
    return codec;
}

const EnumCodec& wireCodec(ResponseTextDeltaEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseTextDeltaEvent::_TypePayload>(
        "_TypePayload", {"response.output_text.delta"});
    return codec;
}

const Codec& ResponseTextDeltaEvent::wireCodec() {
    // With "output_index" 0, "content_index" 1 and "delta" "Hel", the fragment is for part 1 of
    // item 0. The event has no running total, so joining the fragments is up to the reader.
    static const RecordCodec codec("ResponseTextDeltaEvent",
                                   {field<&ResponseTextDeltaEvent::_type>("type"),
                                    field<&ResponseTextDeltaEvent::itemId>("item_id"),
                                    field<&ResponseTextDeltaEvent::outputIndex>("output_index"),
                                    field<&ResponseTextDeltaEvent::contentIndex>("content_index"),
                                    field<&ResponseTextDeltaEvent::delta>("delta")});
    return codec;
}

const EnumCodec& wireCodec(ResponseTextAnnotationDeltaEvent::_TypePayload) {
    // The string ends in ".added" although the struct is named a delta. The string is what counts
    // on the wire, so it must not be changed to fit the name.
    static const auto codec = stringEnum<ResponseTextAnnotationDeltaEvent::_TypePayload>(
        "_TypePayload", {"response.output_text.annotation.added"});
    return codec;
}

const Codec& ResponseTextAnnotationDeltaEvent::wireCodec() {
    // A third index joins the two that locate the content part. All three have the same C++ type,
    // so the compiler does not notice if their keys are mixed up.
    static const RecordCodec codec(
        "ResponseTextAnnotationDeltaEvent",
        {field<&ResponseTextAnnotationDeltaEvent::_type>("type"),
         field<&ResponseTextAnnotationDeltaEvent::itemId>("item_id"),
         field<&ResponseTextAnnotationDeltaEvent::outputIndex>("output_index"),
         field<&ResponseTextAnnotationDeltaEvent::contentIndex>("content_index"),
         field<&ResponseTextAnnotationDeltaEvent::annotationIndex>("annotation_index"),
         field<&ResponseTextAnnotationDeltaEvent::annotation>("annotation")});
    return codec;
}

const EnumCodec& wireCodec(ResponseTextDoneEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseTextDoneEvent::_TypePayload>(
        "_TypePayload", {"response.output_text.done"});
    return codec;
}

const Codec& ResponseTextDoneEvent::wireCodec() {
    // Differs from the delta event in one key, "text" in place of "delta", so code that handles
    // both must read a different member for each.
    static const RecordCodec codec("ResponseTextDoneEvent",
                                   {field<&ResponseTextDoneEvent::_type>("type"),
                                    field<&ResponseTextDoneEvent::itemId>("item_id"),
                                    field<&ResponseTextDoneEvent::outputIndex>("output_index"),
                                    field<&ResponseTextDoneEvent::contentIndex>("content_index"),
                                    field<&ResponseTextDoneEvent::text>("text")});
    return codec;
}

const EnumCodec& wireCodec(ResponseRefusalDeltaEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseRefusalDeltaEvent::_TypePayload>(
        "_TypePayload", {"response.refusal.delta"});
    return codec;
}

const Codec& ResponseRefusalDeltaEvent::wireCodec() {
    // Key for key the same as ResponseTextDeltaEvent. Only the type string marks the fragment as a
    // refusal, so a handler that looked at "delta" alone would show refusals as ordinary answer
    // text.
    static const RecordCodec codec(
        "ResponseRefusalDeltaEvent",
        {field<&ResponseRefusalDeltaEvent::_type>("type"),
         field<&ResponseRefusalDeltaEvent::itemId>("item_id"),
         field<&ResponseRefusalDeltaEvent::outputIndex>("output_index"),
         field<&ResponseRefusalDeltaEvent::contentIndex>("content_index"),
         field<&ResponseRefusalDeltaEvent::delta>("delta")});
    return codec;
}

const EnumCodec& wireCodec(ResponseRefusalDoneEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseRefusalDoneEvent::_TypePayload>(
        "_TypePayload", {"response.refusal.done"});
    return codec;
}

const Codec& ResponseRefusalDoneEvent::wireCodec() {
    // The closing event puts its text under "refusal", not under "text" as the output text event
    // does.
    static const RecordCodec codec("ResponseRefusalDoneEvent",
                                   {field<&ResponseRefusalDoneEvent::_type>("type"),
                                    field<&ResponseRefusalDoneEvent::itemId>("item_id"),
                                    field<&ResponseRefusalDoneEvent::outputIndex>("output_index"),
                                    field<&ResponseRefusalDoneEvent::contentIndex>("content_index"),
                                    field<&ResponseRefusalDoneEvent::refusal>("refusal")});
    return codec;
}

const EnumCodec& wireCodec(ResponseFunctionCallArgumentsDeltaEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseFunctionCallArgumentsDeltaEvent::_TypePayload>(
        "_TypePayload", {"response.function_call_arguments.delta"});
    return codec;
}

const Codec& ResponseFunctionCallArgumentsDeltaEvent::wireCodec() {
    // These four keys all occur in ResponseTextDeltaEvent too, which adds "content_index". The
    // type string therefore has to keep argument fragments and text fragments apart.
    static const RecordCodec codec(
        "ResponseFunctionCallArgumentsDeltaEvent",
        {field<&ResponseFunctionCallArgumentsDeltaEvent::_type>("type"),
         field<&ResponseFunctionCallArgumentsDeltaEvent::itemId>("item_id"),
         field<&ResponseFunctionCallArgumentsDeltaEvent::outputIndex>("output_index"),
         field<&ResponseFunctionCallArgumentsDeltaEvent::delta>("delta")});
    return codec;
}

const EnumCodec& wireCodec(ResponseFunctionCallArgumentsDoneEvent::_TypePayload) {
    static const auto codec = stringEnum<ResponseFunctionCallArgumentsDoneEvent::_TypePayload>(
        "_TypePayload", {"response.function_call_arguments.done"});
    return codec;
}

const Codec& ResponseFunctionCallArgumentsDoneEvent::wireCodec() {
    // Here the last key is "arguments" instead of "delta"; the item id and output index are the
    // link back to the fragments.
    static const RecordCodec codec(
        "ResponseFunctionCallArgumentsDoneEvent",
        {field<&ResponseFunctionCallArgumentsDoneEvent::_type>("type"),
         field<&ResponseFunctionCallArgumentsDoneEvent::itemId>("item_id"),
         field<&ResponseFunctionCallArgumentsDoneEvent::outputIndex>("output_index"),
         field<&ResponseFunctionCallArgumentsDoneEvent::arguments>("arguments")});
    return codec;
}

} // namespace quillmar::Components::Schemas
