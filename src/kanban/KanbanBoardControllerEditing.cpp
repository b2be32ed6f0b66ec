// Editing and saving of the board controller.

#include "kanban/KanbanBoardController.h"
#include "kanban/KanbanBoardControllerView.h"
#include "kanban/KanbanCardDragPayload.h"
#include "kanban/KanbanPackageLayout.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/ConflictCopy.h"
#include "secret/UnsavedSecretText.h"
#include "storage/FileModel.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "storage/SystemService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace quillmar {

namespace {

QString newIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The save of a card leaves the version it must not overwrite beside the
// card file, inside the package, where no one looks and where a column
// without a card order would take it for a card. It moves beside the package
// (on the same file system, so a rename), and stays where it is only when
// that fails. Returns where it is kept.
QString keepOutsidePackage(const QString& copy, const KanbanPackageLayout& layout) {
    const auto moved = ConflictCopy::moveBeside(QFile::encodeName(copy),
                                                QFile::encodeName(layout.cardConflictCopyPath()),
                                                QDateTime::currentDateTime());
    if (!moved) {
        Logger::error(QStringLiteral("Kept the card's conflict copy at ") + copy + u' ' +
                          qt_error_string(moved.error()),
                      "saveCard(_:containerID:)", __LINE__);
        return copy;
    }
    return QFile::decodeName(*moved);
}

// The version of a card file that its save may replace, judged before the
// write so that another version is kept as a conflict copy at once: the one
// the board last loaded or wrote (known). Its bytes decide, since a rewrite
// in place within one tick of a coarse clock (FAT, exFAT, FUSE's cached
// attributes) keeps the time, size and inode, and a touch changes the time
// alone; a card file is small, so it is read here. The same bytes are
// expected under whatever metadata they have now; none (every version on
// disk is another one) when the bytes differ. Where the file cannot be read
// here, its metadata judges.
std::optional<FileIdentity> expectedCardVersion(const QString& path,
                                                std::optional<FileIdentity> known) {
    if (!known || !known->contentDigest) {
        return known;
    }
    auto onDisk = FileIdentity::ofContentAt(QFile::encodeName(path));
    if (!onDisk) {
        known->contentDigest.reset();
        return known;
    }
    if (onDisk->contentDigest != known->contentDigest) {
        return std::nullopt;
    }
    onDisk->contentDigest.reset();
    return onDisk;
}

qsizetype indexOfCard(const KanbanContainerModel& container, const QString& cardID) {
    for (qsizetype index = 0; index < container.cards.size(); ++index) {
        if (container.cards[index].id == cardID) {
            return index;
        }
    }
    return -1;
}

} // namespace

KanbanContainerModel* KanbanBoardController::container(const QString& containerID) {
    for (KanbanContainerModel& column : board_.containers) {
        if (column.id == containerID) {
            return &column;
        }
    }
    return nullptr;
}

void KanbanBoardController::addContainer() {
    perform([this] {
        const auto allowed = [this] { return acceptsEdits() && !isLoadingBoard_; };
        if (!allowed() || (pickUpOutsideChanges() && !allowed())) {
            return;
        }
        board_.containers.append({newIdentifier(), KanbanBoardStore::defaultColumnName(), {}});
        saveContainer(board_.containers.last());
        saveBoardOrder();
        reloadColumns(std::nullopt, false);
    });
}

void KanbanBoardController::renameContainer(const QString& containerID, const QString& name) {
    perform([this, containerID, name] {
        if (!acceptsEdits()) {
            return;
        }
        // The column shows the typed title already; only a reload that brought
        // in others' changes has to show it again.
        const bool reloaded = pickUpOutsideChanges();
        KanbanContainerModel* column = container(containerID);
        if (!column) {
            return;
        }
        column->name = name;
        saveContainer(*column);
        if (reloaded) {
            reloadColumns(std::nullopt, false);
        }
    });
}

