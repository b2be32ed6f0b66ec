/*
 * Keeps a process-wide map from standardized path to chat, which holds a share in each chat's
 * ownership. Each operation works on the map under one mutex. Where a chat must learn its new URL,
 * the chats concerned are first copied out and then called with the lock released, since the mutex
 * is not recursive and a hook that came back to the registry would deadlock.
 */
#include "storage/OpenChatRegistry.h"

#include "storage/ChatDocument.h"
#include "storage/ItemNames.h"

#include <QHash>
#include <QList>
#include <mutex>

namespace quillmar {

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<ChatDocument>> chats;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

std::shared_ptr<ChatDocument> OpenChatRegistry::registeredChat(const QUrl& url) {
    std::shared_ptr<ChatDocument> chat;
    {
        Registry& open = registry();
        const std::lock_guard lock(open.mutex);
        chat = open.chats.value(standardizedPath(url));
    }
    if (chat) {
        chat->setFileUrl(url);
    }
    return chat;
}

void OpenChatRegistry::registerChat(const QUrl& url, std::shared_ptr<ChatDocument> chat) {
    Registry& open = registry();
    const std::lock_guard lock(open.mutex);
    open.chats.insert(standardizedPath(url), std::move(chat));
}

void OpenChatRegistry::relocateOpenChats(const QUrl& from, const QUrl& to) {
    QList<std::pair<std::shared_ptr<ChatDocument>, QUrl>> moved;
    {
        Registry& open = registry();
        const std::lock_guard lock(open.mutex);
        // A second map is built because moved chats must go in last: inserted during the loop, one
        // could be overwritten by an unmoved entry visited later. With from /n/a and to /n/b, the
        // key /n/a/x ends up as /n/b/x.
        QHash<QString, std::shared_ptr<ChatDocument>> rekeyed;
        for (auto entry = open.chats.cbegin(); entry != open.chats.cend(); ++entry) {
            const auto newUrl = rebasedUrl(QUrl::fromLocalFile(entry.key()), from, to);
            if (!newUrl) {
                rekeyed.insert(entry.key(), entry.value());
                continue;
            }
            moved.append({entry.value(), *newUrl});
        }
        // A chat that moved onto a path wins over a stale entry there.
        for (const auto& [chat, newUrl] : moved) {
            rekeyed.insert(standardizedPath(newUrl), chat);
        }
        open.chats = std::move(rekeyed);
    }
    for (const auto& [chat, newUrl] : moved) {
        chat->setFileUrl(newUrl);
        chat->relocateBoundFiles(from, to);
    }
}

QList<std::shared_ptr<ChatDocument>> OpenChatRegistry::closeOpenChats(const QUrl& url) {
    QList<std::shared_ptr<ChatDocument>> closed;
    Registry& open = registry();
    const std::lock_guard lock(open.mutex);
    open.chats.removeIf([&](const auto& entry) {
        // Rebasing url onto itself changes nothing and serves as the test for "at or below url".
        if (!rebasedUrl(QUrl::fromLocalFile(entry.key()), url, url)) {
            return false;
        }
        // This copy keeps the chat alive once its entry is removed.
        closed.append(entry.value());
        return true;
    });
    return closed;
}

} // namespace quillmar
