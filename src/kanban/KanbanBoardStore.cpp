/*
 * Translates between the board model in memory and the JSON documents of a package folder. An
 * operation builds a KanbanPackageLayout from the URL, takes its paths from there and sends
 * encoded documents through a KanbanDocumentIO that carries the secrets service and the key cache.
 * Loading goes from ensurePackage() over readBoardOrder() to readContainer() and readCards() for
 * each column, and it may write as well as read. Saves and deletions handle one document, card or
 * column at a time, so a caller that adds or removes a card or column also has to save the order
 * naming it.
 */
#include "kanban/KanbanBoardStore.h"

#include "kanban/KanbanDocumentIO.h"
#include "kanban/KanbanDocuments.h"
#include "kanban/KanbanPackageLayout.h"
#include "kanban/KanbanSecretKeyCache.h"
#include "kanban/KanbanText.h"
#include "platform/core/AtomicWrite.h"
#include "storage/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <sys/stat.h>

namespace quillmar {

namespace {

using Code = KanbanBoardStoreError::Code;

template <typename T> using Result = KanbanBoardStore::Result<T>;

// Takes the cause from errno. A value of 0 would mean no error at all, so EIO stands in for it.
FileError fileError(const QString& path, const QString& message) {
    return FileError::fromErrno(errno != 0 ? errno : EIO, path, message);
}

// A load goes on without a document it cannot read; the log says which.
void logFallback(const KanbanBoardStoreError& failure, const QString& path, int line) {
    // The function name is fixed to the load, whichever reader failed; the line passed in tells
    // the readers apart.
    Logger::error(QStringLiteral("kanban document unreadable, using fall-back: %1 (%2)")
                      .arg(path, failure.description()),
                  "loadBoard(at:password:)", line);
}

FileError removeError(const QString& path) {
    //: Error description when a kanban column or card could not be removed; %1 is its path
    return fileError(path,
                     QCoreApplication::translate("KanbanBoardStore", "Could not remove “%1”."));
}

QStringList cardIDs(const KanbanContainerModel& container) {
    QStringList ids;
    for (const KanbanCardModel& card : container.cards) {
        ids.append(card.id);
    }
    return ids;
}

QList<QUrl> fileURLs(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

} // namespace

KanbanBoardStore::KanbanBoardStore(SecretContentService secrets,
                                   std::shared_ptr<KanbanSecretKeyCache> keys)
    : secrets_(std::move(secrets))
    , keys_(std::move(keys)) {}

KanbanDocumentIO KanbanBoardStore::documentIO(const KanbanPackageLayout& layout) const {
    // The cache goes in as a plain pointer, null when the store has none. It does not keep the
    // cache alive, so the result is for use within a call on this store.
    return KanbanDocumentIO(secrets_, layout, keys_.get());
}

QString KanbanBoardStore::defaultColumnName() {
    //: Kanban default board name
    return QCoreApplication::translate("KanbanBoardStore", "Untitled");
}

const QStringList& KanbanBoardStore::defaultColumnNames() {
    // Static because a reference is returned. While the list is empty, a new package gets a
    // main.json with an empty order, and the loops over the new columns do nothing.
    static const QStringList names;
    return names;
}

// Shared by createPackage() and ensurePackage(). Documents that exist are kept, so it can also
// complete a half-filled package.
auto KanbanBoardStore::initializePackageContents(const KanbanPackageLayout& layout) const
    -> Result<void> {
    if (auto made = KanbanDocumentIO::makeFolder(layout.boardsPath()); !made) {
        return made;
    }
    QList<KanbanContainerModel> columns;
    for (const QString& name : defaultColumnNames()) {
        // The identifier doubles as the column's folder name: a UUID in upper case without braces,
        // 36 characters long.
        columns.append({QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name, {}});
    }
    const KanbanDocumentIO io = documentIO(layout);
    if (!QFileInfo::exists(layout.mainDocumentPath())) {
        QStringList order;
        for (const KanbanContainerModel& column : columns) {
            order.append(column.id);
        }
        if (auto written = io.write(encodeKanbanDocument(KanbanMainDocument{order}),
                                    layout.mainDocumentPath(), std::nullopt);
            !written) {
            return written;
        }
    }
    for (const KanbanContainerModel& column : columns) {
        const QString path = layout.containerDocumentPath(column.id).value();
        if (QFileInfo::exists(path)) {
            continue;
        }
        if (auto written =
                io.write(encodeKanbanDocument(KanbanBoardDocument{column.name, QStringList()}),
                         path, std::nullopt);
            !written) {
            return written;
        }
    }
    return {};
}

auto KanbanBoardStore::createPackage(const QUrl& packageURL) const -> Result<void> {
    const KanbanPackageLayout layout(packageURL);
    // Not mkpath: an existing folder or a missing parent is an error here.
    if (::mkdir(QFile::encodeName(layout.packagePath()).constData(), 0777) != 0) {
        //: Error description when a new kanban board could not be created; %1 is its path
        return std::unexpected(fileError(
            layout.packagePath(),
            QCoreApplication::translate("KanbanBoardStore", "Could not create the board “%1”.")));
    }
    return initializePackageContents(layout);
}

auto KanbanBoardStore::ensurePackage(const QUrl& packageURL) const -> Result<void> {
    const KanbanPackageLayout layout(packageURL);
    if (!QFileInfo(layout.packagePath()).isDir()) {
        if (auto made = KanbanDocumentIO::makeFolder(layout.packagePath()); !made) {
            return made;
        }
    }
    // This runs for each load and each save of the board order, so makeFolder() has to succeed on
    // a folder that is already there.
    if (auto made = KanbanDocumentIO::makeFolder(layout.boardsPath()); !made) {
        return made;
    }
    // An existing main.json counts as a complete package here. Column documents that are missing
    // are dealt with later, by readContainer().
    if (!QFileInfo::exists(layout.mainDocumentPath())) {
        return initializePackageContents(layout);
    }
    return {};
}

auto KanbanBoardStore::loadBoard(const QUrl& packageURL, const Password& password) const
    -> Result<KanbanBoardModel> {
    // Comes first so that the readers below find the folders and main.json in place. An empty
    // folder thus loads as a board without columns.
    if (auto ensured = ensurePackage(packageURL); !ensured) {
        return std::unexpected(ensured.error());
    }
    const KanbanPackageLayout layout(packageURL);
    // Saves that a killed process never finished left their temporary files.
    settleStaleWriteTemporaries(QFile::encodeName(layout.packagePath()));
    for (const QString& column : layout.containerDirectories()) {
        settleStaleWriteTemporaries(QFile::encodeName(column));
    }
    // Has to come before the first read, since the reads below look for their keys in this cache.
    // Without a password there is nothing to derive keys from.
    if (keys_ && password) {
        keys_->prepare(layout.documentFiles(), *password);
    }
    const KanbanDocumentIO io = documentIO(layout);
    const auto order = readBoardOrder(io, layout, password);
    if (!order) {
        return std::unexpected(order.error());
    }
    KanbanBoardModel board;
    // The order decides what is loaded: a column folder that a readable main.json does not name
    // stays on disk but is not shown. Any column that fails ends the whole load, so no partial
    // board is returned.
    for (const QString& containerID : KanbanPackageLayout::normalizedOrder(*order)) {
        const auto document = readContainer(containerID, io, layout, password);
        if (!document) {
            return std::unexpected(document.error());
        }
        // The order, and the name further down, are dereferenced unchecked because each successful
        // return of readContainer() has both set.
        auto cards =
            readCards(containerID, KanbanPackageLayout::normalizedOrder(*document->cardOrder), io,
                      layout, password);
        if (!cards) {
            return std::unexpected(cards.error());
        }
        QString name = kanbanTrimmed(*document->name);
        // A title of blanks only gets this far when the document has both fields. The default name
        // then stands in memory only, until the column is saved.
        if (name.isEmpty()) {
            name = defaultColumnName();
        }
        board.containers.append({containerID, std::move(name), std::move(*cards)});
    }
    return board;
}

auto KanbanBoardStore::readBoardOrder(const KanbanDocumentIO& io, const KanbanPackageLayout& layout,
                                      const Password& password) const -> Result<QStringList> {
    const QString path = layout.mainDocumentPath();
    const auto bytes = io.read(path, password);
    // A failed read and a failed decode both end up here, so a single check after the branches
    // decides whether the column folders stand in or the load fails.
    std::optional<KanbanBoardStoreError> failure;
    if (bytes) {
        const auto document = decodeKanbanMainDocument(*bytes);
        if (document && document->boardOrder) {
            return *document->boardOrder;
        }
        if (document) {
            // Rebuilt from the column folders and written back.
            const QStringList ids = layout.containerIDsOnDisk();
            const auto written =
                io.write(encodeKanbanDocument(KanbanMainDocument{ids}), path, password);
            // A failed write-back is put to the same test as a failed read. When it passes, the
            // rebuilt order serves this load, and a later load that still finds no order rebuilds
            // it.
            if (written || io.isRecoverableReadFailure(written.error(), path, password)) {
                return ids;
            }
            return std::unexpected(written.error());
        }
        failure = KanbanBoardStoreError(Code::undecodableDocument, path);
    } else {
        failure = bytes.error();
    }
    // The unreadable document stays as it is; the board shows its folders.
    if (io.isRecoverableReadFailure(*failure, path, password)) {
        logFallback(*failure, path, __LINE__);
        return layout.containerIDsOnDisk();
    }
    return std::unexpected(*failure);
}

auto KanbanBoardStore::readContainer(const QString& containerID, const KanbanDocumentIO& io,
                                     const KanbanPackageLayout& layout,
                                     const Password& password) const
    -> Result<KanbanBoardDocument> {
    const auto path = layout.containerDocumentPath(containerID);
    if (!path) {
        return std::unexpected(path.error());
    }
    const auto bytes = io.read(*path, password);
    std::optional<KanbanBoardStoreError> failure;
    if (bytes) {
        auto document = decodeKanbanBoardDocument(*bytes);
        if (document && document->name && document->cardOrder) {
            return *document;
        }
        if (document) {
            // Reached when at least one field is missing. With the title " Plan " and no card
            // order, the column becomes "Plan" with the cards found on disk; with an order but no
            // title, it gets the default name and keeps its order.
            QString name = kanbanTrimmed(document->name.value_or(QString()));
            document->name = name.isEmpty() ? defaultColumnName() : name;
            // Only an absent order is filled in. An empty list is a valid order and stays, even
            // when card files lie in the folder.
            if (!document->cardOrder) {
                document->cardOrder = layout.cardIDsOnDisk(containerID);
            }
            // The completed document is what the column is, whether or not
            // writing it back works.
            const auto written = io.write(encodeKanbanDocument(*document), *path, password);
            if (written || io.isRecoverableReadFailure(written.error(), *path, password)) {
                return *document;
            }
            return std::unexpected(written.error());
        }
        failure = KanbanBoardStoreError(Code::undecodableDocument, *path);
    } else {
        failure = bytes.error();
    }
    if (!io.isRecoverableReadFailure(*failure, *path, password)) {
        return std::unexpected(*failure);
    }
    // A missing document also arrives here as a failed read. It is not logged, since it is about
    // to be created.
    if (KanbanPackageLayout::itemExists(*path)) {
        logFallback(*failure, *path, __LINE__);
    }
    const KanbanBoardDocument fallback{defaultColumnName(), layout.cardIDsOnDisk(containerID)};
    // A missing document is created; one that exists but cannot be read is
    // left as it is.
    if (!KanbanPackageLayout::itemExists(*path)) {
        // Unlike the write-back of a completed document above, a failure to create one ends the
        // load whatever its kind.
        if (auto written = io.write(encodeKanbanDocument(fallback), *path, password); !written) {
            return std::unexpected(written.error());
        }
    }
    return fallback;
}

auto KanbanBoardStore::readCards(const QString& containerID, const QStringList& cardOrder,
                                 const KanbanDocumentIO& io, const KanbanPackageLayout& layout,
                                 const Password& password) const -> Result<QList<KanbanCardModel>> {
    QList<KanbanCardModel> cards;
    for (const QString& cardID : cardOrder) {
        const auto path = layout.cardPath(containerID, cardID);
        // Of the path errors, only a link out of the package stops the load. Any other one skips
        // the card, just as a missing file does.
        if (!path && path.error().code() == Code::outsidePackage) {
            return std::unexpected(path.error());
        }
        if (!path || !KanbanPackageLayout::itemExists(*path)) {
            // The skipped identifier is also gone from the model: an order of a, b, c without a
            // file for b loads as a, c, and the next saveContainer() writes it that way.
            continue;
        }
        const auto bytes = io.read(*path, password);
        if (bytes) {
            if (const auto document = decodeKanbanCardDocument(*bytes)) {
                cards.append({cardID, document->body, document->colorName});
                continue;
            }
        }
        // Bytes that arrived but did not decode count as an undecodable document; otherwise the
        // error of the read itself is kept.
        const KanbanBoardStoreError failure =
            bytes ? KanbanBoardStoreError(Code::undecodableDocument, *path) : bytes.error();
        if (!io.isRecoverableReadFailure(failure, *path, password)) {
            return std::unexpected(failure);
        }
        logFallback(failure, *path, __LINE__);
        // The card keeps its identifier and its place, so saving the column's order does not drop
        // it while its file cannot be read.
        cards.append({cardID, std::nullopt, std::nullopt});
    }
    return cards;
}

auto KanbanBoardStore::saveBoardOrder(const KanbanBoardModel& board, const QUrl& packageURL,
                                      const Password& password) const -> Result<void> {
    // Of the saves here, this is the one that completes the package first; saveContainer() and
    // writeCard() go straight to their document.
    if (auto ensured = ensurePackage(packageURL); !ensured) {
        return ensured;
    }
    // Replaces the whole order: a column absent from the model is no longer named, though its
    // folder remains. Titles and card orders are left to saveContainer().
    QStringList order;
    for (const KanbanContainerModel& container : board.containers) {
        order.append(container.id);
    }
    const KanbanPackageLayout layout(packageURL);
    return documentIO(layout).write(encodeKanbanDocument(KanbanMainDocument{order}),
                                    layout.mainDocumentPath(), password);
}

auto KanbanBoardStore::saveContainer(const KanbanContainerModel& container, const QUrl& packageURL,
                                     const Password& password) const -> Result<void> {
    const KanbanPackageLayout layout(packageURL);
    const auto path = layout.containerDocumentPath(container.id);
    if (!path) {
        return std::unexpected(path.error());
    }
    // Writes card identifiers, not card contents; those go through writeCard(). The title is
    // stored as given, and surrounding blanks are trimmed when it is loaded.
    return documentIO(layout).write(
        encodeKanbanDocument(KanbanBoardDocument{container.name, cardIDs(container)}), *path,
        password);
}

auto KanbanBoardStore::writeCard(const KanbanCardModel& card, const QString& containerID,
                                 const QUrl& packageURL, const Password& password) const
    -> Result<void> {
    const KanbanPackageLayout layout(packageURL);
    const auto path = layout.cardPath(containerID, card.id);
    if (!path) {
        return std::unexpected(path.error());
    }
    // The document holds neither the card's nor the column's identifier. The file name and the
    // folder carry them, so the path alone decides where the card belongs.
    return documentIO(layout).write(
        encodeKanbanDocument(KanbanCardDocument{card.body, card.colorName}), *path, password);
}

auto KanbanBoardStore::deleteCardFile(const QString& cardID, const QString& containerID,
                                      const QUrl& packageURL) const -> Result<void> {
    const auto path = KanbanPackageLayout(packageURL).cardPath(containerID, cardID);
    if (!path) {
        return std::unexpected(path.error());
    }
    if (!KanbanPackageLayout::itemExists(*path)) {
        return {};
    }
    // Done while the file still exists. If the removal below fails, the card file stays but its
    // remembered password is already forgotten.
    secrets_.removeStoredPassword(*path);
    // Cleared so that a value left by the call above is not taken for the cause when the removal
    // fails.
    errno = 0;
    if (!QFile::remove(*path)) {
        return std::unexpected(removeError(*path));
    }
    return {};
}

auto KanbanBoardStore::deleteContainer(const QString& containerID, const QUrl& packageURL) const
    -> Result<void> {
    const KanbanPackageLayout layout(packageURL);
    const auto entry = layout.containerEntryPath(containerID);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    // exists() follows links and is false for a dangling one, so the link test has to come before
    // the return for a missing folder. That way a dangling link is removed too, as is a plain file
    // in the folder's place.
    const QFileInfo info(*entry);
    errno = 0;
    // A linked folder loses only the link: emptying it would reach outside the package.
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        // Tests the folder holding the entry, not the entry: a link may point anywhere and still
        // be removed, but the place it is removed from has to lie inside the package.
        if (!layout.resolvesInside(QFileInfo(*entry).path())) {
            return std::unexpected(KanbanBoardStoreError(Code::outsidePackage, *entry));
        }
        if (!QFile::remove(*entry)) {
            return std::unexpected(removeError(*entry));
        }
        return {};
    }
    if (!info.exists()) {
        return {};
    }
    // Only an existing real folder gets this far, which makes it right to empty it.
    const auto path = layout.containerPath(containerID);
    if (!path) {
        return std::unexpected(path.error());
    }
    secrets_.removeStoredPasswords(*path);
    // removeRecursively() carries on past items it cannot delete, so after an error the column may
    // be partly emptied.
    if (!QDir(*path).removeRecursively()) {
        return std::unexpected(removeError(*path));
    }
    return {};
}

// Static because listing takes neither the secrets service nor a key, so it needs no password.
QList<QUrl> KanbanBoardStore::containerDirectories(const QUrl& packageURL) {
    return fileURLs(KanbanPackageLayout(packageURL).containerDirectories());
}

QList<QUrl> KanbanBoardStore::documentFiles(const QUrl& packageURL) {
    return fileURLs(KanbanPackageLayout(packageURL).documentFiles());
}

} // namespace quillmar
