#pragma once

// The response object with its usage and errors, and a page of stored items.

#include "llm/schemas/ResponseProperties.h"
#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

// Why a response failed. The code is plain text; ResponseErrorCode lists the known ones.
struct ResponseError {
    QString code;
    QString message;
    QUILLMAR_WIRE_VALUE(ResponseError)
};

enum class ResponseErrorCode {
    serverError,
    rateLimitExceeded,
    invalidPrompt,
    vectorStoreTimeout,
    invalidImage,
    invalidImageFormat,
    invalidBase64Image,
    invalidImageUrl,
    imageTooLarge,
    imageTooSmall,
    imageParseError,
    imageContentPolicyViolation,
    invalidImageMode,
    imageFileTooLarge,
    unsupportedImageMediaType,
    emptyImageFile,
    failedToDownloadImage,
    imageFileNotFound,
    insufficientQuota
};
QUILLMAR_WIRE_ENUM(ResponseErrorCode);

// Token usage, stored as received: the total is not checked against its parts.
struct ResponseUsage {
    struct InputTokensDetailsPayload {
        qint64 cachedTokens = 0;
        QUILLMAR_WIRE_VALUE(InputTokensDetailsPayload)
    };

    struct OutputTokensDetailsPayload {
        qint64 reasoningTokens = 0;
        QUILLMAR_WIRE_VALUE(OutputTokensDetailsPayload)
    };

    qint64 inputTokens = 0;
    InputTokensDetailsPayload inputTokensDetails;
    qint64 outputTokens = 0;
    OutputTokensDetailsPayload outputTokensDetails;
    qint64 totalTokens = 0;
    QUILLMAR_WIRE_VALUE(ResponseUsage)
};

// A whole response as the vendor's schema describes it.
struct Response {
    struct Value3Payload {
        enum class ObjectPayload { response };
        QUILLMAR_WIRE_NESTED_ENUM(ObjectPayload);
        enum class StatusPayload { completed, failed, inProgress, incomplete };
        QUILLMAR_WIRE_NESTED_ENUM(StatusPayload);
        struct IncompleteDetailsPayload {
            enum class ReasonPayload { maxOutputTokens, contentFilter };
            QUILLMAR_WIRE_NESTED_ENUM(ReasonPayload);

            std::optional<ReasonPayload> reason;
            QUILLMAR_WIRE_VALUE(IncompleteDetailsPayload)
        };

        QString id;
        ObjectPayload object = ObjectPayload::response;
        std::optional<StatusPayload> status;
        double createdAt = 0;
        std::optional<ResponseError> error;
        std::optional<IncompleteDetailsPayload> incompleteDetails;
        std::vector<OutputItem> output;
        std::optional<QString> outputText;
        std::optional<ResponseUsage> usage;
        bool parallelToolCalls = false;
        QUILLMAR_WIRE_VALUE(Value3Payload)
    };

    ModelResponseProperties value1;
    ResponseProperties value2;
    Value3Payload value3;
    QUILLMAR_WIRE_VALUE(Response)
};

// The vendor's general error object; its "type" is free text.
struct _Error {
    std::optional<QString> code;
    QString message;
    std::optional<QString> param;
    QString _type;
    QUILLMAR_WIRE_VALUE(_Error)
};

// One page of stored items.
struct ResponseItemList {
    enum class ObjectPayload { list };
    QUILLMAR_WIRE_NESTED_ENUM(ObjectPayload);

    ObjectPayload object = ObjectPayload::list;
    std::vector<ItemResource> data;
    bool hasMore = false;
    QString firstId;
    QString lastId;
    QUILLMAR_WIRE_VALUE(ResponseItemList)
};

} // namespace quillmar::Components::Schemas
