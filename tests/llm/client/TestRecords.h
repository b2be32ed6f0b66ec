#pragma once

// Small wire records standing in for request and result types in the
// transport and decoding tests.

#include "llm/endpoints/MultipartFormData.h"
#include "llm/wire/WireValue.h"

namespace quillmar::test {

// A request body; a NaN in `temperature` makes it fail to encode.
struct SampleQuery {
    QString model;
    std::optional<bool> stream;
    std::optional<double> temperature;
    QUILLMAR_WIRE_VALUE(SampleQuery)
};

// A result with a lenient "object" member, like the vendors' results.
struct SampleChunk {
    QString id;
    QString object;
    std::optional<QString> content;
    QUILLMAR_WIRE_VALUE(SampleChunk)
};

// An upload query that writes itself as form data.
struct SampleUpload final : MultipartFormDataBodyEncodable {
    std::vector<MultipartFormDataEntry> entries;
    QByteArray encode(const QString& boundary) const override {
        return MultipartFormDataBodyBuilder(boundary, entries).buildBody();
    }
};

} // namespace quillmar::test
