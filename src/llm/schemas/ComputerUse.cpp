/*
 * Maps computer-use records to and from JSON by pairing struct members with wire keys and
 * enumerators with wire texts. A record's codec relies on those of its members' types, so reading
 * a computer call goes on to its safety checks and its action, where the variant's alternatives
 * are tried and the "type" tag settles which one fits. Each codec is a function-local static,
 * built once on first call even when threads race for it, and handed out by reference.
 */
#include "llm/schemas/ComputerUse.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

// An enumeration cannot have member functions, so its codec comes from a free overload chosen by
// the parameter's type; the argument's value is not used. The single text makes this a fixed tag,
// which keeps a Click from matching another action's object.
const EnumCodec& wireCodec(Click::_TypePayload) {
    static const auto codec = stringEnum<Click::_TypePayload>("_TypePayload", {"click"});
    return codec;
}

const EnumCodec& wireCodec(Click::ButtonPayload) {
    // Texts pair with enumerators by position, as nothing else links them: "wheel" is third, so it
    // stands for ButtonPayload::wheel, value 2. Adding or moving a button means changing both
    // lists alike, or clicks would silently change button.
    static const auto codec = stringEnum<Click::ButtonPayload>(
        "ButtonPayload", {"left", "right", "wheel", "back", "forward"});
    return codec;
}

const Codec& Click::wireCodec() {
    static const RecordCodec codec("Click",
                                   {field<&Click::_type>("type"), field<&Click::button>("button"),
                                    field<&Click::x>("x"), field<&Click::y>("y")});
    return codec;
}

const EnumCodec& wireCodec(DoubleClick::_TypePayload) {
    static const auto codec =
        stringEnum<DoubleClick::_TypePayload>("_TypePayload", {"double_click"});
    return codec;
}

const Codec& DoubleClick::wireCodec() {
    // These are the same keys as Move's, so only the tag tells the two apart.
    static const RecordCodec codec("DoubleClick",
                                   {field<&DoubleClick::_type>("type"), field<&DoubleClick::x>("x"),
                                    field<&DoubleClick::y>("y")});
    return codec;
}

const Codec& Coordinate::wireCodec() {
    static const RecordCodec codec("Coordinate",
                                   {field<&Coordinate::x>("x"), field<&Coordinate::y>("y")});
    return codec;
}

const EnumCodec& wireCodec(Drag::_TypePayload) {
    static const auto codec = stringEnum<Drag::_TypePayload>("_TypePayload", {"drag"});
    return codec;
}

const Codec& Drag::wireCodec() {
    // Each point goes through Coordinate's codec, giving for example {"type": "drag", "path":
    // [{"x": 1, "y": 2}, {"x": 5, "y": 2}]}.
    static const RecordCodec codec("Drag",
                                   {field<&Drag::_type>("type"), field<&Drag::path>("path")});
    return codec;
}

const EnumCodec& wireCodec(KeyPress::_TypePayload) {
    static const auto codec = stringEnum<KeyPress::_TypePayload>("_TypePayload", {"keypress"});
    return codec;
}

const Codec& KeyPress::wireCodec() {
    static const RecordCodec codec(
        "KeyPress", {field<&KeyPress::_type>("type"), field<&KeyPress::keys>("keys")});
    return codec;
}

const EnumCodec& wireCodec(Move::_TypePayload) {
    static const auto codec = stringEnum<Move::_TypePayload>("_TypePayload", {"move"});
    return codec;
}

const Codec& Move::wireCodec() {
    static const RecordCodec codec(
        "Move", {field<&Move::_type>("type"), field<&Move::x>("x"), field<&Move::y>("y")});
    return codec;
}

const EnumCodec& wireCodec(Screenshot::_TypePayload) {
    static const auto codec = stringEnum<Screenshot::_TypePayload>("_TypePayload", {"screenshot"});
    return codec;
}

const Codec& Screenshot::wireCodec() {
    // The tag is the sole key here, so it alone decides whether an object is a screenshot action.
    static const RecordCodec codec("Screenshot", {field<&Screenshot::_type>("type")});
    return codec;
}

const EnumCodec& wireCodec(Scroll::_TypePayload) {
    static const auto codec = stringEnum<Scroll::_TypePayload>("_TypePayload", {"scroll"});
    return codec;
}

const Codec& Scroll::wireCodec() {
    static const RecordCodec codec(
        "Scroll", {field<&Scroll::_type>("type"), field<&Scroll::x>("x"), field<&Scroll::y>("y"),
                   field<&Scroll::scrollX>("scroll_x"), field<&Scroll::scrollY>("scroll_y")});
    return codec;
}

const EnumCodec& wireCodec(_Type::_TypePayload) {
    static const auto codec = stringEnum<_Type::_TypePayload>("_TypePayload", {"type"});
    return codec;
}