void KanbanBoardController::deleteContainer(const QString& containerID) {
    perform([this, containerID] {
        if (!acceptsEdits()) {
            return;
        }
        pickUpOutsideChanges();
        const KanbanContainerModel* column = container(containerID);
        if (!column) {
            return;
        }
        if (!column->cards.isEmpty() && !(view_ && view_->confirmDeleteContainer(column->name))) {
            return;
        }
        for (const KanbanCardModel& card : column->cards) {
            cancelPendingCardSave({containerID, card.id});
        }
        board_.containers.removeIf(
            [&](const KanbanContainerModel& candidate) { return candidate.id == containerID; });
        saveBoardOrder();
        deleteContainerFiles(containerID);
        reloadColumns(std::nullopt, false);
    });
}

void KanbanBoardController::moveContainer(const QString& containerID, qsizetype dropIndex) {
    perform([this, containerID, dropIndex] {
        if (!acceptsEdits()) {
            return;
        }
        pickUpOutsideChanges();
        qsizetype from = -1;
        for (qsizetype index = 0; index < board_.containers.size(); ++index) {
            if (board_.containers[index].id == containerID) {
                from = index;
            }
        }
        if (from < 0) {
            return;
        }
        // The drop index counts the column itself; taken out, the columns after
        // it move up by one.
        const qsizetype target = std::clamp(from < dropIndex ? dropIndex - 1 : dropIndex,
                                            qsizetype(0), board_.containers.size() - 1);
        if (target == from) {
            return;
        }
        board_.containers.move(from, target);
        saveBoardOrder();
        reloadColumns(std::nullopt, false);
    });
}

void KanbanBoardController::addCard(const QString& containerID) {
    perform([this, containerID] {
        if (!acceptsEdits()) {
            return;
        }
        pickUpOutsideChanges();
        KanbanContainerModel* column = container(containerID);
        if (!column) {
            return;
        }
        const KanbanCardModel card{newIdentifier(), std::nullopt, std::nullopt};
        column->cards.append(card);
        saveCard(card, containerID);
        saveContainer(*column);
        reloadColumns(card.id, true);
    });
}

void KanbanBoardController::updateCard(const KanbanCardModel& card, const QString& containerID) {
    perform([this, card, containerID] {
        if (!acceptsEdits()) {
            return;
        }
        KanbanContainerModel* column = container(containerID);
        const qsizetype index = column ? indexOfCard(*column, card.id) : -1;
        if (index < 0) {
            return;
        }
        column->cards[index] = card;
        scheduleCardSave({containerID, card.id});
    });
}

bool KanbanBoardController::acceptsCardDrag(const KanbanCardDragPayload& payload) const {
    return fileModel_ && payload.isFromBoard(packageURL());
}

void KanbanBoardController::moveCard(const KanbanCardDragPayload& payload,
                                     const QString& targetContainerID, qsizetype dropIndex) {
    perform([this, payload, targetContainerID, dropIndex] {
        if (!acceptsEdits() || !acceptsCardDrag(payload)) {
            return;
        }
        pickUpOutsideChanges();
        KanbanContainerModel* source = container(payload.containerID);
        KanbanContainerModel* target = container(targetContainerID);
        const qsizetype from = source ? indexOfCard(*source, payload.cardID) : -1;
        if (!target || from < 0) {
            return;
        }
        const CardKey sourceKey{source->id, payload.cardID};
        const bool wasPending = cancelPendingCardSave(sourceKey);
        const KanbanCardModel card = source->cards.takeAt(from);
        const bool sameColumn = source == target;
        const qsizetype to = std::clamp(sameColumn && from < dropIndex ? dropIndex - 1 : dropIndex,
                                        qsizetype(0), target->cards.size());
        target->cards.insert(to, card);

        if (sameColumn) {
            if (wasPending && !saveCard(card, source->id)) {
                pendingCardSaves_[sourceKey] = std::nullopt;
            }
            saveContainer(*source);
            reloadColumns(card.id, false);
            return;
        }
        // The card is written into the target first and its old file removed
        // last, so that whatever step fails, the card is still in one column's
        // order with a file.
        const auto undo = [&] {
            target->cards.removeAt(to);
            source->cards.insert(from, card);
            if (wasPending) {
                pendingCardSaves_[sourceKey] = std::nullopt;
            }
            reloadColumns(std::nullopt, false);
        };
        if (!saveCard(card, target->id) || !saveContainer(*target)) {
            undo();
            return;
        }
        saveContainer(*source);
        deleteCardFile(card.id, source->id);
        reloadColumns(card.id, false);
    });
}

