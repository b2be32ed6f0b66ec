#pragma once

#include "llm/chat/ChatCompletionToolParam.h"
#include "llm/schemas/ContentParts.h"

#include <QByteArray>

namespace quillmar {

// The parts of a chat message, named in code as members of
// ChatCompletionMessageParam (ChatCompletionMessageParam::UserMessageParam).
namespace chat {

// The author of a message; also the role of a streamed answer.
enum class Role { system, developer, user, assistant, tool };
QUILLMAR_WIRE_ENUM(Role);

// ---- Content parts. Their "type" is free text, stored and written
// unchanged; the defaults are the vendor's names.

struct ContentPartTextParam {
    QString text;
    QString type = QStringLiteral("text");
    QUILLMAR_WIRE_VALUE(ContentPartTextParam)
};

struct ContentPartImageParam {
    struct ImageURL {
        enum class Detail { auto_, low, high };
        QUILLMAR_WIRE_NESTED_ENUM(Detail);

        // A web address or a data URL.
        QString url;
        std::optional<Detail> detail;

        // A data URL of the bytes; it names JPEG whatever the bytes are.
        static ImageURL fromImageData(const QByteArray& jpeg,
                                      std::optional<Detail> detail = std::nullopt);
        QUILLMAR_WIRE_VALUE(ImageURL)
    };

    ImageURL imageUrl;
    QString type = QStringLiteral("image_url");
    QUILLMAR_WIRE_VALUE(ContentPartImageParam)
};

struct ContentPartAudioParam {
    struct InputAudio {
        enum class Format { wav, mp3 };
        QUILLMAR_WIRE_NESTED_ENUM(Format);

        // The audio bytes in Base64.
        QString data;
        Format format = Format::wav;

        static InputAudio fromAudioData(const QByteArray& audio, Format format);
        QUILLMAR_WIRE_VALUE(InputAudio)
    };

    InputAudio inputAudio;
    QString type = QStringLiteral("input_audio");
    QUILLMAR_WIRE_VALUE(ContentPartAudioParam)
};

struct ContentPartFileParam {
    // A file given by its bytes (in Base64) or by the id of an upload.
    struct File {
        std::optional<QString> fileData;
        std::optional<QString> fileId;
        std::optional<QString> filename;

        static File fromFileData(const QByteArray& data,
                                 std::optional<QString> filename = std::nullopt);
        QUILLMAR_WIRE_VALUE(File)
    };

    File file;
    QString type = QStringLiteral("file");
    QUILLMAR_WIRE_VALUE(ContentPartFileParam)
};

// An assistant's refusal: {"type":"refusal","refusal":text}, the refusal
// content part of the Responses records.
using RefusalContent = Components::Schemas::RefusalContent;

// ---- Contents: one text (a bare JSON string) or a list of parts (an array).

// The content of system, developer and tool messages.
struct TextContent {
    std::variant<QString, std::vector<ContentPartTextParam>> value;
    QUILLMAR_WIRE_VALUE(TextContent)
};

// The content of assistant messages.
struct TextOrRefusalContent {
    struct ContentPart {
        std::variant<ContentPartTextParam, RefusalContent> value;
        QUILLMAR_WIRE_VALUE(ContentPart)
    };

    std::variant<QString, std::vector<ContentPart>> value;
    QUILLMAR_WIRE_VALUE(TextOrRefusalContent)
};

// ---- The five payloads. Each fixes its `role`; decoding never takes it
// from the input.

struct SystemMessageParam {
    TextContent content;
    Role role = Role::system;
    std::optional<QString> name;
    QUILLMAR_WIRE_VALUE(SystemMessageParam)
};

struct DeveloperMessageParam {
    TextContent content;
    Role role = Role::developer;
    std::optional<QString> name;
    QUILLMAR_WIRE_VALUE(DeveloperMessageParam)
};

struct UserMessageParam {
    // One text, or a list of text, image, audio and file parts. Reading
    // tries a string, then an array of parts; when both fail the error is
    // ContentDecodingError (custom, "unableToDecodeNeitherOfPossibleTypes")
    // with the two errors in that order.
    struct Content {
        // A part is told apart by trial in case order; its "type" is not
        // looked at.
        struct ContentPart {
            std::variant<ContentPartTextParam, ContentPartImageParam, ContentPartAudioParam,
                         ContentPartFileParam>
                value;
            QUILLMAR_WIRE_VALUE(ContentPart)
        };

