#pragma once

// What goes into the input list of a create-response request: the simple
// message most entries are, its content parts, and the input item union.

#include "llm/schemas/Items.h"

#include <QByteArray>

namespace quillmar::responses {

// An image part. Unlike the schema's image part its URL and file id are plain
// optional strings.
struct InputImage {
    enum class _TypePayload { inputImage };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class DetailPayload { high, low, _auto };
    QUILLMAR_WIRE_NESTED_ENUM(DetailPayload);

    _TypePayload _type = _TypePayload::inputImage;
    std::optional<QString> imageUrl;
    std::optional<QString> fileId;
    DetailPayload detail = DetailPayload::high;

    // An inline JPEG image: a "data:image/jpeg;base64," URL of the bytes,
    // which are not inspected.
    static InputImage fromJpeg(const QByteArray& jpeg, DetailPayload detail);

    QUILLMAR_WIRE_VALUE(InputImage)
};

struct InputContent {
    std::variant<Components::Schemas::InputTextContent, InputImage,
                 Components::Schemas::InputFileContent>
        value;
    QUILLMAR_WIRE_VALUE(InputContent)
};

// A message of the conversation; its "type" is free text ("message" when the
// chat builds it).
struct EasyInputMessage {
    using RolePayload = Components::Schemas::EasyInputMessage::RolePayload;

    // Plain text, or a list of content parts.
    struct ContentPayload {
        std::variant<QString, std::vector<InputContent>> value;
        QUILLMAR_WIRE_VALUE(ContentPayload)
    };

    RolePayload role = RolePayload::user;
    ContentPayload content;
    std::optional<QString> type;
    QUILLMAR_WIRE_VALUE(EasyInputMessage)
};

// One entry of the input list: a message, a full item (function calls, their
// outputs and reasoning items of earlier turns), or a reference to a stored
// item. Written as the held value's own object. Read by a "type" that names
// the case ("EasyInputMessage", "Item", "ItemReference" or their reference
// forms), so nothing this union writes reads back; no caller reads requests.
struct InputItem {
    std::variant<EasyInputMessage, Components::Schemas::Item,
                 Components::Schemas::ItemReferenceParam>
        value;
    QUILLMAR_WIRE_VALUE(InputItem)
};

} // namespace quillmar::responses
