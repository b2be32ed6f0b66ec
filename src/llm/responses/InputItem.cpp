/*
 * Builds the JSON forms of what goes into a request's input list, from image parts up to the input
 * item union. An item holds a message, the message holds text or a list of parts, and a part holds
 * text, an image or a file; each layer delegates to the codec of the next.
 */
#include "llm/responses/InputItem.h"

#include "llm/wire/Declare.h"

namespace quillmar::responses {

using namespace quillmar::wire;

const EnumCodec& wireCodec(InputImage::_TypePayload) {
    static const auto codec = stringEnum<InputImage::_TypePayload>("_TypePayload", {"input_image"});
    return codec;
}

const EnumCodec& wireCodec(InputImage::DetailPayload) {
    // Strings pair with enumerators by position; "auto" belongs to _auto, which has the underscore
    // because auto is a C++ keyword.
    static const auto codec =
        stringEnum<InputImage::DetailPayload>("DetailPayload", {"high", "low", "auto"});
    return codec;
}

InputImage InputImage::fromJpeg(const QByteArray& jpeg, DetailPayload detail) {
    // Uses the standard Base64 alphabet, not the URL variant: the bytes FF D8 FF become "/9j/"
    // after the prefix. _type keeps its default and fileId stays empty.
    return {.imageUrl = QStringLiteral("data:image/jpeg;base64,") +
                        QString::fromLatin1(jpeg.toBase64(QByteArray::Base64Encoding)),
            .detail = detail};
}

const Codec& InputImage::wireCodec() {
    static const RecordCodec codec("InputImage", {field<&InputImage::_type>("type"),
                                                  field<&InputImage::imageUrl>("image_url"),
                                                  field<&InputImage::fileId>("file_id"),
                                                  field<&InputImage::detail>("detail")});
    return codec;
}

const Codec& InputContent::wireCodec() {
    static const auto codec = oneOf<&InputContent::value>("InputContent");
    return codec;
}

const Codec& EasyInputMessage::ContentPayload::wireCodec() {
    static const auto codec = oneOf<&ContentPayload::value>("ContentPayload");
    return codec;
}

const Codec& EasyInputMessage::wireCodec() {
    static const RecordCodec codec("EasyInputMessage",
                                   {field<&EasyInputMessage::role>("role"),
                                    field<&EasyInputMessage::content>("content"),
                                    field<&EasyInputMessage::type>("type")});
    return codec;
}

const Codec& InputItem::wireCodec() {
    // Tag pairs stand in the variant's order, so reordering the alternatives means reordering this
    // list.
    static const auto codec = discriminated<&InputItem::value>(
        "InputItem", "type",
        {{"EasyInputMessage", "#/components/schemas/EasyInputMessage"},
         {"Item", "#/components/schemas/Item"},
         {"ItemReference", "#/components/schemas/ItemReference"}});
    return codec;
}

} // namespace quillmar::responses