const Codec& _Type::wireCodec() {
    // Typing "hi" is {"type": "type", "text": "hi"}: the first "type" is the key, the second the
    // tag's text.
    static const RecordCodec codec("_Type",
                                   {field<&_Type::_type>("type"), field<&_Type::text>("text")});
    return codec;
}

const EnumCodec& wireCodec(Wait::_TypePayload) {
    static const auto codec = stringEnum<Wait::_TypePayload>("_TypePayload", {"wait"});
    return codec;
}

const Codec& Wait::wireCodec() {
    static const RecordCodec codec("Wait", {field<&Wait::_type>("type")});
    return codec;
}

const Codec& ComputerAction::wireCodec() {
    // The alternatives and their order come from the variant itself, so a new action is added
    // there and needs a codec of its own. For {"type": "move", "x": 3, "y": 4}, Click,
    // DoubleClick, Drag and KeyPress refuse the tag, then Move takes it.
    static const auto codec = oneOf<&ComputerAction::value>("ComputerAction");
    return codec;
}

const EnumCodec& wireCodec(ComputerScreenshotImage::_TypePayload) {
    static const auto codec =
        stringEnum<ComputerScreenshotImage::_TypePayload>("_TypePayload", {"computer_screenshot"});
    return codec;
}

const Codec& ComputerScreenshotImage::wireCodec() {
    static const RecordCodec codec("ComputerScreenshotImage",
                                   {field<&ComputerScreenshotImage::_type>("type"),
                                    field<&ComputerScreenshotImage::imageUrl>("image_url"),
                                    field<&ComputerScreenshotImage::fileId>("file_id")});
    return codec;
}

const Codec& ComputerToolCallSafetyCheck::wireCodec() {
    static const RecordCodec codec("ComputerToolCallSafetyCheck",
                                   {field<&ComputerToolCallSafetyCheck::id>("id"),
                                    field<&ComputerToolCallSafetyCheck::code>("code"),
                                    field<&ComputerToolCallSafetyCheck::message>("message")});
    return codec;
}

const EnumCodec& wireCodec(ComputerToolCall::_TypePayload) {
    static const auto codec =
        stringEnum<ComputerToolCall::_TypePayload>("_TypePayload", {"computer_call"});
    return codec;
}

const EnumCodec& wireCodec(ComputerToolCall::StatusPayload) {
    // Position links text and enumerator here too. ComputerToolCallOutput lists the same three
    // texts for a separate type, so a status added here does not reach it.
    static const auto codec = stringEnum<ComputerToolCall::StatusPayload>(
        "StatusPayload", {"in_progress", "completed", "incomplete"});
    return codec;
}

const Codec& ComputerToolCall::wireCodec() {
    static const RecordCodec codec(
        "ComputerToolCall",
        {field<&ComputerToolCall::_type>("type"), field<&ComputerToolCall::id>("id"),
         field<&ComputerToolCall::callId>("call_id"), field<&ComputerToolCall::action>("action"),
         field<&ComputerToolCall::pendingSafetyChecks>("pending_safety_checks"),
         field<&ComputerToolCall::status>("status")});
    return codec;
}

const EnumCodec& wireCodec(ComputerToolCallOutput::_TypePayload) {
    static const auto codec =
        stringEnum<ComputerToolCallOutput::_TypePayload>("_TypePayload", {"computer_call_output"});
    return codec;
}

const EnumCodec& wireCodec(ComputerToolCallOutput::StatusPayload) {
    static const auto codec = stringEnum<ComputerToolCallOutput::StatusPayload>(
        "StatusPayload", {"in_progress", "completed", "incomplete"});
    return codec;
}

const Codec& ComputerToolCallOutput::wireCodec() {
    // Unlike in ComputerToolCall, id and status are optional members here, while call_id is
    // required and ties the output to the call it answers.
    static const RecordCodec codec(
        "ComputerToolCallOutput",
        {field<&ComputerToolCallOutput::_type>("type"), field<&ComputerToolCallOutput::id>("id"),
         field<&ComputerToolCallOutput::callId>("call_id"),
         field<&ComputerToolCallOutput::acknowledgedSafetyChecks>("acknowledged_safety_checks"),
         field<&ComputerToolCallOutput::output>("output"),
         field<&ComputerToolCallOutput::status>("status")});
    return codec;
}

const Codec& ComputerToolCallOutputResource::Value2Payload::wireCodec() {
    static const RecordCodec codec(
        "Value2Payload", {field<&ComputerToolCallOutputResource::Value2Payload::id>("id")});
    return codec;
}

const Codec& ComputerToolCallOutputResource::wireCodec() {
    // Merged members have no key of their own; their fields sit side by side in one object. An
    // "id" of "a1" therefore reaches both value1.id and value2.id, and as the second is not
    // optional, an object without an id fails to read even though value1 alone would take it.
    static const RecordCodec codec("ComputerToolCallOutputResource",
                                   {merged<&ComputerToolCallOutputResource::value1>(),
                                    merged<&ComputerToolCallOutputResource::value2>()});
    return codec;
}

} // namespace quillmar::Components::Schemas
