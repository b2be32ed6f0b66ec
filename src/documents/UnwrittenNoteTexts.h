#pragma once

#include "documents/DraftStore.h"
#include "platform/core/FileContentCheck.h"
#include "platform/core/FileIdentity.h"
#include "storage/DriveOfPath.h"
#include "storage/UnwrittenEdit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class PathReturnWatcher;

// Where the text of an item goes when it cannot be written to its file: into
// the draft file "Draft.md", after the draft's own text, until its file takes
// it or the person lets it go. The draft editor shows the draft's own text
// only; the texts kept after it are the person's to find where the notices
// say they are.
//
// A note whose drive is away (its file is gone, and the folder left in its
// place lies on another drive: DriveOfPath) is never written onto that
// folder. Its text waits for the note: once something is at the note's path
// again and it holds the bytes the text was edited from, the text is written
// there, whether the note is open then or not, and leaves the draft. Other
// bytes there are another program's version, which nothing here writes
// over; and once the drive is mounted again, wherever, with nothing at the
// note's path (the note was renamed or deleted on it, or the drive is
// mounted elsewhere now), the note may never come back. Either way the text
// waits no more: it leaves the draft for a note of its own in the Local
// source (UnsavedCopyInLocal), where the person sees and opens it. The texts
// that wait are recorded in the user defaults with the digest of those bytes
// and of themselves (never the text), and the drive's volume, so that the
// next start tells them apart from the draft's own text and goes on waiting;
// a draft file changed meanwhile by another program is the draft's own text
// whole.
//
// Every text kept is also recorded for the next start's notice
// (KeptUnsavedText), with where it went once it waits no more. Main thread
// only.
class UnwrittenNoteTexts {
public:
    // What the text of a note whose drive is away waits for: the version of
    // the note it was edited from, with the digest of its bytes, on the
    // drive of that note (none where it is not known: then only the note's
    // return to its path ends the wait).
    struct AwaitedNote {
        FileIdentity version;
        std::optional<DriveOfPath::Volume> drive;
    };

    // What became of a text that waited for its note's drive, now that the
    // drive or something at the note's path is back.
    struct WaitEnded {
        enum class Outcome {
            writtenToNote,
            // Nothing is at the note's path, or nothing readable.
            noteIsGone,
            // Another version of the note is there.
            noteChanged,
            // The note is there as it was, but could not be written.
            noteNotWritten,
        };
        QString path;
        Outcome outcome = Outcome::writtenToNote;
        // Where the text is kept now: a note of its own, or the draft where
        // none could be made; empty once written to the note.
        QString keptIn;
    };

    // Reads the draft file and the record of the texts that wait in it.
    explicit UnwrittenNoteTexts(DraftStore draftStore);
    ~UnwrittenNoteTexts();
    UnwrittenNoteTexts(const UnwrittenNoteTexts&) = delete;
    UnwrittenNoteTexts& operator=(const UnwrittenNoteTexts&) = delete;

    // --- The draft ----------------------------------------------------------------------
    // The draft's own text, without the texts kept after it.
    const QString& draftText() const { return draftText_; }
    // Stores the draft's own text, followed by the texts kept; false when the
    // draft file could not be written.
    bool setDraftText(const QString& text);
    std::optional<QString> draftPath() const { return draftStore_.filePath(); }

    // --- Keeping ------------------------------------------------------------------------
    // Keeps the text of an item that could not be written in the draft, in
    // place of the one kept for its path before; where, or none when the
    // draft could not be written or the text is empty. awaited is given when
    // the note's drive is away: the text then waits for that version of the
    // note to be back at the path. The log says which.
    std::optional<QString> keep(const UnwrittenEdit& edit,
                                const std::optional<AwaitedNote>& awaited);
    // The text kept for the path was written to its file, or let go.
    void drop(const QString& path);
    bool isKeepingAny() const { return !kept_.isEmpty(); }
    // Whether the text kept for the path waits for the note's drive.
    bool awaitsDrive(const QString& path) const;
    // Tells, for a path whose file is back, whether the note shown holds
    // unsaved text of its own for it: its own save writes it then, and the
    // text kept here is left to that save. None answers no.
    std::function<bool(const QString& path)> isHeldByShownNote;
    // Told whenever a text waits no more; one the shown note holds goes on
    // with that note, and is not told of.
    std::function<void(const WaitEnded& ended)> onWaitEnded;

    // --- The drive of a note ------------------------------------------------------------
    // When no file is where path leads and the nearest folder above it lies
    // on another drive than the note's folder did (`seenFolder`, taken when
    // the note was last read or written: DriveOfPath): that folder, left
    // where the note's drive was. None when the drive is there, or where the
    // note's folder lay is not known.
    static std::optional<QString>
    folderInPlaceOfDrive(const QString& path, const std::optional<DriveOfPath::Place>& seenFolder);

private:
    struct Kept {
        UnwrittenEdit edit;
        // The digest of the note's bytes the text waits for; none when it
        // waits for nothing.
        std::optional<QByteArray> awaitedDigest;
        // The drive whose return ends the wait, when known.
        std::optional<DriveOfPath::Volume> awaitedDrive;
        std::unique_ptr<PathReturnWatcher> watcher;
        std::unique_ptr<FileContentCheck> check;
    };

    // The draft file: the draft's own text, the texts that wait for nothing,
    // then those that wait, so that the next start finds those at its end.
    bool storeDraft() const;
    void storeAwaitedRecords() const;
    // Splits the texts that the records say wait off the end of the draft
    // file's text.
    void restore(const QString& draftFileText);
    void await(Kept& kept);
    void pathReturned(const QString& path);
    void returnedVersionFound(const QString& path, const std::optional<FileIdentity>& onDisk);
    // The kept text waits no more: it goes to a note of its own, or, where
    // none can be made, stays in the draft.
    void endWait(Kept& kept, WaitEnded::Outcome outcome, const QString& why);
    Kept* keptFor(const QString& path);

    DraftStore draftStore_;
    QString draftText_;
    // In the order kept.
    QList<std::shared_ptr<Kept>> kept_;
};

} // namespace quillmar
