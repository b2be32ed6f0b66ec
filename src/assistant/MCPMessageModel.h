#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

namespace quillmar {

// One tool call of a reply: what the model asked for and, once run, the
// tool's result. Shared by reference between a reply's pending calls and its
// tool history.
struct MCPMessageModel {
    QString id;
    QString name;
    // The arguments as JSON text.
    QString arguments = QStringLiteral("{}");
    // The tool's result as JSON text.
    QString content;
    bool called = false;
    // The answer text that came with the call.
    std::optional<QString> assistantContent;
    std::optional<QString> reasoningContent;
    // The Responses API function-call item and the reasoning items that came
    // before it, in their wire form.
    std::optional<QJsonObject> item;
    std::optional<QJsonArray> reasoningItems;

    friend bool operator==(const MCPMessageModel&, const MCPMessageModel&) = default;
};

using MCPMessagePointer = std::shared_ptr<MCPMessageModel>;

} // namespace quillmar
