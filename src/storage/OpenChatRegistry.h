#pragma once

#include <QList>
#include <QUrl>
#include <memory>

namespace quillmar {

class ChatDocument;

// The chats open in the process, one per chat file, keyed by the file's
// standardized path. Opening a chat file twice gives the same chat, and a
// chat follows its file through renames and moves. Thread safe; the chats'
// own hooks run outside the registry's lock.
class OpenChatRegistry {
public:
    OpenChatRegistry() = delete;

    // The chat open on url's file, now with url as its file URL; nullptr when
    // none is open.
    static std::shared_ptr<ChatDocument> registeredChat(const QUrl& url);

    // Records chat as the one open on url's file, replacing an earlier one.
    static void registerChat(const QUrl& url, std::shared_ptr<ChatDocument> chat);

    // After the item at from moved to to: every chat whose file is from or lies
    // below it is re-keyed under the new path, gets its new file URL and moves
    // its bound file models (ChatDocument::relocateBoundFiles()). Never fails.
    static void relocateOpenChats(const QUrl& from, const QUrl& to);

    // Takes every chat whose file is url or lies below it (by the rule of
    // rebasedUrl(): the same standardized path, or one that starts with it
    // followed by "/", so a sibling whose name merely extends it stays) out
    // of the registry and returns them, for the caller to stop and detach.
    // Touches no chat; never fails.
    static QList<std::shared_ptr<ChatDocument>> closeOpenChats(const QUrl& url);
};

} // namespace quillmar
