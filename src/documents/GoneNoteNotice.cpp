#include "documents/GoneNoteNotice.h"

#include <QCoreApplication>

namespace quillmar {

namespace {

QString translated(const char* text) {
    return QCoreApplication::translate("GoneNoteNotice", text);
}

} // namespace

QString GoneNoteNotice::whileShown(const Note& note, bool afterSaveAgain) {
    if (note.isDriveAway) {
        const QString opening =
            afterSaveAgain
                //: Main pane notice, its first sentence, after Save Again was clicked while the
                //: drive of the open note is unplugged; %1 is the note's file name
                ? translated("Nothing was written: the drive of “%1” is still not there.")
                //: Main pane notice, its first sentence, when the drive of the open note was
                //: unplugged; %1 is the note's file name
                : translated("The drive of “%1” is not there.");
        return opening.arg(note.name) + u' ' + whileDriveIsAway(note);
    }
    if (note.hasUnsavedText) {
        //: Main pane notice when another program deleted the open note or moved it out of
        //: every source, and it has unsaved text; %1 is the note's file name
        return translated("“%1” was deleted or moved away by another program. Its text is still "
                          "here and will be written back to its old place when you leave the "
                          "note or quit, unless you discard it.")
            .arg(note.name);
    }
    //: Main pane notice when another program deleted the open note or moved it out of every
    //: source, and nothing of it is unsaved; %1 is the note's file name
    return translated("“%1” was deleted or moved away by another program. Its text is still here; "
                      "as nothing of it is unsaved, leaving the note closes it without writing it "
                      "back.")
        .arg(note.name);
}

QString GoneNoteNotice::whileDriveIsAway(const Note& note) {
    if (!note.hasUnsavedText) {
        //: Main pane notice, after the sentence that the drive of the open note is unplugged,
        //: when nothing of the note is unsaved
        return translated("As nothing of its text is unsaved, leaving the note closes it without "
                          "writing anything.");
    }
    if (!note.keptIn) {
        //: Main pane notice, after the sentence that the drive of the open note is unplugged,
        //: when its unsaved text could be kept nowhere else
        return translated("Its unsaved text is only here and is written to the note when the "
                          "drive is back, unless you discard it.");
    }
    if (note.waitsForDrive) {
        //: Main pane notice, after the sentence that the drive of the open note is unplugged;
        //: %1 is the full path of the file that keeps its unsaved text meanwhile (the draft)
        return translated("Its unsaved text is kept in “%1” and is written to the note when the "
                          "drive is back, whether the note is open then or not. Discard closes "
                          "the note and deletes the kept text.")
            .arg(*note.keptIn);
    }
    //: Main pane notice, after the sentence that the drive of the open note is unplugged; %1
    //: is the full path of the file that keeps its unsaved text meanwhile (a sealed copy)
    return translated("Its unsaved text is kept in “%1” and is written to the note if the drive "
                      "is back while the note is open. Discard closes the note and deletes the "
                      "kept text.")
        .arg(*note.keptIn);
}

QString GoneNoteNotice::afterLeaving(const Note& note) {
    if (note.waitsForDrive) {
        //: Main pane notice after the person left a note whose drive is unplugged; %1 is the
        //: note's file name, %2 the full path of the file that keeps its unsaved text (the draft)
        return translated("The unsaved text of “%1” is kept in “%2” and is written to the note "
                          "when its drive is back.")
            .arg(note.name, note.keptIn.value_or(QString()));
    }
    //: Main pane notice after the person left a note whose drive is unplugged; %1 is the note's
    //: file name, %2 the full path of the file that keeps its unsaved text (a sealed copy)
    return translated("The unsaved text of “%1” is kept in “%2”.")
        .arg(note.name, note.keptIn.value_or(QString()));
}

} // namespace quillmar
