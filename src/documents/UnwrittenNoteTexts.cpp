/*
 * Keeps texts that could not be written to their files at the end of the draft file, and writes
 * those that wait for a drive to their notes once the awaited bytes are back. keep() and drop()
 * change the list in memory, then rewrite the draft file and the records in the user defaults, by
 * which restore() cuts the waiting texts off again at the next start. A wait runs from await()
 * through pathReturned() and a content check to returnedVersionFound(), which writes the note or
 * hands over to endWait().
 */
#include "documents/UnwrittenNoteTexts.h"

#include "platform/core/AtomicWrite.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PosixFile.h"
#include "platform/core/UserDefaults.h"
#include "storage/DriveOfPath.h"
#include "storage/FileModel.h"
#include "storage/KeptUnsavedText.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "storage/PathReturnWatcher.h"
#include "storage/SourceService.h"
#include "storage/UnsavedCopyInLocal.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>
#include <cstring>

namespace quillmar {

namespace {

// Stands between the parts of the draft file. restore() expects it before each waiting text that
// is not at the very start, so writing and reading must use the same one.
const QString separator = QStringLiteral("\n\n");

// The user default of the records of the texts that wait for a drive, kept
// by this class alone.
const QString awaitedRecordsKey = QStringLiteral("texts_awaiting_drive");

const QString pathKey = QStringLiteral("path");
const QString reasonKey = QStringLiteral("reason");
const QString noteDigestKey = QStringLiteral("note_digest");
const QString textDigestKey = QStringLiteral("text_digest");
const QString textLengthKey = QStringLiteral("text_length");
const QString driveKey = QStringLiteral("drive");
const QString driveSourceKey = QStringLiteral("source");
const QString driveTypeKey = QStringLiteral("type");
const QString driveRootKey = QStringLiteral("root");
// Left out where no UUID names the drive, and in the records of earlier
// versions.
const QString driveUuidKey = QStringLiteral("uuid");

// What the next start needs to find a waiting text at the end of the draft
// file, and the note bytes it waits for.
struct AwaitedRecord {
    QString path;
    QString reason;
    // Raw bytes, while textDigest holds hex digits: this one is compared with the digest of a
    // FileIdentity, the other with the result of digestOfText().
    QByteArray noteDigest;
    QByteArray textDigest;
    // Counted in the UTF-16 units of a QString, not in bytes of the file, since restore() cuts the
    // text off by it.
    qsizetype textLength = 0;
    std::optional<DriveOfPath::Volume> drive;
};

QVariantMap driveRecord(const DriveOfPath::Volume& drive) {
    QVariantMap record{
        {driveSourceKey, drive.source}, {driveTypeKey, drive.type}, {driveRootKey, drive.root}};
    if (!drive.uuid.isEmpty()) {
        record.insert(driveUuidKey, drive.uuid);
    }
    return record;
}

// None for a record of a drive that is not whole, as the records of texts
// kept before the drive was recorded are.
std::optional<DriveOfPath::Volume> driveOfRecord(const QVariantMap& record) {
    DriveOfPath::Volume drive{
        record.value(driveSourceKey).toString(), record.value(driveTypeKey).toString(),
        record.value(driveRootKey).toString(), record.value(driveUuidKey).toString()};
    // An empty UUID is let through, because a drive without one is still recorded.
    if (drive.source.isEmpty() || drive.type.isEmpty() || drive.root.isEmpty()) {
        return std::nullopt;
    }
    return drive;
}

QByteArray digestOfText(const QString& text) {
    return FileIdentity::digestOf(text.toUtf8()).toHex();
}

// The records stored; one that is not whole (an edited file) is passed over,
// and the draft file then does not end as the others say.
QList<AwaitedRecord> storedRecords() {
    QList<AwaitedRecord> records;
    const auto stored = UserDefaults::standard()->arrayForKey(awaitedRecordsKey);
    for (const QVariant& value : stored.value_or(QVariantList())) {
        const QVariantMap map = value.toMap();
        AwaitedRecord record{map.value(pathKey).toString(),
                             map.value(reasonKey).toString(),
                             QByteArray::fromHex(map.value(noteDigestKey).toString().toLatin1()),
                             map.value(textDigestKey).toString().toLatin1(),
                             map.value(textLengthKey).toLongLong(),
                             driveOfRecord(map.value(driveKey).toMap())};
        // A value of the wrong type becomes an empty map, and a missing length becomes 0, so both
        // fail here. The test also keeps negative lengths away from the cutting in restore().
        if (!record.path.isEmpty() && !record.noteDigest.isEmpty() && record.textLength > 0) {
            records.append(std::move(record));
        }
    }
    return records;
}

} // namespace

UnwrittenNoteTexts::UnwrittenNoteTexts(DraftStore draftStore)
    : draftStore_(std::move(draftStore)) {
    restore(draftStore_.load());
}

UnwrittenNoteTexts::~UnwrittenNoteTexts() = default;

// Goes through the records backwards, since the last one describes the very end of the file. With
// a file of “abc”, two line breaks and “xyz”, and one record of length 3, before is 5, “xyz” is
// cut off, the five characters left end with the separator, and “abc” remains as the draft's own
// text.
void UnwrittenNoteTexts::restore(const QString& draftFileText) {
    const QList<AwaitedRecord> records = storedRecords();
    QString rest = draftFileText;
    QList<std::shared_ptr<Kept>> restored;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        const QString text = rest.right(record->textLength);
        const qsizetype before = rest.size() - record->textLength;
        // The length is tested first: right() gives the whole text when asked for more than there
        // is, and before is then negative, which sliced() must not be given.
        const bool fits = record->textLength <= rest.size() &&
                          digestOfText(text) == record->textDigest &&
                          (before == 0 || rest.sliced(0, before).endsWith(separator));
        if (!fits) {
            Logger::error(QStringLiteral("The draft “%1” no longer ends with the unsaved text of "
                                         "“%2” that waited there for its drive; the draft is "
                                         "taken as it is, and waits for no drive.")
                              .arg(draftPath().value_or(QString()), record->path),
                          "restore(_:)", __LINE__);
            // One misfit also undoes the records already matched, so that their texts are not both
            // in the draft's own text and in the list.
            restored.clear();
            rest = draftFileText;
            break;
        }
        auto kept = std::make_shared<Kept>();
        kept->edit = UnwrittenEdit{record->path, text, record->reason};
        kept->awaitedDigest = record->noteDigest;
        kept->awaitedDrive = record->drive;
        restored.prepend(std::move(kept));
        rest.truncate(before == 0 ? 0 : before - separator.size());
    }
    draftText_ = rest;
    kept_ = std::move(restored);
    // The counts differ only after a misfit. The list is empty then, so this removes the records,
    // and the next start does not try them again.
    if (kept_.size() != records.size()) {
        storeAwaitedRecords();
    }
    // The waits start only once kept_ holds the entries, because pathReturned() looks its entry up
    // there.
    for (const auto& kept : std::as_const(kept_)) {
        await(*kept);
    }
}

