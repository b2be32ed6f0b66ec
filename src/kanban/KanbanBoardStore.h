#pragma once

#include "kanban/KanbanBoardModel.h"
#include "kanban/KanbanBoardStoreError.h"
#include "kanban/KanbanCardFileLocation.h"
#include "kanban/KanbanCardFileMoveResult.h"
#include "secret/SecretContentMetadata.h"
#include "secret/SecretContentService.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <expected>
#include <memory>
#include <optional>

namespace quillmar {

struct KanbanBoardDocument;
class KanbanDocumentIO;
class KanbanPackageLayout;
class KanbanSecretKeyCache;

// The board package on disk: a folder "<name>.kanban" holding "main.json"
// (the column order), and under "boards" one folder per column with its
// "main.json" (title and card order) and one "<card id>.json" per card.
//
// The store keeps no state between calls; every operation is synchronous on
// the caller's thread and replaces each document atomically, but nothing
// spans two files atomically. A password is needed for secret packages only;
// none means the caller has no password (a plain or a locked board).
//
// Identifiers read from documents or passed in are used as path components
// only when KanbanPackageLayout::isValidIdentifier() accepts them, and a
// symbolic link that leads out of the package (a column folder, a card file,
// "main.json" or "boards" itself) fails the operation with `outsidePackage`,
// so nothing outside the package is ever read, written or removed. Unreadable documents found
// while loading are left as they are, and a card that cannot be decoded is
// never rewritten or deleted by a move.
class KanbanBoardStore {
public:
    using Password = std::optional<QString>;
    template <typename T> using Result = std::expected<T, KanbanBoardStoreError>;

    // With a key cache, loads of secret packages derive the keys they lack
    // in parallel and keep them there for the next loads (see
    // KanbanSecretKeyCache); the owner of the cache wipes it on lock.
    explicit KanbanBoardStore(SecretContentService secrets = SecretContentService(),
                              std::shared_ptr<KanbanSecretKeyCache> keys = nullptr);

    const SecretContentService& secrets() const { return secrets_; }

    // The localized "Untitled", as written into documents.
    static QString defaultColumnName();
    // The columns a new package starts with: none.
    static const QStringList& defaultColumnNames();

    // Creates the package folder (failing when it exists or its parent does
    // not) with an empty "boards" folder and "main.json".
    Result<void> createPackage(const QUrl& packageURL) const;
    // Completes whatever of the package folder, "boards" and "main.json" is missing.
    Result<void> ensurePackage(const QUrl& packageURL) const;

    // Loads the package, falling back where a document is missing or
    // unreadable: the column folders on disk for the order, the default
    // title and the card files on disk for a column, a card without text or
    // colour. A sealed document that the password does not open fails the load
    // and nothing is written.
    Result<KanbanBoardModel> loadBoard(const QUrl& packageURL, const Password& password) const;

    Result<void> saveBoardOrder(const KanbanBoardModel& board, const QUrl& packageURL,
                                const Password& password) const;
    // Writes a column's title and card order; renaming a column is saving it.
    Result<void> saveContainer(const KanbanContainerModel& container, const QUrl& packageURL,
                               const Password& password) const;
    // Writes the card's file in the column's folder; sealed when the package is secret.
    Result<void> writeCard(const KanbanCardModel& card, const QString& containerID,
                           const QUrl& packageURL, const Password& password) const;
    // Removes a card file (a missing one is no error) and forgets its
    // remembered password. The column's card order is the caller's to save.
    Result<void> deleteCardFile(const QString& cardID, const QString& containerID,
                                const QUrl& packageURL) const;
    // Removes a column folder with everything in it (a missing one is no
    // error). The board order is the caller's to save.
    Result<void> deleteContainer(const QString& containerID, const QUrl& packageURL) const;

    // The column folders under "boards", unsorted; empty when unlistable.
    static QList<QUrl> containerDirectories(const QUrl& packageURL);
    // "main.json" first, then every ".json" file below "boards"; hidden items skipped.
    static QList<QUrl> documentFiles(const QUrl& packageURL);

    // The card a URL names, or none when it is not "<package>.kanban/boards/
    // <column>/<card>.json" of an existing package folder (the nearest one).
    static std::optional<KanbanCardFileLocation> cardFileLocation(const QUrl& url);
    // Moves a card to another position, column or identifier within one
    // package. The new file is written first, then the destination's and the
    // source's card orders, and only then is the old file removed, so the card
    // stays visible whatever step fails. An index is clamped to the
    // destination column; none appends.
    Result<KanbanCardFileMoveResult> moveCardFile(const QUrl& from, const QUrl& to,
                                                  std::optional<qsizetype> index,
                                                  const Password& password) const;

    // Seals every plain document of the package under the password and
    // returns the header of "main.json". Documents sealed already stay as
    // they are; when the password does not open them, nothing is changed.
    Result<SecretContentMetadata> enableSecretContent(const QUrl& packageURL,
                                                      const QString& password) const;
    // Writes every sealed document back as plain text and forgets its
    // remembered password; a password that does not open a document stops
    // there, leaving the rest sealed.
    Result<void> disableSecretContent(const QUrl& packageURL, const Password& password) const;

private:
    Result<void> initializePackageContents(const KanbanPackageLayout& layout) const;
    Result<QStringList> readBoardOrder(const KanbanDocumentIO& io,
                                       const KanbanPackageLayout& layout,
                                       const Password& password) const;
    // The column's document with both fields present: completed and written
    // back when one was missing, the fall-back when it cannot be read.
    Result<KanbanBoardDocument> readContainer(const QString& containerID,
                                              const KanbanDocumentIO& io,
                                              const KanbanPackageLayout& layout,
                                              const Password& password) const;
    Result<QList<KanbanCardModel>>
    readCards(const QString& containerID, const QStringList& cardOrder, const KanbanDocumentIO& io,
              const KanbanPackageLayout& layout, const Password& password) const;

    KanbanDocumentIO documentIO(const KanbanPackageLayout& layout) const;

    SecretContentService secrets_;
    std::shared_ptr<KanbanSecretKeyCache> keys_;
};

} // namespace quillmar
