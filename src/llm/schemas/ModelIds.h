#pragma once

// Model identifiers: any text, typed where it names a known model.

#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

// A model identifier: always its text, and the known identifier when it is one.
struct ModelIdsShared {
    enum class Value2Payload {
        gpt4_1,
        gpt4_1Mini,
        gpt4_1Nano,
        gpt4_120250414,
        gpt4_1Mini20250414,
        gpt4_1Nano20250414,
        o4Mini,
        o4Mini20250416,
        o3,
        o320250416,
        o3Mini,
        o3Mini20250131,
        o1,
        o120241217,
        o1Preview,
        o1Preview20240912,
        o1Mini,
        o1Mini20240912,
        gpt4o,
        gpt4o20241120,
        gpt4o20240806,
        gpt4o20240513,
        gpt4oAudioPreview,
        gpt4oAudioPreview20241001,
        gpt4oAudioPreview20241217,
        gpt4oMiniAudioPreview,
        gpt4oMiniAudioPreview20241217,
        gpt4oSearchPreview,
        gpt4oMiniSearchPreview,
        gpt4oSearchPreview20250311,
        gpt4oMiniSearchPreview20250311,
        chatgpt4oLatest,
        gpt4oMini,
        gpt4oMini20240718,
        gpt4Turbo,
        gpt4Turbo20240409,
        gpt40125Preview,
        gpt4TurboPreview,
        gpt41106Preview,
        gpt4VisionPreview,
        gpt4,
        gpt40314,
        gpt40613,
        gpt432k,
        gpt432k0314,
        gpt432k0613,
        gpt3_5Turbo,
        gpt3_5Turbo16k,
        gpt3_5Turbo0301,
        gpt3_5Turbo0613,
        gpt3_5Turbo1106,
        gpt3_5Turbo0125,
        gpt3_5Turbo16k0613
    };
    QUILLMAR_WIRE_NESTED_ENUM(Value2Payload);

    std::optional<QString> value1;
    std::optional<Value2Payload> value2;
    QUILLMAR_WIRE_VALUE(ModelIdsShared)
};

// A model identifier of the Responses API: the shared form, and the identifiers
// that only this API knows.
struct ModelIdsResponses {
    enum class Value2Payload {
        o1Pro,
        o1Pro20250319,
        computerUsePreview,
        computerUsePreview20250311
    };
    QUILLMAR_WIRE_NESTED_ENUM(Value2Payload);

    std::optional<ModelIdsShared> value1;
    std::optional<Value2Payload> value2;
    QUILLMAR_WIRE_VALUE(ModelIdsResponses)
};

} // namespace quillmar::Components::Schemas
