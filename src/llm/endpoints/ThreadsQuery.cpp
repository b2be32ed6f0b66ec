/*
 * Maps the thread and message records to their JSON keys. Each wireCodec builds its codec in a
 * function-local static on the first call and afterwards returns the same object, so callers may
 * keep the reference. The records link up through their field types: a listing leads from "data"
 * to its messages, from there to the content parts, and from a part to its text or image payload.
 */
#include "llm/endpoints/ThreadsQuery.h"

#include "llm/wire/Declare.h"

namespace quillmar {

using namespace wire;

const Codec& MessageQuery::wireCodec() {
    using R = MessageQuery;
    static const RecordCodec codec(
        "MessageQuery",
        {field<&R::role>("role"), field<&R::content>("content"), field<&R::fileIds>("file_ids")});
    return codec;
}

const Codec& ThreadsQuery::wireCodec() {
    static const RecordCodec codec("ThreadsQuery", {field<&ThreadsQuery::messages>("messages")});
    return codec;
}

const Codec& ThreadRunQuery::wireCodec() {
    using R = ThreadRunQuery;
    // "thread" is itself a ThreadsQuery, so its messages sit one level down: {"assistant_id": "a",
    // "thread": {"messages": []}}.
    static const RecordCodec codec(
        "ThreadRunQuery", {field<&R::assistantId>("assistant_id"), field<&R::thread>("thread"),
                           field<&R::model>("model"), field<&R::instructions>("instructions"),
                           field<&R::tools>("tools")});
    return codec;
}

const Codec& ThreadsResult::wireCodec() {
    static const RecordCodec codec("ThreadsResult", {field<&ThreadsResult::id>("id")});
    return codec;
}

const Codec& ThreadAddMessageResult::wireCodec() {
    static const RecordCodec codec("ThreadAddMessageResult",
                                   {field<&ThreadAddMessageResult::id>("id")});
    return codec;
}

using Message = ThreadsMessagesResult::ThreadsMessage;
using Content = Message::ThreadsMessageContent;

// The unnamed parameter just selects this overload by its enum type. The strings pair with the
// enumerators by position, "text" with text and "image_file" with imageFile, so a new enumerator
// needs its string at the same place.
const EnumCodec& wireCodec(Content::ContentType) {
    static const auto codec =
        stringEnum<Content::ContentType>("ContentType", {"text", "image_file"});
    return codec;
}

const Codec& Content::ThreadsMessageContentText::wireCodec() {
    static const RecordCodec codec("ThreadsMessageContentText",
                                   {field<&ThreadsMessageContentText::value>("value")});
    return codec;
}

const Codec& Content::ImageFileContentText::wireCodec() {
    static const RecordCodec codec("ImageFileContentText",
                                   {field<&ImageFileContentText::fildId>("file_id")});
    return codec;
}

const Codec& Content::wireCodec() {
    // Both payloads are optional fields beside the type: {"type": "text", "text": {"value": "Hi"}}
    // fills text and leaves imageFile empty.
    static const RecordCodec codec("ThreadsMessageContent",
                                   {field<&Content::type>("type"), field<&Content::text>("text"),
                                    field<&Content::imageFile>("image_file")});
    return codec;
}

// A message reads "id", "content", then "role", so that with several bad keys
// the error names the first in that order; it writes the same order.
const Codec& Message::wireCodec() {
    static const RecordCodec codec("ThreadsMessage",
                                   {field<&Message::id>("id"), field<&Message::content>("content"),
                                    field<&Message::role>("role")});
    return codec;
}

const Codec& ThreadsMessagesResult::wireCodec() {
    static const RecordCodec codec("ThreadsMessagesResult",
                                   {field<&ThreadsMessagesResult::data>("data")});
    return codec;
}

} // namespace quillmar
