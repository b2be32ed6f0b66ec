#pragma once

#include "platform/core/AtomicWrite.h"
#include "platform/core/FileError.h"
#include "platform/core/FileIdentity.h"
#include "platform/core/FileTime.h"
#include "storage/TreeItem.h"

#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class ChatDocument;
class FileModel;
class FolderModel;
class SectionModel;

// File-system operations shared by the sidebar, the document host, the chat
// and the assistant: new untitled items under free names, moves and removals
// with the bookkeeping that follows them, loading a source's root folder,
// saving chats, the application's folder and modification dates. No state of
// its own; callable from any thread. Callers post "SourceListUpdated".
//
// Free names: the base name, then "<base>.1", "<base>.2", ..., each followed
// by "." and the extension when there is one, until nothing exists at the
// path. Nothing here ever replaces an existing item.
class SystemService {
public:
    SystemService() = delete;

    // A file model for a new "Untitled" file with the extension under a free
    // name in folder. Nothing is written: the file appears at its first save,
    // which never replaces an item that took the name meanwhile
    // (FileModel::createNew()).
    static std::shared_ptr<FileModel> newFileModel(const FolderModel& folder,
                                                   const QString& pathExtension);
    // Creates a new "Untitled" folder under a free name and returns its model
    // (also when creating it failed, which is logged).
    static std::shared_ptr<FolderModel> createFolder(const FolderModel& folder);
    // Creates a new "Untitled.kanban" board under a free name through the
    // installed KanbanPackageCreator and returns its model (also when
    // creating it failed, which is logged).
    static std::shared_ptr<FolderModel> createKanbanIn(const FolderModel& folder);

    // Moves the item at path into the destination folder under a free form
    // of its name (a board keeps its ".kanban" extension) and carries every
    // record of it along. Returns the new URL; the old one when it is already
    // there; none when the destination is a file, lies inside the moved
    // folder, or the move failed (logged).
    static std::optional<QUrl> moveItem(const QString& path, const TreeItem& destination);

    // Moves the item to the Trash (freedesktop), then drops its pins and file
    // states, and for a folder the expansion of folders that are gone. An item
    // that does not exist only has its records dropped. A failed move to the
    // Trash is logged and changes nothing.
    static std::expected<void, FileError> removeFile(const QUrl& url);

    // Whether the source's folder is there to hold notes. A default source's
    // folder is created when nothing is at its path. A folder the user added
    // is never created: it may lie on a drive that is not plugged in, and
    // empty folders at its path would end on the local disk.
    static bool ensureSourceFolder(const SectionModel& section);
    // Makes sure the source's folder is there (ensureSourceFolder()),
    // converts a legacy layout, builds the root folder and loads it with its
    // expanded folders, then calls completion on the main thread: with the
    // root, or with nullptr when the folder is not there. The work runs on
    // the calling thread.
    static void loadRootFolder(const SectionModel& section,
                               std::function<void(std::shared_ptr<FolderModel>)> completion);
    // The same, with the work on the background pool.
    static void
    loadRootFolderInBackground(const SectionModel& section,
                               std::function<void(std::shared_ptr<FolderModel>)> completion);

    // When the file's content last changed, to the nanosecond; none when it
    // cannot be read.
    static std::optional<FileTime> modificationDate(const QUrl& url);

    // The chat record as pretty-printed JSON with sorted keys. Fails on text
    // that cannot be encoded, instead of giving an empty record.
    static std::expected<QString, FileError> chatText(const ChatDocument& chat);
    // Saves the chat to its file through the chat file writer
    // (writeFileTextKeepingSecrets()): sealed again with password when the file is
    // secret, else as plain UTF-8, atomically. A read-only file
    // (FileModel::readOnlyReason()) is not written. Failures are written to
    // the console log and returned. When the chat knows the version of the
    // file it last read or wrote (ChatDocument::fileVersion()), another
    // version found on disk is kept as a conflict copy ("ConflictCopyKept");
    // a successful save records the version it wrote.
    static std::expected<void, FileError> saveChat(const ChatDocument& chat, const FileModel& file,
                                                   const std::optional<QString>& password);
    // What a chat's write put on disk.
    struct WrittenChat {
        std::optional<FileIdentity> version;
        // Where the versions on disk that the chat had not seen were kept.
        QList<KeptConflictCopy> conflictCopies;
    };
    // The write of saveChat() without its file model, for a chat that nobody
    // changes meanwhile (a snapshot): callable off the main thread. It only
    // replaces the file at path: a file renamed, moved or deleted since is
    // not made again there, and the write fails with ENOENT (not logged).
    // The chat's version is left as it is; conflict copies found later are
    // posted for url, the one found at once is handed back.
    static std::expected<WrittenChat, FileError> writeChat(const ChatDocument& chat,
                                                           const QString& path, const QUrl& url,
                                                           const std::optional<QString>& password);

    // The application's folder in the user's data folder, or path inside it,
    // created when missing.
    static std::optional<QUrl> applicationSupportURL(const QString& path);
    // Whether a directory exists at url, creating it (with its parents) when
    // nothing does. An existing file gives false and is left alone.
    static bool ensureDirectory(const QUrl& url);

    // The first free name for base and extension in folder (see above).
    static QUrl freeItemUrl(const QUrl& folder, const QString& baseName,
                            const QString& pathExtension);
    // The same for renaming item in its folder, where the item's own name,
    // in any letter case, is free for it: renaming to the same name or to
    // another case of it gets no number. A differently cased name that
    // belongs to another item (a case-sensitive file system) is not free.
    static QUrl freeRenameUrl(const QUrl& item, const QString& baseName,
                              const QString& pathExtension);
};

} // namespace quillmar
