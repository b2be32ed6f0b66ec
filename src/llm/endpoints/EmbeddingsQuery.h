#pragma once

#include "llm/wire/WireValue.h"

namespace quillmar {

// The embeddings request. Its input is written as the bare value it holds
// but read back in the keyed form {"<case>": {"_0": value}}, so an encoded
// query does not decode again.
struct EmbeddingsQuery {
    struct Input {
        // string, stringList, intList, intMatrix
        std::variant<QString, std::vector<QString>, std::vector<qint64>,
                     std::vector<std::vector<qint64>>>
            value;
        QUILLMAR_WIRE_VALUE(Input)
    };
    enum class EncodingFormat { float_, base64 };
    QUILLMAR_WIRE_NESTED_ENUM(EncodingFormat);

    Input input;
    QString model;
    std::optional<EncodingFormat> encodingFormat;
    std::optional<QString> user;
    QUILLMAR_WIRE_VALUE(EmbeddingsQuery)
};

struct EmbeddingsResult {
    struct Embedding {
        QString object;
        std::vector<double> embedding;
        qint64 index = 0;
        QUILLMAR_WIRE_VALUE(Embedding)
    };
    struct Usage {
        qint64 promptTokens = 0;
        qint64 totalTokens = 0;
        QUILLMAR_WIRE_VALUE(Usage)
    };

    std::vector<Embedding> data;
    QString model;
    Usage usage;
    QString object;
    QUILLMAR_WIRE_VALUE(EmbeddingsResult)
};

} // namespace quillmar
