#pragma once

#include "llm/chat/ChatCompletionMessageParam.h"
#include "llm/endpoints/AssistantsQuery.h"

namespace quillmar {

// The records of the thread and message endpoints. Decoding is strict; an
// error in one message or content part fails the whole listing.

// The body that adds a message to a thread.
struct MessageQuery {
    chat::Role role = chat::Role::user;
    QString content;
    std::optional<std::vector<QString>> fileIds;
    QUILLMAR_WIRE_VALUE(MessageQuery)
};

// The body that creates a thread; also the thread of a ThreadRunQuery.
struct ThreadsQuery {
    std::vector<ChatCompletionMessageParam> messages;
    QUILLMAR_WIRE_VALUE(ThreadsQuery)
};

// The body that creates a thread and runs an assistant on it.
struct ThreadRunQuery {
    QString assistantId;
    ThreadsQuery thread;
    std::optional<QString> model;
    std::optional<QString> instructions;
    std::optional<std::vector<AssistantsTool>> tools;
    QUILLMAR_WIRE_VALUE(ThreadRunQuery)
};

struct ThreadsResult {
    QString id;
    QUILLMAR_WIRE_VALUE(ThreadsResult)
};

struct ThreadAddMessageResult {
    QString id;
    QUILLMAR_WIRE_VALUE(ThreadAddMessageResult)
};

// One listing of a thread's messages.
struct ThreadsMessagesResult {
    struct ThreadsMessage {
        // One part of a message's content. The type does not decide which of
        // the two payloads is read: each is read when present.
        struct ThreadsMessageContent {
            enum class ContentType { text, imageFile };
            QUILLMAR_WIRE_NESTED_ENUM(ContentType);

            struct ThreadsMessageContentText {
                std::optional<QString> value;
                QUILLMAR_WIRE_VALUE(ThreadsMessageContentText)
            };
            struct ImageFileContentText {
                // Spelled so by the vendor's model; its key is "file_id".
                QString fildId;
                QUILLMAR_WIRE_VALUE(ImageFileContentText)
            };

            ContentType type = ContentType::text;
            std::optional<ThreadsMessageContentText> text;
            std::optional<ImageFileContentText> imageFile;
            QUILLMAR_WIRE_VALUE(ThreadsMessageContent)
        };

        QString id;
        chat::Role role = chat::Role::user;
        std::vector<ThreadsMessageContent> content;
        QUILLMAR_WIRE_VALUE(ThreadsMessage)
    };

    std::vector<ThreadsMessage> data;
    QUILLMAR_WIRE_VALUE(ThreadsMessagesResult)
};

} // namespace quillmar
