#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace quillmar::wire {

// One step from a document's root towards a value: a member key or an array
// position.
struct CodingKey {
    QString stringValue;
    std::optional<qsizetype> intValue;

    static CodingKey member(const QString& key) { return {key, std::nullopt}; }
    static CodingKey index(qsizetype position) {
        return {QStringLiteral("Index %1").arg(position), position};
    }
    bool operator==(const CodingKey&) const = default;
};

using CodingPath = std::vector<CodingKey>;

// "choices[0].message.tool_calls[1].type"; the root is the empty text.
QString codingPathText(const CodingPath& path);

} // namespace quillmar::wire
