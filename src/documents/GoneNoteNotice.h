#pragma once

#include <QString>
#include <optional>

namespace quillmar {

// What the main pane's notice says of a note whose file is gone from its path
// (deleted or moved away by another program, or its drive unplugged): where
// its text is, and what leaving the note, Save Again and Discard do with it.
class GoneNoteNotice {
public:
    struct Note {
        // The file name.
        QString name;
        // The folder in its place lies on another drive (DriveOfPath).
        bool isDriveAway = false;
        // Text typed since the last read or write, on no disk whole.
        bool hasUnsavedText = false;
        // Where that text is kept aside meanwhile; none when nowhere.
        std::optional<QString> keptIn;
        // The text kept goes to the note with its drive, whether the note is
        // open then or not (kept in the draft, UnwrittenNoteTexts); else only
        // while it is open (a sealed copy).
        bool waitsForDrive = false;
    };

    GoneNoteNotice() = delete;

    // While the note is shown; afterSaveAgain opens with what Save Again did
    // while the drive is away: nothing.
    static QString whileShown(const Note& note, bool afterSaveAgain = false);
    // Once the note whose drive is away was left with its text kept aside.
    static QString afterLeaving(const Note& note);

private:
    static QString whileDriveIsAway(const Note& note);
};

} // namespace quillmar
