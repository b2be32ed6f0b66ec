#pragma once

#include "llm/endpoints/Base64Data.h"

namespace quillmar {

// The records of the image endpoints: generation (a JSON body), edits and
// variations (form data), and the one result of all three.

struct ImagesQuery {
    enum class ResponseFormat { url, b64_json };
    QUILLMAR_WIRE_NESTED_ENUM(ResponseFormat);
    enum class Style { natural, vivid };
    QUILLMAR_WIRE_NESTED_ENUM(Style);
    enum class Quality { standard, hd, high, medium, low };
    QUILLMAR_WIRE_NESTED_ENUM(Quality);
    // The raw values ("1792x1024", "auto") differ from the case names.
    enum class Size { _256, _512, _1024, _1792_1024, _1024_1792, _1536x1024, _1024x1536, auto_ };
    QUILLMAR_WIRE_NESTED_ENUM(Size);

    // The bytes of one input image. JSON form: {"png":{"_0":bytes}} or the
    // same under "jpeg".
    struct InputImage {
        std::variant<Base64Data, Base64Data> value;

        static InputImage png(QByteArray bytes) {
            return {std::variant<Base64Data, Base64Data>(std::in_place_index<0>, std::move(bytes))};
        }
        static InputImage jpeg(QByteArray bytes) {
            return {std::variant<Base64Data, Base64Data>(std::in_place_index<1>, std::move(bytes))};
        }
        bool isPng() const { return value.index() == 0; }
        const QByteArray& data() const;
        QString contentType() const;
        QUILLMAR_WIRE_VALUE(InputImage)
    };

    // Written in the key order "model", "prompt", "n", "size", "user",
    // "style", "response_format", "quality".
    std::optional<QString> model;
    QString prompt;
    std::optional<qint64> n;
    std::optional<Size> size;
    std::optional<QString> user;
    std::optional<Style> style;
    std::optional<ResponseFormat> responseFormat;
    std::optional<Quality> quality;
    QUILLMAR_WIRE_VALUE(ImagesQuery)
};

// An edit request. Its form data puts the text parts first and the images
// last: one image as "image" named "image.png" with "image/png" whatever its
// kind; several as "image[]" named "tmpfile<index>" with their own types.
struct ImageEditsQuery {
    std::vector<ImagesQuery::InputImage> images;
    std::optional<Base64Data> mask;
    QString prompt;
    std::optional<QString> model;
    std::optional<qint64> n;
    std::optional<ImagesQuery::ResponseFormat> responseFormat;
    std::optional<ImagesQuery::Quality> quality;
    std::optional<ImagesQuery::Size> size;
    std::optional<QString> user;

    QByteArray encode(const QString& boundary) const;
    QUILLMAR_WIRE_VALUE(ImageEditsQuery)
};

// A variation request; its size is free text.
struct ImageVariationsQuery {
    Base64Data image;
    std::optional<QString> model;
    std::optional<qint64> n;
    std::optional<ImagesQuery::ResponseFormat> responseFormat;
    std::optional<QString> size;
    std::optional<QString> user;

    QByteArray encode(const QString& boundary) const;
    QUILLMAR_WIRE_VALUE(ImageVariationsQuery)
};

struct ImagesResult {
    struct Image {
        std::optional<QString> b64Json;
        std::optional<QString> revisedPrompt;
        std::optional<QString> url;
        QUILLMAR_WIRE_VALUE(Image)
    };

    double created = 0;
    std::vector<Image> data;
    QUILLMAR_WIRE_VALUE(ImagesResult)
};

} // namespace quillmar
