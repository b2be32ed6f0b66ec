/*
 * Parses a chat file strictly and turns each message worth searching into one text block. The
 * shape of the record is checked as a whole first; after that each message is judged alone, so one
 * with an unfit role, kind or content is dropped and the others stay.
 */
#include "sidebar/ChatTextBlocks.h"

#include "platform/core/StrictJson.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace quillmar::NoteContentSearch {

namespace {

using nlohmann::json;

bool isSearchedRole(const std::string& role) {
    return role == "user" || role == "system" || role == "assistant";
}

std::optional<TextBlock> chatMessageTextBlock(const json& message) {
    const auto role = message.find("role");
    if (role == message.end() || !role->is_string() || !isSearchedRole(role->get<std::string>())) {
        return std::nullopt;
    }
    // A missing or non-string kind excludes nothing; the string "tool" excludes the message even
    // under a searched role.
    const auto kind = message.find("kind");
    if (kind != message.end() && kind->is_string() && kind->get<std::string>() == "tool") {
        return std::nullopt;
    }
    const auto content = message.find("content");
    if (content == message.end() || !content->is_string()) {
        return std::nullopt;
    }
    const std::string& text = content->get_ref<const std::string&>();
    if (text.empty()) {
        return std::nullopt;
    }
    // The false is isFileText, which the scan hands on to textMatches.
    return TextBlock{QString::fromStdString(text), false};
}

} // namespace

std::vector<TextBlock> chatTextBlocks(QByteArrayView bytes) {
    const auto parsed = parseJsonStrictly(bytes);
    if (!parsed || !parsed->is_object()) {
        return {};
    }
    const json& record = *parsed;
    const auto messages = record.find("messages");
    // A single element that is no object rejects the whole record, while an empty array passes and
    // gives no blocks.
    if (messages == record.end() || !messages->is_array() ||
        !std::ranges::all_of(*messages, [](const json& message) { return message.is_object(); })) {
        return {};
    }
    std::vector<TextBlock> blocks;
    for (const json& message : *messages) {
        if (std::optional<TextBlock> block = chatMessageTextBlock(message)) {
            blocks.push_back(std::move(*block));
        }
    }
    return blocks;
}

} // namespace quillmar::NoteContentSearch
