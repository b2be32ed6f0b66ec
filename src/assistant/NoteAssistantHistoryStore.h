#pragma once

#include "assistant/NoteAssistantHistoryEntry.h"
#include "storage/AssistantHistoryMover.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillmar {

class ChatModel;

// The note assistant's chats of every item (note, board or other file), kept
// in the folder "AssistantHistory": "map.json" maps item paths to folder names
// (lower-case UUIDs); each folder holds time-stamped chat files and
// "active.json", which names the item's active chat. Folders never move: a
// moved item only re-keys the map. Every public operation holds one lock.
//
// Bad files lose nothing: a chat file that does not decode is never
// overwritten by a save and never recorded as active, and the assistant's
// chats about a secret item (a secret file, or a board whose "main.json" is
// secret) are never stored: they would hold its text in the clear. Making an
// item secret deletes the chats stored before (removeHistory()).
class NoteAssistantHistoryStore final : public AssistantHistoryMover {
public:
    // The folder that holds the history; none when there is no place for it.
    using RootProvider = std::function<std::optional<QUrl>()>;

    // The process's one store, under the application-support folder.
    static std::shared_ptr<NoteAssistantHistoryStore> shared();
    explicit NoteAssistantHistoryStore(RootProvider root);

    void moveHistory(const QUrl& from, const QUrl& to) override;
    // Deletes the folders of the item's entries (and of those below it) and
    // drops the entries from the map. Only folders named as the store names
    // them are deleted, whatever "map.json" says.
    void removeHistory(const QUrl& url) override;
    // The item's chats, newest first; may migrate a legacy "chat.json" and
    // record the active chat first.
    QList<NoteAssistantHistoryEntry> entries(const QUrl& item);
    // The item's active chat, or a new chat; writes no chat file.
    std::shared_ptr<ChatModel> loadActiveChat(const QUrl& item);
    // The named chat of the item, made active; none when it is not a chat
    // file of the item or does not decode (the active chat then stays).
    std::shared_ptr<ChatModel> openChat(const QString& name, const QUrl& item);
    // A new chat written to a new file and made active.
    std::shared_ptr<ChatModel> startNewChat(const QUrl& item);
    // Writes the chat to the item's active chat file. An empty chat creates
    // nothing.
    void saveActiveChat(const ChatModel& chat, const QUrl& item);

    static bool isValidChatFileName(const QString& name);
    static std::optional<QDateTime> creationDate(const QString& fileName);

private:
    QHash<QString, QString>& loadMap();
    void saveMap();
    std::optional<QString> historyFolderName(const QUrl& item, bool create);
    std::optional<QString> historyFolder(const QUrl& item, bool create);
    QString newChatFilePath(const QString& folder) const;
    std::optional<QString> migrateLegacyChatIfNeeded(const QString& folder);
    std::optional<QString> newestChatFile(const QString& folder) const;
    std::optional<QString> activeFileName(const QString& folder) const;
    void saveActiveFileName(const QString& name, const QString& folder);
    bool save(const ChatModel& chat, const QString& path);
    std::optional<QString> activeChatPath(const QUrl& item, bool create);
    QString entryTitle(const QString& path, const std::optional<QDateTime>& createdAt,
                       const std::optional<QDateTime>& updatedAt) const;
    bool isSecretItem(const QUrl& item) const;

    RootProvider root_;
    std::mutex mutex_;
    std::optional<QHash<QString, QString>> cachedMap_;
};

} // namespace quillmar
