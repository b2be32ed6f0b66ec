#pragma once

// The records of the vendor's model endpoints: "GET /models" answers a
// ModelsResult, "GET /models/<model>" a ModelResult. Keys they do not name
// are ignored.

#include "llm/wire/WireValue.h"

namespace quillmar {

struct ModelQuery {
    QString model;
    QUILLMAR_WIRE_VALUE(ModelQuery)
};

// One model. Only "id" is required; "created" takes 0 when missing or null
// as the decoder's parsing options allow and is otherwise absent when
// unreadable; "object" and "owned_by" are absent on any failure.
struct ModelResult {
    QString id;
    std::optional<double> created;
    std::optional<QString> object;
    std::optional<QString> ownedBy;
    QUILLMAR_WIRE_VALUE(ModelResult)
};

// The list: a model that fails to read fails the whole list.
struct ModelsResult {
    std::vector<ModelResult> data;
    std::optional<QString> object;
    QUILLMAR_WIRE_VALUE(ModelsResult)
};

} // namespace quillmar
