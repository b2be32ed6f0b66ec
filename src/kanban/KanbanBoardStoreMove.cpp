// The card path and card move operations of KanbanBoardStore.

#include "kanban/KanbanBoardStore.h"
#include "kanban/KanbanDocumentIO.h"
#include "kanban/KanbanDocuments.h"
#include "kanban/KanbanPackageLayout.h"
#include "kanban/KanbanText.h"
#include "storage/ItemNames.h"

#include <QFileInfo>
#include <algorithm>

namespace quillmar {

namespace {

using Code = KanbanBoardStoreError::Code;

// The nearest enclosing folder named "*.kanban" that exists as a folder.
std::optional<QString> enclosingPackage(const QString& filePath) {
    // The walk starts at the folder holding the file, so a last path part that itself ends in
    // ".kanban" is not taken for the package.
    QString folder = QFileInfo(filePath).path();
    // Going from the inside out makes the innermost package win. The size test ends the walk at
    // "/" or ".", which are a single character.
    while (folder.size() >= 2) {
        const QFileInfo info(folder);
        if (info.suffix().toLower() == QStringLiteral("kanban") && info.isDir()) {
            return folder;
        }
        const QString parent = info.path();
        // A root that is its own parent but longer than one character would otherwise keep the
        // loop running forever.
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    return std::nullopt;
}

// Gives the position of the first matching column, or -1, which callers must test before indexing.
// The id found may be spelt differently from the one asked for, so later steps use the board's own
// id.
qsizetype indexOfContainer(const KanbanBoardModel& board, const QString& id) {
    const auto it = std::ranges::find_if(board.containers, [&](const KanbanContainerModel& c) {
        return kanbanTextsEqual(c.id, id);
    });
    return it == board.containers.end() ? -1 : it - board.containers.begin();
}

// Identifiers match as canonically equivalent texts.
qsizetype indexOfEquivalentCard(const KanbanContainerModel& container, const QString& id) {
    const auto it = std::ranges::find_if(container.cards, [&](const KanbanCardModel& card) {
        return kanbanTextsEqual(card.id, id);
    });
    return it == container.cards.end() ? -1 : it - container.cards.begin();
}

} // namespace

std::optional<KanbanCardFileLocation> KanbanBoardStore::cardFileLocation(const QUrl& url) {
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = standardizedPath(url);
    const QFileInfo file(path);
    if (file.suffix().toLower() != QStringLiteral("json")) {
        return std::nullopt;
    }
    const auto package = enclosingPackage(path);
    if (!package) {
        return std::nullopt;
    }
    // The + 1 skips the slash after the package path. Exactly three parts must remain, "boards",
    // the column folder and the file, so files lying higher or deeper are not cards.
    const QStringList parts =
        path.mid(package->size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 3 || parts[0] != QStringLiteral("boards") ||
        parts[2] == QStringLiteral("main.json")) {
        return std::nullopt;
    }
    const QString containerID = parts[1];
    // Only the last extension is dropped, so "v1.2.json" has the card identifier "v1.2".
    const QString cardID = file.completeBaseName();
    // Only identifiers that name a card file of their own ("main.JSON" would
    // reach the column's document).
    if (!KanbanPackageLayout::isValidIdentifier(containerID) ||
        !KanbanPackageLayout::isValidIdentifier(cardID) || cardID == QStringLiteral("main")) {
        return std::nullopt;
    }
    return KanbanCardFileLocation{QUrl::fromLocalFile(*package), containerID, cardID,
                                  QUrl::fromLocalFile(path)};
}

// Moves or renames a card within one package, or reorders it when both URLs name the same file and
// an index is given. The board is changed in a copy first, and the first write comes only after
// the checks made here. A write that fails returns at once, leaving the finished steps on disk.
auto KanbanBoardStore::moveCardFile(const QUrl& from, const QUrl& to,
                                    std::optional<qsizetype> index, const Password& password) const
    -> Result<KanbanCardFileMoveResult> {
    const auto source = cardFileLocation(from);
    const auto destination = cardFileLocation(to);
    if (!source || !destination) {
        return std::unexpected(KanbanBoardStoreError(Code::invalidCardPath));
    }
    if (standardizedPath(source->boardURL) != standardizedPath(destination->boardURL)) {
        return std::unexpected(KanbanBoardStoreError(Code::crossBoardMove));
    }
    const QString sourcePath = standardizedPath(source->cardURL);
    const QString destinationPath = standardizedPath(destination->cardURL);
    if (!KanbanPackageLayout::itemExists(sourcePath)) {
        return std::unexpected(KanbanBoardStoreError(Code::missingSourceCard));
    }
    KanbanCardFileMoveResult result{
        source->boardURL,         source->cardURL, destination->cardURL, source->containerID,
        destination->containerID, source->cardID,  destination->cardID};
    const bool samePath = sourcePath == destinationPath;
    // The same path without an index asks for no change, so this succeeds before the board is
    // loaded or the password is used.
    if (samePath && !index) {
        return result;
    }
    // An existing destination is refused rather than overwritten. With the same path that file is
    // the card itself, so the test is left out.
    if (!samePath && KanbanPackageLayout::itemExists(destinationPath)) {
        return std::unexpected(KanbanBoardStoreError(Code::destinationExists));
    }

    const auto loaded = loadBoard(source->boardURL, password);
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    KanbanBoardModel board = *loaded;
    const qsizetype sourceColumn = indexOfContainer(board, source->containerID);
    const qsizetype sourceRow =
        sourceColumn < 0 ? -1
                         : indexOfEquivalentCard(board.containers[sourceColumn], source->cardID);
    // The file being on disk is not enough: the loaded board must hold the card too. A column that
    // was not found also ends here, as its row is -1.
    if (sourceRow < 0) {
        return std::unexpected(KanbanBoardStoreError(Code::missingSourceCard));
    }
    const qsizetype destinationColumn = indexOfContainer(board, destination->containerID);
    if (destinationColumn < 0) {
        return std::unexpected(KanbanBoardStoreError(Code::missingDestinationContainer));
    }

    const KanbanPackageLayout layout(source->boardURL);
    const KanbanDocumentIO io = documentIO(layout);
    // When the card stays in its column, both references name the same container, so taking the
    // card out also shortens the list it is put back into.
    KanbanContainerModel& from_ = board.containers[sourceColumn];
    KanbanContainerModel& to_ = board.containers[destinationColumn];
    const KanbanCardModel taken = from_.cards.takeAt(sourceRow);

    // The card's text comes from the loaded board; a card whose file did
    // not decode completely would lose what could not be read.
    const QString oldPath = layout.cardPath(from_.id, taken.id).value();
    // This read is only a check and its text is not used further. A failed read leaves the
    // document empty and is refused like one that does not decode.
    const auto oldBytes = io.read(oldPath, password);
    const auto oldDocument =
        oldBytes ? decodeKanbanCardDocument(*oldBytes) : std::optional<KanbanCardDocument>();
    if (!oldDocument || !oldDocument->fullyDecoded) {
        return std::unexpected(KanbanBoardStoreError(Code::unreadableSourceCard, oldPath));
    }

    // The moved card has already been taken out, so a reorder does not find itself here. An
    // equivalent identifier spelt differently may pass the file test above and is caught by this
    // one.
    if (indexOfEquivalentCard(to_, destination->cardID) >= 0) {
        return std::unexpected(KanbanBoardStoreError(Code::destinationExists));
    }
    const KanbanCardModel moved{destination->cardID, taken.body, taken.colorName};
    // The index counts the cards left after the moved one was taken out. In a column a, b, c,
    // moving a to index 2 gives b, c, a; index 9 is cut to 2 and a negative one to 0. Without an
    // index the card goes last.
    const qsizetype position =
        index ? std::clamp<qsizetype>(*index, 0, to_.cards.size()) : to_.cards.size();
    to_.cards.insert(position, moved);
    // Built from the board's own column identifier and settled before the first write, so an
    // identifier that cannot name a file stops the move with the disk unchanged.
    const auto newPath = layout.cardPath(to_.id, moved.id);
    if (!newPath) {
        return std::unexpected(newPath.error());
    }

    // Each step leaves the card visible: first its new file, then the orders
    // that name it, and only then is the old file removed.
    if (auto written = writeCard(moved, to_.id, source->boardURL, password); !written) {
        return std::unexpected(written.error());
    }
    if (auto saved = saveContainer(to_, source->boardURL, password); !saved) {
        return std::unexpected(saved.error());
    }
    // Within one column the save above has already stored the new order.
    if (sourceColumn != destinationColumn) {
        if (auto saved = saveContainer(from_, source->boardURL, password); !saved) {
            return std::unexpected(saved.error());
        }
    }
    // A pure reorder keeps its path, and removing the "old" file would then remove the card just
    // written.
    if (*newPath != oldPath) {
        if (auto removed = deleteCardFile(taken.id, from_.id, source->boardURL); !removed) {
            return std::unexpected(removed.error());
        }
    }
    // The column identifiers reported are those the board holds; the URLs and card identifiers
    // stay as they were asked for.
    result.sourceContainerID = from_.id;
    result.destinationContainerID = to_.id;
    return result;
}

} // namespace quillmar