bool UnwrittenNoteTexts::setDraftText(const QString& text) {
    // The new text stays in memory even when the file cannot be written, so the next successful
    // store of any text writes it too.
    draftText_ = text;
    return storeDraft();
}

bool UnwrittenNoteTexts::storeDraft() const {
    QStringList parts;
    if (!draftText_.isEmpty()) {
        parts.append(draftText_);
    }
    // Two passes over the list, each in the order kept. If A and C wait and B does not, the file
    // holds the draft's own text, B, A, C, and the records name A, then C.
    for (const bool awaiting : {false, true}) {
        for (const auto& kept : kept_) {
            if (kept->awaitedDigest.has_value() == awaiting) {
                parts.append(kept->edit.text);
            }
        }
    }
    return draftStore_.store(parts.join(separator));
}

void UnwrittenNoteTexts::storeAwaitedRecords() const {
    QVariantList records;
    for (const auto& kept : kept_) {
        // The records must follow the same order as the waiting texts in the draft file, or their
        // lengths and digests would be matched against the wrong pieces.
        if (kept->awaitedDigest) {
            QVariantMap record{{pathKey, kept->edit.path},
                               {reasonKey, kept->edit.failure},
                               {noteDigestKey, QString::fromLatin1(kept->awaitedDigest->toHex())},
                               {textDigestKey, QString::fromLatin1(digestOfText(kept->edit.text))},
                               {textLengthKey, static_cast<qlonglong>(kept->edit.text.size())}};
            if (kept->awaitedDrive) {
                record.insert(driveKey, driveRecord(*kept->awaitedDrive));
            }
            records.append(record);
        }
    }
    if (records.isEmpty()) {
        (void)UserDefaults::standard()->removeObject(awaitedRecordsKey);
    } else {
        (void)UserDefaults::standard()->setObject(awaitedRecordsKey, records);
    }
}