        std::variant<QString, std::vector<ContentPart>> value;
        QUILLMAR_WIRE_VALUE(Content)
    };

    Content content;
    Role role = Role::user;
    std::optional<QString> name;
    QUILLMAR_WIRE_VALUE(UserMessageParam)
};

struct AssistantMessageParam {
    // A reference to an earlier audio answer.
    struct Audio {
        QString id;
        QUILLMAR_WIRE_VALUE(Audio)
    };

    struct ToolCallParam {
        struct FunctionCall {
            // The arguments as JSON text, never parsed.
            QString arguments;
            QString name;

            FunctionCall() = default;
            // An empty arguments text becomes "{}".
            FunctionCall(QString arguments, QString name);
            QUILLMAR_WIRE_VALUE(FunctionCall)
        };

        QString id;
        FunctionCall function;
        ChatCompletionToolParam::ToolsType type = ChatCompletionToolParam::ToolsType::function;
        QUILLMAR_WIRE_VALUE(ToolCallParam)
    };

    Role role = Role::assistant;
    std::optional<TextOrRefusalContent> content;
    std::optional<QString> reasoningContent;
    std::optional<Audio> audio;
    std::optional<QString> name;
    std::optional<std::vector<ToolCallParam>> toolCalls;
    QUILLMAR_WIRE_VALUE(AssistantMessageParam)
};

struct ToolMessageParam {
    TextContent content;
    Role role = Role::tool;
    QString toolCallId;
    QUILLMAR_WIRE_VALUE(ToolMessageParam)
};

} // namespace chat

// One message of a chat completion request: a system, developer, user,
// assistant or tool message. Written as its payload's object alone, whose
// "role" tells the kinds apart; read by that "role" first.
struct ChatCompletionMessageParam {
    using Role = chat::Role;
    using ContentPartTextParam = chat::ContentPartTextParam;
    using ContentPartImageParam = chat::ContentPartImageParam;
    using ContentPartAudioParam = chat::ContentPartAudioParam;
    using ContentPartFileParam = chat::ContentPartFileParam;
    using RefusalContent = chat::RefusalContent;
    using TextContent = chat::TextContent;
    using TextOrRefusalContent = chat::TextOrRefusalContent;
    using SystemMessageParam = chat::SystemMessageParam;
    using DeveloperMessageParam = chat::DeveloperMessageParam;
    using UserMessageParam = chat::UserMessageParam;
    using AssistantMessageParam = chat::AssistantMessageParam;
    using ToolMessageParam = chat::ToolMessageParam;

    std::variant<SystemMessageParam, DeveloperMessageParam, UserMessageParam, AssistantMessageParam,
                 ToolMessageParam>
        value;

    // A message from loose parts: none for a system, developer, user or tool
    // role without text, or a tool role without a tool-call id. A tool
    // message drops the name; an assistant message takes everything but audio.
    static std::optional<ChatCompletionMessageParam>
    make(Role role, std::optional<QString> text = std::nullopt,
         std::optional<QString> name = std::nullopt,
         std::optional<QString> reasoningContent = std::nullopt,
         std::optional<std::vector<AssistantMessageParam::ToolCallParam>> toolCalls = std::nullopt,
         std::optional<QString> toolCallId = std::nullopt);

    Role role() const;
    // Absent for a tool message.
    std::optional<QString> name() const;
    // Present only for a tool message.
    std::optional<QString> toolCallId() const;
    // Present only for an assistant message that made tool calls.
    std::optional<std::vector<AssistantMessageParam::ToolCallParam>> toolCalls() const;

    QUILLMAR_WIRE_VALUE(ChatCompletionMessageParam)
};

} // namespace quillmar