void KanbanBoardController::deleteCard(const QString& cardID, const QString& containerID) {
    perform([this, cardID, containerID] {
        if (!acceptsEdits()) {
            return;
        }
        pickUpOutsideChanges();
        KanbanContainerModel* column = container(containerID);
        const qsizetype index = column ? indexOfCard(*column, cardID) : -1;
        if (index < 0) {
            return;
        }
        cancelPendingCardSave({containerID, cardID});
        column->cards.removeAt(index);
        deleteCardFile(cardID, containerID);
        saveContainer(*column);
        reloadColumns(std::nullopt, false);
    });
}

void KanbanBoardController::reloadColumns(const std::optional<QString>& revealingCardID,
                                          bool beginEditing) {
    if (!view_) {
        return;
    }
    view_->reloadColumns();
    if (revealingCardID) {
        const QString cardID = *revealingCardID;
        schedule(pendingReveal_, std::chrono::milliseconds(0), [this, cardID, beginEditing] {
            perform([this, cardID, beginEditing] { revealCard(cardID, beginEditing, true); });
        });
    }
}

void KanbanBoardController::revealCard(const QString& cardID, bool beginEditing, bool retry) {
    if (!view_ || view_->revealCard(cardID, beginEditing) || !retry) {
        return;
    }
    // The card's view is made on the next layout pass; one more try then.
    schedule(pendingReveal_, std::chrono::milliseconds(0), [this, cardID, beginEditing] {
        perform([this, cardID, beginEditing] { revealCard(cardID, beginEditing, false); });
    });
}

// Card saves.

void KanbanBoardController::scheduleCardSave(const CardKey& key) {
    PendingSave& save = pendingCardSaves_[key];
    cancel(save);
    save = environment_.scheduler->schedule(environment_.timings.cardSaveDelay, [this, key] {
        perform([this, key] { runCardSave(key); });
    });
}

void KanbanBoardController::runCardSave(const CardKey& key) {
    writePendingCard(key);
    // Outside changes seen while the edit was pending were put off; the
    // last save to drain looks for them.
    if (pendingCardSaves_.empty()) {
        checkForOutsideChanges();
    }
}

bool KanbanBoardController::writePendingCard(const CardKey& key) {
    KanbanContainerModel* column = container(key.containerID);
    const qsizetype index = column ? indexOfCard(*column, key.cardID) : -1;
    if (index < 0 || saveCard(column->cards[index], key.containerID)) {
        pendingCardSaves_.erase(key);
        return true;
    }
    pendingCardSaves_[key] = std::nullopt;
    return false;
}

bool KanbanBoardController::cancelPendingCardSave(const CardKey& key) {
    const auto save = pendingCardSaves_.find(key);
    if (save == pendingCardSaves_.end()) {
        return false;
    }
    cancel(save->second);
    pendingCardSaves_.erase(save);
    return true;
}

auto KanbanBoardController::stopPendingCardSaveTimers() -> std::vector<CardKey> {
    std::vector<CardKey> keys;
    for (auto& [key, save] : pendingCardSaves_) {
        cancel(save);
        keys.push_back(key);
    }
    return keys;
}

bool KanbanBoardController::flushPendingCardSaves() {
    const OperationScope scope(*this);
    bool allWritten = true;
    for (const CardKey& key : stopPendingCardSaveTimers()) {
        allWritten = writePendingCard(key) && allWritten;
    }
    return allWritten;
}

QList<UnwrittenEdit> KanbanBoardController::flushPendingCardSavesAtTermination() {
    isTerminating_ = true;
    const OperationScope scope(*this);
    QList<UnwrittenEdit> unwritten;
    for (const CardKey& key : stopPendingCardSaveTimers()) {
        lastFailure_.clear();
        if (writePendingCard(key)) {
            continue;
        }
        // A failed write leaves the card where it was.
        const KanbanContainerModel* column = container(key.containerID);
        const KanbanCardModel& card = column->cards[indexOfCard(*column, key.cardID)];
        const KanbanPackageLayout layout(packageURL());
        const UnwrittenEdit edit{
            layout.cardPath(key.containerID, key.cardID).value_or(packagePath()),
            card.body.value_or(QString()), lastFailure_};
        if (isSecretContent()) {
            // Named after the board, as its conflict copies are.
            UnsavedSecretText::keep(environment_.secrets, edit,
                                    QFileInfo(layout.cardConflictCopyPath()).completeBaseName(),
                                    secretPassword_, secretMetadata_);
        } else {
            unwritten.append(edit);
        }
    }
    return unwritten;
}