// keep() adds an entry only where this finds none. Each entry has its own allocation, so the
// pointer stays good when the list grows, until the entry itself is removed.
UnwrittenNoteTexts::Kept* UnwrittenNoteTexts::keptFor(const QString& path) {
    const auto found = std::ranges::find_if(
        kept_, [&](const std::shared_ptr<Kept>& kept) { return kept->edit.path == path; });
    return found == kept_.end() ? nullptr : found->get();
}

bool UnwrittenNoteTexts::awaitsDrive(const QString& path) const {
    return std::ranges::any_of(kept_, [&](const std::shared_ptr<Kept>& kept) {
        return kept->edit.path == path && kept->awaitedDigest;
    });
}

std::optional<QString> UnwrittenNoteTexts::keep(const UnwrittenEdit& edit,
                                                const std::optional<AwaitedNote>& awaited) {
    const QString draft = draftPath().value_or(QString());
    if (edit.text.isEmpty()) {
        Logger::error(QStringLiteral("“%1” could not be saved (%2); it had no text to keep.")
                          .arg(edit.path, edit.failure),
                      "keep(_:awaited:)", __LINE__);
        return std::nullopt;
    }
    // A version without a digest could not be recognised on its return, so its text is kept
    // without waiting, and its drive is not noted either.
    const std::optional<QByteArray> digest =
        awaited ? awaited->version.contentDigest : std::nullopt;
    const auto drive = digest ? awaited->drive : std::nullopt;
    Kept* kept = keptFor(edit.path);
    if (!kept) {
        kept_.append(std::make_shared<Kept>());
        kept = kept_.back().get();
    }
    // The entry changes before the store, because storeDraft() writes what the list holds. The old
    // values are held back so that a failed store can undo the change.
    const UnwrittenEdit editBefore = std::exchange(kept->edit, edit);
    const auto digestBefore = std::exchange(kept->awaitedDigest, digest);
    const auto driveBefore = std::exchange(kept->awaitedDrive, drive);
    if (!storeDraft()) {
        // An empty path means that the entry was made just above and is the last in the list. Any
        // other entry gets its earlier text and wait back, and its watcher has not been touched.
        if (editBefore.path.isEmpty()) {
            kept_.removeLast();
        } else {
            kept->edit = editBefore;
            kept->awaitedDigest = digestBefore;
            kept->awaitedDrive = driveBefore;
        }
        Logger::error(QStringLiteral("“%1” could not be saved (%2), nor its unsaved text kept in "
                                     "the draft “%3”.")
                          .arg(edit.path, edit.failure, draft),
                      "keep(_:awaited:)", __LINE__);
        return std::nullopt;
    }
    // Written only after the draft file, so that a failed store leaves the earlier records in
    // place beside the earlier text.
    storeAwaitedRecords();
    KeptUnsavedText::remember({edit.path, draft, edit.failure});
    Logger::error(QStringLiteral("“%1” could not be saved (%2); its unsaved text is kept in the "
                                 "draft “%3”%4.")
                      .arg(edit.path, edit.failure, draft,
                           digest ? QStringLiteral(" until its drive is back") : QString()),
                  "keep(_:awaited:)", __LINE__);
    if (digest) {
        await(*kept);
    } else {
        // An entry used again may still have the watcher of an earlier wait, which has nothing to
        // wait for now.
        kept->watcher.reset();
    }
    return draft;
}

// When no text is kept for the path, neither the draft file nor the records are written.
void UnwrittenNoteTexts::drop(const QString& path) {
    if (kept_.removeIf([&](const std::shared_ptr<Kept>& kept) { return kept->edit.path == path; }) >
        0) {
        storeDraft();
        storeAwaitedRecords();
        KeptUnsavedText::forget(path);
    }
}

// The watcher is made once for an entry, but is given the drive at each call, since keep() may
// have replaced it. Its callback holds the path and not the entry, which may be gone when the path
// returns.
void UnwrittenNoteTexts::await(Kept& kept) {
    if (!kept.watcher) {
        kept.watcher = std::make_unique<PathReturnWatcher>(
            [this, path = kept.edit.path] { pathReturned(path); });
    }
    kept.watcher->watch(kept.edit.path, kept.awaitedDrive);
}

void UnwrittenNoteTexts::pathReturned(const QString& path) {
    Kept* kept = keptFor(path);
    // A text that the shown note holds is passed over here without ending its wait, and stays in
    // the draft until drop() or a later keep().
    if (!kept || !kept->awaitedDigest || (isHeldByShownNote && isHeldByShownNote(path))) {
        return;
    }
    if (!kept->check) {
        kept->check = std::make_unique<FileContentCheck>();
    }
    kept->check->start(QFile::encodeName(path),
                       [this, path](const std::optional<FileIdentity>& onDisk) {
                           returnedVersionFound(path, onDisk);
                       });
}

