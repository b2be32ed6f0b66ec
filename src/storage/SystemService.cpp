/*
 * Names, creates, moves, trashes and loads the items of the note tree, and writes chats to their
 * files. Where a new name is needed, the disk is probed for a free one first and the item is made
 * or moved there afterwards; the probe reserves nothing. Moves and removals change the disk before
 * the records of the item, so a failed operation leaves the records as they were. Both root
 * loaders share loadRoot() and differ in the thread that runs it. Both chat writes share
 * writeChatRecord() and differ in whether a missing file may be made anew and in who records the
 * written version.
 */
#include "storage/SystemService.h"

#include "platform/core/ApplicationIdentity.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileMove.h"
#include "storage/ChatDocument.h"
#include "storage/ChatFileWriter.h"
#include "storage/DirectoryListing.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemMoveRecords.h"
#include "storage/ItemNames.h"
#include "storage/KanbanPackageCreator.h"
#include "storage/LegacyMetadataMigration.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "storage/PathComponents.h"
#include "storage/SectionModel.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace quillmar {

namespace {

const QString untitled = QStringLiteral("Untitled");

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Anything at the path, a dangling symbolic link included.
bool itemExists(const QString& path) {
    struct stat status {};
    return ::lstat(encoded(path).constData(), &status) == 0;
}

// Two paths name one item when device and inode number agree, as they do for two spellings of a
// name on a case-insensitive file system. lstat() looks at a link itself, so a link and its target
// are different items, and a path with nothing at it matches nothing.
bool isSameItem(const QString& first, const QString& second) {
    struct stat a {};
    struct stat b {};
    return ::lstat(encoded(first).constData(), &a) == 0 &&
           ::lstat(encoded(second).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

QString parentPath(const QUrl& item) {
    const QString path = standardizedPath(item);
    // Keeps at least the root slash: for "/a.md" the last slash is at 0 and the result is "/", not
    // an empty path; "/n/a.md" gives "/n".
    return path.first(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
}

QString candidateName(const QString& base, int counter, const QString& extension) {
    QString name = counter == 0 ? base : base + u'.' + QString::number(counter);
    if (!extension.isEmpty()) {
        name += u'.' + extension;
    }
    return name;
}

// The root folder already ends in a slash. Adding another would give "//a" for "/" and "a", and
// moveItem() would no longer recognize an item that is already in its destination.
QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

void reportCreationFailure(const FileError& error) {
    Logger::console(QStringLiteral("Error creating directory: ") + error.description);
}

// mkdir -p: creates the missing folders of path; EEXIST on the way is fine.
std::expected<void, FileError> makePath(const QString& path) {
    const QByteArray bytes = encoded(path);
    // Makes each prefix that ends before a slash, then the whole path once no slash is left:
    // "/a/b" makes "/a" and then "/a/b". The search starts at 1 because the root slash would give
    // an empty prefix, for which mkdir() fails.
    for (qsizetype slash = bytes.indexOf('/', 1);; slash = bytes.indexOf('/', slash + 1)) {
        const QByteArray prefix = slash < 0 ? bytes : bytes.first(slash);
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST) {
            //: Error description when a folder could not be created; %1 is its path
            return std::unexpected(FileError::fromErrno(
                errno, path,
                QCoreApplication::translate("SystemService", "Could not create the folder “%1”.")));
        }
        if (slash < 0) {
            return {};
        }
    }
}

// Whether the folder of a source is there; a default source's folder is
// created when missing.
bool sourceFolderIsThere(const QString& sectionPath, bool userAdded) {
    const QUrl folder = QUrl::fromLocalFile(sectionPath);
    return userAdded ? isDirectory(folder) : SystemService::ensureDirectory(folder);
}

void loadRoot(const QString& sectionPath, bool userAdded,
              const std::function<void(std::shared_ptr<FolderModel>)>& completion) {
    const QUrl folder = QUrl::fromLocalFile(sectionPath);
    std::shared_ptr<FolderModel> root;
    if (sourceFolderIsThere(sectionPath, userAdded)) {
        // The migration runs before the model is built, so the tree is listed from the layout that
        // the migration leaves behind.
        if (hasLegacyMetadata(folder)) {
            migrateLegacyMetaJSON(folder);
        }
        root = FolderModel::create(folder, {}, true, false);
        root->loadExpandedContents();
    }
    // Both values are captured by copy, so they stay alive even if the main thread runs the call
    // after this function has returned.
    dispatch::runOnMainThread([completion, root] { completion(root); });
}

} // namespace

QUrl SystemService::freeItemUrl(const QUrl& folder, const QString& baseName,
                                const QString& pathExtension) {
    const QString folderPath = standardizedPath(folder);
    // An extension of blanks alone becomes empty here, which keeps candidateName() from ending the
    // name in a dot.
    const QString extension = pathExtension.trimmed();
    // With "a.md" and "a.1.md" present, counters 0 and 1 are passed over and 2 gives "a.2.md". Any
    // lstat() failure counts as free, so a folder that is missing or cannot be searched yields the
    // first name at once instead of an endless loop.
    for (int counter = 0;; ++counter) {
        const QString path = joined(folderPath, candidateName(baseName, counter, extension));
        if (!itemExists(path)) {
            return QUrl::fromLocalFile(path);
        }
    }
}

QUrl SystemService::freeRenameUrl(const QUrl& item, const QString& baseName,
                                  const QString& pathExtension) {
    const QString itemPath = standardizedPath(item);
    const QString folder = parentPath(item);
    const QString currentName = lastPathComponent(item);
    const QString extension = pathExtension.trimmed();
    for (int counter = 0;; ++counter) {
        const QString name = candidateName(baseName, counter, extension);
        const QString path = joined(folder, name);
        // An equal name alone does not prove that the item is the same one. On a case-sensitive
        // file system "note.md" may lie beside "Note.md"; renaming the latter to "note" then fails
        // the inode check and goes on to "note.1.md". On a case-insensitive one both spellings
        // reach the same inode, and "note.md" is accepted.
        const bool ownName = name.compare(currentName, Qt::CaseInsensitive) == 0;
        if (!itemExists(path) || (ownName && isSameItem(path, itemPath))) {
            return QUrl::fromLocalFile(path);
        }
    }
}

std::shared_ptr<FileModel> SystemService::newFileModel(const FolderModel& folder,
                                                       const QString& pathExtension) {
    // No free name is looked for here; createNew() gets the bare base name and the extension.
    const QString base = sanitizedItemName(untitled, pathExtension, untitled);
    return FileModel::createNew(folder.url(), base, pathExtension);
}

std::shared_ptr<FolderModel> SystemService::createFolder(const FolderModel& folder) {
    const QUrl url = freeItemUrl(folder.url(), sanitizedItemName(untitled, untitled), QString());
    ensureDirectory(url);
    return FolderModel::create(url, {}, false, false);
}

std::shared_ptr<FolderModel> SystemService::createKanbanIn(const FolderModel& folder) {
    const QString extension = QStringLiteral("kanban");
    const QUrl url =
        freeItemUrl(folder.url(), sanitizedItemName(untitled, extension, untitled), extension);
    // A missing creator is turned into the same kind of error as a failed creation, so one check
    // below logs both.
    const auto creator = InstalledService<KanbanPackageCreator>::get();
    const auto created = creator ? creator->createPackage(url)
                                 //: Error description when boards cannot be created because board
                                 //: support is missing
                                 : std::unexpected(QCoreApplication::translate(
                                       "SystemService", "Boards cannot be created here."));
    if (!created) {
        Logger::error(created.error(), "createKanbanIn(_:)", __LINE__);
    }
    return FolderModel::create(url, {}, false, false);
}

std::optional<QUrl> SystemService::moveItem(const QString& path, const TreeItem& destination) {
    const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&destination);
    if (!folder || !*folder) {
        return std::nullopt;
    }
    const QUrl source = QUrl::fromLocalFile(path);
    // Asked before the move, because afterwards nothing is left at the old path to ask about, and
    // the records need to know which kind of item it was.
    const bool sourceIsDirectory = isDirectory(source);
    const QString sourcePath = standardizedPath(source);
    const QString folderPath = standardizedPath((*folder)->url());
    // The added slash keeps siblings apart: "/n/a" may move into "/n/ab", but not into "/n/a"
    // itself or "/n/a/b".
    if (folderPath == sourcePath || folderPath.startsWith(sourcePath + u'/')) {
        return std::nullopt;
    }
    const QString name = lastPathComponent(source);
    // Without this exit the item would find its own name taken, and moving "a.md" into the folder
    // it is already in would rename it to "a.1.md".
    if (joined(folderPath, name) == sourcePath) {
        return source;
    }

    // A file and a board keep their extension, with a counter before it; a
    // folder's counter goes after its whole name.
    QString base;
    QString extension;
    // If the name is taken, a board "Plan.kanban" becomes "Plan.1.kanban", while a folder "v1.2"
    // becomes "v1.2.1": what follows the dot in a plain folder's name is not an extension.
    if (!sourceIsDirectory || hasKanbanExtension(name)) {
        extension = pathExtension(name);
        base = sanitizedItemName(deletingPathExtension(name), extension, untitled);
    } else {
        base = sanitizedItemName(name, untitled);
    }
    const QUrl target = freeItemUrl((*folder)->url(), base, extension);
    // The target was free when it was probed, but another program may have taken it since, so the
    // move itself has to refuse to replace anything.
    const auto moved = moveItemWithoutReplacing(sourcePath, target.toLocalFile());
    if (!moved) {
        Logger::error(moved.error().description, "moveItem(_:to:)", __LINE__);
        return std::nullopt;
    }
    // Reached only after the move succeeded; carried earlier, the records would point to a place
    // the item might never reach.
    carryRecordsOfMovedItem(source, target, sourceIsDirectory);
    return target;
}

std::expected<void, FileError> SystemService::removeFile(const QUrl& url) {
    // Has to be read before the item goes to the Trash, since the path no longer tells a folder
    // from a file afterwards.
    const bool wasDirectory = isDirectory(url);
    const QString path = standardizedPath(url);
    if (itemExists(path)) {
        const auto trashed = moveItemToTrash(path);
        if (!trashed) {
            Logger::error(trashed.error().description, "removeFile(url:)", __LINE__);
            return std::unexpected(trashed.error());
        }
    }
    dropRecordsOfRemovedItem(url, wasDirectory);
    return {};
}

void SystemService::loadRootFolder(const SectionModel& section,
                                   std::function<void(std::shared_ptr<FolderModel>)> completion) {
    loadRoot(section.path(), section.editable(), completion);
}

void SystemService::loadRootFolderInBackground(
    const SectionModel& section, std::function<void(std::shared_ptr<FolderModel>)> completion) {
    // Path and flag are copied out of the section on the calling thread, so the background work
    // does not depend on the section still existing or staying unchanged.
    dispatch::runInBackground(
        [path = section.path(), userAdded = section.editable(),
         completion = std::move(completion)] { loadRoot(path, userAdded, completion); });
}

bool SystemService::ensureSourceFolder(const SectionModel& section) {
    return sourceFolderIsThere(section.path(), section.editable());
}

std::optional<FileTime> SystemService::modificationDate(const QUrl& url) {
    const auto time = modificationTime(url.toLocalFile());
    return time ? std::optional(*time) : std::nullopt;
}

std::expected<QString, FileError> SystemService::chatText(const ChatDocument& chat) {
    return chatRecordText(chat, chat.fileUrl() ? chat.fileUrl()->toLocalFile() : QString());
}

namespace {

// Whether a chat's write may make its file anew.
enum class MissingChatFile { create, leave };

// Encodes the chat, sets up the guard and writes the text, leaving the chat's own version
// untouched: the result carries the new version, so saveChat() can record it while writeChat()
// does not. The url serves only for announcing later conflict copies.
std::expected<SystemService::WrittenChat, FileError>
writeChatRecord(const ChatDocument& chat, const QString& path, const QUrl& url,
                const std::optional<QString>& password, MissingChatFile missing) {
    // Gone already: not worth encoding and sealing.
    if (missing == MissingChatFile::leave && !FileIdentity::of(path)) {
        return std::unexpected(FileError::fromErrno(
            ENOENT, path,
            //: Error description when a chat could not be saved because its file is no longer
            //: where it was; %1 is the file's path
            QCoreApplication::translate("SystemService", "Could not save the chat “%1”.")));
    }
    const auto text = chatRecordText(chat, path);
    if (!text) {
        Logger::console(text.error().description);
        return std::unexpected(text.error());
    }
    // A chat that knows which version of its file it last read or wrote never
    // replaces another one unseen: that one is kept as a conflict copy.
    std::optional<SaveGuard> guard;
    if (chat.fileVersion()) {
        guard.emplace(path, chat.fileVersion());
    } else {
        guard.emplace(path);
    }
    if (missing == MissingChatFile::leave) {
        // The check at the top is not enough, as the file can vanish while the chat is being
        // encoded; the guard carries the rule into the write.
        guard->setReplacesOnly();
    }
    postLaterConflictCopiesKept(*guard, url);
    // The guard is not an argument of this call, yet its findings are read below, so it has to
    // stay alive across the write.
    const auto outcome = writeFileTextKeepingSecrets(*text, path, password);
    if (!outcome) {
        if (outcome.error().code != ENOENT || missing == MissingChatFile::create) {
            Logger::console(outcome.error().description);
        }
        FileError error = outcome.error();
        // A failed write may still have changed the file. The identity of what it left travels
        // with the error, so that the caller can tell that content from someone else's.
        if (guard->partlyWritten()) {
            error.partlyWritten = std::make_shared<FileIdentity>(*guard->partlyWritten());
        }
        return std::unexpected(std::move(error));
    }
    // When the guard recorded no version, the identity is read from the path instead.
    return SystemService::WrittenChat{guard->written() ? guard->written() : FileIdentity::of(path),
                                      guard->conflictCopies()};
}

} // namespace

std::expected<void, FileError> SystemService::saveChat(const ChatDocument& chat,
                                                       const FileModel& file,
                                                       const std::optional<QString>& password) {
    const QString path = file.url().toLocalFile();
    // Turned away before any encoding, with EILSEQ as the code and the model's reason as the
    // description.
    if (const auto reason = file.readOnlyReason()) {
        Logger::console(*reason);
        return std::unexpected(FileError{EILSEQ, path, *reason});
    }
    const auto written = writeChatRecord(chat, path, file.url(), password, MissingChatFile::create);
    if (!written) {
        if (const auto& left = written.error().partlyWritten) {
            // Takes what the failed write left as the version last seen; otherwise the next save
            // would keep the chat's own remains as a conflict copy.
            chat.setFileVersion(*left);
        }
        return std::unexpected(written.error());
    }
    chat.setFileVersion(written->version);
    for (const KeptConflictCopy& copy : written->conflictCopies) {
        postConflictCopyKept(file.url(), copy);
    }
    return {};
}

std::expected<SystemService::WrittenChat, FileError>
SystemService::writeChat(const ChatDocument& chat, const QString& path, const QUrl& url,
                         const std::optional<QString>& password) {
    return writeChatRecord(chat, path, url, password, MissingChatFile::leave);
}

std::optional<QUrl> SystemService::applicationSupportURL(const QString& path) {
    QString folder = ApplicationIdentity::applicationSupportPath();
    if (!path.isEmpty()) {
        folder = joined(folder, path);
    }
    const QUrl url = QUrl::fromLocalFile(folder);
    // The outcome is not passed on: the URL is returned even when the folder could not be made, so
    // having a value does not prove that the folder exists.
    ensureDirectory(url);
    return url;
}

bool SystemService::ensureDirectory(const QUrl& url) {
    const QString path = standardizedPath(url);
    struct stat status {};
    // stat() follows symbolic links, so a link to a folder counts as a folder here, whereas
    // itemExists() looks at the link itself.
    if (::stat(encoded(path).constData(), &status) == 0) {
        return S_ISDIR(status.st_mode);
    }
    const auto made = makePath(path);
    if (!made) {
        reportCreationFailure(made.error());
        return false;
    }
    return true;
}

} // namespace quillmar
