/*
 * Declares the records for tool outputs and item references that the codecs fill and write out.
 * Strict parts use plain types and enums; lenient parts use payload structs with two optionals,
 * value1 for the expected type and value2 for any JSON value. A reader checks value1 first and
 * falls back to value2. Default member values give a new tool output its tag, while an item
 * reference starts without one.
 */
#pragma once

// Input items that answer or point back at earlier output: tool outputs and item
// references.

#include "llm/schemas/ComputerUse.h"
#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

// The result of a function call, sent as an input item of the next request.
struct FunctionCallOutputItemParam {
    struct IdPayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(IdPayload)
    };

    enum class _TypePayload { functionCallOutput };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    struct StatusPayload {
        // The order matters, because the codec matches these to its wire strings by position.
        enum class Value1Payload { inProgress, completed, incomplete };
        QUILLMAR_WIRE_NESTED_ENUM(Value1Payload);

        std::optional<Value1Payload> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(StatusPayload)
    };

    // The item's own id, distinct from callId, which names the call being answered.
    std::optional<IdPayload> id;
    QString callId;
    _TypePayload _type = _TypePayload::functionCallOutput;
    QString output;
    std::optional<StatusPayload> status;
    QUILLMAR_WIRE_VALUE(FunctionCallOutputItemParam)
};

// One safety check of a computer call; code and message may be missing, the id may not be left out
// of the struct.
struct ComputerCallSafetyCheckParam {
    struct CodePayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(CodePayload)
    };

    struct MessagePayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(MessagePayload)
    };

    QString id;
    std::optional<CodePayload> code;
    std::optional<MessagePayload> message;
    QUILLMAR_WIRE_VALUE(ComputerCallSafetyCheckParam)
};

// The result of a computer call: a screenshot record where a function call has text, with room for
// acknowledged safety checks.
struct ComputerCallOutputItemParam {
    struct IdPayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(IdPayload)
    };

    enum class _TypePayload { computerCallOutput };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    struct AcknowledgedSafetyChecksPayload {
        // Empty when the value isn't a list of checks. An empty list is different: the optional is
        // set and the vector has no elements.
        std::optional<std::vector<ComputerCallSafetyCheckParam>> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(AcknowledgedSafetyChecksPayload)
    };

    struct StatusPayload {
        enum class Value1Payload { inProgress, completed, incomplete };
        QUILLMAR_WIRE_NESTED_ENUM(Value1Payload);

        std::optional<Value1Payload> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(StatusPayload)
    };

    std::optional<IdPayload> id;
    QString callId;
    _TypePayload _type = _TypePayload::computerCallOutput;
    ComputerScreenshotImage output;
    std::optional<AcknowledgedSafetyChecksPayload> acknowledgedSafetyChecks;
    std::optional<StatusPayload> status;
    QUILLMAR_WIRE_VALUE(ComputerCallOutputItemParam)
};

// A reference to an earlier item by its id. Its "type" is optional and takes any
// value.
struct ItemReferenceParam {
    struct _TypePayload {
        enum class Value1Payload { itemReference };
        QUILLMAR_WIRE_NESTED_ENUM(Value1Payload);

        std::optional<Value1Payload> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(_TypePayload)
    };

    // Empty in a new reference, unlike the preset tags above, so a sender that wants the tag has
    // to set it.
    std::optional<_TypePayload> _type;
    QString id;
    QUILLMAR_WIRE_VALUE(ItemReferenceParam)
};

} // namespace quillmar::Components::Schemas
