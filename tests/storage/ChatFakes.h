#pragma once

#include "storage/ChatDocument.h"
#include "storage/ChatDocumentCodec.h"
#include "storage/FileModel.h"
#include "storage/SecretContentAccess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

namespace quillmar::test {

// A chat document that keeps its record as JSON and remembers the moves it
// was told about.
class FakeChat : public ChatDocument {
public:
    explicit FakeChat(nlohmann::json record = nlohmann::json::object())
        : record_(std::move(record)) {}

    nlohmann::json record() const override { return record_; }
    void relocateBoundFiles(const QUrl& from, const QUrl& to) override {
        moves.append({from, to});
        if (events) {
            events->append(QStringLiteral("chat"));
        }
        // As a chat moves the models of the pane that shows it.
        if (const auto file = boundFile.lock(); file && fileUrl()) {
            file->setUrl(*fileUrl());
        }
    }

    nlohmann::json record_;
    QList<std::pair<QUrl, QUrl>> moves;
    // The file model the chat is bound to, when set.
    std::weak_ptr<FileModel> boundFile;
    // Where the calls of several fakes are recorded in order, when set.
    QStringList* events = nullptr;
};

// Decodes an object with every chat-record key as a chat, like the real
// codec's strict decoding; anything else fails.
class FakeChatCodec : public ChatDocumentCodec {
public:
    std::shared_ptr<ChatDocument> makeEmptyChat() const override {
        return std::make_shared<FakeChat>();
    }
    std::expected<std::shared_ptr<ChatDocument>, QString>
    decodeChat(QByteArrayView json) const override {
        const auto parsed = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
        if (!parsed.is_object()) {
            return std::unexpected(QStringLiteral("not JSON"));
        }
        for (const auto key :
             {chatRecordKeys::createdAt, chatRecordKeys::vendor, chatRecordKeys::model,
              chatRecordKeys::searchMode, chatRecordKeys::codexReasoningEffort,
              chatRecordKeys::codexServiceTier, chatRecordKeys::messages}) {
            if (!parsed.contains(std::string(key.data(), size_t(key.size())))) {
                return std::unexpected(QStringLiteral("missing key"));
            }
        }
        return std::make_shared<FakeChat>(parsed);
    }
};

// Knows the secret marker and nothing more; writes are recorded, not done.
class FakeSecretAccess : public SecretContentAccess {
public:
    std::optional<SecretPayloadState> readSecretPayload(const QString& path) const override;
    std::expected<void, FileError> writeContent(const QString& text, const QString& path,
                                                const QString& password) const override;
};

// A chat record that the fake codec accepts.
inline nlohmann::json chatRecord(const std::string& model) {
    return {{"createdAt", 1.5},
            {"vendor", "open_ai"},
            {"model", model},
            {"searchMode", ""},
            {"codexReasoningEffort", ""},
            {"codexServiceTier", ""},
            {"messages", nlohmann::json::array()}};
}

} // namespace quillmar::test