// Writes.

bool KanbanBoardController::performWrite(
    const std::function<KanbanBoardStore::Result<void>()>& write, const QStringList& writtenPaths) {
    if (!fileModel_) {
        return false;
    }
    // A package moved or deleted outside is not written into, which would
    // bring back a part of it; the board shows that it is gone instead.
    if (!QFileInfo(packagePath()).isDir()) {
        if (displayState_ != DisplayState::missing) {
            //: Kanban board error: the board's package folder is no longer there; %1 is its name
            showKanbanAlert(QCoreApplication::translate(
                                "KanbanBoardController",
                                "“%1” was moved or deleted, so the change could not be saved.")
                                .arg(fileModel_->displayName()));
            showPackageMissing();
        }
        return false;
    }
    cancel(pendingReload_);
    if (auto written = write(); !written) {
        showKanbanAlert(written.error().description());
        return false;
    }
    if (boardFileSnapshot_) {
        boardFileSnapshot_->update(writtenPaths);
    }
    modifiedDate_ = SystemService::modificationDate(packageURL());
    watchWrittenPaths(writtenPaths);
    return true;
}

bool KanbanBoardController::saveCard(const KanbanCardModel& card, const QString& containerID) {
    const KanbanPackageLayout layout(packageURL());
    const QString path = layout.cardPath(containerID, card.id).value_or(QString());
    // The card file as the board last loaded or wrote it: a version someone
    // else wrote since, which no reload has shown while the edit was pending,
    // is kept as a conflict copy.
    std::optional<SaveGuard> guard;
    if (boardFileSnapshot_ && !path.isEmpty()) {
        guard.emplace(path, expectedCardVersion(path, boardFileSnapshot_->fileIdentity(path)));
    }
    QList<KeptConflictCopy> conflictCopies;
    const bool saved = performWrite(
        [&] {
            auto written = store_.writeCard(card, containerID, packageURL(), secretPassword_);
            if (guard) {
                for (KeptConflictCopy copy : guard->conflictCopies()) {
                    copy.path = keepOutsidePackage(copy.path, layout);
                    conflictCopies.append(copy);
                }
            }
            return written;
        },
        {path});
    if (guard && boardFileSnapshot_) {
        // A write in place that failed part way left the board's own bytes
        // in the card file, which its next save replaces whole.
        if (const auto& written = saved ? guard->written() : guard->partlyWritten()) {
            boardFileSnapshot_->record(path, *written);
        }
    }
    if (saved) {
        for (const KeptConflictCopy& copy : conflictCopies) {
            postConflictCopyKept(packageURL(), copy);
        }
    }
    return saved;
}

bool KanbanBoardController::saveContainer(const KanbanContainerModel& column) {
    const KanbanPackageLayout layout(packageURL());
    return performWrite([&] { return store_.saveContainer(column, packageURL(), secretPassword_); },
                        {layout.containerDocumentPath(column.id).value_or(QString())});
}

bool KanbanBoardController::saveBoardOrder() {
    const KanbanPackageLayout layout(packageURL());
    return performWrite(
        [&] { return store_.saveBoardOrder(board_, packageURL(), secretPassword_); },
        {layout.boardsPath(), layout.mainDocumentPath()});
}

bool KanbanBoardController::deleteCardFile(const QString& cardID, const QString& containerID) {
    const KanbanPackageLayout layout(packageURL());
    return performWrite([&] { return store_.deleteCardFile(cardID, containerID, packageURL()); },
                        {layout.cardPath(containerID, cardID).value_or(QString())});
}

bool KanbanBoardController::deleteContainerFiles(const QString& containerID) {
    const KanbanPackageLayout layout(packageURL());
    return performWrite([&] { return store_.deleteContainer(containerID, packageURL()); },
                        {layout.containerEntryPath(containerID).value_or(QString())});
}

} // namespace quillmar
