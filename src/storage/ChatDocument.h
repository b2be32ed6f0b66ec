#pragma once

#include "platform/core/FileIdentity.h"

#include <QLatin1StringView>
#include <QUrl>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace quillmar {

// The top-level keys of the chat record stored in a ".llm" file.
namespace chatRecordKeys {
inline constexpr QLatin1StringView createdAt{"createdAt"};
inline constexpr QLatin1StringView vendor{"vendor"};
inline constexpr QLatin1StringView model{"model"};
inline constexpr QLatin1StringView searchMode{"searchMode"};
inline constexpr QLatin1StringView codexReasoningEffort{"codexReasoningEffort"};
inline constexpr QLatin1StringView codexServiceTier{"codexServiceTier"};
inline constexpr QLatin1StringView messages{"messages"};
} // namespace chatRecordKeys

// A chat document as the note library sees it. The chat orchestration derives
// its chat model from this class; the note library binds such a document to
// its ".llm" file, keeps the open ones by path (OpenChatRegistry) and carries
// them along when their files move. Used on the main thread.
class ChatDocument {
public:
    virtual ~ChatDocument();

    // The file the chat is stored in; none for a chat that has no file.
    const std::optional<QUrl>& fileUrl() const { return fileUrl_; }
    void setFileUrl(std::optional<QUrl> url) { fileUrl_ = std::move(url); }

    // The version of the chat's file that this chat was last read from or
    // written to; none when that is not known. A save over another version
    // keeps that one as a conflict copy (SystemService::saveChat()). This is
    // bookkeeping of the file, not content of the chat, so saving a const
    // chat updates it.
    const std::optional<FileIdentity>& fileVersion() const { return fileVersion_; }
    void setFileVersion(std::optional<FileIdentity> version) const {
        fileVersion_ = std::move(version);
    }

    // The chat record to write to the file: a JSON object with the keys of
    // chatRecordKeys. Must not throw.
    virtual nlohmann::json record() const = 0;

    // The item at from moved to to, and this chat's file was at or below it;
    // fileUrl() already names the new place. The chat moves the file models
    // bound to it (its note's, its document context's) along the same way.
    virtual void relocateBoundFiles(const QUrl& from, const QUrl& to) = 0;

private:
    std::optional<QUrl> fileUrl_;
    mutable std::optional<FileIdentity> fileVersion_;
};

} // namespace quillmar
