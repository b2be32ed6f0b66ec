#include "documents/KeptTextNotice.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quillmar {

void KeptTextNotice::add(const QString& path, const QString& sentence) {
    sentences_.append({path, sentence});
}

bool KeptTextNotice::tell(const UnwrittenNoteTexts::WaitEnded& ended) {
    bool told = false;
    for (Sentence& each : sentences_) {
        if (each.path == ended.path) {
            each.text = sentence(ended);
            told = true;
        }
    }
    return told;
}

QString KeptTextNotice::message() const {
    QStringList lines;
    for (const Sentence& sentence : sentences_) {
        lines.append(sentence.text);
    }
    return lines.join(u'\n');
}

QString KeptTextNotice::sentence(const UnwrittenNoteTexts::WaitEnded& ended) {
    using Outcome = UnwrittenNoteTexts::WaitEnded::Outcome;
    const QString name = QFileInfo(ended.path).fileName();
    switch (ended.outcome) {
    case Outcome::writtenToNote:
        //: Main pane notice once the unsaved text of a note whose drive was unplugged went to
        //: the note with its drive; %1 is the note's file name
        return QCoreApplication::translate(
                   "KeptTextNotice",
                   "The unsaved text of “%1” was written to the note now that its drive "
                   "is back.")
            .arg(name);
    case Outcome::noteIsGone:
        //: Main pane notice once the drive of a note is back without the note at its place
        //: (renamed or deleted there, or the drive is mounted elsewhere); %1 is the note's file
        //: name, %2 the full path of the note of its own that holds the note's unsaved text now
        return QCoreApplication::translate(
                   "KeptTextNotice",
                   "The unsaved text of “%1” is kept in “%2”: its drive is back, but the "
                   "note is no longer where it was.")
            .arg(name, ended.keptIn);
    case Outcome::noteChanged:
        //: Main pane notice once the drive of a note is back with another version of the note
        //: there; %1 is the note's file name, %2 the full path of the note of its own that holds
        //: the note's unsaved text now
        return QCoreApplication::translate(
                   "KeptTextNotice",
                   "The unsaved text of “%1” is kept in “%2”: its drive is back, but "
                   "another program changed the note meanwhile.")
            .arg(name, ended.keptIn);
    case Outcome::noteNotWritten:
        //: Main pane notice once the drive of a note is back but the note could not be written;
        //: %1 is the note's file name, %2 the full path of the note of its own that holds the
        //: note's unsaved text now
        return QCoreApplication::translate(
                   "KeptTextNotice",
                   "The unsaved text of “%1” is kept in “%2”: its drive is back, but the "
                   "note could not be written.")
            .arg(name, ended.keptIn);
    }
    return QString();
}

} // namespace quillmar
