#pragma once

// Content parts of Responses messages and the annotations of output text.

#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

// A text part of an input message.
struct InputTextContent {
    enum class _TypePayload { inputText };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::inputText;
    QString text;
    QUILLMAR_WIRE_VALUE(InputTextContent)
};

// An image part of an input message, by URL or by uploaded file.
struct InputImageContent {
    enum class _TypePayload { inputImage };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    struct ImageUrlPayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(ImageUrlPayload)
    };

    struct FileIdPayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(FileIdPayload)
    };

    enum class DetailPayload { low, high, _auto };
    QUILLMAR_WIRE_NESTED_ENUM(DetailPayload);

    _TypePayload _type = _TypePayload::inputImage;
    std::optional<ImageUrlPayload> imageUrl;
    std::optional<FileIdPayload> fileId;
    DetailPayload detail = DetailPayload::low;
    QUILLMAR_WIRE_VALUE(InputImageContent)
};

// A file part of an input message, by uploaded file or inline data.
struct InputFileContent {
    enum class _TypePayload { inputFile };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    struct FileIdPayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(FileIdPayload)
    };

    _TypePayload _type = _TypePayload::inputFile;
    std::optional<FileIdPayload> fileId;
    std::optional<QString> filename;
    std::optional<QString> fileData;
    QUILLMAR_WIRE_VALUE(InputFileContent)
};

// One part of an input message, told apart by trial decoding.
struct InputContent {
    std::variant<InputTextContent, InputImageContent, InputFileContent> value;
    QUILLMAR_WIRE_VALUE(InputContent)
};

struct FileCitationBody {
    enum class _TypePayload { fileCitation };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::fileCitation;
    QString fileId;
    qint64 index = 0;
    QUILLMAR_WIRE_VALUE(FileCitationBody)
};

struct UrlCitationBody {
    enum class _TypePayload { urlCitation };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::urlCitation;
    QString url;
    qint64 startIndex = 0;
    qint64 endIndex = 0;
    QString title;
    QUILLMAR_WIRE_VALUE(UrlCitationBody)
};

struct FilePath {
    enum class _TypePayload { filePath };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::filePath;
    QString fileId;
    qint64 index = 0;
    QUILLMAR_WIRE_VALUE(FilePath)
};

// A citation in output text, chosen by "type": the wire value or the schema name
// (which then fails the body's own tag).
struct Annotation {
    std::variant<FileCitationBody, UrlCitationBody, FilePath> value;
    QUILLMAR_WIRE_VALUE(Annotation)
};

struct OutputTextContent {
    enum class _TypePayload { outputText };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::outputText;
    QString text;
    std::vector<Annotation> annotations;
    QUILLMAR_WIRE_VALUE(OutputTextContent)
};

struct RefusalContent {
    enum class _TypePayload { refusal };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::refusal;
    QString refusal;
    QUILLMAR_WIRE_VALUE(RefusalContent)
};

// One part of an assistant's output message.
struct OutputContent {
    std::variant<OutputTextContent, RefusalContent> value;
    QUILLMAR_WIRE_VALUE(OutputContent)
};

} // namespace quillmar::Components::Schemas