void UnwrittenNoteTexts::returnedVersionFound(const QString& path,
                                              const std::optional<FileIdentity>& onDisk) {
    // Looked up and tested again, because between the start of the check and its answer the text
    // may have been dropped, kept anew without a wait, or taken up by the shown note.
    Kept* kept = keptFor(path);
    if (!kept || !kept->awaitedDigest || (isHeldByShownNote && isHeldByShownNote(path))) {
        return;
    }
    using Outcome = WaitEnded::Outcome;
    if (!onDisk) {
        endWait(*kept, Outcome::noteIsGone, QStringLiteral("nothing readable is at its path"));
        return;
    }
    // A file whose digest is not known counts as changed too, since an empty optional never equals
    // the awaited digest.
    if (onDisk->contentDigest != kept->awaitedDigest) {
        endWait(*kept, Outcome::noteChanged,
                QStringLiteral("another version of the note is there now"));
        return;
    }
    // A version written meanwhile by someone else is kept beside the note.
    const QUrl url = QUrl::fromLocalFile(path);
    // Set up with the version just checked, and before the save. The copies it lists are announced
    // only when the save has succeeded.
    SaveGuard guard(path, onDisk);
    postLaterConflictCopiesKept(guard, url);
    if (const auto saved = FileModel::create(url)->save(kept->edit.text); !saved) {
        endWait(*kept, Outcome::noteNotWritten, saved.error().description);
        return;
    }
    for (const KeptConflictCopy& copy : guard.conflictCopies()) {
        postConflictCopyKept(url, copy);
    }
    // The text leaves the draft only after the save, so that a failed write still finds it there
    // for endWait().
    drop(path);
    if (onWaitEnded) {
        onWaitEnded({path, Outcome::writtenToNote, QString()});
    }
}

void UnwrittenNoteTexts::endWait(Kept& kept, WaitEnded::Outcome outcome, const QString& why) {
    // Copied, because removing the entry further down frees kept, while the path is still needed
    // for the notice and the callback.
    const QString path = kept.edit.path;
    const QString draft = draftPath().value_or(QString());
    // The note of its own is made before the text leaves the draft, so that the text is at no time
    // without a place on disk.
    const auto copy = UnsavedCopyInLocal::create(QFileInfo(path).completeBaseName(),
                                                 QStringLiteral("md"), kept.edit.text.toUtf8());
    if (copy) {
        Logger::error(QStringLiteral("The unsaved text of “%1”, kept in the draft “%2”, is not "
                                     "written to the note now that its drive is back (%3); it is "
                                     "kept in “%4”.")
                          .arg(path, draft, why, *copy),
                      "endWait(_:outcome:why:)", __LINE__);
        kept_.removeIf([&](const std::shared_ptr<Kept>& each) { return each->edit.path == path; });
        KeptUnsavedText::remember({path, *copy, why});
        // The sidebar lists it.
        NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
    } else {
        Logger::error(QStringLiteral("The unsaved text of “%1”, kept in the draft “%2”, is not "
                                     "written to the note now that its drive is back (%3), nor "
                                     "kept in a note of its own in “%4” (%5); it stays in the "
                                     "draft.")
                          .arg(path, draft, why, SourceService::localFolderPath(),
                               QString::fromLocal8Bit(std::strerror(copy.error()))),
                      "endWait(_:outcome:why:)", __LINE__);
        // Without a digest the text counts as one that waits for nothing: it moves before the
        // waiting ones in the draft file, has no record any more, and is read as part of the
        // draft's own text at the next start.
        kept.awaitedDigest.reset();
        kept.awaitedDrive.reset();
        kept.watcher.reset();
    }
    storeDraft();
    storeAwaitedRecords();
    if (onWaitEnded) {
        onWaitEnded({path, outcome, copy.value_or(draft)});
    }
}

std::optional<QString>
UnwrittenNoteTexts::folderInPlaceOfDrive(const QString& path,
                                         const std::optional<DriveOfPath::Place>& seenFolder) {
    // A missing seenFolder or a note still at its path settles the answer before any drives are
    // compared.
    if (!seenFolder || !posix::isNothingAt(QFile::encodeName(path))) {
        return std::nullopt;
    }
    return DriveOfPath::folderOnOtherDrive(path, *seenFolder);
}

} // namespace quillmar
