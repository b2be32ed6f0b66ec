/*
 * Defines how chat messages and the pieces inside them are turned into JSON, compared and hashed,
 * and offers factories that build them from raw bytes or loose values. Each codec is a
 * function-local static, built on first use and shared afterwards. A message is read by its
 * "role", which selects one variant alternative whose record codec then reads the same object
 * again; contents and parts are nested below that. Writing goes the other way, from the held
 * alternative straight to its object. The order of the variant alternatives, the case numbers in
 * the decoder and the string tables must stay in step.
 */
#include "llm/chat/ChatCompletionMessageParam.h"

#include "llm/chat/ReadKeyedCodec.h"
#include "llm/wire/CustomCodec.h"
#include "llm/wire/Declare.h"

#include <nlohmann/json.hpp>

namespace quillmar {

using namespace wire;
using Message = ChatCompletionMessageParam;

namespace {

// Base64 output is pure ASCII, so Latin-1 conversion loses nothing. Three bytes become four
// characters ("Man" gives "TWFu"), a lone "M" gives "TQ==", and empty input gives an empty string.
QString base64(const QByteArray& bytes) {
    // Standard alphabet with padding; toBase64 never breaks lines.
    return QString::fromLatin1(bytes.toBase64());
}

// What a part union reports when none of its records reads.
OneOfFailure partFailure() {
    // Shared by the assistant and the user part unions, so both report the same text although they
    // accept different part types.
    return {DecodingError::Kind::DataCorrupted,
            QStringLiteral("ContentPart could not be decoded into any known type"),
            {},
            false};
}

} // namespace

namespace chat {

// ---- Roles and part records

const EnumCodec& wireCodec(Role) {
    // The texts pair with the enumerators by position, so "tool", the fifth text, stands for
    // Role::tool. Reordering either list alone would change what goes on the wire.
    static const auto codec =
        stringEnum<Role>("Role", {"system", "developer", "user", "assistant", "tool"});
    return codec;
}

const Codec& ContentPartTextParam::wireCodec() {
    using R = ContentPartTextParam;
    static const RecordCodec codec("ContentPartTextParam",
                                   {field<&R::text>("text"), field<&R::type>("type")});
    return codec;
}

// The enumerator is auto_ because auto is a C++ keyword; the wire text has no underscore.
const EnumCodec& wireCodec(ContentPartImageParam::ImageURL::Detail) {
    static const auto codec =
        stringEnum<ContentPartImageParam::ImageURL::Detail>("Detail", {"auto", "low", "high"});
    return codec;
}

// The bytes FF D8 FF become "data:image/jpeg;base64,/9j/". Empty input yields the prefix alone,
// and an absent detail stays absent.
ContentPartImageParam::ImageURL
ContentPartImageParam::ImageURL::fromImageData(const QByteArray& jpeg,
                                               std::optional<Detail> detail) {
    return {QStringLiteral("data:image/jpeg;base64,") + base64(jpeg), detail};
}

const Codec& ContentPartImageParam::ImageURL::wireCodec() {
    using R = ImageURL;
    static const RecordCodec codec("ImageURL",
                                   {field<&R::url>("url"), field<&R::detail>("detail")});
    return codec;
}

const Codec& ContentPartImageParam::wireCodec() {
    using R = ContentPartImageParam;
    static const RecordCodec codec("ContentPartImageParam",
                                   {field<&R::imageUrl>("image_url"), field<&R::type>("type")});
    return codec;
}

const EnumCodec& wireCodec(ContentPartAudioParam::InputAudio::Format) {
    static const auto codec =
        stringEnum<ContentPartAudioParam::InputAudio::Format>("Format", {"wav", "mp3"});
    return codec;
}

// Unlike an image, the data carries no data URL prefix. The format comes from the caller and is
// not checked against the bytes.
ContentPartAudioParam::InputAudio
ContentPartAudioParam::InputAudio::fromAudioData(const QByteArray& audio, Format format) {
    return {base64(audio), format};
}

const Codec& ContentPartAudioParam::InputAudio::wireCodec() {
    using R = InputAudio;
    static const RecordCodec codec("InputAudio",
                                   {field<&R::data>("data"), field<&R::format>("format")});
    return codec;
}

const Codec& ContentPartAudioParam::wireCodec() {
    using R = ContentPartAudioParam;
    static const RecordCodec codec("ContentPartAudioParam",
                                   {field<&R::inputAudio>("input_audio"), field<&R::type>("type")});
    return codec;
}

// The initializers follow the member order: fileData, fileId, filename. The id stays absent
// because the bytes themselves are supplied; even empty bytes leave fileData present, holding an
// empty string.
ContentPartFileParam::File
ContentPartFileParam::File::fromFileData(const QByteArray& data, std::optional<QString> filename) {
    return {base64(data), std::nullopt, std::move(filename)};
}

const Codec& ContentPartFileParam::File::wireCodec() {
    using R = File;
    static const RecordCodec codec("File",
                                   {field<&R::fileData>("file_data"), field<&R::fileId>("file_id"),
                                    field<&R::filename>("filename")});
    return codec;
}

const Codec& ContentPartFileParam::wireCodec() {
    using R = ContentPartFileParam;
    static const RecordCodec codec("ContentPartFileParam",
                                   {field<&R::file>("file"), field<&R::type>("type")});
    return codec;
}

// ---- Contents

const Codec& TextContent::wireCodec() {
    // Reading and writing use different shapes: the keyed form is for reading, the bare form for
    // writing. A text is written as "hi" but read from an object under "textContent", so the
    // output is not meant to be read back here. The keys pair with the variant's alternatives by
    // position.
    static const auto keyedForm =
        keyed<&TextContent::value>("TextContent", {"textContent", "contentParts"});
    static const auto bareForm = oneOf<&TextContent::value>("TextContent");
    // Both forms are statics initialised before this codec, and statics are destroyed in reverse
    // order, so they outlive it.
    static const ReadKeyedCodec codec(keyedForm, bareForm);
    return codec;
}

const Codec& TextOrRefusalContent::ContentPart::wireCodec() {
    // Text is tried before refusal. {"type":"refusal","refusal":"no"} has no "text", so it falls
    // through to the second record.
    static const auto codec = oneOf<&ContentPart::value>("ContentPart", partFailure());
    return codec;
}

const Codec& TextOrRefusalContent::wireCodec() {
    static const auto keyedForm = keyed<&TextOrRefusalContent::value>(
        "TextOrRefusalContent", {"textContent", "contentParts"});
    // Its array elements go through ContentPart above, which is how a list can mix texts and
    // refusals.
    static const auto bareForm = oneOf<&TextOrRefusalContent::value>("TextOrRefusalContent");
    static const ReadKeyedCodec codec(keyedForm, bareForm);
    return codec;
}

const Codec& UserMessageParam::Content::ContentPart::wireCodec() {
    // The alternatives are tried in the order text, image, audio, file, and the first that reads
    // wins. An object holding both "text" and "image_url" is therefore taken as text, whatever its
    // "type" says; reordering the variant would change that.
    static const auto codec = oneOf<&ContentPart::value>("ContentPart", partFailure());
    return codec;
}

const Codec& UserMessageParam::Content::wireCodec() {
    // There is no keyed form here, so user content is read in the same bare shape in which it is
    // written, unlike the two contents above.
    static const auto codec =
        oneOf<&Content::value>("Content", {DecodingError::Kind::Custom,
                                           QStringLiteral("unableToDecodeNeitherOfPossibleTypes"),
                                           QStringLiteral("ContentDecodingError"), true});
    return codec;
}

// ---- Payloads

const Codec& SystemMessageParam::wireCodec() {
    using R = SystemMessageParam;
    // The role is listed as an ordinary field so that it gets written; on reading, decodePayload
    // puts the fixed value back afterwards.
    static const RecordCodec codec(
        "SystemMessageParam",
        {field<&R::content>("content"), field<&R::role>("role"), field<&R::name>("name")});
    return codec;
}

const Codec& DeveloperMessageParam::wireCodec() {
    using R = DeveloperMessageParam;
    static const RecordCodec codec(
        "DeveloperMessageParam",
        {field<&R::content>("content"), field<&R::role>("role"), field<&R::name>("name")});
    return codec;
}

const Codec& UserMessageParam::wireCodec() {
    using R = UserMessageParam;
    static const RecordCodec codec(
        "UserMessageParam",
        {field<&R::content>("content"), field<&R::role>("role"), field<&R::name>("name")});
    return codec;
}

const Codec& AssistantMessageParam::Audio::wireCodec() {
    static const RecordCodec codec("Audio", {field<&Audio::id>("id")});
    return codec;
}

// Inside the initializers, arguments means the parameter, which hides the member. A null or empty
// text becomes "{}", while a single space is kept as it is. The default constructor does not do
// this and leaves arguments empty.
AssistantMessageParam::ToolCallParam::FunctionCall::FunctionCall(QString arguments, QString name)
    : arguments(arguments.isEmpty() ? QStringLiteral("{}") : std::move(arguments))
    , name(std::move(name)) {}

const Codec& AssistantMessageParam::ToolCallParam::FunctionCall::wireCodec() {
    using R = FunctionCall;
    static const RecordCodec codec("FunctionCall",
                                   {field<&R::arguments>("arguments"), field<&R::name>("name")});
    return codec;
}

const Codec& AssistantMessageParam::ToolCallParam::wireCodec() {
    using R = ToolCallParam;
    // The type is an enum here, not free text as in the content parts, so an unknown tool type
    // fails the whole call.
    static const RecordCodec codec(
        "ToolCallParam",
        {field<&R::id>("id"), field<&R::function>("function"), field<&R::type>("type")});
    return codec;
}

const Codec& AssistantMessageParam::wireCodec() {
    using R = AssistantMessageParam;
    // Fields are bound by member pointer, so this order, with the name first, is independent of
    // the declaration order in the struct.
    static const RecordCodec codec("AssistantMessageParam",
                                   {field<&R::name>("name"), field<&R::role>("role"),
                                    field<&R::content>("content"),
                                    field<&R::reasoningContent>("reasoning_content"),
                                    field<&R::audio>("audio"), field<&R::toolCalls>("tool_calls")});
    return codec;
}

const Codec& ToolMessageParam::wireCodec() {
    using R = ToolMessageParam;
    static const RecordCodec codec("ToolMessageParam",
                                   {field<&R::content>("content"), field<&R::role>("role"),
                                    field<&R::toolCallId>("tool_call_id")});
    return codec;
}

} // namespace chat

// ---- The message

namespace {

// Decodes the payload of alternative I and then fixes its role by its kind.
template <size_t I> bool decodePayload(Decoder& decoder, const Json& json, Message& message) {
    // emplace discards what the message held and default-constructs the payload, whose initializer
    // sets the role that belongs to alternative I. If decoding then fails, the message is left
    // holding this partly filled payload.
    auto& payload = message.value.emplace<I>();
    const Message::Role role = payload.role;
    if (!decodeValue(decoder, json, payload))
        return false;
    // Keeps the role in agreement with the variant index, which role() relies on.
    payload.role = role;
    return true;
}

} // namespace

const Codec& Message::wireCodec() {
    static const CustomCodec<Message> codec(
        "ChatCompletionMessageParam", Shape::Object,
        {[](Decoder& decoder, const Json& json, Message& message) {
             // On a non-object, find would simply return end(), and an array or string would be
             // reported as a missing key instead of a wrong type.
             if (!json.is_object())
                 return decoder.typeMismatch(QStringLiteral("ChatCompletionMessageParam"), json);
             const auto found = json.find("role");
             if (found == json.end())
                 return decoder.keyNotFound("role");
             Role role = Role::system;
             {
                 // The scope lasts only for this block, so the payload is decoded after "role" has
                 // been left again.
                 auto scope = decoder.enterKey("role");
                 if (!decodeValue(decoder, *found, role))
                     return false;
             }
             // The template arguments are indexes into Message::value: "user" leads to index 2,
             // UserMessageParam. A new or moved alternative needs its number changed here too.
             switch (role) {
             case Role::system:
                 return decodePayload<0>(decoder, json, message);
             case Role::developer:
                 return decodePayload<1>(decoder, json, message);
             case Role::user:
                 return decodePayload<2>(decoder, json, message);
             case Role::assistant:
                 return decodePayload<3>(decoder, json, message);
             case Role::tool:
                 return decodePayload<4>(decoder, json, message);
             }
             return false;
         },
         [](Encoder& encoder, const Message& message, Json& json) {
             // The payload is written without any wrapper or index; its "role" field is what
             // identifies the kind.
             return std::visit(
                 [&](const auto& payload) { return encodeValue(encoder, payload, json); },
                 message.value);
         },
         [](const Message& a, const Message& b) {
             // Must come before the visit: std::get<P> below throws when b holds another
             // alternative.
             if (a.value.index() != b.value.index())
                 return false;
             return std::visit(
                 [&](const auto& payload) {
                     using P = std::decay_t<decltype(payload)>;
                     return equalValue(payload, std::get<P>(b.value));
                 },
                 a.value);
         },
         [](Hasher& hasher, const Message& message) {
             // Mixing in the index separates kinds with alike contents, such as a system and a
             // developer message, and still gives equal messages equal hashes.
             hasher.combine(message.value.index());
             std::visit([&](const auto& payload) { hashValue(hasher, payload); }, message.value);
         }});
    return codec;
}

std::optional<Message>
Message::make(Role role, std::optional<QString> text, std::optional<QString> name,
              std::optional<QString> reasoningContent,
              std::optional<std::vector<AssistantMessageParam::ToolCallParam>> toolCalls,
              std::optional<QString> toolCallId) {
    // Makes every *text below valid. An assistant message may lack text, for instance when it only
    // carries tool calls. An empty string counts as text.
    if (role != Role::assistant && !text)
        return std::nullopt;
    switch (role) {
    case Role::system:
        // The text fills the string alternative of the content; no role handled here ever gets a
        // list of parts.
        return Message{SystemMessageParam{{*text}, Role::system, std::move(name)}};
    case Role::developer:
        return Message{DeveloperMessageParam{{*text}, Role::developer, std::move(name)}};
    case Role::user:
        return Message{UserMessageParam{{*text}, Role::user, std::move(name)}};
    case Role::tool:
        // Only presence is tested, so an empty id is accepted.
        if (!toolCallId)
            return std::nullopt;
        return Message{ToolMessageParam{{*text}, Role::tool, *toolCallId}};
    case Role::assistant: {
        // Default construction sets the role and leaves audio absent; the assignments below fill
        // the rest.
        AssistantMessageParam assistant;
        if (text)
            assistant.content = TextOrRefusalContent{*text};
        assistant.name = std::move(name);
        assistant.reasoningContent = std::move(reasoningContent);
        assistant.toolCalls = std::move(toolCalls);
        return Message{std::move(assistant)};
    }
    }
    return std::nullopt;
}

// Reads the payload's own field, not the variant index, so a role changed directly in a payload
// shows up here.
Message::Role Message::role() const {
    return std::visit([](const auto& payload) { return payload.role; }, value);
}

std::optional<QString> Message::name() const {
    return std::visit(
        [](const auto& payload) -> std::optional<QString> {
            // Decided at compile time for each payload type: ToolMessageParam has no name member
            // and takes the else branch. The explicit return type lets both branches return the
            // same optional.
            if constexpr (requires { payload.name; })
                return payload.name;
            else
                return std::nullopt;
        },
        value);
}

std::optional<QString> Message::toolCallId() const {
    if (const auto* tool = std::get_if<ToolMessageParam>(&value))
        return tool->toolCallId;
    return std::nullopt;
}

std::optional<std::vector<Message::AssistantMessageParam::ToolCallParam>>
Message::toolCalls() const {
    // Returns a copy. An absent list stays absent, and a present but empty list stays present.
    if (const auto* assistant = std::get_if<AssistantMessageParam>(&value))
        return assistant->toolCalls;
    return std::nullopt;
}

} // namespace quillmar
